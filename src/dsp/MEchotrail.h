#pragma once
// Delay lines.
//   MEchotrail<float>     a ring of exactly the delay length (latency compensation, look-ahead)
//   MEchotrailMod<float>  a power-of-two ring (or one of about the delay, FitRingToDelay) with
//                         separate read and write positions whose delay changes smoothly:
//                         gliding the read position like tape (SetCount) or cross-fading to a
//                         second read position (SetCountB)
//
// Threads: none inside; each line belongs to one voice or channel and runs on its owner's
// audio thread, length changes included. Length changes that grow the ring allocate, except
// on an MEchotrailMod reserved at set-up (Reserve, or ReserveIn on storage its owner
// lends): its changes up to the reserved delay never allocate or free.
#include "dsp/MGrowableSamples.h"

template <typename T>
class MEchotrail;
template <typename T>
class MEchotrailMod;

template <>
class MEchotrail<float> {
 public:
  MEchotrail() = default;
  virtual ~MEchotrail() = default;

  // [audio-thread] Sets the delay to max(count, 1) samples, keeping count as the requested
  // length (0 or less passes audio through undelayed). A changed length resamples the stored
  // signal to the new length by linear interpolation (growing first adds zeros), and a line
  // that shrinks to more than 1,249,999 samples gives memory back down to the next power of
  // two unless it was reserved. Answers whether the length changed. Throws MException "Out
  // of memory." (never within a reservation).
  bool SetCount(int count);
  // [set-up] Makes room for every length up to longest samples, so that no later length
  // change up to it allocates, and keeps that room (no shrinking). Contents and length stay.
  // Throws MException "Out of memory." when the allocator fails.
  void Reserve(int longest);
  // [set-up] Backs the line's whole room with memory now (MGrowableSamples::Populate), so that
  // lengthening it on the audio thread takes no page fault. Throws MException "Out of memory."
  void Populate() const { m_Buffer.Populate(); }
  // [audio-thread] As SetCount, but a changed length leaves a silent line at position 0.
  // The current length answers false and changes nothing.
  bool SetCountZeroIfChanged(int count);
  // [audio-thread] A silent line of max(count, 1) samples at position 0, whatever its length
  // was: the line as a new one after SetCountZeroIfChanged(count), with the room it has.
  void Empty(int count);
  // [audio-thread, lock-free] Silence at position 0, the length kept: the line as
  // SetCountZeroIfChanged leaves a changed one. Allocates nothing.
  void Silence();
  // [audio-thread] As SetCountZeroIfChanged without the silence: the first min(old, new)
  // samples stay in place, added ones are undefined; callers clear the line when needed.
  bool SetCountNoInterpolation(int count);
  // [audio-thread, lock-free] out[i] = the input of `length` samples earlier; in and out may
  // be one array, but never the line's own storage (GetData). A requested length of 0 or
  // less copies in to out.
  void ProcessSamples(const float* in, float* out, int n);
  void ProcessSamples(float* data, int n);
  // [audio-thread, lock-free] Rotates the ring so that the position becomes 0.
  void EnsureBeginning();
  // [audio-thread, lock-free] Takes other's length, requested length and delayed signal
  // (oldest sample first) into this line's storage, for a longer line made elsewhere that
  // replaces other; false, changing nothing, when the storage is shorter than other's length.
  // Allocates nothing.
  bool AssignSignal(const MEchotrail<float>& other);
  // The longest length the storage holds without growing.
  int GetRoom() const { return m_Buffer.m_Capacity; }

  int GetCount() const { return m_Length; }
  int GetRequestedCount() const { return m_Requested; }
  int GetPosition() const { return m_Position; }
  const float* GetData() const { return m_Buffer.m_Data; }

 private:
  bool Resize(int count);

  MGrowableSamples m_Buffer;  // the ring; its size is the length
  int m_Length = 0;
  int m_Requested = 0;
  int m_Position = 0;  // slot read (the sample of `length` samples ago) then overwritten
  bool m_Reserved = false;  // Reserve ran: lengths never give memory back
};

template <>
class MEchotrailMod<float> {
 public:
  MEchotrailMod() = default;
  MEchotrailMod(const MEchotrailMod&) = delete;
  MEchotrailMod& operator=(const MEchotrailMod&) = delete;
  virtual ~MEchotrailMod() = default;

  // [set-up] Makes room for every delay up to longestDelay samples (a ring of the power of
  // two above it), so that no later length change up to it allocates, and keeps that room
  // when the line is emptied or switched off. Contents and state stay; storage beyond that
  // ring is given back while the running ring fits. Throws MException "Out of memory." when
  // the allocator fails.
  void Reserve(int longestDelay);
  // [set-up] Backs the ring's whole room with memory now (MGrowableSamples::Populate), so
  // that growing it on the audio thread takes no page fault. Throws MException "Out of memory."
  void Populate() const { m_Buffer.Populate(); }
  // [set-up] As Reserve, but the ring's room is the power of two above longestDelay floats
  // at storage (borrowed: its owner keeps it while the line may use it, typically a region
  // shared by many lines whose untouched pages take no memory). The running ring's samples
  // move there and the line's own storage is released. A later delay beyond it moves the
  // line to the allocator's storage, samples kept. False, changing nothing, when the
  // running ring does not fit or storage is null. Allocates nothing.
  bool ReserveIn(float* storage, int longestDelay);
  // The floats ReserveIn takes for longestDelay.
  static int RingFor(int longestDelay);
  // RingFor's floats in bytes, rounded up to whole cache lines (64 bytes): a line's room in a
  // region carved for many, each ring on cache lines of its own.
  static long long CarvedRingBytes(int longestDelay) {
    constexpr long long kRingAlignment = 64;
    const long long bytes = static_cast<long long>(RingFor(longestDelay)) * static_cast<long long>(sizeof(float));
    return (bytes + kRingAlignment - 1) / kRingAlignment * kRingAlignment;
  }
  // The longest delay the storage holds without growing (0 before the first ring).
  int GetReservedDelay() const { return m_Buffer.m_Capacity >= 2 ? m_Buffer.m_Capacity - 1 : 0; }
  // [audio-thread, lock-free] Rings started from now on (the first positive delay after the
  // line was switched off, or a glide whose delay outgrows the power-of-two ring) and grown
  // from now on hold the delay, `block` samples and a cache line or two, rounded to whole
  // cache lines, instead of the power of two above the delay: a block's write then lands on
  // what was read a block before, still cached, not on what was read a ring less a delay
  // ago. The line puts out the same samples, bit for bit: its glides count the read place in
  // the power-of-two ring the line would otherwise have and find the slot by its distance
  // from the write. Longer blocks run as well (WritePlace answers null for those that do not
  // fit beside the delay; blocks longer than the ring are taken in pieces). Glide mode only:
  // SetCountB empties a fitted line and runs it on a power-of-two ring. 0 or less:
  // power-of-two rings from the next start.
  void FitRingToDelay(int block) { m_FitBlock = block > 0 ? block : 0; }
  // [set-up] On: a power-of-two ring that grows leaves its new part to be cleared bit by bit,
  // ahead of where the next blocks read and write it (ClearAhead), instead of at once, so
  // that no block clears (and first-touches) up to half a ring; so does a ring that starts
  // (the first positive delay after the line was switched off or emptied) with all of it,
  // once a block told the line its reach (before that it is cleared at once). The line puts
  // out the same samples: what it has not cleared yet is never read before it is. Owners
  // that run the ring through MEchotrailLineAccess call ClearAhead before each block;
  // ProcessSamples does it itself. Off (the default): the new part is cleared where the ring
  // grows, a starting ring at once.
  void SpreadClears(bool on) {
    if (!on) FlushPending();
    m_SpreadClears = on;
  }
  // [audio-thread, lock-free] Clears what of the grown part the next n samples may read or
  // write; a length change within those n samples clears what it brings within their reach.
  void ClearAhead(int n);
  // [audio-thread, lock-free] Clears at once what is still to be cleared, for a caller about
  // to read the ring's whole storage (GetData).
  void FinishClears() { FlushPending(); }
  // Floats of the ring still to be cleared (0 unless SpreadClears is on and the ring grew).
  int GetPendingClear() const;

  // [audio-thread] Glide mode. A delay of 0 or less switches the line off (audio passes
  // through; the memory stays). The first positive delay allocates and clears the ring.
  // Otherwise the read position glides from the old to the new delay over `delay` output
  // samples, unless the distance to cover is 2 samples or less: then it jumps and fills the
  // ring with the latest sample. Leaving cross-fade mode during a cross-fade empties the
  // line. Answers whether anything changed. Throws MException "Out of memory.".
  bool SetCount(int delay);
  // [audio-thread] Cross-fade mode: a change cross-fades from the old to the new read
  // position over m_CrossfadeLength samples; a change that arrives during a cross-fade is
  // queued and starts when the running one ends (the latest request wins). Leaving glide
  // mode during a glide empties the line. Answers whether anything changed.
  bool SetCountB(int delay);
  // [audio-thread, lock-free] One block: the running glide or cross-fade, then plain
  // reading; in and out may be one array. Delay 0 or less copies in to out.
  void ProcessSamples(const float* in, float* out, int n);
  void ProcessSamples(float* data, int n);
  // [audio-thread, lock-free] ProcessSamples(in, out, n) for a line running plainly (a
  // positive delay of n samples or more, no glide or cross-fade) without the copy out: take
  // is called as take(samples, count, offset) for the one or two stretches of the ring that
  // hold out + offset .. out + offset + count - 1, before in goes in. Answers false, changing
  // nothing, for a line in any other state (ProcessSamples serves it).
  template <class Take>
  bool ProcessSamplesTaken(const float* in, int n, Take&& take) {
    if (!RunsPlainlyFor(n)) return false;
    if (m_Pending > 0) ClearAhead(n);
    TakeDelayed(n, take);
    WriteToRing(in, n);
    return true;
  }
  // [audio-thread, lock-free] Where the next n samples go into the ring of a line running as
  // ProcessSamplesTaken asks, when they lie in one stretch apart from the n it hands out: the
  // caller writes them there, in place of the copy in, and then calls TakeWritten(n). Null
  // in any other state (the ring's end within the n, or a ring too short to keep them apart).
  float* WritePlace(int n) {
    if (!RunsPlainlyFor(n) || m_RingSize - m_Write < n) return nullptr;
    const int behind = m_Write >= m_Read ? m_Write - m_Read : m_Write - m_Read + m_RingSize;
    if (behind < n || m_RingSize - behind < n) return nullptr;
    if (m_Pending > 0) ClearAhead(n);
    return m_Buffer.m_Data + m_Write;
  }
  // [audio-thread, lock-free] ProcessSamplesTaken for the n samples written at WritePlace(n),
  // which must have answered for the same n with the line unchanged since.
  template <class Take>
  void TakeWritten(int n, Take&& take) {
    TakeDelayed(n, take);
    m_Write = Wrapped(m_Write + n);
    if (m_PlaceRing > 0) NoteWritten(n);
  }
  // [audio-thread, lock-free] One block read at the integer read position (no transition).
  void ProcessSamplesNonInterpolated(const float* in, float* out, int n);
  void ProcessSamplesNonInterpolated(float* data, int n);
  // [audio-thread] Rotates the ring in place so that the write position lies after `index`
  // in memory; allocates nothing.
  void EnsureWriteAfterRead(int index);

  int GetDelay() const { return m_Delay; }
  int GetRequestedDelay() const { return m_Requested; }
  // The ring's slots: the power of two above the delay, or what FitRingToDelay gives.
  int GetRingSize() const { return m_RingSize; }
  int GetRemaining() const { return m_Remaining; }
  int GetReadPosition() const { return m_Read; }
  int GetWritePosition() const { return m_Write; }
  double GetFractionalReadPosition() const { return m_FractionalRead; }
  double GetGlideStep() const { return m_GlideStep; }
  bool IsCrossfadeMode() const { return m_CrossfadeMode; }
  const float* GetData() const { return m_Buffer.m_Data; }

  // Samples per cross-fade (1024 by default); read by the next SetCountB.
  int m_CrossfadeLength = 1024;

 private:
  // The delay module's block kernels run the ring, its glides and cross-fades themselves.
  friend struct MEchotrailLineAccess;

  void SwitchOff();
  void Empty();
  // The part of the grown ring still to be cleared: up to kPendingRanges ranges of slots
  // [from, to), none of them written since the ring grew.
  static constexpr int kPendingRanges = 4;
  void AddPending(int from, int to);
  // Clears what of the pending ranges lies in count slots from `from` (round the ring's end).
  void ClearWindow(int from, int count);
  void ClearSpan(int from, int to);
  void FlushPending();
  void Start(int delay);
  void GrowRing(int delay, int readIndex, bool clearNewPart);
  // A position moved on by 0 to m_RingSize slots, back within the ring.
  int Wrapped(int position) const { return position >= m_RingSize ? position - m_RingSize : position; }
  // Fitted: the slots a ring of the delay takes (FitRingToDelay), within the reserved room
  // while that holds the delay.
  int FittedSlots(int delay) const;
  // Fitted: the slot that holds a place, and the place a slot holds (both by their distance
  // from the write, which the slots and the places share up to the ring's length).
  int SlotOfPlace(int place) const {
    const int slot = m_Write - ((m_PlaceWrite - place) & (m_PlaceRing - 1));
    return slot < 0 ? slot + m_RingSize : slot;
  }
  int PlaceOfSlot(int slot) const {
    const int distance = m_Write >= slot ? m_Write - slot : m_Write - slot + m_RingSize;
    return (m_PlaceWrite - distance) & (m_PlaceRing - 1);
  }
  // Fitted: the write place after n samples written (the write slot already moved on), and
  // place 0's sample kept when one of them went there.
  void NoteWritten(int n) {
    m_PlaceWrite = (m_PlaceWrite + n) & (m_PlaceRing - 1);
    const int distance = m_PlaceWrite == 0 ? m_PlaceRing : m_PlaceWrite;
    if (distance <= n) m_PlaceZero = m_Buffer.m_Data[Wrapped(m_Write + m_RingSize - distance)];
  }
  // Fitted: a delay change's growth, of the places as the power-of-two ring's and of the slots.
  void GrowFitted(int delay);
  void GlideFitted(const float* in, float* out, int n);
  void ReadFromRing(float* out, int count);
  void WriteToRing(const float* in, int count);
  // A positive delay of n samples or more, no glide or cross-fade: the n samples handed out
  // are the ring's own, ahead of where the n coming in go.
  bool RunsPlainlyFor(int n) const { return m_Delay > 0 && m_Remaining == 0 && m_Delay >= n && n > 0; }
  // take(samples, count, offset) for the one or two stretches of the n delayed samples, and
  // the read position on past them.
  template <class Take>
  void TakeDelayed(int n, Take& take) {
    const int first = m_RingSize - m_Read < n ? m_RingSize - m_Read : n;
    take(static_cast<const float*>(m_Buffer.m_Data + m_Read), first, 0);
    if (first < n) take(static_cast<const float*>(m_Buffer.m_Data), n - first, first);
    m_Read = Wrapped(m_Read + n);
  }
  void Crossfade(const float* in, float* out, int n);
  // The glide of a length change: count samples read between the ring's samples while the
  // read position moves by the glide step; in may equal out. Returns how many it took.
  int Glide(const float* in, float* out, int n);

  MGrowableSamples m_Buffer;
  int m_Delay = 0;
  int m_Requested = 0;
  int m_RingSize = 0;
  int m_Write = 0;
  int m_Read = 0;
  int m_SecondRead = 0;       // cross-fade: read position of the new delay
  double m_FractionalRead = 0;  // glide: read position; cross-fade: the step 1/length
  double m_GlideStep = 0;
  int m_Remaining = 0;  // samples left in the running glide or cross-fade
  bool m_CrossfadeMode = false;
  bool m_Reserved = false;  // Reserve ran: emptying keeps the storage
  int m_FitBlock = 0;       // FitRingToDelay's block (0: power-of-two rings)
  // A fitted ring's places, those of the power-of-two ring it stands for (ring 0: the line is
  // not fitted and its slots are its places). m_FractionalRead is a place, m_Read and
  // m_Write are slots. Place 0 may lie beyond the slots when the write comes round to it,
  // where the jump's fill reads it: its sample is kept aside.
  int m_PlaceRing = 0;
  int m_PlaceWrite = 0;
  float m_PlaceZero = 0.0f;
  bool m_SpreadClears = false;
  int m_Pending = 0;
  int m_PendingFrom[kPendingRanges] = {};
  int m_PendingTo[kPendingRanges] = {};
  int m_BlockAhead = 0;  // the samples of the block ClearAhead last prepared
};
