// The frequency areas an equaliser stores under "Areas".
#include <gtest/gtest.h>

#include <cmath>

#include "EqualizerTestSupport.h"
#include "editors/MAreasGraph.h"
#include "params/MValueFrequency.h"

namespace {

using Areas = MAreasGraphT<MValueFrequencyLog>;
// Positions are stored as base-10 logarithms of hertz, so these are log10(20), log10(20000) and
// log10(440). The allowed range is exactly three decades wide.
constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20000 = 4.301029995663981;
constexpr double kLog440 = 2.6434526764861874;

TEST(EqualizerAreas, EmptyDefaultGraphWritesNothing) {
  Areas graph;
  MXmlItem saved = Saved(graph);
  EXPECT_EQ(saved.GetAttributeCount(), 1);  // a fresh graph maximises its rows
  EXPECT_EQ(AttributeNames(saved), "MaximizeRows");

  // The value that is left out of the tree is 0, although a fresh graph holds 1. A missing
  // MaximizeRows must therefore load as 0 and not as the constructor's value.
  graph.m_MaximizeRows = 0;
  MXmlItem empty = Saved(graph);
  EXPECT_EQ(empty.GetAttributeCount(), 0);
  EXPECT_EQ(empty.GetSubItemCount(), 0);

  Areas loaded;
  // These fields get values other than their defaults first, so the checks show that loading an
  // empty tree resets them instead of leaving them alone.
  loaded.m_RowHeight = 7;
  loaded.m_Alpha = 0.1;
  loaded.m_FromTop = 1;
  Load(loaded, empty);
  EXPECT_EQ(loaded.m_MaximizeRows, 0);
  EXPECT_EQ(loaded.m_RowHeight, 20);
  EXPECT_EQ(loaded.m_Alpha, 0.5);
  EXPECT_EQ(loaded.m_BorderAlpha, 1.0);
  EXPECT_EQ(loaded.m_FromTop, 0);
  EXPECT_EQ(loaded.m_Areas.GetCount(), 0);
}

TEST(EqualizerAreas, ItemDefaultsOnLoad) {
  Areas graph;
  MXmlItem tree = Parse("<Areas><Item/></Areas>");
  Load(graph, tree);
  ASSERT_EQ(graph.m_Areas.GetCount(), 1);
  Areas::Item& area = *graph.m_Areas[0];
  // An item without a Color loads as opaque black. A newly constructed area has another colour,
  // written as FF000064 in the next test, so the two defaults must not be merged.
  EXPECT_EQ(area.color, MColor(0, 0, 0, 255));
  EXPECT_EQ(area.GetCheck(), 1);
  EXPECT_EQ(area.row, 0);
  EXPECT_EQ(area.height, 1);
  EXPECT_EQ(Text(area.name), "Undefined");
  EXPECT_DOUBLE_EQ(area.minimum.GetValue(), kLog440);
  EXPECT_DOUBLE_EQ(area.maximum.GetValue(), kLog440);
  // The missing ends are created in the tree being read.
  MXmlItem* item = tree.GetExistingSubItem(MStringT<60>("Item"));
  EXPECT_NE(item->GetExistingSubItem(MStringT<60>("Min")), nullptr);
  EXPECT_NE(item->GetExistingSubItem(MStringT<60>("Max")), nullptr);
}

TEST(EqualizerAreas, DefaultAreaWritesItsColourAndFields) {
  Areas graph;
  graph.m_Areas.Add(new Areas::Item());
  MXmlItem saved = Saved(graph);
  MXmlItem* item = saved.GetExistingSubItem(MStringT<60>("Item"));
  ASSERT_NE(item, nullptr);
  // Unlike the graph's own attributes, an area's fields are written even when untouched. If Color
  // were left out, this area would come back black.
  EXPECT_EQ(Attribute(*item, "Color"), "FF000064");
  EXPECT_EQ(Attribute(*item, "Enabled"), "1");
  EXPECT_EQ(Attribute(*item, "Row"), "0");
  EXPECT_EQ(Attribute(*item, "Height"), "1");
  EXPECT_EQ(Attribute(*item, "Name"), "Undefined");
  // Ends at their default leave empty children.
  EXPECT_EQ(item->GetExistingSubItem(MStringT<60>("Min"))->GetAttributeCount(), 0);
}

TEST(EqualizerAreas, EndsOutsideTheRangeAreClamped) {
  Areas graph;
  // Each end is clamped by itself: 0.5 rises to log10(20), 6 falls to log10(20000) and 3 stays. A
  // value that is not a number becomes the lower limit, not the 440 Hz default.
  MXmlItem tree = Parse(
      "<Areas><Item><Min value=\"0.5\"/><Max value=\"6\"/></Item>"
      "<Item><Min value=\"3\"/><Max value=\"nan\"/></Item></Areas>");
  Load(graph, tree);
  ASSERT_EQ(graph.m_Areas.GetCount(), 2);
  EXPECT_DOUBLE_EQ(graph.m_Areas[0]->minimum.GetValue(), kLog20);
  EXPECT_DOUBLE_EQ(graph.m_Areas[0]->maximum.GetValue(), kLog20000);
  // The ends are not put in order either: this area keeps a minimum of 3 above a maximum of about
  // 1.301.
  EXPECT_DOUBLE_EQ(graph.m_Areas[1]->minimum.GetValue(), 3);
  EXPECT_DOUBLE_EQ(graph.m_Areas[1]->maximum.GetValue(), kLog20);
}

TEST(EqualizerAreas, LoadingReplacesTheWholeListAndKeepsOrder) {
  Areas graph;
  const char* names[] = {"Bass", "Mids", "Air"};
  for (int i = 0; i < 3; ++i) {
    auto* area = new Areas::Item();
    area->name = MStringT<60>(names[i]);
    // Rows run 0, 1, 2 while heights run 3, 2, 1, and only the middle area is unchecked, so a
    // swapped field or a changed order shows up.
    area->row = i;
    area->height = 3 - i;
    area->color = MColor(10, 20, 30, static_cast<uint8_t>(40 + i));
    area->SetCheck(i == 1 ? 0 : 1);
    area->minimum.SetValue(2 + 0.1 * i);
    area->maximum.SetValue(3 + 0.1 * i);
    graph.m_Areas.Add(area);
  }
  graph.m_RowHeight = 14;
  graph.m_InvertRows = 1;
  graph.m_BorderAlpha = 0.25;
  MXmlItem saved = Saved(graph);

  Areas back;
  // The target already holds one area. A count of 3 after loading, not 4, proves that the list is
  // replaced and not appended to.
  back.m_Areas.Add(new Areas::Item());
  Load(back, saved);
  ASSERT_EQ(back.m_Areas.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    Areas::Item& area = *back.m_Areas[i];
    EXPECT_EQ(Text(area.name), names[i]);
    EXPECT_EQ(area.row, i);
    EXPECT_EQ(area.height, 3 - i);
    EXPECT_EQ(area.color, MColor(10, 20, 30, static_cast<uint8_t>(40 + i)));
    EXPECT_EQ(area.GetCheck(), i == 1 ? 0 : 1);
    // The tolerance allows for rounding of values such as 2.1 on their way through the stored
    // form.
    EXPECT_NEAR(area.minimum.GetValue(), 2 + 0.1 * i, 1e-9);
    EXPECT_NEAR(area.maximum.GetValue(), 3 + 0.1 * i, 1e-9);
  }
  EXPECT_EQ(back.m_RowHeight, 14);
  EXPECT_EQ(back.m_InvertRows, 1);
  EXPECT_EQ(back.m_BorderAlpha, 0.25);

  // An empty stored list still deletes what was there.
  MXmlItem none = Parse("<Areas/>");
  Load(back, none);
  EXPECT_EQ(back.m_Areas.GetCount(), 0);
}

}  // namespace
