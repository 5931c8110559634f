// The grid slot of the modular host: wiring, banks and the MIDI gate.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MLock.h"
#include "kernel/MRand.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameter.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MEventGate.h"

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
  // A block that moves the bank (a macro control drives it) takes it over itself.
  m_Bank.m_OnProcessing.Add(this, &MModularSubPlugin::OnBankProcessing);
  m_OnBankTaken.Add(this, &MModularSubPlugin::OnBankTaken);
  m_OnBankTaken.ReserveDeferrals(1);

  if (descriptor.InputCount == 0) m_Plugin->m_InputBusCount = 0;
  m_Plugin->m_OnLatencyChanged.Add(static_cast<MAudioPlugin*>(&host), &MAudioPlugin::OnLatencyChangeHandler);
  m_Plugin->m_MIDIFilter = this;
  m_Plugin->m_OnParameterSetChange.Add(this, &MModularSubPlugin::OnModuleParameterSetChange);
  // Appended last, so a slot that failed to build is never left in the host's list.
  host.m_SubPlugins.Add(this);
}

MModularSubPlugin::~MModularSubPlugin() {
  // The module outlives this part of the slot for a moment: it must not ask a gone gate.
  if (m_Plugin && m_Plugin->m_MIDIFilter == this) m_Plugin->m_MIDIFilter = nullptr;
  InstallHandOvers(nullptr);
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

// Per bank: the stored parameters of the playing module tree with the values a load of the
// bank gives them, or nothing (m_Ready false) where a load would change more than values.
struct MModularSubPlugin::BankHandOvers {
  struct Setting {
    MParameter* m_Parameter;  // borrowed: the playing module's
    double m_Ratio;
  };
  struct Bank {
    bool m_Ready = false;
    std::vector<Setting> m_Settings;
    // Per setting: a take changed the parameter and its editors are still to hear of it
    // (set by the audio thread, cleared by the main thread).
    std::unique_ptr<std::atomic<uint8_t>[]> m_Changed;
  };
  std::vector<Bank> m_Banks;
};

void MModularSubPlugin::UpdateBanks(char trim) {
  const int count = std::clamp(BankCount, 1, 64);
  // The parameter always offers at least two values. Written only when it changes: a
  // macro control's block may read the range (an unchanged bank count is the rule), and a
  // block's bank take writes the current bank.
  const int maximum = count < 3 ? 1 : count - 1;
  if (m_Bank.m_Value.m_Minimum != 0) m_Bank.m_Value.m_Minimum = 0;
  if (m_Bank.m_Value.m_Maximum != maximum) m_Bank.m_Value.m_Maximum = maximum;
  const int current = MRelaxedLoad(CurrentBank);
  if (current != std::clamp(current, 0, count - 1)) MRelaxedStore(CurrentBank, std::clamp(current, 0, count - 1));
  while (m_Banks.GetCount() < count) m_Banks.Add(new MXmlItem(MStringT<60>("Bank")));
  if (trim && m_Banks.GetCount() > count) m_Banks.DeleteAllFrom(count);
}

void MModularSubPlugin::OnChangeBankAndLoad(MOnNotifyParams&) {
  UpdateBanks(0);
  if (BankCount < 2) return;
  const int selected = m_Bank.m_Value.m_Storage.GetRaw();
  if (selected == MRelaxedLoad(CurrentBank)) return;
  const BankHandOvers* handOvers = m_HandOvers.load(std::memory_order_acquire);
  if (handOvers && selected >= 0 && selected < static_cast<int>(handOvers->m_Banks.size()) &&
      handOvers->m_Banks[selected].m_Ready) {
    // The next block takes it over (one moving the bank from the audio thread has asked
    // already). With no block running, nothing would: it is taken here, under the locks
    // no block then waits for.
    MAudioPlugin& root = *m_Host->GetRootPlugin();
    // A move asked for by a block stays as it was asked.
    uint64_t none = 0;
    m_BankDue.compare_exchange_strong(none, root.m_HostBlocks.load(std::memory_order_relaxed) * kDueBlock + selected + 1,
                                      std::memory_order_acq_rel);
    const int64_t sinceBlock = MAudioPluginBase::GetCurrentTimeMilliseconds() - root.GetLastBlockTime();
    if (root.m_HostSampleRate >= 1.0 && sinceBlock <= 1024 && sinceBlock >= -1024) return;
    MLockerT<1> busy(root.GetBusyLock(), true, 1);
    MLockerT<1> processing(root.GetProcessingLock(), true, 1);
    m_BankDue.store(0, std::memory_order_release);
    TakeBank(selected);
    return;
  }
  MRelaxedStore(CurrentBank, selected);
  LoadBank();
  // The load made the module anew: the hand-overs follow it.
  PrepareBanks();
}

void MModularSubPlugin::ReapplyBankMacros(bool wait) {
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
    if (digits && !other && number >= 1 && number <= owner->m_MultiParameters.GetCount()) {
      MAudioPlugin::MMultiParameter& macro = *owner->m_MultiParameters[static_cast<int>(number - 1)];
      if (wait) macro.Process(1, 1);
      else macro.ProcessWith(0, 1, false);
    }
    start = end + 1;
  }
}

void MModularSubPlugin::LoadBank() {
  UpdateBanks(0);
  MXmlItem& bank = *m_Banks[MRelaxedLoad(CurrentBank)];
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
  ReapplyBankMacros(true);
  // The macro controls may have switched features on (the bits' gain controls): their rooms
  // are backed now, so the next block measures at once instead of playing uncompensated
  // (a burst) until the timer backs them.
  MLockerT<1> busy(root.GetBusyLock(), true, 1);
  MLockerT<1> processing(root.GetProcessingLock(), true, 1);
  for (MAudioPlugin* plugin : m_Plugin->GetPluginTree()) plugin->PopulateProcessingRooms();
}

// ---- Bank hand-overs ----------------------------------------------------------------------------

namespace {

// The stored parameters of a plug-in tree, each once (a host also lists its modules'
// parameters in its registry), in the tree's order. A macro control's own value is left
// to the structure compare: its store is the macro control's.
std::vector<MParameter*> StoredParameters(MAudioPlugin& top) {
  std::vector<MParameter*> parameters;
  for (MAudioPlugin* plugin : top.GetPluginTree())
    for (int i = 0; i < plugin->GetGUIParameterCount(); ++i) {
      MParameter& parameter = plugin->GetParameter(i);
      if (parameter.m_Plugin == plugin && parameter.HasFlag(MParameter::kStored) && !parameter.GetMultiParameter())
        parameters.push_back(&parameter);
    }
  return parameters;
}

bool SameIdentifier(const MParameter& a, const MParameter& b) {
  const MStringT<4>& x = a.m_Identifier;
  const MStringT<4>& y = b.m_Identifier;
  return x.GetLength() == y.GetLength() && MStringT<4>::CompareStrings(x, 0, y, 0, 2147483647) == 0;
}

// Every "#" attribute (a parameter's value) taken out of the tree, and the settings a module
// keeps in the records it shares with its host (the LFO block sizes, sinc interpolation,
// phase synchronisation): they are the host's, and a bank taken over leaves them.
void DropParameterValues(MXmlItem& item) {
  static const MStringAndHashT<24> kShared[] = {"MaxLFOBlockSizeOffline", "MaxLFOBlockSize", "Sinc", "SynchronizePhase"};
  for (MAttribute* attribute = item.GetFirstAttribute(); attribute;) {
    MAttribute* next = attribute->m_Next;
    const MStringT<24>& name = attribute->m_Name.GetString();
    bool drop = name.GetLength() > 1 && name[0] == '#';
    for (const MStringAndHashT<24>& shared : kShared) drop = drop || attribute->m_Name == shared;
    if (drop) item.DeleteAttribute(attribute->m_Name);
    attribute = next;
  }
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) DropParameterValues(*child);
}

// The module's state as a slot stores it.
void SaveModule(MAudioPlugin& module, MXmlItem& into) {
  MXmlStoreSave save(MStringT<60>("PluginSettings"));
  module.StoreAndUpdateSubPlugin(save);
  into = save.GetRoot();
}

// A module of the same kind, made from the catalogue entry beside the playing one and tied
// to nothing of the host; destroyed with the scope.
class ScratchModule {
 public:
  ScratchModule(MAudioPluginModular& host, const MPluginDescriptor& descriptor) {
    MPluginCreateParams params = host.GetCreateParams();
    m_Module = &descriptor.Factory(params);
    try {
      host.PrepareDetachedCopy(*m_Module);
      // As inside a load for its whole life: what its loads find wrong stays in its log,
      // never shown (the bank then loads the old way, which shows it).
      ++m_Module->m_LoadDepth;
    } catch (...) {
      Destroy();
      throw;
    }
  }
  ~ScratchModule() { Destroy(); }
  ScratchModule(const ScratchModule&) = delete;
  ScratchModule& operator=(const ScratchModule&) = delete;
  MAudioPlugin& Get() { return *m_Module; }
  void Load(MXmlItem& state) {
    MXmlStore store(0, &state);
    m_Module->StoreAndUpdateSubPlugin(store);
  }

 private:
  void Destroy() {
    if (!m_Module) return;
    m_Module->DestroyPlugin();
    delete m_Module;
    m_Module = nullptr;
  }
  MAudioPlugin* m_Module = nullptr;
};

}  // namespace

void MModularSubPlugin::PrepareBanks() {
  if (m_PreparedGeneration == m_BankGeneration) return;
  m_PreparedGeneration = m_BankGeneration;
  const int count = std::clamp(BankCount, 1, 64);
  if (count < 2 || !m_Plugin || m_Banks.GetCount() < count) {
    InstallHandOvers(nullptr);
    return;
  }
  auto handOvers = std::make_unique<BankHandOvers>();
  handOvers->m_Banks.resize(static_cast<size_t>(count));
  try {
    // What a load leaves besides values must be what the playing module has now; the
    // module's own state goes into each copy first, so that what a bank leaves out stays
    // as a load into the playing module leaves it.
    MXmlItem state, structure;
    SaveModule(*m_Plugin, state);
    structure = state;
    DropParameterValues(structure);
    const std::vector<MParameter*> playing = StoredParameters(*m_Plugin);
    for (int b = 0; b < count; ++b) {
      MXmlItem bank(*m_Banks[b]);
      bank.Unpack();
      ScratchModule copy(*m_Host, *m_Descriptor);
      copy.Load(state);
      copy.Load(bank);
      MXmlItem loaded;
      SaveModule(copy.Get(), loaded);
      DropParameterValues(loaded);
      if (loaded.CompareTheEntireXML(structure) != 0) continue;
      const std::vector<MParameter*> made = StoredParameters(copy.Get());
      if (made.size() != playing.size()) continue;
      bool same = true;
      for (size_t i = 0; i < made.size() && same; ++i)
        same = made[i]->GetParameterType() == playing[i]->GetParameterType() &&
               SameIdentifier(*made[i], *playing[i]);
      if (!same) continue;
      BankHandOvers::Bank& prepared = handOvers->m_Banks[static_cast<size_t>(b)];
      prepared.m_Settings.reserve(made.size());
      prepared.m_Changed = std::make_unique<std::atomic<uint8_t>[]>(made.size());
      for (size_t i = 0; i < made.size(); ++i)
        prepared.m_Settings.push_back(BankHandOvers::Setting{playing[i], made[i]->GetParameterEdited()});
      prepared.m_Ready = true;
    }
  } catch (...) {
    // A bank that cannot be prepared is loaded the old way.
    handOvers.reset();
  }
  InstallHandOvers(handOvers.release());
}

void MModularSubPlugin::InstallHandOvers(BankHandOvers* handOvers) {
  BankHandOvers* old = m_HandOvers.exchange(handOvers, std::memory_order_seq_cst);
  if (!old) return;
  // A block reads them for the few microseconds of its take.
  while (m_HandOverReaders.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
  delete old;
}

void MModularSubPlugin::OnModuleParameterSetChange(MOnNotifyParams&) {
  ++m_BankGeneration;
  InstallHandOvers(nullptr);
}

void MModularSubPlugin::OnBankProcessing(MOnNotifyParams&) {
  const int selected = m_Bank.m_Value.m_Storage.GetRaw();
  if (selected < 0 || selected >= 64 || selected == MRelaxedLoad(CurrentBank)) return;
  // A move a block's macro control makes sounds from the next block on: a glide that
  // crosses to the next bank at another piece of the block (the macro controls run in
  // pieces of another length offline) moves the pattern at the same sample either way.
  const uint64_t block = m_Host->GetRootPlugin()->m_HostBlocks.load(std::memory_order_relaxed);
  m_BankDue.store(block * kDueBlock + static_cast<uint64_t>(selected) + 1, std::memory_order_release);
}

void MModularSubPlugin::TakeDueBank() {
  // The news of an earlier take that found the queue without room.
  if (m_TakenNewsDue.load(std::memory_order_acquire) >= 0) MEventGate::Post(m_OnBankTaken, MOnNotifyParams{nullptr, this, 0});
  const uint64_t asked = m_BankDue.load(std::memory_order_acquire);
  if (asked == 0) return;
  // Asked in the block running now: at the start of the next.
  if (asked / kDueBlock >= m_Host->GetRootPlugin()->m_HostBlocks.load(std::memory_order_relaxed)) return;
  uint64_t expected = asked;
  if (!m_BankDue.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return;
  TakeBank(static_cast<int>(asked % kDueBlock) - 1);
}

void MModularSubPlugin::TakeBank(int due) {
  if (due < 0 || due == MRelaxedLoad(CurrentBank)) return;
  bool taken = false;
  m_HandOverReaders.fetch_add(1, std::memory_order_seq_cst);
  const BankHandOvers* handOvers = m_HandOvers.load(std::memory_order_seq_cst);
  if (handOvers && due < static_cast<int>(handOvers->m_Banks.size()) && handOvers->m_Banks[due].m_Ready) {
    // As a macro control drives its targets, without an editor update for each: the main
    // thread refreshes them all once it hears of the take.
    MParameter::QuietEdits quiet;
    const BankHandOvers::Bank& bank = handOvers->m_Banks[due];
    for (size_t i = 0; i < bank.m_Settings.size(); ++i) {
      const BankHandOvers::Setting& setting = bank.m_Settings[i];
      MParameter& parameter = *setting.m_Parameter;
      // What the bank leaves as it is stays untouched: no handler runs for it.
      if (parameter.GetParameterEdited() == setting.m_Ratio && parameter.GetParameterProcessing() == setting.m_Ratio)
        continue;
      parameter.SetParameterEdited(setting.m_Ratio);
      parameter.SetParameterProcessing(setting.m_Ratio);
      bank.m_Changed[i].store(1, std::memory_order_relaxed);
    }
    taken = true;
  }
  m_HandOverReaders.fetch_sub(1, std::memory_order_seq_cst);
  // Without a hand-over the main thread loads the bank (OnChangeBankAndLoad).
  if (!taken) return;
  MRelaxedStore(CurrentBank, due);
  ReapplyBankMacros(false);
  m_TakenNewsDue.store(due, std::memory_order_release);
  MEventGate::Post(m_OnBankTaken, MOnNotifyParams{nullptr, this, 0});
}

void MModularSubPlugin::OnBankTaken(MOnNotifyParams&) {
  if (m_TakenNewsDue.exchange(-1, std::memory_order_acq_rel) < 0) return;
  // The main thread installs the hand-overs: reading them here needs no guard.
  BankHandOvers* handOvers = m_HandOvers.load(std::memory_order_acquire);
  if (!handOvers) return;
  for (BankHandOvers::Bank& bank : handOvers->m_Banks)
    for (size_t i = 0; bank.m_Ready && i < bank.m_Settings.size(); ++i)
      if (bank.m_Changed[i].exchange(0, std::memory_order_relaxed)) {
        MParameter* parameter = bank.m_Settings[i].m_Parameter;
        parameter->m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, parameter, 0});
      }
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
