// The vector editor: definitions through the loader's tag, pointing with the mouse (centre,
// y up, moves without the button), repaints only for real changes, saved state and painting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WidgetKit.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MVector2DEditor.h"
#include "io/MXmlItem.h"

namespace {

using namespace widget_kit;
using Vector = MVector2DT<double>;

// Attribute names are looked up by a hashed string, so a plain literal goes through MStringT<60>
// first.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

class VectorEditor : public WidgetFixture {
 protected:
  // An editor of 101 x 101 pixels (centre (50, 50), radius 50) over its own vector.
  Counted<MVector2DEditor>* Make(Vector start = {0, 0}) {
    // Storage built from a value gives the editor a vector of its own; built from an address, as
    // in AnOwnersVectorIsEditedInPlace, it edits the caller's vector.
    auto* editor = new Counted<MVector2DEditor>(*m_Owner, MStringT<60>("Vector"), MVector2DEditor::Storage(start));
    Place(*editor, {101, 101});
    return editor;
  }
};

// Each value travels the same way as in a real definition: attribute text, loader, editor,
// normalised vector. "3;4" has length 5 and becomes (0.6, 0.8); "7" lacks a second number, which
// counts as 0, so it becomes (1, 0). Unreadable or absent text leaves (0, 0), which has no
// direction to normalise.
TEST_F(VectorEditor, DefinitionValuesAreReadWithCommaOrSemicolonAndNormalised) {
  struct Case {
    const char* value;  // null: no attribute
    Vector expected;
  } cases[] = {
      {"0,5", {0, 1}}, {"-1;0", {-1, 0}}, {"0,0", {0, 0}}, {"3;4", {0.6, 0.8}}, {"3,4", {0.6, 0.8}},
      {"7", {1, 0}},   {"x", {0, 0}},     {nullptr, {0, 0}},
  };
  for (const Case& c : cases) {
    MXmlItem root(MStringT<60>("root"));
    auto* element = new MXmlItem(MStringT<60>("vector2deditor"), &root);
    if (c.value) element->SetAttribute(Key("value"), MVariant(MStringT<60>(c.value)));
    // The child count before loading is also the index at which the new editor appears, so it must
    // be read before CreateChildren.
    const int before = m_Owner->GetChildCount();
    MControlXmlLoader::Global().CreateChildren(*m_Owner, root, 0);
    ASSERT_EQ(m_Owner->GetChildCount(), before + 1) << (c.value ? c.value : "none");
    auto* editor = dynamic_cast<MVector2DEditor*>(m_Owner->GetChild(before));
    ASSERT_NE(editor, nullptr);
    EXPECT_NEAR(editor->GetVector().x, c.expected.x, 1e-12) << (c.value ? c.value : "none");
    EXPECT_NEAR(editor->GetVector().y, c.expected.y, 1e-12) << (c.value ? c.value : "none");
    EXPECT_EQ(editor->m_ControlType, MControlType::Display);
    // Removing the editor here keeps the owner from collecting one control per case.
    delete editor;
  }
}

// The direction is the press point minus the centre (50, 50), divided by its length. For (80, 90)
// that is (30, 40) / 50 = (0.6, 0.8); for (20, 90) with y up it is (-30, -40) / 50.
TEST_F(VectorEditor, DraggingPointsTheVectorAtTheMouseAndNotifies) {
  auto* editor = Make({1, 0});
  ChangeCounter changes(*editor);
  struct Case {
    Point press;
    bool yUp;
    Vector expected;
  } cases[] = {
      {{50, 50}, false, {0, 0}},   // the centre gives no direction, but still a notification
      {{80, 90}, false, {0.6, 0.8}},
      {{50, 10}, false, {0, -1}},  // above the centre: screen y is negative
      {{50, 10}, true, {0, 1}},    // with y up it is positive
      {{20, 90}, true, {-0.6, -0.8}},
  };
  int expectedChanges = 0;
  for (const Case& c : cases) {
    // The whole flag word is assigned, so a case without y up also clears what the case before it
    // set.
    editor->m_VectorFlags = c.yUp ? MVector2DEditor::kYUp : 0;
    EXPECT_EQ(Perform(*editor, E::kButtonPress, c.press), 1);
    EXPECT_NEAR(editor->GetVector().x, c.expected.x, 1e-12);
    EXPECT_NEAR(editor->GetVector().y, c.expected.y, 1e-12);
    EXPECT_EQ(changes.Delivered(), ++expectedChanges);
    // The release ends the drag, so the next case starts with a fresh press. It must not notify,
    // or the running count would be off.
    Perform(*editor, E::kButtonRelease, c.press);
  }
  // A drag follows the pointer while the button is held.
  editor->m_VectorFlags = 0;
  // The press gives (1, 0) and the move gives (0, 1), one notification for each, hence the two
  // added below.
  Perform(*editor, E::kButtonPress, {100, 50});
  Perform(*editor, E::kPointerMove, {50, 100});
  EXPECT_NEAR(editor->GetVector().y, 1.0, 1e-12);
  EXPECT_EQ(changes.Delivered(), expectedChanges + 2);
}

TEST_F(VectorEditor, AMoveWithoutTheButtonOnlyRepaints) {
  auto* editor = Make({0, 1});
  ChangeCounter changes(*editor);
  const int before = editor->invalidations;
  // Taken as a drag, (90, 50) would set the vector to (1, 0). The old (0, 1) and a count of zero
  // show that the move is handled, as the result 1 says, without touching the value.
  EXPECT_EQ(Perform(*editor, E::kPointerMove, {90, 50}), 1);
  EXPECT_GT(editor->invalidations, before);
  EXPECT_EQ(editor->GetVector().x, 0.0);
  EXPECT_EQ(editor->GetVector().y, 1.0);
  EXPECT_EQ(changes.Delivered(), 0);
}

TEST_F(VectorEditor, SettingRepaintsOnlyForAChangeOfAtLeastTheTolerance) {
  auto* editor = Make({1, 0});
  const int before = editor->invalidations;
  // Both components differ by 5e-11, which is under the tolerance. The call neither repaints nor
  // stores, so x still compares equal to exactly 1.0.
  editor->SetVector({1 + 5e-11, 5e-11});
  EXPECT_EQ(editor->invalidations, before);
  EXPECT_EQ(editor->GetVector().x, 1.0);
  // (0, 2) is normalised to (0, 1) before it is kept, and the change costs exactly one repaint.
  editor->SetVector({0, 2});
  EXPECT_EQ(editor->invalidations, before + 1);
  EXPECT_EQ(editor->GetVector().y, 1.0);
}

TEST_F(VectorEditor, AnOwnersVectorIsEditedInPlace) {
  Vector owned{0, 0};
  auto* editor = new MVector2DEditor(*m_Owner, MStringT<60>("Owned"), MVector2DEditor::Storage(&owned));
  Place(*editor, {101, 101});
  // The press lies 50 pixels above the centre and y counts downwards here, so the caller's
  // variable receives (0, -1).
  Perform(*editor, E::kButtonPress, {50, 0});
  EXPECT_EQ(owned.x, 0.0);
  EXPECT_EQ(owned.y, -1.0);
}

TEST_F(VectorEditor, StateHoldsBothComponentsAndAMissingOneKeepsItsValue) {
  auto* editor = Make({0, 1});
  MXmlItem saved(MStringT<60>("state"));
  editor->SaveState(saved);
  EXPECT_EQ(saved.FindAttribute(Key("x"))->m_Value.GetDouble(), 0.0);
  EXPECT_EQ(saved.FindAttribute(Key("y"))->m_Value.GetDouble(), 1.0);

  MXmlItem onlyX(MStringT<60>("state"));
  onlyX.SetAttribute(Key("x"), MVariant(1.0));
  // The absent y stays 1, so the pair is (1, 1), which normalises to 1 / sqrt(2) = 0.70711 in both
  // components.
  editor->LoadState(onlyX);
  EXPECT_NEAR(editor->GetVector().x, 0.70711, 1e-5);
  EXPECT_NEAR(editor->GetVector().y, 0.70711, 1e-5);

  // With both attributes present nothing of the current vector survives, and the saved unit vector
  // comes back exactly.
  editor->LoadState(saved);
  EXPECT_EQ(editor->GetVector().x, 0.0);
  EXPECT_EQ(editor->GetVector().y, 1.0);
}

TEST_F(VectorEditor, PaintsTheLineTowardsTheVectorInFullShape) {
  auto* editor = Make({1, 0});
  MBitmap target = BlackBitmap({101, 101});
  PixelDrawer drawer(*editor, m_KitStyle, target);
  editor->Paint(drawer);
  // The line runs right from the centre to the circle; below it nothing but the circle.
  EXPECT_EQ(PixelAt(target, 75, 50), MColor(200, 200, 200, 255));
  EXPECT_EQ(PixelAt(target, 75, 60), MColor(0, 0, 0, 255));
  // The centre dot is the faint shape: alpha (255 + 1) x 120 >> 8 = 120 over black.
  const MColor dot = PixelAt(target, 48, 52);
  EXPECT_NEAR(dot.r, 200 * 120 / 255, 2);

  editor->m_VectorFlags = MVector2DEditor::kYUp;
  editor->SetVector({0, 1});
  // A new black bitmap is needed because the first one still holds the line to the right.
  MBitmap up = BlackBitmap({101, 101});
  PixelDrawer upDrawer(*editor, m_KitStyle, up);
  editor->Paint(upDrawer);
  EXPECT_EQ(PixelAt(up, 50, 25), MColor(200, 200, 200, 255));  // y up: drawn upwards
  EXPECT_EQ(PixelAt(up, 50, 75), MColor(0, 0, 0, 255));
}

TEST_F(VectorEditor, HelpNamesTheControlAndItsMouseUse) {
  auto* editor = Make();
  MXmlItem help(MStringT<60>("help"));
  editor->GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.FindAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName))->m_Value.GetString()),
            "Vector editor");
  // This has to be an ASSERT, since the next check dereferences the sub item.
  ASSERT_NE(help.GetFirstSubItem(), nullptr);
  EXPECT_EQ(Utf8(help.GetFirstSubItem()->m_Value.GetString()),
            "<control>Click and drag using the left mouse button</control> to set the vector direction.");
}

}  // namespace
