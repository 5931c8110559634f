#pragma once
// MIDI processors: the parser of short MIDI messages and the tree of processors they travel
// down. Every plug-in object is an MMIDIProcessor; its children (the LFOs' retrigger
// processors, a composite plug-in's sub-plug-ins) are MMIDIProcessorBase objects that it
// borrows.
//
//   MMIDINoteParams     one note-on, note-off, aftertouch or channel pressure
//   MMIDIFilter         lets the owner of a child veto messages for that child
//   MMIDIProcessorBase  the handlers, forwarding to the children and the note counting
//   MMIDIProcessor      adds the parser and the transport of the current block
//
// Forwarding: every handler first passes its message to each child whose enable switch is
// on, whose channel mask has the message's channel and (for notes) whose note range holds
// the note, unless the child's filter refuses it; then it handles the message itself.
// ProcessAllNotesOff reaches every child, enabled or not.
//
// Note counting: per channel and note the processor counts the instances sounding
// (active), the note-offs a held sustain pedal took over (sustained) and the instances the
// sostenuto pedal captured, so pedal releases and all-notes-off send exactly the note-offs
// that are owed. The pedal state is one for all channels. Counters never go below 0; a
// channel count below one of its notes' counts (an inconsistent state) panics the
// processor, which forgets everything silently.
//
// Memory: the per-note rows of the 16 channels (24 KB) are a room of fresh pages from the
// system (MFreshPages) that the constructor makes and nothing writes before their channel
// comes into use (from its first note until the next clear); a processor that never plays
// takes no memory for them, wherever the heap put the object. The other counters live in
// the object. No message allocates on the audio thread.
//
// Threads: messages are handled on the audio thread inside the processing road, between
// sub-blocks. Every operation enters the processor's lock when one is set (the plug-in
// sets its processing lock at set-up); it is recursive, since handlers call each other and
// children usually share it. Owners change the children only under that lock.
#include <cstdint>

#include "kernel/MFreshPages.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "plugin/MMIDIOutBase.h"
#include "plugin/MMIDIState.h"

struct MMIDINoteParams {
  enum Kind : uint8_t { kNoteOff = 0, kNoteOn = 1, kPressure = 2 };

  // Position of the event in the current block, in samples.
  int32_t m_SampleOffset = 0;
  // Musical time of the event in quarter notes.
  double m_Time = 0;
  int8_t m_Channel = 0;
  // 0..127; -1 for channel pressure.
  int8_t m_Note = 0;
  uint8_t m_Kind = kNoteOff;
  // 0..1: the note's velocity, or the pressure of an aftertouch.
  double m_Velocity = 0;
  // Filled by the processor: instances of this note still sounding on the channel after
  // the event, and notes sounding on the channel after it.
  int32_t m_NoteCount = 0;
  int32_t m_ChannelCount = 0;
  // Filled by the processor: a note-off whose release a pedal takes over (the note keeps
  // sounding); for a note-on, the sustain pedal is down.
  bool m_Held = false;
};

// Lets the owner of a child processor withhold messages from it: false withholds. Time is
// in quarter notes, values on the processor's scales.
class MMIDIFilter {
 public:
  virtual bool ProcessNote(MMIDINoteParams& params) = 0;
  virtual bool ProcessMIDIController(int sampleOffset, double time, char channel, char controller, double value) = 0;
  virtual bool ProcessSustain(int sampleOffset, double time, char channel, char down, double value) = 0;
  virtual bool ProcessSostenuto(int, double, char, char, double) { return true; }
  virtual bool ProcessStop(int, double, char) { return true; }
  virtual bool ProcessAftertouch(MMIDINoteParams&) { return true; }
  virtual bool ProcessProgramChange(int, double, char, char) { return true; }
  virtual bool ProcessVolume(int, double, char, double) { return true; }
  virtual bool ProcessPanorama(int, double, char, double) { return true; }
  virtual bool ProcessPitchBend(int, double, char, double) { return true; }

 protected:
  ~MMIDIFilter() = default;
};

class MMIDIProcessorBase {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kNotes = 128;

  // [set-up] Makes the note rows' room. Throws std::bad_alloc when the system refuses it.
  MMIDIProcessorBase();
  MMIDIProcessorBase(const MMIDIProcessorBase&) = delete;
  MMIDIProcessorBase& operator=(const MMIDIProcessorBase&) = delete;

  // ---- Handlers (sample offsets in samples, time in quarter notes, channel 0..15) --------
  // Forgets every note and pedal state (and makes enabled children do so). Last volume,
  // panorama, pitch bend and the pending 14-bit controller stay.
  virtual void ClearMIDI();
  // [audio-thread, lock held] ClearMIDI for a tree reset one object at a time: the notes
  // and pedals of this processor and of its enabled children that share its lock (the
  // modulators); a child with a lock of its own (a hosted plug-in) is left to its own
  // reset. Never waits: the caller holds the lock.
  void ClearOwnMIDI();
  // Hook for every note-on and note-off after the counters moved; nothing here.
  virtual void ProcessNote(MMIDINoteParams&) {}
  // A note-off the processor owes itself (pedal release, all notes off): ProcessNote.
  virtual void ProcessNoteOffExternal(MMIDINoteParams& params);
  // A note-on or note-off: the children first, then the counting and, with callNote,
  // ProcessNote. A channel or note outside the MIDI ranges is ignored.
  virtual void ProcessNotePerform(MMIDINoteParams& params, char callNote);
  // Every child (enabled or not), then a note-off for every sounding instance on every
  // channel, then ClearMIDI.
  virtual void ProcessAllNotesOff(int sampleOffset, double time);
  // Pedal down when down is non-zero and sustain is enabled; its release carries out the
  // note-offs taken over meanwhile (those the sostenuto pedal holds stay).
  virtual void ProcessSustain(int sampleOffset, double time, char channel, char down, double value);
  // Pedal down captures the channel's sounding notes; its release ends them (unless the
  // sustain pedal took over their note-offs).
  virtual void ProcessSostenuto(int sampleOffset, double time, char channel, char down, double value);
  // Enabled children, then ClearMIDI; no note-offs are sent.
  virtual void ProcessPanic();
  // [set-up] Backs with memory the note rows of this processor and of every processor its
  // messages reach (the enabled children, at any depth), and what else their messages write
  // (a plug-in's queue): the first note of a channel on the audio thread then writes no
  // fresh page. Throws MException "Out of memory."
  virtual void PopulateMIDIRooms() const;
  // The children, then ProcessAllNotesOff.
  virtual void ProcessStop(int sampleOffset, double time, char channel);
  virtual void ProcessAftertouch(MMIDINoteParams& params);
  virtual void ProcessProgramChange(int sampleOffset, double time, char channel, char program);
  // Volume 0..1, panorama and pitch bend -1..1: stored as the last value, then forwarded.
  virtual void ProcessVolume(int sampleOffset, double time, char channel, double value);
  virtual void ProcessPanorama(int sampleOffset, double time, char channel, double value);
  virtual void ProcessPitchBend(int sampleOffset, double time, char channel, double value);
  // value 0..1. True when a child or this processor used the controller: 7 volume,
  // 10 panorama, 64 sustain, 66 sostenuto (down at the pedal threshold or above),
  // 123 all notes off on every channel, 126 stop. Drops the message when the lock cannot
  // be entered.
  virtual bool ProcessMIDIController(int sampleOffset, double time, char channel, char controller, double value);

  // ---- Parts of the handlers ---------------------------------------------------------------
  void ProcessNotePerformForward(MMIDINoteParams& params, char callNote);
  void ProcessNotePerformCore(MMIDINoteParams& params, char callNote);
  void ProcessSustainForward(int sampleOffset, double time, char channel, char down, double value);
  void ProcessSustainCore(int sampleOffset, double time, char channel, char down, double value);
  void ProcessSostenutoForward(int sampleOffset, double time, char channel, char down, double value);
  void ProcessSostenutoCore(int sampleOffset, double time, char channel, char down, double value);
  // Puts the channel in use (its counters start at 0).
  void AllocateChannel(int channel);
  // Recomputes the per-note sums over the channels in use and the total note count.
  void UpdateNotesForAllChannels(int note);

  // ---- Inspection (0 for a channel not in use or out of range) ------------------------------
  bool IsChannelInUse(int channel) const { return channel >= 0 && channel < kChannels && m_ChannelInUse[channel]; }
  int GetActiveCount(int channel, int note) const;
  int GetSustainedCount(int channel, int note) const;
  int GetSostenutoCount(int channel, int note) const;
  int GetChannelNoteCount(int channel) const { return IsChannelInUse(channel) ? m_ChannelCount[channel] : 0; }
  int GetTotalNoteCount() const { return m_TotalCount; }
  int GetNoteActiveSum(int note) const { return note >= 0 && note < kNotes ? m_NoteActiveSum[note] : 0; }
  int GetNoteSustainedSum(int note) const { return note >= 0 && note < kNotes ? m_NoteSustainedSum[note] : 0; }
  bool IsSustainDown() const { return m_SustainDown; }
  bool IsSostenutoDown() const { return m_SostenutoDown; }
  // The bool the parent consults before passing anything but all-notes-off.
  bool IsMIDIEnabled() const { return *m_MIDIEnabledSwitch; }
  // The note rows' room (all channels).
  const MFreshPages& GetNoteRowRoom() const { return m_RowRoom; }

  // ---- Fields -------------------------------------------------------------------------------
  bool m_MIDIEnabled = true;
  // Borrowed: the switch actually consulted; the own one unless an owner points it elsewhere.
  bool* m_MIDIEnabledSwitch = &m_MIDIEnabled;
  MStringT<60> m_MIDIProcessorName;
  double m_LastVolume = 0.5;
  double m_LastPanorama = 0;
  double m_LastPitchBend = 0;
  // Borrowed children, in forwarding order. Delete with an index outside the list throws
  // "Index out of range.".
  MPointerList<MMIDIProcessorBase, 0> m_MIDIChildren;
  // Bit c lets messages of channel c through from the parent.
  uint32_t m_MIDIChannelMask = 0xFFFFFFFFu;
  // Notes outside the range are not passed from the parent.
  int8_t m_MIDILowestNote = 0;
  int8_t m_MIDIHighestNote = 127;
  bool m_SustainEnabled = true;
  bool m_SostenutoEnabled = true;
  // The last controller 0..31 and its 7-bit value, waiting for its 32..63 partner; -1: none.
  int8_t m_PendingController = -1;
  int32_t m_PendingValue = 0;
  // A pedal controller value at or above it means down.
  double m_PedalThreshold = 0.5;
  // Borrowed; null: no filtering.
  MMIDIFilter* m_MIDIFilter = nullptr;
  // Borrowed; null: no locking.
  MSynchronizer* m_MIDIProcessorLock = nullptr;

 protected:
  // Owners destroy it as part of the derived object; the children are not touched.
  ~MMIDIProcessorBase() = default;

  // Calls each child that may receive a message of channel (and note, 0 or more) and that
  // its filter lets through.
  template <class Deliver, class Ask>
  void ForwardToChildren(int channel, int note, Deliver&& deliver, Ask&& ask);
  // A note-off for one owed instance of (channel, note) after its counters were lowered.
  void SendOwedNoteOff(int sampleOffset, double time, int channel, int note);
  // Lowers active and channel count by one; false (nothing changed) when the note is not
  // sounding.
  bool ReleaseOne(int channel, int note);
  // Forgets this processor's notes and pedal state (not the children's).
  void ForgetNotes();

  bool m_SustainDown = false;
  bool m_SostenutoDown = false;
  bool m_ChannelInUse[kChannels] = {};
  // One channel's counts per note: the note-offs the sustain pedal took over, the instances
  // the sostenuto pedal captured and the instances sounding. A channel's three rows lie
  // together, so a channel that comes into use writes one or two pages of the room.
  struct ChannelRows {
    int32_t m_Sustained[kNotes];
    int32_t m_SostenutoHeld[kNotes];
    int32_t m_Active[kNotes];
  };
  // A channel's rows hold its counts only while it is in use: AllocateChannel clears them
  // when it comes into use, and everything else reads them only then. Most processors
  // (every plug-in object and modulator is one) never play a note: held in the object, the
  // rows would sit on whatever pages the heap had written before; in a room of their own
  // from the system, their pages take memory only once a channel plays.
  MFreshPages m_RowRoom;
  // kChannels of them, in m_RowRoom.
  ChannelRows* m_Rows;
  int32_t m_NoteSustainedSum[kNotes] = {};
  int32_t m_NoteActiveSum[kNotes] = {};
  int32_t m_ChannelCount[kChannels] = {};
  int32_t m_TotalCount = 0;
};

class MMIDIProcessor;

// Lets an owner take over where the notes and the sustain pedal of a processor's MIDI input
// go (the plug-in's arpeggiator). Each returns true when it handled the message, false to
// leave it to the processor's own handling. Routes are shared and keep no state of their
// own: they find what they need through the processor they are given.
class MMIDIInputRoute {
 public:
  virtual bool RouteNotePerform(MMIDIProcessor& processor, MMIDINoteParams& params, char callNote) = 0;
  virtual bool RouteSustain(MMIDIProcessor& processor, int sampleOffset, double time, char channel, char down,
                            double value) = 0;

 protected:
  ~MMIDIInputRoute() = default;
};

class MMIDIProcessor : public MMIDIProcessorBase, public MMIDIOutBase {
 public:
  // Tempo 120, beat position 0, 48000 Hz until the set-up says otherwise.
  MMIDIProcessor();
  ~MMIDIProcessor() = default;

  // [audio-thread] Parses one short message (bytes holds at least three readable bytes)
  // at sampleOffset of the current block. Data bytes are masked to 7 bits. Returns 1 for a
  // note, aftertouch, pressure or pitch-bend message, the controller handler's result for a
  // control change and 0 for anything else: program changes, a data byte where a status
  // byte belongs (there is no running status) and system messages are no event. Controller
  // values: 0 and 1 give 0, 64 gives 0.5, 127 gives 1; a controller 32..63 right after its
  // partner 0..31 is reported as the partner with the 14-bit value. Never throws.
  int ProcessMIDIEvent(int sampleOffset, char* bytes);

  // [host-thread] Set-up: the lock to enter, the transport back to 120 BPM at position 0
  // in 4/4 without loop or flags, and the sample rate the time of an event is computed at.
  void SetupMIDIProcessor(MSynchronizer* lock, double sampleRate);

  // [audio-thread] The input's notes and sustain pedal: through the route when one is set
  // and takes them, else the base handling.
  void ProcessNotePerform(MMIDINoteParams& params, char callNote) override;
  void ProcessSustain(int sampleOffset, double time, char channel, char down, double value) override;
  // Borrowed; null: the input's notes and pedal take the base handling.
  MMIDIInputRoute* m_InputRoute = nullptr;

  // The transport of the current block; the parser reads the tempo and the beat position.
  // Rewritten by every block: on a cache line of its own.
  alignas(64) MMIDIState m_MIDIState;
  double m_MIDISampleRate = 48000;
};
