#pragma once
// MAudioPlugin::MParameterAccess: one mapping from a control source (a macro control, an LFO)
// to one target parameter of the plug-in, and MAudioPlugin::MParameterAccessSetT<T>, the
// owned list of such items of one source, guarded by its list lock.
//
// An item names its target by the stored parameter identifier and resolves it to an index
// in the owner's registry; -1 (or any index outside the registry) maps nothing. The item
// shapes the source value with a base value, a maximum value, a depth and a range mode
// (MRangeMode) before it reaches the target:
//   source value (macro 0..1 -> 2x - 1; LFO -1..1) -> MRangeMode::GetValue -> 0..1 ->
//   target: SetParameterEdited, and SetParameterProcessing only when the edited value moved.
// A macro control's value x (0..1) passes the item's curve ("Shape", an envelope over 0..1,
// when ShapeEnabled), its expression before the range (ParameterExpression over x, when
// enabled, then clamped), the range mode on 2x - 1 and its expression after the range
// (ParameterExpressionPostProcess). An LFO's v (-1..1) passes only the curve, as
// 2·shape((v + 1)/2) - 1, and the range mode. Expressions may read the targets of the
// list's items ("p1" is item 1's target) and macro controls ("mp2" is macro control 2).
//
// The set can offer the Value, MaxValue and Range of its first eight items as 24 range
// proxies ("Parameter 1 Value" .. "Parameter 8 Range"), parameters without a value of their
// own that forward to whichever item holds their index, for host automation, MIDI learn
// and other sources. It loads and saves its list as a preset.
//
// The three kinds of item: MMultiParameterItem (macro controls, bank values; in
// MMultiParameter.h), MLFOParameter (LFOs, remembers a target value) and MParamLockParameter
// (the parameter lock, names the locked parameters).
//
// Threads: sources map their items on the audio thread while they hold the set's list lock;
// loading replaces the items under the same lock (and under the plug-in's locks). The lock
// order is the processing lock, the list lock, an item's expression spin lock, a macro
// control's dependents spin lock. The items' text proxies and the range proxies hold the
// list lock while they ask their targets.
#include <atomic>
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MArray.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "modulation/MParameterProxy.h"
#include "modulation/MParameterTextProxyFromAudioPlugin.h"
#include "modules/expression/MExpression.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"
#include "presets/MPresetBase.h"

// The five ways an item maps a bipolar source v (-1..1) onto the target range, given the
// base b, maximum m and depth d (all 0..1). The result is limited to 0..1.
struct MRangeMode {
  enum Enum : int32_t {
    kAroundBase = 0,   // b + v·min(b, 1 − b, d/2): swing around b, never past a border
    kAroundCentre,     // swing of d/2 around b moved inward so the whole swing fits
    kUpward,           // b + h·min(d, 1 − b), h = (v + 1)/2
    kDownward,         // b − h·min(d, b)
    kBaseToMax,        // b + h·(m − b): the default of a new item
    Count
  };
  // invert negates v first; a mode outside 0..4 (compared unsigned) gives b.
  static double GetValue(double v, double b, double m, double d, int mode, bool invert);
};

// Attribute helpers of the modulation stores: saving writes the key only when the value
// differs from the default (doubles by 1e-10 or more); loading takes the attribute or, when
// it is missing, the default. Booleans are 8-bit integers.
void MStoreAttribute(MXmlStore& store, const char* key, bool& value, bool fallback);
void MStoreAttribute(MXmlStore& store, const char* key, int32_t& value, int32_t fallback);
void MStoreAttribute(MXmlStore& store, const char* key, double& value, double fallback);
// Texts: written when not empty (or, with always, in any case); a missing key loads the
// empty text. The second form takes a key made at run time.
void MStoreAttribute(MXmlStore& store, const char* key, MStringT<60>& value, char always);
void MStoreAttribute(MXmlStore& store, const MStringT<60>& key, MStringT<60>& value, char always);
// The same for the small texts the mapping items and macro controls keep (MStringT<4>).
void MStoreAttribute(MXmlStore& store, const char* key, MStringT<4>& value, char always);
void MStoreAttribute(MXmlStore& store, const MStringT<60>& key, MStringT<4>& value, char always);
// An enumeration stored by its name: always written; a missing, empty or unknown name loads
// fallbackOnUnknown, a missing key fallbackOnMissing.
void MStoreEnumName(MXmlStore& store, const char* key, int32_t& value, const char* const* names, int count,
                    int32_t fallbackOnMissing, int32_t fallbackOnUnknown);

// [audio-thread, lock-free] The curve of a compiled envelope at x, searched from the
// computer's cached segment in either direction (the cursor and last position move to x).
// The evaluation MAlgorithms::BinarySearchFunction uses for an envelope computer.
double MEvaluateAt(MEnvelopeComputer& computer, double x);

// The registry index of the parameter stored under identifier (exact match), or -1.
int MFindParameterByID(MAudioPlugin& plugin, const MStringT<60>& identifier);

// Sets a normalised double parameter's edited, processing and previous value to x clamped
// into its range, without notifications (loads, remembered values).
template <class P>
void MSetParameterQuietly(P& parameter, double x) {
  const double minimum = static_cast<double>(parameter.m_Value.m_Minimum);
  const double maximum = static_cast<double>(parameter.m_Value.m_Maximum);
  if (!(x <= maximum)) x = maximum;
  if (x < minimum) x = minimum;
  parameter.m_Value.m_Storage.SetQuietly(x);
  parameter.InitializeByEdited();
}

class MAudioPlugin::MParameterAccess {
 public:
  class MParameterExpression;

  // Value 0, MaxValue 1 and Range 1, the text proxies bound to plugin and the target index;
  // the straight rising curve, compiled; no expression object.
  explicit MParameterAccess(MAudioPlugin* plugin);
  MParameterAccess(const MParameterAccess&) = delete;
  MParameterAccess& operator=(const MParameterAccess&) = delete;
  ~MParameterAccess();

  // [main-thread] Resolves ParameterName to the target index through the quiet lookup of
  // older identifiers; a rewritten name is replaced by the current identifier. An empty
  // name disables the item (index 0) and gives false; otherwise true, also when nothing
  // matched (index -1).
  bool UpdateParameterAssociation();
  // Stores or loads the item's keys on the store's current item; a load that finds an empty
  // "ParameterName" stops there and keeps the other values. Loading reads "ShapeEnabled"
  // and the curve only when a "Shape" item exists, and brings the expression object in
  // line when the expression is enabled.
  void Store(MXmlStore& store, void* unused);
  // [main-thread] Brings the expression object in line with ParameterExpression: creates it
  // when missing, parses again when its text differs (ignoring case and diacritics).
  // locked: the caller holds the expression lock. The text argument is not used.
  void ParseParameterExpression(const MStringT<60>& unused, char locked);
  // [main-thread] Adds (add) or removes macro control index as a dependent of the macro
  // controls this item's compiled expression reads ("mp" references) and of the macro
  // control whose value parameter the item targets. Nothing without a compiled expression.
  void ManageDependency(int index, char add);

  // Whether the target index is inside the owner's registry.
  bool HasValidTarget() const;
  // [audio-thread] The macro control's rule for its value x (0..1): curve, expression
  // before the range, range mode on 2x - 1 (range's base, maximum, depth and mode, this
  // item's Invert), expression after the range; drives the target and returns the value.
  double MapMacroValue(double x, const MParameterAccess& range);
  // [audio-thread] The LFO's rule for its output v (-1..1): curve, then the range mode.
  double MapLFOValue(double v, const MParameterAccess& range);
  // [audio-thread] The range mode on the bipolar x (range's base, maximum, depth and mode,
  // this item's Invert), then the target; returns the mapped value.
  double MapBipolar(double x, const MParameterAccess& range);
  // [audio-thread] The curve at x (0..1), through the compiled curve and its cache of the
  // last x and segment (the search walks back as well as forward).
  double GetShapeValue(double x);
  // [audio-thread] x through the compiled expression under the expression lock (x itself
  // without one or while the expression is off), clamped to 0..1. The lock is only tried:
  // while another thread parses, the last result stands.
  double ApplyExpression(double x);
  // [audio-thread] Sets the values of the compiled expression's references: "mp" i the
  // edited value of macro control i, "p" i the edited value of the target of items[i]; 0
  // for what does not exist. Only for an enabled item with an enabled expression.
  template <class List>
  void RefreshExpressionReferences(List& items);
  // [main-thread] Compiles the curve again after it changed (making it first, as GetShape).
  void CompileShape();
  // [main-thread] The curve over 0..1, made as the straight rising line, compiled, when the
  // item has none yet. Owned by the item.
  MEnvelope& GetShape();
  // [main-thread] The curve's compiled form, made as GetShape does. Owned by the item.
  MEnvelopeComputer& GetShapeComputer();
  // Whether the curve was made (an item whose curve was never edited or loaded has none).
  bool HasShape() const { return m_Curve.load(std::memory_order_acquire) != nullptr; }
  // [audio-thread] Drives the target with y (0..1): edited value, and processing value when
  // the edited one changed. Nothing without a valid target. Setting the edited value queues
  // the editors' update, so on the processing side it happens only when that never waits
  // (MEventGate); otherwise the processing value follows at once and m_EditPending asks the
  // owner to drive again in the next block. Off the processing side the edited value is
  // always set.
  void DriveTarget(double y);
  // [audio-thread] After a drive that left the edited value unset: tries it again with the
  // value that drive gave, for an owner whose next run gives no value of its own (a
  // randomizing trigger draws only on its rising edge). Nothing when none is pending.
  void RetryPendingEdit();
  // The target parameter, or null.
  MParameter* GetTarget() const;
  // Points the item (and its two text proxies, once made) at plugin.
  void Bind(MAudioPlugin* plugin);
  // The lock the two text proxies hold while they ask the target (the set's list lock);
  // kept for proxies made later. Borrowed.
  void BindProxyLock(MSynchronizer* lock);

  // The three range parts: base value, maximum value and depth, each normalised 0..1.
  enum RangePart : int32_t { kValuePart = 0, kMaxValuePart, kRangePart, kRangePartCount };
  // [any-thread, lock-free] The edited or processing value of part (0 <= part < 3). Until
  // the parameters are made both are the item's own number.
  double GetRangeEdited(int part) const;
  double GetRangeProcessing(int part) const;
  // [any-thread, lock-free] Edited, processing and previous value of part := x clamped into
  // 0..1, without notifications (loads, remembered values); never makes the parameters.
  void SetRangeQuietly(int part, double x);
  // [main-thread] The range parts as parameters, for editors, texts, the range proxies and
  // whatever else needs a parameter object: made on first use from the item's numbers
  // (nothing changes in value), then read and written by the mapping too. Owned by the item.
  MParameterTextProxy_FromAudioPlugin& GetValueParameter();
  MParameterTextProxy_FromAudioPlugin& GetMaxValueParameter();
  MParameterDoubleT<MValuePercents, double>& GetRangeParameter();
  // [main-thread] The parameter of part, made as above.
  MParameter& GetRangePartParameter(int part);
  // [any-thread, lock-free] The parameter of part when the parameters were made, else null
  // (never makes them: the range proxies forward through this on any thread).
  MParameter* FindRangePartParameter(int part) const;
  // Whether the range parameters were made.
  bool HasRangeParameters() const { return m_RangeParameters.load(std::memory_order_acquire) != nullptr; }

  // Borrowed: the plug-in whose registry the index refers to.
  MAudioPlugin* m_Plugin;
  int32_t m_ParameterIndex = 0;
  // The item's texts hold no inline room (MStringT<4>): the name is nearly always empty and
  // the expression the literal "x", which then take no block, and the target identifier
  // takes one block of its length. A product holds hundreds of items; inline room for 59
  // units would make each 336 bytes larger.
  MStringT<4> m_ParameterName;
  MStringT<4> m_Name;
  int32_t m_FullRange = MRangeMode::kBaseToMax;
  bool m_Invert = false;
  bool m_UseFirstRange = false;
  bool m_ParameterEnabled = true;
  bool m_ShapeEnabled = false;
  // The target's value remembered by an LFO item (RestoreWhenDisabled); negative: none.
  double m_ValueBackup = -1;
  // Owned; null until the first ParseParameterExpression.
  MParameterExpression* m_Expression = nullptr;
  MStringT<4> m_ParameterExpression{"x"};
  // Guards m_Expression and its reference values: one evaluation, one refresh, one parse or
  // one ManageDependency at a time.
  mutable OSSpinLock m_ExpressionLock{0};
  bool m_ParameterExpressionEnabled = false;
  bool m_ParameterExpressionPostProcess = false;
  // [audio-thread] The last value ApplyExpression gave (what it gives while the lock is held).
  double m_LastExpressionValue = 0;
  // [audio-thread] The last DriveTarget left the target's edited value unset (gate refused),
  // and the value it gave.
  bool m_EditPending = false;
  double m_PendingEdit = 0;

 private:
  // The curve over 0..1 and its compiled form (the audio side's lookup cache included).
  struct Curve {
    // The straight rising line, compiled.
    Curve();
    MEnvelope m_Shape;
    MEnvelopeComputer m_Computer;
  };
  // The curve every item starts with, made with the first item and then only read, so the
  // audio threads of every instance may share it.
  static const Curve& StraightLine();
  // [any-thread, lock-free] The straight line at x without a cursor to move: the segment
  // is the one MEvaluateAt's walk ends on, so the value is a fresh curve's.
  static double StraightLineAt(double x);
  // The edited value of macro control index's value parameter; 0 when there is none.
  double GetMacroControlValue(int index) const;
  Curve& MadeCurve();

  // Base value and maximum value, shown and typed in the target's units, and the depth,
  // shown in percent (GetRangeParameter's texts).
  struct RangeParameters {
    // Bound to the owner's plug-in, target index and proxy lock, holding its numbers.
    explicit RangeParameters(MParameterAccess& owner);
    MParameterTextProxy_FromAudioPlugin m_Value;
    MParameterTextProxy_FromAudioPlugin m_MaxValue;
    MParameterDoubleT<MValuePercents, double> m_Range;
  };
  RangeParameters& MadeRangeParameters();
  // The edited value of part as the store writes it, and a loaded one.
  void StoreRangePart(MXmlStore& store, int part, const char* key, double fallback);

  // Owned; null until the curve is first edited, loaded or saved. Most items never get one
  // and would otherwise carry nearly 5 KB of it; the audio side reads the pointer, and
  // without a curve evaluates the shared straight rising line, which gives what a fresh
  // curve gives. Made only on the main thread, published whole, deleted with the item.
  std::atomic<Curve*> m_Curve{nullptr};
  // The range parts (Value 0, MaxValue 1, Range 1 at first) while no parameters exist;
  // stored under "Value" (default 0.5), "MaxValue" and "Range" (default 1). The mapping
  // only reads numbers, so a parameter object of its own (some 700 bytes each) is made
  // only where something asks for one: an editor, a text, a range proxy. Made only on the
  // main thread from these numbers, published whole, deleted with the item; from then on
  // the parameters hold the values.
  double m_RangeValues[kRangePartCount] = {0.0, 1.0, 1.0};
  std::atomic<RangeParameters*> m_RangeParameters{nullptr};
  // Borrowed: the proxy lock for text proxies made later; null until bound.
  MSynchronizer* m_ProxyLock = nullptr;
};

// The compiled form of an item's ParameterExpression: the formula over x, with the
// references it reads ("p<n>": the target of item n of the same list; "mp<n>": macro
// control n; both counted from 1) bound as variables to values the macro control fills in.
// A text that does not compile, or "x", leaves the identity: no tree, no variables, no
// references. Guarded by the owner item's expression lock.
class MAudioPlugin::MParameterAccess::MParameterExpression {
 public:
  enum ReferenceKind : int32_t { kItemTarget = 0, kMacroControl = 1 };
  struct Reference {
    int32_t m_Start;   // first character in the prepared (trimmed, lower-case) text
    int32_t m_Length;
    int32_t m_Index;   // the written number minus 1; -1 without a number
    int32_t m_Kind;    // ReferenceKind
    double m_Value;
  };

  // Parses text.
  explicit MParameterExpression(const MStringT<60>& text);
  MParameterExpression(const MParameterExpression&) = delete;
  MParameterExpression& operator=(const MParameterExpression&) = delete;
  ~MParameterExpression() { ResetToDefault(); }

  // Rebuilds the object from text (kept unchanged as m_Text); never throws for a text that
  // does not compile: the object is then the identity.
  void Parse(const MStringT<60>& text);
  // Deletes the tree, empties variables and references, sets the identity.
  void ResetToDefault();
  bool IsCompiled() const { return !m_Identity && m_Tree; }
  // [audio-thread, lock-free] The formula at x; only while IsCompiled().
  double Evaluate(double x) {
    m_X = x;
    return m_Tree->Get(m_Variables);
  }

  MExpressionT<double>::Parameters m_Variables;
  MStaticList<Reference, 8> m_References;
  double m_X = 0;
  MStringT<60> m_Text;
  // Owned; null in the identity.
  MExpressionT<double>::Item* m_Tree = nullptr;
  bool m_Identity = true;
};

template <class List>
void MAudioPlugin::MParameterAccess::RefreshExpressionReferences(List& items) {
  if (!m_ParameterEnabled || !m_ParameterExpressionEnabled) return;
  // Only tried: while another thread parses, the references keep their last values.
  if (!OSSpinLockTry(&m_ExpressionLock)) return;
  struct Unlock {
    OSSpinLock* lock;
    ~Unlock() { OSSpinLockUnlock(lock); }
  } unlock{&m_ExpressionLock};
  MParameterExpression* expression = m_Expression;
  if (!expression || !expression->IsCompiled()) return;
  for (int i = 0; i < expression->m_References.GetCount(); ++i) {
    MParameterExpression::Reference& reference = expression->m_References[i];
    reference.m_Value = 0;
    const int index = reference.m_Index;
    if (reference.m_Kind == MParameterExpression::kMacroControl) {
      reference.m_Value = GetMacroControlValue(index);
    } else if (index >= 0 && index < items.GetCount()) {
      if (MParameter* target = items[index]->GetTarget()) reference.m_Value = target->GetParameterEdited();
    }
  }
}

class MAudioPlugin::MLFOParameter : public MAudioPlugin::MParameterAccess {
 public:
  explicit MLFOParameter(MAudioPlugin* plugin) : MParameterAccess(plugin) {}
  // The item's keys, then "ValueBackup" (written when it differs from -1).
  void Store(MXmlStore& store, MParameterAccessSetT<MLFOParameter>& set);
};

class MAudioPlugin::MParamLockParameter : public MAudioPlugin::MParameterAccess {
 public:
  explicit MParamLockParameter(MAudioPlugin* plugin) : MParameterAccess(plugin) {}
  void Store(MXmlStore& store, MParameterAccessSetT<MParamLockParameter>&) { MParameterAccess::Store(store, nullptr); }
};

class MLearnMenu;

template <class T>
class MAudioPlugin::MParameterAccessSetT : public MPresetBase {
 public:
  // One of the 24 range proxies: the Value, MaxValue or Range parameter of the set's item
  // at its index, whichever item holds that index at the moment of the call (none beyond
  // the list: reads 0, default 0.5, changes go nowhere). Under the set's list lock.
  class MParameterAccessSetProxy : public MParameterProxy {
   public:
    MParameter* GetProxy() const override {
      if (!m_Set || m_ItemIndex < 0 || m_ItemIndex >= m_Set->m_Items.GetCount()) return nullptr;
      // The set makes the parameters of the items the proxies reach before they are used.
      return m_Set->m_Items[m_ItemIndex]->FindRangePartParameter(m_Which);
    }
    // Borrowed; null until bound.
    MParameterAccessSetT* m_Set = nullptr;
    int32_t m_ItemIndex = 0;
    // 0 Value, 1 MaxValue, 2 Range.
    int32_t m_Which = 0;
  };
  using RangeProxies = MArray2<MParameterAccessSetProxy, 8, 3, 0>;
  static constexpr int kRangeProxyGroups = 8;

  // No items; the range proxies at once when the global compatibility switch is on.
  explicit MParameterAccessSetT(MAudioPlugin& plugin) : m_Plugin(&plugin) { MParameterAccessSetT::UpdateParameterSet(); }
  MParameterAccessSetT(const MParameterAccessSetT&) = delete;
  MParameterAccessSetT& operator=(const MParameterAccessSetT&) = delete;
  ~MParameterAccessSetT() override {
    delete m_RangeProxies;
    m_RangeProxies = nullptr;
  }

  // [main-thread] The list as a preset: the base's name and info, then the items.
  bool SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name) override {
    if (!MPresetBase::SavePreset(item, flags, owner, randomize, name)) return false;
    MXmlStore store(MXmlStore::kSave, &item);
    StoreParameterList(store);
    return true;
  }
  // [main-thread] Replaces the items by the preset's under the processing lock (then the
  // list lock), after emptying the replacement log; then shows the replacements. A failure
  // keeps what was loaded up to it; the result is always true.
  bool LoadPreset(MXmlItem& item, MControl* control) override;

  // [main-thread] Creates the 24 range proxies while ParameterRangesEnabled or the global
  // compatibility switch is on, destroys them otherwise; true when it did either. No lock.
  virtual bool UpdateParameterSet();
  // [main-thread] Keeps ParameterRangesEnabled only while the root plug-in has something
  // attached to one of the range proxies. No lock.
  virtual void DetectAssignable();
  // Deletes every item (no lock: the callers hold the plug-in's processing lock).
  virtual void SetUndefined() { m_Items.Clear(); }
  // [main-thread] Binds every item to the owner plug-in and its text proxies to the list
  // lock, under the list lock.
  virtual void PrepareParameters() {
    MLockerT<1> locker(m_ListLock, true, 1);
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      T& item = *m_Items[i];
      item.Bind(m_Plugin);
      item.BindProxyLock(&m_ListLock);
    }
    MakeProxiedRangeParameters();
  }
  // Hooks through which a learn menu lets the set add and handle entries of its own; the
  // set adds none and handles none.
  virtual void AddCustomMenuItems(MLearnMenu&, char) {}
  virtual void ProcessCustomMenuItems(long long) {}

  // [main-thread] Deletes every item under the list lock (before a whole state is loaded).
  void ClearParameters() {
    if (m_Items.GetCount() == 0) return;
    MLockerT<1> locker(m_ListLock, true, 1);
    m_Items.Clear();
  }
  // [main-thread] Resolves every item's target again, under the list lock; true when an
  // index changed.
  bool UpdateParameterAssociation() {
    MLockerT<1> locker(m_ListLock, true, 1);
    bool changed = false;
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      const int32_t before = m_Items[i]->m_ParameterIndex;
      m_Items[i]->UpdateParameterAssociation();
      changed |= before != m_Items[i]->m_ParameterIndex;
    }
    return changed;
  }
  // Saving appends one "Parameter" child per item (no lock); loading, under the list lock,
  // replaces the items by one per "Parameter" child, then PrepareParameters, and clears the
  // processing mark.
  void StoreParameterList(MXmlStore& store) {
    if (store.IsSaving()) {
      store.StoreListWithParamForConstructor(m_Items, MStringT<60>("Parameter"), 0, m_Plugin, *this);
      return;
    }
    MLockerT<1> locker(m_ListLock, true, 1);
    store.StoreListWithParamForConstructor(m_Items, MStringT<60>("Parameter"), 1, m_Plugin, *this);
    PrepareParameters();
    m_ProcessingMark = 0;
  }
  // Whether some item is switched on.
  bool HasEnabledItem() const {
    for (int i = 0; i < m_Items.GetCount(); ++i)
      if (m_Items[i]->m_ParameterEnabled) return true;
    return false;
  }
  // Whether an item targets parameter.
  bool Targets(MParameter& parameter) const {
    for (int i = 0; i < m_Items.GetCount(); ++i)
      if (m_Items[i]->GetTarget() == &parameter) return true;
    return false;
  }
  int GetCount() const { return m_Items.GetCount(); }
  // Borrowed; the item at index (0 <= index < GetCount()).
  T& GetItem(int index) { return *m_Items[index]; }
  // Takes ownership; for loaders and tests that build lists by hand.
  void AddItem(T* item) {
    MLockerT<1> locker(m_ListLock, true, 1);
    item->Bind(m_Plugin);
    item->BindProxyLock(&m_ListLock);
    m_Items.Add(item);
    MakeProxiedRangeParameters();
  }
  // Borrowed: range proxy which (0 Value, 1 MaxValue, 2 Range) of group (0..7); null while
  // the proxies do not exist.
  MParameterAccessSetProxy* GetRangeProxy(int group, int which) {
    if (!m_RangeProxies || group < 0 || group >= kRangeProxyGroups || which < 0 || which > 2) return nullptr;
    return &(*m_RangeProxies)[group][which];
  }

  // [main-thread] While the range proxies exist, makes the range parameters of the items
  // they reach, so that a proxy used from any thread finds them.
  void MakeProxiedRangeParameters() {
    if (!m_RangeProxies) return;
    for (int i = 0; i < m_Items.GetCount() && i < kRangeProxyGroups; ++i) m_Items[i]->GetRangePartParameter(0);
  }

  // Borrowed.
  MAudioPlugin* m_Plugin;
  MList<T, 0> m_Items;
  // Owned; null while the range proxies are off.
  RangeProxies* m_RangeProxies = nullptr;
  // The items' range parameters are wanted for automation (stored by the sources).
  bool m_ParameterRangesEnabled = false;
  MLock m_ListLock;
  // A mark the source sets while it works on its items; a freshly loaded list never
  // carries one over (every load of the list clears it).
  uint8_t m_ProcessingMark = 0;
};

template <class T>
bool MAudioPlugin::MParameterAccessSetT<T>::UpdateParameterSet() {
  if (m_ParameterRangesEnabled || MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_acquire)) {
    if (m_RangeProxies) return false;
    auto* proxies = new RangeProxies();
    // Literals, so that the names need no block of their own.
    static const char* const kNames[kRangeProxyGroups][3] = {
        {"Parameter 1 Value", "Parameter 1 MaxValue", "Parameter 1 Range"},
        {"Parameter 2 Value", "Parameter 2 MaxValue", "Parameter 2 Range"},
        {"Parameter 3 Value", "Parameter 3 MaxValue", "Parameter 3 Range"},
        {"Parameter 4 Value", "Parameter 4 MaxValue", "Parameter 4 Range"},
        {"Parameter 5 Value", "Parameter 5 MaxValue", "Parameter 5 Range"},
        {"Parameter 6 Value", "Parameter 6 MaxValue", "Parameter 6 Range"},
        {"Parameter 7 Value", "Parameter 7 MaxValue", "Parameter 7 Range"},
        {"Parameter 8 Value", "Parameter 8 MaxValue", "Parameter 8 Range"}};
    for (int g = 0; g < kRangeProxyGroups; ++g) {
      for (int j = 0; j < 3; ++j) {
        MParameterAccessSetProxy& proxy = (*proxies)[g][j];
        proxy.m_Name = kNames[g][j];
        proxy.m_Set = this;
        proxy.m_Lock = &m_ListLock;
        proxy.m_ItemIndex = g;
        proxy.m_Which = j;
        if (g >= 4) {
          proxy.m_RegistrationNumber = 120000;
          proxy.SetFlag(MParameter::kPublic, false);
        }
      }
    }
    m_RangeProxies = proxies;
    MakeProxiedRangeParameters();
    return true;
  }
  if (!m_RangeProxies) return false;
  delete m_RangeProxies;
  m_RangeProxies = nullptr;
  return true;
}

template <class T>
void MAudioPlugin::MParameterAccessSetT<T>::DetectAssignable() {
  if (!m_ParameterRangesEnabled || !m_RangeProxies) return;
  m_ParameterRangesEnabled = false;
  if (!m_Plugin) return;
  MAudioPlugin* root = m_Plugin->GetRootPlugin();
  for (int g = 0; g < kRangeProxyGroups; ++g) {
    for (int j = 0; j < 3; ++j) {
      if (root->IsParameterAttached((*m_RangeProxies)[g][j])) {
        m_ParameterRangesEnabled = true;
        return;
      }
    }
  }
}

template <class T>
bool MAudioPlugin::MParameterAccessSetT<T>::LoadPreset(MXmlItem& item, MControl*) {
  try {
    MLockerT<1> processing(m_Plugin ? &m_Plugin->GetProcessingLock() : nullptr, true, 1);
    if (m_Plugin) m_Plugin->m_SharedProcessing->m_ReplacementLog = MStringT<60>();
    MXmlStore store(0, &item);
    StoreParameterList(store);
  } catch (MException&) {
    // What was loaded up to the failure stays; the replacements are still shown.
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("LoadPreset"));
  }
  if (m_Plugin) m_Plugin->DisplayMappingChanges(1, nullptr);
  return true;
}
