/*
 * Maps modulator and macro control values onto a target parameter. A value passes an optional
 * curve, for macro controls also an optional formula, then a range mode, and DriveTarget hands the
 * result to the target; if the edited value cannot be set at that moment, RetryPendingEdit
 * delivers it later. Range parameters and curves are made on first request and published through
 * atomic pointers; until then plain numbers and one shared straight line serve the readers. Store
 * loads and saves the settings and resolves the target's name to the index that the driving
 * methods use.
 */
#include "modulation/MParameterAccess.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameter.h"
#include "plugin/MEventGate.h"
#include "plugin/MProcessingSide.h"

namespace {

// Whether two texts hold the same units, exactly (no folding of case or diacritics).
template <int N, int M>
bool SameUnits(const MStringT<N>& a, const MStringT<M>& b) {
  // Equal lengths are checked first, so the loop below cannot run past the end of either text.
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (static_cast<unsigned short>(a[i]) != static_cast<unsigned short>(b[i])) return false;
  return true;
}

}  // namespace

// ---- Range modes ---------------------------------------------------------------------------------

double MRangeMode::GetValue(double v, double b, double m, double d, int mode, bool invert) {
  // v runs from -1 to 1 and h is the same position as 0..1. Negating v before h is derived inverts
  // both forms at once: v = 0.5 becomes -0.5, and h falls from 0.75 to 0.25.
  if (invert) v = -v;
  const double h = (v + 1.0) * 0.5;
  double y;
  switch (static_cast<unsigned>(mode)) {
    case kAroundBase:
      // The swing is cut to the nearer end so that it stays symmetric about the base: b = 0.2 with
      // d = 1 gives a half swing of 0.2, so y covers 0..0.4.
      y = b + v * std::min({b, 1.0 - b, d * 0.5});
      break;
    case kAroundCentre: {
      // Here the width is kept and the centre gives way: b = 0.2 with d = 0.6 moves the centre to
      // 0.3, so y covers 0..0.6.
      const double c = std::max(d * 0.5, std::min(1.0 - d * 0.5, b));
      y = c + v * d * 0.5;
      break;
    }
    case kUpward:
      // The base is the lowest point, reached at v = -1: b = 0.7 with d = 0.5 leaves room for 0.3,
      // so y covers 0.7..1.
      y = b + h * std::min(d, 1.0 - b);
      break;
    case kDownward:
      // The base is the highest point, also reached at v = -1, so a rising modulator lowers the
      // target: b = 0.7 with d = 0.5 runs from 0.7 down to 0.2.
      y = b - h * std::min(d, b);
      break;
    case kBaseToMax:
      // The width d plays no part. m may lie below b, and the sweep then runs downward: b = 0.8, m
      // = 0.3 and h = 0.5 give 0.55.
      y = b + h * (m - b);
      break;
    default:
      // A mode outside the five cases, negative ones included, holds the target at its base value
      // whatever the modulator does.
      y = b;
      break;
  }
  // With b, m and d in 0..1 and v in -1..1 the cases already stay in range, so this trims just
  // rounding overshoot; other inputs are cut here.
  y = std::min(y, 1.0);
  return std::max(y, 0.0);
}

// ---- Store helpers ---------------------------------------------------------------------------------

void MStoreAttribute(MXmlStore& store, const char* key, bool& value, bool fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    // A value equal to the fallback is left out of the file. Loading has to pass the same fallback
    // as saving did, or the omitted value comes back as a different one.
    if (value != fallback) store.m_Item->SetAttribute(name, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  // GetAttribute takes no name: it relies on the HasAttribute call directly before it, so the two
  // must stay together in this order.
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetInt32() != 0 : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, int32_t& value, int32_t fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != fallback) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetInt32() : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, double& value, double fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    // Differences below 1e-10 count as none; such a value is not written and reloads as exactly
    // the fallback.
    if (std::fabs(value - fallback) >= 1e-10) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetDouble() : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, MStringT<60>& value, char always) {
  MStoreAttribute(store, MStringT<60>(key), value, always);
}

void MStoreAttribute(MXmlStore& store, const MStringT<60>& key, MStringT<60>& value, char always) {
  const MStringAndHashT<24> name{key};
  if (store.IsSaving()) {
    // An omitted empty text reloads as empty anyway, so always affects what stands in the file and
    // not what a load gives.
    if (always || !value.IsEmpty()) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetString() : MStringT<60>();
}

void MStoreAttribute(MXmlStore& store, const char* key, MStringT<4>& value, char always) {
  MStoreAttribute(store, MStringT<60>(key), value, always);
}

void MStoreAttribute(MXmlStore& store, const MStringT<60>& key, MStringT<4>& value, char always) {
  // The short text goes through the longer type and is copied back on loading alone, so saving
  // leaves the caller's value untouched.
  MStringT<60> text(value);
  MStoreAttribute(store, key, text, always);
  if (!store.IsSaving()) value = text;
}

void MStoreEnumName(MXmlStore& store, const char* key, int32_t& value, const char* const* names, int count,
                    int32_t fallbackOnMissing, int32_t fallbackOnUnknown) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    // An index outside the list is saved as the first name, so names must hold at least one entry.
    const int index = value >= 0 && value < count ? value : 0;
    store.m_Item->SetAttribute(name, MVariant(names[index]));
    return;
  }
  if (!store.m_Item->HasAttribute(name)) {
    value = fallbackOnMissing;
    return;
  }
  const MStringT<60> text = store.m_Item->GetAttribute().GetString();
  // Set before the search, so that an empty text and a name not in the list both end with this
  // fallback; an absent attribute has its own, handled above.
  value = fallbackOnUnknown;
  if (text.IsEmpty()) return;
  for (int i = 0; i < count; ++i) {
    const MStringT<60> candidate(names[i]);
    if (candidate.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(candidate, 0, text, 0, 2147483647) == 0) {
      value = i;
      return;
    }
  }
}

// ---- The mapping item ------------------------------------------------------------------------------

int MFindParameterByID(MAudioPlugin& plugin, const MStringT<60>& identifier) {
  // A linear walk over the registry with a text comparison per entry. The first match wins and -1
  // means none, so callers should keep the index instead of searching repeatedly.
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) {
    const MStringT<60> id = plugin.GetParameterID(i);
    if (id.GetLength() == identifier.GetLength() && MStringT<60>::CompareStringsCS(id, 0, identifier, 0, 2147483647) == 0)
      return i;
  }
  return -1;
}

MAudioPlugin::MParameterAccess::MParameterAccess(MAudioPlugin* plugin) : m_Plugin(plugin) {
  // Made here, on the main thread, so that the audio side's first read never allocates.
  StraightLine();
}

MAudioPlugin::MParameterAccess::~MParameterAccess() {
  delete m_Expression;
  m_Expression = nullptr;
  delete m_Curve.load(std::memory_order_acquire);
  delete m_RangeParameters.load(std::memory_order_acquire);
}

// The proxies receive the address of the item's index, not its value, so a later
// UpdateParameterAssociation reaches them without a call. The item therefore has to stay at its
// address while they exist.
MAudioPlugin::MParameterAccess::RangeParameters::RangeParameters(MParameterAccess& owner)
    : m_Value(owner.m_Plugin, &owner.m_ParameterIndex),
      m_MaxValue(owner.m_Plugin, &owner.m_ParameterIndex),
      m_Range(MTypeStorage<double, double>(1.0), 0.0, 1.0) {
  m_Value.SetUp(MStringT<60>("Value"), 0.0);
  m_MaxValue.SetUp(MStringT<60>("MaxValue"), 1.0);
  m_Range.SetD(nullptr, "Range", "~", "");
  m_Value.m_ProxyLock = owner.m_ProxyLock;
  m_MaxValue.m_ProxyLock = owner.m_ProxyLock;
  // Takes over the plain numbers before the object is published, so readers that switch from the
  // array to the parameters see no jump.
  MSetParameterQuietly(m_Value, owner.m_RangeValues[kValuePart]);
  MSetParameterQuietly(m_MaxValue, owner.m_RangeValues[kMaxValuePart]);
  MSetParameterQuietly(m_Range, owner.m_RangeValues[kRangePart]);
}

MAudioPlugin::MParameterAccess::RangeParameters& MAudioPlugin::MParameterAccess::MadeRangeParameters() {
  // No lock guards the creation, so first requests must not come from two threads at once. Readers
  // may run alongside: the release store pairs with their acquire loads, and whoever sees the
  // pointer also sees the finished object.
  if (RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire)) return *parameters;
  auto* parameters = new RangeParameters(*this);
  m_RangeParameters.store(parameters, std::memory_order_release);
  return *parameters;
}

MParameterTextProxy_FromAudioPlugin& MAudioPlugin::MParameterAccess::GetValueParameter() {
  return MadeRangeParameters().m_Value;
}

MParameterTextProxy_FromAudioPlugin& MAudioPlugin::MParameterAccess::GetMaxValueParameter() {
  return MadeRangeParameters().m_MaxValue;
}

MParameterDoubleT<MValuePercents, double>& MAudioPlugin::MParameterAccess::GetRangeParameter() {
  return MadeRangeParameters().m_Range;
}

MParameter& MAudioPlugin::MParameterAccess::GetRangePartParameter(int part) {
  RangeParameters& parameters = MadeRangeParameters();
  if (part == kValuePart) return parameters.m_Value;
  if (part == kMaxValuePart) return parameters.m_MaxValue;
  return parameters.m_Range;
}

MParameter* MAudioPlugin::MParameterAccess::FindRangePartParameter(int part) const {
  RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire);
  // Null tells the caller that the parameters have not been made; unlike GetRangePartParameter,
  // this lookup does not create them.
  if (!parameters) return nullptr;
  switch (part) {
    case kValuePart:
      return &parameters->m_Value;
    case kMaxValuePart:
      return &parameters->m_MaxValue;
    case kRangePart:
      return &parameters->m_Range;
    default:
      return nullptr;
  }
}

double MAudioPlugin::MParameterAccess::GetRangeEdited(int part) const {
  const RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire);
  // Before the parameters exist, edited and processing value are the same number, so
  // GetRangeProcessing falls back to the same array.
  if (!parameters) return m_RangeValues[part];
  if (part == kValuePart) return parameters->m_Value.GetEdited();
  if (part == kMaxValuePart) return parameters->m_MaxValue.GetEdited();
  return parameters->m_Range.GetEdited();
}

double MAudioPlugin::MParameterAccess::GetRangeProcessing(int part) const {
  const RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire);
  if (!parameters) return m_RangeValues[part];
  if (part == kValuePart) return parameters->m_Value.GetProcessing();
  if (part == kMaxValuePart) return parameters->m_MaxValue.GetProcessing();
  return parameters->m_Range.GetProcessing();
}

void MAudioPlugin::MParameterAccess::SetRangeQuietly(int part, double x) {
  // Once made, the parameters alone hold the values. The array is not updated any more and must
  // not be read as current.
  if (RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire)) {
    if (part == kValuePart) MSetParameterQuietly(parameters->m_Value, x);
    else if (part == kMaxValuePart) MSetParameterQuietly(parameters->m_MaxValue, x);
    else MSetParameterQuietly(parameters->m_Range, x);
    return;
  }
  // Clamped as the parameters clamp (0..1; NaN takes the maximum).
  if (!(x <= 1.0)) x = 1.0;
  if (x < 0.0) x = 0.0;
  m_RangeValues[part] = x;
}

void MAudioPlugin::MParameterAccess::StoreRangePart(MXmlStore& store, int part, const char* key, double fallback) {
  if (RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire)) {
    const MStringT<60> name(key);
    if (part == kValuePart) parameters->m_Value.StoreValue(store, name, fallback);
    else if (part == kMaxValuePart) parameters->m_MaxValue.StoreValue(store, name, fallback);
    else parameters->m_Range.StoreValue(store, name, fallback);
    return;
  }
  // What the parameters' StoreValue does with the same range and no transformation.
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    const double value = m_RangeValues[part];
    if (std::fabs(value - fallback) >= 1e-10) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  // Goes through the clamping setter, so a stored 1.4 loads as 1.
  SetRangeQuietly(part, store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetDouble() : fallback);
}

MAudioPlugin::MParameterAccess::Curve::Curve() {
  // Compiled at once, so that a new curve can be evaluated before anyone edits its points.
  m_Shape.AddEnvelopePoints(0.0, 1.0);
  m_Computer.Initialize(m_Shape, 1, 1);
}

const MAudioPlugin::MParameterAccess::Curve& MAudioPlugin::MParameterAccess::StraightLine() {
  // Built once, on the first call, and shared by the items that have no curve of their own. It is
  // const because several threads may read it at the same time.
  static const Curve line;
  return line;
}

double MAudioPlugin::MParameterAccess::StraightLineAt(double x) {
  // Searches from the first segment and stores no position, since the line is shared; MEvaluateAt
  // would write its cursor into it. An x beyond the last end is read from the last segment.
  const auto& segments = StraightLine().m_Computer.Segments;
  const int last = segments.GetCount() - 1;
  if (last < 0) return 0;
  int segment = 0;
  while (segment < last && segments[segment].GetEnd() <= x) ++segment;
  return segments[segment].Get(x);
}

MAudioPlugin::MParameterAccess::Curve& MAudioPlugin::MParameterAccess::MadeCurve() {
  if (Curve* curve = m_Curve.load(std::memory_order_acquire)) return *curve;
  // A new curve starts as the same straight line that stood in for it, so publishing it leaves the
  // mapping as it was until its points change.
  auto* curve = new Curve;
  m_Curve.store(curve, std::memory_order_release);
  return *curve;
}

MEnvelope& MAudioPlugin::MParameterAccess::GetShape() { return MadeCurve().m_Shape; }

MEnvelopeComputer& MAudioPlugin::MParameterAccess::GetShapeComputer() { return MadeCurve().m_Computer; }

void MAudioPlugin::MParameterAccess::CompileShape() {
  Curve& curve = MadeCurve();
  // The computer holds a compiled form of the shape. Changes made through GetShape have no effect
  // on the mapping until this has run.
  curve.m_Computer.Initialize(curve.m_Shape, 1, 1);
}

void MAudioPlugin::MParameterAccess::Bind(MAudioPlugin* plugin) {
  // The stored index still refers to the previous plug-in's registry, so
  // UpdateParameterAssociation has to follow. m_Range is not tied to a plug-in and needs no
  // change; parameters made later take m_Plugin from here.
  m_Plugin = plugin;
  if (RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire)) {
    parameters->m_Value.m_Plugin = plugin;
    parameters->m_MaxValue.m_Plugin = plugin;
  }
}

void MAudioPlugin::MParameterAccess::BindProxyLock(MSynchronizer* lock) {
  // Kept in the item as well, because range parameters made later copy it from there.
  m_ProxyLock = lock;
  if (RangeParameters* parameters = m_RangeParameters.load(std::memory_order_acquire)) {
    parameters->m_Value.m_ProxyLock = lock;
    parameters->m_MaxValue.m_ProxyLock = lock;
  }
}

bool MAudioPlugin::MParameterAccess::UpdateParameterAssociation() {
  // Index 0 is itself a valid index, so the cleared switch, not the index, marks the item as
  // unused. The false result makes a loading Store stop.
  if (m_ParameterName.IsEmpty()) {
    m_ParameterEnabled = false;
    m_ParameterIndex = 0;
    return false;
  }
  if (!m_Plugin) {
    // The name is kept, so a call after Bind can still resolve it; until then the negative index
    // makes GetTarget return null.
    m_ParameterIndex = -1;
    return true;
  }
  MStringT<60> current(m_ParameterName);
  m_ParameterIndex = m_Plugin->FindParameterByLegacyID(current, &current);
  // Only a rewritten identifier is taken over: an unchanged one keeps its block.
  if (!SameUnits(current, m_ParameterName)) m_ParameterName = current;
  return true;
}

void MAudioPlugin::MParameterAccess::Store(MXmlStore& store, void*) {
  MStoreAttribute(store, "ParameterEnabled", m_ParameterEnabled, true);
  MStoreAttribute(store, "ParameterName", m_ParameterName, 1);
  // The name has to be read before this line, which looks it up. Loading an item without a name
  // ends here and leaves the remaining fields as they were; saving skips the lookup and goes on.
  if (!store.IsSaving() && !UpdateParameterAssociation()) return;
  MStoreAttribute(store, "Name", m_Name, 0);
  // Normalised values without transformation, loaded clamped into 0..1 (a missing key
  // gives the key's default, which differs from the constructed base value 0).
  StoreRangePart(store, kValuePart, "Value", 0.5);
  StoreRangePart(store, kMaxValuePart, "MaxValue", 1.0);
  StoreRangePart(store, kRangePart, "Range", 1.0);
  // "FullRange" is written in any case; a missing key reads as mode 0.
  const MStringAndHashT<24> fullRange{MStringT<60>("FullRange")};
  if (store.IsSaving()) store.m_Item->SetAttribute(fullRange, MVariant(m_FullRange));
  else m_FullRange = store.m_Item->HasAttribute(fullRange) ? store.m_Item->GetAttribute().GetInt32() : 0;
  MStoreAttribute(store, "Invert", m_Invert, false);
  MStoreAttribute(store, "UseFirstRange", m_UseFirstRange, false);
  MStoreAttribute(store, "ParameterExpressionEnabled", m_ParameterExpressionEnabled, false);
  MStoreAttribute(store, "ParameterExpressionPostProcess", m_ParameterExpressionPostProcess, false);
  const MStringAndHashT<24> expression{MStringT<60>("ParameterExpression")};
  const MStringT<60> identity("x");
  if (store.IsSaving()) {
    // The plain formula x is not written, and an absent attribute reads as x, so both directions
    // have to use the same identity text.
    if (MStringT<60>::CompareStrings(m_ParameterExpression, 0, identity, 0, 2147483647) != 0)
      store.m_Item->SetAttribute(expression, MVariant(MStringT<60>(m_ParameterExpression)));
  } else {
    m_ParameterExpression = store.m_Item->HasAttribute(expression) ? store.m_Item->GetAttribute().GetString() : identity;
  }
  // "ShapeEnabled" stands with its curve: without a "Shape" item a load leaves the switch.
  const MStringT<60> shape("Shape");
  if (store.IsSaving()) {
    MStoreAttribute(store, "ShapeEnabled", m_ShapeEnabled, false);
    if (m_ShapeEnabled) {
      MXmlStore sub(store, store.m_Item->GetSubItem(shape));
      GetShape().Store(sub, 0);
    }
    return;
  }
  if (MXmlItem* item = store.m_Item->GetExistingSubItem(shape)) {
    MStoreAttribute(store, "ShapeEnabled", m_ShapeEnabled, false);
    if (m_ShapeEnabled) {
      MXmlStore sub(store, item);
      GetShape().Store(sub, 1);
      // Without this the loaded points would sit in the shape while the mapping went on using the
      // previously compiled segments.
      CompileShape();
    }
  }
  // A switched-off formula keeps its text but is not parsed here, so switching it on later needs a
  // separate call of ParseParameterExpression.
  if (m_ParameterExpressionEnabled) ParseParameterExpression(m_ParameterExpression, 0);
}

void MAudioPlugin::MParameterAccess::ParseParameterExpression(const MStringT<60>&, char locked) {
  // The text is taken from m_ParameterExpression and not from the argument, so that field has to
  // be set first. A nonzero locked says the caller already holds m_ExpressionLock; taking the spin
  // lock a second time would wait forever.
  MSpinLocker locker(locked ? nullptr : &m_ExpressionLock);
  if (!m_Expression) {
    m_Expression = new MParameterExpression(MStringT<60>(m_ParameterExpression));
    return;
  }
  // Parse keeps the raw text even when it fails, so an unchanged formula, good or bad, is not
  // parsed again.
  if (MStringT<60>::CompareStrings(m_Expression->m_Text, 0, m_ParameterExpression, 0, 2147483647) != 0)
    m_Expression->Parse(MStringT<60>(m_ParameterExpression));
}

double MAudioPlugin::MParameterAccess::GetMacroControlValue(int index) const {
  // An index with no macro control behind it counts as value 0 and is not an error.
  if (!m_Plugin || index < 0 || index >= m_Plugin->m_MultiParameters.GetCount()) return 0;
  return m_Plugin->m_MultiParameters[index]->m_Parameter.GetParameterEdited();
}

namespace {

// Adds index to macro control's dependents, or removes its first entry.
void ChangeDependent(MAudioPlugin::MMultiParameter& macro, int index, char add) {
  if (add) {
    macro.AddDependent(index);
    return;
  }
  macro.RemoveDependent(index);
}

}  // namespace

void MAudioPlugin::MParameterAccess::ManageDependency(int index, char add) {
  MSpinLocker locker(&m_ExpressionLock);
  // Works from the references and the name as they stand now. A removal must therefore run before
  // the formula or the target changes, and the matching addition after it; otherwise entries stay
  // with the old macro controls.
  if (!m_Expression || !m_Expression->IsCompiled() || !m_Plugin) return;
  const int count = m_Plugin->m_MultiParameters.GetCount();
  for (int i = 0; i < m_Expression->m_References.GetCount(); ++i) {
    const MParameterExpression::Reference& reference = m_Expression->m_References[i];
    if (reference.m_Kind == MParameterExpression::kMacroControl && reference.m_Index >= 0 && reference.m_Index < count)
      ChangeDependent(*m_Plugin->m_MultiParameters[reference.m_Index], index, add);
  }
  // The macro control this item targets: found through the target itself, so that only a
  // macro control's value parameter counts, wherever the registry holds it.
  const int target = m_Plugin->FindParameterByLegacyID(MStringT<60>(m_ParameterName), nullptr);
  if (target < 0 || target >= m_Plugin->GetRegistryCount()) return;
  MAutomaton* automaton = m_Plugin->GetAutomaton(target);
  MMultiParameter* macro = automaton && automaton->m_Parameter ? automaton->m_Parameter->GetMultiParameter() : nullptr;
  if (macro) ChangeDependent(*macro, index, add);
}

// ---- Mapping expression ----------------------------------------------------------------------------

MAudioPlugin::MParameterAccess::MParameterExpression::MParameterExpression(const MStringT<60>& text) { Parse(text); }

void MAudioPlugin::MParameterAccess::MParameterExpression::ResetToDefault() {
  // Leaves the state that stands for the plain formula x, which is also the fallback for a text
  // that does not parse. m_Text is not touched; Parse sets it afterwards.
  delete m_Tree;
  m_Tree = nullptr;
  m_Identity = true;
  m_Variables.Clear();
  m_References.Clear(0, 1);
}

void MAudioPlugin::MParameterAccess::MParameterExpression::Parse(const MStringT<60>& text) {
  MStringT<60> prepared(text);
  MStringT<60>::CutOffClassificators::Whitespace blanks;
  prepared.CutOffFromBeginningT(blanks);
  prepared.CutOffFromEndT(blanks);
  // Blanks and case are evened out in a copy, so " X " also takes the short way below. m_Text
  // receives the raw text, because ParseParameterExpression compares against that.
  prepared.LowerCase();
  if (prepared.GetLength() == 1 && prepared[0] == MChar('x')) {
    ResetToDefault();
    m_Text = text;
    return;
  }
  delete m_Tree;
  m_Tree = nullptr;
  m_Identity = true;
  m_Variables.Clear();
  m_References.Clear(0, 1);
  m_X = 0;

  // The references: every "p", with an optional "-" and digits after it (at most four
  // characters), "mp" when an "m" stands before it.
  const int length = prepared.GetLength();
  // For "mp12+p3" the first round finds the p at 1, reads two digits and records macro index 11
  // with start 0 and length 4. The search resumes at 4, finds the p at 5 and records item index 2
  // with start 5 and length 2.
  int position = 0;
  for (;;) {
    int f = -1;
    for (int i = position; i < length; ++i) {
      if (prepared[i] == MChar('p')) {
        f = i;
        break;
      }
    }
    if (f < 0) break;
    int k = 0;
    long long n = 0;
    bool negative = false;
    while (k < 4 && f + 1 + k < length) {
      const MChar c = prepared[f + 1 + k];
      if (k == 0 && c == MChar('-')) {
        negative = true;
      } else if (c >= MChar('0') && c <= MChar('9')) {
        n = n * 10 + (c - MChar('0'));
      } else {
        break;
      }
      ++k;
    }
    if (negative) n = -n;
    const int32_t kind = f > 0 && prepared[f - 1] == MChar('m') ? kMacroControl : kItemTarget;
    // Formulas count from 1 and the lists from 0, so p3 becomes 2. A p without digits, as inside a
    // word like exp, gets -1, which ManageDependency passes over.
    const int32_t index = k == 0 ? -1 : static_cast<int32_t>(n - 1);
    bool known = false;
    // Repeated uses share one reference, so the same variable is not added twice.
    for (int r = 0; r < m_References.GetCount() && !known; ++r)
      known = m_References[r].m_Kind == kind && m_References[r].m_Index == index;
    if (!known) {
      Reference reference;
      // Start and length include the leading m, because the variable's name is cut out of the text
      // with them further down.
      reference.m_Start = kind == kMacroControl ? f - 1 : f;
      reference.m_Length = kind == kMacroControl ? k + 2 : k + 1;
      reference.m_Index = index;
      reference.m_Kind = kind;
      reference.m_Value = 0;
      m_References.Add(reference);
    }
    position = f + 1 + k;
  }

  // The variables: x, then one per reference, each bound to the value it reads.
  m_Variables.SetVariableCount(0);
  m_Variables.Bind(m_Variables.AddVariable(MStringT<60>("x")), &m_X);
  // Runs after the list is complete: the variables are bound to addresses of its elements, which
  // could move if more were added. For the same reason the list must not change while the tree is
  // in use.
  for (int r = 0; r < m_References.GetCount(); ++r) {
    const Reference& reference = m_References[r];
    const int variable = m_Variables.AddVariable(prepared.GetSubString(reference.m_Start, reference.m_Length));
    m_Variables.Bind(variable, &m_References[r].m_Value);
  }
  try {
    // The variables must be known before the text is parsed against them. m_Identity is cleared
    // after a successful parse; an MException skips that and leaves the formula acting as x.
    m_Tree = MExpressionT<double>::Parse(prepared, m_Variables);
    m_Identity = false;
  } catch (MException&) {
    ResetToDefault();
  }
  m_Text = text;
}

MParameter* MAudioPlugin::MParameterAccess::GetTarget() const {
  // A negative index stands for a name that was not resolved, so callers have to expect null and
  // cannot take a target for granted.
  if (!m_Plugin || m_ParameterIndex < 0) return nullptr;
  MAutomaton* automaton = m_Plugin->GetAutomaton(m_ParameterIndex);
  return automaton ? automaton->m_Parameter : nullptr;
}

bool MAudioPlugin::MParameterAccess::HasValidTarget() const { return GetTarget() != nullptr; }

void MAudioPlugin::MParameterAccess::DriveTarget(double y) {
  MParameter* target = GetTarget();
  if (!target) return;
  // An unchanged value that reached the editors needs no update again: a glide over many
  // targets would otherwise fill the main-thread queue each block with the same news.
  if (!m_EditPending && target->GetParameterEdited() == y) return;
  // Starts as true so that the processing value is still set when the edited one is postponed.
  // Otherwise the setter's answer decides, and an edited value that did not change triggers
  // nothing further.
  bool changed = true;
  if (!MProcessingSide::IsHere()) {
    // Off the processing side (a load, a set-up, the editor) the thread may wait and the
    // queue may grow: the edited value is set now. Kept for a block, it would come only
    // after that block's processing had gone back to the old edited value (a set-up takes
    // every edited value), and ramped from there.
    m_EditPending = false;
    changed = target->SetParameterEdited(y);
  } else {
    // While the global state is down no main thread drains the queue: nothing to keep for.
    const bool up = MGlobalsInitialized.load(std::memory_order_acquire) != 0;
    MEventGate gate;
    // The edit is postponed only if the global state is up and the gate is closed; in the other
    // cases it is set right here.
    m_EditPending = up && !gate.IsOpen();
    if (!m_EditPending) changed = target->SetParameterEdited(y);
  }
  // Noted in both branches, but read only while m_EditPending is set.
  m_PendingEdit = y;
  // Outside the gate: the processing handlers run at once.
  if (changed) target->SetParameterProcessing(y);
}

void MAudioPlugin::MParameterAccess::RetryPendingEdit() {
  if (!m_EditPending) return;
  MParameter* target = GetTarget();
  if (!target) {
    m_EditPending = false;
    return;
  }
  // A value set since (the host's, a load's) is newer than the drive's: it stays.
  if (std::fabs(target->GetParameterProcessing() - m_PendingEdit) >= 1e-8) {
    m_EditPending = false;
    return;
  }
  // The processing value holds the drive's already: only the edited value is still due, and
  // setting the processing value again would run the target's own drives once more in
  // every block that retries.
  MEventGate gate;
  // The flag stays set while the gate is closed, so the next call tries again with the same value.
  if (!gate.IsOpen()) return;
  m_EditPending = false;
  target->SetParameterEdited(m_PendingEdit);
}

double MEvaluateAt(MEnvelopeComputer& computer, double x) {
  const int last = computer.Segments.GetCount() - 1;
  if (last < 0) return 0;
  // The kept cursor may lie beyond the end after a recompile with fewer segments, hence the clamp.
  // Starting from the last position makes slowly moving input cheap, but it writes to the
  // computer, so two threads must not share one. With ends 0.3, 0.7 and 1, x = 0.8 moves the
  // cursor from 0 to 2; an x of exactly 0.3 belongs to the second segment from either direction.
  int segment = std::clamp(static_cast<int>(computer.Cursor), 0, last);
  if (x < computer.LastX) {
    while (segment > 0 && x < computer.Segments[segment - 1].GetEnd()) --segment;
  } else {
    while (segment < last && computer.Segments[segment].GetEnd() <= x) ++segment;
  }
  computer.Cursor = segment;
  computer.LastX = x;
  return computer.Segments[segment].Get(x);
}

double MAudioPlugin::MParameterAccess::GetShapeValue(double x) {
  Curve* curve = m_Curve.load(std::memory_order_acquire);
  return curve ? MEvaluateAt(curve->m_Computer, x) : StraightLineAt(x);
}

double MAudioPlugin::MParameterAccess::ApplyExpression(double x) {
  if (m_ParameterExpressionEnabled) {
    // The evaluating side does not wait for a parse in progress: it repeats the last result and
    // picks up the new formula on a later call.
    if (!OSSpinLockTry(&m_ExpressionLock)) return m_LastExpressionValue;
    // Releases the lock on leaving the block, also if the evaluation throws.
    struct Unlock {
      OSSpinLock* lock;
      ~Unlock() { OSSpinLockUnlock(lock); }
    } unlock{&m_ExpressionLock};
    if (m_Expression && m_Expression->IsCompiled()) x = m_Expression->Evaluate(x);
  }
  // NaN from the formula counts as 0.
  m_LastExpressionValue = x >= 0.0 ? std::min(x, 1.0) : 0.0;
  return m_LastExpressionValue;
}

double MAudioPlugin::MParameterAccess::MapMacroValue(double x, const MParameterAccess& range) {
  // The curve comes first, then the formula either before or after the range. With x = 0.5, the
  // formula x*x and an upward range of b = 0.2 and d = 0.5, applying it before gives 0.2 + 0.25 *
  // 0.5 = 0.325, and after gives 0.45 squared, 0.2025.
  if (m_ShapeEnabled) x = GetShapeValue(x);
  if (!m_ParameterExpressionPostProcess) x = ApplyExpression(x);
  // Base, maximum, width and mode come from range, which may be another item; curve, formula and
  // inversion are this item's own.
  double y = MRangeMode::GetValue(2.0 * x - 1.0, range.GetRangeEdited(kValuePart), range.GetRangeEdited(kMaxValuePart),
                                  range.GetRangeEdited(kRangePart), range.m_FullRange, m_Invert);
  if (m_ParameterExpressionPostProcess) y = ApplyExpression(y);
  DriveTarget(y);
  return y;
}

double MAudioPlugin::MParameterAccess::MapLFOValue(double v, const MParameterAccess& range) {
  // The curve works on 0..1, so the bipolar value is converted there and back: v = -0.5 reads the
  // curve at 0.25, and a result of 0.75 returns as 0.5. The formula is not applied on this path.
  if (m_ShapeEnabled) v = 2.0 * GetShapeValue((v + 1.0) * 0.5) - 1.0;
  return MapBipolar(v, range);
}

double MAudioPlugin::MParameterAccess::MapBipolar(double x, const MParameterAccess& range) {
  // Modulators follow the ranges as automation moves them, so they read the processing values
  // (the macro controls keep the edited ones).
  const double y = MRangeMode::GetValue(x, range.GetRangeProcessing(kValuePart),
                                        range.GetRangeProcessing(kMaxValuePart), range.GetRangeProcessing(kRangePart),
                                        range.m_FullRange, m_Invert);
  DriveTarget(y);
  return y;
}

void MAudioPlugin::MLFOParameter::Store(MXmlStore& store, MParameterAccessSetT<MLFOParameter>&) {
  MParameterAccess::Store(store, nullptr);
  // Read even when the base Store stopped early at an empty name. The default -1 lies outside the
  // normalised 0..1 range, so it cannot be confused with a normalised value.
  MStoreAttribute(store, "ValueBackup", m_ValueBackup, -1.0);
}
