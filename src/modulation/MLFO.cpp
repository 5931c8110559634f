#include "modulation/MLFO.h"

#include <cmath>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"

const char* const MLFOMode::Names[Count] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};

MAudioPlugin::MLFO::MLFO(MAudioPlugin& plugin) : MParameterAccessSetT(plugin) {
  m_MIDIProcessorName = MStringT<60>("LFO");
  SetUndefined();
  m_Enabled.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyLFOProcessing);
  m_Enabled.m_OnProcessing.Add(this, &MLFO::OnLFOEnableChanged);
  m_Sync.m_Flags |= MAudioPluginHostSync::kCount;
  m_Sync.InitParameters(nullptr);
  m_Sync.Update();
}

MAudioPlugin::MLFO::~MLFO() { MEventTarget::Clear(); }

void MAudioPlugin::MLFO::SetUndefined() {
  MParameterAccessSetT::SetUndefined();
  m_Enabled.SetB(nullptr, "Enabled", "~", "", 0, MParameterButtonType::kDefault, 0);
  m_LastEnabled = false;
  m_Frequency.m_Value.m_Minimum = 0.001;
  m_Frequency.m_Value.m_Maximum = 100.0;
  m_Frequency.m_Value.m_Default = 1.0;
  m_Frequency.m_Value.m_Storage.SetQuietly(1.0);
  m_Frequency.SetD(nullptr, "Frequency", "~", "");
  m_SideChain.SetB(nullptr, "Side-chain", "~", "", 0, MParameterButtonType::kDefault, 0);
  m_FeedbackChannel = 0;
  m_Mode = MLFOMode::Normal;
  m_RestoreWhenDisabled = false;
  m_PhaseSyncGroup = 0;
  m_ResetParameter.SetB(nullptr, "MIDI reset parameter", "~", "", 0, MParameterButtonType::kDefault, 0);
  m_ResetParameter.SetFlag(MParameter::kPublic, false);
  m_PreviousResetParameter = false;
  m_ArpReset = false;
  m_ParameterRangesEnabled = false;
}

void MAudioPlugin::MLFO::Initialize() {
  m_CyclePhase = 1;
  m_DetectorLevel = 0;
  m_EnvelopeValue = 0;
  if (m_Oscillator.m_UpdatePending) m_Oscillator.Initialize();
}

void MAudioPlugin::MLFO::AddAutomation() {
  MStringT<60> mod("Mod ");
  MStringT<60> number;
  number.InitializeInt(m_Index + 1, 10, 0, MChar(' '));
  mod << number;
  const MStringT<60> section = MParameter::AppendSectionName(MStringT<60>("Modulators"), mod);
  const int g = m_GroupNumber;
  m_Enabled.m_RegistrationNumber = g;
  m_Enabled.SetFlag(MParameter::kModuleFlag80, false);
  m_Plugin->AddParameter(m_Enabled, section);
  m_Plugin->AddParameter(m_Frequency, section, g, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Enabled, section, 110000, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Length, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Type, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Phase, section, 75, -1, 1);
  m_Plugin->AddParameter(m_Sync.m_Count, section, 100200, 1, 0);
  m_Plugin->AddParameter(m_ResetParameter, section, 120000, -1, 0);
  if (m_Plugin->m_InputBusCount != 0) m_Plugin->AddParameter(m_SideChain, section, std::max(120000, g), -1, 1);
}

double MAudioPlugin::MLFO::ReadShape(double pos) const {
  const double x = MOscillator::kTableSize * pos;
  const double whole = std::floor(x);
  const int i = static_cast<int>(static_cast<long long>(whole) % MOscillator::kTableSize);
  const float f = static_cast<float>(x - whole);
  const float* t = m_Oscillator.m_Table;
  return static_cast<double>(t[i] + (t[i + 1] - t[i]) * f);
}

void MAudioPlugin::MLFO::Process(float**, int samples, int) {
  const double rate = m_Plugin->m_SampleRate;
  double inc = rate >= 1.0 ? m_Frequency.GetProcessing() / rate : 0.0;
  m_Sync.Update();
  if (m_PhaseSyncGroup >= 1 && m_PhaseSyncGroup <= 4 && !m_Sync.IsEnabled())
    MAudioPlugin::SynchronizePhase(*m_Plugin->m_SharedProcessing, m_PhaseSyncGroup - 1, m_CyclePhase, inc, samples);
  if (rate >= 1.0) {
    if (m_ResetEnabled) {
      // Tempo sync sets the rate; the phase belongs to the MIDI reset.
      double phase = m_CyclePhase;
      m_Sync.Process(m_Plugin->m_MIDIState, phase, inc, rate);
    } else {
      m_Sync.Process(m_Plugin->m_MIDIState, m_CyclePhase, inc, rate);
    }
  }
  if (m_ResetEnabled) {
    const bool reset = m_ResetParameter.IsOn();
    if (reset && !m_PreviousResetParameter) m_CyclePhase = MMIDIResetProcessor::m_Phase;
    m_PreviousResetParameter = reset;
  }
  m_PhaseIncrement = inc;
  if (m_Oscillator.m_UpdatePending) m_Oscillator.Initialize();
  double pos;
  if (m_ResetEnabled && m_SingleShot) {
    pos = std::min(m_CyclePhase, GetOscillatorMax());
    if (!(pos >= 0)) pos = 0;
  } else {
    pos = m_CyclePhase - std::floor(m_CyclePhase);
  }
  const double s = ReadShape(pos);
  m_Oscillator.m_Position = pos;
  double v = 0;
  // The detector, envelope, random and pitch sources blend towards the shape; until their
  // settings blocks exist every known mode gives the shape itself.
  if (m_Mode >= MLFOMode::Normal && m_Mode < MLFOMode::Count) v = s;
  m_LastValue = v;
  // For the editor's display; relaxed is enough, the display only ever shows the latest.
  m_PublishedPosition.store(pos, std::memory_order_relaxed);
  m_PublishedValue.store(v, std::memory_order_relaxed);
  m_CyclePhase += samples * inc;
  // The editor may be changing the list: this block then leaves the targets where they are
  // rather than wait on the audio thread.
  MTryLocker locker(m_ListLock);
  if (!locker.IsHeld()) return;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    MLFOParameter& item = *m_Items[i];
    if (!item.m_ParameterEnabled) continue;
    const MParameterAccess& range = i > 0 && item.m_UseFirstRange ? *m_Items[0] : item;
    item.MapLFOValue(v, range);
  }
}

void MAudioPlugin::MLFO::MIDIReset() {
  if (m_Enabled.IsOn()) m_CyclePhase = MMIDIResetProcessor::m_Phase;
}

void MAudioPlugin::MLFO::ProcessNote(MMIDINoteParams& note) {
  if (!m_Enabled.IsOn()) return;
  MMIDIResetProcessor::ProcessNote(note);
}

void MAudioPlugin::MLFO::OnLFOEnableChanged(MOnNotifyParams&) {
  const bool on = m_Enabled.IsOn();
  if (on == m_LastEnabled) return;
  m_LastEnabled = on;
  if (!m_RestoreWhenDisabled) return;
  MLockerT<1> locker(m_ListLock, true, 1);
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    MLFOParameter& item = *m_Items[i];
    MParameter* target = item.GetTarget();
    if (on) {
      item.m_ValueBackup = target ? target->GetParameterEdited() : 0.0;
    } else if (item.m_ParameterEnabled && item.m_ValueBackup >= 0) {
      item.DriveTarget(item.m_ValueBackup);
    }
  }
}

void MAudioPlugin::MLFO::StoreSettings(MXmlStore& store) {
  double frequency = m_Frequency.GetEdited();
  MStoreAttribute(store, "Frequency", frequency, 0.1);
  if (!store.IsSaving()) {
    m_Frequency.m_Value.m_Storage.SetChanged(true);
    m_Frequency.m_Value.m_Storage.SetQuietly(frequency);
    m_Frequency.m_Value.EnsureRange();
  }
  m_Frequency.InitializeByEdited();
  MStoreAttribute(store, "RestoreWhenDisabled", m_RestoreWhenDisabled, false);
  MStoreAttribute(store, "PhaseSyncGroup", m_PhaseSyncGroup, 0);
  MStoreEnumName(store, "Mode", m_Mode, MLFOMode::Names, MLFOMode::Count, 0, 0);
  if (m_Plugin->m_InputBusCount == 2) m_SideChain.StoreValue(store, MStringT<60>("SideChain"), 0);
  MXmlItem* reset = store.m_Item->GetSubItem(MStringT<60>("MIDIReset"));
  MXmlStore resetStore(store, reset);
  MMIDIResetProcessor::Store(resetStore);
  if (m_Plugin->m_Arp) MStoreAttribute(resetStore, "ArpReset", m_ArpReset, false);
  if (reset->GetAttributeCount() == 0 && reset->GetSubItemCount() == 0) reset->Delete();
  MXmlStore syncStore(store, store.m_Item->GetSubItem(MStringT<60>("Sync")));
  m_Sync.Store(syncStore);
  if (m_Plugin->m_Features.m_LFOFeedbackInput && m_Plugin->m_InputBusCount != 0) {
    // 0: the plug-in's input; 1..16: that feedback channel. Anything else reads as 0, so no
    // stored number reaches past the channels.
    MXmlStore envelopeStore(store, store.m_Item->GetSubItem(MStringT<60>("Envelope")));
    MStoreAttribute(envelopeStore, "FeedbackChannel", m_FeedbackChannel, 0);
    if (m_FeedbackChannel < 0 || m_FeedbackChannel > 16) m_FeedbackChannel = 0;
  }
  if (!store.IsSaving()) m_Plugin->m_RequestFlags |= kRequestPanic;
  MStoreAttribute(store, "ParameterRangesEnabled", m_ParameterRangesEnabled, true);
  if (!store.IsSaving() && m_ParameterRangesEnabled && !store.m_Item->HasSubItem(MStringT<60>("Parameter")))
    m_ParameterRangesEnabled = false;
}

void MAudioPlugin::MLFO::StoreParameters(MXmlStore& store) {
  m_Enabled.StoreValue(store, MStringT<60>("Enabled"), 0);
  StoreParameterList(store);
}

void MAudioPlugin::MLFO::ProcessUpdate() {
  const double position = m_PublishedPosition.load(std::memory_order_relaxed);
  const double value = m_PublishedValue.load(std::memory_order_relaxed);
  if (position == m_DisplayPosition && value == m_DisplayValue) return;
  m_DisplayPosition = position;
  m_DisplayValue = value;
  ++m_DisplayUpdates;
}
