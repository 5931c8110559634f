// The engine's part of every plug-in's state: its parameters and modulation sections, the
// instance-wide settings (host chunks only), the advanced switches (presets too) and the
// state of a plug-in that stores only its macro controls' values.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"
#include "params/MEnumerations.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "plugin/MAudioPlugin.h"

namespace {

// The mark is read from the tree's root, so a section item deep in the tree gives the same answer
// as the top. StoreAndUpdateSubPlugin takes the mark off while a module loads, so a module inside
// a preset sees an ordinary tree here and reads its instance-wide settings too.
bool IsPresetTree(MXmlStore& store) { return (store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset) != 0; }

// The common rule (MStoreAttribute): written only when the value differs from what a
// missing key reads as. Switches travel as 8-bit integers, counts and factors as 32-bit ones.
void StoreKey(MXmlStore& store, const char* key, uint8_t& value, uint8_t missing) {
  // Any non-zero value counts as on before the comparison: a value of 2 with a missing value of 1
  // is equal to it and is not written. Afterwards the field holds exactly 0 or 1, on a save as
  // well.
  bool on = value != 0;
  MStoreAttribute(store, key, on, missing != 0);
  value = on ? 1 : 0;
}

void StoreKey(MXmlStore& store, const char* key, bool& value, bool missing) { MStoreAttribute(store, key, value, missing); }

void StoreKey(MXmlStore& store, const char* key, int32_t& value, int32_t missing) {
  MStoreAttribute(store, key, value, missing);
}

// A sub-store on a section's item: reading keeps the parent's two low flags, writing
// starts without the new-identifiers flag.
MXmlStore SubStore(MXmlStore& store, MXmlItem* item) {
  return MXmlStore(store.IsSaving() ? static_cast<unsigned char>(MXmlStore::kSave) : static_cast<unsigned char>(store.m_Flags & 3),
                   item);
}

// Runs on loads as well as saves. The item may be gone afterwards, so this has to be the last use
// of the pointer.
void RemoveIfEmpty(MXmlItem* item) {
  if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

void StoreSwitch(MXmlStore& store, const char* key, MParameterBool& parameter, uint8_t missing) {
  // The key passes through a local copy, so a save leaves the parameter untouched.
  uint8_t on = parameter.IsOn() ? 1 : 0;
  StoreKey(store, key, on, missing);
  // Set directly: the set-up at the end of the load applies it.
  if (!store.IsSaving()) parameter.m_Storage.Set(on ? 1 : 0);
}

// The index of the smallest offered factor that is at least factor; 1x below 2 and above 1024.
int OversamplingIndexFor(int factor) {
  using Factors = MAudioPlugin::MOversamplingFactor;
  // The upper bound also ends the loop below: the last table entry is at least factor, so index
  // cannot run past the table. A factor of 1025 gives index 0, not the largest factor. The table
  // must stay in ascending order.
  if (factor < 2 || factor > Factors::Values[Factors::Count - 1]) return 0;
  int index = 0;
  while (Factors::Values[index] < factor) ++index;
  return index;
}

void StoreOversampling(MXmlStore& store, const char* key, MAudioPlugin::MFactorParameter& parameter) {
  auto& value = parameter.m_Value;
  // The tree holds the factor itself, not its index, so a state keeps its meaning if the table
  // gains entries. The raw index is clamped first because it is used to read the table. On a load
  // without the key, factor becomes 1 and so selects index 0.
  int32_t factor = MAudioPlugin::MOversamplingFactor::Values[std::clamp<int>(value.m_Storage.GetRaw(), 0, MAudioPlugin::MOversamplingFactor::Count - 1)];
  StoreKey(store, key, factor, 1);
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
  // Sections nest: an MException inside one ends here, so the enclosing section goes on with its
  // next step. With catchAll false other exceptions travel on to the caller; Store asks for this,
  // and PerformStoreAndUpdate then logs them.
  try {
    body();
  } catch (MException& failure) {
    if (!store.IsSaving()) plugin.AddLoadErrorMessage(failure.m_Message, failure.m_Caption);
  } catch (...) {
    if (!catchAll) throw;
    const MStringT<60> text = MSystemExceptionText(name);
    MFATALEXCEPTION(text);
    if (!store.IsSaving()) plugin.AddLoadErrorMessage(text, MStringT<60>());
  }
}

}  // namespace

// ---- Instance-wide settings --------------------------------------------------------------------

void MAudioPlugin::StoreGlobal(MXmlStore& store) {
  StoreSection(*this, store, "MAudioPlugin::StoreGlobal", [&] {
    const bool saving = store.IsSaving();
    MXmlItem& item = *store.m_Item;
    // A module and a top-level plug-in read a missing key differently, so each leaves out a
    // different mode when saving.
    const int defaultMode = IsSubPlugin() ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    if (saving) {
      // The range test protects the name table: a mode outside it is not written, and the next
      // load then takes the default.
      if (m_ChannelMode != defaultMode && m_ChannelMode >= 0 && m_ChannelMode < MChannelMode::Count) {
        item.SetAttribute("ChannelMode", MVariant(MChannelMode::Names[m_ChannelMode]));
      }
    } else if (!item.HasAttribute("ChannelMode")) {
      m_ChannelMode = defaultMode;
    } else {
      // Built once, on the first load that finds the key, and shared by all instances from then
      // on.
      static MKeywordResolver<MChannelMode::Count, 2, int> resolver(MChannelMode::Names);
      // GetAttribute without a name returns the attribute that HasAttribute has just found, so no
      // other lookup on this item may come between the two calls. The other loads in this file
      // rely on the same pairing.
      const MStringT<60> name = item.GetAttribute().GetString();
      const int mode = name.IsEmpty() ? -1 : resolver.Get(name);
      // An empty or unknown name gives left/right even in a module, whose default for a missing
      // key is surround.
      m_ChannelMode = mode < 0 ? MChannelMode::kLeftRight : mode;
    }
    // Must follow the mode, which decides whether the surround settings take part at all.
    if (m_ChannelMode >= MChannelMode::kSurround) m_Surround.Store(store);
    // This key is read but not written here. When present it overrides the mode read above, with
    // any non-zero number meaning surround.
    if (!saving && item.HasAttribute("EnableSurroundProcessing")) {
      m_ChannelMode = item.GetAttribute().GetInt32() != 0 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    }
    // A top-level plug-in with at most two channels cannot stay in a surround mode, whatever the
    // tree says. Modules are exempt, as surround is their default.
    if (!IsSubPlugin() && m_ChannelMode >= MChannelMode::kSurround && m_Features.m_MaxChannels <= 2) {
      m_ChannelMode = MChannelMode::kLeftRight;
    }

    // The engine always registers its Bypass parameter.
    StoreSwitch(store, "Bypass", *m_Bypass, 0);
    // The last argument is part of the format. SmartBypass is left out when on and written when
    // off, so changing the 1 to 0 would turn the switch off in every stored state that lacks the
    // key.
    StoreKey(store, "SmartBypass", m_Switches.m_SmartBypass, uint8_t(1));
    StoreKey(store, "MaxLFOBlockSizeOffline", m_SharedProcessing->m_MaxLFOBlockSizeOffline, int32_t(2048));
    StoreKey(store, "RandomizerCompensation", m_Switches.m_RandomizerCompensation, uint8_t(1));
    // Where a feature is not offered its key is neither written nor read, so a load leaves the
    // field as it was instead of resetting it.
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
    // Comes after all three oversampling keys, because the helpers above set the parameters'
    // storage directly.
    if (!saving) UpdateOversamplingFactor();
    StoreMainControllers(store);
  });
}

void MAudioPlugin::StoreMainControllers(MXmlStore& store) {
  static const char* const kSources[16] = {"MC1",  "MC2",  "MC3",  "MC4",  "MC5",  "MC6",  "MC7",  "MC8",
                                           "MC9",  "MC10", "MC11", "MC12", "MC13", "MC14", "MC15", "MC16"};
  static const char* const kMPE[16] = {"MCmpe1",  "MCmpe2",  "MCmpe3",  "MCmpe4",  "MCmpe5",  "MCmpe6",
                                       "MCmpe7",  "MCmpe8",  "MCmpe9",  "MCmpe10", "MCmpe11", "MCmpe12",
                                       "MCmpe13", "MCmpe14", "MCmpe15", "MCmpe16"};
  // Each controller has its own default number, and a number equal to it is left out. Changing the
  // defaults table would therefore reassign controllers in stored states.
  for (int n = 0; n < 16; ++n) StoreKey(store, kSources[n], m_MainControllers[n], MMIDIControllerID::MainControllerDefaults[n]);
  if (!m_Features.m_MPEMainControllers) return;
  for (int n = 0; n < 16; ++n) StoreKey(store, kMPE[n], m_MainControllerMPE[n], uint8_t(0));
}

void MAudioPlugin::MSurroundSettings::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    bool anyDisabled = false;
    // The key is written when at least one channel is off; a missing key turns every channel on.
    // Four channels with the third off give "1101".
    for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) anyDisabled = anyDisabled || !m_ChannelEnabled[i];
    if (anyDisabled) {
      MStringT<60> text;
      for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) text.AppendCharacters(MChar(m_ChannelEnabled[i] ? '1' : '0'), 1);
      item.SetAttribute("SurroundChannelsEnable", MVariant(text));
    }
  } else if (item.HasAttribute("SurroundChannelsEnable")) {
    const MStringT<60> text = item.GetAttribute().GetString();
    // Stops at the shorter of the two lengths: extra characters are ignored, and channels beyond
    // the text keep their current state. Any character other than '0' enables its channel.
    for (int i = 0; i < m_ChannelEnabled.GetCount() && i < text.GetLength(); ++i) {
      m_ChannelEnabled[i] = text[i] != '0' ? 1 : 0;
    }
  } else {
    for (int i = 0; i < m_ChannelEnabled.GetCount(); ++i) m_ChannelEnabled[i] = 1;
  }
  // The 32-bit locals fix the stored type of both keys, whatever type the members have.
  int32_t order = m_AmbisonicsOrder;
  int32_t custom = m_CustomAmbisonicsChannels;
  MStoreAttribute(store, "AmbisonicsOrder", order, 0);
  MStoreAttribute(store, "AmbisonicsCustomChannels", custom, 10);
  m_AmbisonicsOrder = order;
  m_CustomAmbisonicsChannels = custom;
  MXmlItem* volumes = item.GetSubItem("SurroundVolume");
  MXmlStore volumeStore(store, volumes);
  volumeStore.StoreArrayOfTypes(m_Volume, "Channel", 0, 1.0);
  RemoveIfEmpty(volumes);
}

// ---- Advanced settings --------------------------------------------------------------------------

void MAudioPlugin::StoreAdvancedSettings(MXmlStore& store) {
  const bool saving = store.IsSaving();
  // Saving writes these whatever the tree, while loading a preset skips them, so changing presets
  // leaves the instance's block size and parallelization alone.
  if (saving || !IsPresetTree(store)) {
    StoreKey(store, "MaxLFOBlockSize", m_SharedProcessing->m_MaxLFOBlockSize, int32_t(256));
    if (m_Features.m_ParallelizationOffered) StoreKey(store, "Parallelization", m_Switches.m_Parallelization, uint8_t(0));
  }
  StoreKey(store, "SampleAccurateEvents", m_SampleAccurateEvents, uint8_t(1));
  // Kept for a top-level plug-in that has no input bus or receives MIDI; elsewhere the option is
  // neither saved nor changed by a load.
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

namespace {

// One pass over the macro controls' or the LFOs' items inside their section item: the
// settings pass or the targets pass. Reading: a missing item makes the source undefined.
// Writing: only the sources for which write() holds get an item.
template <class List, class Pass, class Writes>
void StoreSourcePass(MXmlStore& store, MXmlItem* section, const char* name, List& list, Pass pass, Writes writes) {
  // Both passes must be given the same name and the same writes test, so that settings and targets
  // meet in one item.
  for (int i = 0; i < list.GetCount(); ++i) {
    auto& source = *list[i];
    // The key comes from the position in the list, so the order of the sources is part of the
    // format: inserting one in the middle would shift the stored settings of all that follow.
    const MStringT<60> key = MXmlStore::ElementKey(name, i);
    if (store.IsSaving()) {
      if (!writes(source)) continue;
      MXmlStore sub = SubStore(store, section->GetSubItem(key));
      (source.*pass)(sub);
    } else if (MXmlItem* item = section->GetExistingSubItem(key)) {
      MXmlStore sub = SubStore(store, item);
      (source.*pass)(sub);
    } else {
      source.SetUndefined();
    }
  }
}

}  // namespace

// Called before any section is read. Old targets are dropped here because the parameter set may
// change before the new ones are loaded. A preset leaves the controllers alone if
// m_ControllersDoNotLoadFromPresets is set; the note controllers are reset either way.
void MAudioPlugin::StorePrepare(MXmlStore& store) {
  if (store.IsSaving()) return;
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->ClearParameters();
  for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->ClearParameters();
  if (!(IsPresetTree(store) && m_ControllersDoNotLoadFromPresets)) {
    for (int i = 0; i < m_Controllers.GetCount(); ++i) m_Controllers[i]->SetUndefined();
  }
  for (int i = 0; i < m_NoteControllers.GetCount(); ++i) m_NoteControllers[i]->SetUndefined();
}

// Store calls this twice, with targets 0 for the settings and then 1 for the targets. The Enabled
// attribute is handled both times with the same result. Switched-off LFOs keep the section in the
// tree even when no LFO writes an item, since the attribute makes it non-empty.
void MAudioPlugin::StoreLFOSection(MXmlStore& store, char targets) {
  MXmlItem* section = store.m_Item->GetSubItem("LFOs");
  StoreSourcePass(store, section, "LFO", m_LFOs, targets ? &MLFO::StoreParameters : &MLFO::StoreSettings,
                  [](MLFO& lfo) { return lfo.HasEnabledItem(); });
  if (store.IsSaving()) {
    if (!m_LFOsEnabled) section->SetAttribute("Enabled", MVariant(static_cast<int8_t>(0)));
  } else {
    m_LFOsEnabled = section->HasAttribute("Enabled") ? (section->GetAttribute().GetInt8() != 0 ? 1 : 0) : 1;
  }
  RemoveIfEmpty(section);
}

// The order is fixed: clear old sources, instance-wide settings, source settings, parameter set,
// then everything that refers to parameters, and Setup last. A band instance skips the version,
// the sources, the arp and the parameter locks, but still stores the base part and the advanced
// settings.
void MAudioPlugin::Store(MXmlStore& store) {
  const bool reading = !store.IsSaving();
  const bool preset = IsPresetTree(store);
  StoreSection(*this, store, "MAudioPlugin::Store", [&] {
    MPlugin::Store(store);
    StorePrepare(store);
    const bool band = m_Features.m_BandInstance;
    if (!band) {
      if (reading) {
        MXmlItem& item = *store.m_Item;
        // A tree without the key counts as version 0. It is set before the sections load, so they
        // can consult it.
        m_SharedProcessing->m_LoadedVersion = item.HasAttribute("Version") ? item.GetAttribute().GetInt32() : 0;
      } else {
        store.m_Item->SetAttribute("Version", MVariant(MVersionInt));
      }
    }
    // Presets neither carry nor change these, so bypass and oversampling, for example, survive a
    // change of preset.
    if (!preset) StoreGlobal(store);
    if (!band) {
      // Settings of every macro control and LFO first; their targets name parameters, so
      // they follow the parameter-set update.
      const bool multi = m_MultiParameters.GetCount() > 0;
      if (multi) {
        StoreSection(*this, store, "MAudioPlugin::StoreMultiParameters settings", [&] {
          StoreSourcePass(store, store.m_Item->GetSubItem("MultiParameters"), "MultiParameter", m_MultiParameters,
                          &MMultiParameter::StoreSettings, [](MMultiParameter& m) { return m.IsDefined(); });
        });
      }
      if (m_LFOs.GetCount() > 0) {
        StoreSection(*this, store, "MAudioPlugin::StoreLFO settings", [&] { StoreLFOSection(store, 0); });
      }
      if (reading) {
        UpdateSubsystemsAfterLoadingBeforeUpdateParameterSet();
        // The first event fires only if the set really changed, and before the parameters are
        // initialised. The second fires on every load, once they are ready.
        if (UpdateParameterSet()) m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
        InitializeParameters(0);
        m_OnParameterSetChangeAfter.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
      } else {
        // A save needs this as well, because the targets written below name parameters.
        InitializeParameters(0);
      }
      if (multi) {
        StoreSection(*this, store, "MAudioPlugin::StoreMultiParameters parameters", [&] {
          MXmlItem* section = store.m_Item->GetSubItem("MultiParameters");
          StoreSourcePass(store, section, "MultiParameter", m_MultiParameters, &MMultiParameter::StoreParameters,
                          [](MMultiParameter& m) { return m.IsDefined(); });
          // Left until the targets pass has ended. The settings pass above does not remove the
          // section, even when it is empty.
          RemoveIfEmpty(section);
          // All lists are cleared before any link is made. In a single loop, clearing a later
          // control could remove a link that an earlier one had just registered.
          for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->ClearDependents();
          for (int i = 0; i < m_MultiParameters.GetCount(); ++i) {
            MMultiParameter& m = *m_MultiParameters[i];
            for (int j = 0; j < m.GetCount(); ++j) {
              if (m.GetItem(j).m_ParameterExpressionEnabled) m.GetItem(j).ManageDependency(m.m_Index, 1);
            }
          }
        });
      }
      if (m_LFOs.GetCount() > 0) {
        StoreSection(*this, store, "MAudioPlugin::StoreLFO parameters", [&] { StoreLFOSection(store, 1); });
      }
      StoreControllers(store);
      if (m_Arp) {
        StoreSection(*this, store, "MAudioPlugin::StoreArp", [&] {
          MXmlItem* section = store.m_Item->GetSubItem("Arp");
          MXmlStore sub = SubStore(store, section);
          m_Arp->Store(sub, 1);
          RemoveIfEmpty(section);
        });
      }
      if (m_ParamLock) {
        StoreSection(*this, store, "MAudioPlugin::StoreParamLock", [&] {
          // Applies to loading only: a preset being saved still gets its ParamLock section.
          if (reading && preset) {
            // A preset keeps the locked parameters as they are.
            m_ParamLock->UpdateParameterAssociation();
            return;
          }
          MXmlItem* section = store.m_Item->GetSubItem("ParamLock");
          MXmlStore sub = SubStore(store, section);
          m_ParamLock->Store(sub);
          RemoveIfEmpty(section);
        });
      }
    }
    StoreAdvancedSettings(store);
    if (reading) {
      // The flag is added, not assigned, because PerformStoreAndUpdate keeps
      // kRequestNoReinitialise in the same byte during a load. Setup comes last so that it sees
      // the switches and factors that were stored without notification.
      m_RequestFlags |= kRequestPanic;
      Setup();
    }
  }, false);
}

// ---- Multiparameter-only state -------------------------------------------------------------------

void MAudioPlugin::StoreMultiParameters(MXmlStore& store, char) {
  // Saves the macro controls' current values as one block of doubles, next to the instance-wide
  // and advanced settings. Loading runs in stages: read the block, set every value, then process
  // the controls so that their targets follow.
  MXmlItem& item = *store.m_Item;
  const bool reading = !store.IsSaving();
  // A state written before the plug-in stored values only still loads in full.
  if (reading && !item.HasSubItem("MP")) {
    Store(store);
    return;
  }
  store.StoreNewParameterIDs();
  const bool preset = IsPresetTree(store);
  if (!preset) StoreGlobal(store);
  StoreAdvancedSettings(store);
  MXmlItem* block = item.GetSubItem("MP");
  const int n = m_MultiParameters.GetCount();
  std::vector<double> values(static_cast<size_t>(n), 0.0);
  if (!reading) {
    for (int i = 0; i < n; ++i) values[i] = m_MultiParameters[i]->m_Parameter.GetProcessing();
    // Eight bytes per control, in list order and without keys. Every control gets a slot,
    // including those a load will skip, so positions stay aligned. New controls can only be
    // appended; moving one would hand it another's value.
    block->SetValue(values.data(), static_cast<long long>(n) * 8, 1);
    return;
  }
  // A shorter block leaves the missing values at 0; a longer one is read up to n values.
  if (n > 0) block->GetValue(values.data(), n * 8, 1, 2);
  // A control left out here keeps its current value and is not processed by the load. That covers
  // a randomizer in trigger mode, and any control not marked storable for this kind of tree.
  auto takesPart = [&](MMultiParameter& m) {
    if (m.m_Mode == MMultiParameterMode::Trigger && m.m_Randomizer) return false;
    return preset ? m.m_StorableInPresets : m.m_Storable;
  };
  for (int i = 0; i < n; ++i) {
    MMultiParameter& m = *m_MultiParameters[i];
    if (!takesPart(m)) continue;
    // Outside bytes: a value that is not a number counts as the low end of the range.
    double v = std::isnan(values[i]) ? m.m_Minimum : values[i];
    // With a range of 0.2 to 1, a stored 7 becomes 1, and the 0 left by a block that is too short
    // becomes 0.2.
    v = std::max(m.m_Minimum, std::min(v, m.m_Maximum));
    auto& parameter = m.m_Parameter;
    // The value is set quietly; NotifyChanged waits for the loops below, when every control
    // already has its loaded value.
    parameter.m_Value.m_Storage.SetChanged(true);
    parameter.m_Value.m_Storage.SetQuietly(v);
    if (parameter.GetProcessing() != v) parameter.SetProcessing(v);
    m.UpdateAfterLoading();
  }
  // The first pass notifies and processes in list order, so control 0 runs before control 1 has
  // been processed. The second pass processes again with the results of the whole first pass in
  // place, and does not repeat the notification.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      MMultiParameter& m = *m_MultiParameters[i];
      // Controls with m_ControlsMPs set received their value above but are neither notified nor
      // processed here.
      if (!takesPart(m) || m.m_ControlsMPs) continue;
      if (pass == 0) m.m_Parameter.NotifyChanged(1, 0, 1);
      m.Process(0, 1);
    }
  }
  // The same ending as in Store, which this path does not go through.
  m_RequestFlags |= kRequestPanic;
  Setup();
}
