// Mapping items and controllers: their base and maximum values are parameters of their own
// that show and accept the target's texts, and load from stored states unchanged; the
// items' curves and expressions, the parameter proxies, the access sets' range proxies,
// dependencies and presets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MLocale.h"
#include "gui/dialogs/MShowDetails.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "support/AlertRecorder.h"

namespace {

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with a gain in dB (-24..24) and a percentage the mappings can target.
class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Out(MTypeStorage<double, double>(0.0), -24.0, 24.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Out.SetD(this, "Out", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 4;
    m_Features.m_MIDIControllerCount = 2;
    m_Features.m_LFOCount = 1;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  // "Old mix" is what older versions called "Mix".
  bool GetBCParameterID(MStringT<60>& id) override {
    if (Text(id) != "Old mix") return false;
    id = MStringT<60>("Mix");
    return true;
  }
  MParameterDoubleT<MValueGain, double> m_Out;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

using Access = MAudioPlugin::MParameterAccess;

template <class T = MAudioPlugin::MMultiParameterItem>
T* Item(MAudioPlugin& plugin, const char* id) {
  auto* item = new T(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  return item;
}

TEST(MappingValues, ShowAndParseTheTargetsTexts) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  auto* item = Item(module, "Out");
  macro.AddItem(item);
  ASSERT_EQ(item->GetTarget(), &module.m_Out);

  // Typing "-6 dB" into the item's "Value" sets the position the gain has at -6 dB.
  const double position = item->GetValueParameter().ParseParameterValueText(MStringT<60>("-6 dB"));
  EXPECT_NEAR(position, module.m_Out.ParseParameterValueText(MStringT<60>("-6 dB")), 1e-12);
  EXPECT_NEAR(position, 18.0 / 48.0, 1e-9);
  item->GetValueParameter().SetParameterEdited(position);
  EXPECT_EQ(Text(item->GetValueParameter().GetParameterValueText()),
            Text(module.m_Out.GetParameterValueTextFrom01(position)));
  EXPECT_NEAR(item->GetMaxValueParameter().ParseParameterValueText(MStringT<60>("12 dB")), 0.75, 1e-9);
  EXPECT_EQ(Text(item->GetMaxValueParameter().GetParameterValueTextFrom01(0.75)),
            Text(module.m_Out.GetParameterValueTextFrom01(0.75)));
  // The value object, as a control sees it, shows the same texts.
  EXPECT_EQ(Text(item->GetValueParameter().m_Value.GetRatioText(0.75)),
            Text(module.m_Out.GetParameterValueTextFrom01(0.75)));
  // The macro at its bottom now drives the gain to -6 dB.
  macro.m_Parameter.SetParameterEdited(0.0);
  macro.m_Parameter.SetParameterProcessing(0.0);
  EXPECT_NEAR(module.m_Out.GetEdited(), -6.0, 1e-9);

  // Without a registered target the texts are the locale's percentages of the value.
  for (int32_t index : {-1, module.GetRegistryCount(), module.GetRegistryCount() + 5}) {
    item->m_ParameterIndex = index;
    EXPECT_EQ(Text(item->GetValueParameter().GetParameterValueText()), Text(Locale.PercentsToString(position))) << index;
    EXPECT_NEAR(item->GetValueParameter().ParseParameterValueText(MStringT<60>("40")), 0.4, 1e-12) << index;
  }
  // The proxies follow the index when the item resolves its target again.
  item->m_ParameterName = MStringT<60>("Mix");
  item->UpdateParameterAssociation();
  EXPECT_EQ(Text(item->GetValueParameter().GetParameterValueTextFrom01(0.3)),
            Text(module.m_Mix.GetParameterValueTextFrom01(0.3)));
}

TEST(MappingValues, ControllersShowTheirTargetsTexts) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MController& c = *module.m_Controllers[0];
  MAudioPlugin::MNoteController& n = *module.m_NoteControllers[1];
  EXPECT_EQ(Text(c.m_Value.GetParameterValueText()), Text(Locale.PercentsToString(0.0))) << "no target: percent";
  EXPECT_EQ(Text(n.m_MaxValue.GetParameterValueText()), Text(Locale.PercentsToString(1.0)));
  for (int32_t* index : {&c.m_ParameterIndex, &n.m_ParameterIndex}) *index = module.GetParameterIndex(module.m_Out);
  const double expected = module.m_Out.ParseParameterValueText(MStringT<60>("-6 dB"));
  EXPECT_NEAR(c.m_Value.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_NEAR(c.m_MaxValue.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_NEAR(n.m_Value.ParseParameterValueText(MStringT<60>("-6 dB")), expected, 1e-12);
  EXPECT_EQ(Text(n.m_MaxValue.GetParameterValueText()), Text(module.m_Out.GetParameterValueTextFrom01(1.0)));
  // The width stays a percentage whatever the target.
  EXPECT_EQ(Text(c.m_Range.GetParameterValueText()), Text(module.m_Mix.GetParameterValueTextFrom01(1.0)));
}

// Items, controllers and note controllers stored before their values became text proxies
// (plain doubles under the same keys) load into the same positions.
TEST(MappingValues, OlderStatesLoadIntoTheSamePositions) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[1];

  MXmlItem list(MStringT<60>("MultiParameter"));
  auto* a = new MXmlItem(MStringT<60>("Parameter"));
  list.AppendSubItem(a);
  a->SetAttribute("ParameterName", MVariant("Out"));
  a->SetAttribute("Value", MVariant(0.3));
  a->SetAttribute("MaxValue", MVariant(1.7));  // above the range: the maximum
  a->SetAttribute("Range", MVariant(0.25));
  a->SetAttribute("FullRange", MVariant(int32_t(4)));
  auto* b = new MXmlItem(MStringT<60>("Parameter"));
  list.AppendSubItem(b);
  b->SetAttribute("ParameterName", MVariant("Mix"));
  b->SetAttribute("MaxValue", MVariant(-0.5));  // below: the minimum
  MXmlStore loading(0, &list);
  macro.StoreParameterList(loading);
  ASSERT_EQ(macro.GetCount(), 2);
  struct Expect {
    double value, maxValue, range;
  };
  const Expect expected[] = {{0.3, 1.0, 0.25}, {0.5, 0.0, 1.0}};  // missing keys: 0.5, 1, 1
  for (int i = 0; i < 2; ++i) {
    auto& item = macro.GetItem(i);
    EXPECT_EQ(item.GetRangeEdited(Access::kValuePart), expected[i].value) << i;
    EXPECT_EQ(item.GetRangeProcessing(Access::kValuePart), expected[i].value) << i;
    EXPECT_EQ(item.GetRangeEdited(Access::kMaxValuePart), expected[i].maxValue) << i;
    EXPECT_EQ(item.GetRangeEdited(Access::kRangePart), expected[i].range) << i;
  }
  // The mapping reads the loaded positions: half way between 0.3 and 1.0.
  const auto& loaded = macro.GetItem(0);
  EXPECT_NEAR(MRangeMode::GetValue(0.0, loaded.GetRangeEdited(Access::kValuePart),
                                   loaded.GetRangeEdited(Access::kMaxValuePart), loaded.GetRangeEdited(Access::kRangePart),
                                   loaded.m_FullRange, false),
              0.65, 1e-12);

  // Saved again, the keys are the old ones; a base of 0.5 is not written.
  MXmlItem saved(MStringT<60>("MultiParameter"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  macro.StoreParameterList(saving);
  ASSERT_EQ(saved.GetSubItemCount(), 2);
  MXmlItem* first = saved.GetFirstSubItem();
  ASSERT_TRUE(first->HasAttribute("Value"));
  EXPECT_EQ(first->GetAttribute().GetDouble(), 0.3);
  EXPECT_FALSE(first->HasAttribute("MaxValue")) << "1 is the default";
  ASSERT_TRUE(first->HasAttribute("Range"));
  EXPECT_EQ(first->GetAttribute().GetDouble(), 0.25);
  EXPECT_FALSE(saved.GetLastSubItem()->HasAttribute("Value"));

  // Controllers keep their keys and their defaults (0 and 1).
  MXmlItem controller(MStringT<60>("Controller0"));
  controller.SetAttribute("ParameterName", MVariant("Out"));
  controller.SetAttribute("MaxValue", MVariant(2.5));
  controller.SetAttribute("Range", MVariant(0.4));
  MXmlStore readController(0, &controller);
  MAudioPlugin::MController& c = *module.m_Controllers[0];
  c.Store(readController);
  EXPECT_EQ(c.m_Value.GetEdited(), 0.0);
  EXPECT_EQ(c.m_MaxValue.GetEdited(), 1.0);
  EXPECT_EQ(c.m_Range.GetEdited(), 0.4);
  EXPECT_EQ(c.m_Value.GetProxy(), &module.m_Out) << "bound to the loaded target";
  MXmlItem note(MStringT<60>("NoteController0"));
  note.SetAttribute("ParameterName", MVariant("Out"));
  note.SetAttribute("Value", MVariant(0.2));
  note.SetAttribute("MaxValue", MVariant(0.9));
  MXmlStore readNote(0, &note);
  MAudioPlugin::MNoteController& n = *module.m_NoteControllers[0];
  n.Store(readNote);
  EXPECT_EQ(n.m_Value.GetEdited(), 0.2);
  EXPECT_EQ(n.m_MaxValue.GetEdited(), 0.9);
}

// An item keeps its range as numbers until something asks for its parameters. Whether they
// are made before a load, after it or never, the item reads, shows and stores the same.
TEST(MappingValues, RangeParametersMadeOrNotLoadAndStoreTheSame) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  const double missing = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double stored[3];    // Value, MaxValue, Range as written (NaN: no key)
    double expected[3];  // as loaded
  };
  const Case cases[] = {
      {"inside", {0.3, 0.8, 0.25}, {0.3, 0.8, 0.25}},
      {"missing keys", {missing, missing, missing}, {0.5, 1.0, 1.0}},
      {"outside the range", {1.5, -0.5, 2.0}, {1.0, 0.0, 1.0}},
      {"within 1e-10 of the defaults", {0.5 + 1e-11, 1.0 - 1e-11, 1.0}, {0.5 + 1e-11, 1.0 - 1e-11, 1.0}},
  };
  const char* const keys[3] = {"Value", "MaxValue", "Range"};
  enum Way { kNever, kBeforeLoad, kAfterLoad };
  for (const Case& c : cases) {
    MXmlItem stored(MStringT<60>("Parameter"));
    stored.SetAttribute("ParameterName", MVariant("Out"));
    for (int part = 0; part < 3; ++part)
      if (!std::isnan(c.stored[part])) stored.SetAttribute(MStringT<60>(keys[part]), MVariant(c.stored[part]));
    std::string savedNever;
    for (const Way way : {kNever, kBeforeLoad, kAfterLoad}) {
      const std::string what = std::string(c.what) + ", made " + (way == kNever ? "never" : way == kBeforeLoad ? "first" : "after");
      MAudioPlugin::MMultiParameterItem item(&module);
      if (way == kBeforeLoad) item.GetValueParameter();
      MXmlStore loading(0, &stored);
      item.Store(loading, macro);
      if (way == kAfterLoad) item.GetRangeParameter();
      EXPECT_EQ(item.HasRangeParameters(), way != kNever) << what;
      for (int part = 0; part < 3; ++part) {
        EXPECT_EQ(item.GetRangeEdited(part), c.expected[part]) << what << " " << keys[part];
        EXPECT_EQ(item.GetRangeProcessing(part), c.expected[part]) << what << " " << keys[part];
        if (way != kNever) {
          EXPECT_EQ(item.GetRangePartParameter(part).GetParameterEdited(), c.expected[part]) << what << " " << keys[part];
        }
      }
      MXmlItem saved(MStringT<60>("Parameter"));
      MXmlStore saving(MXmlStore::kSave, &saved);
      item.Store(saving, macro);
      std::string written;
      for (const char* key : keys) {
        if (!saved.HasAttribute(MStringT<60>(key))) continue;
        char number[32];
        std::snprintf(number, sizeof number, "=%.17g ", saved.GetAttribute().GetDouble());
        written += key + std::string(number);
      }
      if (way == kNever) savedNever = written;
      else EXPECT_EQ(written, savedNever) << what;
    }
  }
  // Made later, the parameters show the target's units (bound to the plug-in and index).
  MAudioPlugin::MMultiParameterItem& late = *Item(module, "Out");
  macro.AddItem(&late);
  late.SetRangeQuietly(Access::kValuePart, 0.75);
  EXPECT_FALSE(late.HasRangeParameters());
  EXPECT_EQ(Text(late.GetValueParameter().GetParameterValueText()), Text(module.m_Out.GetParameterValueTextFrom01(0.75)));
  EXPECT_EQ(late.GetValueParameter().m_ProxyLock, &macro.m_ListLock);
}

// ---- Items: value parameters, curves and expressions ----------------------------------------

// Stored targets resolve quietly: the identifier, else the rewrites of older identifiers
// (logged with the current identifier), else nothing, with no message and no guess.
TEST(MappingItem, TargetsResolveThroughTheQuietLookup) {
  Module module;
  module.InitializePlugin();
  AlertRecorder alerts;
  MStringT<60>& log = module.m_SharedProcessing->m_ReplacementLog;
  struct Case {
    const char* name;
    int32_t index;
    const char* stored;
    const char* logged;
  };
  const int mix = module.GetParameterIndex(module.m_Mix);
  const Case cases[] = {
      {"Mix", mix, "Mix", ""},
      {"Old mix", mix, "Mix", "Old mix   >>>>   Mix\n"},
      {"Mi", -1, "Mi", ""},          // no substring match
      {"Mixx", -1, "Mixx", ""},      // no similarity match
  };
  for (const Case& c : cases) {
    log = MStringT<60>();
    auto* item = Item(module, c.name);
    EXPECT_EQ(item->m_ParameterIndex, c.index) << c.name;
    EXPECT_EQ(Text(item->m_ParameterName), c.stored) << c.name;
    EXPECT_EQ(Text(log), c.logged) << c.name;
    EXPECT_TRUE(item->m_ParameterEnabled) << c.name;
    delete item;
  }
  EXPECT_TRUE(AlertRecorder::Alerts().empty()) << "nothing is shown";
  log = MStringT<60>();
}

TEST(MappingItem, AsConstructedMapsThroughItsValueParameters) {
  Module module;
  module.InitializePlugin();
  auto* item = Item(module, "Mix");
  module.m_MultiParameters[0]->AddItem(item);
  EXPECT_EQ(item->GetRangeEdited(Access::kValuePart), 0.0);
  EXPECT_EQ(item->GetRangeEdited(Access::kMaxValuePart), 1.0);
  EXPECT_EQ(item->GetRangeEdited(Access::kRangePart), 1.0);
  for (double x : {0.0, 0.3, 1.0}) {
    EXPECT_NEAR(item->MapMacroValue(x, *item), x, 1e-12);
    EXPECT_NEAR(module.m_Mix.GetEdited(), x, 1e-12);
  }
  // The mapping reads the parameters' edited values.
  item->GetMaxValueParameter().SetParameterEdited(0.5);
  EXPECT_NEAR(item->MapMacroValue(1.0, *item), 0.5, 1e-12);
  item->m_Invert = true;
  EXPECT_NEAR(item->MapMacroValue(1.0, *item), 0.0, 1e-12);
}

// A curve with bends, stairs and a sine part, so that the segments differ.
void ShapeWithSegments(MEnvelope& shape) {
  shape.Insert(1, new MEnvelopeItem(0.3, 0.8, 0.6));
  shape.Insert(2, new MEnvelopeItem(0.6, 0.2, 0.4));
  shape[2]->Type = MEnvelopeItemType::Stairs;
  shape.Insert(3, new MEnvelopeItem(0.8, 0.9, -0.5));
  shape.AdvanceChangeStamp();
}

TEST(MappingItem, CurveAppliesToMacroAndLFOValues) {
  Module module;
  module.InitializePlugin();
  auto* item = Item(module, "Mix");
  module.m_MultiParameters[0]->AddItem(item);
  ShapeWithSegments(item->GetShape());
  item->CompileShape();
  item->m_ShapeEnabled = true;
  // Back and forth: the cached search walks both ways.
  for (double x : {0.1, 0.95, 0.35, 0.7, 0.05, 0.61, 0.6, 1.0, 0.0, 0.45}) {
    MEnvelopeComputer fresh(item->GetShape());
    EXPECT_NEAR(item->MapMacroValue(x, *item), std::clamp(fresh.Get(x), 0.0, 1.0), 1e-12) << x;
  }
  // An LFO value v passes as 2 shape((v + 1) / 2) - 1, then the range mode.
  MAudioPlugin::MLFOParameter lfoItem(&module);
  ShapeWithSegments(lfoItem.GetShape());
  lfoItem.CompileShape();
  lfoItem.m_ShapeEnabled = true;
  lfoItem.m_FullRange = MRangeMode::kUpward;
  lfoItem.SetRangeQuietly(Access::kValuePart, 0.2);
  lfoItem.SetRangeQuietly(Access::kRangePart, 0.5);
  for (double v : {-1.0, 0.5, -0.2, 0.9}) {
    MEnvelopeComputer fresh(lfoItem.GetShape());
    const double expected = MRangeMode::GetValue(2 * fresh.Get((v + 1) / 2) - 1, 0.2, 1.0, 0.5, MRangeMode::kUpward, false);
    EXPECT_NEAR(lfoItem.MapLFOValue(v, lfoItem), expected, 1e-12) << v;
  }

  // Saved with its shape, the item loads the same curve; without a "Shape" item a load
  // keeps ShapeEnabled as it was.
  MXmlItem saved(MStringT<60>("Parameter"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  item->MParameterAccess::Store(saving, nullptr);
  ASSERT_NE(saved.GetExistingSubItem("Shape"), nullptr);
  MAudioPlugin::MMultiParameterItem loaded(&module);
  MXmlStore loading(0, &saved);
  loaded.MParameterAccess::Store(loading, nullptr);
  EXPECT_TRUE(loaded.m_ShapeEnabled);
  ASSERT_EQ(loaded.GetShape().GetCount(), item->GetShape().GetCount());
  for (double x : {0.2, 0.5, 0.65, 0.9}) {
    MEnvelopeComputer fresh(item->GetShape());
    EXPECT_NEAR(loaded.GetShapeValue(x), fresh.Get(x), 1e-12) << x;
  }
  MXmlItem plain(MStringT<60>("Parameter"));
  plain.SetAttribute("ParameterName", MVariant("Mix"));
  plain.SetAttribute("ShapeEnabled", MVariant(int8_t(0)));
  MXmlStore again(0, &plain);
  loaded.MParameterAccess::Store(again, nullptr);
  EXPECT_TRUE(loaded.m_ShapeEnabled) << "no Shape item: the switch stays";
}

// An item carries no curve until one is edited, loaded or saved; until then the switched-on
// curve is the straight line a made curve starts as, read without making anything.
TEST(MappingItem, CurveIsMadeOnlyWhenUsed) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameterItem plain(&module), made(&module);
  plain.m_ShapeEnabled = made.m_ShapeEnabled = true;
  made.CompileShape();
  ASSERT_TRUE(made.HasShape());
  // Back and forth and past both ends, as the cached search of the made curve walks.
  for (double x : {0.5, 0.1, 0.99, -0.25, 1.5, 0.0, 1.0, 0.3333}) {
    EXPECT_EQ(plain.GetShapeValue(x), made.GetShapeValue(x)) << x;
    EXPECT_EQ(plain.MapMacroValue(x, plain), made.MapMacroValue(x, made)) << x;
  }
  EXPECT_FALSE(plain.HasShape()) << "reading the curve makes none";

  // A load without a "Shape" item leaves the item without one; saving a switched-on curve
  // writes the straight line, which loads as a made curve.
  MXmlItem bare(MStringT<60>("Parameter"));
  bare.SetAttribute("ParameterName", MVariant("Mix"));
  MXmlStore loadingBare(0, &bare);
  plain.MParameterAccess::Store(loadingBare, nullptr);
  EXPECT_FALSE(plain.HasShape());
  MXmlItem saved(MStringT<60>("Parameter"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  plain.MParameterAccess::Store(saving, nullptr);
  ASSERT_NE(saved.GetExistingSubItem("Shape"), nullptr);
  MAudioPlugin::MMultiParameterItem loaded(&module);
  MXmlStore loading(0, &saved);
  loaded.MParameterAccess::Store(loading, nullptr);
  EXPECT_TRUE(loaded.HasShape());
  EXPECT_EQ(loaded.GetShape().GetCount(), made.GetShape().GetCount());
  for (double x : {0.2, 0.75}) EXPECT_EQ(loaded.GetShapeValue(x), made.GetShapeValue(x)) << x;
}

TEST(MappingItem, ExpressionsBeforeAndAfterTheRange) {
  Module module;
  module.InitializePlugin();
  auto* item = Item(module, "Mix");
  module.m_MultiParameters[0]->AddItem(item);
  item->m_ParameterExpression = MStringT<60>("X*2");
  item->m_ParameterExpressionEnabled = true;
  item->ParseParameterExpression(MStringT<60>(), 0);
  EXPECT_NEAR(item->MapMacroValue(0.3, *item), 0.6, 1e-12);
  EXPECT_NEAR(item->MapMacroValue(0.7, *item), 1.0, 1e-12) << "clamped before the range";
  // After the range: the range first (0.2..0.6), then the formula.
  item->SetRangeQuietly(Access::kValuePart, 0.2);
  item->SetRangeQuietly(Access::kMaxValuePart, 0.6);
  item->m_ParameterExpressionPostProcess = true;
  EXPECT_NEAR(item->MapMacroValue(0.5, *item), 0.8, 1e-12);
  // A text that does not compile maps as the identity.
  item->m_ParameterExpression = MStringT<60>("x*");
  item->ParseParameterExpression(MStringT<60>(), 0);
  EXPECT_NEAR(item->MapMacroValue(0.5, *item), 0.4, 1e-12);
}

TEST(MappingExpression, ReferencesAndVariables) {
  using Expression = MAudioPlugin::MParameterAccess::MParameterExpression;
  struct Ref {
    int kind, index;
    const char* name;
  };
  struct Case {
    const char* text;
    std::vector<Ref> references;
  };
  const Case cases[] = {
      {"p1 + p1", {{Expression::kItemTarget, 0, "p1"}}},
      {"P1*2", {{Expression::kItemTarget, 0, "p1"}}},
      {"mp2 * p1", {{Expression::kMacroControl, 1, "mp2"}, {Expression::kItemTarget, 0, "p1"}}},
      {"mp12", {{Expression::kMacroControl, 11, "mp12"}}},
      {"exp(x)", {{Expression::kItemTarget, -1, "p"}}},  // the "p" inside a function name
      {" X ", {}},
  };
  for (const Case& c : cases) {
    Expression e{MStringT<60>(c.text)};
    ASSERT_EQ(e.m_References.GetCount(), static_cast<int>(c.references.size())) << c.text;
    EXPECT_EQ(Text(e.m_Text), c.text) << "kept unchanged";
    if (c.references.empty()) {
      EXPECT_FALSE(e.IsCompiled()) << c.text;
      EXPECT_EQ(e.m_Variables.GetCount(), 0) << c.text;
      continue;
    }
    EXPECT_TRUE(e.IsCompiled()) << c.text;
    ASSERT_EQ(e.m_Variables.m_Names.GetCount(), static_cast<int>(c.references.size()) + 1) << c.text;
    EXPECT_EQ(Text(e.m_Variables.m_Names[0]), "x");
    for (size_t i = 0; i < c.references.size(); ++i) {
      EXPECT_EQ(e.m_References[static_cast<int>(i)].m_Kind, c.references[i].kind) << c.text;
      EXPECT_EQ(e.m_References[static_cast<int>(i)].m_Index, c.references[i].index) << c.text;
      EXPECT_EQ(Text(e.m_Variables.m_Names[static_cast<int>(i) + 1]), c.references[i].name) << c.text;
    }
  }
  // The bound values reach the formula.
  Expression sum{MStringT<60>("mp2 * p1 + x")};
  sum.m_References[0].m_Value = 0.5;
  sum.m_References[1].m_Value = 0.4;
  EXPECT_NEAR(sum.Evaluate(0.1), 0.3, 1e-12);

  // A text that does not compile is the identity, and stays so when parsed again.
  Expression broken{MStringT<60>("x*")};
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(broken.IsCompiled());
    EXPECT_EQ(broken.m_Variables.GetCount(), 0);
    EXPECT_EQ(broken.m_References.GetCount(), 0);
    EXPECT_EQ(Text(broken.m_Text), "x*");
    broken.Parse(MStringT<60>("x*"));
  }
}

TEST(MappingExpression, MacroControlFillsTheReferencesBeforeMapping) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  auto* reader = Item(module, "Mix");
  reader->m_ParameterExpression = MStringT<60>("p2 + mp3");
  reader->m_ParameterExpressionEnabled = true;
  reader->ParseParameterExpression(MStringT<60>(), 0);
  macro.AddItem(reader);
  auto* other = Item(module, "Out");
  other->m_ParameterEnabled = false;  // read, not driven
  macro.AddItem(other);
  module.m_Out.SetParameterEdited(0.25);
  module.m_MultiParameters[2]->m_Parameter.SetParameterEdited(0.5);
  macro.m_Parameter.SetParameterEdited(0.9);
  macro.m_Parameter.SetParameterProcessing(0.9);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.75, 1e-12);
}

// ---- Parameter proxies -------------------------------------------------------------------------

// A proxy that forwards to m_Target.
class Proxy : public MParameterProxy {
 public:
  MParameter* GetProxy() const override { return m_Target; }
  MParameter* m_Target = nullptr;
};

// A target that asks its proxy back while it is asked.
class AskingBack : public MParameterDoubleT<MValuePercents, double> {
 public:
  AskingBack() : MParameterDoubleT(MTypeStorage<double, double>(0.5), 0.0, 1.0) {}
  double GetParameterEdited() override {
    m_Nested = m_Proxy->GetParameterEdited();
    return 0.7;
  }
  bool SetParameterEdited(double ratio) override {
    m_Text = m_Proxy->GetParameterValueText();
    return MParameterDoubleT::SetParameterEdited(ratio);
  }
  MParameterProxy* m_Proxy = nullptr;
  double m_Nested = -1;
  MStringT<60> m_Text;
};

struct Counter : MEventTarget {
  void On(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

TEST(ParameterProxy, WithoutATarget) {
  MLock lock;
  Proxy proxy;
  proxy.m_Name = MStringT<60>("Parameter 1 Value");
  proxy.m_Lock = &lock;
  Counter counter;
  proxy.m_OnProcessing.Add(&counter, &Counter::On);
  EXPECT_EQ(proxy.GetParameterProcessing(), 0.0);
  EXPECT_EQ(proxy.GetParameterEdited(), 0.0);
  EXPECT_EQ(proxy.GetParameterDefaultValue(), 0.5);
  EXPECT_FALSE(proxy.SetParameterEdited(0.3));
  EXPECT_FALSE(proxy.SetGain(2.0));
  EXPECT_EQ(Text(proxy.GetParameterValueText()), "");
  EXPECT_EQ(Text(proxy.GetParameterValueTextFrom01(0.3)), "");
  EXPECT_EQ(Text(proxy.GetParameterUnitsName()), "");
  EXPECT_EQ(proxy.ParseParameterValueText(MStringT<60>("40")), 0.0);
  EXPECT_EQ(Text(proxy.GetParameterName(0)), "Parameter 1 Value");
  proxy.SetParameterProcessing(0.3);
  EXPECT_EQ(counter.m_Count, 1) << "its own listeners hear of it";
  EXPECT_TRUE(lock.Enter(false, 1, false)) << "the lock is left again";
  lock.Exit(1);

  // With a target everything but the name is the target's.
  MParameterDoubleT<MValueGain, double> gain(MTypeStorage<double, double>(0.0), -24.0, 24.0);
  gain.SetD(nullptr, "Gain", "", "");
  proxy.m_Target = &gain;
  EXPECT_TRUE(proxy.SetParameterEdited(0.25));
  EXPECT_NEAR(gain.GetEdited(), -12.0, 1e-9);
  EXPECT_FALSE(proxy.SetParameterEdited(0.25)) << "unchanged target: no change";
  proxy.SetParameterProcessing(0.75);
  EXPECT_NEAR(gain.GetProcessing(), 12.0, 1e-9);
  EXPECT_EQ(counter.m_Count, 2);
  EXPECT_EQ(Text(proxy.GetParameterValueTextFrom01(0.5)), Text(gain.GetParameterValueTextFrom01(0.5)));
  EXPECT_NEAR(proxy.ParseParameterValueText(MStringT<60>("-6 dB")), 0.375, 1e-9);
  EXPECT_NEAR(proxy.GetParameterDefaultValue(), 0.5, 1e-12);
  EXPECT_EQ(Text(proxy.GetParameterName(0)), "Parameter 1 Value");
}

TEST(ParameterProxy, ATargetAskingBackGetsTheIdleResultAtOnce) {
  MLock lock;
  Proxy proxy;
  proxy.m_Lock = &lock;
  AskingBack target;
  target.SetD(nullptr, "Target", "", "");
  target.m_Proxy = &proxy;
  proxy.m_Target = &target;
  EXPECT_EQ(proxy.GetParameterEdited(), 0.7);
  EXPECT_EQ(target.m_Nested, 0.0) << "the nested value request is not forwarded";
  EXPECT_TRUE(proxy.SetParameterEdited(0.2));
  EXPECT_EQ(Text(target.m_Text), Text(target.GetParameterValueTextFrom01(0.5)))
      << "a text request during a value operation is served";
}

// ---- Access sets: range proxies and presets ------------------------------------------------------

TEST(RangeProxies, CreatedOnDemandAndForwardingToTheItemAtTheirIndex) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  EXPECT_EQ(macro.GetRangeProxy(0, 0), nullptr);
  EXPECT_FALSE(macro.UpdateParameterSet() && macro.GetRangeProxy(0, 0)) << "off: none";
  macro.m_ParameterRangesEnabled = true;
  EXPECT_TRUE(macro.UpdateParameterSet());
  EXPECT_FALSE(macro.MParameterAccessSetT::UpdateParameterSet()) << "a second call changes nothing";
  const char* const which[3] = {"Value", "MaxValue", "Range"};
  for (int g = 0; g < 8; ++g) {
    for (int j = 0; j < 3; ++j) {
      auto* proxy = macro.GetRangeProxy(g, j);
      ASSERT_NE(proxy, nullptr);
      EXPECT_EQ(Text(proxy->GetParameterName(0)), "Parameter " + std::to_string(g + 1) + " " + which[j]);
      EXPECT_EQ(proxy->m_RegistrationNumber, g >= 4 ? 120000 : 0) << g;
      EXPECT_EQ(proxy->HasFlag(MParameter::kPublic), g < 4) << g;
    }
  }

  for (const char* id : {"Mix", "Out"}) macro.AddItem(Item(module, id));
  auto& third = *macro.GetRangeProxy(2, 1);
  EXPECT_EQ(third.GetParameterEdited(), 0.0);
  EXPECT_EQ(third.GetParameterDefaultValue(), 0.5);
  EXPECT_FALSE(third.SetParameterEdited(0.3));
  macro.AddItem(Item(module, "Mix"));
  EXPECT_EQ(third.GetParameterEdited(), 1.0);
  EXPECT_TRUE(third.SetParameterEdited(0.3));
  EXPECT_EQ(macro.GetItem(2).GetRangeEdited(Access::kMaxValuePart), 0.3);
  // The Value proxy of group 1 shows the item's Value in its target's units.
  auto& value = *macro.GetRangeProxy(1, 0);
  value.SetParameterEdited(0.75);
  EXPECT_EQ(Text(value.GetParameterValueText()), Text(module.m_Out.GetParameterValueTextFrom01(0.75)));

  // Switched off again, they go.
  macro.m_ParameterRangesEnabled = false;
  EXPECT_TRUE(macro.MParameterAccessSetT::UpdateParameterSet());
  EXPECT_EQ(macro.GetRangeProxy(2, 1), nullptr);
}

TEST(RangeProxies, DetectAssignableKeepsThemOnlyWhileTargeted) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[1];
  macro.m_ParameterRangesEnabled = true;
  macro.UpdateParameterSet();
  macro.DetectAssignable();
  EXPECT_FALSE(macro.m_ParameterRangesEnabled) << "nothing targets them";

  macro.m_ParameterRangesEnabled = true;
  module.AddParameter(*macro.GetRangeProxy(1, 2), MStringT<60>("Ranges"));
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Item<MAudioPlugin::MLFOParameter>(module, "Ranges - Parameter 2 Range"));
  ASSERT_TRUE(lfo.GetItem(0).HasValidTarget());
  macro.DetectAssignable();
  EXPECT_TRUE(macro.m_ParameterRangesEnabled);
}

// A range change re-processes the macro control; the proxy's own listeners run after the
// list lock is left, so a listener that takes the processing lock keeps the audio thread's
// order (processing lock, then list lock).
struct LockProbe : MEventTarget {
  void On(MOnNotifyParams&) {
    std::thread other([this] {
      m_Free = m_Lock->Enter(false, 1, false);
      if (m_Free) m_Lock->Exit(1);
    });
    other.join();
    ++m_Calls;
  }
  MLock* m_Lock = nullptr;
  bool m_Free = false;
  int m_Calls = 0;
};

TEST(RangeProxies, ARangeChangeReprocessesTheMacroOutsideTheListLock) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  macro.AddItem(Item(module, "Mix"));
  macro.m_ParameterRangesEnabled = true;
  ASSERT_TRUE(macro.UpdateParameterSet());
  macro.m_Parameter.SetParameterEdited(1.0);
  macro.m_Parameter.SetParameterProcessing(1.0);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 1.0, 1e-12);
  LockProbe probe;
  probe.m_Lock = &macro.m_ListLock;
  auto& maxValue = *macro.GetRangeProxy(0, 1);
  maxValue.m_OnProcessing.Add(&probe, &LockProbe::On);
  maxValue.SetParameterEdited(0.4);
  maxValue.SetParameterProcessing(0.4);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.4, 1e-12) << "the macro control mapped again";
  EXPECT_EQ(probe.m_Calls, 1);
  EXPECT_TRUE(probe.m_Free) << "the list lock is not held while the proxy's listeners run";
}

// Macro control 0's items with expressions record it as a dependent.
TEST(MappingDependencies, ExpressionsAndTargetsRecordDependents) {
  Module module;
  module.InitializePlugin();
  auto& macros = module.m_MultiParameters;
  auto* reading = Item(module, "Mix");
  reading->m_ParameterExpression = MStringT<60>("x * mp3");
  reading->m_ParameterExpressionEnabled = true;
  reading->ParseParameterExpression(MStringT<60>(), 0);
  macros[0]->AddItem(reading);
  reading->ManageDependency(0, 1);
  EXPECT_EQ(macros[2]->GetDependentCount(), 1);
  EXPECT_EQ(macros[2]->m_Dependents[0], 0);
  // The target "Mix" sits at a registry index below the macro count here; it is no macro
  // control's value parameter, so no macro control records it.
  ASSERT_LT(module.GetParameterIndex(module.m_Mix), macros.GetCount());
  for (int i : {0, 1, 3}) EXPECT_EQ(macros[i]->GetDependentCount(), 0) << i;

  // A target that is a macro control's value parameter adds that macro control.
  auto* driving = Item(module, "Param 2");
  ASSERT_GE(driving->m_ParameterIndex, 0);
  driving->m_ParameterExpression = MStringT<60>("x");
  driving->m_ParameterExpressionEnabled = true;
  driving->ParseParameterExpression(MStringT<60>(), 0);
  driving->ManageDependency(3, 1);
  EXPECT_EQ(macros[1]->GetDependentCount(), 0) << "identity: no compiled expression, nothing recorded";
  driving->m_ParameterExpression = MStringT<60>("x*x");
  driving->ParseParameterExpression(MStringT<60>(), 0);
  driving->ManageDependency(3, 1);
  EXPECT_EQ(macros[1]->GetDependentCount(), 1);
  driving->ManageDependency(3, 0);
  EXPECT_EQ(macros[1]->GetDependentCount(), 0);
  delete driving;

  // Without a compiled expression nothing is recorded, not even the target.
  auto* broken = Item(module, "Param 2");
  broken->m_ParameterExpression = MStringT<60>("x*");
  broken->m_ParameterExpressionEnabled = true;
  broken->ParseParameterExpression(MStringT<60>(), 0);
  broken->ManageDependency(3, 1);
  for (int i = 0; i < macros.GetCount(); ++i) EXPECT_EQ(macros[i]->GetDependentCount(), i == 2 ? 1 : 0) << i;
  delete broken;
}

std::vector<MModalText> g_Shown;
void Record(const MModalText& shown) { g_Shown.push_back(shown); }

// An item type whose load fails at a marked item, as a damaged preset would.
class Failing : public MAudioPlugin::MParamLockParameter {
 public:
  explicit Failing(MAudioPlugin* plugin) : MParamLockParameter(plugin) {}
  void Store(MXmlStore& store, MAudioPlugin::MParameterAccessSetT<Failing>&) {
    MParameterAccess::Store(store, nullptr);
    if (!store.IsSaving() && store.m_Item->HasAttribute("Fail")) throw MException("", "Damaged item.", 0);
  }
};

MXmlItem PresetOf(std::initializer_list<const char*> names, int failAt = -1) {
  MXmlItem preset(MStringT<60>("Preset"));
  int i = 0;
  for (const char* name : names) {
    auto* item = new MXmlItem(MStringT<60>("Parameter"));
    item->SetAttribute("ParameterName", MVariant(name));
    if (i++ == failAt) item->SetAttribute("Fail", MVariant(int8_t(1)));
    preset.AppendSubItem(item);
  }
  return preset;
}

TEST(AccessSetPresets, LoadReplacesUnderTheLocksAndShowsTheReplacements) {
  Module module;
  module.InitializePlugin();
  g_Shown.clear();
  const MModalTextHook previous = MSetModalTextHook(Record);
  MControl editor;
  module.m_EditorControl = &editor;
  module.m_SharedWindow->m_WindowDisplayed = 1;

  MAudioPlugin::MParameterAccessSetT<Failing> set(module);
  module.m_SharedProcessing->m_ReplacementLog = MStringT<60>("stale\n");
  MXmlItem preset = PresetOf({"Out", "Old mix"});
  EXPECT_TRUE(set.LoadPreset(preset, nullptr));
  ASSERT_EQ(set.GetCount(), 2);
  EXPECT_EQ(Text(set.GetItem(1).m_ParameterName), "Mix") << "the legacy name is replaced by the current one";
  EXPECT_EQ(set.GetItem(1).GetTarget(), &module.m_Mix);
  EXPECT_EQ(set.GetItem(0).GetValueParameter().m_ProxyLock, &set.m_ListLock);
  ASSERT_EQ(g_Shown.size(), 1u);
  EXPECT_EQ(Text(g_Shown[0].m_Title), "Parameter replacement log");
  EXPECT_EQ(Text(g_Shown[0].m_Text), "Old mix   >>>>   Mix\n") << "emptied before the load";

  // Nothing replaced: nothing shown.
  MXmlItem plain = PresetOf({"Mix"});
  set.LoadPreset(plain, nullptr);
  EXPECT_EQ(g_Shown.size(), 1u);

  // A failure in the middle keeps what was loaded and still shows the log.
  MXmlItem damaged = PresetOf({"Old mix", "Out", "Mix"}, 1);
  EXPECT_TRUE(set.LoadPreset(damaged, nullptr));
  ASSERT_EQ(g_Shown.size(), 2u);
  EXPECT_EQ(Text(g_Shown[1].m_Text), "Old mix   >>>>   Mix\n");
  EXPECT_TRUE(set.m_ListLock.Enter(false, 1, false)) << "the list lock is free again";
  set.m_ListLock.Exit(1);
  EXPECT_TRUE(module.GetProcessingLock().Enter(false, 1, false)) << "the processing lock is free again";
  module.GetProcessingLock().Exit(1);

  // The load waits for the processing lock.
  MXmlItem later = PresetOf({"Out", "Out", "Out", "Out"});
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    module.GetProcessingLock().Enter(true, 1, false);
    held = true;
    while (!release) std::this_thread::yield();
    module.GetProcessingLock().Exit(1);
  });
  while (!held) std::this_thread::yield();
  std::thread loader([&] { set.LoadPreset(later, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_NE(set.GetCount(), 4) << "not loaded while the processing lock is held elsewhere";
  release = true;
  holder.join();
  loader.join();
  EXPECT_EQ(set.GetCount(), 4);

  // Saved as a preset: name, info and the items.
  MXmlItem saved(MStringT<60>("Preset"));
  EXPECT_TRUE(set.SavePreset(saved, 0, editor, 0, MStringT<60>("Four")));
  EXPECT_EQ(saved.GetSubItemCount(), 4);
  EXPECT_EQ(Text(saved.GetAttribute("name", MStringT<60>())), "Four");
  module.m_EditorControl = nullptr;
  MSetModalTextHook(previous);
}

}  // namespace
