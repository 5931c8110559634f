// The multiband host's stored settings and its gain-reduction meters.
//
// Stored form: every key is written only when it differs from what a missing key reads as,
// in a fixed order (the reading direction visits the same keys): the crossover's analog
// mode and type as names, the mix and layout switches, the crossover's parameters, the
// analyser's child, the band settings, the mix and gain parameters, then one child
// "band" + index per active band holding that band instance's whole state, and finally the
// engine's own keys.
#include <algorithm>
#include <cstring>
#include <string>

#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "plugin/MAudioPluginMB.h"

namespace {

// text followed by the decimal n. The text is copied: a const char* would be kept by pointer.
MStringT<60> Numbered(const char* text, int n) {
  std::string s = std::string(text) + std::to_string(n);
  return MStringT<60>(s.data());
}

bool SameText(const MStringT<60>& a, const char* b) {
  const MStringT<60> other(b);
  return a.GetLength() == other.GetLength() && MStringT<60>::CompareStrings(a, 0, other, 0, 2147483647) == 0;
}

// A switch: written when it differs from what a missing key reads as.
void StoreSwitch(MXmlStore& store, const char* name, bool& value, bool missing) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> key{MStringT<60>(name)};
  if (store.IsSaving()) {
    if (value != missing) item.SetAttribute(key, MVariant(static_cast<int8_t>(value ? 1 : 0)));
  } else {
    value = item.HasAttribute(key) ? item.GetAttribute().GetInt8() != 0 : missing;
  }
}

// A parameter's value under its own identifier, against its default.
template <class P>
void StoreParameter(MXmlStore& store, P& parameter) {
  parameter.StoreValue(store, parameter.m_Identifier, static_cast<double>(parameter.m_Value.m_Default));
}

// An old switch of the stored form before "CrossoverType": 0 when missing.
int LegacySwitch(MXmlItem& item, const char* name) {
  const MStringAndHashT<24> key{MStringT<60>(name)};
  return item.HasAttribute(key) ? item.GetAttribute().GetInt8() : 0;
}

}  // namespace

void MAudioPluginMB::Store(MXmlStore& store) {
  MEntryGuard("MAudioPluginMB::Store", [&] {
    MXmlItem& item = *store.m_Item;
    const bool saving = store.IsSaving();
    // The report belongs to the whole load: a twin inside a grid must not wipe its host's
    // earlier lines.
    if (!m_Parent) {
      m_SharedProcessing->m_LoadErrorText = MStringT<60>();
      m_SharedProcessing->m_LoadErrorTitle = MStringT<60>();
    }

    // The crossover's analog mode and type, as names.
    if (saving) {
      item.SetAttribute("CrossoverMode",
                        MVariant(MKeywordText(MCrossoverGeneralizedType::Names,
                                              static_cast<int>(m_CrossoverAnalogMode.m_Value.m_Storage.GetRaw()))));
      item.SetAttribute("CrossoverType",
                        MVariant(MKeywordText(MCrossoverType::Names, static_cast<int>(m_CrossoverType.m_Value.m_Storage.GetRaw()))));
    } else {
      int mode = MCrossoverGeneralizedType::Slope24;
      const MStringT<60> modeText = item.GetAttribute("CrossoverMode", MStringT<60>());
      if (!modeText.IsEmpty()) {
        const int found = MKeywords::MCrossoverGeneralizedType::ParseString(modeText);
        if (found > 0 || SameText(modeText, MCrossoverGeneralizedType::Names[0])) mode = found;
      }
      m_CrossoverAnalogMode.m_Value.m_Storage.SetQuietly(mode);

      int type = MCrossoverType::kAnalog;
      if (item.HasAttribute("CrossoverType")) {
        MStringT<60> text = item.GetAttribute().GetString();
        if (SameText(text, "Disabled")) {
          text = MStringT<60>("Parallel");
          item.SetAttribute("CrossoverType", MVariant(text));
        }
        type = std::max(0, MCrossoverType::ParseString(text));
      } else {
        const int linearPhase = LegacySwitch(item, "LinearPhaseCrossover");
        const int fixedQ = LegacySwitch(item, "LinearPhaseCrossoverFixedQ");
        const int disabled = LegacySwitch(item, "CrossoverDisabled");
        const int level = LegacySwitch(item, "CrossoverLevel");
        if (disabled) type = MCrossoverType::kParallel;
        else if (level) type = MCrossoverType::kLevel;
        else if (linearPhase) type = fixedQ ? MCrossoverType::kHybrid : MCrossoverType::kLinearPhase;
      }
      m_CrossoverType.m_Value.m_Storage.SetQuietly(std::clamp(type, 0, MCrossoverType::Count - 1));
    }

    StoreSwitch(store, "DryWetAffectsInputGain", m_DryWetAffectsInputGain, false);
    StoreSwitch(store, "DryWetAffectsInputPan", m_DryWetAffectsInputPan, true);
    StoreSwitch(store, "MBDryWetAffectsInputGain", m_MBDryWetAffectsInputGain,
                (m_MBFeatures & kMBDryWetAffectsInputGainDefault) != 0);
    StoreSwitch(store, "MBDryWetAffectsOutputGain", m_MBDryWetAffectsOutputGain,
                (m_MBFeatures & kMBDryWetAffectsOutputGainDefault) != 0);
    StoreSwitch(store, "FilterSideChain", m_FilterSideChain, true);
    StoreSwitch(store, "CollapsedBandEditor", m_CollapsedBandEditor, false);
    StoreSwitch(store, "CollapsedMultiBandMeters", m_CollapsedMultiBandMeters, true);
    StoreParameter(store, m_CrossoverLevelSlope);
    StoreParameter(store, m_CrossoverLevelValue);
    StoreParameter(store, m_CrossoverSpectralResolution);
    StoreParameter(store, m_CrossoverTone);
    StoreParameter(store, m_CrossoverSmoothing);
    StoreParameter(store, m_CrossoverTransientResolution);
    StoreParameter(store, m_CrossoverTransientRelease);

    if (saving) {
      MXmlStore child(store, item.GetSubItem("CrossoverAnalyzer2"));
      m_CrossoverAnalyzer.Store(child);
    } else if (item.HasSubItem("CrossoverAnalyzer2")) {
      MXmlStore child(store, item.GetSubItem());
      m_CrossoverAnalyzer.Store(child);
    }

    if (!(m_MBFeatures & kFixedBands)) {
      if (saving) item.SetAttribute("Link", MVariant(static_cast<int8_t>(m_BandLink.IsOn() ? 1 : 0)));
      else if (item.HasAttribute("Link")) m_BandLink.m_Storage.SetQuietly(item.GetAttribute().GetInt8() != 0 ? 1 : 0);
      StoreBandSettings(store);
    }

    if (m_MBFeatures & kDryWet) {
      StoreParameter(store, m_DryWet);
      StoreSwitch(store, "DryWet0", m_DryWet0, false);
      StoreSwitch(store, "DryWet100", m_DryWet100, false);
    }
    if (m_MBFeatures & kDry) {
      StoreParameter(store, m_Dry);
      StoreSwitch(store, "DryWet20", m_DryWet20, false);
      StoreSwitch(store, "DryWet2100", m_DryWet2100, false);
    }
    if (m_MBFeatures & kInputGain) StoreParameter(store, m_InputGain);
    if (m_MBFeatures & kOutputGain) StoreParameter(store, m_OutputGain);
    if (m_MBFeatures & kTempGain) StoreParameter(store, m_TempGain);
    if (m_MBFeatures & kStoreMasterEnabled) StoreSwitch(store, "MasterEnabled", m_MasterEnabled, true);

    // The bands. Settings saved by the single-band module, before it had a twin, are the
    // first band's.
    if (!saving && !item.HasSubItem("band0") && !m_BandPlugins.empty()) {
      m_ActiveBandCount = 1;
      GetBand(0).StoreAndUpdateSubPlugin(store);
    } else {
      try {
        for (int i = 0; i < m_ActiveBandCount && i < GetBandCount(); ++i) {
          MXmlStore child(store, item.GetSubItem(Numbered("band", i)));
          GetBand(i).StoreAndUpdateSubPlugin(child);
        }
      } catch (const MException&) {
        // The remaining bands keep what they had; the host's own keys still follow.
      }
    }

    MAudioPlugin::Store(store);
  });
}

void MAudioPluginMB::StoreBandSettings(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (m_ActiveBandCount != 1) item.SetAttribute("BandCount", MVariant(static_cast<int32_t>(m_ActiveBandCount)));
  } else {
    int count = 1;
    if (item.HasAttribute("BandCount")) {
      count = std::min(GetBandCount(), static_cast<int>(item.GetAttribute().GetInt32()));
      if (count < 2) count = 1;
    }
    m_ActiveBandCount = count;
  }
  const int bands = std::min(m_ActiveBandCount, GetBandCount());
  for (int i = 0; i < bands - 1 && i < static_cast<int>(m_BandLimits.size()); ++i)
    StoreParameter(store, *m_BandLimits[static_cast<size_t>(i)]);
  for (int i = 0; i < bands && i < static_cast<int>(m_BandGains.size()); ++i) {
    const size_t k = static_cast<size_t>(i);
    StoreParameter(store, *m_BandGains[k]);
    StoreParameter(store, *m_BandPans[k]);
    m_BandMutes[k]->StoreValue(store, m_BandMutes[k]->m_Identifier, 0);
    m_BandBypasses[k]->StoreValue(store, m_BandBypasses[k]->m_Identifier, 0);
  }
}

// ---- Meters ------------------------------------------------------------------------------------

void MAudioPluginMB::ProcessGainReport(MAudioPlugin& source, float** gains, int n, int) {
  const int channels = GetMeteredChannelCount();
  const int band = source.m_BandIndex;
  if (band < 0 || band >= m_ActiveBandCount || band >= GetBandCount() || n <= 0) return;
  if (m_BandMutes[static_cast<size_t>(band)]->IsOn()) gains = nullptr;
  if (!ReportsGain() || channels <= 0 || m_GainReportBuffers.GetCount() < channels) return;
  const bool bypassed = source.IsBypassed();
  for (int k = 0; k < channels; ++k) {
    float* meter = m_GainReportBuffers[k];
    if (!meter) continue;
    if (k >= static_cast<int>(m_GainReports.size()) || m_GainReports[static_cast<size_t>(k)].m_Length < n) return;
    const float* g = gains && !bypassed ? gains[k] : nullptr;
    if (band == 0) {
      if (g) std::memcpy(meter, g, sizeof(float) * static_cast<size_t>(n));
      else std::fill(meter, meter + n, 1.0f);
    } else if (g) {
      for (int i = 0; i < n; ++i) meter[i] = std::min(meter[i], g[i]);
    }
  }
}

void MAudioPluginMB::ProcessMeterGainReduction(int channels, int n) {
  const int arrays = m_GainReportBuffers.GetCount();
  if ((m_MBFeatures & kDryWet) && arrays > 0 && m_GainReportBuffers[0]) {
    const float m = m_DryWet100 ? 1.0f : (m_DryWet0 ? 0.0f : static_cast<float>(m_DryWet.GetProcessing()));
    if (m != 1.0f)
      for (int k = 0; k < channels && k < arrays; ++k) {
        float* meter = m_GainReportBuffers[k];
        if (!meter) continue;
        if (k >= static_cast<int>(m_GainReports.size())) break;
        const int length = std::min(n, m_GainReports[static_cast<size_t>(k)].m_Length);
        for (int i = 0; i < length; ++i) meter[i] = meter[i] * m + (1 - m);
      }
  }
  if (m_Parent) m_Parent->ProcessGainReport(*this, arrays > 0 ? m_GainReportBuffers.GetData() : nullptr, n, channels);
}
