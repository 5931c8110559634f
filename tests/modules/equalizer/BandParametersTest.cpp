// The band host parameters of the equaliser and the Q value they show widths with: names,
// ranges and flags after Create, registration with a plug-in, binding to the band points,
// the change flow into the bands and the equaliser, and the Q and percentage texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "EqualizerTestSupport.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "plugin/MAudioPlugin.h"

namespace {

template <class Eq>
struct Created {
  MModule module;
  Eq eq;
  explicit Created(int bands) { eq.Create(module, bands, 0); }
  typename Eq::MParameterExtEQ::MBandParameters& Params(int i) { return eq.parameterExtension.GetBand(i); }
  typename Eq::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
};

// Counts the equaliser's `changed` handler runs.
struct ChangeCounter : MEventTarget {
  int runs = 0;
  void* sender = nullptr;
  void OnChanged(MOnNotifyParams& params) {
    ++runs;
    sender = params.m_Sender;
  }
};

// A plug-in whose registry holds one extension.
struct Registered {
  MAudioPlugin plugin{MPluginCreateParams{nullptr, "EqHost", ""}};
  explicit Registered(MParameterExt& extension) {
    plugin.m_ParameterExt1.Add(&extension);
    plugin.InitializeParameters(1);
  }
  std::string Id(int i) { return Text(plugin.GetParameterID(i)); }
  // The entries the extension added (the plug-in registers some of its own after them).
  int Added() {
    MAudioPlugin bare{MPluginCreateParams{nullptr, "EqHost", ""}};
    bare.InitializeParameters(1);
    return plugin.GetRegistryCount() - bare.GetRegistryCount();
  }
};

}  // namespace

// ---- Q value ---------------------------------------------------------------------------------

TEST(EqualizerQValue, QTextsAndEntry) {
  Created<StaticEq> s(3);
  StaticEq::MValueQ& q = s.Params(1).q.m_Value;
  s.Band(1).type = MFilterType::Notch;
  EXPECT_EQ(Text(q.GetRatioText(0)), "20.00");
  EXPECT_EQ(Text(q.GetRatioText(1)), "0.05");
  EXPECT_NEAR(q.ParseRatioText("0.05"), 1, 1e-12);
  EXPECT_NEAR(q.ParseRatioText(Text(q.GetRatioText(0.0625)).c_str()), 0.0625, 1e-3);
  EXPECT_EQ(q.ParseRatioText("-100"), 1);  // held to the top
  StaticEq::MValueQ unbound;
  EXPECT_EQ(Text(unbound.GetRatioText(0)), "20.00");
}

TEST(EqualizerQValue, TypedQsBecomeRatiosWithinTheRange) {
  Created<StaticEq> s(6);
  auto& parameter = s.Params(2).q;
  StaticEq::MValueQ& q = parameter.m_Value;
  EXPECT_EQ(Text(q.GetText_()), "0.71");  // the default ratio is Q 1/sqrt 2
  q.m_Storage.Set(0.5);
  EXPECT_EQ(Text(q.GetText_()), "3.22");
  EXPECT_EQ(Text(parameter.GetParameterValueText()), "3.22");
  EXPECT_DOUBLE_EQ(s.Band(2).qRatio, 0.5);  // the value is the band's width

  EXPECT_TRUE(q.SetText_("1"));
  EXPECT_NEAR(s.Band(2).qRatio, 0.822702, 1e-6);
  EXPECT_FALSE(q.SetText_("1"));  // the same Q again: no change

  struct Case {
    const char* text;
    double ratio;
  };
  const Case cases[] = {
      {"20", 0}, {"30", 0}, {"40", 0}, {"inf", 0},       // a Q of 20 or more is the narrowest band
      {"0", 1},  {"0.05", 1}, {"-1", 1}, {"-inf", 1},    // 0.05 or less the widest
      {"nan", 1}, {"abc", 1},                            // no number reads as Q 0
      {"0,7071", 0.874618}, {"0.7071", 0.874618}, {"10", 0.0631289}, {"19.95", 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(q.ParseRatioText(c.text), c.ratio, 1e-6) << c.text;
    EXPECT_NEAR(parameter.ParseParameterValueText(c.text), c.ratio, 1e-6) << c.text;
  }
  EXPECT_EQ(Text(q.GetRatioText(q.ParseRatioText("10"))), "10.00");
}

TEST(EqualizerQValue, HigherOrderShelvesOfTheDynamicFormShowPercentages) {
  Created<DynamicEq> d(5);
  using Type = MDynamicEqProcessorFilters::FilterType;
  DynamicEq::MValueQ& q = d.Params(0).q.m_Value;
  ASSERT_EQ(d.Band(0).type, Type::LowShelfHO);
  q.m_Storage.Set(0.25);
  EXPECT_EQ(Text(q.GetText_()), "25.0%");
  EXPECT_EQ(Text(q.GetRatioText(0.005)), "0.50%");
  EXPECT_DOUBLE_EQ(q.ParseRatioText("150"), 1);
  EXPECT_DOUBLE_EQ(q.ParseRatioText("-5"), 0);
  EXPECT_DOUBLE_EQ(q.ParseRatioText("12,5"), 0.125);

  // The band's type decides the form of the same stored ratio.
  d.Band(0).type = Type::Peak;
  EXPECT_EQ(Text(q.GetText_()), "5.89");
  EXPECT_DOUBLE_EQ(d.Band(0).qRatio, 0.25);
  for (int type : {Type::BandShelfHO, Type::BandShelfOrderHO, Type::HighShelfHO}) {
    d.Band(0).type = type;
    EXPECT_EQ(Text(q.GetText_()), "25.0%") << type;
  }
  for (int type : {Type::LowShelf, Type::LowSlope, Type::Notch, Type::AllPass}) {
    d.Band(0).type = type;
    EXPECT_EQ(Text(q.GetText_()), "5.89") << type;
  }

  // Not bound to a band: type 0, a Q, in both forms.
  DynamicEq::MValueQ unboundDynamic;
  StaticEq::MValueQ unboundStatic;
  EXPECT_EQ(Text(unboundDynamic.GetRatioText(0.25)), "5.89");
  EXPECT_EQ(Text(unboundStatic.GetRatioText(0.25)), "5.89");
  EXPECT_DOUBLE_EQ(unboundDynamic.ParseRatioText("30"), 0);
}

// ---- Set-up and registration -----------------------------------------------------------------

TEST(EqualizerBandParameters, SixBandsAreNamedAndSetUpAsUnstoredParameters) {
  Created<StaticEq> s(6);
  ASSERT_EQ(s.eq.parameterExtension.GetBandCount(), 6);
  const char* words[7] = {"Enable", "Frequency", "Gain", "Q", "Type", "Harmonics", "Harmonics semitones"};
  const char* shortNames[7] = {"Enable", "Frequency", "Gain", "Q", "Type", "Harmonics", "Semitones"};
  const bool smoothed[7] = {false, true, true, true, false, false, false};
  for (int band = 0; band < 6; ++band) {
    for (int k = 0; k < 7; ++k) {
      MParameterWithGUI& p = *s.Params(band).Member(k);
      const std::string name = std::string(words[k]) + " " + std::to_string(band + 1);
      EXPECT_EQ(Text(p.GetParameterName(1)), name);
      EXPECT_EQ(Text(p.GetAlternativeName()), shortNames[k]);
      EXPECT_TRUE(p.m_Identifier.IsEmpty()) << name;
      EXPECT_FALSE(p.HasFlag(MParameter::kStored)) << name;
      EXPECT_FALSE(p.HasFlag(MParameter::kPublic)) << name;
      EXPECT_EQ(p.HasFlag(MParameter::kAutomationEvent), smoothed[k]) << name;
      EXPECT_EQ(p.HasFlag(MParameter::kDiscrete), !smoothed[k]) << name;
      EXPECT_EQ(p.m_RegistrationNumber, 0);
    }
  }
  auto& b = s.Params(0);
  // Ranges and defaults (the defaults as ratios the host reads).
  EXPECT_DOUBLE_EQ(b.frequency.m_Value.m_Minimum, StaticEq::MINEQFREQUENCYLOG);
  EXPECT_DOUBLE_EQ(b.frequency.m_Value.m_Maximum, StaticEq::MAXEQFREQUENCYLOG);
  EXPECT_DOUBLE_EQ(b.frequency.m_Value.m_Step, 0.00075);
  EXPECT_NEAR(std::pow(10, b.frequency.m_Value.m_Default), 53.65, 0.01);
  EXPECT_NEAR(std::pow(10, s.Params(5).frequency.m_Value.m_Default), 7455.19, 0.01);
  EXPECT_DOUBLE_EQ(b.gain.m_Value.m_Minimum, -24);
  EXPECT_DOUBLE_EQ(b.gain.m_Value.m_Maximum, 24);
  EXPECT_DOUBLE_EQ(b.q.m_Value.m_Default, StaticEq::kDefaultQRatio);
  EXPECT_DOUBLE_EQ(b.q.m_Value.m_Step, 0.00025);
  EXPECT_DOUBLE_EQ(b.q.m_Value.m_MaximumStep, 0.0025);
  EXPECT_DOUBLE_EQ(b.harmonics.m_Value.m_Minimum, -1);
  EXPECT_DOUBLE_EQ(b.harmonicsSemitones.m_Value.m_Maximum, 48);
  EXPECT_DOUBLE_EQ(b.harmonicsSemitones.m_Value.m_Default, 12);
  EXPECT_EQ(b.enable.m_Default, 1);

  // "Type" offers the first ten static types: the top of the range is "Notch".
  EXPECT_EQ(b.type.GetParameterValueCount(), 10);
  EXPECT_EQ(Text(b.type.GetParameterValueTextFrom01(0)), "Peak");
  EXPECT_EQ(Text(b.type.GetParameterValueTextFrom01(1)), "Notch");
  EXPECT_EQ(b.type.ParseEName("AllPass"), -1);
  Created<DynamicEq> d(5);
  EXPECT_EQ(d.Params(0).type.GetParameterValueCount(), 15);
  EXPECT_EQ(Text(d.Params(0).type.GetParameterValueTextFrom01(1)), "AllPass");
}

TEST(EqualizerBandParameters, FrequencyDefaultsAreTheLaidOutBandPositions) {
  Created<StaticEq> s(8);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.Params(i).frequency.m_Value.m_Default, s.Band(i).x, 1e-12) << i;
  Created<DynamicEq> d(5);
  const double hz[5] = {63.25, 200, 632.46, 2000, 6324.56};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::pow(10, d.Params(i).frequency.m_Value.m_Default), hz[i], 0.01) << i;
}

TEST(EqualizerBandParameters, RegistrationNamesEachBandsSectionAndPublishesNothing) {
  Created<StaticEq> twelve(12);
  {
    Registered r(twelve.eq.parameterExtension);
    ASSERT_EQ(r.Added(), 84);
    EXPECT_EQ(r.plugin.GetParameterCount(), 0);
    EXPECT_EQ(r.Id(0), "EQ 1 - Enable 1");
    EXPECT_EQ(r.Id(6), "EQ 1 - Harmonics semitones 1");
    EXPECT_EQ(r.Id(77), "EQ 12 - Enable 12");
    EXPECT_EQ(r.Id(83), "EQ 12 - Harmonics semitones 12");
  }
  Created<StaticEq> follower(6);
  follower.eq.parameterExtension.m_SectionName = "Follower 2";
  Registered r(follower.eq.parameterExtension);
  ASSERT_EQ(r.Added(), 42);
  EXPECT_EQ(r.Id(0), "Follower 2 - EQ 1 - Enable 1");
  EXPECT_EQ(r.Id(8), "Follower 2 - EQ 2 - Frequency 2");
  EXPECT_EQ(r.plugin.GetParameterCount(), 0);
}

TEST(EqualizerBandParameters, BindingAndRegistrationStopAtTheShorterOfRecordsAndBands) {
  Created<StaticEq> s(3);
  s.eq.bandCount = 5;
  s.eq.InitEqualizerGraph(0);  // five band points, three records
  ASSERT_EQ(s.eq.GetBands().GetCount(), 5);
  EXPECT_EQ(s.Params(2).gain.m_Value.m_Storage.GetPointer(), &s.Band(2).y);
  // The first plug-in stays alive: the parameters it registered keep it as their plug-in.
  Registered five(s.eq.parameterExtension);
  EXPECT_EQ(five.Added(), 21);
  s.eq.bandCount = 2;
  s.eq.InitEqualizerGraph(0);  // two band points, three records
  EXPECT_EQ(s.Params(1).gain.m_Value.m_Storage.GetPointer(), &s.Band(1).y);
  Registered two(s.eq.parameterExtension);
  EXPECT_EQ(two.Added(), 14);
}

// ---- Binding and change flow ------------------------------------------------------------------

TEST(EqualizerBandParameters, EachParameterEditsItsBandsFields) {
  Created<StaticEq> s(6);
  auto& b = s.Params(3);
  auto& band = s.Band(3);
  band.enabled = 0;
  EXPECT_EQ(b.enable.GetParameterEdited(), 0);
  b.frequency.SetParameterEdited(b.frequency.m_Value.ValueToRatio(3));
  EXPECT_DOUBLE_EQ(band.x, 3);
  b.harmonics.SetParameterEdited(0.75);
  EXPECT_DOUBLE_EQ(band.harmonicsDepth, 0.5);
  b.harmonicsSemitones.SetParameterProcessing(1);
  EXPECT_DOUBLE_EQ(band.harmonicsSemitones, 48);  // one field for both values
  b.q.SetParameterEdited(0.5);
  EXPECT_DOUBLE_EQ(band.qRatio, 0.5);
  EXPECT_EQ(b.q.m_Value.m_Band, &band);

  // Switch: on from 0.5 up; NaN is off.
  EXPECT_TRUE(b.enable.SetParameterEdited(0.5));
  EXPECT_EQ(band.enabled, 1);
  EXPECT_TRUE(b.enable.SetParameterEdited(0.4999));
  EXPECT_EQ(band.enabled, 0);
  b.enable.SetParameterEdited(1);
  EXPECT_TRUE(b.enable.SetParameterEdited(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(band.enabled, 0);

  // List of ten: round(10 r - 0.5), ties to even, held to the list.
  struct Case {
    double ratio;
    int type;
  };
  for (const Case& c : {Case{0.1, 0}, Case{0.2, 2}, Case{0.25, 2}, Case{0.3, 2}, Case{1.0, 9}, Case{0.0, 0}}) {
    b.type.SetParameterEdited(c.ratio);
    EXPECT_EQ(band.type, c.type) << c.ratio;
  }
}

TEST(EqualizerBandParameters, HostChangesReachTheBandAndTheEqualizerOnce) {
  Created<StaticEq> s(6);
  ChangeCounter counter;
  s.eq.changed.Add(&counter, &ChangeCounter::OnChanged);
  MEventProcessor::Global.ExecuteEvents();
  auto& band = s.Band(1);
  auto& gain = s.Params(1).gain;
  s.eq.needsInitialize = false;

  // Automation writes the processing copy only.
  gain.SetParameterProcessing(0.75);
  EXPECT_DOUBLE_EQ(band.processingY, 12);
  EXPECT_DOUBLE_EQ(band.y, 0);
  EXPECT_TRUE(s.eq.needsInitialize);

  // An edit to the current value reports no change but still marks and posts.
  s.eq.needsInitialize = false;
  EXPECT_FALSE(gain.SetParameterEdited(gain.GetParameterEdited()));
  EXPECT_TRUE(s.eq.needsInitialize);
  s.eq.needsInitialize = false;
  EXPECT_FALSE(s.Params(1).enable.SetParameterEdited(band.enabled ? 1 : 0));
  EXPECT_TRUE(s.eq.needsInitialize);
  s.eq.needsInitialize = false;
  EXPECT_FALSE(s.Params(1).type.SetParameterEdited(0));
  EXPECT_TRUE(s.eq.needsInitialize);

  EXPECT_EQ(counter.runs, 0);  // posted, not run
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.runs, 1);  // four changes, one run
  EXPECT_EQ(counter.sender, static_cast<MParameter*>(&gain));
  s.Params(4).q.SetParameterEdited(0.1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.runs, 2);
}

TEST(EqualizerBandParameters, InitializeByEditedRefreshesEveryBand) {
  Created<StaticEq> s(4);
  for (int i = 0; i < 4; ++i) {
    s.Band(i).x = 2 + 0.1 * i;
    s.Band(i).y = i;
    s.Band(i).qRatio = 0.1 * i;
  }
  s.Params(2).enable.InitializeByEdited();
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(s.Band(i).processingX, 2 + 0.1 * i) << i;
    EXPECT_DOUBLE_EQ(s.Band(i).processingY, i) << i;
    EXPECT_DOUBLE_EQ(s.Band(i).processingQRatio, 0.1 * i) << i;
  }
  // A real number also takes its own edited value as processing and previous value.
  auto& gain = s.Params(0).gain;
  gain.SetParameterProcessing(1);
  EXPECT_DOUBLE_EQ(s.Band(0).processingY, 24);
  gain.InitializeByEdited();
  EXPECT_DOUBLE_EQ(s.Band(0).processingY, 0);
  EXPECT_DOUBLE_EQ(gain.GetPrevious(), 0);
}

TEST(EqualizerBandParameters, StoredWithTheBandsOnlyAndBoundAgainAfterLoading) {
  Created<StaticEq> s(6);
  auto& b = s.Params(0);
  b.gain.SetParameterEdited(1);
  b.type.SetParameterEdited(1);
  MXmlItem item(MStringT<60>("state"));
  {
    MXmlStore store(MXmlStore::kSave, &item);
    for (int k = 0; k < 7; ++k) b.Member(k)->Store(store, 0);
  }
  EXPECT_EQ(item.GetAttributeCount(), 0);

  // The equaliser's store keeps the band; loading binds the parameters again.
  MXmlItem saved = Saved(s.eq);
  Created<StaticEq> loaded(6);
  Load(loaded.eq, saved);
  EXPECT_DOUBLE_EQ(loaded.Params(0).gain.GetEdited(), 24);
  EXPECT_EQ(Text(loaded.Params(0).type.GetParameterValueText()), "Notch");
  loaded.Params(0).gain.SetParameterEdited(0.5);
  EXPECT_DOUBLE_EQ(loaded.Band(0).y, 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(loaded.Params(i).frequency.m_Value.m_Storage.GetPointer(), &loaded.Band(i).x) << i;
    EXPECT_EQ(loaded.Params(i).frequency.m_ProcessingPointer, &loaded.Band(i).processingX) << i;
    EXPECT_EQ(loaded.Params(i).enable.m_Storage.GetPointer(), &loaded.Band(i).enabled) << i;
  }
}

TEST(EqualizerBandParameters, TheRebuildFlagIsAtomic) {
  // Band parameters set it from the host's audio thread and the GUI thread while the
  // processing side tests and clears it.
  Created<StaticEq> s(1);
  static_assert(std::is_same_v<decltype(s.eq.needsInitialize), std::atomic<bool>>);
  static_assert(std::atomic<bool>::is_always_lock_free);
}

TEST(EqualizerBandParameters, TheDynamicFormAddsTenDynamicsParametersPerBand) {
  Created<DynamicEq> d(5);
  d.eq.parameterExtension.m_SectionName = "Eq";
  Registered registered(d.eq.parameterExtension);  // outlives every change below
  ASSERT_EQ(registered.Added(), 85);
  EXPECT_EQ(registered.Id(0), "Eq - EQ 1 - Enable 1");
  EXPECT_EQ(registered.Id(7), "Eq - EQ 1 - Dynamics 1");
  EXPECT_EQ(registered.Id(84), "Eq - EQ 5 - Transient 5");
  EXPECT_EQ(registered.plugin.GetParameterCount(), 0);
  struct Row {
    const char* word;
    double minimum, maximum, fallback;
    bool smoothed;
    int version;
  };
  const Row rows[10] = {
      {"Dynamics", -24, 24, 0, true, 0},         {"Attack", 0, 1, 0, false, 0},
      {"Release", 0, 10, 0, false, 0},           {"RMS Length", 0, 1, 0.002, false, 120000},
      {"Peak hold", 0, 1, 0.002, false, 120000}, {"Threshold", 0, 1, 0, false, 0},
      {"Level gain", -24, 24, 0, false, 120000}, {"Link channels", 0, 1, 1, false, 120000},
      {"Detector delay", 0, 1, 0, false, 120000}, {"Transient", 0, 1, 0, false, 150000},
  };
  auto& b = d.Params(1);
  for (int k = 0; k < 10; ++k) {
    MParameter& p = *b.Member(7 + k);
    const Row& row = rows[k];
    EXPECT_EQ(Text(p.GetParameterName(1)), std::string(row.word) + " 2");
    EXPECT_EQ(p.HasFlag(MParameter::kAutomationEvent), row.smoothed) << row.word;
    EXPECT_EQ(p.HasFlag(MParameter::kDiscrete), !row.smoothed) << row.word;
    EXPECT_FALSE(p.HasFlag(MParameter::kStored)) << row.word;
    EXPECT_EQ(p.m_RegistrationNumber, row.version) << row.word;
    auto* value = dynamic_cast<MValueDouble*>(p.GetValue());
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->m_Minimum, row.minimum) << row.word;
    EXPECT_DOUBLE_EQ(value->m_Maximum, row.maximum) << row.word;
    EXPECT_DOUBLE_EQ(value->m_Default, row.fallback) << row.word;
  }
  EXPECT_EQ(Text(b.attack.GetParameterValueTextFrom01(0)), "Auto");

  // Bound to the band's dynamics settings; the depth's automation goes to the processing copy.
  auto& band = d.Band(1);
  b.dynamicsGain.SetParameterProcessing(0);
  EXPECT_DOUBLE_EQ(band.processingDepth, -24);
  EXPECT_DOUBLE_EQ(band.dynamics.Depth, 0);
  b.dynamicsGain.SetParameterEdited(1);
  EXPECT_DOUBLE_EQ(band.dynamics.Depth, 24);
  b.release.SetParameterEdited(1);
  EXPECT_DOUBLE_EQ(band.dynamics.Release, 10);
  b.transient.SetParameterProcessing(0.5);
  EXPECT_DOUBLE_EQ(band.dynamics.Transient, 0.5);
  b.channelLink.SetParameterEdited(0);
  EXPECT_DOUBLE_EQ(band.dynamics.LinkChannels, 0);

  // Fifteen types: 0.5 selects "HighShelf" (7), 1.0 "AllPass" (14).
  b.type.SetParameterEdited(0.5);
  EXPECT_EQ(band.type, 7);
  b.type.SetParameterEdited(1);
  EXPECT_EQ(band.type, 14);

  Created<DynamicEq> none(0);
  EXPECT_EQ(none.eq.parameterExtension.GetBandCount(), 0);
  Registered r(none.eq.parameterExtension);
  EXPECT_EQ(r.Added(), 0);
}
