#include "dsp/MEchotrail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MInterpolation.h"

namespace {

void Copy(float* dst, const float* src, int count) {
  if (count > 0 && dst != src) std::memmove(dst, src, sizeof(float) * static_cast<size_t>(count));
}

void Clear(float* dst, int count) {
  if (count > 0) std::memset(dst, 0, sizeof(float) * static_cast<size_t>(count));
}

constexpr int kScratch = 128;

// Exchanges count floats between two arrays that do not overlap. Pure moves, so every bit
// (NaN payloads included) is kept; the inner loop's fixed length lets g++ -O2 vectorise it,
// where a swap through scratch would take three library copies, each dearer to set up than
// a block of audio is to move.
void Exchange(float* __restrict a, float* __restrict b, int count) {
  constexpr int kStep = 8;
  int i = 0;
  for (; i + kStep <= count; i += kStep) {
    float* __restrict x = a + i;
    float* __restrict y = b + i;
    for (int j = 0; j < kStep; ++j) {
      const float t = x[j];
      x[j] = y[j];
      y[j] = t;
    }
  }
  for (; i < count; ++i) {
    const float t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

}  // namespace

// ---- MEchotrail<float> -------------------------------------------------------------------

bool MEchotrail<float>::Resize(int count) {
  if (count == m_Length) return false;
  m_Requested = count;
  const int length = std::max(count, 1);
  m_Buffer.Reserve(length, length >= 3);
  m_Buffer.m_Size = length;
  m_Length = length;
  m_Position = 0;
  return true;
}

bool MEchotrail<float>::SetCountZeroIfChanged(int count) {
  if (!Resize(count)) return false;
  Clear(m_Buffer.m_Data, m_Length);
  return true;
}

void MEchotrail<float>::Empty(int count) {
  if (!Resize(count)) {
    m_Requested = count;
    m_Position = 0;
  }
  Clear(m_Buffer.m_Data, m_Length);
}

bool MEchotrail<float>::SetCountNoInterpolation(int count) { return Resize(count); }

void MEchotrail<float>::Silence() {
  Clear(m_Buffer.m_Data, m_Length);
  m_Position = 0;
}

bool MEchotrail<float>::SetCount(int count) {
  m_Requested = count;
  const int length = std::max(count, 1);
  if (length == m_Length) return false;
  EnsureBeginning();
  const int old = m_Length;
  if (length > old) {
    m_Buffer.Reserve(length, true);
    Clear(m_Buffer.m_Data + old, length - old);
  }
  // The oldest sample sits at the position (now 0): resampling keeps the delayed signal's
  // shape, stretched over the new length.
  MInterpolation::ResizeBuffer<float>(m_Buffer.m_Data, old, length);
  m_Buffer.m_Size = length;
  m_Length = length;
  if (length < old && length > 1249999 && !m_Reserved) m_Buffer.Shrink(MNextPowerOfTwo(length));
  return true;
}

void MEchotrail<float>::Reserve(int longest) {
  m_Buffer.Reserve(std::max(longest, 1), true);
  m_Reserved = true;
}

void MEchotrail<float>::EnsureBeginning() {
  if (m_Position == 0 || m_Length < 2) return;
  std::rotate(m_Buffer.m_Data, m_Buffer.m_Data + m_Position, m_Buffer.m_Data + m_Length);
  m_Position = 0;
}

bool MEchotrail<float>::AssignSignal(const MEchotrail<float>& other) {
  const int length = other.m_Length;
  if (length > m_Buffer.m_Capacity) return false;
  // The oldest sample sits at other's position.
  const int tail = length - other.m_Position;
  Copy(m_Buffer.m_Data, other.m_Buffer.m_Data + other.m_Position, tail);
  Copy(m_Buffer.m_Data + tail, other.m_Buffer.m_Data, other.m_Position);
  m_Buffer.m_Size = length;
  m_Length = length;
  m_Requested = other.m_Requested;
  m_Position = 0;
  return true;
}

void MEchotrail<float>::ProcessSamples(const float* in, float* out, int n) {
  if (in == out) {
    ProcessSamples(out, n);
    return;
  }
  if (m_Requested <= 0 || m_Length < 1) {
    Copy(out, in, n);
    return;
  }
  float* ring = m_Buffer.m_Data;
  // Each slot is read before its new input goes in; a chunk never passes the ring's end.
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, m_Length - m_Position);
    Copy(out + done, ring + m_Position, chunk);
    Copy(ring + m_Position, in + done, chunk);
    done += chunk;
    m_Position += chunk;
    if (m_Position == m_Length) m_Position = 0;
  }
}

void MEchotrail<float>::ProcessSamples(float* data, int n) {
  if (m_Requested <= 0 || m_Length < 1) return;
  float* ring = m_Buffer.m_Data;
  // Each slot hands its delayed sample out as the new input goes in; a chunk never passes
  // the ring's end.
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, m_Length - m_Position);
    Exchange(ring + m_Position, data + done, chunk);
    done += chunk;
    m_Position += chunk;
    if (m_Position == m_Length) m_Position = 0;
  }
}

// ---- MEchotrailMod<float> ----------------------------------------------------------------

void MEchotrailMod<float>::SwitchOff() {
  m_Buffer.m_Size = 0;
  m_Delay = m_Requested = m_RingSize = 0;
  m_Write = m_Read = m_SecondRead = 0;
  m_FractionalRead = m_GlideStep = 0.0;
  m_Remaining = 0;
  m_PlaceRing = m_PlaceWrite = 0;
  m_PlaceZero = 0.0f;
  m_Pending = 0;
}

void MEchotrailMod<float>::AddPending(int from, int to) {
  if (from >= to) return;
  for (int i = 0; i < m_Pending; ++i) {
    if (m_PendingTo[i] == from) {
      m_PendingTo[i] = to;
      return;
    }
  }
  if (m_Pending == kPendingRanges) {
    Clear(m_Buffer.m_Data + from, to - from);
    return;
  }
  m_PendingFrom[m_Pending] = from;
  m_PendingTo[m_Pending] = to;
  ++m_Pending;
}

void MEchotrailMod<float>::ClearSpan(int from, int to) {
  for (int i = m_Pending - 1; i >= 0; --i) {
    const int a = m_PendingFrom[i];
    const int b = m_PendingTo[i];
    const int lo = std::max(a, from);
    const int hi = std::min(b, to);
    if (lo >= hi) continue;
    Clear(m_Buffer.m_Data + lo, hi - lo);
    const bool left = a < lo;
    const bool right = hi < b;
    if (left && right) {
      m_PendingTo[i] = lo;
      if (m_Pending < kPendingRanges) {
        m_PendingFrom[m_Pending] = hi;
        m_PendingTo[m_Pending] = b;
        ++m_Pending;
      } else {
        Clear(m_Buffer.m_Data + hi, b - hi);
      }
    } else if (left) {
      m_PendingTo[i] = lo;
    } else if (right) {
      m_PendingFrom[i] = hi;
    } else {
      --m_Pending;
      m_PendingFrom[i] = m_PendingFrom[m_Pending];
      m_PendingTo[i] = m_PendingTo[m_Pending];
    }
  }
}

void MEchotrailMod<float>::ClearWindow(int from, int count) {
  const int ring = m_RingSize;
  if (ring <= 0 || count <= 0) return;
  count = std::min(count, ring);
  from = ((from % ring) + ring) % ring;
  const int end = from + count;
  ClearSpan(from, std::min(end, ring));
  if (end > ring) ClearSpan(0, end - ring);
}

void MEchotrailMod<float>::FlushPending() {
  for (int i = 0; i < m_Pending; ++i) Clear(m_Buffer.m_Data + m_PendingFrom[i], m_PendingTo[i] - m_PendingFrom[i]);
  m_Pending = 0;
}

int MEchotrailMod<float>::GetPendingClear() const {
  int total = 0;
  for (int i = 0; i < m_Pending; ++i) total += m_PendingTo[i] - m_PendingFrom[i];
  return total;
}

void MEchotrailMod<float>::ClearAhead(int n) {
  if (n > 0) m_BlockAhead = n;
  if (m_Pending == 0 || n <= 0) return;
  // Every place the n samples reach: the writes, the read and, in a transition, the
  // second read or the glide's read (which may move faster than one slot a sample), each
  // with the interpolation's next slot and one more.
  ClearWindow(m_Write, n);
  ClearWindow(m_Read, n + 2);
  if (m_Remaining > 0) {
    if (m_CrossfadeMode) {
      ClearWindow(m_SecondRead, n + 2);
    } else {
      const double reach = std::ceil(static_cast<double>(n) * std::max(m_GlideStep, 1.0)) + 3.0;
      ClearWindow(static_cast<int>(m_FractionalRead), static_cast<int>(std::min(reach, static_cast<double>(m_RingSize))));
    }
  }
}

void MEchotrailMod<float>::Empty() {
  // A reserved line keeps its storage: the next Start clears the ring it uses anyway.
  if (!m_Reserved) m_Buffer.Free();
  SwitchOff();
}

int MEchotrailMod<float>::RingFor(int longestDelay) {
  int ring = 2;
  while (ring <= longestDelay) ring *= 2;
  return ring;
}

bool MEchotrailMod<float>::ReserveIn(float* storage, int longestDelay) {
  const int ring = RingFor(longestDelay);
  if (!storage || m_RingSize > ring) return false;
  // A running ring's samples lie in its first m_RingSize slots (the size follows the ring).
  m_Buffer.m_Size = m_RingSize;
  if (!m_Buffer.Borrow(storage, ring)) return false;
  m_Reserved = true;
  return true;
}

void MEchotrailMod<float>::Reserve(int longestDelay) {
  const int ring = RingFor(longestDelay);
  // Exactly the ring: a set-up at a lower rate gives back what a higher one took.
  if (m_Buffer.m_Capacity > ring && m_Buffer.m_Size <= ring && m_RingSize <= ring) m_Buffer.Shrink(ring);
  m_Buffer.Reserve(ring, true);
  m_Reserved = true;
}

int MEchotrailMod<float>::FittedSlots(int delay) const {
  constexpr long long kLine = 16;  // floats per 64-byte cache line
  // The block keeps a block's write apart from its read (WritePlace); the line more lets a
  // delay grow by a few samples without moving the ring.
  const long long wanted = (static_cast<long long>(delay) + m_FitBlock + 2 * kLine - 1) / kLine * kLine;
  const long long room = m_Buffer.m_Capacity;
  if (wanted > room && room >= static_cast<long long>(delay) + 2) return static_cast<int>(room);
  return static_cast<int>(std::min<long long>(wanted, 1 << 30));
}

void MEchotrailMod<float>::Start(int delay) {
  int ring = 2;
  while (ring <= delay) ring *= 2;
  if (m_FitBlock > 0 && !m_CrossfadeMode) {
    const int slots = FittedSlots(delay);
    m_Buffer.Reserve(slots, true);
    m_Buffer.m_Size = slots;
    Clear(m_Buffer.m_Data, slots);
    m_Pending = 0;
    m_RingSize = slots;
    m_PlaceRing = ring;
    m_PlaceWrite = delay;
    m_PlaceZero = 0.0f;
    m_Remaining = 0;
    m_Delay = m_Requested = delay;
    m_Read = 0;
    m_Write = delay;
    return;
  }
  m_Buffer.Reserve(ring, true);
  m_Buffer.m_Size = ring;
  m_Pending = 0;
  m_RingSize = ring;
  m_Remaining = 0;
  m_Delay = m_Requested = delay;
  m_Read = 0;
  m_Write = delay;
  // Spread, the whole ring waits to be cleared ahead of the reads and writes, as a grown
  // part does: a line switched on again (a reset, a set-up, a tap switched on) clears a
  // block's reach at a time instead of up to a whole ring at once. Before any block told
  // the line its reach there is nothing to clear ahead of: at once then.
  if (m_SpreadClears && m_BlockAhead > 0) {
    AddPending(0, ring);
    ClearAhead(m_BlockAhead);
  } else {
    Clear(m_Buffer.m_Data, ring);
  }
}

void MEchotrailMod<float>::GrowRing(int delay, int readIndex, bool clearNewPart) {
  int ring = 2;
  while (ring <= delay) ring *= 2;
  EnsureWriteAfterRead(readIndex);
  if (m_FitBlock > 0 && !m_CrossfadeMode) {
    FlushPending();
    // The line turns fitted here, where its slots and the places of the grown power-of-two
    // ring coincide: the samples still to be read lie between the read and the write, which
    // the rotation put in order, and the new part (cleared in the power-of-two ring) is
    // never read before it is written.
    const int slots = FittedSlots(delay);
    m_Buffer.m_Size = std::max(m_Buffer.m_Size, m_RingSize);
    m_Buffer.Reserve(slots, true);
    m_PlaceZero = m_Buffer.m_Data[0];
    m_PlaceRing = ring;
    m_PlaceWrite = m_Write;
    m_RingSize = slots;
    m_Buffer.m_Size = std::max(m_Buffer.m_Size, slots);
    return;
  }
  m_Buffer.Reserve(ring, true);
  // Spread: the new part lies beyond the write, so the write and the reads reach it from
  // its start on, or (a cross-fade's new read) somewhere within it; ClearAhead clears each
  // stretch before they do.
  if (clearNewPart && m_SpreadClears) AddPending(m_RingSize, ring);
  else if (clearNewPart) Clear(m_Buffer.m_Data + m_RingSize, ring - m_RingSize);
  m_RingSize = ring;
  m_Buffer.m_Size = std::max(m_Buffer.m_Size, ring);
}

bool MEchotrailMod<float>::SetCount(int delay) {
  if (delay <= 0) {
    SwitchOff();
    return true;
  }
  if (m_CrossfadeMode) {
    m_CrossfadeMode = false;
    if (m_Remaining > 0) Empty();
  }
  if (delay == m_Delay) return false;
  if (m_Delay == 0) {
    Start(delay);
    return true;
  }
  const int old = m_Delay;
  if (m_PlaceRing > 0) {
    if (delay > old) GrowFitted(delay);
  } else if (delay > old && m_RingSize <= delay) {
    GrowRing(delay, m_Remaining > 0 ? static_cast<int>(m_FractionalRead) : m_Read, true);
  }
  // The glide's arithmetic runs on places: a fitted ring's, or the slots themselves.
  const bool fitted = m_PlaceRing > 0;
  const int places = fitted ? m_PlaceRing : m_RingSize;
  const int writePlace = fitted ? m_PlaceWrite : m_Write;
  bool glide = false;
  if (m_Remaining == 0) {
    if (old > 2) {
      m_FractionalRead = fitted ? PlaceOfSlot(m_Read) : m_Read;
      m_GlideStep = static_cast<double>(old) / delay;
      glide = true;
    }
  } else {
    const double reached = std::fmod(writePlace - m_FractionalRead + places, static_cast<double>(places));
    if (reached > 2.0) {
      m_GlideStep = reached / delay;
      glide = true;
    }
  }
  m_Requested = delay;
  if (glide) {
    m_Remaining = delay;
    m_Delay = delay;
    if (m_Pending > 0) ClearAhead(m_BlockAhead);
    return true;
  }
  // Too short to glide: jump, and hold the latest sample so the jump does not click.
  m_Remaining = 0;
  if (fitted) {
    // The sample before the write place, or place 0's below place 2 (the write's own place
    // at 0: kept aside, it may lie beyond the slots).
    const float latest = m_PlaceWrite == 0 ? m_PlaceZero : m_Buffer.m_Data[Wrapped(m_Write + m_RingSize - 1)];
    m_Read = Wrapped(m_Write + m_RingSize - delay);
    std::fill(m_Buffer.m_Data, m_Buffer.m_Data + m_RingSize, latest);
    m_Pending = 0;
    m_PlaceZero = latest;
    m_Delay = delay;
    return true;
  }
  const int mask = m_RingSize - 1;
  m_Read = (m_Write + m_RingSize - delay) & mask;
  const float latest = m_Write >= 2 ? m_Buffer.m_Data[m_Write - 1] : m_Buffer.m_Data[0];
  std::fill(m_Buffer.m_Data, m_Buffer.m_Data + m_RingSize, latest);
  m_Pending = 0;
  m_Delay = delay;
  return true;
}

bool MEchotrailMod<float>::SetCountB(int delay) {
  if (delay < 1) {
    SwitchOff();
    return true;
  }
  if (!m_CrossfadeMode) {
    m_CrossfadeMode = true;
    // A cross-fade reads its new delay's samples at once, further back than a fitted ring
    // keeps them.
    if (m_Remaining > 0 || m_PlaceRing > 0) Empty();
  }
  if (delay == m_Delay) return false;
  if (m_Delay == 0) {
    Start(delay);
    return true;
  }
  if (m_Remaining > 0) {
    m_Requested = delay;
    return true;
  }
  if (delay > m_Delay && m_RingSize <= delay) GrowRing(delay, m_Read, true);
  m_SecondRead = (m_Write - delay + m_RingSize) % m_RingSize;
  m_CrossfadeLength = std::max(m_CrossfadeLength, 1);
  m_Remaining = m_CrossfadeLength;
  m_FractionalRead = 1.0 / m_CrossfadeLength;
  m_Delay = m_Requested = delay;
  if (m_Pending > 0) ClearAhead(m_BlockAhead);
  return true;
}

void MEchotrailMod<float>::EnsureWriteAfterRead(int index) {
  if (m_Delay <= 1 || m_Write >= index || index <= 0) return;
  // The rotation moves every slot: what is still to clear is cleared first.
  FlushPending();
  const int ring = m_RingSize;
  float* data = m_Buffer.m_Data;
  // data'[k] = data[(k + index) mod ring]: the ring's own storage suffices.
  std::rotate(data, data + index, data + ring);
  if (m_PlaceRing > 0) {
    // Every sample keeps its distance from the write, so the places stay.
    m_Read = Wrapped(m_Read + ring - index);
    m_Write = Wrapped(m_Write + ring - index);
    return;
  }
  const int mask = ring - 1;
  m_Read = (m_Read + ring - index) & mask;
  m_Write = (m_Write + ring - index) & mask;
  m_SecondRead = (m_SecondRead + ring - index) & mask;
  m_FractionalRead = std::fmod(m_FractionalRead + ring - index, static_cast<double>(ring));
}

void MEchotrailMod<float>::ReadFromRing(float* out, int count) {
  const int first = std::min(count, m_RingSize - m_Read);
  Copy(out, m_Buffer.m_Data + m_Read, first);
  Copy(out + first, m_Buffer.m_Data, count - first);
  m_Read = Wrapped(m_Read + count);
}

void MEchotrailMod<float>::WriteToRing(const float* in, int count) {
  const int first = std::min(count, m_RingSize - m_Write);
  Copy(m_Buffer.m_Data + m_Write, in, first);
  Copy(m_Buffer.m_Data, in + first, count - first);
  m_Write = Wrapped(m_Write + count);
  if (m_PlaceRing > 0) NoteWritten(count);
}

void MEchotrailMod<float>::GrowFitted(int delay) {
  FlushPending();
  if (m_PlaceRing <= delay) {
    // The places as the power-of-two ring's: rotated so that the write lies after the read,
    // then the ring doubled. Only places move; the samples keep their slots.
    const int mask = m_PlaceRing - 1;
    const int index = m_Remaining > 0 ? static_cast<int>(m_FractionalRead) : PlaceOfSlot(m_Read);
    if (m_Delay > 1 && m_PlaceWrite < index && index > 0) {
      m_PlaceZero = m_Buffer.m_Data[SlotOfPlace(index)];
      m_PlaceWrite = (m_PlaceWrite + m_PlaceRing - index) & mask;
      m_FractionalRead = std::fmod(m_FractionalRead + m_PlaceRing - index, static_cast<double>(m_PlaceRing));
    }
    m_PlaceRing = RingFor(delay);
  }
  if (m_RingSize >= delay + m_FitBlock && m_RingSize >= delay + 2) return;
  // The slots: an eighth more than the delay needs, so that a delay moving up block by block
  // moves the ring now and then, not every block; the delay alone where the room ends.
  int slots = FittedSlots(delay + delay / 8);
  if (slots > m_Buffer.m_Capacity) slots = FittedSlots(delay);
  const int ring = m_RingSize;
  if (slots <= ring) return;
  // What is still to be read lies from the read slot (the glide's) to the write; where it
  // wraps, its older part moves to the new end of the ring.
  const int readSlot = m_Remaining > 0 ? SlotOfPlace(static_cast<int>(m_FractionalRead)) : m_Read;
  m_Buffer.m_Size = ring;
  m_Buffer.Reserve(slots, true);
  if (readSlot > m_Write) {
    float* data = m_Buffer.m_Data;
    Copy(data + readSlot + (slots - ring), data + readSlot, ring - readSlot);
    if (m_Read >= readSlot) m_Read += slots - ring;
  }
  m_RingSize = slots;
  m_Buffer.m_Size = slots;
}

void MEchotrailMod<float>::ProcessSamplesNonInterpolated(const float* in, float* out, int n) {
  ClearAhead(n);
  if (in == out) {
    ProcessSamplesNonInterpolated(out, n);
    return;
  }
  if (m_Delay <= 0) {
    Copy(out, in, n);
    return;
  }
  if (m_PlaceRing > 0 && n >= m_RingSize) {
    for (int done = 0; done < n; done += m_RingSize - 1)
      ProcessSamplesNonInterpolated(in + done, out + done, std::min(n - done, m_RingSize - 1));
    return;
  }
  // A chunk no longer than the delay never reads a slot it has just written.
  if (m_Delay < n && m_Delay <= 16) {
    float* ring = m_Buffer.m_Data;
    const int size = m_RingSize;
    for (int i = 0; i < n; ++i) {
      out[i] = ring[m_Read];
      ring[m_Write] = in[i];
      if (++m_Read == size) m_Read = 0;
      if (++m_Write == size) m_Write = 0;
    }
    if (m_PlaceRing > 0) NoteWritten(n);
    return;
  }
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, m_Delay);
    ReadFromRing(out + done, chunk);
    WriteToRing(in + done, chunk);
    done += chunk;
  }
}

void MEchotrailMod<float>::ProcessSamplesNonInterpolated(float* data, int n) {
  ClearAhead(n);
  if (m_Delay <= 0) return;
  if (m_PlaceRing > 0 && n >= m_RingSize) {
    for (int done = 0; done < n; done += m_RingSize - 1)
      ProcessSamplesNonInterpolated(data + done, std::min(n - done, m_RingSize - 1));
    return;
  }
  if (n < 16 || m_Delay <= 15) {
    float* ring = m_Buffer.m_Data;
    const int size = m_RingSize;
    for (int i = 0; i < n; ++i) {
      const float delayed = ring[m_Read];
      ring[m_Write] = data[i];
      data[i] = delayed;
      if (++m_Read == size) m_Read = 0;
      if (++m_Write == size) m_Write = 0;
    }
    if (m_PlaceRing > 0) NoteWritten(n);
    return;
  }
  const int largest = (n >= kScratch && m_Delay > 127) ? kScratch : 16;
  alignas(64) float scratch[kScratch];
  for (int done = 0; done < n;) {
    const int chunk = std::min({n - done, m_Delay, largest});
    ReadFromRing(scratch, chunk);
    WriteToRing(data + done, chunk);
    Copy(data + done, scratch, chunk);
    done += chunk;
  }
}

// The cross-fade, sample by sample: (old - new) (r step) + new, the old read position
// handing over to the new one when r reaches 0; a queued request then starts the next.
void MEchotrailMod<float>::Crossfade(const float* in, float* out, int n) {
  float* ring = m_Buffer.m_Data;
  int i = 0;
  while (i < n && m_Remaining > 0) {
    const int mask = m_RingSize - 1;
    const float oldSample = ring[m_Read];
    const float newSample = ring[m_SecondRead];
    const float x = in[i];
    m_Read = (m_Read + 1) & mask;
    m_SecondRead = (m_SecondRead + 1) & mask;
    ring[m_Write] = x;
    m_Write = (m_Write + 1) & mask;
    out[i] = static_cast<float>((oldSample - newSample) * (m_Remaining * m_FractionalRead) + newSample);
    ++i;
    if (--m_Remaining == 0) {
      m_Read = m_SecondRead;
      if (m_Requested != m_Delay) {
        SetCountB(m_Requested);
        ring = m_Buffer.m_Data;
      }
    }
  }
  if (i < n) {
    if (in == out) ProcessSamplesNonInterpolated(out + i, n - i);
    else ProcessSamplesNonInterpolated(in + i, out + i, n - i);
  }
}

void MEchotrailMod<float>::ProcessSamples(const float* in, float* out, int n) {
  ClearAhead(n);
  if (in == out) {
    ProcessSamples(out, n);
    return;
  }
  if (m_Delay <= 0) {
    Copy(out, in, n);
    return;
  }
  if (m_Remaining == 0) {
    ProcessSamplesNonInterpolated(in, out, n);
    return;
  }
  if (m_CrossfadeMode) {
    Crossfade(in, out, n);
    return;
  }
  if (m_PlaceRing > 0 && n >= m_RingSize) {
    for (int done = 0; done < n; done += m_RingSize - 1)
      ProcessSamples(in + done, out + done, std::min(n - done, m_RingSize - 1));
    return;
  }
  const int glide = Glide(in, out, n);
  if (glide < n) ProcessSamplesNonInterpolated(in + glide, out + glide, n - glide);
}

int MEchotrailMod<float>::Glide(const float* in, float* out, int n) {
  const int glide = std::min(m_Remaining, n);
  if (m_PlaceRing > 0) {
    GlideFitted(in, out, glide);
    return glide;
  }
  const int mask = m_RingSize - 1;
  float* ring = m_Buffer.m_Data;
  for (int i = 0; i < glide; ++i) {
    const double p = m_FractionalRead;
    const int index = static_cast<int>(p);
    const float s0 = ring[index & mask];
    const float s1 = ring[(index + 1) & mask];
    const double next = std::fmod(p + m_GlideStep, static_cast<double>(m_RingSize));
    if (i == m_Remaining - 1) m_Read = static_cast<int>(std::nearbyint(next)) & mask;
    ring[m_Write] = in[i];  // read before out[i] is written, so in may equal out
    m_Write = (m_Write + 1) & mask;
    out[i] = (s1 - s0) * static_cast<float>(p - index) + s0;
    m_FractionalRead = next;
  }
  m_Remaining -= glide;
  return glide;
}

// The glide of a fitted ring: the unfitted line's arithmetic on places, each place read at
// the slot as far from the write. n is below the ring's slots, so that place 0's sample is
// still in the ring when NoteWritten looks for it.
void MEchotrailMod<float>::GlideFitted(const float* in, float* out, int n) {
  const int mask = m_PlaceRing - 1;
  const int size = m_RingSize;
  float* ring = m_Buffer.m_Data;
  int writePlace = m_PlaceWrite;
  int readPlace = -1;
  for (int i = 0; i < n; ++i) {
    const double p = m_FractionalRead;
    const int index = static_cast<int>(p);
    int slot = m_Write - ((writePlace - index) & mask);
    if (slot < 0) slot += size;
    const int next1 = slot + 1 == size ? 0 : slot + 1;
    const float s0 = ring[slot];
    const float s1 = ring[next1];
    const double next = std::fmod(p + m_GlideStep, static_cast<double>(m_PlaceRing));
    if (i == m_Remaining - 1) readPlace = static_cast<int>(std::nearbyint(next)) & mask;
    ring[m_Write] = in[i];  // read before out[i] is written, so in may equal out
    if (++m_Write == size) m_Write = 0;
    writePlace = (writePlace + 1) & mask;
    out[i] = (s1 - s0) * static_cast<float>(p - index) + s0;
    m_FractionalRead = next;
  }
  NoteWritten(n);
  if (readPlace >= 0) m_Read = SlotOfPlace(readPlace);
  m_Remaining -= n;
}

void MEchotrailMod<float>::ProcessSamples(float* data, int n) {
  ClearAhead(n);
  if (m_Delay <= 0) return;
  if (m_Remaining == 0) {
    ProcessSamplesNonInterpolated(data, n);
    return;
  }
  if (m_CrossfadeMode) {
    Crossfade(data, data, n);
    return;
  }
  if (m_PlaceRing > 0 && n >= m_RingSize) {
    for (int done = 0; done < n; done += m_RingSize - 1)
      ProcessSamples(data + done, std::min(n - done, m_RingSize - 1));
    return;
  }
  const int glide = Glide(data, data, n);
  if (glide < n) ProcessSamplesNonInterpolated(data + glide, n - glide);
}
