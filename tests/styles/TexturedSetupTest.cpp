// The textured style's side of a control's life: client areas and sizes by control type,
// the caption instance it attaches and takes down, its inversion rule, and the items it
// paints for lists, menus, trees and menu bars, into a drawer that records its calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/values/MTracker.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"
#include "styles/StyleRecorder.h"

namespace {

using namespace stylerecorder;
using ControlPainter = MTexturedStyle::ControlPainter;
using CaptionInstance = MTexturedStyle::ControlCaptionInstance;
// These index a ControlPainter's m_Painters, so a test can name the state whose images it expects.
constexpr int kNormal = ControlPainter::kNormal;
constexpr int kDisabled = ControlPainter::kDisabled;

// The style initialised from a pack with fonts, check marks and tiny images ("w4h4",
// "w8h8", "w13h13", "w20h10") and the definition below, over a window of its own.
class TexturedSetup : public ::testing::Test {
 protected:
  // The order matters: the pack gets its images and definition first, then the style takes the
  // built library, then Initialize reads it. The window comes last because it is handed a pointer
  // to the finished style. No test has to set the style up again, though several change its
  // members afterwards to steer a single paint call.
  void SetUp() override {
    MWindows::AddReference();
    stylepack::Pack pack = stylepack::WithFonts();
    pack.Add("w4h4", stylepack::Tga(4, 4, 200, 100, 50, 255));
    pack.Add("w8h8", stylepack::Tga(8, 8, 200, 100, 50, 255));
    pack.Add("w13h13", stylepack::Tga(13, 13, 200, 100, 50, 255));
    pack.Add("w20h10", stylepack::Tga(20, 10, 200, 100, 50, 255));
    // The numbers differ from section to section so that a wrong source shows in the result: the
    // panel's border is 4 by 5, the button's 3 by 2 and the window's 7 by 9. Only the button image
    // has invertclicked, and the menu's selected item has no disabled image, which the inversion
    // and item tests rely on.
    pack.m_Definition += Parse(R"(<mstyle WindowBorderSizeX="7" WindowBorderSizeY="9">
        <button contentmovex="1" contentmovey="1">
          <image borderx="3" bordery="2" contentoffsetx="1" invertclicked="1"/></button>
        <panel><image borderx="4" bordery="5" contentoffsetx="2" contentoffsety="3"/>
          <normalcaption captionheight="14"/><largecaption captionheight="20" backgroundundercaption="1"/></panel>
        <tracker enablevaluebutton="1"><valuebutton><normal><image id="w20h10"/></normal></valuebutton></tracker>
        <knob><image borderx="2" bordery="2"/></knob>
        <rotator><image><normal><image id="w13h13"/></normal></image></rotator>
        <hscrollbar scrollbarsize="12"/>
        <listcontrol><selecteditem Disabledalpha="77"><normal><image id="w4h4"/></normal>
            <disabled><image id="w8h8"/></disabled></selecteditem>
          <selector><normal><image id="w13h13"/></normal></selector></listcontrol>
        <menu><selecteditem Disabledalpha="66"><normal><image id="w4h4"/></normal></selecteditem></menu>
        <menubar><item Disabledalpha="50"><normal><image id="w4h4"/></normal><disabled><image id="w8h8"/></disabled>
          </item><selecteditem><normal><image id="w13h13"/></normal></selecteditem></menubar>
        <tabset><item><normal><image id="w4h4"/></normal></item>
          <selecteditem><normal><image id="w8h8"/></normal></selecteditem></tabset>
        <treecontrol parentcrossoffset="2"/></mstyle>)");
    m_Style.SetResourceLibrary(*pack.Build());
    m_Style.Initialize(m_Module);
    m_Window = std::make_unique<MControl>(nullptr, Text("Window"));
    m_Window->m_Style = &m_Style;
    m_Window->m_Size = Point(400, 300);
  }
  // The window goes first, while the MWindows reference is still held and m_Style, to which it
  // points, still exists.
  void TearDown() override {
    m_Window.reset();
    MWindows::ReleaseReference();
  }

  // The control is created as a child of m_Window and no test deletes it, so it lives until the
  // window goes in TearDown. The size is written straight into the field and InitControl is not
  // called; tests that need a caption instance call it themselves.
  StateControl& Make(MControlType::Enum type, Point size) {
    auto* control = new StateControl(*m_Window, type);
    control->m_Size = size;
    return *control;
  }
  // Gives the address of the first bitmap loaded for a state, to be compared with the image
  // pointer in a recorded blit. The state must have at least one image, since index 0 is read
  // without a check.
  const MBitmap* Image(ControlPainter& painter, int state) { return &painter.m_Painters[state].m_Images[0]->GetBitmap(); }

  MWindowsModule m_Module;
  MTexturedStyle m_Style;
  std::unique_ptr<MControl> m_Window;
};

// ---- Client areas ----------------------------------------------------------------------------

TEST_F(TexturedSetup, AClickedButtonMovesItsContentAndEveryTypeAddsItsContentOffset) {
  StateControl& button = Make(MControlType::Button, Point(50, 20));
  Rect client, content;
  m_Style.SetupControlClientArea(button, client, content);
  // Rectangles include their right and bottom edges. A width of 50 with a border of 3 runs from 3
  // to 50 - 1 - 3 = 46, and a height of 20 with a border of 2 runs from 2 to 17. The content
  // offset of 1 then shifts both x edges, giving 4 to 47.
  EXPECT_EQ(client, Rect(3 + 1, 2, 46 + 1, 17)) << "inside the border, moved by the content offset";
  button.m_State = State({kEnabledBit, kClickedBit});
  Rect clicked, clickedContent;
  m_Style.SetupControlClientArea(button, clicked, clickedContent);
  // The click adds contentmovex and contentmovey to all four edges, so the area moves by one pixel
  // each way and keeps its size. The content rectangle has to move along with the client
  // rectangle.
  EXPECT_EQ(clicked, Rect(client.left + 1, client.top + 1, client.right + 1, client.bottom + 1));
  EXPECT_EQ(clickedContent, Rect(content.left + 1, content.top + 1, content.right + 1, content.bottom + 1));

  StateControl& panel = Make(MControlType::Panel, Point(50, 40));
  panel.m_State = State({kEnabledBit, kClickedBit});
  m_Style.SetupControlClientArea(panel, client, content);
  // The panel is in the same clicked state as the button was, yet only its border and content
  // offset count: x runs from 4 + 2 to 45 + 2, y from 5 + 3 to 34 + 3.
  EXPECT_EQ(client, Rect(4 + 2, 5 + 3, 45 + 2, 34 + 3)) << "only buttons move when clicked";
}

TEST_F(TexturedSetup, ATrackerWithAValueButtonGetsTheButtonAreaUnlessItIsEmpty) {
  auto* wide = new MTracker(*m_Window, Text("Wide"), nullptr, 0);
  wide->m_Size = Point(200, 20);
  // The button area depends on this flag of the control as well as on enablevaluebutton in the
  // definition.
  wide->SetValueFlag(MControlValue::kTrackerTextArea, true);
  const Rect area = m_Style.GetTrackerButtonArea(*wide);
  ASSERT_FALSE(area.IsEmpty());
  Rect client, content;
  m_Style.SetupControlClientArea(*wide, client, content);
  // The button area replaces the bordered area completely, and client and content are the same
  // rectangle.
  EXPECT_EQ(client, area);
  EXPECT_EQ(content, area);

  // Narrower than 1.3 buttons: no button area, so the base set-up inside the border.
  auto* narrow = new MTracker(*m_Window, Text("Narrow"), nullptr, 0);
  // The value button's image is 20 wide, so 1.3 buttons need 26 pixels and a tracker of 20 falls
  // short. The first tracker, 200 wide, has ample room.
  narrow->m_Size = Point(20, 20);
  narrow->SetValueFlag(MControlValue::kTrackerTextArea, true);
  ASSERT_TRUE(m_Style.GetTrackerButtonArea(*narrow).IsEmpty());
  m_Style.SetupControlClientArea(*narrow, client, content);
  const Point border = m_Style.GetBorderSize(MControlType::Tracker, 0);
  // The border is asked of the style because the tracker section sets none of its own. The 19 is
  // the last pixel of a 20-pixel side.
  EXPECT_EQ(client, Rect(border.x, border.y, 19 - border.x, 19 - border.y));

  // Without the control's flag the button area is not asked for.
  wide->SetValueFlag(MControlValue::kTrackerTextArea, false);
  m_Style.SetupControlClientArea(*wide, client, content);
  // This is the 200-pixel tracker whose button area was not empty a moment ago, so the flag alone
  // brings back the bordered area.
  EXPECT_EQ(client, Rect(border.x, border.y, 199 - border.x, 19 - border.y));
}

// ---- Sizes -------------------------------------------------------------------------------------

TEST_F(TexturedSetup, OuterSizesByControlType) {
  StateControl& knob = Make(MControlType::Knob, Point(0, 0));
  // The border of 2 counts on both sides: 30 + 4 and 20 + 4.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(knob, Point(30, 20), 0), Point(34, 24)) << "no images: client plus border";
  StateControl& rotator = Make(MControlType::Rotator, Point(0, 0));
  // The rotator's size has its 13 by 13 image as a lower limit, so a client area of 5 by 5 is
  // raised to 13 both ways.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(rotator, Point(5, 5), 0), Point(13, 13)) << "at least the 13-pixel frame";
  StateControl& bar = Make(MControlType::HScrollBar, Point(0, 0));
  // Only the thickness has a lower limit: the height of 3 becomes the scrollbarsize of 12, while
  // the length of 40 stays as it is.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(bar, Point(40, 3), 0), Point(40, 12)) << "at least the bar's thickness";

  StateControl& panel = Make(MControlType::Panel, Point(0, 0));
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(panel, Point(30, 20), 0), Point(38, 30));
  panel.m_CaptionType = MCaptionType::Normal;
  // The caption takes the place of the top border instead of adding to it: 20 for the client, 5
  // for the bottom border and 14 for the caption make 39, not 44. The width is the same as without
  // a caption.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(panel, Point(30, 20), 0), Point(38, 20 + 5 + 14));

  // A panel shown as a window of its own takes the window border.
  MControl window(nullptr, Text("Own"));
  window.m_Style = &m_Style;
  window.m_ControlType = MControlType::Panel;
  ASSERT_TRUE(window.IsTopLevel());
  // The window border of 7 by 9 is added on both sides and the panel's own 4 by 5 is left out,
  // which gives 44 by 38. The deciding condition is IsTopLevel, as the type is still Panel.
  EXPECT_EQ(m_Style.ClientAreaSizeToSize(window, Point(30, 20), 0), Point(30 + 14, 20 + 18));
}

TEST_F(TexturedSetup, ACollapsedPanelIsItsCaptionOrTwiceItsBorderHigh) {
  StateControl& panel = Make(MControlType::Panel, Point(120, 60));
  // A width of 0 is returned when there is no caption panel to measure. The height keeps the top
  // and bottom borders, 5 each.
  EXPECT_EQ(m_Style.GetCollapsedControlSize(panel), Point(0, 2 * 5)) << "no caption";

  panel.m_CaptionType = MCaptionType::Normal;
  ASSERT_EQ(m_Style.GetCaptionHeight(MControlType::Panel, MCaptionType::Normal, 0), 14);
  // The caption type alone settles the height: 14 for the caption plus the bottom border of 5. The
  // width needs the caption instance, which does not exist before InitControl.
  EXPECT_EQ(m_Style.GetCollapsedControlSize(panel), Point(0, 14 + 5)) << "no caption panel yet";
  panel.SetCaption(Text("Settings"));
  // The caption text is set before this call, so the caption panel is built with a title whose
  // width can be measured.
  m_Style.InitControl(panel);
  CaptionInstance* instance = CaptionInstance::Get(panel);
  ASSERT_NE(instance, nullptr);
  const Point collapsed = m_Style.GetCollapsedControlSize(panel);
  EXPECT_GT(collapsed.x, 8) << "the title's width";
  // The width is taken from the caption panel's minimal size, so whatever changes that size also
  // changes the collapsed width.
  EXPECT_EQ(collapsed.x, instance->GetPanel()->m_MinimalSize.x);
  EXPECT_EQ(collapsed.y, 14 + 5);

  panel.m_CaptionType = MCaptionType::Large;
  // With backgroundundercaption set, the bottom border is not added, so the height is the large
  // caption's 20 and not 25. Only the height is checked, because the instance was built for the
  // normal caption.
  EXPECT_EQ(m_Style.GetCollapsedControlSize(panel).y, 20) << "the body lies under the caption";
}

// ---- Caption instance ----------------------------------------------------------------------

TEST_F(TexturedSetup, InitControlAttachesOneInstanceFromSlotOneAndDestroyControlTakesItDown) {
  // The caption type, the title and the user buttons are all in place before InitControl, which
  // builds the caption from them.
  StateControl& panel = Make(MControlType::Panel, Point(120, 60));
  panel.m_CaptionType = MCaptionType::Normal;
  panel.SetCaption(Text("Panel"));
  auto* user = new MCaptionButton(Text("Pin"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  panel.AddUserCaptionButton(user);
  auto* second = new MCaptionButton(Text("Lock"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  panel.AddUserCaptionButton(second);
  // A foreign object with another tag occupies slot 1, so the style has to leave it alone and take
  // the next free slot. It is static, so it exists for as long as the panel can point to it.
  static MTaggedObject other;
  panel.m_Tags.GetSlot(1).m_Tag = 77;
  panel.m_Tags.GetSlot(1).m_Object = &other;
  // Counted after the buttons are added and before the style is involved, so that both later
  // counts measure the style's work alone.
  const int children = panel.GetChildCount();

  m_Style.InitControl(panel);
  m_Style.InitControl(panel);
  int instances = 0;
  // All 16 slots are searched, because a second instance could sit in a slot that a lookup by tag
  // would not reach.
  for (int i = 0; i < 16; ++i) instances += panel.m_Tags.GetSlot(i).m_Tag == CaptionInstance::kInstanceTag;
  EXPECT_EQ(instances, 1) << "a second set-up reuses the instance";
  EXPECT_EQ(panel.m_Tags.GetSlot(2).m_Tag, CaptionInstance::kInstanceTag) << "slot 1 is taken";
  EXPECT_EQ(panel.m_Tags.GetSlot(2).m_Kind, 2);
  // The difference is one although there are two user buttons: their controls do not become direct
  // children of the panel.
  EXPECT_EQ(panel.GetChildCount(), children + 1) << "the caption panel";
  // Set-up marks a user button with kSpecialTag and gives it a control. Both have to be undone
  // later, because the button outlives that control.
  ASSERT_NE(user->m_Tags.Get(CaptionInstance::kSpecialTag), nullptr);
  ASSERT_NE(user->m_ButtonControl, nullptr);

  m_Style.DestroyControl(panel);
  EXPECT_EQ(CaptionInstance::Get(panel), nullptr);
  // A tag of -1 marks a free slot, so a later set-up could use this one again.
  EXPECT_EQ(panel.m_Tags.GetSlot(2).m_Tag, -1);
  EXPECT_EQ(panel.GetChildCount(), children) << "the caption panel is deleted";
  // The buttons are still alive here and belong to the panel's set-up, not to the instance. A
  // pointer left in m_ButtonControl would refer to a control deleted with the caption panel.
  for (MCaptionButton* button : {user, second}) {
    EXPECT_EQ(button->m_Tags.Get(CaptionInstance::kSpecialTag), nullptr);
    EXPECT_EQ(button->m_ButtonControl, nullptr);
  }
  m_Style.DestroyControl(panel);  // harmless without an instance
  // Slot 1 is put back to its free state by hand, so the panel is not destroyed in TearDown with
  // the test's static object in it.
  panel.m_Tags.GetSlot(1).m_Tag = -1;
  panel.m_Tags.GetSlot(1).m_Object = nullptr;
}

TEST_F(TexturedSetup, WithoutACaptionNothingIsAttached) {
  StateControl& panel = Make(MControlType::Panel, Point(120, 60));
  // Neither a caption type nor a title was set, so InitControl leaves the control without an
  // instance.
  m_Style.InitControl(panel);
  EXPECT_EQ(CaptionInstance::Get(panel), nullptr);
}

// ---- Inversion ---------------------------------------------------------------------------------

TEST_F(TexturedSetup, InversionIsBothMarksExclusiveOredAndFlippedByInvertClickedWhenClicked) {
  // Here inverted stands for kColorInversion and own for kColorInversionSpare. The expected value
  // is inverted xor own, flipped once more if the type has invertclicked and the state is clicked.
  // For a clicked button with inverted set, true xor false is true, and the click turns it to
  // false; a clicked panel stays true.
  struct Case {
    MControlType::Enum type;
    bool inverted, own, clicked, expected;
  };
  const Case cases[] = {
      {MControlType::Button, false, false, false, false}, {MControlType::Button, true, false, false, true},
      {MControlType::Button, true, true, false, false},   {MControlType::Button, false, true, false, true},
      {MControlType::Button, false, false, true, true},   {MControlType::Button, true, false, true, false},
      {MControlType::Panel, false, false, true, false},   {MControlType::Panel, true, false, true, true},
  };
  for (const Case& c : cases) {
    StateControl& control = Make(c.type, Point(10, 10));
    control.SetControlFlag(MControlFlag::kColorInversion, c.inverted);
    control.SetControlFlag(MControlFlag::kColorInversionSpare, c.own);
    // The state is passed as an argument and not stored in the control, so the click is taken from
    // the argument.
    const MControlState::Set state = c.clicked ? State({kEnabledBit, kClickedBit}) : State({kEnabledBit});
    EXPECT_EQ(m_Style.IsInverted(control, state), c.expected)
        << c.type << " " << c.inverted << c.own << c.clicked;
  }
}

// ---- Items -------------------------------------------------------------------------------------

TEST_F(TexturedSetup, AListItemNeitherSelectedNorFocusedPaintsNothingAndGivesBackTheSavedInversion) {
  // The two flags start out different, so the final check can tell that kColorInversion was
  // overwritten with the value of kColorInversionSpare. This has to happen even when the item
  // paints nothing, or the inversion would leak into the next item.
  StateControl& list = Make(MControlType::Control, Point(100, 100));
  list.SetControlFlag(MControlFlag::kColorInversionSpare, true);
  list.SetControlFlag(MControlFlag::kColorInversion, false);
  Recorder drawer;
  // Bit 2 marks the item as enabled and bit 3, absent here, as selected. The last argument is the
  // focus, which is off.
  m_Style.PaintControlItem(list, drawer, Rect(0, 0, 3, 3), MListItemState::Set({2}), 0);
  EXPECT_TRUE(drawer.m_Blits.empty());
  EXPECT_TRUE(list.HasControlFlag(MControlFlag::kColorInversion));
}

TEST_F(TexturedSetup, ASelectedItemPaintsWithTheDisabledChoiceUnlessEnabled) {
  struct Case {
    MControlType::Enum type;
    bool enabledItem;
    ControlPainter* painter;
    int state;
    int alpha;
  };
  // A disabled item takes the disabled image and the Disabledalpha of 77. The menu has no disabled
  // image, so it falls back to the normal one but still uses its Disabledalpha of 66: image and
  // alpha are chosen separately.
  const Case cases[] = {
      {MControlType::Control, true, &m_Style.m_ListSelectedItem, kNormal, 255},
      {MControlType::Control, false, &m_Style.m_ListSelectedItem, kDisabled, 77},
      {MControlType::Menu, false, &m_Style.m_MenuSelectedItem, kNormal, 66},  // no disabled painter
  };
  for (const Case& c : cases) {
    StateControl& list = Make(c.type, Point(100, 100));
    Recorder drawer;
    // Both states contain bit 3, selected. Leaving out bit 2 is what makes an item disabled.
    const MListItemState::Set state = c.enabledItem ? MListItemState::Set({2, 3}) : MListItemState::Set({3});
    m_Style.PaintControlItem(list, drawer, Rect(0, 0, 7, 7), state, 0);
    ASSERT_EQ(drawer.m_Blits.size(), 1u) << c.type;
    EXPECT_EQ(drawer.m_Blits[0].image, Image(*c.painter, c.state)) << c.type << " " << c.enabledItem;
    EXPECT_EQ(drawer.m_Blits[0].alpha, c.alpha);
  }
  // A focused row gets the selector over it.
  StateControl& list = Make(MControlType::Control, Point(100, 100));
  Recorder drawer;
  // The final argument of 1 is the focus. The selection must be painted first, since the selector
  // drawn after it lies on top.
  m_Style.PaintControlItem(list, drawer, Rect(0, 0, 12, 12), MListItemState::Set({2, 3}), 1);
  ASSERT_EQ(drawer.m_Blits.size(), 2u);
  EXPECT_EQ(drawer.m_Blits[1].image, Image(m_Style.m_ListSelector, kNormal));
}

TEST_F(TexturedSetup, CheckMarksByCheckStateAtTheDescriptorsAlphaScaledByTheState) {
  // The alpha is changed in the loaded descriptor, and painting reads it from there. A value below
  // 255 shows that it reaches the blit.
  m_Style.m_ControlCheckBox.m_Alpha = 200;
  StateControl& list = Make(MControlType::Control, Point(100, 100));
  const struct {
    int check;
    const MAlphaMask* mask;
  } cases[] = {{0, &m_Style.m_ControlCheckBox.m_Off},
               {1, &m_Style.m_ControlCheckBox.m_On},
               {2, &m_Style.m_ControlCheckBox.m_Grayed},
               {3, &m_Style.m_ControlCheckBox.m_On}};
  for (const auto& c : cases) {
    Recorder drawer;
    MListItemState::Set state;
    // Bit 0 of the item state means checked and bit 1 grayed. With both set, as for check 3, the
    // checked mark wins.
    if (c.check & 1) state << 0;
    if (c.check & 2) state << 1;
    m_Style.PaintControlCheck(list, drawer, state, Rect(0, 0, 2, 2));
    ASSERT_EQ(drawer.m_Blits.size(), 1u) << c.check;
    EXPECT_EQ(drawer.m_Blits[0].image, c.mask) << c.check;
    EXPECT_EQ(drawer.m_Blits[0].colour.a, 200) << "an enabled control: the descriptor's alpha";
  }
  Recorder disabled;
  // The recorder's state is emptied while the list is the same as before, so the factor follows
  // the drawer's state and not the control's. The result is 200 * 0.5 = 100.
  disabled.m_State = MControlState::Set();
  m_Style.m_StateAlphaFactors[0] = 0.5f;
  m_Style.PaintControlCheck(list, disabled, MListItemState::Set({0}), Rect(0, 0, 2, 2));
  ASSERT_EQ(disabled.m_Blits.size(), 1u);
  EXPECT_EQ(disabled.m_Blits[0].colour.a, 100);
}

TEST_F(TexturedSetup, MenuBarItemsAndTabButtonsUseTheirDescriptorsPainters) {
  StateControl& bar = Make(MControlType::MenuBar, Point(100, 20));
  // The menu bar is described by m_TabSets[1] and the tab set by m_TabSets[0], which share one
  // layout. Unlike the menu's selected item, the menu bar's item has a disabled image, so
  // disabling changes both the image and the alpha, to 50.
  const struct {
    char selected, enabled;
    ControlPainter* painter;
    int state;
    int alpha;
  } cases[] = {{0, 1, &m_Style.m_TabSets[1].m_Item, kNormal, 255},
               {0, 0, &m_Style.m_TabSets[1].m_Item, kDisabled, 50},
               {1, 1, &m_Style.m_TabSets[1].m_SelectedItem, kNormal, 255}};
  for (const auto& c : cases) {
    Recorder drawer;
    m_Style.PaintMenuBarItem(bar, drawer, Rect(0, 0, 7, 7), c.selected, c.enabled);
    ASSERT_EQ(drawer.m_Blits.size(), 1u);
    // The flags are chars, so they are converted to int to appear as digits in a failure message.
    EXPECT_EQ(drawer.m_Blits[0].image, Image(*c.painter, c.state)) << int(c.selected) << int(c.enabled);
    EXPECT_EQ(drawer.m_Blits[0].alpha, c.alpha);
  }
  StateControl& tabs = Make(MControlType::TabSet, Point(100, 20));
  for (char selected : {0, 1}) {
    Recorder drawer;
    // Tab buttons take no enabled argument, so the normal painter is expected for both values of
    // selected.
    m_Style.PaintTabSetButton(tabs, drawer, Rect(0, 0, 7, 7), selected);
    ASSERT_EQ(drawer.m_Blits.size(), 1u);
    EXPECT_EQ(drawer.m_Blits[0].image,
              Image(selected ? m_Style.m_TabSets[0].m_SelectedItem : m_Style.m_TabSets[0].m_Item, kNormal));
  }
}

TEST_F(TexturedSetup, TreeLinesFollowTheShapeColourOrItsContrastWithInvertLineColor) {
  StateControl& tree = Make(MControlType::Control, Point(100, 100));
  const struct {
    bool invert;
    MColor shape, line;
  } cases[] = {{false, MColor(200, 200, 200, 255), MColor(200, 200, 200, 255)},
               {true, MColor(200, 200, 200, 255), MColor(0, 0, 0, 255)},
               {true, MColor(50, 50, 50, 255), MColor(255, 255, 255, 255)}};
  for (const auto& c : cases) {
    // Both members are written after Initialize and read at paint time, so each case takes effect
    // without a new set-up. With the flag on, the light grey of 200 gives black and the dark grey
    // of 50 gives white; with it off, the shape colour is used unchanged.
    m_Style.m_TreeInvertLineColor = c.invert;
    m_Style.m_Colors[MStdColor::Shape] = c.shape;
    Recorder drawer;
    m_Style.PaintTreeControlLine(tree, drawer, 1, 2, 3, 4);
    ASSERT_EQ(drawer.m_Shapes.size(), 1u);
    EXPECT_EQ(drawer.m_Shapes[0].a, Point(1, 2));
    EXPECT_EQ(drawer.m_Shapes[0].b, Point(3, 4));
    const MColor got = drawer.m_Shapes[0].colour;
    // GetWord packs the whole colour, so one comparison covers the alpha as well.
    EXPECT_EQ(got.GetWord(), c.line.GetWord()) << c.invert << " " << int(c.shape.r);
  }
}

TEST_F(TexturedSetup, ATreeCrossIsADiscWithAContrastCrossOrAPlainRing) {
  StateControl& tree = Make(MControlType::Control, Point(100, 100));
  m_Style.m_TreeInvertLineColor = false;
  m_Style.m_Colors[MStdColor::Shape] = MColor(200, 200, 200, 255);
  Recorder drawer;
  // The rectangle from 10 to 18 is 9 pixels wide. Integer division gives 4, and the
  // parentcrossoffset of 2 leaves a radius of 2. The last argument of 0 asks for the form with a
  // cross, which takes four shapes: disc, circle and two lines.
  m_Style.PaintTreeControlParentCross(tree, drawer, Rect(10, 20, 18, 28), 14, 24, 0);
  ASSERT_EQ(drawer.m_Shapes.size(), 4u);
  EXPECT_EQ(drawer.m_Shapes[0].kind, "disc");
  EXPECT_EQ(drawer.m_Shapes[0].a, Point(14, 24));
  EXPECT_EQ(drawer.m_Shapes[0].radius, 2) << "9 wide: 9 / 2 - 2";
  EXPECT_EQ(drawer.m_Shapes[1].kind, "circle");
  const MColor contrast = drawer.m_Shapes[2].colour;
  EXPECT_EQ(contrast.GetWord(), MColor(0, 0, 0, 255).GetWord()) << "black on a light shape";
  // The arms reach one radius to either side of the centre at 14, 24: from 12 to 16 across and
  // from 22 to 26 down.
  EXPECT_EQ(drawer.m_Shapes[2].a, Point(12, 24));
  EXPECT_EQ(drawer.m_Shapes[2].b, Point(16, 24));
  EXPECT_EQ(drawer.m_Shapes[3].a, Point(14, 22));
  EXPECT_EQ(drawer.m_Shapes[3].b, Point(14, 26));

  Recorder plain;
  // With 1 as the last argument no lines are drawn. The disc takes the contrast colour, and the
  // ring around it takes the shape colour.
  m_Style.PaintTreeControlParentCross(tree, plain, Rect(10, 20, 19, 29), 14, 24, 1);
  ASSERT_EQ(plain.m_Shapes.size(), 2u);
  EXPECT_EQ(plain.m_Shapes[0].kind, "disc");
  EXPECT_EQ(plain.m_Shapes[0].radius, 3) << "10 wide: 10 / 2 - 2";
  EXPECT_EQ(plain.m_Shapes[0].colour.GetWord(), MColor(0, 0, 0, 255).GetWord());
  EXPECT_EQ(plain.m_Shapes[1].kind, "circle");
  EXPECT_EQ(plain.m_Shapes[1].colour.GetWord(), MColor(200, 200, 200, 255).GetWord());
}

}  // namespace
