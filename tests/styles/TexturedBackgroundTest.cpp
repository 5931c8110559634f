// The textured style's backgrounds: which state painter draws a control at which alpha, the
// composed check boxes, scroll bars, trackers and knobs, the window grip, splitters, and the
// inversion a control takes before it paints; into a drawer that records its calls.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MStatic.h"
#include "params/MValue.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"
#include "styles/StyleRecorder.h"

namespace {

using namespace stylerecorder;
using ControlPainter = MTexturedStyle::ControlPainter;
// These are bit positions for State(), numbered alongside the recorder header's kEnabledBit (0)
// and kClickedBit (3).
constexpr int kFocusedBit = 1, kHighlightedBit = 2;

// The range is fixed at 0 to 10, so the style's normalised reading of Value(2.5) is 0.25.
MValue* Value(double v) { return new MValueDouble(MTypeStorage<double, double>(v), 0.0, 10.0); }

// Answers a chosen shape colour for one control (the scroll bars' parent).
class ShapeStyle : public MTexturedStyle {
 public:
  // Only the Shape colour of the one chosen control is replaced; every other query goes to the
  // textured style, so the rest of the painting keeps its real colours.
  MColor GetColor(MStdColor::Enum colour, MControl* control, MControlState::Set state) override {
    // The null check matters because m_Special is null by default: without it, a query that names
    // no control would match and get m_SpecialShape.
    if (control && control == m_Special && colour == MStdColor::Shape) return m_SpecialShape;
    return MTexturedStyle::GetColor(colour, control, state);
  }
  // Compared by address only. A test points it at a control before painting, as the style asks for
  // the colour while it paints.
  MControl* m_Special = nullptr;
  MColor m_SpecialShape;
};

// Loads a small pack into a real textured style and paints controls of a parentless window into a
// Recorder. Tests recognise a painter by the address of the bitmap it drew. Elements that name the
// same picture may share one bitmap, so painters that a test has to tell apart need different
// pictures; each size therefore has its own resource.
class TexturedBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    stylepack::Pack pack = stylepack::WithFonts();
    pack.Add("w4h4", stylepack::Tga(4, 4, 200, 100, 50, 255));
    pack.Add("w8h8", stylepack::Tga(8, 8, 200, 100, 50, 255));
    pack.Add("w9h9", stylepack::Tga(9, 9, 200, 100, 50, 255));
    pack.Add("w13h13", stylepack::Tga(13, 13, 200, 100, 50, 255));
    pack.Add("w20h10", stylepack::Tga(20, 10, 200, 100, 50, 255));
    pack.m_Definition += Parse(R"(<mstyle>
        <window><image borderx="10" bordery="12" linewidth="4"><normal><image id="w20h10"/></normal></image></window>
        <button><image Disabledalpha="77" ClickedHLalpha="88" FocusedHLalpha="99" HLalpha="111" Clickedalpha="122">
          <normal><image id="w4h4"/></normal><clicked><image id="w8h8"/></clicked><hl><image id="w13h13"/></hl>
        </image></button>
        <checkbox><image borderx="1"><normal><image id="w20h10"/></normal></image>
          <on><normal><image id="w13h13"/></normal></on></checkbox>
        <radiobutton><image borderx="3"><normal><image id="w20h10"/></normal></image>
          <on><normal><image id="w9h9"/></normal></on><off><normal><image id="w4h4"/></normal></off></radiobutton>
        <hscrollbar><image><normal><image id="w4h4"/></normal></image><locator><normal><image id="w8h8"/></normal></locator>
          <imagedark><normal><image id="w9h9"/></normal></imagedark>
          <locatordark><normal><image id="w13h13"/></normal></locatordark></hscrollbar>
        <knobincontrol enabled="1"/>
        <splitter><vimage><normal><image id="w4h4"/></normal><clicked><image id="w8h8"/></clicked></vimage>
          <himage><normal><image id="w13h13"/></normal></himage></splitter>
      </mstyle>)");
    // The library has to be set before Initialize, which loads the pictures from it, and the pack
    // has to be complete before Build.
    m_Style.SetResourceLibrary(*pack.Build());
    m_Style.Initialize(m_Module);
    m_Window = std::make_unique<MControl>(nullptr, Text("Window"));
    m_Window->m_Style = &m_Style;
    m_Window->m_Size = Point(400, 300);
  }
  // The window goes first, so that its controls are destroyed while the MWindows reference is
  // still held and m_Style, which it points to, still exists.
  void TearDown() override {
    m_Window.reset();
    MWindows::ReleaseReference();
  }

  StateControl& Make(MControlType::Enum type, Point size, MControl* parent = nullptr) {
    auto* control = new StateControl(parent ? *parent : *m_Window, type);
    control->m_Size = size;
    return *control;
  }
  // Gives the address in the form Recorder::Blit::image holds, so the two compare directly. The
  // state must have a picture of its own: m_Images[0] is read without a check.
  static const void* Image(ControlPainter& part, int state) { return &part.m_Painters[state].m_Images[0]->GetBitmap(); }

  MWindowsModule m_Module;
  ShapeStyle m_Style;
  std::unique_ptr<MControl> m_Window;
};

// Painter and alpha are chosen separately. A disabled button has no picture of its own, so the
// normal one is drawn, but at Disabledalpha, 77. Clicked and highlighted together draw the clicked
// picture at ClickedHLalpha, 88, not at the 122 of clicked alone. Plain enabled has no alpha in
// the pack and draws at 255.
TEST_F(TexturedBackground, StatesWithoutTheirOwnPainterUseAStandInAtTheStatesAlpha) {
  ControlPainter& button = m_Style.m_Buttons[0].m_Painter;
  struct Case {
    std::initializer_list<int> bits;
    int painter;  // the state painter expected to draw
    int alpha;
  } cases[] = {
      {{}, ControlPainter::kNormal, 77},                                         // disabled: normal
      {{kEnabledBit, kClickedBit, kHighlightedBit}, ControlPainter::kClicked, 88},  // clicked hl: clicked
      {{kEnabledBit, kFocusedBit, kHighlightedBit}, ControlPainter::kHighlighted, 99},  // focused hl: hl
      {{kEnabledBit, kClickedBit}, ControlPainter::kClicked, 122},
      {{kEnabledBit, kHighlightedBit}, ControlPainter::kHighlighted, 111},
      {{kEnabledBit}, ControlPainter::kNormal, 255},
  };
  for (const Case& c : cases) {
    StateControl& control = Make(MControlType::Button, Point(40, 20));
    control.m_State = State(c.bits);
    Recorder drawer;
    m_Style.PaintBackground(control, drawer);
    ASSERT_EQ(drawer.m_Blits.size(), 1u);
    EXPECT_EQ(drawer.m_Blits[0].image, Image(button, c.painter)) << "painter " << c.painter;
    EXPECT_EQ(drawer.m_Blits[0].alpha, c.alpha);
    // Right and bottom are inclusive: a 40 x 20 control spans 0 to 39 and 0 to 19.
    EXPECT_EQ(drawer.m_Blits[0].target, Rect(0, 0, 39, 19));
  }
}

TEST_F(TexturedBackground, TrackersArePaintedWithTheirValuesOrTheMissingMark) {
  constexpr double none = MTexturedStyle::TrackerDescriptor::kNoValue;
  double first = 0, second = 0;
  auto* bare = new MTracker(*m_Window, Text("Bare"), nullptr, 0);
  // Both variables start at 0, so finding kNoValue afterwards shows that the call wrote them.
  MTexturedStyle::GetTrackerValues(*bare, first, second);
  EXPECT_EQ(first, none);
  EXPECT_EQ(second, none);

  auto* single = new MTracker(*m_Window, Text("Single"), Value(2.5), 1);
  // A single value is reported in second, with first marked as missing; code that reads only first
  // would take this tracker for an empty one.
  MTexturedStyle::GetTrackerValues(*single, first, second);
  EXPECT_EQ(first, none);
  EXPECT_DOUBLE_EQ(second, 0.25);

  auto* interval = new MTracker(*m_Window, Text("Interval"), Value(2), 1, Value(6), 1);
  // With two values, first is the lower end and second the upper: 2 and 6 out of 10 give 0.2 and
  // 0.6.
  MTexturedStyle::GetTrackerValues(*interval, first, second);
  EXPECT_DOUBLE_EQ(first, 0.2);
  EXPECT_DOUBLE_EQ(second, 0.6);

  // Every tracker and the progress bar paint through their descriptors without trouble.
  auto* bar = new MProgressBar(*m_Window, Text("Bar"), 0, 200, 50);
  for (MControl* control : std::initializer_list<MControl*>{bare, single, interval, bar}) {
    control->m_Size = Point(120, 20);
    Recorder drawer;
    m_Style.PaintBackground(*control, drawer);
  }
}

// The pair is chosen by the shape colour of the bar's parent, and the two cases sit on either side
// of the threshold: grey 0x7F takes the dark pair, 0x80 the normal one.
TEST_F(TexturedBackground, ScrollBarsOnADarkParentTakeTheDarkPairAndTheLocatorTheBarsAxis) {
  MTexturedStyle::ScrollBarDescriptor& descriptor = m_Style.m_ScrollBars[0];
  // The x and y components differ on purpose, so that the locator's position reveals which axis
  // the style used.
  descriptor.m_ArrowSize = Point(10, 30);
  descriptor.m_MinimalLocatorSize = Point(20, 40);
  struct Case {
    MColor shape;
    bool dark;
  } cases[] = {
      {MColor(0x7F, 0x7F, 0x7F, 0xFF), true},
      {MColor(0x80, 0x80, 0x80, 0xFF), false},
  };
  for (const Case& c : cases) {
    MControl& parent = Make(MControlType::Panel, Point(300, 100));
    m_Style.m_Special = &parent;
    m_Style.m_SpecialShape = c.shape;
    auto* bar = new MScrollBar(parent, Text("Bar"), MOrientation::Horizontal, 0, 99, 10, 40);
    bar->m_Size = Point(200, 12);
    Recorder drawer;
    m_Style.PaintBackground(*bar, drawer);
    ASSERT_EQ(drawer.m_Blits.size(), 2u);
    // The order of the blits is part of the check: the bar first, then the locator over it.
    EXPECT_EQ(drawer.m_Blits[0].image, Image(c.dark ? descriptor.m_DarkBar : descriptor.m_Bar, 0));
    EXPECT_EQ(drawer.m_Blits[1].image, Image(c.dark ? descriptor.m_DarkLocator : descriptor.m_Locator, 0));
    // The locator as the bar places it with the x components.
    const Rect drawn = drawer.m_Blits[1].target;
    // This overwrites the locator's start and end held by the bar, which is why the painted
    // rectangle was copied first. 10 and 20 are the x components of the arrow and minimal locator
    // sizes.
    bar->CalculateLocatorPosition(10, 20);
    EXPECT_EQ(drawn, Rect(bar->GetLocatorStart(), 0, bar->GetLocatorEnd(), 11));
    bar->CalculateLocatorPosition(30, 40);
    EXPECT_NE(drawn, Rect(bar->GetLocatorStart(), 0, bar->GetLocatorEnd(), 11)) << "not the y components";
  }
  // Without a parent: the normal pair.
  MControl lone(nullptr, Text("Lone"));
  // Only the control type says scroll bar here; the object is a plain MControl, and a single blit,
  // the bar without a locator, is expected.
  lone.m_ControlType = MControlType::HScrollBar;
  lone.m_Style = &m_Style;
  lone.m_Size = Point(100, 12);
  Recorder drawer;
  m_Style.PaintBackground(lone, drawer);
  ASSERT_EQ(drawer.m_Blits.size(), 1u);
  EXPECT_EQ(drawer.m_Blits[0].image, Image(descriptor.m_Bar, 0));
  m_Style.m_Special = nullptr;
}

// The mark's left edge is (W - mark width + 2 x bx + 1) / 2 in whole numbers: (13 - 9 + 6 + 1) / 2
// = 5. With the check box's border of 1 it would be 3, and with the radio mark's own width as W
// also 3, so the expected 5 needs both the right width and the right border.
TEST_F(TexturedBackground, ARadioMarkIsCentredOnTheWidthOfTheCheckBoxesOnMark) {
  auto* radio = new MCheckBox(*m_Window, Text("Radio"), MContent(), MTypeStorage<char, char>(char(1)));
  radio->m_RadioButton = true;
  radio->m_Size = Point(60, 20);
  Recorder drawer;
  m_Style.PaintBackground(*radio, drawer);
  ASSERT_EQ(drawer.m_Blits.size(), 2u);
  EXPECT_EQ(drawer.m_Blits[0].image, Image(m_Style.m_CheckBoxes[1].m_Box, 0)) << "the radio button's own box";
  EXPECT_EQ(drawer.m_Blits[1].image, Image(m_Style.m_CheckBoxes[1].m_Checked, 0));
  // W = 13 (the check box's "on"), bx = 3 (the radio image), a 9 x 9 mark, 20 high.
  EXPECT_EQ(drawer.m_Blits[1].target, Rect(5, 5, 13, 13));

  radio->SetCheck(char(0));
  // A fresh recorder keeps the indices at 0 for the box and 1 for the mark.
  Recorder off;
  m_Style.PaintBackground(*radio, off);
  ASSERT_EQ(off.m_Blits.size(), 2u);
  EXPECT_EQ(off.m_Blits[1].image, Image(m_Style.m_CheckBoxes[1].m_Unchecked, 0));
  EXPECT_EQ(off.m_Blits[1].target, Rect(8, 8, 11, 11)) << "(13 - 4 + 2 x 3 + 1) / 2, (20 - 4) / 2";
}

// In the descriptor tables index 0 stands for rotators and 1 for knobs. The pack enables only
// knobincontrol, so a knob whose parent is of type Control gets the in-container descriptor, while
// one in a panel gets the ordinary one.
TEST_F(TexturedBackground, KnobVariantsSplitterGripsAndTheWindowGrip) {
  StateControl& panel = Make(MControlType::Panel, Point(100, 100));
  StateControl& control = Make(MControlType::Control, Point(100, 100));
  auto* inControl = new MKnob(control, Text("InControl"), nullptr, 0);
  auto* inPanel = new MKnob(panel, Text("InPanel"), nullptr, 0);
  EXPECT_EQ(&m_Style.GetRotatorDescriptor(*inControl), &m_Style.m_RotatorsInContainer[1][0]);
  EXPECT_EQ(&m_Style.GetRotatorDescriptor(*inPanel), &m_Style.m_Rotators[1]);
  auto* rotator = new MRotator(control, Text("Rotator"), nullptr, 0);
  EXPECT_EQ(&m_Style.GetRotatorDescriptor(*rotator), &m_Style.m_Rotators[0]) << "no rotator variant is enabled";

  StateControl& splitter = Make(MControlType::Empty, Point(10, 100));
  Recorder drawer;
  // The last argument selects the painter: 1 draws the clicked picture, 0 the normal one. All
  // three calls share one recorder, so the blits are checked in call order.
  m_Style.PaintSplitter(splitter, drawer, Rect(0, 0, 4, 99), MOrientation::Vertical, 1);
  m_Style.PaintSplitter(splitter, drawer, Rect(0, 0, 4, 99), MOrientation::Vertical, 0);
  m_Style.PaintSplitter(splitter, drawer, Rect(0, 0, 99, 4), MOrientation::Horizontal, 0);
  ASSERT_EQ(drawer.m_Blits.size(), 3u);
  EXPECT_EQ(drawer.m_Blits[0].image, Image(m_Style.m_SplitterVImage, ControlPainter::kClicked));
  EXPECT_EQ(drawer.m_Blits[1].image, Image(m_Style.m_SplitterVImage, ControlPainter::kNormal));
  EXPECT_EQ(drawer.m_Blits[2].image, Image(m_Style.m_SplitterHImage, ControlPainter::kNormal));

  // A resizable top-level window: borders 10 and 12, line width 4: the grip reaches 15
  // pixels in from the corner; a window that cannot be resized has none.
  MControl window(nullptr, Text("Dialog"));
  window.m_Style = &m_Style;
  window.m_ControlType = MControlType::Window;
  window.m_Size = Point(200, 100);
  window.SetControlFlag(MControlFlag::kResizableX, false);
  window.SetControlFlag(MControlFlag::kResizableY, false);
  Recorder plain;
  m_Style.PaintBackground(window, plain);
  EXPECT_TRUE(plain.m_Triangles.empty());
  // One resizable direction is enough for the grip; the Y flag stays off.
  window.SetControlFlag(MControlFlag::kResizableX, true);
  Recorder grip;
  m_Style.PaintBackground(window, grip);
  ASSERT_EQ(grip.m_Triangles.size(), 1u);
  const Recorder::Triangle& t = grip.m_Triangles[0];
  // The last pixel of a 200 x 100 window is (199, 99). The right angle lies 5 pixels in from it at
  // (194, 94), and the legs run 10 pixels left to (184, 94) and up to (194, 84).
  EXPECT_EQ(t.a, Point(199 - 15, 99 - 5));
  EXPECT_EQ(t.b, Point(199 - 5, 99 - 5));
  EXPECT_EQ(t.c, Point(199 - 5, 99 - 15));
  EXPECT_EQ(t.colour, MColor(0, 0, 0, 255));
  EXPECT_EQ(t.op, MColorOp::AlphaBlend);
}

// PreparePainting decides the inversion flag before a control is painted: a label copies its
// parent's, a caption panel is left alone, and a control without a parent loses it.
TEST_F(TexturedBackground, ControlsWithoutADecidingPainterFollowTheirParentsInversion) {
  StateControl& parent = Make(MControlType::Panel, Point(100, 100));
  StateControl& label = Make(MControlType::Static, Point(50, 20), &parent);
  for (bool inverted : {true, false}) {
    parent.SetControlFlag(MControlFlag::kColorInversion, inverted);
    // The label starts with the opposite of its parent's flag, so the check passes only if
    // PreparePainting really changes it, in both directions.
    label.SetControlFlag(MControlFlag::kColorInversion, !inverted);
    m_Style.PreparePainting(label);
    EXPECT_EQ(label.HasControlFlag(MControlFlag::kColorInversion), inverted);
  }
  // A caption panel keeps its own.
  parent.SetControlFlag(MControlFlag::kColorInversion, true);
  label.SetControlFlag(MControlFlag::kCaptionPanel, true);
  // Parent and label differ again, so a copied flag would show up as true.
  label.SetControlFlag(MControlFlag::kColorInversion, false);
  m_Style.PreparePainting(label);
  EXPECT_FALSE(label.HasControlFlag(MControlFlag::kColorInversion));

  // Without a parent the flag is cleared.
  MControl lone(nullptr, Text("Lone"));
  lone.m_ControlType = MControlType::Static;
  lone.m_Style = &m_Style;
  lone.SetControlFlag(MControlFlag::kColorInversion, true);
  m_Style.PreparePainting(lone);
  EXPECT_FALSE(lone.HasControlFlag(MControlFlag::kColorInversion));
}

}  // namespace
