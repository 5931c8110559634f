#include "modulation/MMultiParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"

const char* const MMultiParameterMode::Names[Count] = {"Normal", "Switch", "Trigger", "Banks", "Meter"};
const char* const MMultiParameterValueMode::Names[Count] = {"Percents",
                                                            "Percents (-100% to 100%)",
                                                            "By first parameter",
                                                            "By bank name",
                                                            "By bank names with percents",
                                                            "By bank name interpolated",
                                                            "By bank name interpolated log",
                                                            "By bank number",
                                                            "By bank number and name",
                                                            "Expression"};

namespace {

MOnNotifyParams SenderOf(MParameter& parameter) { return MOnNotifyParams{nullptr, &parameter, 0}; }

// One draw of the global generator as 0 to just under 1.
double NextRandom() {
  uint32_t r = MRandT<MRandBase, unsigned int>::Global.Next();
  if (r == 0xFFFFFFFFu) r = 0;
  return r / 4294967295.0;
}

}  // namespace

// ---- Items -----------------------------------------------------------------------------------------

MAudioPlugin::MMultiParameterItem::MMultiParameterItem(MAudioPlugin* plugin) : MParameterAccess(plugin) {
  std::fill(std::begin(m_BankValues), std::end(m_BankValues), 0.5);
}

void MAudioPlugin::MMultiParameterItem::Store(MXmlStore& store, MParameterAccessSetT<MMultiParameterItem>& set) {
  MParameterAccess::Store(store, nullptr);
  const MMultiParameter& owner = static_cast<const MMultiParameter&>(set);
  if (owner.m_Mode < MMultiParameterMode::Banks) {
    std::fill(std::begin(m_BankValues), std::end(m_BankValues), 0.5);
    m_Interpolate = true;
    return;
  }
  MStoreAttribute(store, "Interpolate", m_Interpolate, true);
  const int n = std::clamp(owner.m_BankCount, 1, kBankValues - 1);
  if (store.IsSaving()) {
    bool extended = true;
    MStoreAttribute(store, "ExtRes", extended, false);
    store.m_Item->SetValue(m_BankValues, static_cast<long long>(n) * sizeof(double), 0);
    return;
  }
  bool extended = false;
  MStoreAttribute(store, "ExtRes", extended, false);
  if (extended) {
    store.m_Item->GetValue(m_BankValues, n * static_cast<int>(sizeof(double)), 0, 2);
  } else {
    float values[kBankValues];
    store.m_Item->GetValue(values, n * static_cast<int>(sizeof(float)), 0, 2);
    for (int i = 0; i < n; ++i) m_BankValues[i] = values[i];
  }
  // NaN and values outside 0..1 load as the nearer end (NaN as 0).
  for (int i = 0; i < n; ++i) m_BankValues[i] = m_BankValues[i] >= 0.0 ? std::min(m_BankValues[i], 1.0) : 0.0;
}

// ---- Macro control -----------------------------------------------------------------------------------

MAudioPlugin::MMultiParameter::MMultiParameter(MAudioPlugin& plugin)
    : MParameterAccessSetT(plugin),
      m_Parameter(*this),
      m_Speed(MTypeStorage<double, double>(0.0), 0.0, 10.0),
      m_SwitchTime(MTypeStorage<double, double>(0.0), 0.0, 60.0),
      m_StepCount(MTypeStorage<int, int>(1), 1, 1000) {
  SetUndefined();
  m_Enabled.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
  m_Speed.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
  m_SwitchTime.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
  m_Parameter.m_OnProcessing.Add(this, &MMultiParameter::OnPerformProcess);
}

MAudioPlugin::MMultiParameter::~MMultiParameter() { MEventTarget::Clear(); }

void MAudioPlugin::MMultiParameter::OnPerformProcess(MOnNotifyParams&) { Process(0, 0); }

void MAudioPlugin::MMultiParameter::SetUndefined() {
  MParameterAccessSetT::SetUndefined();
  m_Enabled.SetB(nullptr, "Enabled", "~", "", 1, MParameterButtonType::kDefault, 0);
  m_Visible.SetB(nullptr, "Visible", "~", "", 1, MParameterButtonType::kDefault, 0);
  m_Visible.SetFlag(MParameter::kPublic, false);
  m_CurrentValue = 0.5;
  m_GUISameRow = false;
  m_Minimum = 0;
  m_Maximum = 1;
  m_DefaultValue = 0.5;
  m_Origin = 0;
  m_Parameter.m_Value.m_Minimum = 0;
  m_Parameter.m_Value.m_Maximum = 1;
  m_Parameter.m_Value.m_Default = 0.5;
  m_Parameter.m_Value.m_Storage.SetQuietly(0.5);
  m_Parameter.SetD(nullptr, "Value", "~", "");
  m_Parameter.SetFlag(MParameter::kAutomationEvent, true);
  SetValueParameterName();
  m_Speed.m_Value.m_Default = 0;
  m_Speed.m_Value.m_Storage.SetQuietly(0);
  m_Speed.SetD(nullptr, "Speed", "~", "");
  m_SwitchTime.m_Value.m_Default = 0;
  m_SwitchTime.m_Value.m_Storage.SetQuietly(0);
  m_SwitchTime.SetD(nullptr, "Switch time", "~", "");
  m_StepCount.SetI(nullptr, "Step count", "~", "", 1);
  m_Mode = MMultiParameterMode::Normal;
  m_Randomizer = false;
  m_ActLikeRandomizer = false;
  m_BankValuePower = 1;
  m_ValueMode = 0;
  m_TransitionRunning = false;
  m_SwitchPosition = 0;
  m_TransitionDirection = 0;
  m_LastTriggerValue = 0;
  m_BankCount = 4;
  m_CyclicMode = false;
  m_Name = MStringT<60>();
  m_Group = MStringT<60>();
  m_Info = MStringT<60>();
  m_FuncDisabled = false;
  m_Storable = true;
  m_StorableInPresets = true;
  m_ControlsMPs = false;
}

bool MAudioPlugin::MMultiParameter::IsDefined() const {
  return m_Mode == MMultiParameterMode::Meter || !m_Name.IsEmpty() || GetDependentCount() > 0 || HasEnabledItem();
}

void MAudioPlugin::MMultiParameter::SetValueParameterName() {
  MStringT<60> name("Param ");
  MStringT<60> number;
  number.InitializeInt(m_Index + 1, 10, 0, MChar(' '));
  name << number;
  m_Parameter.m_Name = name;
  m_Parameter.m_Identifier = name;
  m_Parameter.m_AlternativeName = MStringT<4>();
}

void MAudioPlugin::MMultiParameter::AddAutomation() {
  SetValueParameterName();
  m_Parameter.m_RegistrationNumber = 0;
  if (m_Index >= m_Plugin->m_Features.m_MultiParameterAutomationLimit)
    m_Plugin->AddParameter(m_Parameter, MStringT<60>(), 90000, -1, 1);
  else
    m_Plugin->AddParameter(m_Parameter, MStringT<60>());
  const MStringT<60> section = MParameter::AppendSectionName(MStringT<60>("MultiParameters"), MStringT<60>(m_Parameter.m_Name));
  m_Plugin->AddParameter(m_Enabled, section, 100500, 0, 1);
  m_Plugin->AddParameter(m_Visible, section, 0, -1, 1);
  // A plug-in that automates the macro controls' settings also offers their timing and
  // quantisation to the host, unpublished.
  if (m_Plugin->m_Features.m_MultiParameterRangesAutomated) {
    m_Plugin->AddParameter(m_SwitchTime, section, 3, 0, 1);
    m_Plugin->AddParameter(m_Speed, section, 80501, 0, 1);
    m_Plugin->AddParameter(m_StepCount, section, 100400, 0, 1);
  }
}

bool MAudioPlugin::MMultiParameter::UpdateParameterSet() {
  const bool proxies = MParameterAccessSetT::UpdateParameterSet();
  if (proxies && m_RangeProxies) {
    for (int g = 0; g < kRangeProxyGroups; ++g)
      for (int j = 0; j < 3; ++j) GetRangeProxy(g, j)->m_OnProcessing.Add(this, &MMultiParameter::OnPerformProcess);
  }
  const bool targets = UpdateParameterAssociation();
  return proxies || targets;
}

void MAudioPlugin::MMultiParameter::Initialize() {
  m_CurrentValue = m_Parameter.GetProcessing();
  m_TransitionRunning = false;
  m_SwitchPosition = m_CurrentValue >= 0.5 ? 1.0 : 0.0;
}

void MAudioPlugin::MMultiParameter::SetValue(double v) {
  v = std::clamp(v, m_Minimum, m_Maximum);
  m_Parameter.m_Value.m_Storage.SetChanged(true);
  m_Parameter.m_Value.m_Storage.SetQuietly(v);
  m_Parameter.SetProcessing(v);
}

double MAudioPlugin::MMultiParameter::GetValueInBanksMode(const MMultiParameterItem& item, int lower, double fraction,
                                                          int nearest) const {
  const int n = std::clamp(m_BankCount, 1, MMultiParameterItem::kBankValues - 1);
  const double* b = item.m_BankValues;
  double v;
  if (item.m_Interpolate) {
    const int l = m_CyclicMode ? lower % n : std::clamp(lower, 0, n - 1);
    const int h = m_CyclicMode ? (lower + 1) % n : std::clamp(lower + 1, 0, MMultiParameterItem::kBankValues - 1);
    v = b[l] + (b[h] - b[l]) * fraction;
  } else {
    v = b[m_CyclicMode ? nearest % n : std::clamp(nearest, 0, n - 1)];
  }
  if (m_BankValuePower != 1.0) v = std::pow(v, m_BankValuePower);
  return v;
}

bool MAudioPlugin::MMultiParameter::Process(char notify, char immediate) {
  int32_t expected = 0;
  if (!m_Busy.compare_exchange_strong(expected, 1)) return false;
  struct Release {
    std::atomic<int32_t>& busy;
    ~Release() { busy.store(0); }
  } release{m_Busy};
  if (m_Mode == MMultiParameterMode::Meter || (!m_Enabled.IsOn() && !m_FuncDisabled)) return false;

  double u = 0;
  const double p = m_Parameter.GetProcessing();
  switch (m_Mode) {
    case MMultiParameterMode::Normal:
    case MMultiParameterMode::Banks:
      if (immediate || std::fabs(m_CurrentValue - p) < 1e-10 || !(m_Speed.GetProcessing() > 1e-10)) m_CurrentValue = p;
      u = m_CurrentValue;
      break;
    case MMultiParameterMode::Trigger:
      u = m_SwitchPosition;
      break;
    case MMultiParameterMode::Switch:
      u = m_SwitchTime.GetProcessing() > 1e-10 ? m_SwitchPosition : m_Parameter.GetEdited();
      break;
    default:
      break;
  }
  const int steps = m_StepCount.m_Value.m_Storage.GetRaw();
  if (steps >= 2) u = std::nearbyint(u * (steps - 1)) / (steps - 1);
  {
    MLockerT<1> processing(m_Plugin ? &m_Plugin->GetProcessingLock() : nullptr, true, 1);
    MLockerT<1> list(m_ListLock, true, 1);
    if (m_Mode <= MMultiParameterMode::Trigger) {
      for (int i = 0; i < m_Items.GetCount(); ++i) m_Items[i]->RefreshExpressionReferences(m_Items);
      bool drive = true;
      const bool random = m_Mode == MMultiParameterMode::Trigger && m_Randomizer;
      if (random) {
        const double previous = m_LastTriggerValue;
        m_LastTriggerValue = u;
        drive = !(previous > 0.5) && u > 0.5;
      }
      for (int i = 0; drive && i < m_Items.GetCount(); ++i) {
        MMultiParameterItem& item = *m_Items[i];
        if (!item.m_ParameterEnabled) continue;
        const double v = std::clamp(random ? NextRandom() : u, 0.0, 1.0);
        const MParameterAccess& range = i > 0 && item.m_UseFirstRange ? *m_Items[0] : item;
        item.MapMacroValue(v, range);
      }
    } else if (m_Mode == MMultiParameterMode::Banks) {
      const int n = std::clamp(m_BankCount, 1, MMultiParameterItem::kBankValues - 1);
      const double a = u * (m_CyclicMode ? n : n - 1);
      const int lower = static_cast<int>(a);
      const int nearest = static_cast<int>(std::lround(a));
      for (int i = 0; i < m_Items.GetCount(); ++i) {
        MMultiParameterItem& item = *m_Items[i];
        if (item.m_ParameterEnabled) item.DriveTarget(GetValueInBanksMode(item, lower, a - lower, nearest));
      }
    }
  }
  if (notify) m_Parameter.NotifyChanged(1, 0, 1);
  m_Parameter.m_OnEdited.ExecuteOnceNoCheck(MEventProcessor::Global, SenderOf(m_Parameter));
  {
    MSpinLocker locker(&m_DependentsLock);
    for (int i = 0; i < m_Dependents.GetCount(); ++i) {
      const int index = m_Dependents[i];
      if (m_Plugin && index >= 0 && index < m_Plugin->m_MultiParameters.GetCount())
        m_Plugin->m_MultiParameters[index]->Process(0, 0);
    }
  }
  return true;
}

void MAudioPlugin::MMultiParameter::ProcessBeforeAudioProcessing(int samples) {
  if (m_Mode == MMultiParameterMode::Meter) return;
  const double rate = m_Plugin ? m_Plugin->m_SampleRate : 0.0;
  const double p = m_Parameter.GetProcessing();
  if (m_TransitionRunning) {
    MLockerT<1> list(m_ListLock, true, 1);
    m_SwitchPosition += samples * m_TransitionDirection / std::max(rate * m_SwitchTime.GetProcessing(), 1e-10);
    if (m_SwitchPosition < 0) {
      m_SwitchPosition = 0;
      m_TransitionRunning = false;
    } else if (m_SwitchPosition > 1) {
      m_SwitchPosition = 1;
      if (m_Mode == MMultiParameterMode::Trigger) {
        m_TransitionDirection = -m_TransitionDirection;
        SetValue(0.0);
      } else {
        m_TransitionRunning = false;
      }
    }
  } else if ((m_Mode == MMultiParameterMode::Normal || m_Mode == MMultiParameterMode::Banks) &&
             std::fabs(m_CurrentValue - p) >= 1e-10) {
    const double speed = m_Speed.GetProcessing();
    if (speed > 1e-10 && rate > 0) {
      const double step = samples / (speed * rate);
      m_CurrentValue = m_CurrentValue < p ? std::min(p, m_CurrentValue + step) : std::max(p, m_CurrentValue - step);
    }
  }
  if (!Process(0, 0)) m_Parameter.m_OnEdited.ExecuteOnceNoCheck(MEventProcessor::Global, SenderOf(m_Parameter));
}

bool MAudioPlugin::MMultiParameter::RequiresInterpolatedProcessing() {
  switch (m_Mode) {
    case MMultiParameterMode::Switch:
    case MMultiParameterMode::Trigger: {
      const bool on = m_TransitionRunning ? m_TransitionDirection > 0 : m_SwitchPosition >= 0.5;
      const bool valueOn = m_Parameter.GetProcessing() >= 0.5;
      if (on != valueOn) {
        m_TransitionRunning = true;
        const bool up = m_Parameter.GetEdited() >= 0.5;
        m_TransitionDirection = up ? 1.0 : -1.0;
        SetValue(up ? 1.0 : 0.0);
      }
      return m_TransitionRunning;
    }
    case MMultiParameterMode::Normal:
    case MMultiParameterMode::Banks:
      return std::fabs(m_CurrentValue - m_Parameter.GetProcessing()) >= 1e-10;
    default:
      return false;
  }
}

void MAudioPlugin::MMultiParameter::ProcessMetersBeforeAudioProcessing(int) {
  if (m_Mode != MMultiParameterMode::Meter) return;
  MMultiParameterItem* first = nullptr;
  for (int i = 0; i < m_Items.GetCount() && !first; ++i)
    if (m_Items[i]->m_ParameterEnabled) first = m_Items[i];
  if (!first) return;
  MParameter* target = first->GetTarget();
  const double v = target ? target->GetParameterEdited() : 0.0;
  const double low = first->m_Value.GetEdited();
  const double window = first->m_MaxValue.GetEdited() - low;
  const double f = window != 0 ? std::clamp((v - low) / window, 0.0, 1.0) : 0.0;
  SetValue(f);
  m_Parameter.m_OnEdited.ExecuteOnceNoCheck(MEventProcessor::Global, SenderOf(m_Parameter));
}

bool MAudioPlugin::MMultiParameter::NeedsBlockProcessing() {
  if (m_Items.GetCount() == 0) return false;
  switch (m_Mode) {
    case MMultiParameterMode::Normal:
    case MMultiParameterMode::Banks:
      return m_Speed.GetProcessing() > 1e-10;
    case MMultiParameterMode::Switch:
      return m_SwitchTime.GetProcessing() > 1e-10;
    case MMultiParameterMode::Trigger:
    case MMultiParameterMode::Meter:
      return true;
    default:
      return false;
  }
}

bool MAudioPlugin::MMultiParameter::AddDependent(int index) {
  MSpinLocker locker(&m_DependentsLock);
  for (int i = 0; i < m_Dependents.GetCount(); ++i)
    if (m_Dependents[i] == index) return false;
  m_Dependents.Add(index);
  return true;
}

bool MAudioPlugin::MMultiParameter::RemoveDependent(int index) {
  MSpinLocker locker(&m_DependentsLock);
  for (int i = 0; i < m_Dependents.GetCount(); ++i) {
    if (m_Dependents[i] == index) {
      m_Dependents.Delete(i);
      return true;
    }
  }
  return false;
}

void MAudioPlugin::MMultiParameter::ClearDependents() {
  MSpinLocker locker(&m_DependentsLock);
  m_Dependents.Clear(0, 1);
}

int MAudioPlugin::MMultiParameter::GetDependentCount() const {
  MSpinLocker locker(&m_DependentsLock);
  return m_Dependents.GetCount();
}

void MAudioPlugin::MMultiParameter::StoreSettings(MXmlStore& store) {
  MStoreAttribute(store, "Name", m_Name, 0);
  m_Enabled.StoreValue(store, MStringT<60>("GUIEnabled"), 1);
  MStoreAttribute(store, "Group", m_Group, 0);
  MStoreAttribute(store, "Info", m_Info, 0);
  MStoreEnumName(store, "Mode", m_Mode, MMultiParameterMode::Names, MMultiParameterMode::Count, 0, 0);
  if (m_Mode == MMultiParameterMode::Trigger) {
    MStoreAttribute(store, "Randomizer", m_Randomizer, false);
    MStoreAttribute(store, "ActLikeRandomizer", m_ActLikeRandomizer, false);
  } else {
    m_Randomizer = false;
    m_ActLikeRandomizer = false;
  }
  if (m_Mode == MMultiParameterMode::Banks) MStoreAttribute(store, "BankValuePower", m_BankValuePower, 1.0);
  else m_BankValuePower = 1;
  MStoreEnumName(store, "ValueMode", m_ValueMode, MMultiParameterValueMode::Names, MMultiParameterValueMode::Count, 0, 0);
  m_SwitchTime.StoreValue(store, MStringT<60>("SwitchTime"), 0.0);
  m_StepCount.StoreValue(store, MStringT<60>("StepCount"), 1);
  m_Speed.StoreValue(store, MStringT<60>("Speed"), 0.2);
  MStoreAttribute(store, "DefaultValue", m_DefaultValue, 0.5);
  MStoreAttribute(store, "Origin", m_Origin, 0.0);
  m_Parameter.m_Value.m_Default = std::clamp(m_DefaultValue, m_Minimum, m_Maximum);
  m_Parameter.StoreValue(store, MStringT<60>("Value"), m_DefaultValue);
  // Always written; a missing key takes the plug-in's same-row default.
  if (store.IsSaving())
    store.m_Item->SetAttribute("GUISameRow", MVariant(static_cast<int8_t>(m_GUISameRow ? 1 : 0)));
  else if (store.m_Item->HasAttribute("GUISameRow"))
    m_GUISameRow = store.m_Item->GetAttribute().GetInt8() != 0;
  else
    m_GUISameRow = m_Plugin->m_Features.m_MultiParameterSameRow;
  m_Visible.StoreValue(store, MStringT<60>("GUIVisible"), 1);
  MStoreAttribute(store, "GUIFuncDisabled", m_FuncDisabled, false);
  MStoreAttribute(store, "Storable", m_Storable, true);
  MStoreAttribute(store, "StorableInPresets", m_StorableInPresets, true);
  MStoreAttribute(store, "ControlsMPs", m_ControlsMPs, false);
  if (m_Mode == MMultiParameterMode::Banks || m_Mode == MMultiParameterMode::Meter) {
    MStoreAttribute(store, "BankCount", m_BankCount, 4);
    // The items hold 128 bank values (and one more for interpolation).
    m_BankCount = std::clamp(m_BankCount, 1, MMultiParameterItem::kBankValues - 1);
    MStoreAttribute(store, "CyclicMode", m_CyclicMode, false);
  }
  MStoreAttribute(store, "ParameterRangesEnabled", m_ParameterRangesEnabled, true);
  if (!store.IsSaving() && m_ParameterRangesEnabled && !store.m_Item->HasSubItem(MStringT<60>("Parameter")))
    m_ParameterRangesEnabled = false;
}

void MAudioPlugin::MMultiParameter::StoreParameters(MXmlStore& store) {
  StoreParameterList(store);
  if (!store.IsSaving()) Initialize();
}
