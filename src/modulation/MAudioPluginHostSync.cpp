/*
 * Turns a choice of note length, note type, count and modify factor into one divisor and, with the
 * host's tempo, into a rate and phase or a length in samples. InitParameters reads m_Flags and
 * m_Suffix, so both must be set before it runs. Update then folds the parameter values into
 * m_Divisor, from which Process and ProcessNoPhase work on the audio thread. Until the first
 * Update the divisor is -1 and would give negative rates and lengths.
 */
#include "modulation/MAudioPluginHostSync.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "modulation/MParameterAccess.h"

// Cycles per whole note, indexed by m_Length: index 7 is 1, index 9 is 4, a quarter note. The last
// entry, 0, has no name and would stop the phase; Update clamps the index to 14 to stay clear of
// it.
const double MAudioPluginHostSyncBase::NoteLengthValues[16] = {0.0078125, 0.015625, 0.03125, 0.0625, 0.125, 0.25, 0.5, 1,
                                                               2,         4,        8,       16,     32,    64,   128,  0};
const char* const MAudioPluginHostSyncBase::NoteTypeNames[5] = {"Straight", "Triplets", "Dotted", "Tuplets", nullptr};
const double MAudioPluginHostSyncBase::NoteTypeFactors[4] = {1.0, 1.5, 1.3333333333333333, 1.25};
const char* const MAudioPluginHostSync::NoteLengthNames[16] = {"128", "64", "32", "16", "8", "4", "2", "1", "1 / 2", "1 / 4",
                                                               "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128", nullptr};
// The indices and divisors are those of NoteLengthNames and just the text differs: index 9 reads
// "1 / 8" here and "1 / 4" there, and Update gives 4 for both.
const char* const MAudioPluginHostSync::NoteLengthNamesDoubleSpeed[16] = {
    "64", "32", "16", "8", "4", "2", "1", "1 / 2", "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128", "1 / 256", nullptr};

MAudioPluginHostSyncBase::~MAudioPluginHostSyncBase() = default;

void MAudioPluginHostSyncBase::InitParameterEnabled(MPlugin* plugin) {
  MStringT<60> name("Synchronization");
  MStringT<60> id("sync");
  if (!m_Suffix.IsEmpty()) name << " " << m_Suffix;
  id << m_Suffix;
  m_Enabled.SetG(plugin, MStringT<4>(name), MStringT<4>(id),
                 "<name>Synchronization panel</name> contains parameters for the to-host synchronization.", 0, 0);
  m_ShortName = MStringT<4>("Sync");
}

void MAudioPluginHostSyncBase::Process(const MMIDIState& state, double& phase, double& rate, double sampleRate) {
  if (!m_Enabled.IsOn() || state.m_Tempo < 0) return;
  // 240 is 60 seconds times the 4 beats of a whole note. At 120 bpm, divisor 4 and 48000 Hz this
  // is 480 / 11520000: one cycle in 24000 samples, half a second. A tempo of 0 passes the test
  // above and gives a rate of 0.
  rate = state.m_Tempo * m_Divisor / (sampleRate * 240.0);
  // The phase is absolute, so a jump in the song moves it too. It is not wrapped: beat 6 with
  // divisor 4 gives 6 cycles plus the offset, and the caller takes the fraction.
  if ((state.m_Flags & MMIDIState::kPlaying) && state.m_PositionInBeats >= 0)
    phase = state.m_PositionInBeats * 0.25 * m_Divisor + GetPhase();
}

int MAudioPluginHostSyncBase::ProcessNoPhase(const MMIDIState& state, double sampleRate) {
  if (!m_Enabled.IsOn() || state.m_Tempo < 0) return 0;
  // The inverse of the rate in Process: 48000 Hz, 120 bpm and divisor 4 give 24000 samples. The
  // negated test below also turns away NaN, which a plain "too large" test would let through to
  // the cast.
  const double samples = sampleRate * 240.0 / (state.m_Tempo * m_Divisor);
  // A tempo of 0 (or a length beyond the integer range) gives no usable length.
  if (!(std::fabs(samples) < 2147483647.0)) return 0;
  return static_cast<int>(samples);
}

MAudioPluginHostSync::MAudioPluginHostSync()
    : m_Phase(MTypeStorage<double, double>(0.25), 0.0, 1.0),
      m_Count(MTypeStorage<int, int>(1), 1, 64),
      m_Modify(MTypeStorage<double, double>(1.0), 0.5, 1.5) {}

MAudioPluginHostSync::~MAudioPluginHostSync() { MEventTarget::Clear(); }

void MAudioPluginHostSync::InitParameters(MPlugin* plugin) {
  InitParameterEnabled(plugin);
  auto id = [&](const char* text) {
    MStringT<60> result(text);
    result << m_Suffix;
    return MStringT<4>(result);
  };
  // The 15 leaves out the closing null, so 14 is the last index. The table is in place before SetE
  // hands over the default 9, a quarter note.
  m_Length.m_Value.SetTable((m_Flags & kDoubleSpeed) ? NoteLengthNamesDoubleSpeed : NoteLengthNames, 15);
  m_Length.SetE(plugin, "Length", id("synclength__"), "<name>Length</name> defines the note length to be used.", 9);
  m_Type.m_Value.SetTable(NoteTypeNames, 4);
  m_Type.SetE(plugin, "Type", id("synctype"),
              "<name>Type</name> defines the note type, such as straight notes or triplets, to be used. Together the "
              "<reference>Length</reference> and <reference>Type</reference> determine the actual time/delay. "
              "<p><example>Example: '1/4 Straight' at 120 bpm = a delay of 500 ms, '1/4 Triplet' at 160 bpm = a delay "
              "of 281.25 ms.</example>",
              0);
  if (m_Flags & kPhase)
    m_Phase.SetD(plugin, "Phase", id("syncphase"), "<name>Phase</name> defines the phase offset of the to-host synchronization.");
  if (m_Flags & kModify) {
    m_Modify.SetD(plugin, "Modify", id("syncmodify"),
                  "<name>Modify</name> lets you change the sync time, so that it may not be accurate anymore. This can be "
                  "very musical, since a little inaccuracy is generally quite natural.");
    m_Modify.m_Value.m_Origin = 0.5;
    m_Modify.m_RegistrationNumber = kStampModify;
  }
  if (HasCount()) {
    m_Count.SetI(plugin, "Count", id("synccount"),
                 "<name>Count</name> defines the number of the units, hence multiplies of the sync length.", 1);
    // kCount wins when both count bits are set, as in an LFO, which adds kCount to the default
    // flags.
    m_Count.m_RegistrationNumber = (m_Flags & kCount) ? kStampCount : kStampCountLater;
  }
}

void MAudioPluginHostSync::Update() {
  const int length = std::clamp<int>(m_Length.m_Value.m_Storage.GetRaw(), 0, 14);
  double divisor = NoteLengthValues[length];
  const int type = m_Type.m_Value.m_Storage.GetRaw();
  // Length 9, type 1 and a count of 3 give 4 × 1.5 / 3 = 2, a half note per cycle. A type outside
  // 1..3 keeps the factor 1.
  if (type >= 1 && type <= 3) divisor *= NoteTypeFactors[type];
  // The count's range is 1..64; a count set around the parameter must not make the
  // divisor infinite.
  if (HasCount()) divisor /= std::clamp<int>(m_Count.m_Value.m_Storage.GetRaw(), 1, 64);
  if (m_Flags & kModify) divisor /= m_Modify.GetProcessing();
  m_Divisor = divisor;
}

void MAudioPluginHostSync::Store(MXmlStore& store) {
  bool enabled = m_Enabled.IsOn();
  MStoreAttribute(store, "Enabled", enabled, false);
  // The file holds the length relative to index 7, the whole note: index 9 is written as 2, and a
  // stored 2 loads as 9. The attribute's default of 0 thus means a whole note, not the quarter
  // note InitParameters starts with.
  int32_t length = m_Length.m_Value.m_Storage.GetRaw() - 7;
  MStoreAttribute(store, "Length", length, 0);
  int32_t type = m_Type.m_Value.m_Storage.GetRaw();
  MStoreAttribute(store, "Type", type, 0);
  if (!store.IsSaving()) {
    m_Enabled.m_Storage.SetQuietly(enabled ? 1 : 0);
    m_Length.m_Value.m_Storage.SetChanged(true);
    // In 64 bits: a stored length near the integer limit must not overflow.
    m_Length.m_Value.m_Storage.SetQuietly(static_cast<int>(std::clamp<int64_t>(int64_t(length) + 7, 0, 14)));
    // A type beyond the names would read past them for its text.
    m_Type.m_Value.m_Storage.SetQuietly(std::clamp<int32_t>(type, 0, 3));
  }
  if (m_Flags & kPhase) {
    m_Phase.StoreValue(store, MStringT<60>("Phase"), 0.25);
    if (!store.IsSaving()) m_Phase.CopyValueToPrevious();
  }
  if (HasCount()) {
    int32_t count = m_Count.m_Value.m_Storage.GetRaw();
    MStoreAttribute(store, "Count", count, 1);
    // A count of 0 would make the divisor infinite (an infinite rate, a NaN phase).
    if (!store.IsSaving()) m_Count.m_Value.m_Storage.SetQuietly(std::clamp<int32_t>(count, 1, 64));
  }
  if (m_Flags & kModify) {
    m_Modify.StoreValue(store, MStringT<60>("Modify"), 1.0);
    if (!store.IsSaving()) m_Modify.CopyValueToPrevious();
  }
  // Comes last because the divisor also depends on the count and the modify factor read just
  // above.
  if (!store.IsSaving()) Update();
}
