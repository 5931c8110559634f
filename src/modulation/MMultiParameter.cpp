#include "modulation/MMultiParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gui/core/MControl.h"
#include "gui/values/MXYPadCorners.h"
#include "graphics/MColor.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "platform/mach/ThreadPort.h"
#include "plugin/MEventGate.h"
#include "plugin/MProcessingSide.h"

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

// Enters a synchronizer exclusively, waiting or only trying; a null one counts as held.
class Entered {
 public:
  Entered(MSynchronizer* lock, bool wait) : m_Lock(lock), m_Held(!lock || lock->Enter(wait, 1, false)) {}
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  ~Entered() {
    if (m_Lock && m_Held) m_Lock->Exit(1);
  }
  bool IsHeld() const { return m_Held; }

 private:
  MSynchronizer* m_Lock;
  bool m_Held;
};

}  // namespace

// ---- Items -----------------------------------------------------------------------------------------

MAudioPlugin::MMultiParameterItem::MMultiParameterItem(MAudioPlugin* plugin) : MParameterAccess(plugin) {}

MAudioPlugin::MMultiParameterItem::~MMultiParameterItem() {
  delete[] m_BankValues.load(std::memory_order_acquire);
  delete[] m_RetiredBankValues;
}

double MAudioPlugin::MMultiParameterItem::GetBankValue(int bank) const {
  const double* block = m_BankValues.load(std::memory_order_acquire);
  if (!block || bank < 0 || bank >= static_cast<int>(block[0])) return 0.5;
  return block[1 + bank];
}

int MAudioPlugin::MMultiParameterItem::GetBankValueCount() const {
  const double* block = m_BankValues.load(std::memory_order_acquire);
  return block ? static_cast<int>(block[0]) : 0;
}

double* MAudioPlugin::MMultiParameterItem::EditBankValues(int count) {
  count = std::clamp(count, 1, kBankValues);
  double* block = m_BankValues.load(std::memory_order_acquire);
  if (block && static_cast<int>(block[0]) >= count) return block + 1;
  // A second size is always the whole table, so a block is replaced at most once.
  const int room = block ? kBankValues : count;
  auto* made = new double[static_cast<size_t>(room) + 1];
  made[0] = room;
  std::fill(made + 1, made + 1 + room, 0.5);
  if (block) std::copy(block + 1, block + 1 + static_cast<int>(block[0]), made + 1);
  m_BankValues.store(made, std::memory_order_release);
  if (block) {
    delete[] m_RetiredBankValues;
    m_RetiredBankValues = block;
  }
  return made + 1;
}

void MAudioPlugin::MMultiParameterItem::Store(MXmlStore& store, MParameterAccessSetT<MMultiParameterItem>& set) {
  MParameterAccess::Store(store, nullptr);
  const MMultiParameter& owner = static_cast<const MMultiParameter&>(set);
  if (owner.m_Mode < MMultiParameterMode::Banks) {
    if (double* block = m_BankValues.load(std::memory_order_acquire))
      std::fill(block + 1, block + 1 + static_cast<int>(block[0]), 0.5);
    m_Interpolate = true;
    return;
  }
  MStoreAttribute(store, "Interpolate", m_Interpolate, true);
  const int n = std::clamp(owner.m_BankCount, 1, kBankValues - 1);
  if (store.IsSaving()) {
    bool extended = true;
    MStoreAttribute(store, "ExtRes", extended, false);
    double values[kBankValues];
    for (int i = 0; i < n; ++i) values[i] = GetBankValue(i);
    store.m_Item->SetValue(values, static_cast<long long>(n) * sizeof(double), 0);
    return;
  }
  bool extended = false;
  MStoreAttribute(store, "ExtRes", extended, false);
  double* bankValues = EditBankValues(n);
  if (extended) {
    store.m_Item->GetValue(bankValues, n * static_cast<int>(sizeof(double)), 0, 2);
  } else {
    float values[kBankValues];
    store.m_Item->GetValue(values, n * static_cast<int>(sizeof(float)), 0, 2);
    for (int i = 0; i < n; ++i) bankValues[i] = values[i];
  }
  // NaN and values outside 0..1 load as the nearer end (NaN as 0).
  for (int i = 0; i < n; ++i) bankValues[i] = bankValues[i] >= 0.0 ? std::min(bankValues[i], 1.0) : 0.0;
}

// ---- Macro control -----------------------------------------------------------------------------------

MAudioPlugin::MMultiParameter::MMultiParameter(MAudioPlugin& plugin)
    : MParameterAccessSetT(plugin), m_Parameter(*this) {
  SetUndefined();
  m_Enabled.m_OnEdited.Add(this, &MMultiParameter::OnEnabledChange);
  m_Enabled.m_OnProcessing.Add(m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
  m_Enabled.m_OnProcessing.Add(this, &MMultiParameter::OnEnabledSwitch);
  m_Visible.m_OnEdited.Add(this, &MMultiParameter::OnVisibleChange);
  m_Parameter.m_OnEdited.Add(this, &MMultiParameter::OnValueChange);
  // The audio thread defers the editors' update (one record at a time): its room now.
  m_Parameter.m_OnEdited.ReserveDeferrals(1);
  m_Parameter.m_OnProcessing.Add(this, &MMultiParameter::OnPerformProcess);
}

MBarMeter::Range2Colors& MAudioPlugin::MMultiParameter::GetBarRange(int which) {
  if (!m_BarRanges) {
    m_BarRanges.reset(new MBarMeter::Range2Colors[2]);
    // The bars end at the edited value (its range is 0 .. 1, so the number is the ratio);
    // both bands in the style's bar colour.
    for (int i = 0; i < 2; ++i) {
      m_BarRanges[i].m_ToSource = MTypeStorage<double, double>(m_Parameter.m_Value.m_Storage.GetPointer());
      m_BarRanges[i].m_Color2 = MStdColor::Shape;
    }
  }
  return m_BarRanges[which == 1 ? 1 : 0];
}

MAudioPlugin::MMultiParameter::~MMultiParameter() {
  MEventTarget::Clear();
  delete m_ValueModeExpression;
  m_ValueModeExpression = nullptr;
  delete m_TimingParameters.load(std::memory_order_acquire);
}

// ---- Timing settings -------------------------------------------------------------------------------

MAudioPlugin::MMultiParameter::TimingParameters::TimingParameters(MMultiParameter& owner)
    : m_Speed(MTypeStorage<double, double>(0.0), 0.0, 10.0),
      m_SwitchTime(MTypeStorage<double, double>(0.0), 0.0, 60.0),
      m_StepCount(MTypeStorage<int, int>(1), 1, 1000) {
  m_Speed.m_Value.m_Default = 0;
  m_Speed.SetD(nullptr, "Speed", "~", "");
  m_SwitchTime.m_Value.m_Default = 0;
  m_SwitchTime.SetD(nullptr, "Switch time", "~", "");
  m_StepCount.SetI(nullptr, "Step count", "~", "", 1);
  MSetParameterQuietly(m_Speed, MRelaxedLoad(owner.m_SpeedValue));
  MSetParameterQuietly(m_SwitchTime, MRelaxedLoad(owner.m_SwitchTimeValue));
  m_StepCount.m_Value.m_Storage.SetQuietly(MRelaxedLoad(owner.m_StepCountValue));
  m_Speed.m_OnProcessing.Add(owner.m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
  m_SwitchTime.m_OnProcessing.Add(owner.m_Plugin, &MAudioPlugin::OnUpdateAnyMultiParameterProcessing);
}

MAudioPlugin::MMultiParameter::TimingParameters& MAudioPlugin::MMultiParameter::MadeTimingParameters() {
  if (TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire)) return *parameters;
  auto* parameters = new TimingParameters(*this);
  m_TimingParameters.store(parameters, std::memory_order_release);
  return *parameters;
}

MAudioPlugin::MMultiParameter::MTimeParameter& MAudioPlugin::MMultiParameter::GetSpeedParameter() {
  return MadeTimingParameters().m_Speed;
}

MAudioPlugin::MMultiParameter::MTimeParameter& MAudioPlugin::MMultiParameter::GetSwitchTimeParameter() {
  return MadeTimingParameters().m_SwitchTime;
}

MAudioPlugin::MMultiParameter::MStepCountParameter& MAudioPlugin::MMultiParameter::GetStepCountParameter() {
  return MadeTimingParameters().m_StepCount;
}

double MAudioPlugin::MMultiParameter::GetSpeed() const {
  const TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire);
  return parameters ? parameters->m_Speed.GetProcessing() : MRelaxedLoad(m_SpeedValue);
}

double MAudioPlugin::MMultiParameter::GetCurrentValue() const {
  const bool glides = (m_Mode == MMultiParameterMode::Normal || m_Mode == MMultiParameterMode::Banks) &&
                      GetSpeed() > 1e-10;
  return glides ? MRelaxedLoad(m_CurrentValue) : m_Parameter.GetProcessing();
}

double MAudioPlugin::MMultiParameter::GetSwitchTime() const {
  const TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire);
  return parameters ? parameters->m_SwitchTime.GetProcessing() : MRelaxedLoad(m_SwitchTimeValue);
}

int MAudioPlugin::MMultiParameter::GetStepCount() const {
  const TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire);
  return parameters ? parameters->m_StepCount.m_Value.m_Storage.GetRaw() : MRelaxedLoad(m_StepCountValue);
}

void MAudioPlugin::MMultiParameter::SetUndefinedTiming() {
  if (TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire)) {
    parameters->m_Speed.m_Value.m_Default = 0;
    parameters->m_Speed.m_Value.m_Storage.SetQuietly(0);
    parameters->m_Speed.SetD(nullptr, "Speed", "~", "");
    parameters->m_SwitchTime.m_Value.m_Default = 0;
    parameters->m_SwitchTime.m_Value.m_Storage.SetQuietly(0);
    parameters->m_SwitchTime.SetD(nullptr, "Switch time", "~", "");
    parameters->m_StepCount.SetI(nullptr, "Step count", "~", "", 1);
    return;
  }
  MRelaxedStore(m_SpeedValue, 0.0);
  MRelaxedStore(m_SwitchTimeValue, 0.0);
  MRelaxedStore(m_StepCountValue, int32_t(1));
}

void MAudioPlugin::MMultiParameter::StoreTiming(MXmlStore& store) {
  if (TimingParameters* parameters = m_TimingParameters.load(std::memory_order_acquire)) {
    parameters->m_SwitchTime.StoreValue(store, MStringT<60>("SwitchTime"), 0.0);
    parameters->m_StepCount.StoreValue(store, MStringT<60>("StepCount"), 1);
    parameters->m_Speed.StoreValue(store, MStringT<60>("Speed"), 0.2);
    return;
  }
  // What the parameters' StoreValue does with their ranges (a double written when 1e-10 or
  // more from its fallback and loaded clamped, NaN as the maximum; the count written when
  // not the fallback, loaded clamped).
  MXmlItem& item = *store.m_Item;
  const auto storeSeconds = [&](const char* key, double& value, double fallback, double maximum) {
    const MStringAndHashT<24> name{MStringT<60>(key)};
    if (store.IsSaving()) {
      const double v = MRelaxedLoad(value);
      if (std::fabs(v - fallback) >= 1e-10) item.SetAttribute(name, MVariant(v));
      return;
    }
    double x = item.HasAttribute(name) ? item.GetAttribute().GetDouble() : fallback;
    if (!(x <= maximum)) x = maximum;
    if (x < 0.0) x = 0.0;
    MRelaxedStore(value, x);
  };
  storeSeconds("SwitchTime", m_SwitchTimeValue, 0.0, 60.0);
  const MStringAndHashT<24> steps{MStringT<60>("StepCount")};
  if (store.IsSaving()) {
    const int32_t n = MRelaxedLoad(m_StepCountValue);
    if (n != 1) item.SetAttribute(steps, MVariant(n));
  } else {
    MRelaxedStore(m_StepCountValue, std::clamp(item.HasAttribute(steps) ? item.GetAttribute().GetInt32() : 1, 1, 1000));
  }
  storeSeconds("Speed", m_SpeedValue, 0.2, 10.0);
}

void MAudioPlugin::MMultiParameter::OnPerformProcess(MOnNotifyParams&) {
  bool processingSide = MProcessingSide::IsHere();
  if (m_Plugin && !processingSide) {
    const uint32_t self = PlatformCurrentThreadPort();
    processingSide = m_Plugin->GetProcessingLock().GetOwner() == self || m_Plugin->GetBusyLock().GetOwner() == self;
  }
  ProcessWith(0, 0, !processingSide);
}

void MAudioPlugin::MMultiParameter::OnEnabledSwitch(MOnNotifyParams&) {
  if (!m_Enabled.IsOn()) return;
  // Whatever the targets were last driven with, the next block drives them again.
  MRelaxedStore(m_DrivenValue, std::numeric_limits<double>::quiet_NaN());
  m_RestartPending.store(true, std::memory_order_relaxed);
  if (m_Plugin) m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
}

void MAudioPlugin::MMultiParameter::KeepRun() {
  m_RunPending.store(true, std::memory_order_relaxed);
  if (m_Plugin) m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
}

void MAudioPlugin::MMultiParameter::SetUndefined() {
  MParameterAccessSetT::SetUndefined();
  m_Enabled.SetB(nullptr, "Enabled", "~", "", 1, MParameterButtonType::kDefault, 0);
  m_Visible.SetB(nullptr, "Visible", "~", "", 1, MParameterButtonType::kDefault, 0);
  m_Visible.SetFlag(MParameter::kPublic, false);
  MRelaxedStore(m_CurrentValue, 0.5);
  MRelaxedStore(m_DrivenValue, 0.5);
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
  SetUndefinedTiming();
  m_Mode = MMultiParameterMode::Normal;
  m_Randomizer = false;
  m_ActLikeRandomizer = false;
  m_XYPad4Banks = false;
  m_XYRatioPower = 3;
  m_BankValuePower = 1;
  m_ValueMode = 0;
  m_MinIsOff = false;
  m_MaxIsOff = false;
  m_OriginIsOff = false;
  m_TransitionRunning = false;
  MRelaxedStore(m_SwitchPosition, 0.0);
  m_TransitionDirection = 0;
  m_LastTriggerValue = 0;
  SetUndefinedBanks();
  m_Name = MStringT<60>();
  m_Group = MStringT<60>();
  m_Info = MStringT<60>();
  m_GUIEditorMode2 = MMultiParameterEditorMode::Normal;
  m_GUIPanelType = MMultiParameterPanelType::Panel1;
  m_GUISeparateCollapse = false;
  m_GUICollapsed = false;
  m_GUIResizable = true;
  m_GUIResizableY = false;
  m_GUIShowName = true;
  m_GUIAllowSteppedContinous = false;
  m_GUIFineControl = false;
  m_GUIAdvanced = false;
  m_GUIRandomizable = true;
  m_MachineLearningEnable = true;
  m_FuncDisabled = false;
  m_Storable = true;
  m_StorableInPresets = true;
  m_ControlsMPs = false;
  m_GenerateDoc = true;
  m_GUIColor = 0x808080;
  m_GUIGroupColor = 0x808080;
  m_GUISelectedTab = 0;
  UpdateSteps();
}

void MAudioPlugin::MMultiParameter::SetUndefinedBanks() {
  m_BankName.Clear();
  m_BankNameCheck.Clear();
  m_BankCount = 4;
  UpdateBankNames();
  m_CyclicMode = false;
}

void MAudioPlugin::MMultiParameter::UpdateBankNames() {
  m_BankCount = std::clamp(m_BankCount, 1, kMaxBankCount);
  for (MStaticListC<MStringT<4>>* list : {&m_BankName, &m_BankNameCheck}) {
    if (list->GetCount() < m_BankCount) list->AddMultiple(m_BankCount - list->GetCount(), MStringT<4>());
    else if (list->GetCount() > m_BankCount) list->DeleteAllFrom(m_BankCount);
  }
}

MStringT<60> MAudioPlugin::MMultiParameter::GetGroupWithoutTabs() const {
  MStringT<60> group(m_Group);
  const int at = group.SearchT(MStringT<60>("#"), 0);
  if (at >= 0) group.Delete(0, at + 1);
  return group;
}

bool MAudioPlugin::MMultiParameter::IsDefined() const {
  return m_GUIEditorMode2 == MMultiParameterEditorMode::Spacer || m_Mode == MMultiParameterMode::Meter ||
         !m_Name.IsEmpty() || GetDependentCount() > 0 || HasEnabledItem();
}

void MAudioPlugin::MMultiParameter::PrepareParameters() {
  MLockerT<1> locker(m_ListLock, true, 1);
  MParameterAccessSetT::PrepareParameters();
  constexpr uint32_t kBits = MParameter::kAutomationEvent | MParameter::kDiscrete;
  uint32_t bits = 0;
  if (m_Mode == MMultiParameterMode::Trigger && m_Randomizer) {
    bits = MParameter::kDiscrete;
  } else {
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      if (!m_Items[i]->m_ParameterEnabled) continue;
      if (MParameter* target = m_Items[i]->GetTarget()) bits |= target->m_Flags & kBits;
    }
  }
  m_Parameter.m_Flags = (m_Parameter.m_Flags & ~kBits) | bits;
}

bool MAudioPlugin::MMultiParameter::IsStepped() const {
  return !(m_GUIAllowSteppedContinous && m_Plugin && m_Plugin->m_SteppedAsContinuous);
}

void MAudioPlugin::MMultiParameter::UpdateSteps() {
  m_Parameter.m_Value.UpdateSteps(m_GUIFineControl, IsStepped() ? GetStepCount() : 0);
}

void MAudioPlugin::MMultiParameter::SetValueParameterName() {
  MStringT<60> name("Param ");
  MStringT<60> number;
  number.InitializeInt(m_Index + 1, 10, 0, MChar(' '));
  name << number;
  m_Parameter.m_Name = name;
  m_Parameter.m_Identifier = name;
  m_Parameter.SetAlternativeNameOnly(MStringT<4>());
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
  Restart();
  UpdateSteps();
}

void MAudioPlugin::MMultiParameter::Settle() {
  m_Parameter.InitializeByEdited();
  Initialize();
  if (!(MRelaxedLoad(m_DrivenValue) == m_Parameter.GetProcessing())) Process(0, 1);
}

bool MAudioPlugin::MMultiParameter::IsAtRest() const {
  const double p = m_Parameter.GetProcessing();
  const bool glides = m_Mode == MMultiParameterMode::Normal || m_Mode == MMultiParameterMode::Banks;
  return m_Parameter.GetEdited() == p && MRelaxedLoad(m_DrivenValue) == p && !m_TransitionRunning &&
         (!glides || MRelaxedLoad(m_CurrentValue) == p);
}

void MAudioPlugin::MMultiParameter::EndMotion() {
  const double current = m_Parameter.GetProcessing();
  MRelaxedStore(m_CurrentValue, current);
  m_TransitionRunning = false;
  const double position = current >= 0.5 ? 1.0 : 0.0;
  MRelaxedStore(m_SwitchPosition, position);
  // A randomizing trigger draws on a rising edge only: the restart itself makes none.
  m_LastTriggerValue = position;
}

void MAudioPlugin::MMultiParameter::Restart() {
  EndMotion();
  // Ending the motion drives nothing, and a block drives the targets only while the macro
  // control moves: they would stay where a glide had brought them, or where they were
  // before a value that came while nothing processed. The next block drives them.
  // Only the plug-in's plan is told: a kept run of this macro control's own would drive
  // targets that hold their value already.
  m_RestartPending.store(true, std::memory_order_relaxed);
  if (m_Plugin) m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
}

void MAudioPlugin::MMultiParameter::SetValue(double v) {
  v = std::clamp(v, m_Minimum, m_Maximum);
  m_Parameter.m_Value.m_Storage.SetChanged(true);
  m_Parameter.m_Value.m_Storage.SetQuietly(v);
  m_Parameter.SetProcessing(v);
}

double MAudioPlugin::MMultiParameter::GetValueInBanksMode(MMultiParameterItem& item, int lower, double fraction,
                                                          int nearest) {
  const int n = std::clamp(m_BankCount, 1, kMaxBankCount);
  const bool interpolate = item.m_Interpolate && !(m_GUIAllowSteppedContinous && !(m_Plugin && m_Plugin->m_SteppedAsContinuous) &&
                                                   GetStepCount() < 2);
  const auto wrap = [n](int i) { return ((i % n) + n) % n; };
  double v;
  if (interpolate) {
    const int l = m_CyclicMode ? wrap(lower) : std::clamp(lower, 0, n - 1);
    // Without cycling the top of the range reads b[n] with a fraction of 0.
    const int h = m_CyclicMode ? wrap(lower + 1) : std::min(l + 1, MMultiParameterItem::kBankValues - 1);
    const double bl = item.GetBankValue(l);
    v = bl + (item.GetBankValue(h) - bl) * fraction;
  } else {
    v = item.GetBankValue(m_CyclicMode ? wrap(nearest) : std::clamp(nearest, 0, n - 1));
  }
  if (m_BankValuePower != 1.0) v = std::pow(v, m_BankValuePower);
  if (item.m_ShapeEnabled) v = item.GetShapeValue(v);
  return v;
}

double MAudioPlugin::MMultiParameter::GetValueInBanksMode(MMultiParameterItem& item, double value) {
  // Ratios from outside (a host's text request) may be anything: held within 0..1.
  value = value >= 0.0 ? std::min(value, 1.0) : 0.0;
  const int n = std::clamp(m_BankCount, 1, kMaxBankCount);
  const double a = value * (m_CyclicMode ? n : n - 1);
  const int lower = static_cast<int>(a);
  // Halfway between two banks the even one, as the bank name shows it.
  return GetValueInBanksMode(item, lower, a - lower, static_cast<int>(std::nearbyint(a)));
}

double MAudioPlugin::MMultiParameter::GetValueAt(double value) {
  if (m_Mode == MMultiParameterMode::Banks) return value;
  MLockerT<1> list(m_ListLock, true, 1);
  if (m_Items.GetCount() == 0) return value;
  MMultiParameterItem& item = *m_Items[0];
  if (item.m_ShapeEnabled) value = item.GetShapeValue(value);
  return MRangeMode::GetValue(2 * value - 1, item.GetRangeEdited(MMultiParameterItem::kValuePart),
                              item.GetRangeEdited(MMultiParameterItem::kMaxValuePart),
                              item.GetRangeEdited(MMultiParameterItem::kRangePart), item.m_FullRange, item.m_Invert);
}

void MAudioPlugin::MMultiParameter::Randomize(char small) {
  if (!m_GUIRandomizable) return;
  const double r = NextRandom();
  const double v = small ? std::clamp(m_Parameter.GetProcessing() - 0.1 + 0.2 * r, 0.0, 1.0) : r;
  SetValue(v);
  UpdateAfterLoading();
  m_Parameter.NotifyChanged(1, 0, 1);
  Process(1, 1);
}

MAudioPlugin::MMultiParameter* MAudioPlugin::MMultiParameter::GetSuccessor() const {
  if (!m_Plugin || m_Index < 0 || m_Index + 1 >= m_Plugin->m_MultiParameters.GetCount()) return nullptr;
  return m_Plugin->m_MultiParameters[m_Index + 1];
}

bool MAudioPlugin::MMultiParameter::IsXYPad() const {
  return m_Mode == MMultiParameterMode::Banks && m_XYPad4Banks && m_BankCount >= 3 && GetSuccessor();
}

bool MAudioPlugin::MMultiParameter::Process(char notify, char immediate) { return ProcessWith(notify, immediate, true); }

void MAudioPlugin::MMultiParameter::DriveTargets(double u) {
  if (m_Mode <= MMultiParameterMode::Trigger) {
    const bool random = m_Mode == MMultiParameterMode::Trigger && m_Randomizer;
    if (random) {
      // Only a rising edge gives new values, and none while an undo step is applied.
      const double previous = m_LastTriggerValue;
      m_LastTriggerValue = u;
      if (MAudioPluginBase::UndoInProgress.load(std::memory_order_relaxed) > 0 || previous > 0.5 || !(u > 0.5)) {
        // A run kept for targets whose edited value the draw left unset gives them that draw.
        for (int i = 0; i < m_Items.GetCount(); ++i) m_Items[i]->RetryPendingEdit();
        return;
      }
    }
    if (m_Items.GetCount() == 0) return;
    for (int i = 0; i < m_Items.GetCount(); ++i) m_Items[i]->RefreshExpressionReferences(m_Items);
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      MMultiParameterItem& item = *m_Items[i];
      if (!item.m_ParameterEnabled) continue;
      const double v = std::clamp(random ? NextRandom() : u, 0.0, 1.0);
      const MParameterAccess& range = i > 0 && item.m_UseFirstRange ? *m_Items[0] : item;
      item.MapMacroValue(v, range);
    }
  } else if (m_Mode == MMultiParameterMode::Banks && IsXYPad()) {
    const int n = std::clamp(m_BankCount, 1, kMaxBankCount);
    double weights[kMaxBankCount];
    const MVector2DT<double> point(m_Parameter.GetProcessing(), 1.0 - GetSuccessor()->m_Parameter.GetProcessing());
    MXYPadCorners::GetCornerWeights(n, point, weights, nullptr, m_XYRatioPower);
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      MMultiParameterItem& item = *m_Items[i];
      if (!item.m_ParameterEnabled) continue;
      double v = 0;
      for (int k = 0; k < n; ++k) v += item.GetBankValue(k) * weights[k];
      if (m_BankValuePower != 1.0) v = std::pow(v, m_BankValuePower);
      if (item.m_ShapeEnabled) v = item.GetShapeValue(v);
      item.DriveTarget(v);
    }
  } else if (m_Mode == MMultiParameterMode::Banks) {
    const int n = std::clamp(m_BankCount, 1, kMaxBankCount);
    const double a = u * (m_CyclicMode ? n : n - 1);
    const int lower = static_cast<int>(a);
    // Halfway between two banks the even one, as the bank name shows it and a stepped
    // control's value steps.
    const int nearest = static_cast<int>(std::nearbyint(a));
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      MMultiParameterItem& item = *m_Items[i];
      if (item.m_ParameterEnabled) item.DriveTarget(GetValueInBanksMode(item, lower, a - lower, nearest));
    }
  }
}

bool MAudioPlugin::MMultiParameter::ProcessWith(char notify, char immediate, bool wait) {
  int32_t expected = 0;
  if (!m_Busy.compare_exchange_strong(expected, 1)) {
    if (!wait) KeepRun();
    return false;
  }
  struct Release {
    std::atomic<int32_t>& busy;
    ~Release() { busy.store(0); }
  } release{m_Busy};
  if (m_Mode == MMultiParameterMode::Meter || (!m_Enabled.IsOn() && !m_FuncDisabled)) {
    m_RunPending.store(false, std::memory_order_relaxed);
    return false;
  }

  MMultiParameter* pad = nullptr;
  if (m_Plugin && m_Index > 0 && m_Index - 1 < m_Plugin->m_MultiParameters.GetCount()) {
    MMultiParameter* previous = m_Plugin->m_MultiParameters[m_Index - 1];
    if (previous != this && previous->IsXYPad() && previous->GetSuccessor() == this) pad = previous;
  }
  if (pad) {
    // The Y axis of an XY pad: the X axis drives the targets.
    if (!pad->ProcessWith(0, immediate, wait) && !wait) return false;
    m_RunPending.store(false, std::memory_order_relaxed);
    MRelaxedStore(m_CurrentValue, m_Parameter.GetProcessing());
    // The X axis drives the pad's targets: a restart runs it through this one again.
    MRelaxedStore(m_DrivenValue, std::numeric_limits<double>::quiet_NaN());
    m_RestartPending.store(false, std::memory_order_relaxed);
  } else {
    // Both locks first, so that a run the audio thread cannot enter changes nothing.
    Entered processing(m_Plugin ? &m_Plugin->GetProcessingLock() : nullptr, wait);
    Entered list(processing.IsHeld() ? &m_ListLock : nullptr, wait);
    if (!processing.IsHeld() || !list.IsHeld()) {
      KeepRun();
      return false;
    }
    m_RunPending.store(false, std::memory_order_relaxed);
    double u = 0;
    const double p = m_Parameter.GetProcessing();
    // The targets get what the value gives at rest (no glide or travel under way).
    bool atRest = false;
    const auto travelled = [&] {
      atRest = !m_TransitionRunning && MRelaxedLoad(m_SwitchPosition) == (p >= 0.5 ? 1.0 : 0.0);
      return MRelaxedLoad(m_SwitchPosition);
    };
    switch (m_Mode) {
      case MMultiParameterMode::Normal:
      case MMultiParameterMode::Banks:
        if (immediate || std::fabs(m_CurrentValue - p) < 1e-10 || !(GetSpeed() > 1e-10))
          MRelaxedStore(m_CurrentValue, p);
        u = m_CurrentValue;
        atRest = u == p;
        break;
      case MMultiParameterMode::Trigger:
        u = travelled();
        break;
      case MMultiParameterMode::Switch:
        if (GetSwitchTime() > 1e-10) {
          u = travelled();
        } else {
          // The value the block hears: the edited one may still wait for the main thread
          // (a host change handed over), and nothing drives the targets again once it
          // gets there, as its processing value is set already.
          u = p;
          atRest = true;
        }
        break;
      default:
        break;
    }
    MRelaxedStore(m_DrivenValue, atRest ? p : std::numeric_limits<double>::quiet_NaN());
    const int steps = GetStepCount();
    if (steps >= 2 && IsStepped()) u = std::nearbyint(u * (steps - 1)) / (steps - 1);
    DriveTargets(u);
    // The targets have what a restart left or what followed it.
    m_RestartPending.store(false, std::memory_order_relaxed);
    for (int i = 0; i < m_Items.GetCount(); ++i)
      if (m_Items[i]->m_EditPending) {
        KeepRun();
        break;
      }
  }
  if (notify) m_Parameter.NotifyChanged(1, 0, 1);
  // The audio thread's update of the editors never waits: a refused one, like a target
  // whose edited value could not be set, runs again in the next block.
  if (wait) m_Parameter.m_OnEdited.ExecuteOnceNoCheck(MEventProcessor::Global, SenderOf(m_Parameter));
  else if (!MEventGate::Post(m_Parameter.m_OnEdited, SenderOf(m_Parameter))) KeepRun();
  // The audio thread only tries the dependents' lock too (a list being changed elsewhere
  // skips the dependents of this run).
  struct Dependents {
    OSSpinLock* lock;
    bool held;
    ~Dependents() {
      if (held) OSSpinLockUnlock(lock);
    }
  } dependents{&m_DependentsLock, wait ? (OSSpinLockLock(&m_DependentsLock), true) : OSSpinLockTry(&m_DependentsLock)};
  for (int i = 0; dependents.held && i < m_Dependents.GetCount(); ++i) {
    const int index = m_Dependents[i];
    if (m_Plugin && index >= 0 && index < m_Plugin->m_MultiParameters.GetCount())
      m_Plugin->m_MultiParameters[index]->ProcessWith(0, 0, wait);
  }
  return true;
}

void MAudioPlugin::MMultiParameter::ProcessBeforeAudioProcessing(int samples) {
  if (m_Mode == MMultiParameterMode::Meter) return;
  // Never waits: while another thread holds either lock, the glide and the transition
  // stay where they are and move on in the next block.
  Entered processing(m_Plugin ? &m_Plugin->GetProcessingLock() : nullptr, false);
  if (!processing.IsHeld()) return;
  Entered list(&m_ListLock, false);
  if (!list.IsHeld()) return;
  const double rate = m_Plugin ? m_Plugin->m_SampleRate : 0.0;
  const double p = m_Parameter.GetProcessing();
  // A block steps every macro control once one of them has work. One without any (no
  // transition, no glide, no kept run) would only drive its targets with what they hold and
  // queue its editors' news again: left alone, so that the news of those that moved finds
  // room in the main thread's queue, which the first ones' repeated news would fill each
  // block and keep the later ones' kept runs waiting for ever.
  const bool glides = (m_Mode == MMultiParameterMode::Normal || m_Mode == MMultiParameterMode::Banks) &&
                      std::fabs(m_CurrentValue - p) >= 1e-10;
  if (!m_TransitionRunning && !glides && !m_RunPending.load(std::memory_order_relaxed)) return;
  if (m_TransitionRunning) {
    // The host's main thread may set the position of a switch without transition time
    // (MParameterMultiParameter::SetParameterEdited): relaxed atomic access on both sides.
    const double position = MRelaxedLoad(m_SwitchPosition) +
                            samples * m_TransitionDirection / std::max(rate * GetSwitchTime(), 1e-10);
    MRelaxedStore(m_SwitchPosition, std::clamp(position, 0.0, 1.0));
    if (position < 0) {
      m_TransitionRunning = false;
    } else if (position > 1) {
      if (m_Mode == MMultiParameterMode::Trigger) {
        m_TransitionDirection = -m_TransitionDirection;
        SetValue(0.0);
      } else {
        m_TransitionRunning = false;
      }
    }
  } else if (glides) {
    const double speed = GetSpeed();
    if (speed > 1e-10 && rate > 0) {
      const double step = samples / (speed * rate);
      MRelaxedStore(m_CurrentValue,
                    m_CurrentValue < p ? std::min(p, m_CurrentValue + step) : std::max(p, m_CurrentValue - step));
    }
  }
  // The locks are held here, so the run re-enters them at once.
  if (!ProcessWith(0, 0, false) && !MEventGate::Post(m_Parameter.m_OnEdited, SenderOf(m_Parameter))) KeepRun();
}

void MAudioPlugin::MMultiParameter::ProcessRestart() {
  if (!m_RestartPending.load(std::memory_order_relaxed) || m_Mode == MMultiParameterMode::Meter) return;
  Entered processing(m_Plugin ? &m_Plugin->GetProcessingLock() : nullptr, false);
  Entered list(processing.IsHeld() ? &m_ListLock : nullptr, false);
  if (!processing.IsHeld() || !list.IsHeld()) {
    // Never dropped: the next block tries again.
    if (m_Plugin) m_Plugin->m_ModulationRunKept.store(true, std::memory_order_relaxed);
    return;
  }
  m_RestartPending.store(false, std::memory_order_relaxed);
  // Targets last driven with the value at rest hold it already. The others get what the
  // restart left (a change since then glides or travels on from there, as any change
  // does). A run that cannot enter keeps itself for the next block; one switched off drives
  // nothing.
  if (!(MRelaxedLoad(m_DrivenValue) == m_Parameter.GetProcessing())) ProcessWith(0, 0, false);
}

bool MAudioPlugin::MMultiParameter::RequiresSwitchProcessing() {
  switch (m_Mode) {
    case MMultiParameterMode::Switch:
    case MMultiParameterMode::Trigger: {
      const bool on = m_TransitionRunning ? m_TransitionDirection > 0 : MRelaxedLoad(m_SwitchPosition) >= 0.5;
      const bool valueOn = m_Parameter.GetProcessing() >= 0.5;
      if (on != valueOn) {
        m_TransitionRunning = true;
        // Towards the value the block hears: the edited value may still wait for the main
        // thread (a host change handed over), and would turn the switch the other way.
        const bool up = valueOn;
        m_TransitionDirection = up ? 1.0 : -1.0;
        SetValue(up ? 1.0 : 0.0);
      }
      return m_TransitionRunning || m_RunPending.load(std::memory_order_relaxed);
    }
    default:
      return false;
  }
}

void MAudioPlugin::MMultiParameter::ProcessMeterValue(int) {
  // The list only tried: a block that finds it held elsewhere shows the last value.
  Entered list(&m_ListLock, false);
  if (!list.IsHeld()) return;
  MMultiParameterItem* first = nullptr;
  for (int i = 0; i < m_Items.GetCount() && !first; ++i)
    if (m_Items[i]->m_ParameterEnabled) first = m_Items[i];
  if (!first) return;
  first->RefreshExpressionReferences(m_Items);
  MParameter* target = first->GetTarget();
  double v = target ? target->GetParameterEdited() : 0.0;
  if (!first->m_ParameterExpressionPostProcess) v = first->ApplyExpression(v);
  // The target's place within the item's Value..MaxValue window.
  const double low = first->GetRangeProcessing(MMultiParameterItem::kValuePart);
  const double window = first->GetRangeProcessing(MMultiParameterItem::kMaxValuePart) - low;
  double f = window != 0 ? (v - low) / window : 0.0;
  f = f >= 0.0 ? std::min(f, 1.0) : 0.0;
  if (first->m_ParameterExpressionPostProcess) f = first->ApplyExpression(f);
  SetValue(f);
  // Every block reads the meter again: a refused update is left to the next.
  MEventGate::Post(m_Parameter.m_OnEdited, SenderOf(m_Parameter));
}

bool MAudioPlugin::MMultiParameter::NeedsBlockProcessing() {
  if (m_Items.GetCount() == 0) return false;
  switch (m_Mode) {
    case MMultiParameterMode::Normal:
    case MMultiParameterMode::Banks:
      return GetSpeed() > 1e-10;
    case MMultiParameterMode::Switch:
      return GetSwitchTime() > 1e-10;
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

namespace {

void Trim(MStringT<60>& text) {
  MStringT<60>::CutOffClassificators::Whitespace blanks;
  text.CutOffFromBeginningT(blanks);
  text.CutOffFromEndT(blanks);
}

// The same for a small text; it is written only when something was cut, so a trimmed text
// keeps its block.
void Trim(MStringT<4>& text) {
  MStringT<60> trimmed(text);
  Trim(trimmed);
  if (trimmed.GetLength() != text.GetLength()) text = trimmed;
}

// A colour word (0xAABBGGRR) stored as its "RRGGBBAA" text, written when it is not the unset
// grey 0x808080; a missing key loads the unset grey.
void StoreColor(MXmlStore& store, const char* key, uint32_t& color) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (color != 0x808080u) store.m_Item->SetAttribute(name, MVariant(MColor::FromWord(color).GetString()));
    return;
  }
  if (!store.m_Item->HasAttribute(name)) {
    color = 0x808080u;
    return;
  }
  MColor parsed;
  parsed.ParseString(store.m_Item->GetAttribute().GetString());
  color = parsed.GetWord();
}

// The editor mode of items older than "GUIEditorMode2".
int32_t OlderEditorMode(MXmlItem& item, bool sameRow) {
  using Mode = MAudioPlugin::MMultiParameter::MMultiParameterEditorMode;
  if (item.HasAttribute(MStringAndHashT<24>(MStringT<60>("GUIEditorMode")))) {
    const MStringT<60> text = item.GetAttribute().GetString();
    if (text.IsEmpty()) return Mode::Normal;
    if (text.GetLength() >= 2 && text[0] == 'X' && text[1] == 'Y') {
      const MStringT<60> big("XY-pad big");
      const int n = std::min(text.GetLength(), 10);
      return MStringT<60>::CompareStringsCS(text, 0, big.GetSubString(0, n), 0, 2147483647) == 0 ? Mode::XYPad3
                                                                                                 : Mode::XYPad1;
    }
    const int mode = MKeywords::MMultiParameterEditorMode::ParseString(text);
    return mode >= 0 && mode < Mode::Count ? mode : Mode::Normal;
  }
  bool big = !sameRow;
  bool checkBoxes = false;
  MXmlStore reading(0, &item);
  MStoreAttribute(reading, "GUISize", big, !sameRow);
  MStoreAttribute(reading, "GUICheckBoxes", checkBoxes, false);
  return checkBoxes ? Mode::CheckBoxes : (big ? Mode::Big : Mode::Normal);
}

}  // namespace

void MAudioPlugin::MMultiParameter::StoreSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  MXmlItem& item = *store.m_Item;
  const bool sameRow = m_Plugin->m_Features.m_MultiParameterSameRow;
  // Names, group and info are stored as given and kept trimmed.
  MStoreAttribute(store, "Name", m_Name, 0);
  Trim(m_Name);
  m_Enabled.StoreValue(store, MStringT<60>("GUIEnabled"), 1);
  MStoreAttribute(store, "Group", m_Group, 0);
  Trim(m_Group);
  MStoreAttribute(store, "Info", m_Info, 0);
  Trim(m_Info);
  MStoreEnumName(store, "Mode", m_Mode, MMultiParameterMode::Names, MMultiParameterMode::Count, 0, 0);
  if (m_Mode == MMultiParameterMode::Trigger) {
    MStoreAttribute(store, "Randomizer", m_Randomizer, false);
    MStoreAttribute(store, "ActLikeRandomizer", m_ActLikeRandomizer, false);
  } else {
    m_Randomizer = false;
    m_ActLikeRandomizer = false;
  }
  if (m_Mode == MMultiParameterMode::Banks) {
    MStoreAttribute(store, "XYPad4Banks", m_XYPad4Banks, false);
    MStoreAttribute(store, "BankValuePower", m_BankValuePower, 1.0);
    MStoreAttribute(store, "XYRatioPower", m_XYRatioPower, 3.0);
  } else {
    m_XYPad4Banks = false;
    m_XYRatioPower = 3;
    m_BankValuePower = 1;
  }
  MStoreEnumName(store, "ValueMode", m_ValueMode, MMultiParameterValueMode::Names, MMultiParameterValueMode::Count, 0, 0);
  MStoreAttribute(store, "MinIsOff", m_MinIsOff, false);
  MStoreAttribute(store, "MaxIsOff", m_MaxIsOff, false);
  MStoreAttribute(store, "OriginIsOff", m_OriginIsOff, false);
  if (m_ValueMode == MMultiParameterValueMode::Count - 1) {
    MStoreAttribute(store, "VMExpression", m_VMExpression, 0);
    MStoreAttribute(store, "VMExpressionToValue", m_VMExpressionToValue, 0);
  } else {
    m_VMExpression = MStringT<60>();
    m_VMExpressionToValue = MStringT<60>();
  }
  StoreTiming(store);
  MStoreAttribute(store, "DefaultValue", m_DefaultValue, 0.5);
  MStoreAttribute(store, "Origin", m_Origin, 0.0);
  m_Parameter.m_Value.m_Default = std::clamp(m_DefaultValue, m_Minimum, m_Maximum);
  m_Parameter.m_Value.m_Origin = m_Origin;
  m_Parameter.StoreValue(store, MStringT<60>("Value"), m_DefaultValue);
  if (!saving) MRelaxedStore(m_DrivenValue, m_Parameter.GetProcessing());
  if (saving || item.HasAttribute(MStringAndHashT<24>(MStringT<60>("GUIEditorMode2"))))
    MStoreEnumName(store, "GUIEditorMode2", m_GUIEditorMode2, MMultiParameterEditorMode::Names,
                   MMultiParameterEditorMode::Count, 0, 0);
  else
    m_GUIEditorMode2 = OlderEditorMode(item, sameRow);
  // Always written; a missing key takes the plug-in's same-row default.
  if (saving)
    item.SetAttribute("GUISameRow", MVariant(static_cast<int8_t>(m_GUISameRow ? 1 : 0)));
  else
    MStoreAttribute(store, "GUISameRow", m_GUISameRow, sameRow);
  MStoreAttribute(store, "GUISeparateCollapse", m_GUISeparateCollapse, false);
  m_Visible.StoreValue(store, MStringT<60>("GUIVisible"), 1);
  MStoreAttribute(store, "GUICollapsed", m_GUICollapsed, false);
  MStoreAttribute(store, "GUIResizable", m_GUIResizable, true);
  MStoreAttribute(store, "GUIResizableY", m_GUIResizableY, false);
  MStoreAttribute(store, "GUIShowName", m_GUIShowName, true);
  MStoreAttribute(store, "GUIAllowSteppedContinous", m_GUIAllowSteppedContinous, false);
  MStoreAttribute(store, "GUIFineControl", m_GUIFineControl, false);
  MStoreAttribute(store, "GUIAdvanced", m_GUIAdvanced, false);
  UpdateSteps();
  MStoreAttribute(store, "GUIRandomizable", m_GUIRandomizable, true);
  MStoreAttribute(store, "GUIFuncDisabled", m_FuncDisabled, false);
  MStoreAttribute(store, "MachineLearningEnable", m_MachineLearningEnable, true);
  MStoreAttribute(store, "Storable", m_Storable, true);
  MStoreAttribute(store, "StorableInPresets", m_StorableInPresets, true);
  MStoreAttribute(store, "ControlsMPs", m_ControlsMPs, false);
  MStoreAttribute(store, "GenerateDoc", m_GenerateDoc, true);
  if (saving) {
    // A colour without alpha is the unset grey, never written.
    if ((m_GUIColor >> 24) == 0) m_GUIColor = 0x808080u;
    if ((m_GUIGroupColor >> 24) == 0) m_GUIGroupColor = 0x808080u;
  }
  StoreColor(store, "GUIColor", m_GUIColor);
  StoreColor(store, "GUIGroupColor", m_GUIGroupColor);
  // Only a group with a tab part ("Tab#Group") remembers its tab.
  if (m_Group.SearchCST(MStringT<60>("#"), 0) >= 1) MStoreAttribute(store, "GUISelectedTab", m_GUISelectedTab, 0);
  if (!saving || m_GUIPanelType != MMultiParameterPanelType::Panel1)
    MStoreEnumName(store, "GUIPanelType", m_GUIPanelType, MMultiParameterPanelType::Names,
                   MMultiParameterPanelType::Count, 0, 0);
  if (m_Mode == MMultiParameterMode::Banks || m_Mode == MMultiParameterMode::Meter) {
    MStoreAttribute(store, "BankCount", m_BankCount, 4);
    // The items hold 128 bank values (and one more for interpolation); the names follow.
    UpdateBankNames();
    MStoreAttribute(store, "CyclicMode", m_CyclicMode, false);
    for (int i = 0; i < m_BankCount; ++i) {
      MStringT<60> number;
      number.InitializeInt(i, 10, 0, MChar(' '));
      MStringT<60> name("BankName");
      name << number;
      MStringT<60> check("BankNameCheck");
      check << number;
      MStoreAttribute(store, name, m_BankName[i], 0);
      MStoreAttribute(store, check, m_BankNameCheck[i], 0);
    }
  } else if (!saving) {
    SetUndefinedBanks();
  }
  MStoreAttribute(store, "ParameterRangesEnabled", m_ParameterRangesEnabled, true);
  if (!saving && m_ParameterRangesEnabled && !item.HasSubItem(MStringT<60>("Parameter"))) m_ParameterRangesEnabled = false;
}

void MAudioPlugin::MMultiParameter::StoreParameters(MXmlStore& store) {
  StoreParameterList(store);
  if (!store.IsSaving()) Initialize();
}

MStringT<60> MAudioPlugin::MMultiParameter::GetValueAttributeName() const {
  MStringT<60> name;
  name.InitializeInt(static_cast<long long>(m_Index) + 1, 10, 0, MChar(' '));
  return name;
}

void MAudioPlugin::MMultiParameter::SaveValue(MXmlItem& item, char inPreset) {
  if (!(inPreset ? m_StorableInPresets : m_Storable)) return;
  MStringT<60> text;
  text.InitializeFloat(GetEditedRatio(), 10);
  item.SetAttribute(MStringAndHashT<24>(GetValueAttributeName()), MVariant(text));
}

void MAudioPlugin::MMultiParameter::LoadValue(MXmlItem& item, MStaticList<double, 0>* values, char inPreset) {
  // A control the editor's lock switch holds keeps its value.
  if (m_LockLink && *m_LockLink) return;
  if (!(inPreset ? m_StorableInPresets : m_Storable)) return;
  if (item.HasAttribute(MStringAndHashT<24>(GetValueAttributeName()))) {
    const double v = item.GetAttribute().GetDouble();
    m_Parameter.SetParameterProcessing(v);
    m_Parameter.SetParameterEdited(v);
  } else {
    m_Parameter.LoadValue(m_DefaultValue);
  }
  if (values && m_Index >= 0) {
    if (values->GetCount() <= m_Index) values->AddMultiple(m_Index + 1 - values->GetCount(), 0.0);
    (*values)[m_Index] = GetEditedRatio();
  }
  if (!(m_Mode == MMultiParameterMode::Trigger && m_Randomizer)) Process(0, 1);
}
