/*
 * Turns the notes held at the MIDI input into a stepped pattern of timed note events. Note intake
 * only updates hold counts and velocities and flags a change; a processed block then sends the
 * note-offs already due, works out its position in beats and walks the steps that begin before its
 * end. A step reads one column of the selected bank's matrices, and its events go out through
 * Deliver; a note-off beyond the block waits in m_Pending with an offset counted from the next
 * block. Step time, step index and generator counters carry over between blocks until Initialize
 * resets them. Saving and loading share one path through the parameters and banks.
 */
#include "modulation/MArp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MEventGate.h"

// The order matters: Process takes index / 2 as a power of two and an odd index as the triplet
// form. Index 4, "1/16x", gives 4 steps per beat and index 5 gives 6. The null entry ends the
// table and is not counted in the 10 handed to SetTable.
const char* const MAudioPlugin::MArp::RateNames[11] = {"1/4x",  "1/4x T",  "1/8x",  "1/8x T",  "1/16x", "1/16x T",
                                                       "1/32x", "1/32x T", "1/64x", "1/64x T", nullptr};

namespace {

template <int Rows>
void FillRow(uint8_t (&matrix)[Rows][MAudioPlugin::MArp::kSteps], int row) {
  // The matrix is passed by reference to an array, so sizeof gives the full size in bytes; with a
  // plain pointer it would give the pointer's size. The row must lie below Rows.
  std::memset(matrix, 0, sizeof matrix);
  std::memset(matrix[row], 1, sizeof matrix[row]);
}

template <int Rows>
bool IsRowOnly(const uint8_t (&matrix)[Rows][MAudioPlugin::MArp::kSteps], int row) {
  // Compares with exactly 1, so a loaded cell holding another non-zero value counts as changed
  // although Process treats it as set.
  for (int r = 0; r < Rows; ++r)
    for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s)
      if (matrix[r][s] != (r == row ? 1 : 0)) return false;
  return true;
}

// One matrix as a compressed sub-item value. Saving writes it unless it is the default;
// loading takes it when exactly its size came (shorter too when padding is allowed, as long
// as some bytes came), else the default.
template <int Rows>
void StoreMatrix(MXmlStore& store, const char* key, uint8_t (&matrix)[Rows][MAudioPlugin::MArp::kSteps], int defaultRow,
                 bool padShort) {
  const MStringT<60> name(key);
  constexpr int size = Rows * MAudioPlugin::MArp::kSteps;
  if (store.IsSaving()) {
    if (!IsRowOnly(matrix, defaultRow)) store.m_Item->GetSubItem(name)->SetValue(matrix, size, 1);
    return;
  }
  MXmlItem* item = store.m_Item->GetExistingSubItem(name);
  // One byte more than the matrix, so that a longer value can be told from one of exactly the
  // right size.
  uint8_t bytes[size + 1];
  const long long came = item ? item->GetValue(bytes, size + 1, 1, 2) : 0;
  if (came == size || (padShort && came > 0)) {
    // Clears the cells beyond the bytes that came. For the 25-row matrix, 640 bytes fill rows 0 to
    // 19 and leave rows 20 to 24 empty.
    for (int i = 0; i < size; ++i) bytes[i] = i < came ? bytes[i] : 0;
    std::memcpy(matrix, bytes, size);
  } else {
    FillRow(matrix, defaultRow);
  }
}

}  // namespace

// ---- Banks -----------------------------------------------------------------------------------------

MAudioPlugin::MArp::MBank::MBank() {
  // These defaults play every held note upwards at its own pitch: octave row 2 means offset 0, and
  // row 0 of the other three means full velocity, full length and a note that is never skipped.
  FillRow(m_Matrix, 18);
  FillRow(m_OctaveMatrix, 2);
  FillRow(m_VelocityMatrix, 0);
  FillRow(m_LengthMatrix, 0);
  FillRow(m_ProbabilityMatrix, 0);
}

bool MAudioPlugin::MArp::MBank::IsDefaultSequence() const { return IsRowOnly(m_Matrix, 18); }
bool MAudioPlugin::MArp::MBank::IsDefaultOctaves() const { return IsRowOnly(m_OctaveMatrix, 2); }
bool MAudioPlugin::MArp::MBank::IsDefaultMatrix(const uint8_t (&matrix)[4][kSteps]) { return IsRowOnly(matrix, 0); }

void MAudioPlugin::MArp::MBank::Store(MXmlStore& store) {
  StoreMatrix(store, "Matrix", m_Matrix, 18, true);
  // A step without any octave plays at offset 0.
  for (int s = 0; s < kSteps; ++s) {
    bool any = false;
    for (int r = 0; r < 5; ++r) any |= m_OctaveMatrix[r][s] != 0;
    if (!any) m_OctaveMatrix[2][s] = 1;
  }
  StoreMatrix(store, "OctaveMatrix", m_OctaveMatrix, 2, false);
  StoreMatrix(store, "VelocityMatrix", m_VelocityMatrix, 0, false);
  StoreMatrix(store, "LengthMatrix", m_LengthMatrix, 0, false);
  StoreMatrix(store, "ProbabilityMatrix", m_ProbabilityMatrix, 0, false);
}

// ---- Arpeggiator -----------------------------------------------------------------------------------

MAudioPlugin::MArp::MArp(MAudioPlugin& plugin)
    : m_Plugin(&plugin),
      m_Steps(MTypeStorage<int, int>(8), 1, 32),
      m_Octaves(MTypeStorage<int, int>(1), 1, 5),
      m_NoteLength(MTypeStorage<double, double>(1.0), 0.0, 1.0),
      m_Shuffle(MTypeStorage<double, double>(0.0), 0.0, 2.0),
      m_SequenceLength(MTypeStorage<int, int>(32), 1, 32),
      m_Bank(MTypeStorage<int, int>(1), 1, 64),
      m_Channel(MTypeStorage<int, int>(0), 0, 16),
      m_Tempo(MTypeStorage<double, double>(10.0), 10.0, 3200.0) {
  // Called from the constructor, so the Initialize it ends with is this class's own, even when a
  // derived class overrides it.
  SetUndefined();
  // MakeRoomForNoteOff compares the size with this capacity, and clear() keeps the capacity, so
  // one reservation lasts for the object's life.
  m_Pending.reserve(kPendingReserve);
  m_MIDIProcessorName = MStringT<60>("ARP");
  // The plug-in's MIDI input looks for its arpeggiator on every note and pedal message.
  plugin.m_InputRoute = &PluginInputRoute();
  m_Enabled.m_OnProcessing.Add(this, &MArp::OnEnableAutomated);
}

// The body runs before the members are destroyed, so m_Enabled, which was given a handler on this
// object, still exists during the call.
MAudioPlugin::MArp::~MArp() { MEventTarget::Clear(); }

void MAudioPlugin::MArp::SetUndefined() {
  m_Enabled.SetB(nullptr, "Enabled", "", "", 0, MParameterButtonType::kDefault, 0);
  m_Steps.SetI(nullptr, "Steps", "",
               "<name>Step count</name> controls the number of steps in the arpeggiator sequencer. Please note that "
               "<value>up/down</value> and similar generators keep their own order of notes, so for example if you "
               "enable <value>up</value> for all steps, then it doesn't really matter how many steps you use.",
               8);
  m_Rate.m_Value.SetTable(RateNames, 10);
  m_Rate.SetE(nullptr, "Rate", "",
              "<name>Rate</name> defines the sequencer speed. It is always in sync with the host and this parameter "
              "essentially controls the speed. The default value of 1/16 means each step takes 1/16th. So in "
              "monophonic mode there would be 1 note emitted every 1/16th, 4 times per quarter note.",
              2);
  m_Octaves.SetI(nullptr, "Octaves", "",
                 "<name>Octaves</name> controls how many octaves the arpeggiator can produce. 1 octave means only the "
                 "notes you are holding can be generated. A higher number makes it possible to emit the same notes in "
                 "higher octaves.",
                 1);
  // Unlike the SetI calls, SetD is passed no value here, so the value is put into the storage
  // separately.
  m_NoteLength.m_Value.m_Storage.SetQuietly(1.0);
  m_NoteLength.SetD(nullptr, "Note length", "NoteLength",
                    "<name>Note length</name> controls the length of each note. 100% basically produces legato as each "
                    "note is directly followed by the next one. Lower values makes the emitted notes shorter, leading to "
                    "staccato.");
  m_Shuffle.m_Value.m_Storage.SetQuietly(0.0);
  m_Shuffle.SetD(nullptr, "Shuffle", "",
                 "<name>Shuffle</name> modifies the timing so that the arpeggiator stops producing straight notes, but "
                 "rather shuffle (for a value of 100%) or even dotted (for a value of 200%).");
  m_SequenceLength.SetI(nullptr, "Sequence length", "SequenceLength",
                        "<name>Sequencer length</name> controls the maximum sequence length for <value>up, down...</value> "
                        "and other generators. It lets you provide some sense of rhythm.<p><example>For example, if you "
                        "hold 4 notes and the number of octaves is 3, then 12 notes are generated by say <value>up</value> "
                        "generator before the sequence starts from the beginning. You may want to select a sequencer "
                        "length of 8, so that it starts repeating every 8 notes, which may be more natural in a typical "
                        "4/4 rhythm.</example>",
                        32);
  m_Bank.SetI(nullptr, "Bank", "Bank",
              "<name>Bank</name> lets you create multiple arpeggiator matrices and switch between using automation, "
              "modulation etc.",
              1);
  m_Channel.SetI(nullptr, "Channel", "Channel",
                 "<name>Channel</name> controls the MIDI channel the arpeggiator produces notes on. Of the value is not "
                 "'off', being the minimum, the arp will pass the input notes through and produce the arpeggiator notes "
                 "on the selected channel. This can be used together with MIDI filtering to make different modules "
                 "respond to different notes - normal and arp notes.",
                 0);
  m_Tempo.m_Value.m_Storage.SetQuietly(10.0);
  m_Tempo.SetD(nullptr, "Tempo", "",
               "<name>Tempo</name> controls the tempo, which is normally synced to host, but you can unsync the arp and "
               "let it flow on its own using this control.");
  m_Hold.SetB(nullptr, "Hold", "",
              "<name>Hold</name> switch makes the arp listen only to note-on messages - pressing a key once enables it "
              "and pressing it second time disables it.",
              0, MParameterButtonType::kDefault, 0);
  m_Channel.m_RegistrationNumber = 140000;
  m_Bank.m_RegistrationNumber = 140300;
  m_Bank.SetFlag(MParameter::kPublic, false);
  m_Tempo.SetFlag(MParameter::kPublic, false);
  m_Hold.SetFlag(MParameter::kPublic, false);
  m_NoteLength8 = false;
  m_Monophonic = false;
  m_IgnoreVelocity = true;
  m_AutoReset = true;
  // Slots count from 0 and the parameter from 1. A bank that already exists keeps its matrices,
  // and so do the banks that are not selected.
  const int bank = std::clamp(m_Bank.m_Value.m_Storage.GetRaw(), 1, kBanks);
  if (!m_Banks[bank - 1]) m_Banks[bank - 1] = std::make_unique<MBank>();
  Initialize();
}

void MAudioPlugin::MArp::Initialize() {
  // Ten beats before zero is more than a beat from any position a song normally plays at, so with
  // AutoReset the first playing block takes over the host position. Without a playing host the
  // clock runs on from here, and the first step is due at once because both times are equal.
  m_TimeBase = -10;
  m_NextStepTime = -10;
  std::fill(std::begin(m_HeldCount), std::end(m_HeldCount), 0);
  std::fill(std::begin(m_NoteVelocity), std::end(m_NoteVelocity), 1.0);
  m_CurrentStep = 0;
  std::fill(std::begin(m_GeneratorCounters), std::end(m_GeneratorCounters), 0);
  m_NotesChanged = false;
  m_Pending.clear();
  ClearMIDI();
  // A fixed start value makes the random rows and the probability draws repeat identically after
  // each reset.
  m_RandomState = 235342;
}

void MAudioPlugin::MArp::AddAutomation(int number) {
  const MStringT<60> section("Arpeggiator");
  // The parameters have different classes; the casts give the list the single element type it
  // needs.
  for (MParameter* p : {static_cast<MParameter*>(&m_Enabled), static_cast<MParameter*>(&m_Steps),
                        static_cast<MParameter*>(&m_Rate), static_cast<MParameter*>(&m_Octaves),
                        static_cast<MParameter*>(&m_NoteLength), static_cast<MParameter*>(&m_Shuffle),
                        static_cast<MParameter*>(&m_SequenceLength), static_cast<MParameter*>(&m_Channel),
                        static_cast<MParameter*>(&m_Bank), static_cast<MParameter*>(&m_Tempo),
                        static_cast<MParameter*>(&m_Hold)})
    m_Plugin->AddParameter(*p, section, number, -1, 1);
}

void MAudioPlugin::MArp::OnEnableAutomated(MOnNotifyParams&) {
  const bool on = m_Enabled.IsOn();
  if (on == m_RememberedEnabled) return;
  // Remembered before the panic, so a further notification with the same state returns at the
  // check above.
  m_RememberedEnabled = on;
  m_Plugin->ProcessPanic();
}

void MAudioPlugin::MArp::Store(MXmlStore& store, char storeEnabled) {
  if (storeEnabled) {
    m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
    // Keeps the remembered state equal to the stored one, so a later notification with that same
    // state finds no change and causes no panic.
    m_RememberedEnabled = m_Enabled.IsOn();
  }
  m_Steps.StoreValue(store, MStringT<60>("Steps"), 8);
  // Goes through a local copy so that a loaded index can be limited to 0..9 before it reaches the
  // parameter; saving leaves the parameter untouched.
  int32_t rate = m_Rate.m_Value.m_Storage.GetRaw();
  MStoreAttribute(store, "Rate", rate, 4);
  if (!store.IsSaving()) m_Rate.m_Value.m_Storage.SetQuietly(std::clamp(rate, 0, 9));
  m_Octaves.StoreValue(store, MStringT<60>("Octaves"), 1);
  m_NoteLength.StoreValue(store, MStringT<60>("NoteLength"), 1.0);
  MStoreAttribute(store, "NoteLength8", m_NoteLength8, false);
  m_Shuffle.StoreValue(store, MStringT<60>("Shuffle"), 0.0);
  m_SequenceLength.StoreValue(store, MStringT<60>("SequenceLength"), 32);
  m_Channel.StoreValue(store, MStringT<60>("Channel"), 0);
  m_Bank.StoreValue(store, MStringT<60>("Bank"), 1);
  m_Tempo.StoreValue(store, MStringT<60>("Tempo"), 10.0);
  m_Hold.StoreValue(store, MStringT<60>("Hold"), 0);
  MStoreAttribute(store, "Monophonic", m_Monophonic, false);
  MStoreAttribute(store, "IgnoreVelocity", m_IgnoreVelocity, true);
  MStoreAttribute(store, "AutoReset", m_AutoReset, true);
  // The first bank is stored directly on the arpeggiator's item, the others in sub-items of their
  // own. It needs no reset before loading, since each of its matrices is either read or set to its
  // default.
  if (!m_Banks[0]) m_Banks[0] = std::make_unique<MBank>();
  m_Banks[0]->Store(store);
  // Drops the banks of the previous state first; otherwise one that the loaded state lacks would
  // survive.
  if (!store.IsSaving())
    for (int b = 1; b < kBanks; ++b) m_Banks[b].reset();
  for (int b = 1; b < kBanks; ++b) {
    // Names follow the parameter's counting from 1, so index 1 is stored as "Bank2" and index 63
    // as "Bank64".
    MStringT<60> name("Bank");
    MStringT<60> number;
    number.InitializeInt(b + 1, 10, 0, MChar(' '));
    name << number;
    if (store.IsSaving()) {
      if (!m_Banks[b]) continue;
      MXmlStore sub(store, store.m_Item->GetSubItem(name));
      m_Banks[b]->Store(sub);
    } else if (MXmlItem* item = store.m_Item->GetExistingSubItem(name)) {
      m_Banks[b] = std::make_unique<MBank>();
      MXmlStore sub(store, item);
      m_Banks[b]->Store(sub);
    }
  }
}

// ---- Note intake -------------------------------------------------------------------------------------

void MAudioPlugin::MArp::ProcessNote(MMIDINoteParams& note) {
  // The processor's lock is only tried: the audio thread never waits. A busy lock drops the note.
  if (m_MIDIProcessorLock) {
    if (!m_MIDIProcessorLock->Enter(false, 1, false)) return;
    m_MIDIProcessorLock->Exit(1);
  }
  const int n = note.m_Note;
  // The note indexes the count and velocity arrays, so anything outside 0..127 is ignored before
  // they are touched.
  if (n < 0 || n >= kNotes) return;
  const bool on = note.m_Kind == MMIDINoteParams::kNoteOn;
  if (!on && note.m_Kind != MMIDINoteParams::kNoteOff) return;
  if (m_Hold.IsOn()) {
    if (!on) return;
    // Any count other than 0 is latched, including one above 1 left from before Hold was switched
    // on. Releasing does not set m_NotesChanged, so the pattern goes on without a restart.
    if (m_HeldCount[n] != 0) {
      m_HeldCount[n] = 0;
      return;
    }
    m_HeldCount[n] = 1;
    m_NoteVelocity[n] = note.m_Velocity;
    m_NotesChanged = true;
    return;
  }
  if (on) {
    m_NoteVelocity[n] = note.m_Velocity;
    // Counting lets the same note be held twice, for example from two sources: after two note-ons
    // the first note-off leaves 1 and the note stays in the pattern.
    ++m_HeldCount[n];
    m_NotesChanged = true;
  } else {
    // A note-off without a counted note-on, such as one for a key pressed before Initialize
    // cleared the counts, stays at 0 and cannot cancel the next press.
    m_HeldCount[n] = std::max(0, m_HeldCount[n] - 1);
  }
}

// ---- Step engine ---------------------------------------------------------------------------------------

uint32_t MAudioPlugin::MArp::Draw() {
  // The product may overflow 64 bits, which is harmless: unsigned arithmetic wraps and only the
  // low 48 bits are kept.
  m_RandomState = (m_RandomState * 0x5DEECE66DULL + 0xBULL) & ((1ULL << 48) - 1);
  // Leaves out the lowest bits, which repeat with short periods in a generator of this kind.
  return static_cast<uint32_t>(m_RandomState >> 16);
}

bool MAudioPlugin::MArp::MakeRoomForNoteOff(int blockLength) {
  // The capacity is the limit, since push_back below it never allocates. An empty list returns at
  // once because there would be nothing to send early.
  if (m_Pending.size() < m_Pending.capacity() || m_Pending.empty()) return true;
  // Full: the note nearest its end ends with this block instead of the list growing on the
  // audio thread.
  auto earliest = std::min_element(m_Pending.begin(), m_Pending.end(), [](const auto& a, const auto& b) {
    return a.m_SampleOffset < b.m_SampleOffset;
  });
  // Works on a copy, so the record in the list keeps its own offset when delivery fails.
  MMIDINoteParams early = *earliest;
  // Pending offsets already count from the next block here, so the note is moved back to the last
  // sample of this one.
  early.m_SampleOffset = std::max(blockLength - 1, 0);
  if (!Deliver(early)) return false;
  *earliest = m_Pending.back();
  // Filling the gap with the last record avoids shifting the list but breaks its order; Process
  // sorts again at the next block.
  m_Pending.pop_back();
  return true;
}

bool MAudioPlugin::MArp::Deliver(MMIDINoteParams& note) {
  MAudioPlugin& plugin = *m_Plugin;
  {
    MSynchronizer* lock = plugin.m_MIDIProcessorLock;
    // Tested before anything is sent, so false means that none of the three destinations got the
    // event. Without a lock object the event is sent directly.
    if (lock && !lock->Enter(false, 1, false)) return false;
    plugin.ProcessNotePerformForward(note, 1);
    if (lock) lock->Exit(1);
  }
  // The lock is released by now: it covers the forwarding only, not the plug-in's own handling or
  // the host output.
  plugin.ProcessNotePerformCore(note, 1);
  plugin.GenerateNote(note.m_SampleOffset, note.m_Channel, note.m_Note, note.m_Velocity,
                      note.m_Kind == MMIDINoteParams::kNoteOn ? 1 : 0);
  return true;
}

namespace {

// The bank every empty slot plays: the audio thread creates no banks.
const MAudioPlugin::MArp::MBank kDefaultBank;

// A beat or step position as an integer; positions a host could never reach are limited so
// that the conversion stays defined.
int ToInt(double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); }

// The narrowing casts lose nothing with what Process passes: channels 0..15 and notes already
// checked against 0..127.
MMIDINoteParams NoteEvent(int offset, double time, int channel, int note, double velocity, bool on) {
  MMIDINoteParams p;
  p.m_SampleOffset = offset;
  p.m_Time = time;
  p.m_Channel = static_cast<int8_t>(channel);
  p.m_Note = static_cast<int8_t>(note);
  p.m_Kind = on ? MMIDINoteParams::kNoteOn : MMIDINoteParams::kNoteOff;
  p.m_Velocity = velocity;
  return p;
}

}  // namespace

void MAudioPlugin::MArp::Process(int blockLength) {
  if (!m_Enabled.IsOn() || blockLength <= 0) return;
  MAudioPlugin& plugin = *m_Plugin;
  const MMIDIState& transport = plugin.m_MIDIState;

  // Tempo: the parameter, or the host's while it stands at its minimum ("Off").
  const double tempoParameter = m_Tempo.m_Value.m_Storage.GetRaw();
  const bool hostTempo = std::fabs(tempoParameter - 10.0) < 1e-10;
  double tempo = hostTempo ? transport.m_Tempo : tempoParameter;
  // Written as a negation so that NaN, which fails every comparison, also falls back to 120.
  if (!(tempo > 0) || !std::isfinite(tempo)) tempo = 120;
  const double sampleRate = plugin.m_MIDISampleRate >= 1 ? plugin.m_MIDISampleRate : 48000;
  // For example, 48000 Hz at 120 beats per minute gives 24000 samples per beat.
  const double samplesPerBeat = sampleRate * 60.0 / tempo;
  // Looks from four samples before the host position, so a step exactly on the block's start still
  // counts as ahead despite rounding. At beat 1.0 and 24000 samples per beat, p is about 0.99983
  // and the step lands about 4 samples into the block.
  double p = transport.m_PositionInBeats - 4.0 / std::max(1.0, samplesPerBeat);

  const int bankIndex = std::clamp(static_cast<int>(m_Bank.m_Value.m_Storage.GetRaw()), 1, kBanks);
  const MBank& bank = m_Banks[bankIndex - 1] ? *m_Banks[bankIndex - 1] : kDefaultBank;

  // Note-offs that fell into this block, in offset and channel order (note and kind only
  // make the order of equal records definite).
  // The list is mostly in order already (appended step by step).
  const auto before = [](const MMIDINoteParams& a, const MMIDINoteParams& b) {
    if (a.m_SampleOffset != b.m_SampleOffset) return a.m_SampleOffset < b.m_SampleOffset;
    if (a.m_Channel != b.m_Channel) return a.m_Channel < b.m_Channel;
    if (a.m_Note != b.m_Note) return a.m_Note < b.m_Note;
    return a.m_Kind < b.m_Kind;
  };
  if (!std::is_sorted(m_Pending.begin(), m_Pending.end(), before)) std::sort(m_Pending.begin(), m_Pending.end(), before);
  size_t due = 0;
  bool lockFailed = false;
  while (due < m_Pending.size() && m_Pending[due].m_SampleOffset < blockLength) {
    if (!Deliver(m_Pending[due])) {
      lockFailed = true;
      break;
    }
    ++due;
  }
  // Removes only what was delivered, also after a busy lock; the record that failed stays first in
  // the list.
  m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(due));
  // The offsets have not been moved and the time base has not advanced, so the next block begins
  // with the record that failed.
  if (lockFailed) return;
  // From here on the list counts from the start of the next block; records added or sent early
  // below rely on that.
  for (MMIDINoteParams& e : m_Pending) e.m_SampleOffset -= blockLength;

  // Step rate, length scale and shuffle delay (in steps).
  const int rate = std::clamp(static_cast<int>(m_Rate.m_Value.m_Storage.GetRaw()), 0, 9);
  // Steps per beat: index 0 gives 1, index 4 gives 4, and index 5 gives 4 * 1.5 = 6.
  const double s = std::ldexp(1.0, rate / 2) * ((rate & 1) ? 1.5 : 1.0);
  const double lengthScale = (m_NoteLength8 ? 8.0 : 1.0) * m_NoteLength.m_Value.m_Storage.GetRaw();
  const double shuffle = m_Shuffle.m_Value.m_Storage.GetRaw();
  double d = 0;
  // The two pieces meet at shuffle 1, where both give a third of a step; shuffle 2 gives half a
  // step. The even step gets longer by d and the odd one shorter, so a pair still fills two steps.
  if (std::fabs(shuffle) >= 1e-10) d = shuffle <= 1 ? shuffle / 3 : shuffle * 0.16666666666666669 + 0.16666666666666663;
  const bool shuffled = d != 0;

  // Time base: tied to the host position only with the host's tempo on a playing transport.
  const bool playing = (transport.m_Flags & MMIDIState::kPlaying) != 0;
  const int steps = std::clamp(static_cast<int>(m_Steps.m_Value.m_Storage.GetRaw()), 1, kSteps);
  // Without a playing host that also sets the tempo, the position is simply where the previous
  // block ended.
  if (!(playing && hostTempo)) p = m_TimeBase;
  if (playing) {
    if (m_AutoReset) {
      // Differences below one beat are taken as drift and the arpeggiator keeps its own running
      // position. A larger one, as after a loop or a relocation, takes over the host position and
      // looks for the next grid point: at p = 2.1 with 4 steps per beat, ceil(8.4) / 4 = 2.25.
      if (std::fabs(m_TimeBase - p) >= 1) {
        m_TimeBase = p;
        m_NextStepTime = std::ceil(p * s) / s;
      } else {
        p = m_TimeBase;
      }
    } else {
      m_TimeBase = p;
      m_NextStepTime = std::ceil(p * s) / s;
      // Without AutoReset the step follows from the position in every playing block. At p = 2.1
      // with 4 steps per beat and 8 steps, the coming grid point is 9 and the step 9 % 8 = 1. The
      // second modulo keeps positions before beat 0 in range, as % gives a negative result there.
      const int step = ToInt(std::trunc(p * s)) + 1;
      m_CurrentStep = ((step % steps) + steps) % steps;
    }
  }
  // Set before any step is played, so time moves on even if a busy lock ends the block early.
  m_TimeBase = p + blockLength / samplesPerBeat;

  // Restart point: the grid point just passed when it is less than a tenth of a step ago,
  // else the next one (an even one with shuffle).
  const double x = p * s;
  int k0 = ToInt(std::ceil(x));
  // At x = 8.05 the distance to 9 is 0.95, so the restart uses point 8 and plays at once; at x =
  // 8.4 it waits for 9. A chord played slightly late thus still starts on its beat.
  if (std::ceil(x) - x > 0.9) --k0;
  const int k0e = k0 - k0 % 2;

  const int octaves = std::clamp(static_cast<int>(m_Octaves.m_Value.m_Storage.GetRaw()), 1, 5);
  const int sequenceLength = std::clamp(static_cast<int>(m_SequenceLength.m_Value.m_Storage.GetRaw()), 1, kSteps);
  // "Off" (0) and channel 1 both give MIDI channel 0; 16 gives 15.
  const int channel = std::max(static_cast<int>(m_Channel.m_Value.m_Storage.GetRaw()), 1) - 1;
  int held[kNotes];
  // -1 means not gathered yet, so a block without a step never scans the 128 notes.
  int heldCount = -1;
  int handled = 0;
  for (; handled < kMaxStepsPerBlock; ++handled) {
    bool postponed = false;
    if (m_AutoReset && m_NotesChanged) {
      // An odd step is the short half of a shuffled pair, so the restart waits until the pair is
      // complete. m_NotesChanged stays set and is looked at again for the next step.
      if (shuffled && (m_CurrentStep & 1)) {
        postponed = true;
      } else {
        m_NextStepTime = (shuffled ? k0e : k0) / s;
        m_CurrentStep = 0;
        std::fill(std::begin(m_GeneratorCounters), std::end(m_GeneratorCounters), 0);
        m_NotesChanged = false;
      }
    }
    // Samples from the block's start to the step. A step at or beyond the end is left for a later
    // block, and one already past plays at offset 0.
    const double at = (m_NextStepTime - p) * samplesPerBeat;
    if (at >= blockLength) break;
    const int offset = at > 0 ? static_cast<int>(at) : 0;
    // The LFOs restart with the pattern, in the block where its first step plays.
    if (m_CurrentStep == 0 && !postponed)
      for (int i = 0; i < plugin.m_LFOs.GetCount(); ++i)
        if (MLFO* lfo = plugin.m_LFOs[i]; lfo && lfo->m_ArpReset) lfo->MIDIReset();
    const double next = m_NextStepTime;
    // Rounding to the grid keeps errors from adding up. With 4 steps per beat and d = 1/3, an even
    // step at beat 0 ends at 1.3333 / 4 = 0.3333; the odd one then rounds 1.3333 - 0.3333 to 1 and
    // ends at 2 / 4 = 0.5.
    const double stepEnd = (m_CurrentStep & 1) == 0 ? (std::round(next * s) + 1 + d) / s
                                                   : (std::round(next * s - d) + 1) / s;
    // Gathered in rising pitch, so index 0 is the lowest held note; the rows and generators depend
    // on this order.
    if (heldCount < 0) {
      heldCount = 0;
      for (int n = 0; n < kNotes; ++n)
        if (m_HeldCount[n] > 0) held[heldCount++] = n;
    }
    const int column = std::clamp(static_cast<int>(m_CurrentStep), 0, kSteps - 1);
    // With nothing held, time and step still move on but the generator counters stand still.
    if (heldCount > 0) {
      int octaveOffsets[5];
      int octaveCount = 0;
      for (int r = 0; r < 5; ++r)
        if (bank.m_OctaveMatrix[r][column]) octaveOffsets[octaveCount++] = 2 - r;
      if (octaveCount == 0) octaveOffsets[octaveCount++] = 0;
      // The topmost set row wins, and -1 means that the column is empty.
      auto firstRow = [&](const uint8_t (&matrix)[4][kSteps]) {
        for (int r = 0; r < 4; ++r)
          if (matrix[r][column]) return r;
        return -1;
      };
      const int velocityRow = firstRow(bank.m_VelocityMatrix);
      const int lengthRow = firstRow(bank.m_LengthMatrix);
      const int probabilityRow = firstRow(bank.m_ProbabilityMatrix);
      // Rows 0 to 3 give 1, 0.75, 0.5 and 0.25, an empty column 0. The length factor works the
      // same way.
      const double velocityFactor = velocityRow < 0 ? 0 : 1 - 0.25 * velocityRow;
      const double lengthFactor = lengthRow < 0 ? 0 : 1 - 0.25 * lengthRow;
      // A note plays when a draw from 0 to 4 does not exceed this level: row 0 always plays, row 3
      // in two cases of five, an empty column in one of five.
      const int level = probabilityRow < 0 ? 0 : 4 - probabilityRow;
      const double length = (stepEnd - next) * lengthScale * lengthFactor;
      int gate = static_cast<int>(length * samplesPerBeat);
      // The note-off goes two samples before the nominal end, so at full length it precedes the
      // next step's note-on: a gate of 6000 ends at offset + 5998. The minimum of 3 keeps it one
      // sample after its own note-on.
      if (gate < 4) gate = 3;
      const int offOffset = offset + gate - 2;
      // N held notes over the set octaves give T positions, which the generators number from 0 to
      // T - 1.
      const int N = heldCount, T = heldCount * octaves;

      // Plays held note index (with shift semitones) in every octave of the step.
      auto play = [&](int index, int shift) -> bool {
        const int heldNote = held[index];
        const double velocity = m_IgnoreVelocity ? 1.0 : m_NoteVelocity[heldNote];
        // One draw decides for all octaves of the note together, so they sound or stay silent as a
        // group.
        if (static_cast<int>(Draw() % 5) > level) return true;
        for (int o = 0; o < octaveCount; ++o) {
          const int note = heldNote + shift + 12 * octaveOffsets[o];
          if (note < 0 || note >= kNotes) continue;
          // Room for the note-off first: a note-on whose note-off could not be kept is not sent.
          if (offOffset >= blockLength && !MakeRoomForNoteOff(blockLength)) return false;
          MMIDINoteParams on = NoteEvent(offset, next, channel, note, velocity * velocityFactor, true);
          if (!Deliver(on)) return false;
          MMIDINoteParams off = NoteEvent(offOffset, next + length, channel, note, velocity * velocityFactor, false);
          if (offOffset < blockLength) {
            if (!Deliver(off)) return false;
          } else {
            off.m_SampleOffset = offOffset - blockLength;
            m_Pending.push_back(off);
          }
        }
        return true;
      };
      // With 3 held notes, position 4 is the second note one octave up.
      auto playPosition = [&](int k) { return play(k % N, 12 * (k / N)); };
      // Mirrors the rising order: with 3 notes and 2 octaves, position 0 is the highest note an
      // octave up and position 5 the lowest at its own pitch.
      auto playDown = [&](int k) { return play(N - 1 - k % N, 12 * (octaves - 1 - k / N)); };
      // The next position of a generator: wraps at limit, by one or (byTwo) by two.
      auto advance = [&](int& counter, int limit, bool byTwo) {
        int k = counter;
        // Checked before use, since the limit may have shrunk after keys were released. Going by
        // two, the wrap changes between even and odd positions: with a limit of 6 the order is 0,
        // 2, 4, 1, 3, 5 and then 0 again. With a single position, min(T, 2) - 1 keeps it at 0.
        if (k >= limit) k = byTwo ? ((k & 1) ? 0 : std::min(T, 2) - 1) : 0;
        counter = k + (byTwo ? 2 : 1);
        return k;
      };
      bool ok = true;
      const int limit = std::min(T, sequenceLength);
      for (int row = 0; row < 25 && ok; ++row) {
        if (!bank.m_Matrix[row][column]) continue;
        if (row <= 12) {
          // Transposes the lowest held note: row 12 is its own pitch and row 0 twelve semitones
          // above.
          ok = play(0, 12 - row);
        } else if (row <= 16) {
          // Rows 13 to 16 mean the second to fifth held note, wrapping when fewer are held: with 3
          // notes, row 16 gives index 4 % 3 = 1.
          ok = play((row - 12) % N, 0);
        } else if (row == 17) {
          unsigned r = Draw();
          if (r >= static_cast<unsigned>(T)) r %= static_cast<unsigned>(T);
          ok = playPosition(static_cast<int>(r));
        } else if (row == 18) {
          ok = playPosition(advance(m_GeneratorCounters[0], limit, false));
        } else if (row == 19) {
          ok = playPosition(advance(m_GeneratorCounters[1], limit, true));
        } else if (row == 20) {
          ok = playDown(advance(m_GeneratorCounters[2], limit, false));
        } else if (row == 21) {
          ok = playDown(advance(m_GeneratorCounters[3], limit, true));
        } else if (row == 22) {
          // The way back leaves out both ends: T = 4 gives 0, 1, 2, 3, 2, 1. With T = 1 the limit
          // is 0 and advance returns 0 each time.
          const int k = advance(m_GeneratorCounters[4], std::min(2 * T - 2, sequenceLength), false);
          ok = playPosition(k < T ? k : 2 * T - 2 - k);
        } else if (row == 23) {
          // Here both ends sound twice: T = 4 gives 0, 1, 2, 3, 3, 2, 1, 0.
          const int k = advance(m_GeneratorCounters[5], std::min(2 * T, sequenceLength), false);
          ok = playPosition(k < T ? k : 2 * T - 1 - k);
        } else {
          // Each held note makes its own probability draw, so a chord can come out with some notes
          // missing.
          for (int i = 0; i < N && ok; ++i) ok = play(i, 0);
        }
      }
      if (!ok) return;
    }
    m_NextStepTime = stepEnd;
    // Also brings the index back after the step count was lowered: at step 20 with 8 steps now
    // set, the next one is 21 % 8 = 5.
    m_CurrentStep = (m_CurrentStep + 1) % steps;
  }
  // A post the gate refused goes with the next block's.
  if (handled > 0 || m_ChangePending) m_ChangePending = !MEventGate::Post(m_OnChange, MOnNotifyParams{nullptr, this, 0});
}
