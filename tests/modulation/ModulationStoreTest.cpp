// The stored form of a parameter's modulation: the "MOD" element, its defaults, rows,
// items, shapes and the limits applied to stored counts.
#include <gtest/gtest.h>

#include "io/MXmlStore.h"
#include "modulation/ModulationFixture.h"

namespace {

// A processor away from every default: disabled, circular, linear frequency, Depth 0.3,
// Analog 0.2, two rows (the second bipolar) with shapes, operators and inversions, and an
// output shape.
void Configure(ModulationHost& h) {
  // The plain fields are written directly, while depth, analog drift and items go through the
  // fixture's helpers. The round-trip test lists the same values again, so a change here has to be
  // repeated there.
  MModulationProcessor& p = *h.processor;
  p.m_Enabled = false;
  p.m_Circular = true;
  p.m_Domain = MModulationProcessorDomain::LinearFrequency;
  h.Depth(0.3);
  h.Analog(0.2);
  // Arguments are row, item, source and amount, with an optional operator. The row and item counts
  // follow from the highest slot filled: two rows, holding two items and one.
  h.Set(0, 0, 1, -0.5);
  h.Set(0, 1, 3, 0.25, MModulationProcessorOp::Max);
  h.Item(0, 1).m_Invert = true;
  h.Set(1, 0, 2, 1);
  p.m_Data->m_Bipolar[1] = true;
  p.m_OutputShapeEnabled = true;
  p.m_OutputShape.AddEnvelopePoints(0, 0.5);
}

// The returned pointer leads into save, so save has to stay alive for as long as the element is
// read.
MXmlItem* Save(MModulationProcessor& processor, MXmlStoreSave& save) {
  processor.Store(save);
  return &save.GetRoot();
}

// Store serves both directions, and the kind of store passed decides which. The 0 makes this one a
// reader of item.
void Load(MModulationProcessor& processor, MXmlItem& item) {
  MXmlStore load(0, &item);
  processor.Store(load);
}

}  // namespace

TEST(ModulationStore, AProcessorAtItsDefaultsWritesNothing) {
  ModulationHost h;
  // Zero is the depth a missing element loads as, so it has to be set for the processor to count
  // as being at its defaults.
  h.Depth(0);
  MXmlStoreSave save("MOD#Cutoff");
  MXmlItem& element = *Save(*h.processor, save);
  EXPECT_EQ(element.GetAttributeCount(), 0);
  EXPECT_EQ(element.GetSubItemCount(), 0);
  // Through the parameter the empty element is removed again.
  MXmlStoreSave state("state");
  h.target.Store(state, 0);
  EXPECT_FALSE(state.GetRoot().HasSubItem("MOD#Cutoff"));
  // One value away from its default is enough to keep the element.
  h.Depth(0.5);
  MXmlStoreSave kept("state");
  h.target.Store(kept, 0);
  EXPECT_TRUE(kept.GetRoot().HasSubItem("MOD#Cutoff"));
}

TEST(ModulationStore, ASettingsRoundTripKeepsTheWholeConfiguration) {
  ModulationHost h;
  Configure(h);
  MXmlStoreSave save("MOD#Cutoff");
  MXmlItem& element = *Save(*h.processor, save);
  EXPECT_EQ(element.GetAttribute("Enabled", "?").GetDouble(), 0);
  EXPECT_EQ(Text(element.GetAttribute("Domain", "")), "Linear frequency");

  ModulationHost back;
  Load(*back.processor, element);
  MModulationProcessor& p = *back.processor;
  EXPECT_FALSE(p.m_Enabled);
  EXPECT_TRUE(p.m_Circular);
  EXPECT_EQ(p.m_Domain, MModulationProcessorDomain::LinearFrequency);
  EXPECT_DOUBLE_EQ(p.m_Data->m_Depth->GetProcessing(), 0.3);
  EXPECT_DOUBLE_EQ(p.m_Data->m_AnalogDrift->GetProcessing(), 0.2);
  EXPECT_EQ(p.m_RowCount, 2);
  EXPECT_EQ(p.m_ItemCounts[0], 2);
  EXPECT_EQ(p.m_ItemCounts[1], 1);
  EXPECT_EQ(back.Item(0, 0).m_Source, 1);
  EXPECT_EQ(back.Item(0, 1).m_Source, 3);
  EXPECT_DOUBLE_EQ(back.Item(0, 0).GetAmount(), -0.5);
  EXPECT_DOUBLE_EQ(back.Item(0, 1).GetAmount(), 0.25);
  EXPECT_EQ(back.Item(0, 1).m_Operator, MModulationProcessorOp::Max);
  EXPECT_TRUE(back.Item(0, 1).m_Invert);
  EXPECT_FALSE(back.Item(0, 0).m_Invert);
  EXPECT_FALSE(p.m_Data->m_Bipolar[0]);
  EXPECT_TRUE(p.m_Data->m_Bipolar[1]);
  EXPECT_TRUE(p.m_OutputShapeEnabled);
  ASSERT_EQ(p.m_OutputShape.GetCount(), 2);
  EXPECT_DOUBLE_EQ(p.m_OutputShape.Point(1).y, 0.5);
  // The configuration was saved disabled. Both sides are switched on so that Constant compares
  // what rows, shapes and operators compute, not two disabled processors.
  h.processor->m_Enabled = p.m_Enabled = true;
  EXPECT_NEAR(back.Constant(), h.Constant(), 1e-12);
}

TEST(ModulationStore, AMissingElementResetsToTheDefaults) {
  ModulationHost h;
  Configure(h);
  // A default drift of 0.1 tells a reset to the processor's own default apart from a reset to 0.
  // The 0.6 set next differs from both.
  h.processor->SetDefaultAnalogDrift(0.1);
  h.Analog(0.6);
  // The item needs a shape beforehand, or the null check after the load would prove nothing.
  h.Item(0, 0).CreateTransformation();
  MXmlItem empty("MOD#Cutoff");
  Load(*h.processor, empty);
  MModulationProcessor& p = *h.processor;
  EXPECT_TRUE(p.m_Enabled);
  EXPECT_FALSE(p.m_Circular);
  EXPECT_EQ(p.m_Domain, MModulationProcessorDomain::Off);
  EXPECT_EQ(p.m_Data->m_Depth->GetProcessing(), 0.0);
  EXPECT_EQ(p.m_Data->m_AnalogDrift->GetProcessing(), 0.1);
  EXPECT_EQ(p.m_RowCount, 0);
  // The loop visits the full 4 by 4 grid and not just the slots in use, because an unused slot
  // must not keep an old source, shape or amount. A cleared slot has source -1 and amount 1.
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(p.m_ItemCounts[r], 0);
    EXPECT_FALSE(p.m_Data->m_Bipolar[r]);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(h.Item(r, c).m_Source, -1);
      EXPECT_EQ(h.Item(r, c).m_Shape, nullptr);
      EXPECT_EQ(h.Item(r, c).GetAmount(), 1.0);
    }
  }
  EXPECT_FALSE(p.m_OutputShapeEnabled);
  // The count is asserted first because both points are read next. The default shape rises from 0
  // to 1.
  ASSERT_EQ(p.m_OutputShape.GetCount(), 2);
  EXPECT_EQ(p.m_OutputShape.Point(0).y, 0.0);
  EXPECT_EQ(p.m_OutputShape.Point(1).y, 1.0);
}

TEST(ModulationStore, EnabledIsWrittenOnlyAsZero) {
  const struct {
    const char* stored;  // null: missing
    bool enabled;
  } cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
  for (const auto& c : cases) {
    ModulationHost h;
    // Starting from the opposite state makes the load set the flag itself, also when the attribute
    // is missing.
    h.processor->m_Enabled = !c.enabled;
    MXmlItem element("MOD#Cutoff");
    // Subtracting '0' turns the digit into its number, so "1" is stored as the 8-bit integer 1.
    if (c.stored) element.SetAttribute("Enabled", MVariant(static_cast<int8_t>(c.stored[0] - '0')));
    Load(*h.processor, element);
    EXPECT_EQ(h.processor->m_Enabled, c.enabled) << (c.stored ? c.stored : "missing");
  }
  ModulationHost on;
  on.Depth(0);
  MXmlStoreSave save("MOD");
  EXPECT_FALSE(Save(*on.processor, save)->HasAttribute("Enabled"));
}

TEST(ModulationStore, ShapeFlagsAreSharedByTheRowAndMissingShapesAreDeleted) {
  ModulationHost h;
  h.Set(0, 0, 0, 1);
  h.Set(0, 1, 1, 1);
  h.Item(0, 0).CreateTransformation();
  h.Item(0, 0).m_ShapeEnabled = true;
  h.Item(0, 1).CreateTransformation();
  // The two items disagree on purpose. After loading both are on, because a row stores one flag
  // for its items.
  h.Item(0, 1).m_ShapeEnabled = false;
  MXmlStoreSave save("MOD#Cutoff");
  MXmlItem& element = *Save(*h.processor, save);
  ModulationHost back;
  Load(*back.processor, element);
  ASSERT_NE(back.Item(0, 0).m_Shape, nullptr);
  ASSERT_NE(back.Item(0, 1).m_Shape, nullptr);
  EXPECT_TRUE(back.Item(0, 0).m_ShapeEnabled);
  EXPECT_TRUE(back.Item(0, 1).m_ShapeEnabled) << "the row's one flag";

  // Without its "Transformation1" element the second item loses its shape.
  MXmlItem* row = element.GetSubItem(MStringT<60>("R0"));
  ASSERT_TRUE(row->HasSubItem("Transformation1"));
  // The checks below need the deleted child to be Transformation1: item 0 keeps its shape and item
  // 1 loses it.
  row->GetSubItem()->Delete();
  // This loads into the same processor, which still holds both shapes from the first load, so the
  // missing one has to be deleted actively.
  Load(*back.processor, element);
  EXPECT_NE(back.Item(0, 0).m_Shape, nullptr);
  EXPECT_EQ(back.Item(0, 1).m_Shape, nullptr);
  EXPECT_FALSE(back.Item(0, 1).m_ShapeEnabled);
}

TEST(ModulationStore, SourceNamesDomainsAndOperatorsReadTheirFallbacks) {
  // A case sets at most one attribute, and the other two columns then show the fallbacks. Names
  // match without regard to case, and an unknown name gives index 0 instead of keeping the old
  // value.
  const struct {
    const char* key;
    const char* value;  // null: missing
    int source, domain, op;
  } cases[] = {
      {"src0", nullptr, 0, 0, 0},         {"src0", "Velocity", 3, 0, 0},      {"src0", "note lfo 1", 2, 0, 0},
      {"src0", "Nowhere", 0, 0, 0},       {"Domain", "Linear frequency", 0, 1, 0},
      {"Domain", "linear frequency", 0, 1, 0}, {"Domain", "Linear", 0, 0, 0}, {"Domain", "", 0, 0, 0},
      {"op0", "Min", 0, 0, 4},            {"op0", "Div", 0, 0, 0},            {"op0", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    ModulationHost h;
    // Source 2 is set beforehand so that a 0 afterwards comes from the load.
    h.Item(0, 0).m_Source = 2;
    MXmlItem element("MOD#Cutoff");
    // Both counts must be 1. With a count of 0 the item would be cleared to source -1 and its name
    // would not matter.
    element.SetAttribute("Count", MVariant(int32_t(1)));
    MXmlItem* row = element.GetSubItem(MStringT<60>("R0"));
    row->SetAttribute("Count", MVariant(int32_t(1)));
    // The domain belongs to the whole processor and sits on the element itself, while sources and
    // operators sit on their row.
    MXmlItem* holder = std::string(c.key) == "Domain" ? &element : row;
    if (c.value) holder->SetAttribute(MStringAndHashT<24>(MStringT<60>(c.key)), MVariant(c.value));
    Load(*h.processor, element);
    EXPECT_EQ(h.Item(0, 0).m_Source, c.source) << c.key << "=" << (c.value ? c.value : "missing");
    EXPECT_EQ(h.processor->m_Domain, c.domain) << c.key << "=" << (c.value ? c.value : "missing");
    EXPECT_EQ(h.Item(0, 0).m_Operator, c.op) << c.key << "=" << (c.value ? c.value : "missing");
  }
  // Without any source a name still gives an item in use source 0, which reads as off.
  ModulationHost h;
  MModulationManager none;
  MParameterDoubleT<MValuePercents, double> bare{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  bare.EnableModulation(none);
  MXmlItem element("MOD#Bare");
  element.SetAttribute("Count", MVariant(int32_t(1)));
  element.GetSubItem(MStringT<60>("R0"))->SetAttribute("Count", MVariant(int32_t(1)));
  Load(*bare.m_ModulationProcessor, element);
  // The element has no depth, so loading left it at 0. It is raised to 1 here, otherwise the zeros
  // below would come from the depth and not from the absent source.
  bare.m_ModulationProcessor->m_Data->m_Depth->SetProcessing(1);
  EXPECT_EQ(bare.m_ModulationProcessor->m_Data->m_Items[0][0].m_Source, 0);
  EXPECT_EQ(bare.m_ModulationProcessor->GetModulationValue(h.voice, 64), 0.0);
  // The block is left uninitialised, so the generator has to write each of the eight values, even
  // when there is nothing to modulate.
  float block[8];
  bare.m_ModulationProcessor->GenerateModulationValues(h.voice, block, 8);
  for (float v : block) EXPECT_EQ(v, 0.f);
}

TEST(ModulationStore, CountsAreHeldToTheFourRowsOfFourItems) {
  // Counts below 0 become 0 and counts above 4 become 4, for rows and items separately: 9 rows of
  // 4 load as 4 of 4, and 1 row of -1 as 1 row without items.
  const struct {
    int rows, items;
    int expectRows, expectItems;
  } cases[] = {{2, 3, 2, 3}, {9, 4, 4, 4}, {4, 77, 4, 4}, {-3, 2, 0, 0}, {1, -1, 1, 0}, {1 << 30, 1 << 30, 4, 4}};
  for (const auto& c : cases) {
    ModulationHost h;
    MXmlItem element("MOD#Cutoff");
    element.SetAttribute("Count", MVariant(int32_t(c.rows)));
    for (int r = 0; r < 4; ++r) {
      MStringT<60> name("R");
      name << MStringT<60>(std::to_string(r).c_str());
      element.GetSubItem(name)->SetAttribute("Count", MVariant(int32_t(c.items)));
    }
    Load(*h.processor, element);
    EXPECT_EQ(h.processor->m_RowCount, c.expectRows) << c.rows << " " << c.items;
    for (int r = 0; r < c.expectRows; ++r) EXPECT_EQ(h.processor->m_ItemCounts[r], c.expectItems) << r;
    // Both ways of evaluating run over the loaded counts. Their results are not checked; the point
    // is that they work within the arrays.
    h.Constant();
    h.Block(16);
  }
}

TEST(ModulationStore, ASmallerCountClearsTheRowsAbove) {
  ModulationHost h;
  h.Set(0, 0, 0, 1);
  // Row 1 is skipped, yet the row count becomes 4, as it follows the highest row in use.
  h.Set(2, 0, 1, 1);
  h.Set(2, 1, 2, 0.5, MModulationProcessorOp::Add);
  h.Set(3, 0, 3, 1);
  ASSERT_EQ(h.processor->m_RowCount, 4);
  MXmlItem element("MOD#Cutoff");
  element.SetAttribute("Count", MVariant(int32_t(1)));
  // The depth has to be stored here, because a missing one loads as 0 and would silence row 0 too.
  element.SetAttribute("Depth", MVariant(1.0));
  element.GetSubItem(MStringT<60>("R0"))->SetAttribute("Count", MVariant(int32_t(1)));
  Load(*h.processor, element);
  EXPECT_EQ(h.processor->m_RowCount, 1);
  for (int r = 1; r < 4; ++r) {
    EXPECT_EQ(h.processor->m_ItemCounts[r], 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(h.Item(r, c).m_Source, -1) << r << c;
  }
  // Row 0 names no source and so reads source 0. At depth 1 that leaves 0.4, and anything
  // surviving in rows 2 or 3 would change it.
  EXPECT_NEAR(h.Constant(), 0.4, 1e-12) << "only Env 1 of row 0";
}
