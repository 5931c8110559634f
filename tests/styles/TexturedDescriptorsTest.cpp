// The textured style's descriptors of buttons, check boxes, scroll bars, tab sets and
// captions, read from small definitions over tiny generated images, and what a double
// click on a caption does to captioned panels and windows of the headless back end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "platform/appkit/InputEvent.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MCursor.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using Text = MStringT<60>;
using ControlPainter = MTexturedStyle::ControlPainter;
using Point = MVector2DT<int>;

// Turns a literal definition into an element tree. Attach takes a non-const pointer, hence the
// const_cast, and the length comes from strlen, so the closing zero is not part of the stream.
MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

// A textured style whose pack holds tiny images named by their size ("w10h40" is 10 x 40).
class TexturedDescriptors : public ::testing::Test {
 protected:
  // Takes a reference on MWindows that TearDown gives back, then fills the style's resource
  // library. The library has to be in place before a test calls LoadDefinition, because the
  // definitions name their images by id and the tests look at the loaded bitmaps.
  void SetUp() override {
    MWindows::AddReference();
    stylepack::Pack pack;
    const struct {
      const char* name;
      int width, height;
    } images[] = {{"w4h4", 4, 4}, {"w8h8", 8, 8}, {"w10h40", 10, 40}, {"w20h10", 20, 10}, {"w40h40", 40, 40}};
    // The images share one set of colour values, so the tests tell them apart by width and height,
    // and a size that differs from the name shows that an image was scaled.
    for (const auto& image : images)
      pack.Add(image.name, stylepack::Tga(image.width, image.height, 200, 100, 50, 255));
    m_Style.SetResourceLibrary(*pack.Build());
  }
  void TearDown() override { MWindows::ReleaseReference(); }

  // The style's descriptors read from definition (an "mstyle" element).
  void LoadDefinition(const char* xml, double factor = 1.0) {
    // The factor must be set before the descriptors are loaded, since sizes are converted while
    // they are read: arrowsize 20 at a factor of 1.5 is stored as 30.
    m_Style.m_ResizeFactor = factor;
    // The parsed tree is kept in the fixture rather than in a local, so it stays alive for the
    // whole test body. A second call replaces both the tree and the descriptors.
    m_Definition = Parse(xml);
    m_Style.LoadDescriptors(m_Definition);
  }
  // Loads a single caption element without going through LoadDescriptors, so the measures can be
  // checked alone. The descriptor is returned by value and leaves the style's own captions as they
  // were. With oversampling left at 1 no division takes place.
  MTexturedStyle::CaptionDescriptor LoadCaption(const char* xml, double factor, int oversampling = 1) {
    m_Style.m_ResizeFactor = factor;
    MXmlItem item = Parse(xml);
    MTexturedStyle::CaptionDescriptor caption;
    caption.Load(item, m_Style, oversampling);
    return caption;
  }

  MTexturedStyle m_Style;
  MXmlItem m_Definition;
};

// The same images with the same pixels, state by state.
void ExpectSamePainters(ControlPainter& a, ControlPainter& b) {
  // Walks through the painter states of both sides. The ASSERT checks on counts and sizes come
  // before the loops that index by them, so a mismatch ends this helper instead of reading past
  // the shorter side. They end the helper alone, and the calling test goes on.
  for (int state = 0; state < ControlPainter::kStateCount; ++state) {
    MTexturedStyle::Painter& pa = a.m_Painters[state];
    MTexturedStyle::Painter& pb = b.m_Painters[state];
    EXPECT_EQ(pa.m_Loaded, pb.m_Loaded);
    ASSERT_EQ(pa.m_Images.GetCount(), pb.m_Images.GetCount());
    for (int i = 0; i < pa.m_Images.GetCount(); ++i) {
      MBitmap& ba = pa.m_Images[i]->GetBitmap();
      MBitmap& bb = pb.m_Images[i]->GetBitmap();
      EXPECT_NE(&ba, &bb) << "a deep copy";
      ASSERT_EQ(ba.GetSize().x, bb.GetSize().x);
      ASSERT_EQ(ba.GetSize().y, bb.GetSize().y);
      for (int y = 0; y < ba.GetSize().y; ++y)
        for (int x = 0; x < ba.GetSize().x; ++x) EXPECT_EQ(ba.GetPixel(x, y), bb.GetPixel(x, y));
    }
  }
}

// ---- Scroll bars, buttons, check boxes, tab sets -------------------------------------------

TEST_F(TexturedDescriptors, AScrollBarWithoutDarkFormsPaintsThemLikeItsBrightOnes) {
  // The vertical bar defines no dark images and must get copies of its bright ones, while the
  // horizontal bar defines its own and must keep them. The factor of 1.5 makes scaled values
  // differ from the written ones.
  LoadDefinition(R"(<mstyle>
      <vscrollbar arrowsize="20"><image><normal><image id="w10h40"/></normal></image>
        <locator><normal><image id="w10h40"/></normal></locator></vscrollbar>
      <hscrollbar><image><normal><image id="w20h10"/></normal></image>
        <imagedark><normal><image id="w4h4"/></normal></imagedark></hscrollbar></mstyle>)",
                 1.5);
  // Index 1 holds the vertical bar's descriptor and index 0 the horizontal one's.
  MTexturedStyle::ScrollBarDescriptor& vertical = m_Style.m_ScrollBars[1];
  // Makes sure the bright bar has an image at all. Otherwise the comparison below would also pass
  // for two empty painters.
  ASSERT_EQ(vertical.m_Bar.m_Painters[ControlPainter::kNormal].m_Images.GetCount(), 1);
  ExpectSamePainters(vertical.m_DarkBar, vertical.m_Bar);
  ExpectSamePainters(vertical.m_DarkLocator, vertical.m_Locator);
  EXPECT_EQ(vertical.m_ArrowSize.x, 30);
  EXPECT_EQ(vertical.m_ArrowSize.y, 30);
  // The expected value is converted by the style itself, so the lower bound of 16 is understood as
  // a standard size that grows with the factor, not as 16 final pixels.
  EXPECT_EQ(vertical.m_MinimalLocatorSize.x, m_Style.ConvertStandardX(16)) << "a locator 10 wide is held to 16";
  EXPECT_EQ(vertical.m_Thickness, m_Style.ConvertStandardX(12));

  MTexturedStyle::ScrollBarDescriptor& horizontal = m_Style.m_ScrollBars[0];
  ASSERT_EQ(horizontal.m_DarkBar.m_Painters[ControlPainter::kNormal].m_Images.GetCount(), 1);
  // The 4 pixel image at a factor of 1.5 gives 4 * 1.5 = 6. A copy of the bright bar would have
  // come from the 20 pixel image instead.
  EXPECT_EQ(horizontal.m_DarkBar.m_Painters[ControlPainter::kNormal].m_Images[0]->GetBitmap().GetSize().x, 6)
      << "its own dark bar, brought to the style's pixels";
  EXPECT_EQ(horizontal.m_ArrowSize.x, m_Style.ConvertStandardX(16)) << "the default arrow";
  EXPECT_EQ(horizontal.m_MinimalLocatorSize.y, m_Style.ConvertStandardY(16)) << "no locator image";
}

// The counterpart of the lower bound: the 40 x 40 image exceeds 16 in both directions, so its own
// size is taken. The factor is 1, which leaves 40 and the written thickness of 9 unchanged.
TEST_F(TexturedDescriptors, ALocatorImageLargerThanTheLeastSetsTheMinimalLocator) {
  LoadDefinition(R"(<mstyle><vscrollbar scrollbarsize="9"><locator><normal><image id="w40h40"/></normal></locator>
      </vscrollbar></mstyle>)");
  EXPECT_EQ(m_Style.m_ScrollBars[1].m_MinimalLocatorSize.x, 40);
  EXPECT_EQ(m_Style.m_ScrollBars[1].m_MinimalLocatorSize.y, 40);
  EXPECT_EQ(m_Style.m_ScrollBars[1].m_Thickness, 9);
}

// The two directions get different arrow sizes, so taking the wrong descriptor shows up as a wrong
// cursor at the points probed below.
TEST_F(TexturedDescriptors, TheScrollBarsHandlingGetsTheArrowOfItsDirection) {
  LoadDefinition(R"(<mstyle><hscrollbar arrowsize="30"/><vscrollbar arrowsize="20"/></mstyle>)");
  MControl window(nullptr, Text("Window"));
  window.m_Style = &m_Style;
  // The scroll bars belong to the window given as their parent, so the test does not delete them.
  auto* horizontal = new MScrollBar(window, Text("h"), MOrientation::Horizontal, 0, 1000, 500, 10);
  auto* vertical = new MScrollBar(window, Text("v"), MOrientation::Vertical, 0, 1000, 500, 10);
  // Sizes are set directly because no layout runs here. With a length of 200, the end buttons of
  // 30 and 20 pixels leave a wide stretch between them, and the probed points lie near the first
  // button.
  horizontal->m_Size = {200, 16};
  vertical->m_Size = {16, 200};
  MCursor* cursor = nullptr;
  // 25 pixels in lies on a 30-pixel end button, not on a 20-pixel one.
  EXPECT_EQ(m_Style.GetScrollBarCursor(*horizontal, Point(25, 5), &cursor), MStdCursor::Link);
  // The point is given as x, y, so for the vertical bar it is the 25 in y that counts. It lies
  // past the 20 pixel button, while 15 in the next check lies on it.
  EXPECT_NE(m_Style.GetScrollBarCursor(*vertical, Point(5, 25), &cursor), MStdCursor::Link);
  EXPECT_EQ(m_Style.GetScrollBarCursor(*vertical, Point(5, 15), &cursor), MStdCursor::Link);
  EXPECT_NE(m_Style.GetScrollBarCursor(*horizontal, Point(35, 5), &cursor), MStdCursor::Link);
}

// Loaded at a factor of 2 to show which values follow it. The button's image and the plain
// numbers, such as contentspace 5, stay as written, while the radio button's 4 pixel mark becomes
// 4 * 2 = 8.
TEST_F(TexturedDescriptors, ButtonCheckBoxAndTabSetDescriptorsReadTheirChildren) {
  LoadDefinition(R"(<mstyle>
      <button contentmovex="1" contentmovey="2"><image><normal><image id="w8h8"/></normal></image></button>
      <radiobutton contentspace="5"><on><normal><image id="w4h4"/></normal></on></radiobutton>
      <menubar><selecteditem><normal><image id="w20h10"/></normal></selecteditem></menubar></mstyle>)",
                 2.0);
  EXPECT_EQ(m_Style.m_Buttons[0].m_ContentMoveX, 1);
  EXPECT_EQ(m_Style.m_Buttons[0].m_ContentMoveY, 2);
  EXPECT_EQ(m_Style.m_Buttons[0].m_Painter.m_Painters[0].m_Images[0]->GetBitmap().GetSize().x, 8)
      << "the button's images are kept as drawn";
  EXPECT_EQ(m_Style.m_Buttons[1].m_ContentMoveX, 0) << "a missing element gives the defaults";
  EXPECT_EQ(m_Style.m_CheckBoxes[1].m_ContentSpace, 5);
  // The definition has no element for the plain check box at index 0, so this is the default
  // space, which the factor of 2 has not doubled.
  EXPECT_EQ(m_Style.m_CheckBoxes[0].m_ContentSpace, 2);
  EXPECT_EQ(m_Style.m_CheckBoxes[1].m_Checked.m_Painters[0].m_Images[0]->GetBitmap().GetSize().x, 8)
      << "marks are brought to the style's pixels";
  EXPECT_EQ(m_Style.m_CheckBoxes[1].m_Unchecked.m_Painters[0].m_Images.GetCount(), 0);
  // The menu bar's images go to the tab set at index 1. Index 0 is checked too, so that an entry
  // filled by mistake from the same element would be noticed.
  EXPECT_EQ(m_Style.m_TabSets[1].m_SelectedItem.m_Painters[0].m_Images.GetCount(), 1);
  EXPECT_EQ(m_Style.m_TabSets[0].m_SelectedItem.m_Painters[0].m_Images.GetCount(), 0);

  // Loading again clears what the earlier definition gave.
  LoadDefinition("<mstyle/>");
  // Entries that were filled a moment ago must be empty again, since an element absent from the
  // new definition may not keep images of the old one.
  EXPECT_EQ(m_Style.m_Buttons[0].m_Painter.m_Painters[0].m_Images.GetCount(), 0);
  EXPECT_EQ(m_Style.m_TabSets[1].m_SelectedItem.m_Painters[0].m_Images.GetCount(), 0);
}

// ---- Caption sizes ------------------------------------------------------------------------

TEST_F(TexturedDescriptors, CaptionMeasuresFollowTheSizeFactorOutsideTheStripsRectangle) {
  // A lone captionheight at a factor of 1 gives the starting case: both heights are 20. The cases
  // after it change the factor, the borders and the oversampling.
  const MTexturedStyle::CaptionDescriptor plain = LoadCaption(R"(<normalcaption captionheight="20"/>)", 1.0);
  EXPECT_EQ(plain.m_CaptionImageHeight, 20) << "the image height defaults to the caption height";
  EXPECT_EQ(plain.m_CaptionHeight, 20);

  const MTexturedStyle::CaptionDescriptor grown = LoadCaption(
      R"(<normalcaption captionheight="30" captionimageheight="20" contenttopborder="2" contentbottomborder="2"
           contentrightborder="10" contentleftborder="4" resizeleftborder="0" topborder="4"/>)",
      1.5);
  EXPECT_EQ(grown.m_CaptionImageHeight, 28) << "4 of content borders kept, 16 grown to 24";
  EXPECT_EQ(grown.m_CaptionHeight, 43) << "the image height and 10 more grown to 15";
  // The side borders are scaled, 10 * 1.5 = 15 on the right. The left one would become 6, but its
  // attribute switches that off.
  EXPECT_EQ(grown.m_ContentRightBorder, 15);
  EXPECT_EQ(grown.m_ContentLeftBorder, 4) << "resizeleftborder 0 keeps it";
  EXPECT_EQ(grown.m_ContentTopBorder, 2) << "top and bottom borders grow only on request";
  // The top border of the caption grows with the factor, 4 * 1.5 = 6, unlike the content's top
  // border checked just above.
  EXPECT_EQ(grown.m_TopBorder, 6);

  const MTexturedStyle::CaptionDescriptor left =
      LoadCaption(R"(<normalcaption contentleftborder="4"/>)", 1.5);
  // The same left border without the switch grows, 4 * 1.5 = 6, so scaling is the default for it.
  EXPECT_EQ(left.m_ContentLeftBorder, 6);

  // Body images drawn twice their use size: everything converted, then halved.
  const MTexturedStyle::CaptionDescriptor oversampled = LoadCaption(
      R"(<normalcaption captionheight="20" topborder="4" contenttopborder="2" contentbottomborder="6"
           contentleftborder="4" contentrightborder="10"/>)",
      1.5, 2);
  // Each number is first multiplied by 1.5 and then divided by 2, so 20 becomes 30 and then 15. In
  // this mode the content's top and bottom borders are converted as well.
  EXPECT_EQ(oversampled.m_CaptionHeight, 15);
  EXPECT_EQ(oversampled.m_CaptionImageHeight, 15);
  EXPECT_EQ(oversampled.m_TopBorder, 3);
  // Halving drops the remainder: 2 * 1.5 = 3 gives 1 here, the bottom border goes from 6 to 9 to
  // 4, and the right one from 10 to 15 to 7.
  EXPECT_EQ(oversampled.m_ContentTopBorder, 1);
  EXPECT_EQ(oversampled.m_ContentBottomBorder, 4);
  EXPECT_EQ(oversampled.m_ContentLeftBorder, 3);
  EXPECT_EQ(oversampled.m_ContentRightBorder, 7);
}

// The height reported is the caption height plus its top border, unless the caller asks to leave
// the border out: 20 + 3 = 23 for the normal window caption, 20 without the border. Types without
// a caption, and types whose caption was not defined, report 0 instead of failing.
TEST_F(TexturedDescriptors, CaptionHeightsByTypeAndCaptionType) {
  LoadDefinition(R"(<mstyle>
      <window><normalcaption captionheight="20" topborder="3"/><largecaption captionheight="30"/></window>
      <edit><smallcaption captionheight="11" topborder="1"/></edit>
      <display><normalcaption captionheight="17"/></display></mstyle>)");
  const struct {
    MControlType::Enum type;
    MCaptionType::Enum caption;
    // A char used as a flag. It is cast to int in the message below, because a stream would print
    // a char as a character.
    char withoutTopBorder;
    int height;
  } cases[] = {
      {MControlType::Window, MCaptionType::Normal, 0, 23},  {MControlType::Window, MCaptionType::Normal, 1, 20},
      {MControlType::Window, MCaptionType::Large, 0, 30},   {MControlType::Window, MCaptionType::None, 0, 0},
      {MControlType::Edit, MCaptionType::Small, 0, 12},     {MControlType::Display, MCaptionType::Normal, 0, 17},
      {MControlType::Panel, MCaptionType::Normal, 0, 0},    {MControlType::Button, MCaptionType::Normal, 0, 0},
      {MControlType::HScrollBar, MCaptionType::Large, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m_Style.GetCaptionHeight(c.type, c.caption, c.withoutTopBorder), c.height)
        << "type " << c.type << " caption " << c.caption << " without top " << int(c.withoutTopBorder);
  // A missing descriptor is reported as a null pointer, so callers have to check before they use
  // it.
  EXPECT_EQ(m_Style.GetCaptionDescriptor(MControlType::Button, MCaptionType::Normal), nullptr);
  EXPECT_EQ(m_Style.GetCaptionDescriptor(MControlType::Menu, MCaptionType::None), nullptr);
  // Compares addresses, not contents: the style hands out its own stored descriptor, with the
  // large caption at index 2.
  EXPECT_EQ(m_Style.GetCaptionDescriptor(MControlType::Window, MCaptionType::Large),
            &m_Style.GetCaptionedPainter(MControlType::Window)->m_Captions[2]);
}

// ---- Captioned windows -----------------------------------------------------------------------

class CaptionedWindow : public ::testing::Test {
 protected:
  // The order matters. The main loop and the screens must be there before Initialize is given the
  // window system, and the module is made after that. TearDown undoes the steps in the opposite
  // order.
  void SetUp() override {
    MWindows::AddReference();
    // The earlier loop is remembered and put back in TearDown, because m_Loop is a member of the
    // fixture and goes away with it.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module = std::make_unique<MWindowsModule>();
    m_Module->SetDefaultStyle(&m_Style);
  }
  void TearDown() override {
    // The window must go before the module that holds its root control, and before Finish. In a
    // test that opened no window the pointer is null and the delete does nothing.
    delete m_Opened;  // the native window goes with it
    m_Module.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // An open top-level window, resizable both ways, with a caption panel to click and a
  // content of a least size.
  MControl* OpenWindow() {
    // Children are added before the native window is made and before FirstInitialize, so they are
    // present when the window is set up.
    auto* window = new MControl(&m_Module->GetRootControl(), Text("Dialog"));
    window->m_Size = {300, 200};
    // Both options are switched off so that the position and size given below are the ones in
    // force, not a centred place or a stored state.
    for (int flag : {MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState})
      window->SetControlFlag(flag, false);
    m_Panel = new MControl(window, Text("CaptionPanel"));
    auto* content = new MControl(window, Text("Content"));
    // The least size is well below the window's 300 x 200, which leaves room for the tests that
    // expect a shrunk window.
    content->m_MinimalClientSize = {120, 80};
    window->m_Position = {100, 100};
    window->CreateSystemWindow(Text("Dialog"), 0, window->m_Position, window->m_Size, nullptr, 0);
    window->FirstInitialize();
    // Set up as a window that keeps to its content's size, but the user may resize it.
    window->SetControlFlag(MControlFlag::kResizableX, true);
    window->SetControlFlag(MControlFlag::kResizableY, true);
    m_Opened = window;
    return window;
  }
  // Calls the style's handler directly, without an event passing through the panel. OpenWindow
  // must have run, as it sets m_Panel. The sender is the one parameter filled in, so the handler
  // has to find the control to act on from it.
  void DoubleClick() {
    MOnClickParams params;
    params.m_Sender = m_Panel;
    m_Style.OnCaptionClick(params);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MTexturedStyle m_Style;
  std::unique_ptr<MWindowsModule> m_Module;
  MControl* m_Panel = nullptr;
  MControl* m_Opened = nullptr;  // owned
};

// The window can be maximised as well, as the next test shows with the same window, so the added
// flag alone decides that it collapses. The second part repeats this for a panel inside the
// window.
TEST_F(CaptionedWindow, ACollapsablePanelTogglesCollapsedWhateverElseApplies) {
  MControl* window = OpenWindow();
  window->SetControlFlag(MControlFlag::kCollapsable, true);
  DoubleClick();
  EXPECT_TRUE(window->IsCollapsed());
  EXPECT_FALSE(window->IsMaximized()) << "collapsing wins over maximising";
  DoubleClick();
  EXPECT_FALSE(window->IsCollapsed());

  auto* panel = new MControl(window, Text("Panel"));
  panel->SetControlFlag(MControlFlag::kCollapsable, true);
  // Redirects DoubleClick to a caption panel inside the inner panel. The click must then act on
  // that panel and not on the window around it.
  m_Panel = new MControl(panel, Text("CaptionPanel"));
  DoubleClick();
  EXPECT_TRUE(panel->IsCollapsed());
}

TEST_F(CaptionedWindow, AMaximisableWindowTogglesMaximisedUnlessCommandIsHeld) {
  MControl* window = OpenWindow();
  DoubleClick();
  EXPECT_TRUE(window->IsMaximized());
  DoubleClick();
  EXPECT_FALSE(window->IsMaximized());

  // Makes the window clearly larger than its least size, so that the shrinking can be seen in both
  // directions.
  window->SetSize({700, 500});
  m_System.GetServer().SetModifierFlags(appkit::kCommandKeyMask);
  DoubleClick();
  // The modifier is released as soon as the click is done, because the server would otherwise
  // report it to whatever comes next.
  m_System.GetServer().SetModifierFlags(0);
  EXPECT_FALSE(window->IsMaximized());
  EXPECT_LT(window->m_Size.x, 700) << "shrunk to its minimal size instead";
  EXPECT_EQ(window->m_Size.x, window->m_MinimalSize.x);
  EXPECT_EQ(window->m_Size.y, window->m_MinimalSize.y);
}

TEST_F(CaptionedWindow, AWindowWithoutTheMaximiseOptionIsRestoredAndShrunk) {
  MControl* window = OpenWindow();
  window->Maximize();
  ASSERT_TRUE(window->IsMaximized());
  // Clears the bit that offers maximising. The window is maximised already, so the test covers a
  // state that the user could no longer switch off with the button.
  window->m_CaptionButtonsShown &= ~0x02;
  DoubleClick();
  EXPECT_FALSE(window->IsMaximized());
  EXPECT_EQ(window->m_Size.x, window->m_MinimalSize.x);
  EXPECT_EQ(window->m_Size.y, window->m_MinimalSize.y);
  // Less than the opening width of 300. Restoring alone would bring back the old size, so this
  // shows that the shrinking took place too.
  EXPECT_LT(window->m_Size.x, 300);
}

// Needs no content: the tests use its address to recognise a tag.
struct UserData : MTaggedObject {};

// The lengths are compared first because the comparison covers just the wanted length. Without
// that check, an id that merely begins with the wanted text would match.
bool HasID(const MControl& control, const char* id) {
  const Text wanted(id);
  return control.GetID().GetLength() == wanted.GetLength() &&
         MStringT<60>::CompareStringsCS(control.GetID(), 0, wanted, 0, wanted.GetLength()) == 0;
}

// A strip is built directly on the window, with one plain and one strong button. The flags of the
// descriptions must show in the controls: without full opacity the content alpha is 180, with it
// 255, and the no-background flag changes the control type.
TEST_F(CaptionedWindow, TheStripShowsUserButtonsByTheirOptionsAndAMaximisedWindowsSwitchedButton) {
  MControl* window = OpenWindow();
  auto* plain = new MCaptionButton(Text("Plain"), MContent(), 0, MTypeStorage<char, char>());
  auto* strong = new MCaptionButton(Text("Strong"), MContent(), 0, MTypeStorage<char, char>());
  strong->m_Flags |= MCaptionButton::kFullOpacity | MCaptionButton::kNoBackground;
  plain->m_Flags &= ~MCaptionButton::kFullOpacity;
  UserData data;
  // The data is a local of the test, so the tag list must not take ownership of it.
  plain->m_Tags.Set(0, &data, false);
  window->AddUserCaptionButton(plain);
  window->AddUserCaptionButton(strong);

  // Building the instance is enough to create the button controls, so the descriptions'
  // m_ButtonControl can be read straight afterwards. As a local it is destroyed before TearDown
  // deletes the window.
  MTexturedStyle::ControlCaptionInstance caption(*window);
  auto* plainShown = static_cast<MButton*>(plain->m_ButtonControl);
  auto* strongShown = static_cast<MButton*>(strong->m_ButtonControl);
  ASSERT_NE(plainShown, nullptr);
  ASSERT_NE(strongShown, nullptr);
  EXPECT_EQ(plainShown->m_ContentAlpha, 180);
  EXPECT_EQ(strongShown->m_ContentAlpha, 255);
  EXPECT_EQ(plainShown->m_ControlType, MControlType::CaptionButton);
  EXPECT_EQ(strongShown->m_ControlType, MControlType::NoBackground);
  EXPECT_EQ(plainShown->m_Tags.Get(0), &data) << "the user data goes with the control";
  EXPECT_EQ(strongShown->m_Tags.Get(0), nullptr);

  MButton* maximize = nullptr;
  // Searches the panel's children by id, since the position of a button depends on which others
  // exist. The result stays null if there is no maximise button, and the assertion after the loop
  // stops the test then.
  for (int i = 0; i < caption.GetPanel()->GetChildCount(); ++i) {
    MControl* child = caption.GetPanel()->GetChild(i);
    EXPECT_FALSE(HasID(*child, "Help")) << "the help option shows no button";
    if (HasID(*child, "Maximize")) maximize = static_cast<MButton*>(child);
  }
  ASSERT_NE(maximize, nullptr);
  EXPECT_FALSE(maximize->IsSwitched());
  window->Maximize();
  // The switched state is brought up to date by Update, so it is called after each change of the
  // window and before the check.
  caption.Update();
  EXPECT_TRUE(maximize->IsSwitched()) << "switched while the window is maximised";
  window->UnMaximize();
  caption.Update();
  EXPECT_FALSE(maximize->IsSwitched());
}

// ---- Caption strips --------------------------------------------------------------------------

using CaptionInstance = MTexturedStyle::ControlCaptionInstance;

// Gives the ids of the panel's last layout in row order, so that a whole row can be compared at
// once. A control without an id, such as a spacer, yields an empty string, and a panel without
// layouts an empty list. The cast to char suits the plain ASCII ids used here.
std::vector<std::string> RowIDs(MControl& panel) {
  std::vector<std::string> ids;
  const MList<MLayout>& layouts = panel.GetLayouts();
  if (layouts.GetCount() == 0) return ids;
  const MLayout& row = *layouts[layouts.GetCount() - 1];
  for (int i = 0; i < row.GetControlCount(); ++i) {
    const Text& id = row.GetControl(i)->GetID();
    std::string text;
    for (int c = 0; c < id.GetLength(); ++c) text += static_cast<char>(id[c].m_Code);
    ids.push_back(text);
  }
  return ids;
}

// A window with the full set of caption buttons and a caption of known borders.
class CaptionStrip : public CaptionedWindow {
 protected:
  // The descriptors are loaded before the window opens. The caption type set afterwards selects
  // the normal caption defined here, and the collapsable flag adds the collapse button to the row.
  // The caption height of 30 differs from the image height of 24, so a test can tell which one is
  // used.
  MControl* OpenCaptionedWindow() {
    m_Definition = Parse(R"(<mstyle><window><normalcaption captionheight="30" captionimageheight="24"
        contenttopborder="2" contentbottomborder="3" contentleftborder="4" contentrightborder="6"/></window></mstyle>)");
    m_Style.LoadDescriptors(m_Definition);
    MControl* window = OpenWindow();
    window->m_CaptionType = MCaptionType::Normal;
    window->SetControlFlag(MControlFlag::kCollapsable, true);
    return window;
  }
  MXmlItem m_Definition;
};

// The buttons are added in the wrong order on purpose: their m_Order values, 1 and 2, must decide
// the row and not the order of the calls.
TEST_F(CaptionStrip, TheRowIsPlaceholderUserButtonsSpacerAndWindowButtonsAndASecondUpdateReusesThem) {
  MControl* window = OpenCaptionedWindow();
  ASSERT_EQ(window->m_ControlType, MControlType::Window);
  auto* first = new MCaptionButton(Text("First"), MContent(), 0, MTypeStorage<char, char>());
  auto* second = new MCaptionButton(Text("Second"), MContent(), 0, MTypeStorage<char, char>());
  first->m_Order = 1;
  second->m_Order = 2;
  second->m_Flags |= 0x0400;  // a spacer after it
  window->AddUserCaptionButton(second);
  window->AddUserCaptionButton(first);

  // Attach creates the instance and leaves it with the window, where Get finds it again. A second
  // Attach further down must return to the same one.
  CaptionInstance* instance = CaptionInstance::Attach(m_Style, *window);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(CaptionInstance::Get(*window), instance);
  EXPECT_NE(window->m_Tags.GetSlot(0).m_Tag, CaptionInstance::kInstanceTag) << "slots are searched from 1";
  CaptionInstance::MCaptionPanel* panel = instance->GetPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(RowIDs(*panel), (std::vector<std::string>{"Dummy", "First", "Second", "", "Collapse", "Minimize",
                                                      "Maximize", "Close"}));
  EXPECT_EQ(panel->GetChild(0), panel->m_Dummy) << "the placeholder is the first child";
  const MLayout& row = *panel->GetLayouts()[0];
  const MControl& spacer = *row.GetControl(3);
  EXPECT_EQ(spacer.m_ControlType, MControlType::Empty);
  // The spacer is 8 wide and has a horizontal ratio of 0, so it keeps that width instead of
  // sharing in the free room.
  EXPECT_EQ(spacer.m_MinimalClientSize, Point(8, 1));
  EXPECT_EQ(spacer.m_LayoutRatio.x, 0);

  // Each description keeps its control and the control its description.
  MControl* firstShown = m_Style.GetCaptionButtonControl(*window, *first);
  ASSERT_NE(firstShown, nullptr);
  EXPECT_EQ(firstShown, row.GetControl(1));
  EXPECT_EQ(firstShown, first->m_ButtonControl);
  EXPECT_EQ(firstShown->m_Tags.Get(MCaptionButton::kControlTag), first);
  EXPECT_NE(first->m_Tags.Get(CaptionInstance::kSpecialTag), nullptr);
  EXPECT_EQ(row.GetControl(4)->m_ControlType, MControlType::CaptionButton);
  EXPECT_EQ(row.GetControl(4)->m_LayoutRatio.x, 0);

  // The panel lies over the strip inside its content borders.
  EXPECT_EQ(panel->m_Position, Point(4, 2));
  // The panel's height comes from the caption image's 24 and not from the caption's 30: 24 - 2 - 3
  // = 19. Its width is the window's less the left and right borders, 4 + 6 = 10.
  EXPECT_EQ(panel->m_Size, Point(window->m_Size.x - 4 - 6, 24 - 2 - 3));
  EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kOverlayControl));
  EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kEnableSaveState));
  EXPECT_TRUE(panel->IsVisibleButMayBeEmpty());

  // Again: the same controls, none added; the first button never gets a spacer.
  first->m_Flags |= 0x0400;
  const int children = panel->GetChildCount();
  std::vector<MControl*> before;
  // The controls are copied into a vector before the second Attach, so the comparison does not
  // depend on the old layout still holding them.
  for (int i = 0; i < row.GetControlCount(); ++i) before.push_back(row.GetControl(i));
  CaptionInstance::Attach(m_Style, *window);
  EXPECT_EQ(CaptionInstance::Get(*window), instance);
  EXPECT_EQ(panel->GetChildCount(), children);
  // The layout is fetched anew from the panel, since the update may have rebuilt it.
  const MLayout& again = *panel->GetLayouts()[0];
  ASSERT_EQ(again.GetControlCount(), static_cast<int>(before.size()));
  for (int i = 0; i < again.GetControlCount(); ++i) EXPECT_EQ(again.GetControl(i), before[i]) << i;

  // Without the maximise option the button is hidden, and kept.
  MControl* maximize = before[6];
  window->m_CaptionButtonsShown &= ~0x02;
  instance->Update(m_Style, *window);
  EXPECT_FALSE(maximize->IsVisibleButMayBeEmpty());
  EXPECT_EQ(RowIDs(*panel), (std::vector<std::string>{"Dummy", "First", "Second", "", "Collapse", "Minimize", "Close"}));
  // The row has lost an entry but the panel still has the same number of children, so the button
  // was hidden and not deleted, and pointers to it stay valid.
  EXPECT_EQ(panel->GetChildCount(), children);

  // A caption of type "none" hides the strip; the instance stays.
  window->m_CaptionType = MCaptionType::None;
  instance->Update(m_Style, *window);
  EXPECT_FALSE(panel->IsVisibleButMayBeEmpty());
  EXPECT_EQ(CaptionInstance::Get(*window), instance);
  EXPECT_EQ(instance->GetPanel(), panel);
}

// This test sends the event through the panel, unlike DoubleClick, so it also covers the way from
// the panel to the style's handler.
TEST_F(CaptionStrip, ADoubleClickOnThePanelReachesTheStyleAndOtherEventsTheControl) {
  MControl* window = OpenCaptionedWindow();
  // A collapsable window would collapse on the double click, since that wins over maximising.
  window->SetControlFlag(MControlFlag::kCollapsable, false);
  CaptionInstance* instance = CaptionInstance::Attach(m_Style, *window);
  ASSERT_NE(instance, nullptr);
  MSystemEventParams params;
  params.m_Kind = MSystemEventParams::kLeftDoubleClick;
  // A result of 1 reports the event as handled.
  EXPECT_EQ(instance->GetPanel()->Event(params), 1);
  EXPECT_TRUE(window->IsMaximized());
  params.m_Kind = MSystemEventParams::kPointerMove;
  instance->GetPanel()->Event(params);
  // If the pointer move were taken for another double click, the window would have been restored.
  EXPECT_TRUE(window->IsMaximized()) << "only a double click";
}

// Covers the edges of the strip's life: no caption, a description without room for its tags, and
// an instance made before it knows its descriptor.
TEST_F(CaptionStrip, AStripWithoutDescriptorGetsNoInstanceAndTheControlsGoWithTheWindow) {
  MControl* window = OpenCaptionedWindow();
  window->m_CaptionType = MCaptionType::None;
  EXPECT_EQ(CaptionInstance::Attach(m_Style, *window), nullptr);
  EXPECT_EQ(CaptionInstance::Get(*window), nullptr);

  // A description whose tag slots are all taken shows no control; the others still do.
  window->m_CaptionType = MCaptionType::Large;
  auto* full = new MCaptionButton(Text("Full"), MContent(), 0, MTypeStorage<char, char>());
  UserData data[8];
  // Eight different tags fill the description's slots. The strip then has nowhere to store its own
  // tag and leaves the button out.
  for (int i = 0; i < 8; ++i) full->m_Tags.Set(100 + i, &data[i], false);
  auto* plain = new MCaptionButton(Text("Plain"), MContent(), 0, MTypeStorage<char, char>());
  window->AddUserCaptionButton(full);
  window->AddUserCaptionButton(plain);
  CaptionInstance* instance = CaptionInstance::Attach(m_Style, *window);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(full->m_ButtonControl, nullptr);
  EXPECT_NE(plain->m_ButtonControl, nullptr);

  // A strip made by hand without a descriptor gets its placeholder, first, once it has one.
  auto* inner = new MControl(window, Text("Inner"));
  inner->m_ControlType = MControlType::Panel;
  inner->m_CaptionType = MCaptionType::Small;
  // The button is added before the instance is built, so the row starts with this button alone and
  // the placeholder later has to be put in front of it.
  inner->AddUserCaptionButton(new MCaptionButton(Text("Own"), MContent(), 0, MTypeStorage<char, char>()));
  CaptionInstance byHand(*inner);
  EXPECT_EQ(byHand.GetPanel()->m_Dummy, nullptr);
  EXPECT_EQ(RowIDs(*byHand.GetPanel()), std::vector<std::string>{"Own"});
  // Update is given the style and can look up the descriptor that the constructor did not get. The
  // placeholder must then come first both among the children and in the row.
  byHand.Update(m_Style, *inner);
  ASSERT_NE(byHand.GetPanel()->m_Dummy, nullptr);
  EXPECT_EQ(byHand.GetPanel()->GetChild(0), byHand.GetPanel()->m_Dummy);
  EXPECT_EQ(RowIDs(*byHand.GetPanel()), (std::vector<std::string>{"Dummy", "Own"}));
  // TearDown deletes the window with the instance, the panel and the descriptions.
}

// ---- Caption title --------------------------------------------------------------------------

// Records the texts it is asked to draw.
class TextRecorder : public MDrawer {
 public:
  int GetWidth() override { return 400; }
  int GetHeight() override { return 400; }
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  // Stores the rectangle, the colour and whether the font was in capitals, one entry for each
  // call, so the three vectors can be read by the same index. When m_Throw is set it fails before
  // anything is recorded.
  void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>&, MSet<char>, MColor colour,
                          MColorOp::Enum) override {
    if (m_Throw) throw MException(MStringT<60>(), MStringT<60>("Drawing failed."), 0);
    m_Rects.push_back(rect);
    m_Colours.push_back(colour);
    m_Capitals.push_back(font.m_AllCapitals != 0);
  }
  // This method and the next record into the same list, so a test can check where a mask went
  // without depending on which of the two calls the content uses.
  void AlphaMask(MRectT<int> dst, ::MAlphaMask&, MVector2DT<int>, MColor, MColorOp::Enum) override {
    m_Masks.push_back(dst);
  }
  // Overriding one overload hides the base class's others of the same name, so the using
  // declaration after it brings them back.
  void BitBltImage(MRectT<int> dst, ::MAlphaMask&, MVector2DT<int>, MColor, MColorOp::Enum) override {
    m_Masks.push_back(dst);
  }
  using MDrawer::BitBltImage;
  // Wide enough on all sides that nothing is clipped unless a test sets a smaller rectangle. The
  // value is also what the tests compare with to see that the clip was restored.
  MRectT<int> m_Clip{-1000, -1000, 1000, 1000};
  std::vector<MRectT<int>> m_Rects;
  std::vector<MColor> m_Colours;
  std::vector<bool> m_Capitals;
  std::vector<MRectT<int>> m_Masks;  // where alpha masks went
  bool m_Throw = false;
};

// A style with a real caption font, a captioned panel and its caption panel.
class CaptionTitle : public TexturedDescriptors {
 protected:
  // The base class prepares the style first, then the font system is started before a font is
  // loaded.
  void SetUp() override {
    TexturedDescriptors::SetUp();
    MFont::Init();
    // The file's bytes are kept in a member, so the memory the stream is attached to lasts longer
    // than this method. The test needs this font to be installed on the machine.
    m_FontBytes = stylepack::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    MMemoryStream stream;
    stream.Attach(m_FontBytes.data(), static_cast<long long>(m_FontBytes.size()));
    m_Style.m_Fonts[MStdFont::Normal].LoadFile(stream, 0, 0, 10, 0);
    m_Window.m_Style = &m_Style;
    m_Control.m_ControlType = MControlType::Panel;
    m_Control.m_CaptionType = MCaptionType::Normal;
    m_Control.m_Caption = Text("Title");
    m_Panel.SetControlFlag(MControlFlag::kCaptionPanel, true);
  }
  void TearDown() override {
    // The fonts are cleared while the font system is still running. The loop after it closes the
    // system as often as it was opened, so no count is left for the next test.
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    TexturedDescriptors::TearDown();
  }
  // Loads a definition with one panel caption and returns the style's own descriptor for it. Each
  // call loads the style's descriptors again, so a reference from an earlier call should not be
  // used after a later one.
  MTexturedStyle::CaptionDescriptor& Caption(const char* attributes, const char* inversion = "Not inverted") {
    const std::string xml = std::string("<mstyle><panel><normalcaption ") + attributes + "><normal inversion=\"" +
                            inversion + "\"/></normalcaption></panel></mstyle>";
    LoadDefinition(xml.c_str());
    return *m_Style.GetCaptionDescriptor(MControlType::Panel, MCaptionType::Normal);
  }
  // The width is measured with the loaded font, so the expectations do not depend on fixed letter
  // widths.
  int TitleWidth() { return m_Style.m_Fonts[MStdFont::Normal].GetTextWidth(Text("Title")); }

  std::string m_FontBytes;
  MControl m_Window{nullptr, Text("Window")};
  // The control and its caption panel are made on the heap and belong to their parents, so the
  // fixture holds references and deletes neither. The declaration order is needed: the window must
  // exist before the control, and the control before the panel.
  MControl& m_Control = *new MControl(&m_Window, Text("Panel"));
  MControl& m_Panel = *new MControl(&m_Control, Text("CaptionPanel"));
  TextRecorder m_Drawer;
};

TEST_F(CaptionTitle, ACentredTitleTakesTheMiddleOfItsRoomInWhiteOrOnInvertedPanelsBlack) {
  const int width = TitleWidth();
  // The title must be wide enough to be real and narrow enough to fit the room of 101 pixels.
  // Otherwise the centring below would prove nothing.
  ASSERT_GT(width, 10);
  ASSERT_LT(width, 90);
  MTexturedStyle::CaptionDescriptor& centred = Caption(R"(captionheight="20" captiontextoffset="3")");
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, centred, m_Panel, MRectT<int>(0, 0, 100, 19));
  ASSERT_EQ(m_Drawer.m_Rects.size(), 1u);
  // The room runs from 0 to 100 with both ends included, so it is 101 wide. A title 31 wide gives
  // (101 - 31) / 2 = 35 and a rectangle from 35 to 65, which is again 31 pixels.
  const int half = (101 - width) / 2;
  EXPECT_EQ(m_Drawer.m_Rects[0].left, half);
  EXPECT_EQ(m_Drawer.m_Rects[0].right, 100 - half);
  EXPECT_EQ(m_Drawer.m_Rects[0].top, 3) << "moved down by the text offset";
  EXPECT_EQ(m_Drawer.m_Colours[0].GetWord(), MColor(255, 255, 255, 255).GetWord());
  EXPECT_EQ(m_Control.m_ControlFont, MStdFont::Normal);

  // This loads the definition again, so the centred descriptor is not used from here on.
  MTexturedStyle::CaptionDescriptor& inverted = Caption(R"(captionheight="20" centertext="0")", "Inverted");
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, inverted, m_Panel, MRectT<int>(0, 0, 100, 19));
  ASSERT_EQ(m_Drawer.m_Rects.size(), 2u);
  EXPECT_TRUE(m_Panel.HasControlFlag(MControlFlag::kColorInversion)) << "the painter's rule inverts the panel";
  EXPECT_EQ(m_Drawer.m_Colours[1].GetWord(), MColor(0, 0, 0, 255).GetWord());
  EXPECT_EQ(m_Drawer.m_Rects[1].left, 0) << "not centred";
  EXPECT_EQ(m_Drawer.m_Rects[1].right, 100);
}

TEST_F(CaptionTitle, TheStateFactorScalesTheAlphaAndAClippedRoomPaintsNothing) {
  MTexturedStyle::CaptionDescriptor& caption = Caption(R"(captionheight="20")");
  m_Style.m_StateAlphaFactors[0] = 0.5f;  // disabled
  m_Control.SetEnabled(0);
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(0, 0, 100, 19));
  ASSERT_EQ(m_Drawer.m_Rects.size(), 1u);
  // Half of 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(m_Drawer.m_Colours[0].a, 127);

  // The new clip shares no pixel with the room of the next call. The call after that has a room
  // inside the clip, but its right edge, 240, lies before its left edge, 250, so it is empty.
  m_Drawer.m_Clip = MRectT<int>(200, 200, 300, 300);
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(0, 0, 100, 19));
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(250, 250, 240, 260));
  EXPECT_EQ(m_Drawer.m_Rects.size(), 1u) << "outside the clip, or an empty room: nothing";
  EXPECT_EQ(m_Drawer.m_Clip.left, 200) << "the clip is given back";
}

// No instance is attached here, so the panel is the plain child made by the fixture, and the
// title's room is taken from that panel and the button in it.
TEST_F(CaptionTitle, PaintCaptionContentDrawsInThePanelUpToItsFirstButton) {
  Caption(R"(captionheight="20" centertext="0")");
  m_Panel.m_Position = {4, 2};
  m_Panel.m_Size = {120, 16};
  auto* button = new MControl(&m_Panel, Text("Close"));
  button->m_Position = {100, 0};
  button->m_Size = {16, 16};
  m_Style.PaintCaptionContent(m_Control, m_Drawer);
  ASSERT_EQ(m_Drawer.m_Rects.size(), 1u);
  const MRectT<int> panel = m_Panel.GetRect();
  EXPECT_EQ(m_Drawer.m_Rects[0].left, panel.left);
  // The button's rectangle is relative to the panel, so the panel's left edge is added. The right
  // edge is inclusive, hence the 1 less: 4 + 100 - 1 = 103, the pixel just before the button.
  EXPECT_EQ(m_Drawer.m_Rects[0].right, panel.left + button->GetRect().left - 1);

  // Two ways to have no descriptor, tried one at a time: first the caption type None, then a
  // control type without captions. The caption type is set back in between, so the second call
  // tests the control type alone.
  m_Control.m_CaptionType = MCaptionType::None;
  m_Style.PaintCaptionContent(m_Control, m_Drawer);
  m_Control.m_CaptionType = MCaptionType::Normal;
  m_Control.m_ControlType = MControlType::Button;
  m_Style.PaintCaptionContent(m_Control, m_Drawer);
  EXPECT_EQ(m_Drawer.m_Rects.size(), 1u) << "no caption descriptor, no title";
}

// Goes through the four combinations of the two upper-case marks with the style's own m_UpperCase
// on. The caption's mark alone decides how the title is drawn, and the control's text mark must be
// the same afterwards as before.
TEST_F(CaptionTitle, TheTitleIsInCapitalsExactlyWhenTheCaptionIsAndAFailureLeavesTheControlAsItWas) {
  MTexturedStyle::CaptionDescriptor& caption = Caption(R"(captionheight="20")");
  m_Style.m_UpperCase = true;
  const struct {
    bool text, caption;
  } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    m_Control.SetControlFlag(MControlFlag::kUpperCase, c.text);
    m_Control.SetControlFlag(MControlFlag::kCaptionUpperCase, c.caption);
    // Emptied in each round, so index 0 is the result of the current case.
    m_Drawer.m_Capitals.clear();
    m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(0, 0, 100, 19));
    ASSERT_EQ(m_Drawer.m_Capitals.size(), 1u);
    EXPECT_EQ(m_Drawer.m_Capitals[0], c.caption) << "text mark " << c.text;
    EXPECT_EQ(m_Control.HasControlFlag(MControlFlag::kUpperCase), c.text) << "given back";
  }
  EXPECT_TRUE(MControl(nullptr, Text("New")).HasControlFlag(MControlFlag::kCaptionUpperCase))
      << "a new control's caption may be in capitals";

  // A font other than the normal one is set, so that a title font left behind on the control would
  // be noticed. The two marks are set to differ for the same reason.
  m_Control.SetFont(MStdFont::Bold);
  m_Control.SetControlFlag(MControlFlag::kUpperCase, false);
  m_Control.SetControlFlag(MControlFlag::kCaptionUpperCase, true);
  m_Drawer.m_Throw = true;
  // There is no try block here, so the test also shows that PaintCaptionTitle does not let the
  // drawing exception out. The checks after it cover the font, the mark and the clip, which must
  // be restored on this path too.
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(0, 0, 100, 19));
  EXPECT_EQ(m_Control.m_ControlFont, MStdFont::Bold);
  EXPECT_FALSE(m_Control.HasControlFlag(MControlFlag::kUpperCase));
  EXPECT_EQ(m_Drawer.m_Clip.left, -1000) << "the clip is given back";
}

TEST_F(CaptionTitle, ContentTallerThanTheRoomGrowsItAboutItsMiddle) {
  MTexturedStyle::CaptionDescriptor& caption = Caption(R"(captionheight="20")");
  ::MAlphaMask mask(Point(6, 30));
  auto* content = new MContent(mask, MStdColor::None);
  m_Control.m_CaptionContent = content;
  int w = 0, h = 0;
  // Measured on a copy, so the content held by the control is not touched before it is painted.
  MContent(*content).GetSize(m_Drawer, w, h);
  ASSERT_GT(h, 21);
  // In a room 20 high the mask keeps its full height (a room it did not fit would scale it
  // down), half of what the room lacked above it.
  m_Style.PaintCaptionTitle(m_Control, m_Drawer, caption, m_Panel, MRectT<int>(0, 0, 100, 19));
  ASSERT_EQ(m_Drawer.m_Masks.size(), 1u);
  // The room is 20 high and the content h, so h - 20 is lacking and half of it goes above the
  // room. For an h of 32 that gives (32 - 20) / 2 = 6 and a top of -6.
  EXPECT_EQ(m_Drawer.m_Masks[0].top, -((h - 20) / 2));
  // The bottom edge is inclusive, so 1 is added to get the height, which must be the mask's full
  // 30.
  EXPECT_EQ(m_Drawer.m_Masks[0].bottom - m_Drawer.m_Masks[0].top + 1, 30);
}

TEST_F(CaptionTitle, ThePlaceholderTakesTheTitleWidthAndThePanelItsBorders) {
  MTexturedStyle::CaptionDescriptor& caption =
      Caption(R"(captionheight="20" contentleftborder="5" contentrightborder="7" centertext="0")");
  // The constructor gets the descriptor here, so the placeholder exists at once, without an
  // Update.
  CaptionInstance instance(m_Control, caption);
  CaptionInstance::MCaptionPanel& panel = *instance.GetPanel();
  ASSERT_NE(panel.m_Dummy, nullptr);
  // Starting from -1 shows which of the two values the call writes.
  int width = -1, height = -1;
  panel.m_Dummy->GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(width, TitleWidth() + 8);
  EXPECT_EQ(height, -1) << "only the width is set";
  panel.m_Dummy->DetectMinimalSize();
  EXPECT_EQ(panel.m_Dummy->m_MinimalSize.x, TitleWidth() + 8);
  Point size(30, 10);
  panel.PostProcessMinimalSize(size);
  // The panel adds its left and right borders to the least width, 30 + 5 + 7 = 42, and leaves the
  // height alone.
  EXPECT_EQ(size, Point(42, 10));

  // The title is painted in the placeholder's room, moved by the panel's position.
  m_Control.m_Size = {200, 40};
  // Update comes before the placeholder is placed by hand below, because it puts the panel at the
  // caption's left border, 5, which the expected rectangle relies on.
  instance.Update(m_Style, m_Control);
  EXPECT_EQ(CaptionInstance::Get(m_Control), nullptr) << "made by hand, not attached";
  // The tag is set by hand so that painting finds this instance. The instance is a local of the
  // test, so the control may not own it, and the tag is removed again before the instance goes out
  // of scope.
  m_Control.m_Tags.Set(CaptionInstance::kInstanceTag, &instance, false);
  panel.m_Dummy->m_Position = {3, 1};
  panel.m_Dummy->m_Size = {60, 12};
  m_Style.PaintCaptionContent(m_Control, m_Drawer);
  m_Control.m_Tags.Remove(CaptionInstance::kInstanceTag);
  ASSERT_EQ(m_Drawer.m_Rects.size(), 1u);
  // The placeholder at 3, 1 lies in the panel at 5, 0, so the left edge is 5 + 3 = 8. With 60 x 12
  // pixels and inclusive edges, the right edge is 8 + 59 = 67 and the bottom 1 + 11 = 12.
  EXPECT_EQ(m_Drawer.m_Rects[0], MRectT<int>(5 + 3, 1, 5 + 3 + 59, 12));
}

}  // namespace
