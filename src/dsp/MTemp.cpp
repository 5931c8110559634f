#include "dsp/MTemp.h"

#include <cstdlib>

#include "kernel/MException.h"

MArray<MTemp::MPipeline, 5, 0> MTemp::Pipelines;
MTemp::MPipeline MTemp::PipelineUnlimited;

namespace {
constexpr int kLargestClassSize = 65536;

int SizeClassFor(int size) {
  int sizeClass = 0;
  for (int capacity = 256; capacity < size; capacity *= 4) ++sizeClass;
  return sizeClass;
}

[[noreturn]] void ThrowOutOfMemory() { throw MException("", "Out of memory.", 0); }

MTemp::Node* NewNode(int sizeClass, int capacity) {
  void* memory = std::malloc(static_cast<size_t>(capacity));
  if (!memory) ThrowOutOfMemory();
  MTemp::Node* node = new MTemp::Node;
  node->m_Memory = memory;
  node->m_SizeClass = sizeClass;
  node->m_Capacity = capacity;
  return node;
}
}  // namespace

// ---- Pipeline -----------------------------------------------------------------------------

MTemp::MPipeline::~MPipeline() {
  FreeNodes();
  if (m_HolderMode == 2) delete m_Held;
  m_Held = nullptr;
}

void MTemp::MPipeline::Close() {
  MLockerT<1> locker(m_Lock);
  FreeNodes();
}

void MTemp::MPipeline::FreeNodes() {
  Node* node = m_First;
  while (node) {
    Node* next = node->m_Next;
    std::free(node->m_Memory);
    delete node;
    node = next;
  }
  m_First = m_Last = nullptr;
  m_Count = 0;
}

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

// ---- MTemp ----------------------------------------------------------------------------------

MTemp::~MTemp() { Return(); }

void MTemp::Return() {
  if (!m_Node) return;
  MPipeline& pipeline = m_Node->m_SizeClass >= 0 ? Pipelines[m_Node->m_SizeClass] : PipelineUnlimited;
  MLockerT<1> locker(pipeline.m_Lock);
  pipeline.PushFront(m_Node);
  m_Node = nullptr;
}

void* MTemp::GetBuffer(int size) {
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
    m_Node = NewNode(sizeClass, 256 << (2 * sizeClass));
    return m_Node->m_Memory;
  }
  Node* taken = nullptr;
  {
    MLockerT<1> locker(PipelineUnlimited.m_Lock);
    for (Node* node = PipelineUnlimited.m_First; node; node = node->m_Next) {
      if (node->m_Capacity >= size) {
        taken = node;
        break;
      }
      if (!taken || node->m_Capacity > taken->m_Capacity) taken = node;
    }
    if (taken) PipelineUnlimited.Unlink(taken);
  }
  if (!taken) {
    m_Node = NewNode(-1, size);
    return m_Node->m_Memory;
  }
  if (taken->m_Capacity < size) {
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
