// The skinnable order editor: its items from "items" and "itemcolors" or from a picture's
// "count", the load failures, the bands of the picture drawn where their items stand, and
// the rounded backgrounds with the selected slot painted last.
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomOrderEditor.h"
#include "params/MParameterBool.h"

namespace {
using namespace knob_test;

// The caller receives a raw owning pointer. In this file it goes straight into Order, whose
// m_Values list takes it over.
MValue* Ratio(double ratio) { return new MValueDouble(MTypeStorage<double, double>(ratio), 0.0, 1.0); }

// The ratio that stands for ordering number of the factorial number system.
double OrderRatio(int number) { return number / static_cast<double>(MSequoll12::kLastNumber); }

// Each editor is built from an attribute string, and its value is kept alive by the fixture,
// because the editor only borrows it.
class CustomOrder : public CustomKnobKit {
 protected:
  // The value enters m_Values before the load starts, so a load that throws still leaves it with
  // an owner. The default null is stored as an empty pointer and the editor is then loaded without
  // a value.
  MCustomOrderEditor& Order(const std::string& attributes, MValue* value = nullptr) {
    m_Values.emplace_back(value);
    return LoadAs<MCustomOrderEditor>(attributes, "", value);
  }
  // Turns the outcome of a load into text: the message of an MException, or an empty string when
  // the editor loaded. An expected "" in the table therefore means the load must succeed.
  std::string Error(const std::string& attributes) {
    try {
      Order(attributes);
    } catch (const MException& e) {
      return Utf8(e.m_Message);
    }
    return "";
  }
  std::vector<std::unique_ptr<MValue>> m_Values;  // borrowed by the editors
};

// The limits are probed from both sides: 1 and 13 items fail while 12 load. A count of 0 for a
// picture loads too, although a missing count is an error.
TEST_F(CustomOrder, UnusableItemListsAndColourCountsFailTheLoad) {
  AddStrip("orderstrip", 40, 80, 20);
  const std::pair<const char*, const char*> cases[] = {
      {"size=\"100,20\" items=\"One\"", "Unusable number of items for order control."},
      {"size=\"100,20\"", "Unusable number of items for order control."},
      {"size=\"100,20\" items=\"1;2;3;4;5;6;7;8;9;10;11;12;13\"", "Unusable number of items for order control."},
      {"size=\"100,20\" image=\"orderstrip\" count=\"13\"", "Unusable number of items for order control."},
      {"size=\"100,20\" items=\"A;B;C\" itemcolors=\"FF0000FF;00FF00FF\"",
       "Incorrect number of item colors for order control."},
      {"items=\"A;B\"", "Could not find required attribute (size)."},
      {"size=\"100,20\" image=\"orderstrip\"", "Could not find required attribute (count)."},
      {"size=\"100,20\" items=\"1;2;3;4;5;6;7;8;9;10;11;12\"", ""},
      {"size=\"100,20\" image=\"orderstrip\" count=\"0\"", ""},
  };
  for (const auto& [attributes, message] : cases) EXPECT_EQ(Error(attributes), message) << attributes;
}

TEST_F(CustomOrder, ItemTextsBreakAtCaretsOrSpacesAndTakeHuesStepsApartWithoutColours) {
  MCustomOrderEditor& plain = Order("size=\"150,20\" items=\"Low;Mid;High\"");
  ASSERT_EQ(plain.GetItemCount(), 3);
  EXPECT_EQ(plain.GetOrder().GetCount(), 3);
  // Each hue lies 47 below the one before: 255, 255 - 47 = 208, 208 - 47 = 161.
  const unsigned char hues[] = {255, 208, 161};
  for (int i = 0; i < 3; ++i) {
    MColor expected;
    expected.SetHSV(hues[i], 128, 128);
    expected.a = 255;
    EXPECT_EQ(plain.GetItem(i).m_Color, expected) << i;
  }
  EXPECT_EQ(Utf8(plain.GetItem(2).m_Content.GetText()), "High");

  // Two spellings of the same break: a caret breaks by default, a space only with spaceisnewline
  // set.
  for (const char* attributes : {"size=\"150,20\" items=\"Two^Words;B\"",
                                 "size=\"150,20\" items=\"Two Words;B\" spaceisnewline=\"1\""}) {
    MCustomOrderEditor& broken = Order(attributes);
    ASSERT_EQ(broken.GetItemCount(), 2) << attributes;
    EXPECT_EQ(Utf8(broken.GetItem(0).m_Content.GetText()), "Two\nWords") << attributes;
  }

  // Eight hex digits carry their own alpha, 80 hex = 128; six digits leave the item opaque at 255.
  MCustomOrderEditor& coloured = Order("size=\"150,20\" items=\"A;B\" itemcolors=\"FF000080;00FF00\"");
  EXPECT_EQ(coloured.GetItem(0).m_Color, MColor(255, 0, 0, 128));
  EXPECT_EQ(coloured.GetItem(1).m_Color, MColor(0, 255, 0, 255));
}

TEST_F(CustomOrder, APictureIsCutIntoOneBandPerItemDrawnWhereverThatItemStands) {
  // The strip is 80 high, so four items get bands of 20 rows: item 2 owns rows 40 to 59.
  AddStrip("orderbands", 40, 80, 20);
  // Ordering number 10 of four items: items 2, 3, 0, 1 from the left.
  MCustomOrderEditor& order = Order("size=\"200,20\" image=\"orderbands\" count=\"4\"", Ratio(OrderRatio(10)));
  ASSERT_EQ(order.GetItemCount(), 4);
  EXPECT_EQ(Utf8(order.GetItem(3).m_Content.GetText()), "3");
  EXPECT_EQ(order.m_Gap, 0);
  // Slots are laid out inside this rectangle, whose end points are inclusive: 200 pixels over four
  // items without a gap make slots 50 wide, the first 0 to 49.
  order.m_ClientRect = Rect(0, 0, 199, 19);
  RecordingDrawer drawer;
  EXPECT_TRUE(order.PaintBackground(drawer));
  order.Paint(drawer);
  // Slot 0 is selected: painted last.
  const std::vector<Blit> expected = {
      {Rect(50, 0, 99, 19), Rect(0, 60, 39, 79), 255},
      {Rect(100, 0, 149, 19), Rect(0, 0, 39, 19), 255},
      {Rect(150, 0, 199, 19), Rect(0, 20, 39, 39), 255},
      {Rect(0, 0, 49, 19), Rect(0, 40, 39, 59), 255},
  };
  // The comparison covers the sequence as well as the rectangles, so painting the selected slot
  // earlier would fail here.
  EXPECT_EQ(drawer.m_Blits, expected);
}

TEST_F(CustomOrder, BackgroundsAreRoundedTheSelectedSlotComesLastAndSwitchedOffItemsFade) {
  MCustomOrderEditor& order =
      Order("size=\"152,20\" items=\"A;B;C\" round=\"4\" bgalpha=\"100\" bgalphaselected=\"200\" color=\"FFFFFFFF\"");
  order.m_ClientRect = Rect(0, 0, 151, 19);
  RecordingDrawer drawer;
  order.PaintBackground(drawer);
  order.Paint(drawer);
  // Slot 0 is selected, so the first fill belongs to slot 1. Slot 0 ends at 48 and slot 1 starts
  // at 51, which leaves two pixels between text items.
  ASSERT_EQ(drawer.m_RoundFills.size(), 3u);
  EXPECT_EQ(drawer.m_RoundFills[0].rect, Rect(51, 0, 99, 19));
  EXPECT_EQ(drawer.m_RoundFills[0].colour.a, 100);
  EXPECT_EQ(drawer.m_RoundFills[0].radius, 4);
  EXPECT_EQ(drawer.m_RoundFills[2].rect, Rect(0, 0, 48, 19));
  EXPECT_EQ(drawer.m_RoundFills[2].colour.a, 200);
  ASSERT_EQ(drawer.m_Texts.size(), 3u);
  EXPECT_EQ(drawer.m_Texts[2].text, "A");

  // Item 1 switched off by its enable parameter: 255 fades to 80, then the background alpha.
  MParameterBool off;
  // Enable parameters are matched to items by position: the null entry leaves item 0 switched on,
  // and the second entry governs item 1.
  MCustomOrderEditor& faded = Order("size=\"100,20\" items=\"A;B\" color=\"FFFFFFFF\"");
  faded.m_EnableParameters.Add(nullptr);
  faded.m_EnableParameters.Add(&off);
  faded.m_ClientRect = Rect(0, 0, 99, 19);
  RecordingDrawer fadedDrawer;
  faded.PaintBackground(fadedDrawer);
  faded.Paint(fadedDrawer);
  ASSERT_EQ(fadedDrawer.m_RoundFills.size(), 2u);
  // Item 1 comes first because slot 0 is selected. Its faded alpha 80 gives 80 x 160 / 256 = 50,
  // while the full colour of item 0 gives 160.
  EXPECT_EQ(fadedDrawer.m_RoundFills[0].colour.a, 50);
  EXPECT_EQ(fadedDrawer.m_RoundFills[1].colour.a, 160);
  ASSERT_EQ(fadedDrawer.m_Texts.size(), 2u);
  EXPECT_EQ(fadedDrawer.m_Texts[0].colour.a, 80);
  EXPECT_EQ(fadedDrawer.m_Texts[1].colour.a, 255);
  // The list points at the local parameter, which ends with this test while the editor belongs to
  // the kit, so the pointer is taken out first.
  faded.m_EnableParameters.Clear();
}

}  // namespace
