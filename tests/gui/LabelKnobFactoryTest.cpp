// The factories that place labels and knobs in code-built windows, and the grid they
// place them in.
#include <gtest/gtest.h>

#include <string>

#include "gui/layout/MLayout.h"
#include "gui/values/MControlValue.h"
#include "gui/widgets/MStatic.h"
#include "io/MBuffer.h"

namespace {

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// The result is built from m_Data and m_Size while the buffer is still in scope, so it needs no
// terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Content without data gives -1 instead of a null dereference, so a comparison with the expected
// flags fails cleanly.
int TextFlags(const MContent& content) { return content.GetData() ? content.GetData()->m_TextFlags.GetBits() : -1; }

class Factories : public testing::Test {
 protected:
  // Null stands for no layout, several layouts or a single layout of another type, so one non-null
  // check in a test covers all three.
  MLayoutGrid* OnlyGrid() {
    if (m_Dialog.GetLayouts().GetCount() != 1) return nullptr;
    return dynamic_cast<MLayoutGrid*>(m_Dialog.GetLayouts()[0]);
  }
  // googletest builds a new fixture for each test, so every test starts with a dialog that has no
  // layouts.
  MControl m_Dialog{nullptr, Str("Dialog")};
};

TEST_F(Factories, ALabelGoesInFrontOfItsControlInATwoColumnGrid) {
  auto* gain = new MControl(&m_Dialog, Str("Gain"));
  // 7 and 9 differ from each other and from 100, so the later check can tell an overwritten x from
  // an untouched y.
  gain->m_LayoutRatio = MVector2DT<int32_t>(7, 9);
  MLabel* label = m_Dialog.CreateLabelForControl<MLabel>(MContent("Gain", MSet<char>{}), *gain);

  MLayoutGrid* grid = OnlyGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetColumnCount(), 2);
  EXPECT_EQ(Text(label->GetID()), "GainLabel");
  EXPECT_EQ(label->GetParent(), &m_Dialog);
  EXPECT_EQ(label->m_LayoutRatio, MVector2DT<int32_t>(0, 0));
  EXPECT_EQ(gain->m_LayoutRatio, MVector2DT<int32_t>(100, 9)) << "only the horizontal ratio is set";
  // GetCell takes the column first, then the row: label and control share row 0.
  EXPECT_EQ(grid->GetCell(0, 0), label);
  EXPECT_EQ(grid->GetCell(1, 0), gain);
  EXPECT_EQ(gain->m_PlacingLayout, grid);
  EXPECT_EQ(gain->m_LabelControl, label);

  // Only gain is switched from here on; the label has to follow through the link between the two.
  gain->SetVisible(0);
  EXPECT_FALSE(label->IsVisibleButMayBeEmpty());
  gain->SetEnabled(0);
  EXPECT_FALSE(label->IsEnabled());
  gain->SetVisible(1);
  gain->SetEnabled(1);
  EXPECT_TRUE(label->IsVisibleButMayBeEmpty());
  EXPECT_TRUE(label->IsEnabled());

  delete label;
  EXPECT_EQ(gain->m_LabelControl, nullptr) << "a label deleted first is forgotten";
  // Both states were set back to 1 above, so these are real changes, made while m_LabelControl is
  // null. A stale pointer would be followed into the deleted label here.
  gain->SetEnabled(0);
  gain->SetVisible(0);
}

TEST_F(Factories, TheLastLayoutIsUsedWhenThereIsOne) {
  // Two layouts are needed to tell the last one from the first: bottom is created second and must
  // receive everything.
  auto* top = new MLayoutTop(m_Dialog);
  auto* bottom = new MLayoutBottom(m_Dialog);
  auto* mix = new MControl(&m_Dialog, Str("Mix"));
  MLabel* label = m_Dialog.CreateLabelForControl<MLabel>(MContent(), *mix);
  EXPECT_EQ(m_Dialog.GetLayouts().GetCount(), 2) << "no grid is made";
  EXPECT_EQ(top->GetControlCount(), 0);
  ASSERT_EQ(bottom->GetControlCount(), 2);
  EXPECT_EQ(bottom->GetControl(0), label);
  EXPECT_EQ(bottom->GetControl(1), mix);

  MKnob* knob = m_Dialog.CreateKnobAdd(Str("Depth"), Str("Depth"), nullptr, 0);
  ASSERT_EQ(bottom->GetControlCount(), 3);
  EXPECT_EQ(bottom->GetControl(2), knob) << "CreateKnobAdd appends to the last layout";
}

TEST_F(Factories, TwoCaptionedKnobsTakeARowEach) {
  MKnob* first = m_Dialog.CreateLabelKnob(MContent("A", MSet<char>{}), Str("A"), nullptr, 0);
  MKnob* second = m_Dialog.CreateLabelKnob(MContent("B", MSet<char>{}), Str("B"), nullptr, 0);
  MLayoutGrid* grid = OnlyGrid();
  ASSERT_NE(grid, nullptr) << "one grid for both";
  EXPECT_EQ(grid->GetRowCount(), 2);
  EXPECT_EQ(grid->GetCell(0, 0), first);
  // A spanning control is stored only in its first cell; the second cell it covers reads as null.
  EXPECT_EQ(grid->GetCell(1, 0), nullptr);
  EXPECT_EQ(grid->GetCell(0, 1), second);
  EXPECT_EQ(grid->GetCell(1, 1), nullptr);
  EXPECT_EQ(first->m_LayoutSpan.x, 2);
  EXPECT_EQ(second->m_LayoutSpan.x, 2);
  EXPECT_EQ(second->m_LayoutSpan.y, 1);

  // The cursor stands after both rows: the next control opens a third.
  auto* next = new MControl(&m_Dialog, Str("Next"));
  grid->Add(*next);
  EXPECT_EQ(grid->GetRowCount(), 3);
  EXPECT_EQ(grid->GetCell(0, 2), next);
}

TEST_F(Factories, AKnobCaptionIsCentredOnItsOwnData) {
  const MContent given("Rate", MSet<char>{0});
  const MContent owner = given;  // someone else still holds the content
  MKnob* knob = m_Dialog.CreateLabelKnob(given, Str("Rate"), nullptr, 0);
  // 0x19 is bits 0, 3 and 4. This content started with bit 0 alone, and the one without data below
  // ends at the same value.
  EXPECT_EQ(TextFlags(knob->GetLabelContent()), 0x19);
  EXPECT_EQ(Text(knob->GetLabelContent().GetText()), "Rate");
  EXPECT_EQ(TextFlags(given), 0x01) << "the shared content keeps its flags";
  EXPECT_EQ(TextFlags(owner), 0x01);
  EXPECT_NE(knob->GetLabelContent().GetData(), given.GetData());

  MKnob* empty = m_Dialog.CreateLabelKnob(MContent(), Str("Empty"), nullptr, 0);
  EXPECT_EQ(TextFlags(empty->GetLabelContent()), 0x19) << "a content without data gets data of its own";

  // The two strings differ to show that the first one becomes the caption.
  MKnob* mix = m_Dialog.CreateKnob(Str("Mix"), Str("MixKnob"), nullptr, 0);
  EXPECT_EQ(Text(mix->GetLabelContent().GetText()), "Mix");
  EXPECT_EQ(TextFlags(mix->GetLabelContent()), 0x19);
  EXPECT_EQ(mix->m_PlacingLayout, nullptr) << "CreateKnob places nothing";
  EXPECT_EQ(mix->m_ControlType, MControlType::Knob);
  EXPECT_EQ(mix->m_LayoutRatio, MVector2DT<int32_t>(100, 0));
}

TEST_F(Factories, CreateKnobAddWithoutALayoutMakesTheGrid) {
  MKnob* knob = m_Dialog.CreateKnobAdd(Str("Mix"), Str("Mix"), nullptr, 0);
  MLayoutGrid* grid = OnlyGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetCell(0, 0), knob);
}

TEST(Grid, ThreeControlsInTwoColumnsOpenASecondRow) {
  MControl owner(nullptr, Str("Owner"));
  auto* grid = new MLayoutGrid(owner, 2, 0);
  MControl* controls[3];
  // The loop variable is a reference to the array's pointer, so each new control is kept for the
  // checks below.
  for (MControl*& control : controls) {
    control = new MControl(&owner, Str("C"));
    grid->Add(*control);
  }
  EXPECT_EQ(grid->GetRowCount(), 2);
  // With two columns the third control, index 2, lands in column 0 of row 1.
  EXPECT_EQ(grid->GetCell(0, 1), controls[2]);
  EXPECT_EQ(grid->GetCell(1, 1), nullptr);

  // Delete unlinks both sides, the cell and m_PlacingLayout, but the control itself lives on and
  // is read afterwards.
  grid->Delete(*controls[0]);
  EXPECT_EQ(grid->GetCell(0, 0), nullptr);
  EXPECT_EQ(controls[0]->m_PlacingLayout, nullptr);
}

}  // namespace
