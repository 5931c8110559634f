// Stored equaliser settings from outside text: the XML text reader, then the band lists of
// both equaliser forms (against a fixed count and as a variable list, each band with its
// dynamics settings), the frequency areas, the whole static equaliser, whose processor then
// builds and runs its filters from what was loaded, and the whole dynamic equaliser, which
// builds its band filters, banks and followers from what was loaded, and which then runs
// blocks as a plug-in's stage. Every failure must be an MException; what loads must hold
// positions inside the list limits, known types and modes, widths in 0..1 and area ends
// inside 20 Hz to 20 kHz, must save and load again (the dynamic equaliser to the same
// bytes), and must build a bounded number of filters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SameBytes.h"
#include "editors/MAreasGraph.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "modules/equalizer/MEqualizerProcessor.h"
#include "params/MValueFrequency.h"
#include "plugin/MAudioPlugin.h"

namespace {

using StaticEq = MEqualizerBase<(char)0, (char)0, MEqualizerProcessorFilter::Filter, MFilterType>;
using DynamicEq = MEqualizerBase<(char)0, (char)1, MDynamicEqProcessorFilters::Filter,
                                 MDynamicEqProcessorFilters::FilterType>;

template <class Eq>
void Fill(MPullPointList<typename Eq::BandPoint>& list, int count) {
  list.xMin = 1.3010299956639813;
  list.xMax = 4.301029995663981;
  list.yMin = -24;
  list.yMax = 24;
  for (int i = 0; i < count; ++i) {
    auto* band = new typename Eq::BandPoint();
    band->dynamics.LinkGrid.SetCount(3, 3);
    list.Add(band);
  }
}

template <class Eq>
void Check(MPullPointList<typename Eq::BandPoint>& list, int typeCount) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const auto& band = *list[i];
    if (!(band.x >= list.xMin && band.x <= list.xMax && band.y >= list.yMin && band.y <= list.yMax)) std::abort();
    if (band.type < 0 || band.type >= typeCount) std::abort();
    if (!(band.qRatio >= 0 && band.qRatio <= 1)) std::abort();
    const auto& dynamics = band.dynamics;
    if (dynamics.Mode < 0 || dynamics.Mode > 2 || dynamics.Shape < 0 || dynamics.Shape > 2) std::abort();
    if (Eq::kDynamic && dynamics.GainShapeEnabled && dynamics.GainShape.GetCount() == 0) std::abort();
  }
}

template <class Eq>
void Bands(MXmlItem& tree, int typeCount) {
  for (int variable = 0; variable < 2; ++variable) {
    MPullPointList<typename Eq::BandPoint> list;
    Fill<Eq>(list, 6);
    try {
      MXmlStore load(0, &tree);
      if (variable) list.Store(load);
      else list.StoreConstantCount(load);
    } catch (MException&) {
      continue;
    }
    if (!variable && list.GetCount() != 6) std::abort();
    Check<Eq>(list, typeCount);
    // What loads saves, and the saved form loads again.
    MXmlItem saved(MStringT<60>("Graph"));
    MXmlStore save(MXmlStore::kSave, &saved);
    list.Store(save);
    MPullPointList<typename Eq::BandPoint> back;
    Fill<Eq>(back, 0);
    MXmlStore reload(0, &saved);
    back.Store(reload);
    if (back.GetCount() != list.GetCount()) std::abort();
    Check<Eq>(back, typeCount);
  }
}

void Areas(MXmlItem& tree) {
  MAreasGraphT<MValueFrequencyLog> graph;
  try {
    MXmlStore load(0, &tree);
    graph.Store(load);
  } catch (MException&) {
    return;
  }
  for (int i = 0; i < graph.m_Areas.GetCount(); ++i) {
    const auto& area = *graph.m_Areas[i];
    for (double end : {area.minimum.GetValue(), area.maximum.GetValue()})
      if (!(end >= 1.3010299956639813 && end <= 4.301029995663981)) std::abort();
  }
  MXmlItem saved(MStringT<60>("Areas"));
  MXmlStore save(MXmlStore::kSave, &saved);
  graph.Store(save);
  MAreasGraphT<MValueFrequencyLog> back;
  MXmlStore reload(0, &saved);
  back.Store(reload);
  if (back.m_Areas.GetCount() != graph.m_Areas.GetCount()) std::abort();
}

void Equalizer(MXmlItem& tree) {
  MModule module;
  MEqualizerProcessor<(char)0> eq;
  eq.Create(module, 6, 1);
  try {
    MXmlStore load(0, &tree);
    eq.Store(load);
  } catch (MException&) {
    return;
  }
  eq.Setup(2, 44100);
  for (int mode = 0; mode < 2; ++mode) {
    eq.routingMode = mode;
    eq.Initialize();
    // At most 17 filters per band: a band's order and harmonic count are used up to 16.
    if (eq.filterCount < 0 || eq.filterCount > 6 * 17) std::abort();
    MEqualizerProcessor<(char)0>::State state;
    float block[32];
    for (int i = 0; i < 32; ++i) block[i] = (i % 7) * 0.1f - 0.3f;
    eq.ProcessSamples(mode, state, block, block, 32);
  }
}

void DynamicEqualizer(MXmlItem& tree) {
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 6, 0);
  try {
    MXmlStore load(0, &tree);
    eq.Store(load);
  } catch (MException&) {
    return;
  }
  eq.Setup(2, 44100);
  eq.Initialize();
  // At most 17 filters per band (the band and 16 copies), each with a bank per channel of at
  // most 20 sections (two table-row groups of 10).
  if (eq.filterCount < 0 || eq.filterCount > 6 * 17) std::abort();
  if (eq.processors.GetCount() > eq.filterCount) std::abort();
  for (int i = 0; i < eq.filterCount; ++i) {
    const MDynamicEqProcessorFilters::Filter& filter = *eq.filters[i];
    if (filter.bankCount < 1 || filter.bankCount > 2) std::abort();
    for (int b = 0; b < filter.bankCount; ++b)
      if (filter.banks[b].GetCount() > 20) std::abort();
    if (filter.detectorDelay < 0) std::abort();
  }
  MDynamicEqProcessor::State state;
  eq.InitializeState(state);
  eq.ResetState(state);
  // A rebuild from the remembered gains.
  eq.perBandValuesValid = true;
  eq.Initialize();

  // What loaded saves, and loads back to the same saved bytes.
  MXmlItem first(MStringT<60>("Eq"));
  {
    MXmlStore save(MXmlStore::kSave, &first);
    eq.Store(save);
  }
  MDynamicEqProcessor back;
  back.Create(module, 6, 0);
  {
    MXmlStore load(0, &first);
    back.Store(load);
  }
  MXmlItem second(MStringT<60>("Eq"));
  {
    MXmlStore save(MXmlStore::kSave, &second);
    back.Store(save);
  }
  MMemoryStream a, b;
  first.SaveMBX(a, 0);
  second.SaveMBX(b, 0);
  if (!SameBytes(a, b)) std::abort();
}

// A plug-in that runs the dynamic equaliser as its stage.
class StageOwner : public MAudioPlugin {
 public:
  StageOwner() : MAudioPlugin(MPluginCreateParams{nullptr, "EqFuzz", ""}) {
    eq.stageName = "Eq";
    eq.Create(*this, 5);
    eq.CreateParameterDryWet();
    eq.CreateParameterPitchShift();
    eq.ActivateHP(this, "Eq");
    eq.ActivateLP(this, "Eq");
  }
  MDynamicEqPluginProcessorT<StageOwner> eq;
};

void Stage(MXmlItem& tree) {
  StageOwner owner;
  try {
    MXmlStore load(0, &tree);
    owner.eq.Store(load);
  } catch (MException&) {
    return;
  }
  owner.eq.Setup(2, 44100);
  owner.eq.shift.SetParameterProcessing(0.9);
  owner.eq.dryWet.SetParameterProcessing(0.5);
  float left[64], right[64], side[64];
  for (int i = 0; i < 64; ++i) {
    left[i] = (i % 5) * 0.2f - 0.4f;
    right[i] = (i % 3) * 0.3f - 0.3f;
    side[i] = (i % 9) * 0.1f - 0.4f;
  }
  float* channels[2] = {left, right};
  float* sideChain[2] = {side, side};
  for (int block = 0; block < 2; ++block) {
    if (owner.eq.needsInitialize.exchange(false)) owner.eq.Initialize();
    owner.eq.ProcessSamples(channels, sideChain, channels, 64, 2, nullptr);
  }
  for (int i = 0; i < 64; ++i)
    if (!(std::fabs(left[i]) <= 100000) && !std::isnan(left[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem tree;
  try {
    tree.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  Bands<StaticEq>(tree, 10);
  Bands<DynamicEq>(tree, 15);
  Areas(tree);
  Equalizer(tree);
  DynamicEqualizer(tree);
  Stage(tree);
  return 0;
}
