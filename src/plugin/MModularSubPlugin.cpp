// The grid slot of the modular host: wiring, banks and the MIDI gate.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "io/MXmlItem.h"
#include "kernel/MLock.h"
#include "kernel/MRand.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginModular.h"

using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;

MModularSubPlugin::MModularSubPlugin(MAudioPluginModular& host, const MPluginDescriptor& descriptor,
                                     MStringT<60> fullName)
    : MSubPlugin(host, descriptor.ID, fullName, descriptor.Name, descriptor.Factory, 0),
      m_Host(&host),
      m_Descriptor(&descriptor),
      InputCount(descriptor.InputCount),
      m_ConnectedInputs(descriptor.InputCount),
      OutputCount(std::abs(descriptor.OutputCount)),
      m_UsedOutputs(descriptor.OutputCount),
      EnableMIDIInput(descriptor.EnableMIDIInput) {
  const int lanes = std::max(host.m_LaneCount, 1);
  InputIndex.AddMultiple(lanes, -1);
  InputSteal.AddMultiple(lanes, uint8_t(0));
  OutputIndex.AddMultiple(lanes, -1);

  m_Enabled.SetB(nullptr, "Enabled", "~", "", 1, MParameterButtonType::kDefault, 0);
  // Deferred to the main thread: switching a module re-analyses the grid, which waits for
  // the root's locks.
  m_Enabled.m_OnActualise.Add(&host, &MAudioPluginModular::OnProcessGridAndUpdate);
  m_Bank.m_Value.m_Minimum = 0;
  m_Bank.m_Value.m_Maximum = 1;
  m_Bank.SetI(nullptr, "Bank", "~", "", 0);
  m_Bank.m_OnActualise.Add(this, &MModularSubPlugin::OnChangeBankAndLoad);

  if (descriptor.InputCount == 0) m_Plugin->m_InputBusCount = 0;
  m_Plugin->m_OnLatencyChanged.Add(static_cast<MAudioPlugin*>(&host), &MAudioPlugin::OnLatencyChangeHandler);
  m_Plugin->m_MIDIFilter = this;
  // Appended last, so a slot that failed to build is never left in the host's list.
  host.m_SubPlugins.Add(this);
}

MModularSubPlugin::~MModularSubPlugin() {
  // The module outlives this part of the slot for a moment: it must not ask a gone gate.
  if (m_Plugin && m_Plugin->m_MIDIFilter == this) m_Plugin->m_MIDIFilter = nullptr;
  m_Banks.Clear();
}

// ---- Wiring ----------------------------------------------------------------------------------------

bool MModularSubPlugin::Initialize(int lane, char keepGate) {
  MaskOut = 0;
  if (!keepGate) {
    m_SustainState = 0;
    m_ControllerState = 0;
  }
  int inputBuses = m_Plugin->m_InputBusCount;
  const int lanes = std::max(m_Host->m_LaneCount, 1);
  auto bit = [](int k) { return k >= 0 && k < 64 ? uint64_t(1) << k : uint64_t(0); };
  if (m_Descriptor->InputCount < 0) {
    InputCount = 0;
    for (int k = 0; k < lanes && k < InputIndex.GetCount(); ++k) {
      if (!(MaskIn & bit(k))) continue;
      InputIndex[InputCount] = k;
      InputSteal[InputCount] = (MaskInSteal & bit(k)) ? 1 : 0;
      ++InputCount;
    }
    inputBuses = InputCount;
  } else {
    MaskIn = MaskInSteal = 0;
    int firstLane = lane;
    for (int i = 0; i < InputCount && i < InputIndex.GetCount(); ++i) {
      int inputLane = InputIndex[i];
      // A second input left at its default follows the first one.
      if (inputLane < 0) inputLane = InputCount == 2 && i == 1 ? firstLane : lane;
      if (i == 0) firstLane = inputLane;
      MaskIn |= bit(inputLane);
      if (InputSteal[i]) MaskInSteal |= bit(inputLane);
    }
  }
  int outputLane = lane;
  for (int j = 0; j < OutputCount && j < OutputIndex.GetCount(); ++j) {
    OutputIndex[j] = outputLane;
    MaskOut |= bit(outputLane);
    outputLane = outputLane + 1 >= lanes ? 0 : outputLane + 1;
  }
  const bool same = inputBuses == m_Plugin->m_InputBusCount && OutputCount == m_Plugin->m_OutputBusCount;
  if (keepGate) return same;
  if (inputBuses != m_Plugin->m_InputBusCount) m_Plugin->m_InputBusCount = inputBuses;
  if (OutputCount != m_Plugin->m_OutputBusCount) m_Plugin->m_OutputBusCount = OutputCount;
  return true;
}

void MModularSubPlugin::AddParameters(MAudioPluginWithFX& host, const MStringT<60>& prefix) {
  MSubPlugin::AddParameters(host, prefix);
  host.AddParameter(m_Enabled, prefix);
  host.AddParameter(m_Bank, prefix);
}

void MModularSubPlugin::OnRename() {
  MSubPlugin::OnRename();
  m_Host->SetupGUI();
}

// ---- Banks -------------------------------------------------------------------------------------------

void MModularSubPlugin::UpdateBanks(char trim) {
  const int count = std::clamp(BankCount, 1, 64);
  // The parameter always offers at least two values. Written only when it changes: a
  // macro control's block may read the range (an unchanged bank count is the rule).
  const int maximum = count < 3 ? 1 : count - 1;
  if (m_Bank.m_Value.m_Minimum != 0) m_Bank.m_Value.m_Minimum = 0;
  if (m_Bank.m_Value.m_Maximum != maximum) m_Bank.m_Value.m_Maximum = maximum;
  CurrentBank = std::clamp(CurrentBank, 0, count - 1);
  while (m_Banks.GetCount() < count) m_Banks.Add(new MXmlItem(MStringT<60>("Bank")));
  if (trim && m_Banks.GetCount() > count) m_Banks.DeleteAllFrom(count);
}

void MModularSubPlugin::OnChangeBankAndLoad(MOnNotifyParams&) {
  UpdateBanks(0);
  if (BankCount < 2) return;
  const int selected = m_Bank.m_Value.m_Storage.GetRaw();
  if (selected == CurrentBank) return;
  CurrentBank = selected;
  LoadBank();
}

void MModularSubPlugin::LoadBank() {
  UpdateBanks(0);
  MXmlItem& bank = *m_Banks[CurrentBank];
  bank.Unpack();
  // The load and the rooms below take the root's locks; a real-time block that finds them
  // held meanwhile plays silence.
  MAudioPlugin& root = *m_Host->GetRootPlugin();
  root.m_BankLoadsHolding.fetch_add(1, std::memory_order_acq_rel);
  struct Release {
    std::atomic<int>& holding;
    ~Release() { holding.fetch_sub(1, std::memory_order_acq_rel); }
  } release{root.m_BankLoadsHolding};
  {
    MXmlStore store(0, &bank);
    m_Plugin->StoreAndUpdateSubPlugin(store);
  }
  bank.Pack();
  if (BankUpdateMP.IsEmpty()) return;
  MAudioPlugin* owner = m_Host;
  for (int level = 0; level < BankUpdateLevel && owner->m_Parent; ++level) owner = owner->m_Parent;
  // "2, 5,x,3": numbers between the commas; anything that is no number is passed over.
  const int length = BankUpdateMP.GetLength();
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && BankUpdateMP[end] != ',') ++end;
    long long number = 0;
    bool digits = false, other = false;
    for (int i = start; i < end; ++i) {
      const int c = static_cast<int>(BankUpdateMP[i]);
      if (c >= '0' && c <= '9') {
        digits = true;
        number = std::min(number * 10 + (c - '0'), 1000000000LL);
      } else if (c != ' ') {
        other = true;
      }
    }
    if (digits && !other && number >= 1 && number <= owner->m_MultiParameters.GetCount())
      owner->m_MultiParameters[static_cast<int>(number - 1)]->Process(1, 1);
    start = end + 1;
  }
  // The macro controls may have switched features on (the bits' gain controls): their rooms
  // are backed now, so the next block measures at once instead of playing uncompensated
  // (a burst) until the timer backs them.
  MLockerT<1> busy(root.GetBusyLock(), true, 1);
  MLockerT<1> processing(root.GetProcessingLock(), true, 1);
  for (MAudioPlugin* plugin : m_Plugin->GetPluginTree()) plugin->PopulateProcessingRooms();
}

// ---- MIDI gate -------------------------------------------------------------------------------------

void MModularSubPlugin::PlayTriggerNote(int sampleOffset, double time, char channel, bool on) {
  MMIDINoteParams note;
  note.m_SampleOffset = sampleOffset;
  note.m_Time = time;
  note.m_Channel = static_cast<int8_t>(channel);
  note.m_Note = 60;
  note.m_Kind = on ? MMIDINoteParams::kNoteOn : MMIDINoteParams::kNoteOff;
  note.m_Velocity = 1.0;
  m_Plugin->ProcessNotePerformCore(note, 1);
}

bool MModularSubPlugin::ProcessNote(MMIDINoteParams& params) {
  const int note = params.m_Note;
  // The note tables have 128 entries: anything else passes untouched.
  if (note < 0 || note >= kNotes) return true;
  if (params.m_Kind != MMIDINoteParams::kNoteOn && params.m_Kind != MMIDINoteParams::kNoteOff) return true;
  if (TProbability < 0.9999999999) {
    uint32_t draw = MRandT<MRandBase, unsigned int>::Global.Next();
    if (draw == 4294967295u) draw = 0;
    if (draw * 2.3283064370807974e-10 > TProbability) return false;
  }
  MAudioPluginModular& host = *m_Host;
  if (params.m_Kind == MMIDINoteParams::kNoteOn) {
    host.m_NoteVelocity[note] = static_cast<float>(params.m_Velocity);
    host.m_NoteTime[note] = MAudioPluginBase::GetCurrentTimeMilliseconds();
    return TNoteOn != 0;
  }
  if (!TNoteOff) return true;

  // The release plays a note of its own, one second long.
  MMIDINoteParams trigger = params;
  trigger.m_Kind = MMIDINoteParams::kNoteOn;
  double velocity;
  if (!TVOOverride && params.m_Velocity >= 1e-5) {
    velocity = params.m_Velocity;
  } else if (TVOBy == kVelocityConstant) {
    velocity = 1.0;
  } else if (TVOBy == kVelocityLength) {
    const int64_t held = MAudioPluginBase::GetCurrentTimeMilliseconds() - host.m_NoteTime[note];
    double v = TVOIncPerSec * 0.001 * static_cast<double>(held);
    if (v < 0) v += 1;
    velocity = std::clamp(v, 0.0, 1.0);
  } else {
    velocity = host.m_NoteVelocity[note];
  }
  trigger.m_Velocity = velocity;
  m_Plugin->ProcessNotePerformCore(trigger, 1);
  char off[4] = {static_cast<char>(0x80 | (params.m_Channel & 0x0F)), static_cast<char>(note),
                 static_cast<char>(std::lround(velocity * 127)), 1};
  m_Plugin->ScheduleMIDIEvent(static_cast<int>(std::lround(m_Plugin->m_SampleRate)), off);
  return false;
}

bool MModularSubPlugin::ProcessMIDIController(int sampleOffset, double time, char channel, char controller,
                                              double value) {
  if (static_cast<int>(controller) != TCC) return true;
  const uint8_t state = value >= 0.5 ? 1 : 0;
  if (state == m_ControllerState) return true;
  m_ControllerState = state;
  if (TCCOn) PlayTriggerNote(sampleOffset, time, channel, state != 0);
  if (TCCOff) PlayTriggerNote(sampleOffset, time, channel, state == 0);
  return true;
}

bool MModularSubPlugin::ProcessSustain(int sampleOffset, double time, char channel, char down, double) {
  const uint8_t state = down ? 1 : 0;
  if (state == m_SustainState) return true;
  m_SustainState = state;
  if (TSustainOn) PlayTriggerNote(sampleOffset, time, channel, state != 0);
  if (TSustainOff) PlayTriggerNote(sampleOffset, time, channel, state == 0);
  return true;
}
