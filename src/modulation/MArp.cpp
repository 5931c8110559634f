#include "modulation/MArp.h"

#include <algorithm>
#include <cstring>

#include "io/MXmlItem.h"

const char* const MAudioPlugin::MArp::RateNames[11] = {"1/4x",  "1/4x T",  "1/8x",  "1/8x T",  "1/16x", "1/16x T",
                                                       "1/32x", "1/32x T", "1/64x", "1/64x T", nullptr};

namespace {

template <int Rows>
void FillRow(uint8_t (&matrix)[Rows][MAudioPlugin::MArp::kSteps], int row) {
  std::memset(matrix, 0, sizeof matrix);
  std::memset(matrix[row], 1, sizeof matrix[row]);
}

template <int Rows>
bool IsRowOnly(const uint8_t (&matrix)[Rows][MAudioPlugin::MArp::kSteps], int row) {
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
  uint8_t bytes[size + 1];
  const long long came = item ? item->GetValue(bytes, size + 1, 1, 2) : 0;
  if (came == size || (padShort && came > 0)) {
    for (int i = 0; i < size; ++i) bytes[i] = i < came ? bytes[i] : 0;
    std::memcpy(matrix, bytes, size);
  } else {
    FillRow(matrix, defaultRow);
  }
}

}  // namespace

// ---- Banks -----------------------------------------------------------------------------------------

MAudioPlugin::MArp::MBank::MBank() {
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
  SetUndefined();
  m_Pending.reserve(32);
  m_MIDIProcessorName = MStringT<60>("ARP");
  m_Enabled.m_OnProcessing.Add(this, &MArp::OnEnableAutomated);
}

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
  const int bank = std::clamp(m_Bank.m_Value.m_Storage.GetRaw(), 1, kBanks);
  if (!m_Banks[bank - 1]) m_Banks[bank - 1] = std::make_unique<MBank>();
  Initialize();
}

void MAudioPlugin::MArp::Initialize() {
  m_TimeBase = -10;
  m_NextStepTime = -10;
  std::fill(std::begin(m_HeldCount), std::end(m_HeldCount), 0);
  std::fill(std::begin(m_NoteVelocity), std::end(m_NoteVelocity), 1.0);
  m_CurrentStep = 0;
  m_GeneratorCounter = 0;
  m_NotesChanged = false;
  m_Pending.clear();
  ClearMIDI();
  m_RandomState = 235342;
}

void MAudioPlugin::MArp::AddAutomation(int number) {
  const MStringT<60> section("Arpeggiator");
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
  m_RememberedEnabled = on;
  m_Plugin->ProcessPanic();
}

void MAudioPlugin::MArp::Store(MXmlStore& store, char storeEnabled) {
  if (storeEnabled) {
    m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
    m_RememberedEnabled = m_Enabled.IsOn();
  }
  m_Steps.StoreValue(store, MStringT<60>("Steps"), 8);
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
  if (!m_Banks[0]) m_Banks[0] = std::make_unique<MBank>();
  m_Banks[0]->Store(store);
  if (!store.IsSaving())
    for (int b = 1; b < kBanks; ++b) m_Banks[b].reset();
  for (int b = 1; b < kBanks; ++b) {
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
