// Copies of controls: what a copy takes over from its source, what stays with the source
// (its sub-controls, its place in the tree, its handlers and owned attachments), how
// layouts and caption buttons are copied, and that either of the two can go first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "io/MBuffer.h"

namespace {

// Wraps literals for the constructors and setters below; Text is the way back.
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Gives EXPECT_EQ a std::string to compare and print. The length comes from m_Size, so nothing
// depends on a terminating zero, and the named buffer keeps the bytes alive while they are copied.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// OnNotify and OnClick share one counter, so a handler reached through either event raises
// notifies; caption button clicks are counted apart in clicks.
struct Listener : MEventTarget {
  void OnNotify(MOnNotifyParams&) { ++notifies; }
  void OnClick(MOnClickParams&) { ++notifies; }
  void OnItemClick(MOnItemParams<MCaptionButton*>&) { ++clicks; }
  int notifies = 0;
  int clicks = 0;
};

// Counts live instances: the constructor adds one, the destructor takes one away. The counter is
// static and the test compares it with absolute numbers, so a test has to leave it at 0 for the
// next one.
struct CountedTag : MTaggedObject {
  CountedTag() { ++alive; }
  ~CountedTag() override { --alive; }
  static inline int alive = 0;
};

// A parent with a source control holding two children placed by a right-side layout.
class ControlCopy : public ::testing::Test {
 protected:
  // Builds Window > Parent > Source > A, B on the heap. There is no TearDown: a test deletes
  // m_Parent itself, and that takes the source and its children along.
  void SetUp() override {
    m_Parent = new MControl(m_Window, Str("Parent"));
    m_Source = new MControl(*m_Parent, Str("Source"));
    m_A = new MControl(*m_Source, Str("A"));
    m_B = new MControl(*m_Source, Str("B"));
    m_Right = new MLayoutRight(*m_Source);
    m_Right->m_LayoutSpace = 3;
    m_Right->m_DefaultLayoutBorder = MVector2DT<int32_t>(4, 5);
    m_Right->Add(*m_A);
    m_Right->Add(*m_B);
    // A now has two roles, listed in the right-side layout and named as client layout, so the test
    // can see that a copy takes over the listing but not the role.
    m_Source->SetClientLayout(m_A);
  }

  MControl m_Window;
  MControl* m_Parent = nullptr;
  MControl* m_Source = nullptr;
  MControl* m_A = nullptr;
  MControl* m_B = nullptr;
  MLayoutRight* m_Right = nullptr;
};

TEST_F(ControlCopy, TheCopyLooksLikeItsSourceButHangsNowhere) {
  Listener listener;
  m_Source->SetCaption(Str("Caption"));
  m_Source->SetHelpMessage(Str("Help text"));
  m_Source->m_Size = MVector2DT<int>(120, 40);
  m_Source->m_LayoutRatio = MVector2DT<int32_t>(7, 9);
  // 70000 does not fit in 16 bits: a copy made through a 16-bit field would come back as 70000 -
  // 65536 = 4464.
  m_Source->m_SortIndex = 70000;
  m_Source->m_ControlType = MControlType::Display;
  m_Source->SetControlFlag(MControlFlag::kTabStop, false);
  m_Source->m_CaptionContent = new MContent("Title", MSet<char>());
  m_Source->m_OnChange.Add(&listener, &Listener::OnNotify);
  m_Source->m_OnLeftUp.Add(&listener, &Listener::OnClick);
  CountedTag plain;
  // The last argument says whether the control owns the tag. This one lives on the stack and must
  // not be deleted by a control, hence false; the next one is handed over with true.
  m_Source->m_Tags.Set(1, &plain, false);
  m_Source->m_Tags.Set(2, new CountedTag(), true);

  // With a control as its one argument this is the copy constructor; with an identifier added, as
  // in SetUp, the same call would make a child of the source.
  auto* copy = new MControl(*m_Source);
  EXPECT_EQ(Text(copy->GetID()), "Source");
  EXPECT_EQ(Text(copy->GetCaption()), "Caption");
  EXPECT_EQ(Text(copy->GetHelpMessage()), "Help text");
  EXPECT_EQ(copy->m_Size, MVector2DT<int>(120, 40));
  EXPECT_EQ(copy->m_LayoutRatio, MVector2DT<int32_t>(7, 9));
  EXPECT_EQ(copy->m_SortIndex, 70000);
  EXPECT_EQ(copy->m_ControlType, MControlType::Display);
  EXPECT_FALSE(copy->HasControlFlag(MControlFlag::kTabStop));
  // The link to the parent goes one way: the copy names the parent, but the parent does not list
  // the copy. Deleting the parent therefore does not delete the copy, and the test has to do it.
  EXPECT_EQ(copy->GetParent(), m_Parent);
  EXPECT_EQ(copy->GetWindow(), m_Source->GetWindow());
  ASSERT_NE(copy->m_CaptionContent, nullptr);
  // Two different objects with the same text, so the caption content of one does not hang on the
  // lifetime of the other.
  EXPECT_NE(copy->m_CaptionContent, m_Source->m_CaptionContent);
  EXPECT_EQ(Text(copy->m_CaptionContent->GetText()), "Title");

  EXPECT_EQ(m_Parent->GetChildCount(), 1) << "the copy is not in its parent's list";
  EXPECT_EQ(copy->GetChildCount(), 0) << "the source's children stay the source's";
  EXPECT_EQ(copy->GetClientLayout(), nullptr);
  EXPECT_EQ(copy->m_PlacingLayout, nullptr);
  EXPECT_EQ(copy->m_OnChange.GetHandlerCount(), 0);
  EXPECT_EQ(copy->m_OnLeftUp.GetHandlerCount(), 0);
  EXPECT_EQ(copy->m_OnKeyboardShortcut.GetHandlerCount(), 0);
  EXPECT_EQ(copy->m_Tags.Get(1), &plain) << "a plain tag is shared";
  EXPECT_EQ(copy->m_Tags.Get(2), nullptr) << "an owned tag stays with its one owner";
  // The two are the stack tag and the source's owned tag. A cloned owned tag would make it 3.
  EXPECT_EQ(CountedTag::alive, 2);

  // The copy's layout: a plain layout listing the same controls with the same parameters.
  ASSERT_EQ(copy->GetLayouts().GetCount(), 1);
  MLayout& layout = *copy->GetLayouts()[0];
  // typeid on a reference gives the exact class of the object. A dynamic_cast to MLayout would
  // also accept an MLayoutRight and prove nothing.
  EXPECT_EQ(typeid(layout), typeid(MLayout)) << "a side layout is copied as a plain layout";
  EXPECT_EQ(&layout.GetOwner(), copy);
  ASSERT_EQ(layout.GetControlCount(), 2);
  // The copied layout points at the source's own children, not at copies of them. While it lists
  // them, the copy has to be deleted before the source.
  EXPECT_EQ(layout.GetControl(0), m_A);
  EXPECT_EQ(layout.GetControl(1), m_B);
  EXPECT_EQ(layout.m_LayoutSpace, 3);
  EXPECT_EQ(layout.m_DefaultLayoutBorder, MVector2DT<int32_t>(4, 5));
  // A control names one placing layout. Being listed by the copy's layout as well must not
  // redirect that link, or deleting the copy would leave the source's children without their
  // layout.
  EXPECT_EQ(m_A->m_PlacingLayout, m_Right) << "the source's layout still places its controls";

  delete copy;
  EXPECT_EQ(CountedTag::alive, 2) << "the copy deleted nothing of the source";
  ASSERT_EQ(m_Source->GetChildCount(), 2);
  EXPECT_EQ(m_Source->GetChild(0), m_A);
  EXPECT_EQ(m_A->m_PlacingLayout, m_Right);
  EXPECT_EQ(m_B->m_PlacingLayout, m_Right);
  EXPECT_EQ(m_Source->GetClientLayout(), m_A);
  EXPECT_EQ(m_Parent->GetChildCount(), 1);

  // The source still works: its events still reach the handlers.
  m_Source->m_OnChange.ExecuteImmediately(MOnNotifyParams{});
  // Exactly one call: the handler was added to the source alone, and the copy neither took it over
  // nor removed it when it was deleted.
  EXPECT_EQ(listener.notifies, 1);
  delete m_Parent;
  // From 2 to 1: the parent takes the source along, and the source its owned tag. The stack tag is
  // left and goes at the end of the test.
  EXPECT_EQ(CountedTag::alive, 1);
}

// Once its layouts name none of the source's controls, the copy outlives its source (not
// its parent, whose link it keeps).
TEST_F(ControlCopy, TheSourceMayGoBeforeItsCopy) {
  // Has to come before the copy is made. Otherwise the copy's layout would list A and B, which are
  // deleted with the source.
  m_Source->ClearLayouts();
  auto* copy = new MControl(*m_Source);
  delete m_Source;
  // The source takes itself out of the parent's list, 1 to 0. Deleting the copy later must leave
  // this 0 alone, as the copy was never in the list.
  EXPECT_EQ(m_Parent->GetChildCount(), 0);
  EXPECT_EQ(copy->GetChildCount(), 0);
  delete copy;
  EXPECT_EQ(m_Parent->GetChildCount(), 0);
  delete m_Parent;
}

TEST_F(ControlCopy, CaptionButtonsAreCopiedWithTheirSwitches) {
  Listener listener;
  // The variable behind the first button's switch. Passing its address binds the switch to it,
  // while the second button below is given the value char(1) and stores that itself.
  char outside = 1;
  MContent face("Face", MSet<char>());
  auto* bound = new MCaptionButton(Str("Bound"), face, 1, MTypeStorage<char, char>(&outside));
  bound->m_Order = 4;
  bound->m_Colorize = MColor(1, 2, 3, 4);
  bound->m_HelpText = Str("Bound help");
  bound->m_OnClick.Add(&listener, &Listener::OnItemClick);
  m_Source->AddUserCaptionButton(bound);
  auto* own = new MCaptionButtonEnable(MTypeStorage<char, char>(char(1)), m_B, 1, face);
  m_Source->AddUserCaptionButton(own);

  std::unique_ptr<MControl> copy(new MControl(*m_Source));
  ASSERT_EQ(copy->m_CaptionButtons.GetCount(), 2);
  MCaptionButton& boundCopy = *copy->m_CaptionButtons[0];
  MCaptionButton& ownCopy = *copy->m_CaptionButtons[1];
  EXPECT_NE(&boundCopy, bound);
  // The owner is set to the new control, while the control that shows the button is not copied and
  // stays null.
  EXPECT_EQ(boundCopy.m_Owner, copy.get());
  EXPECT_EQ(boundCopy.m_ButtonControl, nullptr);
  EXPECT_EQ(Text(boundCopy.m_ID), "Bound");
  EXPECT_EQ(Text(boundCopy.m_HelpText), "Bound help");
  EXPECT_EQ(boundCopy.m_Order, 4);
  EXPECT_EQ(boundCopy.m_Colorize, MColor(1, 2, 3, 4));
  EXPECT_EQ(boundCopy.m_Flags, bound->m_Flags);
  EXPECT_EQ(boundCopy.m_Content.GetData(), face.GetData()) << "contents are shared";
  EXPECT_EQ(boundCopy.m_OnClick.GetHandlerCount(), 0);

  EXPECT_EQ(boundCopy.m_SwitchState.GetPointer(), &outside) << "an outside switch stays bound";
  // The write goes through the copy's switch into the outside variable, 1 to 0, so the source
  // button, bound to the same variable, reads as off too.
  boundCopy.m_SwitchState.Set(0);
  EXPECT_EQ(outside, 0);
  EXPECT_FALSE(bound->IsSwitched());

  // The enabling subclass is reduced to a plain caption button. It keeps the switch value but no
  // longer enables or disables B.
  EXPECT_EQ(typeid(ownCopy), typeid(MCaptionButton));
  EXPECT_TRUE(ownCopy.m_SwitchState.IsOwnNumber()) << "an own switch value becomes the copy's own";
  EXPECT_TRUE(ownCopy.IsSwitched());
  ownCopy.m_SwitchState.Set(0);
  EXPECT_TRUE(own->IsSwitched()) << "the copies are independent";
  EXPECT_EQ(ownCopy.m_OnClick.GetHandlerCount(), 0) << "the enable handler stays with the source";

  // The copy goes first because it still names m_Parent and its layout lists A and B. The checks
  // after it show that the source keeps its own two buttons.
  copy.reset();
  EXPECT_EQ(m_Source->m_CaptionButtons.GetCount(), 2);
  EXPECT_EQ(m_Source->m_CaptionButtons[0], bound);
  delete m_Parent;
}

}  // namespace
