// The engine's side of its modulation sub-systems: creating the macro controls, LFOs,
// MIDI-learn and note controllers and the parameter lock, their activity flags and per-block
// planning, the phase synchronisation of LFOs, target look-up after registry rebuilds, the
// MIDI-learn routing and the controllers' store.
#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MEventGate.h"

// ---- Creation ------------------------------------------------------------------------------------

namespace {
// [audio-thread] A MIDI control's new edited value for its target. Setting it queues the
// editor's update on the main-thread queue, so it happens here only when that never waits
// (MEventGate); otherwise the value rides the host report queue and the main thread sets
// it, unless a newer value came first. True when the value changed or was handed over;
// a value the target holds already is neither.
bool SetTargetEdited(MAudioPluginBase& plugin, MParameter& target, int index, double value) {
  const uint32_t generation = plugin.NewEditGeneration(index);
  {
    MEventGate gate;
    if (gate.IsOpen()) return target.SetParameterEdited(value);
  }
  if (MAudioPluginBase::HoldsValue(target, value)) return false;
  plugin.QueueHostReport(index, value, true, false, generation);
  return true;
}
}  // namespace

void MAudioPlugin::CreateMultiParameters(int n) {
  if (n <= 0) return;
  if (n >= 32) m_Features.m_MultiParameterWidth = 3;
  else if (n >= 16) m_Features.m_MultiParameterWidth = 2;
  for (int i = 0; i < n; ++i) {
    MMultiParameter* multi = new MMultiParameter(*this);
    m_MultiParameters.Add(multi);
    multi->m_Index = i;
    multi->SetValueParameterName();
  }
  m_Features.m_MultiParametersCreated = true;
}

void MAudioPlugin::CreateLFOs(int n) {
  for (int i = 0; i < n; ++i) {
    MLFO* lfo = new MLFO(*this);
    m_LFOs.Add(lfo);
    lfo->m_Index = i;
    if (i >= m_Features.m_LFOAutomationThreshold) lfo->m_GroupNumber = 90000;
    lfo->InitializeSubSystem();
    // Notes reach the LFO's MIDI reset through the plug-in's MIDI processor.
    m_MIDIChildren.Add(static_cast<MMIDIProcessorBase*>(lfo));
  }
  m_Features.m_SubSystemsCreated = true;
  m_LFOsEnabled = 1;
}

void MAudioPlugin::CreateControllers(int n) {
  for (int i = 0; i < n; ++i) m_Controllers.Add(new MController(*this, i));
  m_Features.m_SubSystemsCreated = true;
}

void MAudioPlugin::CreateNoteControllers(int n) {
  for (int i = 0; i < n; ++i) m_NoteControllers.Add(new MNoteController(*this, i));
  m_Features.m_SubSystemsCreated = true;
}

// ---- Activity and per-block planning ----------------------------------------------------------------

void MAudioPlugin::UpdateAnyLFOProcessing() {
  bool any = false;
  for (int i = 0; i < m_LFOs.GetCount() && !any; ++i) any = m_LFOs[i]->m_Enabled.IsOn() && m_LFOs[i]->GetCount() > 0;
  m_AnyLFOProcessing = any;
}

void MAudioPlugin::UpdateAnyMultiParameterProcessing() {
  bool any = false;
  for (int i = 0; i < m_MultiParameters.GetCount() && !any; ++i) any = m_MultiParameters[i]->NeedsBlockProcessing();
  m_AnyMultiParameterProcessing = any;
}

namespace {
// The macro controls' share of the per-block plan: which steps run (a control stepping
// this block needs both, one in Meter mode the meters); true when one steps. Out of line,
// so a plug-in with no macro control to ask plans its block without saving the registers
// this loop's calls need.
[[gnu::noinline]] bool PlanMacroControls(MAudioPlugin& plugin) {
  bool stepped = false;
  const bool pending = plugin.GetPendingAutomationCount() > 0;
  for (int i = 0; i < plugin.m_MultiParameters.GetCount(); ++i) {
    MAudioPlugin::MMultiParameter& multi = *plugin.m_MultiParameters[i];
    // A host change still ramping in (its value moves only once this block's sub-blocks
    // run) starts the glide in this block, not in the next one.
    if (multi.RequiresInterpolatedProcessing() || (pending && plugin.IsAutomationPending(multi.m_Parameter))) {
      plugin.m_MultiParameterPreProcessing = 1;
      plugin.m_MultiParameterMeters = 1;
      stepped = true;
    }
    if (multi.m_Mode == MMultiParameterMode::Meter) plugin.m_MultiParameterMeters = 1;
  }
  return stepped;
}

// The stack a restart's runs may use below the plan: the drives of every target, the XY
// pad's table of bank weights among them (kept whole, a few pages in all).
constexpr size_t kRestartStackBytes = 32 * 1024;

// [audio-thread] Writes one byte on every page of the stack a restart's runs may use below
// the plan. The road's frames above the plan hold large pointer tables whose far ends no
// block writes, so the runs of a reset's restart, which only that block makes from here,
// would take the first touch of pages below the plan in the reset's block; the set-up's
// restart makes the plan call this in the first block, where a thread's stack is first
// touched anyway, so that every later restart's block writes stack pages that one wrote.
[[gnu::noinline]] void BackRestartStack() {
  char room[kRestartStackBytes];
  for (size_t i = kRestartStackBytes; i > 0; i -= std::min<size_t>(i, 4096)) room[i - 1] = 0;
  room[0] = 0;
  // The writes are kept: the compiler is told the room may be read.
  asm volatile("" : : "r"(room) : "memory");
}
}  // namespace

void MAudioPlugin::PlanModulationBlock(int) {
  bool stepped = false;
  m_LFOsTakeInput = 0;
  if (m_LFOsEnabled && m_AnyLFOProcessing) {
    for (int i = 0; i < m_LFOs.GetCount() && !stepped; ++i) stepped = m_LFOs[i]->m_Enabled.IsOn();
    m_LFOsTakeInput = stepped ? 1 : 0;
  }
  m_MultiParameterPreProcessing = 0;
  m_MultiParameterMeters = 0;
  const bool kept = m_ModulationRunKept.load(std::memory_order_relaxed) &&
                    m_ModulationRunKept.exchange(false, std::memory_order_relaxed);
  if (kept) {
    for (int i = 0; i < m_LFOs.GetCount(); ++i)
      if (m_LFOs[i]->m_EnableChangeKept) m_LFOs[i]->ApplyEnableChange(false);
    // A reset's or a set-up's macro controls take their values first, without a glide, so
    // the plan below finds them at rest.
    BackRestartStack();
    try {
      for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->ProcessRestart();
    } catch (const MException&) {
    }
  }
  if (m_AnyMultiParameterProcessing || kept) stepped |= PlanMacroControls(*this);
  const MPluginShared& shared = *m_SharedProcessing;
  const int m = m_Offline ? std::min(shared.m_MaxLFOBlockSize, shared.m_MaxLFOBlockSizeOffline) : shared.m_MaxLFOBlockSize;
  const int b = std::max(1, m_MaxBlockSize);
  const int limited = std::max(1, std::min(b, m));
  m_SubBlockStep = stepped ? limited : b;
  m_ShortStep = limited;
}

namespace {
// The steps of ProcessModulationBlock that the plan gave work: the LFOs that take the
// input, the macro controls' meter read-back and their per-block step. Out of line like
// the plan's share of the macro controls, and for the same reason.
[[gnu::noinline]] void RunModulationSteps(MAudioPlugin& plugin, float** inputs, int n) {
  try {
    if (plugin.m_LFOsTakeInput)
      for (int i = 0; i < plugin.m_LFOs.GetCount(); ++i)
        if (plugin.m_LFOs[i]->m_Enabled.IsOn()) plugin.m_LFOs[i]->Process(inputs, n, plugin.m_MainChannels);
    if (plugin.m_MultiParameterMeters)
      for (int i = 0; i < plugin.m_MultiParameters.GetCount(); ++i)
        plugin.m_MultiParameters[i]->ProcessMetersBeforeAudioProcessing(n);
    if (plugin.m_MultiParameterPreProcessing)
      for (int i = 0; i < plugin.m_MultiParameters.GetCount(); ++i)
        plugin.m_MultiParameters[i]->ProcessBeforeAudioProcessing(n);
  } catch (const MException&) {
  }
}
}  // namespace

void MAudioPlugin::ProcessModulationBlock(float** inputs, int n) {
  constexpr std::memory_order r = std::memory_order_relaxed;
  if (!(m_Parent && m_Parent->m_SharedProcessing == m_SharedProcessing) &&
      m_SharedProcessing->m_PhaseSyncWritten.load(r)) {
    m_SharedProcessing->m_PhaseSyncWritten.store(0, r);
    for (MPluginShared::PhaseSyncSlot& slot : m_SharedProcessing->m_PhaseSync) {
      if (slot.m_Counter.load(r) < slot.m_PublicationMark.load(r)) slot.m_Published.store(0, r);
      slot.m_Phase.store(slot.m_NextPhase.load(r), r);
      slot.m_Rate.store(0, r);
      slot.m_Counter.store(0, r);
    }
  }
  if (m_LFOsTakeInput | m_MultiParameterMeters | m_MultiParameterPreProcessing) RunModulationSteps(*this, inputs, n);
  // After the LFOs and macro controls: the arpeggiator's steps of this sub-block.
  if (m_Arp) m_Arp->Process(n);
}

void MAudioPlugin::ProcessMacroControlsAsleep(int n) {
  try {
    if (m_MultiParameterMeters)
      for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->ProcessMetersBeforeAudioProcessing(n);
    if (m_MultiParameterPreProcessing)
      for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->ProcessBeforeAudioProcessing(n);
  } catch (const MException&) {
  }
  // The arpeggiator plays on while the plug-in sleeps.
  if (m_Arp) m_Arp->Process(n);
}

bool MAudioPlugin::SynchronizePhase(MPluginShared& shared, int slot, double& phase, double& rate, int samples) {
  if (slot < 0 || slot >= 4) return false;
  constexpr std::memory_order r = std::memory_order_relaxed;
  MPluginShared::PhaseSyncSlot& s = shared.m_PhaseSync[slot];
  const int32_t counter = s.m_Counter.load(r);
  bool mayPublish;
  if (counter == s.m_PublicationMark.load(r)) {
    s.m_PublicationMark.store(0, r);
    s.m_Published.store(0, r);
    mayPublish = true;
  } else {
    mayPublish = !s.m_Published.load(r);
  }
  const double slotRate = s.m_Rate.load(r);
  const double d = std::fabs(slotRate - rate);
  bool result = false;
  if (d >= 1e-10 && mayPublish) {
    s.m_Published.store(1, r);
    s.m_PublicationMark.store(counter, r);
    s.m_Rate.store(rate, r);
    s.m_Phase.store(phase, r);
    const double next = phase + samples * rate;
    s.m_NextPhase.store(next - std::floor(next), r);
  } else {
    rate = slotRate;
    result = d >= 1e-10;
    if (counter != 0) {
      phase = s.m_Phase.load(r);
    } else {
      s.m_Phase.store(phase, r);
      const double next = phase + samples * rate;
      s.m_NextPhase.store(next - std::floor(next), r);
    }
  }
  s.m_Counter.store(counter + 1, r);
  shared.m_PhaseSyncWritten.store(1, r);
  return result;
}

// ---- Registry -----------------------------------------------------------------------------------------

void MAudioPlugin::AddMIDIAutomation() {
  const MStringT<60> controllers("MIDI controllers");
  for (int i = 0; i < std::min(32, m_Controllers.GetCount()); ++i) {
    MController& c = *m_Controllers[i];
    for (MParameter* p : {static_cast<MParameter*>(&c.m_Enabled), static_cast<MParameter*>(&c.m_Value),
                          static_cast<MParameter*>(&c.m_MaxValue), static_cast<MParameter*>(&c.m_Range),
                          static_cast<MParameter*>(&c.m_Invert)})
      AddParameter(*p, controllers, 73, 0, 1);
    AddParameter(c.m_Controller, controllers, 121100, 0, 1);
  }
  const MStringT<60> notes("MIDI note controllers");
  for (int i = 0; i < std::min(32, m_NoteControllers.GetCount()); ++i) {
    MNoteController& c = *m_NoteControllers[i];
    for (MParameter* p : {static_cast<MParameter*>(&c.m_Enabled), static_cast<MParameter*>(&c.m_Value),
                          static_cast<MParameter*>(&c.m_MaxValue)})
      AddParameter(*p, notes, 73, 0, 1);
    AddParameter(c.m_Shift, notes, 110000, 0, 1);
  }
}

void MAudioPlugin::PostProcessParameters() {
  if (!m_Features.m_PublishMultiParametersOnly) return;
  for (int i = 0; i < GetRegistryCount(); ++i) GetAutomaton(i)->m_Parameter->SetFlag(MParameter::kPublic, false);
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->m_Parameter.SetFlag(MParameter::kPublic, true);
}

bool MAudioPlugin::IsParameterAttached(MParameter& parameter) {
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i)
    if (m_MultiParameters[i]->Targets(parameter)) return true;
  for (int i = 0; i < m_LFOs.GetCount(); ++i)
    if (m_LFOs[i]->Targets(parameter)) return true;
  if (m_ParamLock && m_ParamLock->Targets(parameter)) return true;
  for (int i = 0; i < m_Controllers.GetCount(); ++i)
    if (m_Controllers[i]->GetTarget() == &parameter) return true;
  for (int i = 0; i < m_NoteControllers.GetCount(); ++i)
    if (m_NoteControllers[i]->GetTarget() == &parameter) return true;
  return false;
}

void MAudioPlugin::UpdatePluginParameterAssociations() {
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->UpdateParameterAssociation();
  for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->UpdateParameterAssociation();
  if (m_ParamLock) m_ParamLock->UpdateParameterAssociation();
  for (int i = 0; i < m_Controllers.GetCount(); ++i) m_Controllers[i]->UpdateParameterAssociation();
  for (int i = 0; i < m_NoteControllers.GetCount(); ++i) m_NoteControllers[i]->UpdateParameterAssociation();
}

bool MAudioPlugin::ProcessRClick(MListBox&) {
  SetBypass(IsBypassed() ? 0 : 1);
  return true;
}

// ---- MIDI-learn controllers ---------------------------------------------------------------------------

bool MAudioPlugin::ControllerChannelMatches(int controllerChannel, int channelByte) const {
  if (controllerChannel >= 1 && controllerChannel <= 16) return controllerChannel - 1 == channelByte;
  if (controllerChannel != 0) return false;
  if (!m_ControllersSingleChannel || m_LastNoteOnChannel < 0) return true;
  return channelByte == m_LastNoteOnChannel;
}

void MAudioPlugin::DriveControllers(int channel, int number, double value) {
  if (!m_Switches.m_ControllersEnabled) return;
  for (int i = 0; i < m_Controllers.GetCount(); ++i) {
    MController& c = *m_Controllers[i];
    if (!c.m_Enabled.IsOn()) continue;
    int source = c.GetSource();
    // A main controller stands for the source in its slot, one level deep.
    if (source >= MMIDIControllerID::Main1 && source < MMIDIControllerID::Count) source = m_MainControllers[source - MMIDIControllerID::Main1];
    if (source != number || !ControllerChannelMatches(c.m_Channel, channel)) continue;
    ProcessMIDIController(c, value, channel, number);
  }
}

bool MAudioPlugin::ProcessMIDIController(int sampleOffset, double time, char channel, char controller, double value) {
  const bool result = MMIDIProcessorBase::ProcessMIDIController(sampleOffset, time, channel, controller, value);
  DriveControllers(channel, controller, value);
  return result;
}

void MAudioPlugin::ProcessAftertouch(MMIDINoteParams& params) {
  MMIDIProcessorBase::ProcessAftertouch(params);
  DriveControllers(params.m_Channel, MMIDIControllerID::Aftertouch, params.m_Velocity);
}

void MAudioPlugin::ProcessPitchBend(int sampleOffset, double time, char channel, double value) {
  MMIDIProcessorBase::ProcessPitchBend(sampleOffset, time, channel, value);
  DriveControllers(channel, MMIDIControllerID::PitchBend, value * 0.5 + 0.5);
  if (m_Switches.m_NoteControllersEnabled && m_HeldNoteCount > 0) ProcessNoteControllersBend(channel, value);
}

void MAudioPlugin::ProcessNote(MMIDINoteParams& params) {
  const bool on = params.m_Kind == MMIDINoteParams::kNoteOn;
  if (on) m_LastNoteOnChannel = params.m_Channel;
  if (m_Switches.m_ControllersEnabled) {
    for (int i = 0; i < m_Controllers.GetCount(); ++i) {
      MController& c = *m_Controllers[i];
      if (!c.m_Enabled.IsOn() || !(c.m_Channel == 0 || c.m_Channel == params.m_Channel + 1)) continue;
      double value;
      switch (c.GetSource()) {
        case MMIDIControllerID::VelocityOnOff: value = params.m_Velocity; break;
        case MMIDIControllerID::VelocityOn:
          if (!on) continue;
          value = params.m_Velocity;
          break;
        case MMIDIControllerID::NoteOnOff: value = on ? 1.0 : 0.0; break;
        case MMIDIControllerID::NoteIndex: value = params.m_Note / 127.0; break;
        case MMIDIControllerID::NoteIndexOn:
          if (!on) continue;
          value = params.m_Note / 127.0;
          break;
        default: continue;
      }
      ProcessMIDIController(c, value, params.m_Channel, c.GetSource());
    }
  }
  if (m_Switches.m_NoteControllersEnabled) {
    // Stray note-offs must not push the count below 0: it would keep pitch bends from the
    // key modes until as many extra note-ons came.
    m_HeldNoteCount = std::max(0, m_HeldNoteCount + (on ? 1 : -1));
    if (m_NoteControllers.GetCount() > 0) ProcessNoteControllers(params);
  }
}

// ---- Routing into the arpeggiator ------------------------------------------------------------------

namespace {

// While the arpeggiator is on, input notes feed it; with its Channel set they also pass
// through to the plug-in. The sustain pedal goes along; with Channel "Off" the outputs see
// it released (the arpeggiator's notes end by themselves).
class ArpInputRoute final : public MMIDIInputRoute {
 public:
  bool RouteNotePerform(MMIDIProcessor& processor, MMIDINoteParams& params, char callNote) override {
    MAudioPlugin& plugin = static_cast<MAudioPlugin&>(processor);
    MAudioPlugin::MArp* arp = plugin.m_Arp;
    if (!callNote || !arp || !arp->m_Enabled.IsOn()) return false;
    if (arp->m_Channel.m_Value.m_Storage.GetRaw() > 0) plugin.MMIDIProcessorBase::ProcessNotePerform(params, callNote);
    arp->ProcessNotePerformCore(params, callNote);
    return true;
  }
  bool RouteSustain(MMIDIProcessor& processor, int sampleOffset, double time, char channel, char down,
                    double value) override {
    MAudioPlugin& plugin = static_cast<MAudioPlugin&>(processor);
    MAudioPlugin::MArp* arp = plugin.m_Arp;
    if (!arp || !arp->m_Enabled.IsOn()) return false;
    if (arp->m_Channel.m_Value.m_Storage.GetRaw() > 0) {
      plugin.MMIDIProcessorBase::ProcessSustain(sampleOffset, time, channel, down, value);
      arp->ProcessSustainCore(sampleOffset, time, channel, down, value);
    } else {
      plugin.ProcessSustainForward(sampleOffset, time, channel, 0, value);
      arp->ProcessSustainCore(sampleOffset, time, channel, down, value);
      plugin.ProcessSustainCore(sampleOffset, time, channel, down, value);
    }
    return true;
  }
};

ArpInputRoute g_ArpInputRoute;

}  // namespace

MMIDIInputRoute& MAudioPlugin::MArp::PluginInputRoute() { return g_ArpInputRoute; }

void MAudioPlugin::DriveNoteControllerTarget(MNoteController& controller, double x) {
  MParameter* target = controller.GetTarget();
  if (!target) return;
  ScheduleAutomationEventEdited(controller.m_ParameterIndex, x);
  SetTargetEdited(*this, *target, controller.m_ParameterIndex, x);
  // The audio thread's report: its undo record waits for the main thread.
  SendAutomationToHost(controller.m_ParameterIndex, x);
}

void MAudioPlugin::ProcessNoteControllers(const MMIDINoteParams& params) {
  const bool on = params.m_Kind == MMIDINoteParams::kNoteOn;
  const int n = params.m_Note;
  for (int i = 0; i < m_NoteControllers.GetCount(); ++i) {
    MNoteController& c = *m_NoteControllers[i];
    if (!c.m_Enabled.IsOn() || !c.TakesChannel(params.m_Channel)) continue;
    const double low = c.m_Value.GetEdited(), high = c.m_MaxValue.GetEdited();
    switch (c.m_Mode) {
      case MNoteControllerMode::OnOff:
      case MNoteControllerMode::OnOffAllOctaves:
        if (c.m_Mode == MNoteControllerMode::OnOff ? n == c.m_Note : n % 12 == c.m_Note % 12)
          DriveNoteControllerTarget(c, on ? high : low);
        break;
      case MNoteControllerMode::Switch:
      case MNoteControllerMode::SwitchAllOctaves:
        if (on && (c.m_Mode == MNoteControllerMode::Switch ? n == c.m_Note : n % 12 == c.m_Note % 12)) {
          MParameter* target = c.GetTarget();
          DriveNoteControllerTarget(c, target && target->GetParameterEdited() >= 0.5 ? low : high);
        }
        break;
      case MNoteControllerMode::Velocity:
      case MNoteControllerMode::VelocityOn:
      case MNoteControllerMode::VelocityOff:
        if (n >= c.m_NoteMin && n <= c.m_NoteMax &&
            (c.m_Mode == MNoteControllerMode::Velocity || (c.m_Mode == MNoteControllerMode::VelocityOn) == on))
          DriveNoteControllerTarget(c, low + (high - low) * params.m_Velocity);
        break;
      default: {
        if (!on) break;
        double out;
        if (c.GetValue(n, m_LastPitchBend, out)) DriveNoteControllerTarget(c, out);
        m_LastNoteNumber = static_cast<int8_t>(n);
        break;
      }
    }
  }
}

void MAudioPlugin::ProcessNoteControllersBend(int channel, double bend) {
  for (int i = 0; i < m_NoteControllers.GetCount(); ++i) {
    MNoteController& c = *m_NoteControllers[i];
    if (!c.m_Enabled.IsOn() || !c.TakesChannel(channel) || c.m_Mode > MNoteControllerMode::Logarithmic) continue;
    double out;
    if (c.GetValue(m_LastNoteNumber, bend, out)) DriveNoteControllerTarget(c, out);
  }
}

void MAudioPlugin::ProcessMIDIController(MController& controller, double v, int channel, int number) {
  // Reports from here go out through SendAutomationToHost: this runs on the audio thread,
  // which must not write into the undo history.
  MParameter* target = controller.GetTarget();
  const int index = controller.m_ParameterIndex;
  if (controller.m_Toggle) {
    if (!controller.m_Trigger) {
      const bool previous = controller.m_Pressed;
      controller.m_Pressed = v >= 0.5;
      if (previous || v < 0.5) return;
    }
    if (!target) return;
    const double t = target->GetParameterEdited() < 0.5 ? 1.0 : 0.0;
    if (SetTargetEdited(*this, *target, index, t)) target->SetParameterProcessing(t);
    SendAutomationToHost(index, t);
    return;
  }
  double r;
  if (controller.m_Trigger) {
    if (v >= 0.5) {
      r = controller.Map(1.0);
      // A controller message releases itself: the same controller with the value 0, 1024
      // samples later. The special sources (aftertouch, pitch bend, the note values) have no
      // controller number to send; a made-up one would drive other controllers. Their next
      // value below 0.5 (a note-off, the bend or pressure going back) releases them.
      if (number >= 0 && number <= 127) {
        char release[4] = {static_cast<char>(0xB0 | (channel & 0x0F)), static_cast<char>(number), 0, 1};
        ScheduleMIDIEvent(1024, release);
      }
    } else {
      r = controller.Map(-1.0);
    }
    if (!target) return;
    if (SetTargetEdited(*this, *target, index, r)) target->SetParameterProcessing(r);
    SendAutomationToHost(index, r);
    return;
  }
  r = controller.Map(2.0 * v - 1.0);
  if (!target) return;
  if (controller.m_Interpolated) {
    ScheduleAutomationEventEdited(index, r);
    SetTargetEdited(*this, *target, index, r);
  } else if (SetTargetEdited(*this, *target, index, r)) {
    target->SetParameterProcessing(r);
  }
  SendAutomationToHost(index, r);
}

// ---- Store ------------------------------------------------------------------------------------------------

void MAudioPlugin::StoreControllers(MXmlStore& store) {
  bool notesEnabled = m_Switches.m_NoteControllersEnabled != 0;
  MStoreAttribute(store, "NoteControllersEnabled", notesEnabled, false);
  m_Switches.m_NoteControllersEnabled = notesEnabled ? 1 : 0;
  MXmlItem* root = store.m_Item->GetRoot();
  const bool preset = root && (root->m_Marks & MXmlItem::kMarkPreset) != 0;
  if (!store.IsSaving() && preset && m_ControllersDoNotLoadFromPresets) {
    for (int i = 0; i < m_Controllers.GetCount(); ++i) m_Controllers[i]->UpdateParameterAssociation();
  } else {
    bool enabled = m_Switches.m_ControllersEnabled != 0;
    MStoreAttribute(store, "ControllersEnabled", enabled, true);
    m_Switches.m_ControllersEnabled = enabled ? 1 : 0;
    if (m_Controllers.GetCount() > 0) {
      MXmlItem* item = store.m_Item->GetSubItem(MStringT<60>("Controllers"));
      MXmlStore sub(store, item);
      sub.StoreArrayIfDefined(m_Controllers, MStringT<60>("Controller"), 0);
      bool doNotLoad = m_ControllersDoNotLoadFromPresets != 0;
      bool single = m_ControllersSingleChannel != 0;
      MStoreAttribute(sub, "DoNotLoadFromPresets", doNotLoad, false);
      MStoreAttribute(sub, "SingleChannel", single, true);
      m_ControllersDoNotLoadFromPresets = doNotLoad ? 1 : 0;
      m_ControllersSingleChannel = single ? 1 : 0;
      if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
    }
  }
  if (m_NoteControllers.GetCount() > 0) {
    MXmlItem* item = store.m_Item->GetSubItem(MStringT<60>("NoteControllers"));
    MXmlStore sub(store, item);
    sub.StoreArrayIfDefined(m_NoteControllers, MStringT<60>("NoteController"), 0);
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
  }
}
