// The settings that travel with a plug-in's state besides its parameters: the instance-wide
// ones (host chunks only) and the advanced switches (presets too).
#include <algorithm>
#include <type_traits>

#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"
#include "params/MEnumerations.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"
#include "plugin/MAudioPlugin.h"

namespace {

// The mark is read from the root, so a store opened on a nested item gives the same answer as one
// on the top item. Store uses it to leave the instance-wide settings out of presets, and
// StoreAdvancedSettings to skip two keys when a preset loads.
bool IsPresetTree(MXmlStore& store) { return (store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset) != 0; }

// The common rule: written only when the value differs from what a missing key reads as.
// Switches travel as 8-bit integers, counts and factors as 32-bit integers.
template <class T>
void StoreKey(MXmlStore& store, const MStringAndHashT<24>& key, T& value, T missing) {
  // Other types stop the build instead of being stored in a width the loader does not read. A bool
  // goes to the overload below, which converts it first.
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, int32_t>);
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // Nothing is written for a default, so the default is part of the format: a MaxLFOBlockSize of
    // 256 leaves no key and loads as 256. Changing a default therefore changes what existing trees
    // without the key load as.
    if (value == missing) return;
    // The cast to signed keeps the bits and the load casts back: 200 is stored as -56 and reads as
    // 200 again.
    if constexpr (std::is_same_v<T, uint8_t>) item.SetAttribute(key, MVariant(static_cast<int8_t>(value)));
    else item.SetAttribute(key, MVariant(value));
    return;
  }
  // GetAttribute takes no key: it returns what the preceding HasAttribute found. No other lookup
  // on the item may come between the two.
  if (!item.HasAttribute(key)) value = missing;
  else if constexpr (std::is_same_v<T, uint8_t>) value = static_cast<uint8_t>(item.GetAttribute().GetInt8());
  else value = item.GetAttribute().GetInt32();
}

// Goes through a byte, so a bool is stored like the other switches. On a load any non-zero byte
// reads as true.
void StoreKey(MXmlStore& store, const MStringAndHashT<24>& key, bool& value, bool missing) {
  uint8_t byte = value ? 1 : 0;
  StoreKey<uint8_t>(store, key, byte, missing ? 1 : 0);
  value = byte != 0;
}

void StoreSwitch(MXmlStore& store, const MStringAndHashT<24>& key, MParameterBool& parameter, uint8_t missing) {
  uint8_t on = parameter.IsOn() ? 1 : 0;
  StoreKey(store, key, on, missing);
  // Set directly: the set-up at the end of the load applies it.
  if (!store.IsSaving()) parameter.m_Storage.Set(on ? 1 : 0);
}

// The index of the smallest offered factor that is at least factor; 1x below 2 and above 1024.
int OversamplingIndexFor(int factor) {
  using Factors = MAudioPlugin::MOversamplingFactor;
  // This bound also ends the search below: once factor is no greater than the last entry, the loop
  // must stop inside the table. The entries have to be in ascending order.
  if (factor < 2 || factor > Factors::Values[Factors::Count - 1]) return 0;
  int index = 0;
  while (Factors::Values[index] < factor) ++index;
  return index;
}

void StoreOversampling(MXmlStore& store, const MStringAndHashT<24>& key, MAudioPlugin::MFactorParameter& parameter) {
  auto& value = parameter.m_Value;
  // The parameter holds an index into the factor table, but the tree holds the factor itself, so
  // stored states do not depend on the positions in the table. The index is clamped before it is
  // used for the lookup.
  int32_t factor = MAudioPlugin::MOversamplingFactor::Values[std::clamp<int>(value.m_Storage.GetRaw(), 0, MAudioPlugin::MOversamplingFactor::Count - 1)];
  StoreKey<int32_t>(store, key, factor, 1);
  if (store.IsSaving()) return;
  value.m_Storage.SetChanged(true);
  value.m_Storage.Set(OversamplingIndexFor(factor));
  parameter.EnsureRange();
}

// Runs one section of a store. A failure abandons the rest of the section; on a load it
// goes to the load log, so a partial load is never silent. Other exceptions also pass
// through the catch-all under the section's name.
template <class Body>
void StoreSection(MAudioPlugin& plugin, MXmlStore& store, const char* name, Body&& body, bool catchAll = true) {
  // There is no rollback: what the body stored or loaded before the failure stays as it is.
  try {
    body();
  } catch (MException& failure) {
    if (!store.IsSaving()) plugin.AddLoadErrorMessage(failure.m_Message, failure.m_Caption);
  } catch (...) {
    // With catchAll false only MException is handled here, and anything else goes on to the
    // caller. Store uses this for its outer section.
    if (!catchAll) throw;
    const MStringT<60> text = MSystemExceptionText(name);
    MFATALEXCEPTION(text);
    if (!store.IsSaving()) plugin.AddLoadErrorMessage(text, MStringT<60>());
  }
}

}  // namespace

// ---- Instance-wide settings --------------------------------------------------------------------

void MAudioPlugin::StoreGlobal(MXmlStore& store) {
  // This section catches every kind of exception, so a failure among the instance-wide settings is
  // logged on a load and Store still goes on to the parameters and Setup.
  StoreSection(*this, store, "MAudioPlugin::StoreGlobal", [&] {
    const bool saving = store.IsSaving();
    MXmlItem& item = *store.m_Item;
    // The default depends on the kind of instance, so a missing ChannelMode means surround for a
    // sub-plug-in and left/right otherwise.
    const int defaultMode = IsSubPlugin() ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    if (saving) {
      // The mode is stored by name, and the range check guards the name lookup. An out-of-range
      // mode is not written, so it loads as the default.
      if (m_ChannelMode != defaultMode && m_ChannelMode >= 0 && m_ChannelMode < MChannelMode::Count) {
        item.SetAttribute("ChannelMode", MVariant(MChannelMode::Names[m_ChannelMode]));
      }
    } else if (!item.HasAttribute("ChannelMode")) {
      m_ChannelMode = defaultMode;
    } else {
      static MKeywordResolver<MChannelMode::Count, 2, int> resolver(MChannelMode::Names);
      const MStringT<60> name = item.GetAttribute().GetString();
      const int mode = name.IsEmpty() ? -1 : resolver.Get(name);
      // An empty name, or one the resolver answers with a negative index, becomes left/right, also
      // in a sub-plug-in, where a missing key would give surround.
      m_ChannelMode = mode < 0 ? MChannelMode::kLeftRight : mode;
    }
    // The surround settings travel only with a surround mode or one above it, so on a load the
    // mode has to be resolved before this test.
    if (m_ChannelMode >= MChannelMode::kSurround) m_Surround.Store(store);
    // When this key is present it overrides whatever ChannelMode gave.
    if (!saving && item.HasAttribute("EnableSurroundProcessing")) {
      m_ChannelMode = item.GetAttribute().GetInt32() != 0 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    }
    // An instance limited to two channels cannot stay in a surround mode. Sub-plug-ins are exempt.
    if (!IsSubPlugin() && m_ChannelMode >= MChannelMode::kSurround && m_Features.m_MaxChannels <= 2) {
      m_ChannelMode = MChannelMode::kLeftRight;
    }

    // The engine always registers its Bypass parameter.
    StoreSwitch(store, "Bypass", *m_Bypass, 0);
    StoreKey(store, "SmartBypass", m_Switches.m_SmartBypass, uint8_t(1));
    StoreKey(store, "MaxLFOBlockSizeOffline", m_SharedProcessing->m_MaxLFOBlockSizeOffline, int32_t(2048));
    StoreKey(store, "RandomizerCompensation", m_Switches.m_RandomizerCompensation, uint8_t(1));
    // A switch that is not offered is neither written nor read, so a load leaves its current value
    // alone.
    if (m_Features.m_AGCOffered) StoreKey(store, "AGC", m_Switches.m_AGC, uint8_t(0));
    if (m_Features.m_LimiterOffered) StoreKey(store, "Limiter", m_Switches.m_Limiter, uint8_t(0));
    if (m_Features.m_AuditionDifferenceOffered) {
      StoreKey(store, "AuditionDifference", m_Switches.m_AuditionDifference, uint8_t(0));
    }
    StoreKey(store, "EnableLatencyReporting", m_Switches.m_EnableLatencyReporting, uint8_t(1));
    StoreKey(store, "SleepOnSilence", m_Switches.m_SleepOnSilence, uint8_t(1));
    StoreKey(store, "HighResolutionAutomation", m_Switches.m_HighResolutionAutomation, uint8_t(0));

    StoreOversampling(store, "Upsampling", *m_OversamplingNormal);
    StoreOversampling(store, "UpsamplingOffline", *m_OversamplingOffline);
    StoreSwitch(store, "HQUpsampling", *m_HQOversampling, 1);
    // Comes after both factors and the HQ switch are loaded, since those were set in storage
    // without being applied.
    if (!saving) UpdateOversamplingFactor();
    StoreMainControllers(store);
  });
}

void MAudioPlugin::StoreMainControllers(MXmlStore& store) {
  for (int n = 0; n < 16; ++n) {
    // Keys are numbered from 1 while the arrays start at 0. Each slot has its own default, so only
    // reassigned controllers are written.
    const MStringT<60> key = MXmlStore::ElementKey("MC", n + 1);
    StoreKey(store, key, m_MainControllers[n], MMIDIControllerID::MainControllerDefaults[n]);
  }
  if (!m_Features.m_MPEMainControllers) return;
  for (int n = 0; n < 16; ++n) {
    const MStringT<60> key = MXmlStore::ElementKey("MCmpe", n + 1);
    StoreKey(store, key, m_MainControllerMPE[n], uint8_t(0));
  }
}

void MAudioPlugin::MSurroundSettings::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    bool anyDisabled = false;
    for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) anyDisabled = anyDisabled || !m_ChannelEnabled[i];
    // The text has one character per channel: six channels with the fourth off give 111011. With
    // all channels on no key is written, and a missing key enables them all.
    if (anyDisabled) {
      MStringT<60> text;
      for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) text.AppendCharacters(MChar(m_ChannelEnabled[i] ? '1' : '0'), 1);
      item.SetAttribute("SurroundChannelsEnable", MVariant(text));
    }
  } else if (item.HasAttribute("SurroundChannelsEnable")) {
    const MStringT<60> text = item.GetAttribute().GetString();
    // Stops at the shorter of the two: channels beyond a short text keep their state, and surplus
    // characters are ignored.
    for (int i = 0; i < m_ChannelEnabled.GetCount() && i < text.GetLength(); ++i) {
      m_ChannelEnabled[i] = text[i] != '0' ? 1 : 0;
    }
  } else {
    for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) m_ChannelEnabled[i] = 1;
  }
  // StoreKey binds to an int32_t by reference, so the members pass through locals and are assigned
  // back afterwards.
  int32_t order = m_AmbisonicsOrder;
  int32_t custom = m_CustomAmbisonicsChannels;
  StoreKey(store, "AmbisonicsOrder", order, int32_t(0));
  StoreKey(store, "AmbisonicsCustomChannels", custom, int32_t(10));
  m_AmbisonicsOrder = order;
  m_CustomAmbisonicsChannels = custom;
  MXmlItem* volumes = item.GetSubItem("SurroundVolume");
  MXmlStore volumeStore(store, volumes);
  volumeStore.StoreArrayOfTypes(m_Volume, "Channel", 0, 1.0);
  // An empty sub-item is removed so that default volumes leave no trace in the tree. This has to
  // follow the last use of volumeStore, which works on that item.
  if (volumes->GetAttributeCount() == 0 && volumes->GetSubItemCount() == 0) volumes->Delete();
}

// ---- Advanced settings --------------------------------------------------------------------------

void MAudioPlugin::StoreAdvancedSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  // These two keys are written to presets as well but not read from them, so loading a preset
  // keeps the instance's current values.
  if (saving || !IsPresetTree(store)) {
    StoreKey(store, "MaxLFOBlockSize", m_SharedProcessing->m_MaxLFOBlockSize, int32_t(256));
    if (m_Features.m_ParallelizationOffered) StoreKey(store, "Parallelization", m_Switches.m_Parallelization, uint8_t(0));
  }
  StoreKey(store, "SampleAccurateEvents", m_SampleAccurateEvents, uint8_t(1));
  if (!IsSubPlugin() && (m_InputBusCount == 0 || m_ReceivesMIDI)) StoreKey(store, "MIDIThru", m_MIDIOption, false);
  if (m_Features.m_SincOffered) StoreKey(store, "Sinc", m_SharedProcessing->m_Sinc, uint8_t(0));
  if (m_Features.m_PhaseSyncOffered && !m_Features.m_NoPhaseSyncStore) {
    // Written whatever its value; a tree without it leaves the switch alone.
    MXmlItem& item = *store.m_Item;
    uint8_t& sync = m_SharedProcessing->m_SynchronizePhase;
    if (saving) item.SetAttribute("SynchronizePhase", MVariant(static_cast<int8_t>(sync)));
    else if (item.HasAttribute("SynchronizePhase")) sync = static_cast<uint8_t>(item.GetAttribute().GetInt8());
  }
}

// ---- Engine keys ----------------------------------------------------------------------------------

void MAudioPlugin::Store(MXmlStore& store) {
  const bool reading = !store.IsSaving();
  StoreSection(*this, store, "MAudioPlugin::Store", [&] {
    MPlugin::Store(store);
    const bool band = m_Features.m_BandInstance;
    if (!band) {
      int32_t version = MVersionInt;
      if (reading) {
        MXmlItem& item = *store.m_Item;
        // A tree without the key counts as version 0. The value is set before the later load steps
        // run.
        m_SharedProcessing->m_LoadedVersion = item.HasAttribute("Version") ? item.GetAttribute().GetInt32() : 0;
      } else {
        store.m_Item->SetAttribute("Version", MVariant(version));
      }
    }
    if (!IsPresetTree(store)) StoreGlobal(store);
    if (!band) {
      // The multiparameter and LFO settings are loaded here, before the parameter set is
      // brought up to date; their targets after it, since they name parameters.
      if (reading) {
        UpdateSubsystemsAfterLoadingBeforeUpdateParameterSet();
        // The first event fires only if the parameter set really changed. The second, after
        // InitializeParameters, fires on every such load.
        if (UpdateParameterSet()) m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
        InitializeParameters(0);
        m_OnParameterSetChangeAfter.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
      } else {
        InitializeParameters(0);
      }
    }
    StoreAdvancedSettings(store);
    if (reading) {
      // The panic request is raised before Setup. Setup comes last because the switches above were
      // only put into storage and need it to take effect.
      m_RequestFlags |= kRequestPanic;
      Setup();
    }
  }, false);
}
