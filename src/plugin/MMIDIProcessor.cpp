/*
 * Keeps count of the sounding and pedal-held notes per channel, passes messages down a tree of
 * child processors, and parses raw short messages into these calls. ProcessMIDIEvent picks the
 * method for a message; notes and pedals then run a forward step for the children and a core step
 * for this object's own counts, both under m_MIDIProcessorLock, and a counted note ends in
 * ProcessNote. The rows of counts are meaningful only for channels marked in m_ChannelInUse, so
 * that flag is checked or set before a row is read. Pedal releases and all-notes-off lower the
 * counts through ReleaseOne and then report through SendOwedNoteOff, while a panic forgets the
 * notes without reporting them. SetupMIDIProcessor supplies the lock and the sample rate that
 * event times are computed from.
 */
#include "plugin/MMIDIProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/MException.h"
#include "plugin/MProcessingSide.h"

namespace {
// Guards the array indexes: a note of -1, as channel pressure carries, or a channel outside the
// table is refused.
bool ValidNote(int channel, int note) {
  return channel >= 0 && channel < MMIDIProcessorBase::kChannels && note >= 0 && note < MMIDIProcessorBase::kNotes;
}
}  // namespace

MMIDIProcessorBase::MMIDIProcessorBase() {
  // The wrapper lets a single placement new create the rows of all channels in a block of exactly
  // sizeof(AllRows).
  struct AllRows {
    ChannelRows m_Channels[kChannels];
  };
  if (!m_RowRoom.TryReserve(static_cast<long long>(sizeof(AllRows)))) throw std::bad_alloc();
  // Default-initialised: the rows are left as the system gave them, unwritten.
  m_Rows = (::new (m_RowRoom.Get()) AllRows)->m_Channels;
}

// Calls deliver for the children that accept the message. A negative note marks a message without
// one and skips the note range. A filter that answers false through ask keeps the message from its
// own child only; the siblings and this object still handle it.
template <class Deliver, class Ask>
void MMIDIProcessorBase::ForwardToChildren(int channel, int note, Deliver&& deliver, Ask&& ask) {
  // A handler may add or remove children: the count is read again after every call.
  for (int i = 0; i < m_MIDIChildren.GetCount(); ++i) {
    MMIDIProcessorBase* child = m_MIDIChildren[i];
    if (!child || !*child->m_MIDIEnabledSwitch) continue;
    // The range test comes before the shift, as shifting a 32-bit mask by 32 or more is undefined.
    // With a mask of 5, channels 0 and 2 pass and channel 1 does not.
    if (channel < 0 || channel > 31 || !((child->m_MIDIChannelMask >> channel) & 1u)) continue;
    // Both ends belong to the range: with 36 to 48, note 48 passes and 49 does not.
    if (note >= 0 && (note < child->m_MIDILowestNote || note > child->m_MIDIHighestNote)) continue;
    if (child->m_MIDIFilter && !ask(*child->m_MIDIFilter)) continue;
    // On the processing side the child's lock is only tried: a child whose plug-in is busy
    // elsewhere (being set up or changed) misses the event, as a busy module's voice
    // misses its block. Held here, the child's own entries re-enter it at once.
    MSynchronizer* lock = MProcessingSide::IsHere() ? child->m_MIDIProcessorLock : nullptr;
    if (lock && !lock->Enter(false, 1, false)) continue;
    // Gives the lock back when the pass ends, also when deliver throws.
    struct Leave {
      MSynchronizer* lock;
      ~Leave() {
        if (lock) lock->Exit(1);
      }
    } leave{lock};
    deliver(*child);
  }
}

// ---- State ---------------------------------------------------------------------------------

void MMIDIProcessorBase::ClearMIDI() {
  // Children first, then the own counts. No note-offs are sent, so whoever still sounds a note
  // must be told another way.
  MLockerT<1> locker(m_MIDIProcessorLock);
  for (int i = 0; i < m_MIDIChildren.GetCount(); ++i)
    if (MMIDIProcessorBase* child = m_MIDIChildren[i]; child && *child->m_MIDIEnabledSwitch) child->ClearMIDI();
  ForgetNotes();
}

// Takes no lock itself, so the caller has to hold m_MIDIProcessorLock. Children with a different
// lock are left alone, since clearing them would mean entering that lock as well.
void MMIDIProcessorBase::ClearOwnMIDI() {
  for (int i = 0; i < m_MIDIChildren.GetCount(); ++i)
    if (MMIDIProcessorBase* child = m_MIDIChildren[i]; child && *child->m_MIDIEnabledSwitch &&
                                                        (!child->m_MIDIProcessorLock || child->m_MIDIProcessorLock == m_MIDIProcessorLock))
      child->ClearMIDI();
  ForgetNotes();
}

void MMIDIProcessorBase::ForgetNotes() {
  m_SustainDown = m_SostenutoDown = false;
  // A channel's rows are cleared when it comes into use again.
  std::memset(m_ChannelInUse, 0, sizeof(m_ChannelInUse));
  // The sums across channels have no in-use flag to hide stale values, so they are zeroed here and
  // now.
  std::memset(m_NoteSustainedSum, 0, sizeof(m_NoteSustainedSum));
  std::memset(m_NoteActiveSum, 0, sizeof(m_NoteActiveSum));
  std::memset(m_ChannelCount, 0, sizeof(m_ChannelCount));
  m_TotalCount = 0;
}

// Covers this object and the enabled children below it; a disabled child is passed over together
// with its whole subtree.
void MMIDIProcessorBase::PopulateMIDIRooms() const {
  m_RowRoom.Populate();
  for (int i = 0; i < m_MIDIChildren.GetCount(); ++i)
    if (const MMIDIProcessorBase* child = m_MIDIChildren[i]; child && *child->m_MIDIEnabledSwitch)
      child->PopulateMIDIRooms();
}

void MMIDIProcessorBase::AllocateChannel(int channel) {
  // A channel already in use keeps its counts, so this may be called before each note.
  if (channel < 0 || channel >= kChannels || m_ChannelInUse[channel]) return;
  // The row may hold uninitialised memory or counts from before the last ForgetNotes, so it is
  // zeroed before the flag makes it readable.
  std::memset(&m_Rows[channel], 0, sizeof(ChannelRows));
  m_ChannelInUse[channel] = true;
}

// Recomputes the sums of one note over the channels in use, and the total. Note 60 sounding once
// on channel 0 and twice on channel 3 gives m_NoteActiveSum[60] = 3. The sums of other notes are
// not touched, so it has to be called for each note whose counts changed.
void MMIDIProcessorBase::UpdateNotesForAllChannels(int note) {
  if (note < 0 || note >= kNotes) return;
  int sustained = 0, active = 0, total = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!m_ChannelInUse[ch]) continue;
    sustained += m_Rows[ch].m_Sustained[note];
    active += m_Rows[ch].m_Active[note];
    total += m_ChannelCount[ch];
  }
  m_NoteSustainedSum[note] = sustained;
  m_NoteActiveSum[note] = active;
  m_TotalCount = total;
}

int MMIDIProcessorBase::GetActiveCount(int channel, int note) const {
  // The in-use test must come before the row is read: an unused channel's row is not initialised.
  // Such a channel, like an invalid one, reports 0.
  return ValidNote(channel, note) && m_ChannelInUse[channel] ? m_Rows[channel].m_Active[note] : 0;
}

int MMIDIProcessorBase::GetSustainedCount(int channel, int note) const {
  return ValidNote(channel, note) && m_ChannelInUse[channel] ? m_Rows[channel].m_Sustained[note] : 0;
}

int MMIDIProcessorBase::GetSostenutoCount(int channel, int note) const {
  return ValidNote(channel, note) && m_ChannelInUse[channel] ? m_Rows[channel].m_SostenutoHeld[note] : 0;
}

// Takes one sounding instance off the counts, or returns false when there is none, which also ends
// the pedal loops. The channel must be valid and in use.
bool MMIDIProcessorBase::ReleaseOne(int channel, int note) {
  // An instance that is not sounding (a pedal took over a surplus note-off) is owed
  // nothing: lowering the channel count for it would leave the channel's sounding notes
  // uncounted.
  if (m_Rows[channel].m_Active[note] <= 0) return false;
  // The row and the channel count go down together, as the channel count is the sum of its notes'
  // active counts.
  --m_Rows[channel].m_Active[note];
  m_ChannelCount[channel] = std::max(0, m_ChannelCount[channel] - 1);
  return true;
}

// Reports a release that is already counted: the counts in the message are those left after
// ReleaseOne, so that must run first. It goes past ProcessNotePerform on purpose, which would
// count the note-off a second time and forward it to children that settle their own pedals.
void MMIDIProcessorBase::SendOwedNoteOff(int sampleOffset, double time, int channel, int note) {
  MMIDINoteParams params;
  params.m_SampleOffset = sampleOffset;
  params.m_Time = time;
  params.m_Channel = static_cast<int8_t>(channel);
  params.m_Note = static_cast<int8_t>(note);
  params.m_Kind = MMIDINoteParams::kNoteOff;
  params.m_Velocity = 0;
  params.m_NoteCount = m_Rows[channel].m_Active[note];
  params.m_ChannelCount = m_ChannelCount[channel];
  params.m_Held = false;
  ProcessNoteOffExternal(params);
}

// ---- Notes ---------------------------------------------------------------------------------

void MMIDIProcessorBase::ProcessNoteOffExternal(MMIDINoteParams& params) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ProcessNote(params);
}

void MMIDIProcessorBase::ProcessNotePerform(MMIDINoteParams& params, char callNote) {
  // Held over both steps, so no other event changes the counts between them; the steps enter the
  // same lock again. With callNote 0 the note is counted here but not passed to ProcessNote.
  MLockerT<1> locker(m_MIDIProcessorLock);
  ProcessNotePerformForward(params, callNote);
  ProcessNotePerformCore(params, callNote);
}

void MMIDIProcessorBase::ProcessNotePerformForward(MMIDINoteParams& params, char) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  // The children receive the same params object in turn and write their own counts into it. The
  // parent's core step overwrites those fields before its own ProcessNote sees them.
  ForwardToChildren(
      params.m_Channel, params.m_Note, [&](MMIDIProcessorBase& child) { child.ProcessNotePerform(params, 1); },
      [&](MMIDIFilter& filter) { return filter.ProcessNote(params); });
}

void MMIDIProcessorBase::ProcessNotePerformCore(MMIDINoteParams& params, char callNote) {
  MEntryGuard("MMIDIProcessorBase::ProcessNotePerformCore", [&] {
    MLockerT<1> locker(m_MIDIProcessorLock);
    const int ch = params.m_Channel, n = params.m_Note;
    if (!ValidNote(ch, n)) return;
    // Pressure shares the params type but must not alter the note counts.
    if (params.m_Kind != MMIDINoteParams::kNoteOn && params.m_Kind != MMIDINoteParams::kNoteOff) return;
    AllocateChannel(ch);
    bool held;
    if (params.m_Kind == MMIDINoteParams::kNoteOn) {
      ++m_Rows[ch].m_Active[n];
      ++m_ChannelCount[ch];
      held = m_SustainDown;
    } else if (m_SustainDown) {
      // The note goes on sounding: m_Active stays and the owed release is noted. Note 60 played
      // and let go with the pedal down leaves active 1 and sustained 1; pedal up then brings
      // active to 0 and sends one note-off.
      ++m_Rows[ch].m_Sustained[n];
      held = true;
    } else if (m_Rows[ch].m_SostenutoHeld[n] >= m_Rows[ch].m_Active[n]) {
      // Captured by the sostenuto pedal, or not sounding at all: nothing to release.
      held = true;
    } else {
      // More instances sound than the pedal captured, so one may end. With 1 captured and 2
      // sounding, the first note-off releases one; a second finds 1 against 1 and is held.
      ReleaseOne(ch, n);
      held = false;
    }
    m_Rows[ch].m_Active[n] = std::max(0, m_Rows[ch].m_Active[n]);
    m_ChannelCount[ch] = std::max(0, m_ChannelCount[ch]);
    // Taken after the change, so the first note-on reports a count of 1 and the release of the
    // last instance reports 0.
    params.m_NoteCount = m_Rows[ch].m_Active[n];
    params.m_ChannelCount = m_ChannelCount[ch];
    params.m_Held = held;
    // A channel's sum can never be smaller than one of its notes. If it is, the counts can no
    // longer be relied on: everything is forgotten and this event is not reported.
    if (m_ChannelCount[ch] < m_Rows[ch].m_Active[n]) {
      ProcessPanic();
      return;
    }
    // Before ProcessNote, so that a handler reading the sums finds this event included.
    UpdateNotesForAllChannels(n);
    if (callNote) ProcessNote(params);
  });
}

void MMIDIProcessorBase::ProcessAllNotesOff(int sampleOffset, double time) {
  MEntryGuard("MMIDIProcessorBase::ProcessAllNotesOff", [&] {
    MLockerT<1> locker(m_MIDIProcessorLock);
    // Every child, enabled or not: a disabled child must not keep notes hanging either.
    for (int i = 0; i < m_MIDIChildren.GetCount(); ++i)
      if (MMIDIProcessorBase* child = m_MIDIChildren[i]) child->ProcessAllNotesOff(sampleOffset, time);
    // One note-off is sent per sounding instance: a note struck three times yields three, with
    // counts 2, 1 and 0.
    for (int ch = 0; ch < kChannels; ++ch) {
      if (!m_ChannelInUse[ch]) continue;
      for (int n = 0; n < kNotes; ++n) {
        // The pedal counts go first, since notes held by a pedal must end here as well.
        m_Rows[ch].m_Sustained[n] = 0;
        m_Rows[ch].m_SostenutoHeld[n] = 0;
        // The in-use flag is tested again on each turn because the note-off handler may clear the
        // state, after which the row is no longer valid.
        while (m_ChannelInUse[ch] && m_Rows[ch].m_Active[n] > 0) {
          // A sounding note on a channel whose count is 0 means the counts disagree; the panic
          // forgets everything, so the remaining notes are not walked.
          if (m_ChannelCount[ch] <= 0) {
            ProcessPanic();
            return;
          }
          ReleaseOne(ch, n);
          SendOwedNoteOff(sampleOffset, time, ch, n);
        }
        UpdateNotesForAllChannels(n);
      }
      m_ChannelCount[ch] = 0;
    }
    // This also resets the pedal flags: a pedal still pressed counts as up until its next message.
    ClearMIDI();
  });
}

void MMIDIProcessorBase::ProcessPanic() {
  MLockerT<1> locker(m_MIDIProcessorLock);
  // Enabled children run their own ProcessPanic, then ClearMIDI visits them once more, so a panic
  // must tolerate being followed by a clear.
  for (int i = 0; i < m_MIDIChildren.GetCount(); ++i)
    if (MMIDIProcessorBase* child = m_MIDIChildren[i]; child && *child->m_MIDIEnabledSwitch) child->ProcessPanic();
  ClearMIDI();
}

void MMIDIProcessorBase::ProcessStop(int sampleOffset, double time, char channel) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessStop(sampleOffset, time, channel); },
      [&](MMIDIFilter& filter) { return filter.ProcessStop(sampleOffset, time, channel); });
  // Ends the notes of all channels, whichever channel the message named, and reaches the children
  // that the channel mask or a filter kept out of the forward step.
  ProcessAllNotesOff(sampleOffset, time);
}

// ---- Pedals --------------------------------------------------------------------------------

void MMIDIProcessorBase::ProcessSustain(int sampleOffset, double time, char channel, char down, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  // The channel matters only in this step, where the children's masks are checked; the core step
  // keeps one sustain pedal for all channels.
  ProcessSustainForward(sampleOffset, time, channel, down, value);
  ProcessSustainCore(sampleOffset, time, channel, down, value);
}

void MMIDIProcessorBase::ProcessSustainForward(int sampleOffset, double time, char channel, char down, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessSustain(sampleOffset, time, channel, down, value); },
      [&](MMIDIFilter& filter) { return filter.ProcessSustain(sampleOffset, time, channel, down, value); });
}

void MMIDIProcessorBase::ProcessSustainCore(int sampleOffset, double time, char, char down, double) {
  MEntryGuard("MMIDIProcessorBase::ProcessSustain", [&] {
    MLockerT<1> locker(m_MIDIProcessorLock);
    // With sustain switched off, a pedal-down message counts as pedal up and releases whatever is
    // still owed.
    m_SustainDown = m_SustainEnabled && down;
    if (m_SustainDown) return;
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int n = 0; n < kNotes && m_ChannelInUse[ch]; ++n) {
        // Example: three note-offs owed and one instance captured by sostenuto gives k = 3 and h =
        // 1, so two are released now and active goes from 3 to 1. The last one waits for the
        // sostenuto pedal.
        const int k = m_Rows[ch].m_Sustained[n];
        if (k <= 0) continue;
        const int h = m_Rows[ch].m_SostenutoHeld[n];
        // Zeroed before any note-off goes out, so a handler that calls back in does not find the
        // same releases still owed.
        m_Rows[ch].m_Sustained[n] = 0;
        // Instances the sostenuto pedal still holds are released by that pedal.
        for (int i = 0; i < k - h && m_ChannelInUse[ch] && ReleaseOne(ch, n); ++i) {
          // The sums must match the lowered count before the handler runs.
          UpdateNotesForAllChannels(n);
          SendOwedNoteOff(sampleOffset, time, ch, n);
        }
      }
    }
  });
}

void MMIDIProcessorBase::ProcessSostenuto(int sampleOffset, double time, char channel, char down, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ProcessSostenutoForward(sampleOffset, time, channel, down, value);
  ProcessSostenutoCore(sampleOffset, time, channel, down, value);
}

void MMIDIProcessorBase::ProcessSostenutoForward(int sampleOffset, double time, char channel, char down,
                                                 double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessSostenuto(sampleOffset, time, channel, down, value); },
      [&](MMIDIFilter& filter) { return filter.ProcessSostenuto(sampleOffset, time, channel, down, value); });
}

void MMIDIProcessorBase::ProcessSostenutoCore(int sampleOffset, double time, char channel, char down, double) {
  MEntryGuard("MMIDIProcessorBase::ProcessSostenuto", [&] {
    MLockerT<1> locker(m_MIDIProcessorLock);
    m_SostenutoDown = m_SostenutoEnabled && down;
    if (m_SostenutoDown) {
      // The notes sounding now on the message's channel are captured.
      const int ch = channel;
      // A copy of the counts, replacing any earlier capture on this channel; notes struck later
      // are not in it. A channel not in use has nothing to capture.
      if (ch >= 0 && ch < kChannels && m_ChannelInUse[ch])
        std::memcpy(m_Rows[ch].m_SostenutoHeld, m_Rows[ch].m_Active, sizeof(m_Rows[ch].m_Active));
      return;
    }
    for (int ch = 0; ch < kChannels; ++ch) {
      for (int n = 0; n < kNotes && m_ChannelInUse[ch]; ++n) {
        const int k = m_Rows[ch].m_SostenutoHeld[n];
        if (k <= 0) continue;
        // Mirrors the sustain release: with 1 captured and 3 owed to sustain, k - s is -2, nothing
        // is released here and all three wait for the sustain pedal.
        const int s = m_Rows[ch].m_Sustained[n];
        m_Rows[ch].m_SostenutoHeld[n] = 0;
        // Instances whose note-off the sustain pedal took over are released by that pedal.
        for (int i = 0; i < k - s && m_ChannelInUse[ch] && ReleaseOne(ch, n); ++i) {
          UpdateNotesForAllChannels(n);
          SendOwedNoteOff(sampleOffset, time, ch, n);
        }
      }
    }
  });
}

// ---- Other messages ------------------------------------------------------------------------

void MMIDIProcessorBase::ProcessAftertouch(MMIDINoteParams& params) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  // This class keeps no pressure state, so the message only travels on. The note is given as -1,
  // so the children's note ranges are not applied.
  ForwardToChildren(
      params.m_Channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessAftertouch(params); },
      [&](MMIDIFilter& filter) { return filter.ProcessAftertouch(params); });
}

void MMIDIProcessorBase::ProcessProgramChange(int sampleOffset, double time, char channel, char program) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessProgramChange(sampleOffset, time, channel, program); },
      [&](MMIDIFilter& filter) { return filter.ProcessProgramChange(sampleOffset, time, channel, program); });
}

void MMIDIProcessorBase::ProcessVolume(int sampleOffset, double time, char channel, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  // Stored before forwarding and whatever the channel, so a child's handler already finds the new
  // value here. Panorama and pitch bend below follow the same order.
  m_LastVolume = value;
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessVolume(sampleOffset, time, channel, value); },
      [&](MMIDIFilter& filter) { return filter.ProcessVolume(sampleOffset, time, channel, value); });
}

void MMIDIProcessorBase::ProcessPanorama(int sampleOffset, double time, char channel, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  m_LastPanorama = value;
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessPanorama(sampleOffset, time, channel, value); },
      [&](MMIDIFilter& filter) { return filter.ProcessPanorama(sampleOffset, time, channel, value); });
}

void MMIDIProcessorBase::ProcessPitchBend(int sampleOffset, double time, char channel, double value) {
  MLockerT<1> locker(m_MIDIProcessorLock);
  m_LastPitchBend = value;
  ForwardToChildren(
      channel, -1, [&](MMIDIProcessorBase& child) { child.ProcessPitchBend(sampleOffset, time, channel, value); },
      [&](MMIDIFilter& filter) { return filter.ProcessPitchBend(sampleOffset, time, channel, value); });
}

bool MMIDIProcessorBase::ProcessMIDIController(int sampleOffset, double time, char channel, char controller,
                                               double value) {
  return MGuardedCall("MMIDIProcessorBase::ProcessMIDIController", false, [&] {
    MLockerT<1> locker(m_MIDIProcessorLock);
    bool used = false;
    // Children first get the controller as such. Those handled below are then forwarded again by
    // their own method, so a child can meet controller 64 twice, and handlers must bear the
    // repetition: a second pedal-up finds nothing left to release.
    ForwardToChildren(
        channel, -1,
        [&](MMIDIProcessorBase& child) {
          // The call stands left of the "or" so that it runs for every child reached; the other
          // way round, the first child that used the controller would stop the rest from getting
          // it.
          used = child.ProcessMIDIController(sampleOffset, time, channel, controller, value) || used;
        },
        [&](MMIDIFilter& filter) { return filter.ProcessMIDIController(sampleOffset, time, channel, controller, value); });
    switch (controller) {
      case 7:
        ProcessVolume(sampleOffset, time, channel, value);
        return true;
      case 10:
        // Maps 0..1 onto -1..1 with 0.5 as the centre. A data byte of 64 arrives as exactly 0.5
        // and so gives 0.
        ProcessPanorama(sampleOffset, time, channel, std::clamp(2.0 * value - 1.0, -1.0, 1.0));
        return true;
      case 64:
        // A value equal to the threshold counts as down.
        ProcessSustain(sampleOffset, time, channel, value >= m_PedalThreshold ? 1 : 0, value);
        return true;
      case 66:
        ProcessSostenuto(sampleOffset, time, channel, value >= m_PedalThreshold ? 1 : 0, value);
        return true;
      case 123:
        ProcessAllNotesOff(sampleOffset, time);
        return true;
      case 126:
        ProcessStop(sampleOffset, time, channel);
        return true;
      default:
        // This class has no use of its own for other controllers, so the answer is whether some
        // child took it.
        return used;
    }
  });
}

// ---- Parser --------------------------------------------------------------------------------

MMIDIProcessor::MMIDIProcessor() {
  m_MIDIState.m_Tempo = 120;
  m_MIDIState.m_PositionInBeats = 0;
}

void MMIDIProcessor::SetupMIDIProcessor(MSynchronizer* lock, double sampleRate) {
  // A parent's road reads this pointer before it tries the lock, also while a module that is
  // not running yet is set up on the main thread: it is written only when it changes (a
  // plug-in's lock is the same object for its whole life).
  if (m_MIDIProcessorLock != lock) m_MIDIProcessorLock = lock;
  // Reset comes first, so the values assigned after it are the ones that remain. The note counts
  // are not touched here.
  m_MIDIState.Reset();
  m_MIDIState.m_Tempo = 120;
  m_MIDIState.m_PositionInBeats = 0;
  m_MIDIState.m_BarStartInBeats = 0;
  m_MIDIState.m_SamplePosition = 0;
  m_MIDISampleRate = sampleRate;
}

void MMIDIProcessor::ProcessNotePerform(MMIDINoteParams& params, char callNote) {
  // A route that returns true has taken the note: it is neither counted nor forwarded here. A
  // route that calls this method on the same object again would be asked again.
  if (m_InputRoute && m_InputRoute->RouteNotePerform(*this, params, callNote)) return;
  MMIDIProcessorBase::ProcessNotePerform(params, callNote);
}

void MMIDIProcessor::ProcessSustain(int sampleOffset, double time, char channel, char down, double value) {
  // The same offer as for notes; only a sustain message the route declines reaches the pedal state
  // and the children.
  if (m_InputRoute && m_InputRoute->RouteSustain(*this, sampleOffset, time, channel, down, value)) return;
  MMIDIProcessorBase::ProcessSustain(sampleOffset, time, channel, down, value);
}

// Returns 1 for a message that was handled and 0 for one ignored or not used. Three bytes are read
// whatever the kind of message, so the buffer must hold at least three even for program changes.
int MMIDIProcessor::ProcessMIDIEvent(int sampleOffset, char* bytes) {
  return MGuardedCall("MMIDIProcessor::ProcessMIDIEvent", 0, [&]() -> int {
    MLockerT<1> locker(m_MIDIProcessorLock);
    if (!bytes) return 0;
    // Through unsigned char, because plain char may be signed and a status such as 0x90 would then
    // be negative and fail the range test.
    const int status = static_cast<unsigned char>(bytes[0]);
    // A data byte here would need running status, which short messages do not use;
    // system messages carry nothing for the processors.
    if (status < 0x80 || status >= 0xF0) return 0;
    const char channel = static_cast<char>(status & 0x0F);
    const int d1 = bytes[1] & 0x7F, d2 = bytes[2] & 0x7F;
    double time = m_MIDIState.m_PositionInBeats;
    // The offset in samples becomes beats: 24000 samples at 120 BPM and 48000 Hz add 24000 * 120 /
    // (48000 * 60) = 1 beat. Without a usable sample rate the events keep the block's position,
    // which avoids a division by zero.
    if (m_MIDISampleRate >= 1) time += sampleOffset * m_MIDIState.m_Tempo / (m_MIDISampleRate * 60.0);
    switch (status & 0xF0) {
      case 0x80:
      case 0x90: {
        MMIDINoteParams params;
        params.m_SampleOffset = sampleOffset;
        params.m_Time = time;
        params.m_Channel = channel;
        params.m_Note = static_cast<int8_t>(d1);
        // A note-on with velocity 0 is a note-off by MIDI convention.
        params.m_Kind = (status & 0xF0) == 0x90 && d2 != 0 ? MMIDINoteParams::kNoteOn : MMIDINoteParams::kNoteOff;
        params.m_Velocity = d2 / 127.0;
        ProcessNotePerform(params, 1);
        return 1;
      }
      case 0xA0:
      case 0xD0: {
        const bool poly = (status & 0xF0) == 0xA0;
        const int v = poly ? d2 : d1;
        MMIDINoteParams params;
        params.m_SampleOffset = sampleOffset;
        params.m_Time = time;
        params.m_Channel = channel;
        // Channel pressure belongs to no single key, so its note is -1.
        params.m_Note = static_cast<int8_t>(poly ? d1 : -1);
        params.m_Kind = MMIDINoteParams::kPressure;
        // 1..127 map onto 0..126/127, so the top value never reaches 1.
        params.m_Velocity = v >= 1 ? (v - 1) / 127.0 : 0.0;
        ProcessAftertouch(params);
        return 1;
      }
      case 0xB0: {
        double value;
        int reported;
        // Controllers 32 to 63 carry the fine part of 0 to 31. Controller 7 with 100 and then 39
        // with 0 gives n = 12800, a value of 12799 / 16382, about 0.781, reported as controller 7.
        // A fine part that does not match the pending coarse one is treated as a controller of its
        // own.
        if (d1 >= 32 && d1 <= 63 && d1 - 32 == m_PendingController) {
          const int n = (m_PendingValue << 7) | d2;
          value = (std::max(n, 1) - 1) / 16382.0;
          reported = d1 - 32;
          // A coarse part is used up by one fine part; another fine part without a new coarse one
          // is reported under its own number.
          m_PendingController = -1;
        } else {
          // Both 0 and 1 give 0, 64 gives exactly 0.5 and 127 gives 1.
          value = (std::max(d2, 1) - 1) / 126.0;
          reported = d1;
          if (d1 <= 31) {
            // The coarse value is remembered but also reported at once, as a fine part may never
            // come. A full pair therefore makes two calls.
            m_PendingController = static_cast<int8_t>(d1);
            m_PendingValue = d2;
          }
        }
        return ProcessMIDIController(sampleOffset, time, channel, static_cast<char>(reported), value) ? 1 : 0;
      }
      case 0xC0:
        ProcessProgramChange(sampleOffset, time, channel, static_cast<char>(d1));
        return 0;
      case 0xE0:
        // The first data byte holds the low seven bits. The centre, 8192, gives 0; the range runs
        // from -1 to 8191 / 8192, just below 1.
        ProcessPitchBend(sampleOffset, time, channel, ((d1 | (d2 << 7)) - 8192) / 8192.0);
        return 1;
      default:
        return 0;
    }
  });
}
