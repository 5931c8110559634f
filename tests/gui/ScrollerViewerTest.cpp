// Scrollers, viewers and the details window on the headless window system: the bars'
// ranges and the container's offset, the wheel, the viewer's starting size and the modal
// details box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "graphics/MDrawerUsingStyle.h"
#include "gui/widgets/MButton.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/widgets/MScroller.h"
#include "kernel/StringTestSupport.h"
#include "DialogFixture.h"

namespace {

using Point = MVector2DT<int>;

// Adds a plain window to the dialog fixture and, through Make, one scroller with a single content
// control. Tests change the content's size and then look at the bars, the container and its
// offset.
class Scrolling : public DialogFixture {
 protected:
  void SetUp() override {
    // The base goes first because the window is created on the root control of its module.
    DialogFixture::SetUp();
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Scrolled"));
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    // These flags are cleared before MakeWindow so that the size and place given there are the
    // ones the tests start from.
    m_Window->SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
    m_Window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    m_Window->SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
    m_Window->MakeWindow(nullptr, MStringT<60>("S"), 0, {100, 100}, {800, 200}, 0);
  }
  void TearDown() override {
    // The window goes while the module and the window system of the base fixture still exist.
    m_Window.reset();
    DialogFixture::TearDown();
  }
  // A scroller filling the window around one content control, then shown.
  MScroller& Make(MOrientation::Set orientations) {
    m_Scroller = new MScroller(*m_Window, MStringT<60>("Scroller"), orientations, MControlType::Panel);
    m_Window->SetClientLayout(m_Scroller);
    m_Content = new MControl(m_Scroller->GetContainer(), MStringT<60>("Content"));
    // The content becomes the container's layout, so its minimal size decides how far the scroller
    // can move. Showing the window comes last, when the whole chain is in place.
    m_Scroller->GetContainer().SetClientLayout(m_Content);
    m_Window->Show();
    return *m_Scroller;
  }
  // The content takes size (pixels; horizontal standard units are a quarter pixel).
  void ContentSize(Point size) {
    // The width is multiplied by 4 to undo the conversion to pixels: 10 pixels are 40 standard
    // units. The height needs no factor. The new size reaches the bars and the container only
    // through Actualise.
    m_Content->m_MinimalClientSize = {size.x * 4, size.y};
    m_Scroller->Actualise();
  }

  std::unique_ptr<MWindow> m_Window;
  MScroller* m_Scroller = nullptr;
  MControl* m_Content = nullptr;
};

MSystemEventParams Wheel(int notches, uint8_t keys) {
  MSystemEventParams wheel;
  wheel.m_Kind = MSystemEventParams::kWheel;
  // The delta is negated, so a positive number of notches moves the bar towards its maximum.
  wheel.m_WheelDelta = -notches * MSystemEventParams::kWheelNotch;
  wheel.m_KeyState = keys;
  return wheel;
}

}  // namespace

TEST_F(Scrolling, ContentTwiceAsTallAsTheAreaScrollsByTheBar) {
  MScroller& scroller = Make(MOrientation::Vertical);
  const Point area = scroller.GetArea();
  ASSERT_GT(area.y, 20);
  EXPECT_EQ(area.y, scroller.m_ClientRect.GetHeight()) << "no horizontal bar";
  // The vertical bar takes its thickness from the width even now, before the content needs any
  // scrolling.
  EXPECT_EQ(area.x, scroller.m_ClientRect.GetWidth() - m_Style.ConvertStandardX(MScrollBar::kThickness));
  EXPECT_TRUE(scroller.GetVerticalBar().HasControlFlag(MControlFlag::kVisible));
  EXPECT_FALSE(scroller.GetHorizontalBar().HasControlFlag(MControlFlag::kVisible));

  ContentSize({10, 2 * area.y});
  MScrollBar& bar = scroller.GetVerticalBar();
  EXPECT_EQ(bar.GetMinimum(), 0);
  EXPECT_EQ(bar.GetMaximum(), 2 * area.y - 1) << "one unit per pixel of the content";
  EXPECT_EQ(bar.GetPage(), area.y);
  MControl& container = scroller.GetContainer();
  EXPECT_EQ(container.m_Size.y, 2 * area.y);
  // The content is only 10 pixels wide, but the container is stretched to the full width of the
  // area.
  EXPECT_EQ(container.m_Size.x, area.x);

  const int presented = m_System.GetViewRecord(*m_Window)->presentCount;
  bar.SetPosition(15, 1);
  // The container moves against the bar: position 15 shifts the content 15 pixels up.
  EXPECT_EQ(container.m_ScrollOffset, Point(0, -15));
  EXPECT_GT(m_System.GetViewRecord(*m_Window)->presentCount, presented) << "repainted at once";
  // The position keeps the page inside the range.
  bar.SetPosition(10 * area.y, 1);
  // The highest position is maximum - page + 1. With a maximum of 2 * area.y - 1 and a page of
  // area.y that is exactly area.y, so the last page ends on the last pixel of the content.
  EXPECT_EQ(bar.GetPosition(), area.y);
  EXPECT_EQ(container.m_ScrollOffset, Point(0, -area.y));
}

TEST_F(Scrolling, SmallerContentGivesFullSizeBarsAndNoOffset) {
  MScroller& scroller = Make(MOrientation::Vertical | MOrientation::Horizontal);
  ContentSize({400, 400});
  scroller.GetVerticalBar().SetPosition(30, 1);
  scroller.GetHorizontalBar().SetPosition(20, 1);
  // Makes sure that both directions were really scrolled, since otherwise the return to (0, 0)
  // below would prove nothing.
  ASSERT_EQ(scroller.GetContainer().m_ScrollOffset, Point(-20, -30));
  // Shrinking the content must also take back the old positions; keeping them would leave the
  // small content shifted out of view.
  ContentSize({5, 5});
  for (MScrollBar* bar : {&scroller.GetVerticalBar(), &scroller.GetHorizontalBar()}) {
    EXPECT_EQ(bar->GetMinimum(), 0);
    EXPECT_EQ(bar->GetMaximum(), 100);
    EXPECT_EQ(bar->GetPage(), 100);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_FALSE(bar->CanScroll());
  }
  EXPECT_EQ(scroller.GetContainer().m_ScrollOffset, Point(0, 0));
  EXPECT_EQ(scroller.GetContainer().m_Size, scroller.GetArea()) << "the container fills the area";
}

TEST_F(Scrolling, WithoutScrollingTheContainerFillsTheScrollerAndTheBarsHide) {
  MScroller& scroller = Make(MOrientation::Vertical);
  scroller.SetScrollerFlag(MScroller::kScrollingEnabled, false);
  // The content is five times as high as the window, so the bar stays hidden because of the flag
  // and not for lack of need.
  ContentSize({10, 1000});
  EXPECT_FALSE(scroller.GetVerticalBar().HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(scroller.GetClientLayout(), &scroller.GetContainer());
  EXPECT_EQ(scroller.GetContainer().m_ScrollOffset, Point(0, 0));
}

TEST_F(Scrolling, TheWheelNeedsAModifierOnAPlainScroller) {
  MScroller& scroller = Make(MOrientation::Vertical);
  ContentSize({10, 3 * scroller.GetArea().y});
  MScrollBar& bar = scroller.GetVerticalBar();
  // 0 means that the scroller did not take the event; 1 below means that it did.
  EXPECT_EQ(scroller.Event(Wheel(1, 0)), 0);
  EXPECT_EQ(bar.GetPosition(), 0);
  for (uint8_t key : {MSystemEventParams::kCommandKey, MSystemEventParams::kOptionKey, MSystemEventParams::kShiftKey}) {
    // The position is not reset between the keys. Each notch must move on from the last, which the
    // content of three areas leaves room for.
    const int before = bar.GetPosition();
    EXPECT_EQ(scroller.Event(Wheel(1, key)), 1) << int(key);
    EXPECT_GT(bar.GetPosition(), before) << int(key);
    EXPECT_EQ(scroller.GetContainer().m_ScrollOffset.y, -bar.GetPosition());
  }
}

TEST_F(Scrolling, AViewerScrollsByTheWheelAlone) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "word ";
  auto* viewer = new MViewer(*m_Window, MStringT<60>("viewer"), MContent(MStringT<60>(text.c_str()), MSet<char>{3, 4}), 0);
  m_Window->SetClientLayout(viewer);
  m_Window->Show();
  // The viewer was given the options 3 and 4 but its text keeps only the bit 0x08, so the options
  // are not passed on unchanged.
  EXPECT_EQ(viewer->GetStatic().m_Content.GetOptions().GetBits(), 0x08) << "the text wraps";
  EXPECT_FALSE(viewer->GetHorizontalBar().HasControlFlag(MControlFlag::kVisible));
  ASSERT_TRUE(viewer->GetVerticalBar().CanScroll());
  EXPECT_EQ(viewer->Event(Wheel(1, 0)), 1);
  EXPECT_GT(viewer->GetVerticalBar().GetPosition(), 0);
}

TEST_F(Scrolling, AViewerStartsWithTheHalfScreensProportions) {
  // 1920 x 1080: hw 960, hh 540; 7 pixels per character, lines of 12.
  struct Case {
    const char* what;
    int characters;
  } cases[] = {{"fits in half the width", 60}, {"wider than half the screen", 400}};
  for (const Case& c : cases) {
    const std::string text(c.characters, 'x');
    MContent content(MStringT<60>(text.c_str()), MSet<char>());
    MViewer viewer(*m_Window, MStringT<60>("viewer"), content, 1);
    MDrawerUsingStyle<MDrawer> measure;
    // The measuring drawer uses the same style as the window system's controls here, so the text
    // sizes are comparable with the viewer's.
    measure.m_Style = &m_Style;
    int tw = 0, th = 0;
    content.GetSize(measure, tw, th);
    // Text wider than 960 is first wrapped to that width, and w and h then describe the wrapped
    // block.
    int w = std::min(960, tw), h = th;
    if (tw > 960) h = content.GetHeight(measure, 960, &w);
    // Keeps the area w * h but gives it the proportions 960 to 540, so the width is the root of
    // area * 960 / 540. For 60 characters, 420 x 12 pixels, that is the root of 8960, cut to 94.
    int w2 = std::min(960, static_cast<int>(std::sqrt(960.0 * w * h / 540)));
    // The width goes in as the limit and may come back changed, so both results are compared after
    // this call.
    const int h2 = content.GetHeight(measure, w2, &w2);
    EXPECT_EQ(viewer.GetStatic().m_MinimalClientSize, Point(w2, h2)) << c.what;
    EXPECT_EQ(viewer.m_MinimalClientSize, Point(w2, h2)) << c.what;
    // Guards against a case in which the text is simply left at its first width and the formula
    // has no effect.
    EXPECT_LT(w2, std::min(960, tw)) << c.what << ": narrower than the text";
  }
}

TEST_F(Scrolling, AViewerTallerThanHalfTheScreenStartsHalfAScreenHigh) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "word ";
  MViewer viewer(*m_Window, MStringT<60>("viewer"), MContent(MStringT<60>(text.c_str()), MSet<char>()), 1);
  // The 15000 characters need more height than half the screen, so the height stops at 540 and the
  // rest is reached by scrolling.
  EXPECT_EQ(viewer.m_MinimalClientSize.y, 540);
  EXPECT_LE(viewer.m_MinimalClientSize.x, 960);
}

TEST_F(Scrolling, AViewerWindowWithoutCaptionShowsInformation) {
  // The empty string in fourth place is the caption, for which the window puts in its own.
  MViewerWindow window(*m_Owner, MStringT<60>("v"), MContent(MStringT<60>("t"), MSet<char>()), MStringT<60>(), 0,
                       MContent(), MContent());
  EXPECT_EQ(Utf8(window.GetCaption()), "Information");
  EXPECT_EQ(window.GetClientLayout(), &window.GetViewer());
  EXPECT_EQ(window.GetViewer().m_ControlType, MControlType::NoBackground);
}

TEST_F(Scrolling, DetailsWithOkAndCancelAreTrueOnlyForOk) {
  struct Case {
    const char* answer;
    bool result;
  } cases[] = {{"Ok", true}, {"Cancel", false}, {"close", false}, {"escape", false}};
  for (const Case& c : cases) {
    const std::string answer = c.answer;
    // The step is queued before MShowDetails is called, because the call returns only after the
    // box has been answered.
    m_Driver.Then([](MControl& window) {
      EXPECT_EQ(Utf8(window.GetID()), "help");
      EXPECT_EQ(Utf8(window.GetCaption()), "Load log");
      // The two short lines need far less room, so these are lower limits of the box itself.
      EXPECT_GE(window.m_MinimalClientSize.x, 500);
      EXPECT_GE(window.m_MinimalClientSize.y, 250);
      EXPECT_FALSE(window.HasControlFlag(MControlFlag::kAutoSaveState));
      ASSERT_NE(ModalDriver::FindButtonByText(window, "Ok"), nullptr);
      ASSERT_NE(ModalDriver::FindButtonByText(window, "Cancel"), nullptr);
      EXPECT_NE(ModalDriver::Find<MViewer>(window, "viewer"), nullptr);
    });
    if (answer == "escape") m_Driver.Escape();
    else if (answer == "close") m_Driver.Close();
    else m_Driver.ClickText(c.answer);
    // The 1 after the caption asks for Ok and Cancel; the next test passes 0 and gets a Close
    // button instead.
    EXPECT_EQ(MShowDetails(*m_Owner, MContent(MStringT<60>("a\nb"), MSet<char>()), MStringT<60>("Load log"), 1,
                           MContent(), MContent()),
              c.result)
        << c.answer;
    // Confirms that the box ended by the answer given and that its modal loop was not cut short.
    EXPECT_EQ(m_System.GetModalLoopsCut(), 0) << c.answer;
  }
}

TEST_F(Scrolling, DetailsWithACloseButtonAnswerOkWhenClosedByIt) {
  m_Driver.Then([](MControl& window) {
    // With a single button there is nothing to refuse, so closing by it counts as agreement.
    EXPECT_EQ(ModalDriver::FindButtonByText(window, "Cancel"), nullptr);
  }).ClickText("Close");
  EXPECT_TRUE(MShowDetails(*m_Owner, MContent(MStringT<60>("log"), MSet<char>()), MStringT<60>(), 0, MContent(),
                           MContent()));
}

TEST(ViewerWithoutAScreen, StartsAtNoSizeInsteadOfDividingByTheScreen) {
  // No fixture runs here, so no screens are set and half the screen's size cannot serve as a
  // divisor. The viewer must still end with a size that is not negative and equals that of its
  // text.
  MControl parent;
  MViewer viewer(parent, MStringT<60>("viewer"), MContent(MStringT<60>("some text"), MSet<char>()), 1);
  EXPECT_GE(viewer.m_MinimalClientSize.x, 0);
  EXPECT_GE(viewer.m_MinimalClientSize.y, 0);
  EXPECT_EQ(viewer.GetStatic().m_MinimalClientSize, viewer.m_MinimalClientSize);
}

TEST(ScrollBar, ThePageStaysInsideTheRangeAndThePositionKeepsItThere) {
  // The first four numbers go into SetAll and the others are what the bar must show. The highest
  // position is maximum - page + 1, so 95 with a page of 10 in 0 to 100 becomes 91.
  struct Case {
    int minimum, maximum, position, page;
    int shownMaximum, shownPosition, shownPage;
    bool scrolls;
  } cases[] = {
      {0, 100, 50, 10, 100, 50, 10, true},
      {0, 100, 95, 10, 100, 91, 10, true},    // the page fits: the maximum is the last unit
      {0, 100, -5, 10, 100, 0, 10, true},
      {0, 100, 0, 500, 100, 0, 101, false},  // a page larger than the range's 101 units
      {0, 100, 0, 0, 100, 0, 1, true},       // at least 1
      {10, 5, 7, 3, 5, 10, 1, false},        // a reversed range is empty (kept as given)
      {INT32_MIN, INT32_MAX, 0, 10, INT32_MAX, 0, 10, true},
  };
  MControl parent;
  MScrollBar bar(parent, MStringT<60>("bar"), MOrientation::Vertical, 0, 100, 0, 10);
  for (const Case& c : cases) {
    // The same bar is used for all rows, so nothing may linger from the row before. The last row
    // spans all 32-bit values: its number of units does not fit an int, yet position 0 and page 10
    // must come through unchanged.
    bar.SetAll(c.minimum, c.maximum, c.position, c.page, 0);
    EXPECT_EQ(bar.GetMaximum(), c.shownMaximum) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(bar.GetPosition(), c.shownPosition) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(bar.GetPage(), c.shownPage) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(bar.CanScroll(), c.scrolls) << c.minimum << ".." << c.maximum;
  }
}
