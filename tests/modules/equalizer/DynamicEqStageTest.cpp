// The dynamic equaliser as a stage of a host plug-in: a small owner that creates, sets up and
// drives it the way the dynamics module does (5 bands, "Dry/Wet", "Shift", global high-pass
// and low-pass, the rebuild check before every block), then the stage's parameters, its
// dry/wet and shift, when changes take effect and its channel states.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "EqualizerTestSupport.h"
#include "editors/MGraphEditor.h"
#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "plugin/MAudioPlugin.h"

namespace {

using Type = MDynamicEqProcessorFilters::FilterType;
constexpr double kRate = 48000;
constexpr int kBlock = 256;

class StageOwner : public MAudioPlugin {
 public:
  explicit StageOwner(int channels = 2, bool passes = false)
      : MAudioPlugin(MPluginCreateParams{nullptr, "DynHost", ""}) {
    eq.stageName = "Eq";
    eq.parameterExtension.m_SectionName = "Eq";
    eq.Create(*this, 5);
    eq.CreateParameterDryWet();
    eq.CreateParameterPitchShift();
    if (passes) {
      eq.ActivateHP(this, "Eq");
      eq.ActivateLP(this, "Eq");
    }
    InitializeParameters(1);
    m_MainChannels = channels;
    eq.Setup(channels, kRate);
  }
  // What the owner does for every block: rebuild when flagged, then the stage in place.
  void Block(std::vector<std::vector<float>>& channels) {
    float* data[8];
    for (size_t c = 0; c < channels.size(); ++c) data[c] = channels[c].data();
    if (eq.needsInitialize.exchange(false)) eq.Initialize();
    eq.ProcessSamples(data, nullptr, data, static_cast<int>(channels[0].size()), static_cast<int>(channels.size()),
                      nullptr);
  }
  MParameter& Find(const char* id) {
    const int index = GetParameterByIDIfExists(MStringT<60>(id));
    EXPECT_GE(index, 0) << id;
    return *GetAutomaton(index)->m_Parameter;
  }
  // What goes to the host: every edit the plug-in reports, as the automation entry's index
  // and the edited value.
  void SendAutomation(int index, double value) override {
    sent.emplace_back(index, value);
    MAudioPlugin::SendAutomation(index, value);
  }
  std::vector<std::pair<int, double>> sent;
  DynamicEq::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // Only the given bands enabled; each at its type, frequency, gain and depth.
  void Bands(std::initializer_list<std::tuple<int, int, double, double, double>> bands) {
    for (int j = 0; j < 5; ++j) Band(j).enabled = false;
    for (const auto& [i, type, hz, gain, depth] : bands) {
      DynamicEq::BandPoint& band = Band(i);
      band.enabled = true;
      band.type = type;
      band.x = std::log10(hz);
      band.y = gain;
      band.dynamics.Depth = depth;
      band.TakeProcessingCopies();
    }
    eq.needsInitialize = true;
  }

  MDynamicEqPluginProcessorT<StageOwner> eq;
};

// Two channels of a 50 Hz and a 1 kHz tone.
std::vector<std::vector<float>> Signal(int channels = 2, int count = kBlock, int offset = 0) {
  std::vector<std::vector<float>> signal(channels, std::vector<float>(count));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < count; ++i) {
      const double t = (i + offset) / kRate;
      signal[c][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 50 * t) + 0.2 * std::sin(2 * M_PI * 1000 * t + c));
    }
  return signal;
}

// The first section's frequency of filter i.
double FilterHz(StageOwner& o, int i) { return o.eq.filters[i]->banks[0].GetFilter(0).frequency; }

}  // namespace

TEST(DynamicEqStage, ParametersAreRegisteredWithTheOwner) {
  StageOwner o(2, true);
  MParameter& dryWet = o.Find("Dry/Wet");
  MParameter& shift = o.Find("Shift");
  EXPECT_EQ(&dryWet, &o.eq.dryWet);
  EXPECT_EQ(&shift, &o.eq.shift);
  EXPECT_EQ(Text(o.eq.dryWet.m_Identifier), "DepthEq");  // stored under the stage's name
  EXPECT_EQ(Text(o.eq.shift.m_Identifier), "ShiftEq");
  EXPECT_TRUE(dryWet.HasFlag(MParameter::kAutomationEvent));
  EXPECT_TRUE(dryWet.HasFlag(MParameter::kStored));
  EXPECT_FALSE(shift.HasFlag(MParameter::kModuleFlag80));
  EXPECT_EQ(shift.m_RegistrationNumber, 150200);
  EXPECT_DOUBLE_EQ(o.eq.dryWet.m_Value.m_Default, 1);
  EXPECT_DOUBLE_EQ(o.eq.dryWet.GetProcessing(), 1);
  EXPECT_DOUBLE_EQ(o.eq.shift.m_Value.m_Minimum, -24);
  EXPECT_DOUBLE_EQ(o.eq.shift.m_Value.m_Maximum, 24);
  EXPECT_DOUBLE_EQ(o.eq.shift.GetProcessing(), 0);

  // The band parameters come through the owner's second extension list, behind "Eq".
  ASSERT_EQ(o.m_ParameterExt2.GetCount(), 1);
  EXPECT_EQ(o.m_ParameterExt2[0], &o.eq.parameterExtension);
  EXPECT_EQ(&o.Find("Eq - EQ 1 - Enable 1"), &o.eq.parameterExtension.GetBand(0).enable);
  EXPECT_EQ(&o.Find("Eq - EQ 3 - Frequency 3"), &o.eq.parameterExtension.GetBand(2).frequency);
  EXPECT_EQ(&o.Find("Eq - EQ 5 - Transient 5"), &o.eq.parameterExtension.GetBand(4).transient);
  EXPECT_EQ(Text(o.eq.highPassType->m_Identifier), "HPTypeEq");
  // Published: the stage's two and the passes' four, no band parameter.
  EXPECT_EQ(o.GetParameterCount(), 6);
  EXPECT_FALSE(o.Find("Eq - EQ 3 - Gain 3").HasFlag(MParameter::kPublic));
}

// Dragging the high-pass or low-pass line in the graph moves its frequency parameter, on to
// processing and to the host, and marks the stage for rebuilding.
TEST(DynamicEqStage, DraggingAPassLineMovesItsParameterAndTellsTheHost) {
  StageOwner o(2, true);
  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldTop = 0, editor.m_FieldRight = 300, editor.m_FieldBottom = 100;
  struct Pass {
    MLineGraphVerticalLogFrequency& line;
    const char* name;
    const char* label;
    int side;
    int from, to;  // pixels: the line at rest and where it is dragged
  };
  const Pass passes[] = {{o.eq.highPassLine, "High-pass", "HP", 1, 0, 150},
                         {o.eq.lowPassLine, "Low-pass", "LP", -1, 300, 200}};
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    MLineGraphVerticalLogFrequency& line = pass.line;
    EXPECT_EQ(Text(line.m_Name), pass.label);
    EXPECT_EQ(line.m_LabelSide, pass.side);
    EXPECT_EQ(line.m_LabelPosition, 0.0);
    EXPECT_EQ(line.m_Color.GetWord(), 0xff000080u);
    EXPECT_TRUE(line.m_Bold);
    EXPECT_TRUE(line.m_Flags & MGraph::kOnTop);
    editor.AddGraph(line, 0);
    line.Actualise(editor);
    MParameter& parameter = o.Find(pass.name);
    const double before = parameter.GetParameterEdited();
    o.sent.clear();
    o.eq.needsInitialize = false;

    MSystemEventParams event;
    event.m_Y = 50;
    event.m_Kind = MSystemEventParams::kButtonPress;
    event.m_X = pass.from;
    ASSERT_EQ(line.Event(editor, event), 1);
    event.m_Kind = MSystemEventParams::kPointerMove;
    event.m_X = pass.to;
    line.Event(editor, event);
    event.m_Kind = MSystemEventParams::kButtonRelease;
    line.Event(editor, event);

    EXPECT_NEAR(line.m_Value->GetValue(), std::log10(20.0) + 3.0 * pass.to / 300, 0.02);
    EXPECT_NE(parameter.GetParameterEdited(), before);
    EXPECT_DOUBLE_EQ(parameter.GetParameterProcessing(), parameter.GetParameterEdited());
    EXPECT_TRUE(o.eq.needsInitialize);
    ASSERT_EQ(o.sent.size(), 1u);
    EXPECT_EQ(o.sent[0].first, o.GetParameterByIDIfExists(MStringT<60>(pass.name)));
    EXPECT_DOUBLE_EQ(o.sent[0].second, parameter.GetParameterEdited());
    editor.RemoveGraph(line);
  }
}

TEST(DynamicEqStage, BandParameterChangesReachTheBandsAndMarkTheStage) {
  StageOwner o;
  o.eq.needsInitialize = false;

  // Automation of "Gain 2" writes band 2's processing gain only.
  o.Find("Eq - EQ 2 - Gain 2").SetParameterProcessing(0.75);
  EXPECT_DOUBLE_EQ(o.Band(1).processingY, 12);
  EXPECT_DOUBLE_EQ(o.Band(1).y, 0);
  EXPECT_TRUE(o.eq.needsInitialize.exchange(false));

  // Fifteen types: 0.3 selects index 4, "LowShelfHO"; 0 the first.
  MParameter& type = o.Find("Eq - EQ 2 - Type 2");
  EXPECT_TRUE(type.SetParameterEdited(0.3));
  EXPECT_EQ(o.Band(1).type, Type::LowShelfHO);
  EXPECT_TRUE(type.SetParameterEdited(0.0));
  EXPECT_EQ(o.Band(1).type, Type::Peak);

  // The switch: off below 0.5, on above; an edit that changes nothing still marks.
  MParameter& enable = o.Find("Eq - EQ 2 - Enable 2");
  o.Band(1).enabled = 1;
  EXPECT_TRUE(enable.SetParameterEdited(0.49));
  EXPECT_EQ(o.Band(1).enabled, 0);
  EXPECT_TRUE(enable.SetParameterEdited(0.75));
  EXPECT_EQ(o.Band(1).enabled, 1);
  o.eq.needsInitialize = false;
  EXPECT_FALSE(enable.SetParameterEdited(0.75));
  EXPECT_TRUE(o.eq.needsInitialize);

  // A typed Q of 25 is the narrowest band and reads back as Q 20 (no mirror around 20).
  auto& q = o.eq.parameterExtension.GetBand(1).q;
  EXPECT_DOUBLE_EQ(q.ParseParameterValueText("25"), 0);
  EXPECT_TRUE(q.m_Value.SetText_("25"));
  EXPECT_DOUBLE_EQ(o.Band(1).qRatio, 0);
  EXPECT_EQ(Text(q.GetParameterValueText()), "20.00");
  q.m_Value.m_Storage.Set(0.5);
  EXPECT_EQ(Text(q.GetParameterValueText()), "3.22");
}

TEST(DynamicEqStage, DryWetZeroBypassesEveryBandButKeepsTheGlobalPasses) {
  StageOwner wet(2, true);
  StageOwner reference(2, true);
  for (StageOwner* o : {&wet, &reference}) {
    o->eq.highPassFrequency->SetParameterProcessing(o->eq.highPassFrequency->m_Value.ValueToRatio(std::log10(300.0)));
    o->eq.highPassFrequency->m_Value.SetValue(std::log10(300.0));
  }
  wet.Bands({{1, Type::Peak, 1000, 12, -6}, {2, Type::Notch, 3000, 0, 0}, {4, Type::HighShelfHO, 8000, -6, 0}});
  reference.Bands({});
  wet.eq.dryWet.SetParameterProcessing(0);
  EXPECT_TRUE(wet.eq.needsInitialize);

  auto a = Signal();
  auto b = Signal();
  const auto input = Signal();
  wet.Block(a);
  reference.Block(b);
  EXPECT_EQ(wet.eq.filterCount, 0);
  EXPECT_TRUE(wet.eq.highPassActive);
  EXPECT_EQ(a, b);      // exactly the global stage alone
  EXPECT_NE(a, input);  // which did filter
}

TEST(DynamicEqStage, HalfDryWetHalvesGainsAndDepthsButNotPassesOrNotches) {
  StageOwner full;
  StageOwner half;
  for (StageOwner* o : {&full, &half})
    o->Bands({{0, Type::Peak, 1000, 12, 0}, {1, Type::Notch, 3000, 0, 0}, {2, Type::HighPass, 100, 0, 0},
              {3, Type::LowShelfHO, 200, -6, 4}});
  half.eq.dryWet.SetParameterProcessing(0.5);
  auto a = Signal();
  auto b = Signal();
  full.Block(a);
  half.Block(b);
  ASSERT_EQ(full.eq.filterCount, 4);
  ASSERT_EQ(half.eq.filterCount, 4);
  EXPECT_FLOAT_EQ(half.eq.depth, 0.5f);

  struct Row {
    int filter;
    double gain, depth;  // at 50 %
  };
  for (const Row& row : {Row{0, 6, 0}, Row{3, -3, 2}}) {
    EXPECT_NEAR(half.eq.filters[row.filter]->gain, row.gain, 1e-9) << row.filter;
    EXPECT_NEAR(half.eq.filters[row.filter]->dynamicGainLimit, row.depth, 1e-9) << row.filter;
  }
  // The static peak's response at its centre: +12 dB fully wet, +6 dB at half.
  EXPECT_NEAR(full.eq.filters[0]->banks[0].GetResponseDb(1000, kRate), 12, 0.01);
  EXPECT_NEAR(half.eq.filters[0]->banks[0].GetResponseDb(1000, kRate), 6, 0.01);
  // The notch and the high-pass are the same filters at any amount above 0.
  for (int i : {1, 2})
    for (double hz : {30.0, 100.0, 1000.0, 2900.0, 3000.0, 10000.0}) {
      const double f = full.eq.filters[i]->banks[0].GetResponseDb(hz, kRate);
      const double h = half.eq.filters[i]->banks[0].GetResponseDb(hz, kRate);
      if (std::isinf(f)) EXPECT_TRUE(std::isinf(h)) << i << " " << hz;
      else EXPECT_NEAR(h, f, 1e-9) << i << " " << hz;
    }
}

TEST(DynamicEqStage, ShiftMovesTheFiltersButNotTheBandPoints) {
  struct Case {
    double shift, hz, expected;
  };
  const Case cases[] = {
      {-24, 4000, 1000},     // a quarter
      {12, 1500, 3000},      // double
      {-24, 40, 20},         // held at 20 Hz
      {24, 8000, 23999},     // held one below half the rate
      {7, 1000, 1000 * std::pow(2.0, 7.0 / 12)},
  };
  for (const Case& c : cases) {
    StageOwner o;
    o.Bands({{2, Type::Peak, c.hz, 6, 0}});
    o.eq.shift.SetParameterProcessing(o.eq.shift.m_Value.ValueToRatio(c.shift));
    auto s = Signal();
    o.Block(s);
    ASSERT_EQ(o.eq.filterCount, 1) << c.shift;
    EXPECT_NEAR(FilterHz(o, 0), c.expected, c.expected * 1e-6) << c.shift << " " << c.hz;
    EXPECT_DOUBLE_EQ(o.Band(2).x, std::log10(c.hz));
    EXPECT_DOUBLE_EQ(o.Band(2).processingX, std::log10(c.hz));
  }
}

TEST(DynamicEqStage, ChangesTakeEffectFromTheNextBlockAfterTheOwnerSeesTheFlag) {
  StageOwner o;
  o.Bands({{2, Type::Peak, 1000, 12, 0}});
  auto s = Signal();
  o.Block(s);
  ASSERT_EQ(o.eq.filterCount, 1);
  const int rebuilds = o.eq.initializeCount;

  // The change only marks the stage; blocks keep the filters until the owner rebuilds.
  o.eq.dryWet.SetParameterProcessing(0);
  EXPECT_TRUE(o.eq.needsInitialize);
  EXPECT_EQ(o.eq.filterCount, 1);
  auto direct = Signal(2, kBlock, kBlock);
  const auto input = Signal(2, kBlock, kBlock);
  float* data[2] = {direct[0].data(), direct[1].data()};
  o.eq.ProcessSamples(data, nullptr, data, kBlock, 2, nullptr);
  EXPECT_NE(direct, input);
  EXPECT_EQ(o.eq.initializeCount, rebuilds);

  auto next = Signal(2, kBlock, 2 * kBlock);
  const auto nextInput = next;
  o.Block(next);
  EXPECT_FALSE(o.eq.needsInitialize);
  EXPECT_EQ(o.eq.initializeCount, rebuilds + 1);
  EXPECT_EQ(o.eq.filterCount, 0);
  EXPECT_EQ(next, nextInput);
}

TEST(DynamicEqStage, SetupGivesFreshChannelStatesForTheNewChannelCount) {
  StageOwner o;
  o.Bands({{2, Type::Peak, 1000, 12, -6}});
  auto loud = Signal();
  o.Block(loud);
  ASSERT_EQ(o.eq.ownState.channels.GetCount(), 2);

  // Without a new set-up the filters ring on into silence.
  std::vector<std::vector<float>> silence(2, std::vector<float>(kBlock, 0.0f));
  o.Block(silence);
  EXPECT_NE(silence[0], std::vector<float>(kBlock, 0.0f));

  auto again = Signal();
  o.Block(again);
  o.eq.Setup(3, kRate);
  EXPECT_EQ(o.eq.ownState.channels.GetCount(), 3);
  EXPECT_EQ(o.eq.ownState.saturation.GetCount(), 3);
  EXPECT_TRUE(o.eq.needsInitialize);
  std::vector<std::vector<float>> quiet(3, std::vector<float>(kBlock, 0.0f));
  o.Block(quiet);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(quiet[c], std::vector<float>(kBlock, 0.0f)) << c;

  o.eq.Setup(1, kRate);
  EXPECT_EQ(o.eq.ownState.channels.GetCount(), 1);
  // More channels than states: the extra ones pass through.
  auto three = Signal(3);
  const auto threeInput = three;
  o.Block(three);
  EXPECT_NE(three[0], threeInput[0]);
  EXPECT_EQ(three[1], threeInput[1]);
  EXPECT_EQ(three[2], threeInput[2]);
}

TEST(DynamicEqStage, LoadedBandsSoundFromTheNextBlock) {
  StageOwner saved;
  saved.Bands({{2, Type::Peak, 1000, 12, 0}, {3, Type::Notch, 5000, 0, 0}});
  MXmlItem tree = Saved(saved.eq);

  StageOwner o;
  o.Bands({});
  auto s = Signal();
  o.Block(s);
  ASSERT_EQ(o.eq.filterCount, 0);
  Load(o.eq, tree);
  EXPECT_TRUE(o.eq.needsInitialize);
  auto next = Signal();
  o.Block(next);
  EXPECT_EQ(o.eq.filterCount, 2);
}

TEST(DynamicEqStage, WithoutChannelsInitializeLeavesTheFiltersAlone) {
  StageOwner o;
  o.Bands({{2, Type::Peak, 1000, 12, 0}});
  o.eq.Setup(0, kRate);
  o.eq.Initialize();
  EXPECT_EQ(o.eq.filterCount, 0);
  EXPECT_EQ(o.eq.initializeCount, 0);
  // The rebuild runs under the owner's processing lock.
  EXPECT_EQ(o.eq.processingLock, &o.GetProcessingLock());
}

TEST(DynamicEqStage, UnnamedStepsAreSkippedAndANamedInputGainApplies) {
  StageOwner o;
  o.Bands({});
  auto plain = Signal();
  const auto input = plain;
  o.Block(plain);
  EXPECT_EQ(plain, input);  // no band: nothing but the unnamed steps, which do not run

  // An owner that names the input gain gets it before the equalisation.
  o.eq.inputGain.SetD(nullptr, "Input gain", "InputGainEq", "");
  o.eq.inputGain.m_Value.m_Storage.Set(20 * std::log10(2.0));
  o.eq.inputGain.InitializeByEdited();
  auto louder = Signal();
  o.Block(louder);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock; ++i) EXPECT_NEAR(louder[c][i], 2 * input[c][i], 1e-5) << c << " " << i;
}
