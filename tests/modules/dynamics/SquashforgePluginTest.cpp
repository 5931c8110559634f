// The dynamics module's structure: its identity and buses, the parameters it registers
// (sections, identifiers, host names, defaults, texts), what a fresh instance holds, the
// settings AnyChangeNotify derives, latency and the per-channel set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MModuleFactories.h"

namespace {

// The string is built from the buffer's pointer and size, so it needs no terminator, and the
// checks below compare characters instead of addresses.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

struct Module {
  // A module made through the catalogue's factory with the given product features, then
  // initialised (registry built); set up at rate with channels when rate > 0.
  explicit Module(std::vector<std::pair<const char*, int>> features = {}, double rate = 0, int channels = 2) {
    // The plugin gets the address of the member module, so that member has to outlive it. The cast
    // is unchecked and holds because this factory makes exactly this type.
    MPluginCreateParams params{&module, "MSquashforge", ""};
    plugin.reset(static_cast<MSquashforgePlugin*>(&MSquashforgePluginInterface(params)));
    // The definition's root attributes, read the way the product reads its definition.
    MXmlItem root;
    for (const auto& [name, value] : features)
      root.SetAttribute(MStringAndHashT<24>(name), MVariant(static_cast<int32_t>(value)));
    // The features go in before InitializePlugin, which builds the registry: they decide which
    // LFOs, extensions and host records a test finds afterwards. An empty list loads a root
    // without attributes.
    plugin->m_SharedProcessing->m_FeatureFlags.Load(root);
    plugin->InitializePlugin();
    // With the default rate of 0 the module stays initialised but not set up, which is enough for
    // tests that look at the registry.
    if (rate > 0) Setup(rate, channels);
  }
  // DestroyPlugin runs while the object is still whole. The members go after this body, in reverse
  // order of declaration: first the plugin, then the module it points to.
  ~Module() { plugin->DestroyPlugin(); }

  void Setup(double rate, int channels) {
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    // One channel gets the left/right mode too; three or more get surround. Because the mode is
    // rewritten here, a test that wants another one has to fill the fields itself and call the
    // plugin's Setup directly.
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->Setup();
  }
  // Edited and processing value, the way a host change arrives.
  template <class P>
  void Set(P& parameter, double value) {
    // The storage takes the value in the parameter's own unit, while the processing entry takes a
    // 0..1 ratio, hence the conversion. The trip through the ratio can round, so a test that needs
    // an exact number writes it again with SetProcessing.
    parameter.m_Value.m_Storage.Set(value);
    parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
  }
  // Switches are set through the edited value alone; the settings derived from them are read after
  // the next AnyChangeNotify.
  static void Switch(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }

  // The registered parameter with the identifier; null when none.
  MParameterWithGUI* ByID(const std::string& id) {
    // Parameters without the stored flag are passed over, so null means either that the identifier
    // is not registered or that its parameter is not stored. The first match wins.
    auto& list = plugin->GetGUIParameters();
    for (int i = 0; i < list.GetCount(); ++i)
      if (list[i]->HasFlag(MParameter::kStored) && Text(MStringT<60>(list[i]->m_Identifier)) == id) return list[i];
    return nullptr;
  }
  // The position of a parameter in the registration order.
  int Position(MParameterWithGUI& parameter) {
    // The search compares addresses, so two parameters with the same name stay distinct. An
    // unregistered parameter gives -1, which must not be passed on to Count as a start.
    auto& list = plugin->GetGUIParameters();
    for (int i = 0; i < list.GetCount(); ++i)
      if (list[i] == &parameter) return i;
    return -1;
  }
  // Tabs, groups and other parameters registered in [from, to).
  struct Counts {
    int tabs = 0, groups = 0, nested = 0, parameters = 0;
  };
  // The range is half open: the entry at from is counted, the one at to is not. A section counted
  // from its tab to the next section's tab therefore includes its own tab once. A group without
  // the section-start flag goes to nested, not to groups.
  Counts Count(int from, int to) {
    Counts counts;
    auto& list = plugin->GetGUIParameters();
    for (int i = from; i < to; ++i) {
      const int type = list[i]->GetParameterType();
      if (type == 8) ++counts.tabs;
      else if (type == 7 && !list[i]->HasGuiFlag(MParameterWithGUI::kGuiSectionStart)) ++counts.nested;
      else if (type == 7) ++counts.groups;
      else ++counts.parameters;
    }
    return counts;
  }
  // The host record named name; null when none.
  MParameter* ByHostName(const std::string& name) {
    // The walk ends at the first null record. Records without an identifier are skipped first,
    // since comparing a std::string with a null pointer is undefined. The name must match in full,
    // section prefix included, as in "Follower 2 - Attack".
    for (int i = 0; plugin->GetAutomaton(i); ++i)
      if (plugin->GetAutomaton(i)->m_Identifier && name == plugin->GetAutomaton(i)->m_Identifier)
        return plugin->GetAutomaton(i)->m_Parameter;
    return nullptr;
  }

  // Declared before the plugin so that it is destroyed after it.
  MModule module;
  std::unique_ptr<MSquashforgePlugin> plugin;
};

}  // namespace

TEST(SquashforgePlugin, FactoryMakesTheDynamicsModuleWithMainAndSideChainInputs) {
  Module m;
  EXPECT_EQ(Text(m.plugin->GetPluginID()), "MSquashforge");
  EXPECT_EQ(Text(m.plugin->GetSecondID()), "Dynamics");
  EXPECT_EQ(m.plugin->m_InputBusCount, 2);
  EXPECT_EQ(Text(m.plugin->GetInputBusName(0)), "In");
  EXPECT_EQ(Text(m.plugin->GetInputBusName(1)), "Sidechain");
  EXPECT_TRUE(m.plugin->m_Features.m_GainReport1);
  EXPECT_TRUE(m.plugin->m_Features.m_GainReport2);
  // The ceiling switch: GetCeiling returns the module's ceiling rather than -1.
  m.plugin->m_CeilingValue = 0.5;
  EXPECT_DOUBLE_EQ(m.plugin->GetCeiling(), 0.5);
  EXPECT_EQ(m.plugin->m_Features.m_MultiParameterCount, 32);
  // A definition without "SquashforgeModulators" leaves no LFOs.
  EXPECT_EQ(m.plugin->m_Features.m_LFOCount, 0);
  // The feature holds the number asked for, the list the objects made from it; both are checked so
  // that the two cannot drift apart.
  EXPECT_EQ(m.plugin->m_LFOs.GetCount(), 0);
  EXPECT_FALSE(m.plugin->m_Features.m_MultiParameterRangesAutomated);
}

TEST(SquashforgePlugin, ProductFeaturesSetModulatorsAndRangeAutomation) {
  Module m({{"SquashforgeModulators", 3}, {"SquashforgeAutomateMPRanges", 1}});
  EXPECT_EQ(m.plugin->m_Features.m_LFOCount, 3);
  EXPECT_EQ(m.plugin->m_LFOs.GetCount(), 3);
  EXPECT_TRUE(m.plugin->m_Features.m_MultiParameterRangesAutomated);
  // The macro controls then offer their timing and quantisation to the host, unpublished.
  MAudioPlugin::MMultiParameter& first = *m.plugin->m_MultiParameters[0];
  // Host names count the macro controls from 1 and the array from 0, so "Param 1" is entry 0 and
  // "Param 32" is entry 31.
  EXPECT_EQ(m.ByHostName("MultiParameters - Param 1 - Switch time"), &first.GetSwitchTimeParameter());
  EXPECT_EQ(m.ByHostName("MultiParameters - Param 32 - Speed"), &m.plugin->m_MultiParameters[31]->GetSpeedParameter());
  EXPECT_EQ(m.ByHostName("MultiParameters - Param 1 - Step count"), &first.GetStepCountParameter());
  EXPECT_FALSE(first.GetSpeedParameter().HasFlag(MParameter::kPublic));

  // A module without the features is the counterpart. Its "Enabled" record is looked up first:
  // finding it shows that the name prefix is right, so the nulls after it come from the missing
  // feature and not from a misspelt name.
  Module plain;
  EXPECT_NE(plain.ByHostName("MultiParameters - Param 1 - Enabled"), nullptr);
  EXPECT_EQ(plain.ByHostName("MultiParameters - Param 1 - Switch time"), nullptr);
  EXPECT_EQ(plain.ByHostName("MultiParameters - Param 1 - Speed"), nullptr);
  for (int i = 0; i < plain.plugin->m_MultiParameters.GetCount(); ++i)
    EXPECT_FALSE(plain.plugin->m_MultiParameters[i]->HasTimingParameters()) << i << ": numbers only";
}

TEST(SquashforgePlugin, RegistersEverySectionInOrder) {
  Module m;
  MSquashforgePlugin& p = *m.plugin;
  const int general = m.Position(p.m_General);
  const int followers = m.Position(p.m_FollowerParameters[0].tab);
  const int processors = m.Position(p.m_ProcessorParameters[0].tab);
  const int eq = m.Position(p.m_EqTab);
  const int saturators = m.Position(p.m_Saturators[0].tab);
  const int end = p.GetGUIParameters().GetCount();
  // These checks stop the test because the positions become loop bounds below. A section that is
  // not registered has position -1 and breaks the rising chain before Count could index the list
  // with it.
  ASSERT_EQ(general, 0);
  ASSERT_LT(general, followers);
  ASSERT_LT(followers, processors);
  ASSERT_LT(processors, eq);
  ASSERT_LT(eq, saturators);

  // The general section has no tab; its one group is the entry at the start of the range.
  auto c = m.Count(general, followers);
  EXPECT_EQ(c.tabs, 0);
  EXPECT_EQ(c.groups, 1);
  EXPECT_EQ(c.parameters, 15);
  c = m.Count(followers, processors);
  EXPECT_EQ(c.tabs, 1);
  EXPECT_EQ(c.groups, 4);
  // Follower 1 has two parameters fewer than the others, its operation and depth, so the sum is 11
  // + 39 = 50.
  EXPECT_EQ(c.parameters, 50);  // 11 + 3 x 13
  c = m.Count(processors, eq);
  EXPECT_EQ(c.tabs, 1);
  EXPECT_EQ(c.groups, 4);
  EXPECT_EQ(c.parameters, 24);
  // The equaliser's entries are pinned to exact neighbours of its tab, so a parameter registered
  // between them fails here even if the order of the sections still holds.
  EXPECT_EQ(m.Position(p.m_EqGroup), eq + 1);
  EXPECT_EQ(m.Position(p.m_EqPre), eq + 2);
  EXPECT_EQ(m.Position(p.m_Eq.dryWet), eq + 3);
  c = m.Count(saturators, end);
  EXPECT_EQ(c.tabs, 1);
  EXPECT_EQ(c.groups, 2);
  EXPECT_EQ(c.nested, 2);
  EXPECT_EQ(c.parameters, 24);

  // The later copies' tabs and follower 1's operation and depth stay unregistered.
  EXPECT_EQ(m.Position(p.m_FollowerParameters[1].tab), -1);
  EXPECT_EQ(m.Position(p.m_FollowerParameters[0].operation), -1);
  EXPECT_EQ(m.Position(p.m_FollowerParameters[0].depth), -1);
}

// Followers and processors are numbered from 1 in their identifiers, saturators from 0: "Attack3"
// belongs to follower entry 2, but "SDryWet1" to saturator entry 1.
TEST(SquashforgePlugin, IdentifiersNumberTheCopies) {
  Module m;
  MSquashforgePlugin& p = *m.plugin;
  struct Case {
    const char* id;
    MParameterWithGUI* expected;
  } cases[] = {
      {"Drive", &p.m_Drive},
      {"Attack3", &p.m_FollowerParameters[2].attack},
      {"Operation4", &p.m_FollowerParameters[3].operation},
      {"Follower1", &p.m_FollowerParameters[0].group},
      {"Processor2", &p.m_ProcessorParameters[1].group},
      {"Threshold4", &p.m_ProcessorParameters[3].threshold},
      {"Saturator0", &p.m_Saturators[0].group},
      {"SDryWet1", &p.m_Saturators[1].dryWet},
      {"SHarmonics1", &p.m_Saturators[1].harmonics},
      {"Eq", &p.m_EqGroup},
      {"EqPre", &p.m_EqPre},
      {"FollowerTab", &p.m_FollowerParameters[0].tab},
  };
  for (const Case& c : cases) EXPECT_EQ(m.ByID(c.id), c.expected) << c.id;
  // ByID gives null for unregistered and for unstored parameters alike, so this loop cannot tell
  // which applies; the stored flags of the tabs are checked separately below.
  for (const char* absent : {"Operation1", "Depth1", "Processors", "Saturators", "Equalizer"})
    EXPECT_EQ(m.ByID(absent), nullptr) << absent;
  // Of the tabs only the followers' is stored.
  EXPECT_TRUE(p.m_FollowerParameters[0].tab.HasFlag(MParameter::kStored));
  EXPECT_FALSE(p.m_ProcessorParameters[0].tab.HasFlag(MParameter::kStored));
  EXPECT_FALSE(p.m_Saturators[0].tab.HasFlag(MParameter::kStored));
  EXPECT_FALSE(p.m_EqTab.HasFlag(MParameter::kStored));
}

// Short names are not unique: "Input" stands for the input gain, the first saturator's group and a
// saturator's own input gain. They serve for display, not for finding a parameter.
TEST(SquashforgePlugin, ShortNamesForCompactEditors) {
  Module m;
  MSquashforgePlugin& p = *m.plugin;
  struct Case {
    MParameterWithGUI* parameter;
    const char* shortName;
  } cases[] = {
      {&p.m_InputGain, "Input"},
      {&p.m_OutputGain, "Output"},
      {&p.m_OutputGain2, "Output 2"},
      {&p.m_FollowerParameters[0].group, "1"},
      {&p.m_FollowerParameters[3].group, "4"},
      {&p.m_FollowerParameters[1].releaseMode, "Mode"},
      {&p.m_FollowerParameters[2].link, "Link"},
      {&p.m_ProcessorParameters[1].group, "2"},
      {&p.m_Saturators[0].group, "Input"},
      {&p.m_Saturators[1].group, "Output"},
      {&p.m_Saturators[1].inputGain, "Input"},
      {&p.m_Saturators[0].outputGain, "Output"},
      {&p.m_Saturators[0].evenHarmonics, "Analog"},
      // Without a short name the long one answers.
      {&p.m_Drive, "Drive"},
      {&p.m_FollowerParameters[0].attack, "Attack"},
  };
  // Argument 1 asks for the short name and 0 for the long one. The long name has to stay equal to
  // m_Name for parameters that have a short name as well.
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.parameter->GetParameterName(1)), c.shortName) << Text(MStringT<60>(c.parameter->m_Name));
    EXPECT_EQ(Text(c.parameter->GetParameterName(0)), Text(MStringT<60>(c.parameter->m_Name)));
  }
}

TEST(SquashforgePlugin, HostNamesDefaultsAndTexts) {
  Module m;
  MSquashforgePlugin& p = *m.plugin;
  // The lookup returns the parameter itself, so this also ties the saturator order to the names:
  // entry 1 is the output saturator and entry 0 the input one.
  EXPECT_EQ(m.ByHostName("Output saturator - Harmonics - 2nd"), &p.m_Saturators[1].h2);
  EXPECT_EQ(m.ByHostName("Input saturator - Harmonics - 5th"), &p.m_Saturators[0].h5);
  EXPECT_EQ(m.ByHostName("Follower 2 - Attack"), &p.m_FollowerParameters[1].attack);

  // Four "Dry/Wet" parameters.
  struct DryWet {
    MParameterDoubleT<MValuePercents, double>* parameter;
    const char* id;
    double fallback;
  } dryWets[] = {{&p.m_DryWet, "Depth", 1.0},
                 {&p.m_Eq.dryWet, "DepthEq", 1.0},
                 {&p.m_Saturators[0].dryWet, "SDryWet0", 0.2},
                 {&p.m_Saturators[1].dryWet, "SDryWet1", 0.2}};
  // The four share one display name, so the identifier is what tells them apart. The default and
  // the processing value are compared separately: the first is what the parameter declares, the
  // second what a fresh instance really uses.
  for (const DryWet& d : dryWets) {
    EXPECT_EQ(Text(MStringT<60>(d.parameter->m_Name)), "Dry/Wet") << d.id;
    EXPECT_EQ(Text(MStringT<60>(d.parameter->m_Identifier)), d.id);
    EXPECT_DOUBLE_EQ(d.parameter->m_Value.m_Default, d.fallback) << d.id;
    EXPECT_DOUBLE_EQ(d.parameter->GetProcessing(), d.fallback) << d.id;
  }

  // "GR offset" is stored but not offered to the host.
  EXPECT_TRUE(p.m_GROffset.HasFlag(MParameter::kStored));
  EXPECT_FALSE(p.m_GROffset.HasFlag(MParameter::kPublic));
  bool published = false;
  // The missing public flag does not prove that the host list lacks the parameter: with range
  // automation on, the macro controls' speed is listed without that flag. So the list itself is
  // searched.
  for (int i = 0; i < p.GetParameterCount(); ++i) published |= p.GetAutomaton(i)->m_Parameter == &p.m_GROffset;
  EXPECT_FALSE(published);
  EXPECT_TRUE(p.m_Drive.HasFlag(MParameter::kPublic));

  // End texts.
  MSquashforgePlugin::MProcessorParameters& processor = p.m_ProcessorParameters[0];
  // The default range of 96 is also the upper end of its scale, so the current text and the text
  // at ratio 1.0 both read "Off". The middle of the scale must not.
  EXPECT_DOUBLE_EQ(processor.range.GetProcessing(), 96);
  EXPECT_EQ(Text(processor.range.m_Value.GetText_()), "Off");
  EXPECT_EQ(Text(processor.range.m_Value.GetRatioText(1.0)), "Off");
  EXPECT_NE(Text(processor.range.m_Value.GetRatioText(0.5)), "Off");
  EXPECT_EQ(Text(p.m_FollowerParameters[0].rmsLength.m_Value.GetText_()), "Peak");
  EXPECT_EQ(Text(processor.ratio.m_Value.GetRatioText(1.0)), "Infinity");
  EXPECT_EQ(Text(p.m_LookAhead.m_Value.GetText_()), "Off");

  // Nine saturation shapes, "Disabled" not among them.
  MParameterEnumT<MSaturationMode>& mode = p.m_Saturators[1].mode;
  // Nine values lie at steps of 1/8 on the 0..1 scale: index 0 at 0.0, index 4 at 0.5 and index 8
  // at 1.0, the last shape.
  EXPECT_EQ(mode.GetParameterValueCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_NE(Text(mode.GetParameterValueTextFrom01(i / 8.0)), "Disabled");
  EXPECT_EQ(Text(mode.GetParameterValueTextFrom01(1.0)), "Folder 2");
  // EXPECT_DOUBLE_EQ compares by representable steps, so it tells 1e-40 from 0. An absolute
  // tolerance such as 1e-12 would accept both. The number is below the normal range of float, so
  // it has to stay a double.
  EXPECT_DOUBLE_EQ(p.m_Saturators[0].threshold.GetProcessing(), 1e-40);
}

// No set-up and no change notification is called by this test, so all of this, the active flags
// included, must already hold after InitializePlugin.
TEST(SquashforgePlugin, FreshInstanceHasOneFollowerAndOneProcessorOnAndStraightCurves) {
  Module m;
  MSquashforgePlugin& p = *m.plugin;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.m_FollowerParameters[i].group.IsOn(), i == 0) << i;
    EXPECT_EQ(p.m_ProcessorParameters[i].group.IsOn(), i == 0) << i;
    EXPECT_EQ(p.m_FollowerActive[i], i == 0) << i;
    for (MEnvelope* curve : {&p.m_OutputTransformations[i], &p.m_InputTransformations[i]}) {
      MEnvelope& envelope = *curve;
      // The count has to be right before points 0 and 1 are read. Two points, from 0 at the left
      // end to 1 at the right end, make the neutral curve.
      ASSERT_EQ(envelope.GetCount(), 2);
      EXPECT_DOUBLE_EQ(envelope.Point(0).x, envelope.MinX);
      EXPECT_DOUBLE_EQ(envelope.Point(0).y, 0);
      EXPECT_DOUBLE_EQ(envelope.Point(1).x, envelope.MaxX);
      EXPECT_DOUBLE_EQ(envelope.Point(1).y, 1);
    }
  }
  for (int s = 0; s < 2; ++s) {
    EXPECT_FALSE(p.m_Saturators[s].group.IsOn());
    EXPECT_FALSE(p.m_Saturators[s].harmonics.IsOn());
  }
  EXPECT_FALSE(p.m_EqGroup.IsOn());
  // Group presets on the follower and saturator groups.
  EXPECT_NE(p.m_FollowerParameters[3].group.m_PresetManager, nullptr);
  EXPECT_NE(p.m_Saturators[1].group.m_PresetManager, nullptr);
  // Processor groups have no preset manager, so code that handles groups in general has to expect
  // null here.
  EXPECT_EQ(p.m_ProcessorParameters[0].group.m_PresetManager, nullptr);
}

TEST(SquashforgePlugin, FollowerExtensionsFollowTheProductFeatures) {
  {
    Module m({{"SquashforgeAutomateFollowerEq", 1}, {"SquashforgeAutomateFollowerTransform", 1}});
    MSquashforgePlugin& p = *m.plugin;
    // The followers' equalisers, then the stage's, in the second list.
    ASSERT_EQ(p.m_ParameterExt2.GetCount(), 5);
    // The order in the list matters: entries 0 to 3 are the followers' equalisers and entry 4 is
    // the stage's.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.m_ParameterExt2[i], &p.m_Preprocessors[i].equalizer.parameterExtension);
      EXPECT_EQ(Text(p.m_Preprocessors[i].equalizer.parameterExtension.m_SectionName),
                "Follower " + std::to_string(i + 1));
    }
    EXPECT_EQ(p.m_ParameterExt2[4], &p.m_Eq.parameterExtension);
    // Two envelope extensions per follower in the first list.
    int envelopes = 0;
    // The first list may hold other extensions as well, so matches are counted instead of
    // positions being fixed: four followers with two curves each give 8.
    for (int k = 0; k < p.m_ParameterExt1.GetCount(); ++k)
      for (int i = 0; i < 4; ++i)
        envelopes += (p.m_ParameterExt1[k] == &p.m_OutputTransformationAutomation[i]) +
                     (p.m_ParameterExt1[k] == &p.m_InputTransformationAutomation[i]);
    EXPECT_EQ(envelopes, 8);
    EXPECT_NE(m.ByHostName("Follower 3 - Input transformation - Point 1 Y"), nullptr);
  }
  {
    Module m;
    MSquashforgePlugin& p = *m.plugin;
    // Without the feature the followers' entries are missing and the stage's extension moves from
    // index 4 to index 0, so its index must not be taken as fixed.
    ASSERT_EQ(p.m_ParameterExt2.GetCount(), 1);
    EXPECT_EQ(p.m_ParameterExt2[0], &p.m_Eq.parameterExtension);
    for (int k = 0; k < p.m_ParameterExt1.GetCount(); ++k)
      for (int i = 0; i < 4; ++i) {
        EXPECT_NE(p.m_ParameterExt1[k], &p.m_OutputTransformationAutomation[i]);
        EXPECT_NE(p.m_ParameterExt1[k], &p.m_InputTransformationAutomation[i]);
      }
  }
}

TEST(SquashforgePlugin, NoProcessorOnGivesEveryFollowerTheDefaultThreshold) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  // Processor 1 on at -12 dB: the followers take its squared threshold.
  p.AnyChangeNotify();
  // The parameter holds the square root of the level: a threshold of 0.5 becomes 0.25, and 20 *
  // log10(0.25) is about -12 dB.
  EXPECT_NEAR(p.m_FollowerSettings[0].threshold, 0.25, 1e-9);
  EXPECT_TRUE(p.m_ThresholdGraphs[0].IsVisible());
  EXPECT_FALSE(p.m_ThresholdGraphs[1].IsVisible());

  // With processor 1 off no processor is left to supply a threshold. All four followers are
  // switched on so that the fallback is seen on each of them.
  Module::Switch(p.m_ProcessorParameters[0].group, false);
  for (int i = 1; i < 4; ++i) Module::Switch(p.m_FollowerParameters[i].group, true);
  Module::Switch(p.m_SuperFastAttack, true);
  p.AnyChangeNotify();
  for (int i = 0; i < 4; ++i) {
    // The fallback of 0.2 is used as it stands; it is not squared like a processor's threshold,
    // which would give 0.04.
    EXPECT_DOUBLE_EQ(p.m_FollowerSettings[i].threshold, 0.2) << i;
    EXPECT_DOUBLE_EQ(p.m_FollowerSettings[i].floorLevel, 0.2) << i;
    EXPECT_TRUE(p.m_FollowerActive[i]);
    EXPECT_FALSE(p.m_ThresholdGraphs[i].IsVisible()) << i;
  }
  EXPECT_DOUBLE_EQ(p.m_Settings.threshold, 0.2);

  // Threshold graph p is shown exactly when processor p is on.
  Module::Switch(p.m_ProcessorParameters[2].group, true);
  p.AnyChangeNotify();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.m_ThresholdGraphs[i].IsVisible(), i == 2) << i;
}

namespace {
// The displayed transfer curve that AnyChangeNotify builds for processor 1 alone, against
// one built directly from the item it should derive (shown on the "Threshold" scale, the
// square roots of the shape's levels).
void ExpectShapeOf(MSquashforgePlugin& p, MDynamicsProcessor::ItemSettings item) {
  // One item is handed to CreateShape, so the comparison holds just while processor 1 is the sole
  // processor on.
  MEnvelope expected;
  MDynamicsProcessor::CreateShape(&item, 1, nullptr, expected, 0.0, 1);
  MEnvelope& shape = p.m_TransferShape;
  // A failed ASSERT leaves this helper but not the calling test. It keeps the loop from reading
  // points that the expected curve does not have.
  ASSERT_EQ(shape.GetCount(), expected.GetCount());
  for (int i = 0; i < shape.GetCount(); ++i) {
    // Both axes are converted, so a level of 0.25 is expected at 0.5. The points are compared, not
    // the course of the curve between them.
    EXPECT_DOUBLE_EQ(shape.Point(i).x, std::sqrt(expected.Point(i).x)) << i;
    EXPECT_DOUBLE_EQ(shape.Point(i).y, std::sqrt(expected.Point(i).y)) << i;
  }
}
}  // namespace

TEST(SquashforgePlugin, ProcessorItemsFromTheParameters) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  MSquashforgePlugin::MProcessorParameters& processor = p.m_ProcessorParameters[0];
  m.Set(processor.knee, 0.5);
  // An item lists the squared threshold, the ratio, the knee, the range and a flag that is true
  // for compression above the threshold. A parameter threshold of 0.5 thus appears as 0.25. The
  // knee stays at 0.5 throughout, so the 0.0 in the last case comes from the threshold.
  struct Case {
    double ratio;
    bool inverse;
    double threshold;
    MDynamicsProcessor::ItemSettings item;
  } cases[] = {
      {100, false, 0.5, {0.25, 1.7e308, 0.5, 96, true}},  // exactly 100: infinite
      {100, true, 0.5, {0.25, -100, 0.5, 96, true}},      // inverse: only negated
      {4, false, 1.0, {1.0, 4, 0.0, 96, true}},           // 0 dB threshold: no knee
  };
  for (const Case& c : cases) {
    m.Set(processor.ratio, c.ratio);
    processor.ratio.m_Value.m_Storage.Set(c.ratio);
    // This replaces the value that went through the ratio conversion. The infinite case applies at
    // exactly 100, and a rounding error of the last digit would miss it.
    processor.ratio.SetProcessing(c.ratio);
    Module::Switch(processor.inverse, c.inverse);
    processor.threshold.SetProcessing(c.threshold);
    p.AnyChangeNotify();
    // The helper's failures are reported at its own lines, so the trace adds the ratio of the case
    // being run.
    SCOPED_TRACE(c.ratio);
    ExpectShapeOf(p, c.item);
  }
  // The expander switch turns the ratio below the threshold.
  Module::Switch(processor.inverse, false);
  processor.ratio.SetProcessing(4);
  // The last case left the threshold at 1.0, which would force the knee to 0; it goes back to 0.5
  // so that the expected knee of 0.5 can appear.
  processor.threshold.SetProcessing(0.5);
  Module::Switch(processor.expander, true);
  p.AnyChangeNotify();
  ExpectShapeOf(p, {0.25, 4, 0.5, 96, false});
}

TEST(SquashforgePlugin, LookAheadSetsTheLatencyAndNotifiesAtOnce) {
  Module m({}, 44100, 2);
  MSquashforgePlugin& p = *m.plugin;
  EXPECT_EQ(p.GetLatency(), 0);
  int notified = 0;
  struct Counter : MEventTarget {
    int* count;
    void On(MOnNotifyParams&) { ++*count; }
  } counter;
  counter.count = &notified;
  p.m_OnLatencyChanged.Add(&counter, &Counter::On);
  m.Set(p.m_LookAhead, 0.010);
  // At least one notice is required, not an exact number, because Set writes both the stored and
  // the processing value.
  EXPECT_GE(notified, 1);  // before any AnyChangeNotify
  // Requests left by the set-up and by the edit are cleared, so the invalidate bit seen next must
  // come from AnyChangeNotify.
  p.m_EditorRequests = 0;
  p.AnyChangeNotify();
  EXPECT_TRUE(p.m_EditorRequests.load() & MAudioPlugin::kEditorInvalidate);
  // 44100 * 0.010 = 441 samples. The processor must look ahead by the same number that is reported
  // as latency, or the host's compensation would not match the delay.
  EXPECT_EQ(p.GetLatency(), 441);
  EXPECT_EQ(p.m_Processor.m_LookAhead, 441);
  m.Set(p.m_LookAhead, 0.005);
  // The look-ahead is kept in seconds, so a new rate changes the latency: 48000 * 0.005 = 240.
  // Set-up derives it without a separate notification from the test.
  m.Setup(48000, 2);
  EXPECT_EQ(p.GetLatency(), 240);
}

TEST(SquashforgePlugin, SideChainCompensationDropsMakeupAndSecondOutputGain) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  p.m_Maximize.SetProcessing(0.5);
  p.m_OutputGain.SetProcessing(-6);
  p.m_OutputGain2.SetProcessing(12);
  p.AnyChangeNotify();
  EXPECT_DOUBLE_EQ(p.m_Settings.makeupAmount, 0.5);
  // Without compensation the two output gains add up in decibels: -6 + 12 = +6 dB, a factor of
  // about 2.0.
  EXPECT_NEAR(p.m_Settings.outputGain, std::pow(10.0, 6.0 / 20), 1e-12);
  Module::Switch(p.m_SideChainCompensation, true);
  p.AnyChangeNotify();
  EXPECT_DOUBLE_EQ(p.m_Settings.makeupAmount, 0.0);
  // Now the first gain alone remains, -6 dB or about 0.5, although the second parameter still
  // holds 12 and the make-up parameter 0.5.
  EXPECT_NEAR(p.m_Settings.outputGain, std::pow(10.0, -6.0 / 20), 1e-12);
}

TEST(SquashforgePlugin, TempGainIsRescaledByTheShape) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  p.m_Drive.SetProcessing(3);
  p.AnyChangeNotify();  // temp gain 0: no correction
  EXPECT_NEAR(p.m_DriveGain, std::pow(10.0, 3.0 / 20), 1e-6);
  p.m_TempGain.SetProcessing(6);
  p.AnyChangeNotify();
  // Threshold -12 dB at 4:1 with an anchor at 0 dB: E = the display value at 1.0.
  const double e = p.m_TransferShape.Get(1.0);
  const double hdB = 20 * std::log10(0.25);
  // The floor of 1e-10 keeps the logarithm finite; it corresponds to -200 dB.
  const double edB = 20 * std::log10(std::max(e * e, 1e-10));  // both on the dB scale of amplitudes
  // The difference is held between hdB and just below zero, so it has the sign of hdB and the
  // quotient below cannot fall under 1.
  const double d = std::max(std::min(hdB - edB, -1e-10), hdB);
  // Worked for an ideal 4:1 curve: an input at 0 dB comes out near -9.03 dB, d is -12.04 + 9.03 =
  // -3.01 and q is 4. The temporary gain of 6 dB then shrinks to t = 1.5 dB. For a d close to zero
  // q stays 1, which avoids a huge quotient.
  const double q = std::fabs(d) > 1e-4 ? hdB / d : 1.0;
  const double t = 6 / q;
  // If q were 1, the values below would equal the uncorrected gain of 6 dB and the test would
  // prove nothing about the rescaling.
  EXPECT_NE(q, 1.0);
  // The rescaled gain is added to the drive and taken off again at the output: in the ideal
  // example 4.5 dB going in and -1.5 dB coming out.
  EXPECT_NEAR(p.m_DriveGain, std::pow(10.0, (t + 3) / 20), 1e-5);
  EXPECT_NEAR(p.m_Settings.outputGain, std::pow(10.0, -t / 20), 1e-9);
}

TEST(SquashforgePlugin, SetupKeepsChannelStatesAcrossChannelChanges) {
  Module m({}, 48000, 1);
  MSquashforgePlugin& p = *m.plugin;
  ASSERT_EQ(p.GetStateChannels(), 1);
  // The addresses are kept to show that a channel change leaves existing states where they are.
  // Storage that moved its elements while growing would fail the comparisons below.
  MDynamicsProcessorAdvanced::State* first = p.m_ProcessorStatePointers[0];
  MDynamicsProcessorFollower::State* follower = p.m_FollowerStatePointers[0][0];
  m.Setup(48000, 2);
  ASSERT_EQ(p.GetStateChannels(), 2);
  EXPECT_EQ(p.m_ProcessorStatePointers[0], first);
  EXPECT_EQ(p.m_FollowerStatePointers[0][0], follower);
  // Follower 1 alone is on, yet all four have states, preprocessor states and delay lines for both
  // channels. Switching one on later relies on them being there.
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(p.m_FollowerStates[n].size(), 2u);
    EXPECT_EQ(p.m_PreprocessorStates[n].size(), 2u);
    EXPECT_EQ(p.m_FollowerDelays[n].size(), 2u);
  }
  EXPECT_EQ(p.m_SaturationStates[1].size(), 2u);
  EXPECT_EQ(p.m_Eq.ownState.channels.GetCount(), 2);
  m.Setup(48000, 1);
  ASSERT_EQ(p.GetStateChannels(), 1);
  EXPECT_EQ(p.m_ProcessorStatePointers.size(), 1u);
  // Shrinking drops the second channel and keeps the first channel's state at the same address.
  EXPECT_EQ(p.m_ProcessorStatePointers[0], first);
  EXPECT_EQ(p.m_FollowerStatePointers[0][0], follower);
  EXPECT_EQ(p.m_DCBlockerStates[0].size(), 1u);

  // The saturators' DC blocker.
  EXPECT_EQ(p.m_DCBlocker.type, MFilterType::HighPass);
  EXPECT_DOUBLE_EQ(p.m_DCBlocker.frequency, 10.0);
  // This is 1 / sqrt(2), the quality of a second-order Butterworth filter, which has no peak at
  // the corner.
  EXPECT_DOUBLE_EQ(p.m_DCBlocker.q, 0.7071067811865476);
  EXPECT_DOUBLE_EQ(p.m_DCBlocker.sampleRate, 48000.0);
  // Set-up ends with AnyChangeNotify: the processor takes the levels as they are.
  EXPECT_FALSE(p.m_Processor.m_FollowerOn);
  EXPECT_TRUE(p.m_Processor.m_SideChainInput);
  EXPECT_TRUE(p.m_Processor.m_GainReport);
  // The analyser, the transfer shape and the followers must share the plugin's own processing
  // lock; with separate lock objects they would not exclude one another. The meters use the editor
  // lock instead.
  EXPECT_EQ(p.GetAnalyzer().m_SettingsLock, &p.GetProcessingLock());
  EXPECT_EQ(p.m_TransferShape.Lock, &p.GetProcessingLock());
  EXPECT_EQ(p.m_Followers[3].m_Lock, &p.GetProcessingLock());
}

TEST(SquashforgePlugin, ThresholdDraggedInItsGraphIsReannouncedByTheParameter) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  MSquashforgePlugin::MThresholdGraphV& graph = p.m_ThresholdGraphs[1];
  MParameterVolumeSqrT<MValueVolumeSqr>& threshold = p.m_ProcessorParameters[1].threshold;
  // The graph points to the parameter's value object and holds no copy, so a drag changes the
  // parameter's value directly. What is left to do is announcing it.
  ASSERT_EQ(graph.m_Value, &threshold.m_Value);
  int edited = 0;
  struct Counter : MEventTarget {
    int* count;
    void On(MOnNotifyParams&) { ++*count; }
  } counter;
  counter.count = &edited;
  threshold.m_OnEdited.Add(&counter, &Counter::On);
  graph.m_Value->m_Storage.Set(0.3);
  MOnNotifyParams params{nullptr, nullptr, 0};
  // The storage is written without the parameter's own setter, so the graph's change event is what
  // leads to the parameter's edited event. One drag step must give exactly one.
  graph.m_OnChange.ExecuteImmediately(params);
  EXPECT_EQ(edited, 1);
  EXPECT_DOUBLE_EQ(threshold.GetEdited(), 0.3);
}

TEST(SquashforgePlugin, SetupPreparesTheMetersAndTheStagesMidSideFlag) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  EXPECT_EQ(p.m_Meters.m_Lock, &p.GetEditorLock());
  EXPECT_EQ(p.m_Meters.GetChannelCount(), 2);
  EXPECT_EQ(p.m_Meters.GetRate(), 48000);
  EXPECT_FALSE(p.m_Eq.midSide);
  // A view made later is sized by the next set-up; set-up resets what was measured.
  p.CreateMeterViews();
  float samples[2] = {0.5f, -0.25f};
  // Both channels point to the same two samples. The top value is the largest magnitude, 0.5, as
  // the other sample reaches 0.25.
  float* channels[2] = {samples, samples};
  p.m_InputView.m_Source->ProcessChannels(channels, 2, 2);
  EXPECT_FLOAT_EQ(p.m_InputView.m_Source->GetTopValue(), 0.5);

  p.m_HostSampleRate = 44100;
  p.m_FullChannels = 2;
  // The fields are filled by hand because the fixture's Setup would put the mode back to
  // left/right.
  p.m_ChannelMode = MChannelMode::kMono;  // one of the mid/side modes
  p.Setup();
  // A precondition for the next check: the flag follows from this table, so the chosen mode has to
  // be marked as mid/side in it.
  ASSERT_TRUE(MChannelMode::IsMS[MChannelMode::kMono]);
  EXPECT_TRUE(p.m_Eq.midSide);
  EXPECT_EQ(p.m_Meters.GetRate(), 44100);
  EXPECT_EQ(static_cast<MMeters::MSourceSingleValue*>(p.m_InputView.m_Source)->GetRate(), 44100);
  // The 0.5 measured before must be gone: set-up resets the view's source as well as giving it the
  // new rate.
  EXPECT_FLOAT_EQ(p.m_InputView.m_Source->GetTopValue(), 0.0);
  m.Setup(48000, 2);
  EXPECT_FALSE(p.m_Eq.midSide);
}

namespace {
// Records the lines a graph draws.
struct LineRecorder : MDrawer {
  std::vector<std::pair<MVector2DT<double>, MVector2DT<double>>> lines;
  std::vector<MLineParams> params;
  // Both lists grow together, so lines[i] and params[i] describe the same call.
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& line) override {
    lines.push_back({from, to});
    params.push_back(line);
  }
  // The style's graph colour is opaque, so a custom colour keeps its alpha.
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }
};
}  // namespace

TEST(SquashforgePlugin, LevelGraphMarksEachChannelsLevelInsideTheVisibleRange) {
  Module m({}, 48000, 2);
  MSquashforgePlugin& p = *m.plugin;
  EXPECT_EQ(p.m_LevelGraph.m_Plugin, &p);
  EXPECT_EQ(p.m_LevelAxis, nullptr) << "the level axis waits for an editor";
  EXPECT_EQ(p.GetLevelAxis().m_Top, 0);
  MGraphEditor editor;
  // The field is 100 units wide from 10 to 110, so on the full axis a position p lands at x = 10 +
  // 100 * p.
  editor.m_FieldLeft = 10;
  editor.m_FieldTop = 5;
  editor.m_FieldRight = 110;
  editor.m_FieldBottom = 55;
  editor.m_XMin = 0.0;
  editor.m_XMax = 1.0;
  p.m_LevelGraph.m_Color = MColor(10, 20, 30, 255);

  // Levels are squares, and the line stands at their root. With the axis zoomed to start at 0.1,
  // level 0.25 gives (0.5 - 0.1) / 0.9 * 100 + 10, about 54.4. Level 4.0 has the root 2, beyond
  // the right end, so the other channel's line is the one drawn.
  struct Case {
    double level0, level1, zoomMin;
    std::vector<double> xs;  // the lines drawn, left to right in channel order
  } cases[] = {
      {0.25, 0.64, 0.0, {60.0, 90.0}},  // square roots 0.5 and 0.8
      {0.0, 1.0, 0.0, {10.0, 110.0}},   // both ends of the field
      {0.0, 0.25, 0.1, {(0.5 - 0.1) * 100 / 0.9 + 10}},  // 0 lies left of a zoomed axis
      {4.0, 0.25, 0.0, {60.0}},         // above the axis: no line, no clamping
  };
  for (const Case& c : cases) {
    p.m_ProcessorStates[0].level = c.level0;
    p.m_ProcessorStates[1].level = c.level1;
    // The graph draws the published copy of the levels, not the states, so without this call it
    // would show the previous case.
    p.PublishLevels(2);  // as the road does after each block
    // The left edge of the zoom is set here, while the full range above stays at 0 to 1.
    editor.m_MinX.Set(c.zoomMin);
    LineRecorder drawer;
    p.m_LevelGraph.Paint(editor, drawer);
    ASSERT_EQ(drawer.lines.size(), c.xs.size()) << c.level0 << " " << c.level1;
    for (size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_NEAR(drawer.lines[i].first.x, c.xs[i], 1e-4);  // levels are published as floats
      EXPECT_EQ(drawer.lines[i].second.x, drawer.lines[i].first.x);
      EXPECT_EQ(drawer.lines[i].first.y, 5);
      EXPECT_EQ(drawer.lines[i].second.y, 55);
      // This comes to 25600 / 256 = 100: the opaque graph colour is drawn with an alpha of 100,
      // its other components unchanged.
      EXPECT_EQ(drawer.params[i].m_Color.a, (255 * 100 + 100) / 256);
      EXPECT_EQ(drawer.params[i].m_Color.r, 10);
      EXPECT_EQ(drawer.params[i].m_Width, 1);
    }
  }
  // Without channels nothing is drawn.
  p.m_ProcessorStates[0].level = 0.25;
  editor.m_MinX.Set(0.0);
  // Level 0.25 would draw a line at 60, so an empty result shows that the published channel count
  // of 0 is what counts.
  p.PublishLevels(0);
  LineRecorder none;
  p.m_LevelGraph.Paint(editor, none);
  EXPECT_TRUE(none.lines.empty());
}

TEST(SquashforgePlugin, ThresholdLinesClampToTheThresholdRange) {
  Module m;
  MSquashforgePlugin::MThresholdGraphV& graph = m.plugin->m_ThresholdGraphs[0];
  // Values are held between 0.01 and 1.0: 0.001 and -1.0 both become 0.01, 1.5 becomes 1.0 and 0.5
  // passes unchanged. The explicit std::pair in the first entry gives the list its element type,
  // which the bare braces after it could not supply.
  for (auto [in, out] : {std::pair{0.5, 0.5}, {0.001, 0.01}, {-1.0, 0.01}, {1.5, 1.0}, {1.0, 1.0}}) {
    // Both directions clamp in the same way and do not rescale, so a value already in range
    // survives the trip there and back.
    EXPECT_EQ(graph.PutValueInto01(in), out) << in;
    EXPECT_EQ(graph.GetValueFrom01(in), out) << in;
  }
}
