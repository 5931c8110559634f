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
// The curve ("Shape") and the mapping expression are stored switches here; the curve editor
// and the expression compiler extend the mapping when they come.
//
// The three kinds of item: MMultiParameterItem (macro controls, bank values; in
// MMultiParameter.h), MLFOParameter (LFOs, remembers a target value) and MParamLockParameter
// (the parameter lock, names the locked parameters).
//
// Threads: sources map their items on the audio thread while they hold the set's list lock;
// loading replaces the items under the same lock (and under the plug-in's locks).
#include <cstdint>

#include "io/MXmlStore.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "modulation/MParameterTextProxyFromAudioPlugin.h"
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
// Texts: written when not empty (or, with always, in any case).
void MStoreAttribute(MXmlStore& store, const char* key, MStringT<60>& value, char always);
// An enumeration stored by its name: always written; a missing, empty or unknown name loads
// fallbackOnUnknown, a missing key fallbackOnMissing.
void MStoreEnumName(MXmlStore& store, const char* key, int32_t& value, const char* const* names, int count,
                    int32_t fallbackOnMissing, int32_t fallbackOnUnknown);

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
  // Value 0, MaxValue 1 and Range 1, the text proxies bound to plugin and the target index.
  explicit MParameterAccess(MAudioPlugin* plugin);
  MParameterAccess(const MParameterAccess&) = delete;
  MParameterAccess& operator=(const MParameterAccess&) = delete;

  // [main-thread] Resolves ParameterName to the target index. An empty name disables the
  // item (index 0) and gives false; otherwise true, also when nothing matched (index -1).
  bool UpdateParameterAssociation();
  // Stores or loads the item's keys on the store's current item; a load that finds an empty
  // "ParameterName" stops there and keeps the other values.
  void Store(MXmlStore& store, void* unused);
  // Records macro control index as a dependent of the macro controls this item's
  // expression reads. Items carry no compiled expression in this build, so there is
  // nothing to record yet.
  void ManageDependency(int index, char add);

  // Whether the target index is inside the owner's registry.
  bool HasValidTarget() const;
  // [audio-thread] Maps the bipolar x through range's base, maximum, depth and mode (with
  // this item's Invert) and drives the target with the result; returns the mapped value.
  double MapBipolar(double x, const MParameterAccess& range);
  // [audio-thread] Drives the target with y (0..1): edited value, and processing value when
  // the edited one changed. Nothing without a valid target.
  void DriveTarget(double y);
  // The target parameter, or null.
  MParameter* GetTarget() const;
  // Points the item and its two text proxies at plugin.
  void Bind(MAudioPlugin* plugin);

  // Borrowed: the plug-in whose registry the index refers to.
  MAudioPlugin* m_Plugin;
  int32_t m_ParameterIndex = 0;
  MStringT<60> m_ParameterName;
  MStringT<60> m_Name;
  // Base value and maximum value, normalised 0..1, shown and typed in the target's units;
  // the depth 0..1, shown in percent. Stored under "Value" (default 0.5), "MaxValue" and
  // "Range" (default 1); the mapping reads their edited values.
  MParameterTextProxy_FromAudioPlugin m_Value;
  MParameterTextProxy_FromAudioPlugin m_MaxValue;
  MParameterDoubleT<MValuePercents, double> m_Range;
  int32_t m_FullRange = MRangeMode::kBaseToMax;
  bool m_Invert = false;
  bool m_UseFirstRange = false;
  bool m_ParameterEnabled = true;
  bool m_ShapeEnabled = false;
  // The target's value remembered by an LFO item (RestoreWhenDisabled); negative: none.
  double m_ValueBackup = -1;
  MStringT<60> m_ParameterExpression{"x"};
  bool m_ParameterExpressionEnabled = false;
  bool m_ParameterExpressionPostProcess = false;
};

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

template <class T>
class MAudioPlugin::MParameterAccessSetT : public MPresetBase {
 public:
  explicit MParameterAccessSetT(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  MParameterAccessSetT(const MParameterAccessSetT&) = delete;
  MParameterAccessSetT& operator=(const MParameterAccessSetT&) = delete;
  ~MParameterAccessSetT() override = default;

  // Deletes every item (no lock: the callers hold the plug-in's processing lock).
  virtual void SetUndefined() { m_Items.Clear(); }
  // [main-thread] Binds every item to the owner plug-in, under the list lock.
  virtual void PrepareParameters() {
    MLockerT<1> locker(m_ListLock, true, 1);
    for (int i = 0; i < m_Items.GetCount(); ++i) m_Items[i]->Bind(m_Plugin);
  }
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
  // replaces the items by one per "Parameter" child, then PrepareParameters.
  void StoreParameterList(MXmlStore& store) {
    if (store.IsSaving()) {
      store.StoreListWithParamForConstructor(m_Items, MStringT<60>("Parameter"), 0, m_Plugin, *this);
      return;
    }
    MLockerT<1> locker(m_ListLock, true, 1);
    store.StoreListWithParamForConstructor(m_Items, MStringT<60>("Parameter"), 1, m_Plugin, *this);
    PrepareParameters();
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
    m_Items.Add(item);
  }

  // Borrowed.
  MAudioPlugin* m_Plugin;
  MList<T, 0> m_Items;
  // The items' range parameters are wanted for automation (stored by the sources).
  bool m_ParameterRangesEnabled = false;
  MLock m_ListLock;
};
