/*
 * Keeps free scratch buffers in linked lists, one per size class plus one for larger sizes, and
 * hands them out and takes them back under each list's own lock. A request unlinks a free node or
 * makes a new one; the node then belongs to the requester alone until it is pushed back. Each
 * pipeline's total counts nodes both free and taken, and trimming compares it with the reserved
 * count to decide how many free nodes may go. Calls to malloc, realloc and free happen outside the
 * locks, so a lock is held only for list and counter work.
 */
#include "dsp/MTemp.h"

#include <cstdlib>

#include "kernel/MException.h"

MArray<MTemp::MPipeline, 5, 0> MTemp::Pipelines;
MTemp::MPipeline MTemp::PipelineUnlimited;

namespace {
constexpr int kLargestClassSize = 65536;

// Gives the smallest n with 256 x 4^n >= size: 256 gives 0, 257 gives 1, 5000 gives 3 (16384
// bytes). Sizes above kLargestClassSize would index past the five pipelines, so callers test for
// them first.
int SizeClassFor(int size) {
  int sizeClass = 0;
  for (int capacity = 256; capacity < size; capacity *= 4) ++sizeClass;
  return sizeClass;
}

MTemp::MPipeline& PipelineFor(int sizeClass) {
  return sizeClass >= 0 ? MTemp::Pipelines[sizeClass] : MTemp::PipelineUnlimited;
}

[[noreturn]] void ThrowOutOfMemory() { throw MException("", "Out of memory.", 0); }

// The new node is in no list and no total yet; the caller links or counts it under the pipeline's
// lock.
MTemp::Node* NewNode(int sizeClass, int capacity) {
  void* memory = std::malloc(static_cast<size_t>(capacity));
  if (!memory) ThrowOutOfMemory();
  MTemp::Node* node = new MTemp::Node;
  node->m_Memory = memory;
  node->m_SizeClass = sizeClass;
  node->m_Capacity = capacity;
  return node;
}

// Frees a list linked through m_Next.
void FreeList(MTemp::Node* node) {
  while (node) {
    MTemp::Node* next = node->m_Next;
    std::free(node->m_Memory);
    delete node;
    node = next;
  }
}
}  // namespace

// ---- Pipeline -----------------------------------------------------------------------------

MTemp::MPipeline::~MPipeline() {
  FreeNodes();
  if (m_HolderMode == 2) delete m_Held;
  m_Held = nullptr;
}

void MTemp::MPipeline::Close() {
  Node* surplus;
  {
    MLockerT<1> locker(m_Lock);
    surplus = TakeSurplus();
  }
  FreeList(surplus);
}

void MTemp::MPipeline::FreeNodes() {
  FreeList(m_First);
  m_Total -= m_Count;
  m_First = m_Last = nullptr;
  m_Count = 0;
}

// With 5 nodes in total, 4 of them free and 3 reserved, two are unlinked: 2 free and 1 taken
// remain. Taken nodes count towards the total but can't be unlinked, so the loop also ends when
// the free list is empty.
MTemp::Node* MTemp::MPipeline::TakeSurplus() {
  Node* surplus = nullptr;
  while (m_First && m_Total > m_Reserved) {
    Node* smallest = m_First;
    for (Node* node = m_First->m_Next; node; node = node->m_Next)
      if (node->m_Capacity < smallest->m_Capacity) smallest = node;
    Unlink(smallest);
    --m_Total;
    smallest->m_Next = surplus;
    surplus = smallest;
  }
  return surplus;
}

// Overwrites both links, so a node from a list chained only through m_Next can be passed in, once
// its successor has been read.
void MTemp::MPipeline::PushFront(Node* node) {
  node->m_Previous = nullptr;
  node->m_Next = m_First;
  if (m_First) m_First->m_Previous = node;
  else m_Last = node;
  m_First = node;
  ++m_Count;
}

void MTemp::MPipeline::Unlink(Node* node) {
  if (node->m_Previous) node->m_Previous->m_Next = node->m_Next;
  else m_First = node->m_Next;
  if (node->m_Next) node->m_Next->m_Previous = node->m_Previous;
  else m_Last = node->m_Previous;
  node->m_Previous = node->m_Next = nullptr;
  --m_Count;
}

// ---- Reservation --------------------------------------------------------------------------

void MTemp::MReservation::Reserve(int size, int count) {
  // The old reservation ends first, so a failure below leaves this object holding nothing.
  Release();
  if (size <= 0 || count <= 0) return;
  const bool unlimited = size > kLargestClassSize;
  // A size of 5000 with count 2 makes two buffers in each of classes 0 to 3, eight in all.
  const int classes = unlimited ? 5 : SizeClassFor(size) + 1;
  // Everything is made before a lock is taken, so that a failure leaves the pools as they
  // were: made[k] for class k, made[5] for the unlimited pipeline.
  Node* made[6] = {};
  try {
    for (int k = 0; k < 6; ++k) {
      if (k < classes || (k == 5 && unlimited))
        for (int i = 0; i < count; ++i) {
          Node* node = k < 5 ? NewNode(k, 256 << (2 * k)) : NewNode(-1, size);
          node->m_Next = made[k];
          made[k] = node;
        }
    }
  } catch (...) {
    for (Node* list : made) FreeList(list);
    throw;
  }
  for (int k = 0; k < 6; ++k) {
    if (!made[k]) continue;
    MPipeline& pipeline = PipelineFor(k < 5 ? k : -1);
    MLockerT<1> locker(pipeline.m_Lock);
    for (Node* node = made[k]; node;) {
      Node* next = node->m_Next;
      pipeline.PushFront(node);
      node = next;
    }
    pipeline.m_Total += count;
    pipeline.m_Reserved += count;
  }
  m_Classes = classes;
  m_Unlimited = unlimited;
  m_Size = size;
  m_Count = count;
}

void MTemp::MReservation::Release() {
  if (m_Count == 0) return;
  for (int k = 0; k < 6; ++k) {
    if (k >= m_Classes && !(k == 5 && m_Unlimited)) continue;
    MPipeline& pipeline = PipelineFor(k < 5 ? k : -1);
    Node* surplus;
    {
      MLockerT<1> locker(pipeline.m_Lock);
      // The reserved count must drop before TakeSurplus, which otherwise would still see these
      // buffers as held.
      pipeline.m_Reserved -= m_Count;
      surplus = pipeline.TakeSurplus();
    }
    FreeList(surplus);
  }
  m_Classes = 0;
  m_Unlimited = false;
  m_Size = 0;
  m_Count = 0;
}

// ---- MTemp ----------------------------------------------------------------------------------

MTemp::~MTemp() { Return(); }

void MTemp::Return() {
  if (!m_Node) return;
  MPipeline& pipeline = PipelineFor(m_Node->m_SizeClass);
  MLockerT<1> locker(pipeline.m_Lock);
  pipeline.PushFront(m_Node);
  m_Node = nullptr;
}

void* MTemp::GetBuffer(int size) {
  // Returning first lets the same buffer be found again at once, and leaves m_Node null if an
  // allocation below throws.
  Return();
  if (size < 0) size = 0;
  if (size <= kLargestClassSize) {
    const int sizeClass = SizeClassFor(size);
    MPipeline& pipeline = Pipelines[sizeClass];
    {
      MLockerT<1> locker(pipeline.m_Lock);
      if (Node* node = pipeline.m_First) {
        pipeline.Unlink(node);
        m_Node = node;
        return node->m_Memory;
      }
    }
    // Made after the lock is released; the node counts in the total from here and joins the free
    // list only when returned.
    m_Node = NewNode(sizeClass, 256 << (2 * sizeClass));
    MLockerT<1> locker(pipeline.m_Lock);
    ++pipeline.m_Total;
    return m_Node->m_Memory;
  }
  // The smallest buffer large enough, else the largest (enlarged): a small request taking
  // a large reserved buffer could leave a larger one held at the same time without room.
  Node* taken = nullptr;
  {
    MLockerT<1> locker(PipelineUnlimited.m_Lock);
    // With 100000, 300000 and 200000 bytes free, a request for 150000 takes 200000, and one for
    // 400000 takes 300000 and grows it.
    for (Node* node = PipelineUnlimited.m_First; node; node = node->m_Next) {
      const bool fits = node->m_Capacity >= size;
      if (!taken) taken = node;
      else if (fits ? taken->m_Capacity < size || node->m_Capacity < taken->m_Capacity
                    : taken->m_Capacity < size && node->m_Capacity > taken->m_Capacity)
        taken = node;
    }
    if (taken) PipelineUnlimited.Unlink(taken);
  }
  if (!taken) {
    m_Node = NewNode(-1, size);
    MLockerT<1> locker(PipelineUnlimited.m_Lock);
    ++PipelineUnlimited.m_Total;
    return m_Node->m_Memory;
  }
  if (taken->m_Capacity < size) {
    // The node is already unlinked, so no other thread can reach it while its memory moves. When
    // realloc fails the old block stays valid, so the node goes back with its old capacity and the
    // total stays right.
    void* grown = std::realloc(taken->m_Memory, static_cast<size_t>(size));
    if (!grown) {
      MLockerT<1> locker(PipelineUnlimited.m_Lock);
      PipelineUnlimited.PushFront(taken);
      ThrowOutOfMemory();
    }
    taken->m_Memory = grown;
    taken->m_Capacity = size;
  }
  m_Node = taken;
  return taken->m_Memory;
}

void MTemp::Close() {
  for (int i = 0; i < 5; ++i) Pipelines[i].Close();
  PipelineUnlimited.Close();
}
