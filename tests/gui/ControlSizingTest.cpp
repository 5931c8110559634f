// Sizing, style and scale of controls: the minimal size computed bottom-up, windows that
// may not grow, plastic client-layout controls, re-initialisation after a change of style,
// a change of screen scale, the native window's geometry, the change queue and the pointer
// leaving a branch. A configurable style (the plain one unless told otherwise), a window
// system and a renderer record what the controls ask of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/core/MRenderer.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"

namespace {

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Turns an ID or message into a plain string for the logs; the bytes are copied while the local
// buffer still holds them.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

using Log = std::vector<std::string>;
using Size = MVector2DT<int>;

// The plain style until told otherwise: scale multiplies the style units, frame is added
// around a client area. Records the controls it initialises and forgets.
struct TestStyle : MPlainStyle {
  // InitControl and DestroyControl log the ID and do not call the base. The order of the entries
  // is the order in which controls were visited, which several tests compare in full.
  void InitControl(MControl& control) override { initialized.push_back(Text(control.GetID())); }
  void DestroyControl(MControl& control) override { destroyed.push_back(Text(control.GetID())); }
  // Notes the client size it is asked about before adding the frame, so a test can check the unit
  // conversion and the frame separately: 100 units at scale 2 arrive as 200 and leave as 204 with
  // a frame of 4.
  MVector2DT<int> ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int) override {
    clients[Text(control.GetID())] = clientSize;
    return clientSize + frame;
  }
  MVector2DT<int32_t> GetDefaultLayoutBorder(MControl&) override { return layoutBorder; }
  MVector2DT<int> GetCollapsedControlSize(MControl&) override { return collapsed; }
  int ConvertStandardX(int value) override { return value * scale; }
  int ConvertStandardY(int value) override { return value * scale; }

  int scale = 1;
  Size frame;
  Size collapsed;
  MVector2DT<int32_t> layoutBorder;
  Log initialized;
  Log destroyed;
  std::map<std::string, Size> clients;  // the last minimal client size per control
};

struct TestRenderer : MRenderer {
  void DestroyControl(MControl& control) override { destroyed.push_back(Text(control.GetID())); }
  Log destroyed;
};

// Answers with the rectangle, pointer and buttons it is given and logs the notifications.
struct TestWindowSystem : MWindowSystem {
  // Position, pointer and buttons are whatever the test last stored here, so the tests move the
  // native window or the mouse by changing a field.
  MRectT<int> GetPositionAndSize(MControl&) override { return rect; }
  MVector2DT<int> GetWindowMouseCursorPos(MControl&) override { return pointer; }
  uint8_t GetButtons() override { return buttons; }
  void ProcessMouseEnterLeave(MControl& window, char enter) override {
    log.push_back("enter/leave " + Text(window.GetID()) + " " + std::to_string(int(enter)));
  }
  void PrepareChangeStyle(MControl& window) override { log.push_back("prepare style " + Text(window.GetID())); }

  MRectT<int> rect;
  MVector2DT<int> pointer;
  uint8_t buttons = 0;
  Log log;
};

// Adds fixed needs to the minimal-size accumulators and answers a fixed resizability.
struct FixedLayout : MLayout {
  explicit FixedLayout(MControl& owner) : MLayout(owner) {}
  // Shows how the accumulators are meant to be used by several layouts in turn: used space and
  // margins are added up, while the remaining space is raised to the largest single need. The
  // caller then combines them, here for the width as 10 used plus 20 remaining, less the margins 1
  // and 3 where nothing else fills the area.
  void GetMinSize(MControl&, int& usedX, int& usedY, int& remainingX, int& remainingY, int& left, int& top,
                  int& right, int& bottom) override {
    usedX += 10;
    usedY += 5;
    remainingX = std::max(remainingX, 20);
    remainingY = std::max(remainingY, 30);
    left += 1;
    top += 2;
    right += 3;
    bottom += 4;
  }
  // Bit 1 stands for a width that may change and bit 2 for a height, so 3 means both and 0 a fixed
  // size.
  char DetectResizability() override { return resizability; }
  char resizability = 0;
};

// A control that records its pointer-left events and size changes, and answers a chosen
// resizability and plastic rule (a fixed client area, 0: the base's).
struct Probe : MControl {
  Probe(MControl& parent, const char* id) : MControl(parent, Str(id)) {}
  int Event(const MSystemEventParams& e) override {
    // An entry holds the receiver, the kind of event, the control named in the event, the pointer
    // and the key state. "Leaf 12 W 0,0 0" thus means that Leaf got event 12 for W at (0, 0) with
    // no button or key.
    events.push_back(Text(GetID()) + " " + std::to_string(e.m_Kind) + " " + Text(e.m_Control->GetID()) + " " +
                     std::to_string(e.m_X) + "," + std::to_string(e.m_Y) + " " + std::to_string(e.m_KeyState));
    return 0;
  }
  void AfterChangeSize(MVector2DT<int> before, MVector2DT<int> after) override {
    changes.push_back({before, after});
  }
  int DetectResizability() override { return resizability < 0 ? MControl::DetectResizability() : resizability; }
  int GetPlasticClientSize(char vertical, int size) override {
    plasticWhileAsked = HasControlFlag(MControlFlag::kPlastic);
    if (area == 0) return MControl::GetPlasticClientSize(vertical, size);
    // Division rounded up, so the area is never too small: area 1200 at size 40 gives 30, area
    // 1201 would give 31. The size must not be 0.
    return (area + size - 1) / size;  // the other extent of a client area of at least area
  }
  int resizability = -1;  // -1: the base's answer
  int area = 0;
  bool plasticWhileAsked = false;
  std::vector<std::pair<Size, Size>> changes;
  // Shared by all probes, so the order of events across several controls can be compared. SetUp
  // empties it, as it would otherwise carry entries from one test into the next.
  static Log events;
};
Log Probe::events;

struct ChangeCounter : MEventTarget {
  void OnChange(MOnNotifyParams& params) { senders.push_back(params.GetControl()); }
  std::vector<MControl*> senders;
};

class ControlSizing : public ::testing::Test {
 protected:
  // The window system is set first, then the style, and both are in place before a test creates a
  // window.
  void SetUp() override {
    MWindows::Instance->SetWindowSystem(&m_System);
    m_Module.SetDefaultStyle(&m_Style);
    Probe::events.clear();
  }
  void TearDown() override {
    // The event queue is global. Whatever a test left in it is run while the window system is
    // still set, so that nothing reaches the next test.
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->SetWindowSystem(nullptr);
  }
  // Its state file stays out of it: hiding a window elsewhere writes one.
  Probe* NewWindow(const char* id) {
    Probe* window = new Probe(m_Module.GetRootControl(), id);
    window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    return window;
  }

  // The window system and the style stand before the module, so they are destroyed after it and
  // the pointers given away in SetUp stay valid until the module has gone.
  TestWindowSystem m_System;
  TestStyle m_Style;
  MWindowsModule m_Module;
};

// One control is measured again and again while hints are added, so each step starts from the
// sizes the previous one left. The size normally grows to the minimal size but does not shrink to
// it.
TEST_F(ControlSizing, MinimalSizeFromNothingAndFromHints) {
  Probe* window = NewWindow("W");
  auto* lone = new Probe(*window, "Lone");
  lone->m_Size = Size(50, 60);
  lone->DetectMinimalSize();
  EXPECT_EQ(lone->m_MinimalSize, Size(0, 0));
  EXPECT_EQ(lone->m_Size, Size(50, 60)) << "a larger size stays";
  EXPECT_EQ(m_Style.initialized, (Log{"Lone"})) << "the style prepares the control first";

  m_Style.scale = 2;
  m_Style.frame = Size(4, 6);
  // At scale 2 the hint becomes 200 x 0, and the frame (4, 6) makes it 204 x 6. The old width of
  // 50 is raised to 204, while the height of 60 is already larger than 6 and stays.
  lone->m_MinimalClientSize = Size(100, 0);
  lone->DetectMinimalSize();
  EXPECT_EQ(m_Style.clients["Lone"], Size(200, 0)) << "style units are converted";
  EXPECT_EQ(lone->m_MinimalSize, Size(204, 6)) << "the style adds its frame";
  EXPECT_EQ(lone->m_Size, Size(204, 60));

  // 30 units become 60 and cut the minimal width of 204 to exactly 60, with no frame added on top.
  // The largest int leaves the height without a limit.
  lone->m_MaximalClientSize = Size(30, 2147483647);
  lone->DetectMinimalSize();
  EXPECT_EQ(lone->m_MinimalSize, Size(60, 6)) << "the converted maximal client size bounds the width";

  // With these two flags the size may shrink as well: the height falls from 60 to 6.
  lone->SetControlFlag(MControlFlag::kSizeEqualsMinimalWidth, true);
  lone->SetControlFlag(MControlFlag::kSizeEqualsMinimalHeight, true);
  lone->DetectMinimalSize();
  EXPECT_EQ(lone->m_Size, Size(60, 6)) << "flags 28 and 29 make the size the minimal size";

  lone->m_Size = Size(500, 500);
  // The minimal size is still computed as 60 x 6, but now it goes into the layout ratio instead of
  // the size.
  lone->SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
  lone->SetControlFlag(MControlFlag::kLayoutRatioFollowsMinimalSize, true);
  lone->DetectMinimalSize();
  EXPECT_EQ(lone->m_Size, Size(500, 500)) << "without flag 30 the size is left alone";
  EXPECT_EQ(lone->m_LayoutRatio, MVector2DT<int32_t>(60, 6));
  delete window;
}

// A placed sub-control needs its position plus its size. The panel's children get far larger
// positions wherever they must not count, so a wrongly included one would show at once in the
// result.
TEST_F(ControlSizing, PlacedSubControlsAndLayouts) {
  Probe* window = NewWindow("W");
  auto* panel = new Probe(*window, "Panel");
  auto* placed = new Probe(*panel, "Placed");
  placed->m_Position = Size(10, 20);
  placed->m_Size = Size(30, 40);
  auto* overlay = new Probe(*panel, "Overlay");
  overlay->m_Position = Size(100, 100);
  overlay->m_Size = Size(10, 10);
  overlay->SetControlFlag(MControlFlag::kOverlayControl, true);
  auto* hidden = new Probe(*panel, "Hidden");
  hidden->m_Position = Size(300, 300);
  hidden->m_Size = Size(10, 10);
  hidden->SetVisible(0);
  auto* client = new Probe(*panel, "Client");
  client->m_Position = Size(200, 200);
  client->m_Size = Size(5, 5);
  panel->SetClientLayout(client);

  panel->DetectMinimalSize();
  // 10 + 30 and 20 + 40. With the overlay it would be 110 x 110, with the hidden control 310 x 310
  // and with the client-layout control 205 x 205.
  EXPECT_EQ(panel->m_MinimalSize, Size(40, 60)) << "only the visible placed sub-control counts";
  EXPECT_EQ(m_Style.initialized, (Log{"Panel", "Placed", "Overlay", "Hidden", "Client"})) << "children after the control";

  // The client-layout control's minimal size and border take part through the layouts.
  client->m_MinimalClientSize = Size(50, 70);
  client->m_LayoutBorder = MVector2DT<int32_t>(2, 3);
  panel->DetectMinimalSize();
  EXPECT_EQ(client->m_EffectiveLayoutBorder, MVector2DT<int32_t>(2, 3));
  // The border counts on both sides: 50 + 2 x 2 = 54 and 70 + 2 x 3 = 76. Both exceed the 40 x 60
  // of the placed control, so the larger need decides.
  EXPECT_EQ(panel->m_MinimalSize, Size(54, 76));
  m_Style.layoutBorder = MVector2DT<int32_t>(5, 1);
  panel->DetectMinimalSize();
  EXPECT_EQ(client->m_EffectiveLayoutBorder, MVector2DT<int32_t>(5, 3)) << "the larger border per axis";
  // The effective border is now 5 across and 3 down, hence 50 + 2 x 5 = 60 and still 76.
  EXPECT_EQ(panel->m_MinimalSize, Size(60, 76));
  m_Style.layoutBorder = MVector2DT<int32_t>();
  // From here on the control is an ordinary child at (200, 200). Its height was raised to its
  // minimal 70, so it reaches down to row 270, which the next expectation uses.
  panel->SetClientLayout(nullptr);
  EXPECT_FALSE(client->HasControlFlag(MControlFlag::kIsClientLayoutControl));

  // Detection is switched off for the width alone. The stored 7 is kept even though the children
  // need far more, and the height is still computed.
  panel->SetControlFlag(MControlFlag::kDetectMinimalWidth, false);
  panel->m_MinimalSize = Size(7, 0);
  panel->m_Size = Size();
  panel->DetectMinimalSize();
  EXPECT_EQ(panel->m_MinimalSize, Size(7, 270)) << "the stored minimal width is kept";
  EXPECT_EQ(panel->m_Size, Size(7, 270)) << "the former client-layout control now counts as placed";
  panel->SetControlFlag(MControlFlag::kDetectMinimalWidth, true);

  // A layout's needs: its outer margins go when nothing else fills the client area.
  MControl* bare = new Probe(*window, "Bare");
  auto* layout = new FixedLayout(*bare);
  bare->DetectMinimalSize();
  // 26 x 29: the used space loses the margins on both sides, then the remaining need is added.
  EXPECT_EQ(bare->m_MinimalSize, Size(10 - 1 - 3 + 20, 5 - 2 - 4 + 30));
  auto* inside = new Probe(*bare, "Inside");
  inside->m_Size = Size(1, 1);
  bare->DetectMinimalSize();
  // 10 + 20 = 30 and 5 + 30 = 35, this time with the margins left in.
  EXPECT_EQ(bare->m_MinimalSize, Size(30, 35)) << "a placed sub-control keeps the margins";
  bare->SetControlFlag(MControlFlag::kLayoutsSizeControl, false);
  bare->DetectMinimalSize();
  EXPECT_EQ(bare->m_MinimalSize, Size(1, 1)) << "without flag 32 the layouts are not asked";

  // A sub-control that a layout places is that layout's need already: where the layout put
  // it does not count a second time (without the layouts asked, it counts where it lies).
  inside->SetVisible(0);
  auto* laidOut = new Probe(*bare, "LaidOut");
  laidOut->m_Size = Size(40, 50);
  // Registering marks the control as placed by the layout, so its own 40 x 50 drops out of the sum
  // and the result is 26 x 29 again. Inside was hidden first, because as a placed control it would
  // have kept the margins.
  layout->RegisterControl(*laidOut);
  bare->SetControlFlag(MControlFlag::kLayoutsSizeControl, true);
  bare->DetectMinimalSize();
  EXPECT_EQ(bare->m_MinimalSize, Size(10 - 1 - 3 + 20, 5 - 2 - 4 + 30));
  // Once the layouts are not asked, nobody else accounts for the control and it has to count where
  // it lies: 40 x 50 at (0, 0).
  bare->SetControlFlag(MControlFlag::kLayoutsSizeControl, false);
  bare->DetectMinimalSize();
  EXPECT_EQ(bare->m_MinimalSize, Size(40, 50));
  delete window;
}

// The child makes the minimal size 40 x 60 in every case. A direction that may not change falls
// back to it from the window's 300 x 200, unless the window keeps its size or the fitting is
// switched off.
TEST_F(ControlSizing, WindowsThatMayNotGrowTakeTheirMinimalSize) {
  struct Case {
    int resizability;
    bool keepWindowSize;
    bool fitFixed;
    Size expected;
  };
  // A resizability of 1 keeps the width of 300 and reduces the height to 60, 2 does the reverse
  // and 3 keeps both. The last two rows have resizability 0, yet a flag keeps the size.
  const Case cases[] = {
      {0, false, true, Size(40, 60)},  {1, false, true, Size(300, 60)}, {2, false, true, Size(40, 200)},
      {3, false, true, Size(300, 200)}, {0, true, true, Size(300, 200)}, {0, false, false, Size(300, 200)},
  };
  for (const Case& c : cases) {
    Probe* window = NewWindow("W");
    auto* child = new Probe(*window, "Child");
    child->m_Size = Size(40, 60);
    window->m_Size = Size(300, 200);
    window->resizability = c.resizability;
    window->SetControlFlag(MControlFlag::kKeepWindowSize, c.keepWindowSize);
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, c.fitFixed);
    window->DetectMinimalSize();
    EXPECT_EQ(window->m_MinimalSize, Size(40, 60));
    EXPECT_EQ(window->m_Size, c.expected) << c.resizability << " " << c.keepWindowSize << " " << c.fitFixed;
    delete window;
  }

  // The base answer: the visible client-layout control's, with the layouts' added.
  Probe* window = NewWindow("W");
  auto* client = new Probe(*window, "Client");
  window->SetClientLayout(client);
  auto* layout = new FixedLayout(*window);
  // The two answers complement each other: a width that may change from the control and a height
  // from the layout make 3. The next step shows that a layout answering 0 does not take anything
  // away.
  client->resizability = 1;
  layout->resizability = 2;
  EXPECT_EQ(window->DetectResizability(), 3);
  client->resizability = 3;
  layout->resizability = 0;
  EXPECT_EQ(window->DetectResizability(), 3);
  client->SetVisible(0);
  EXPECT_EQ(window->DetectResizability(), 0) << "a hidden client-layout control is not asked";
  delete window;
}

// A plastic control's two extents depend on each other. The search tries the minimal width with
// the height that follows from it and the minimal height with its width, and takes the candidate
// that goes less beyond the minimal size.
TEST_F(ControlSizing, PlasticClientLayoutControlTakesTheSmallerExcess) {
  Probe* window = NewWindow("W");
  auto* panel = new Probe(*window, "Panel");
  auto* client = new Probe(*panel, "Client");
  panel->SetClientLayout(client);
  client->SetControlFlag(MControlFlag::kPlastic, true);
  panel->m_MinimalClientSize = Size(40, 10);
  // Written out instead of using a throw macro because the message is checked too. The area of 0
  // sends the probe to the base's rule, which throws.
  try {
    panel->DetectMinimalSize();
    ADD_FAILURE() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Service \"compute plastic control size\" is not implemented.");
  }

  struct Case {
    Size minimalClient;
    int area;
    Size expected;
  };
  // First row: width 40 needs 1200 / 40 = 30 rows, 20 more than the minimum of 10, while height 10
  // needs 120 columns, 80 more than 40. In the third row both candidates exceed by 20, and (20,
  // 40) is chosen.
  const Case cases[] = {
      {Size(40, 10), 1200, Size(40, 30)},  // width first: excess 20 against 80
      {Size(10, 40), 1200, Size(30, 40)},  // height first: excess 20 against 80
      {Size(20, 20), 800, Size(20, 40)},   // a tie takes the width-first candidate
  };
  // The border (2, 3) on both sides adds the (4, 6) found in the expectation.
  client->m_LayoutBorder = MVector2DT<int32_t>(2, 3);
  for (const Case& c : cases) {
    panel->m_MinimalClientSize = c.minimalClient;
    client->area = c.area;
    panel->DetectMinimalSize();
    EXPECT_EQ(panel->m_MinimalSize, c.expected + Size(4, 6)) << c.area;
  }

  // A control that adapts itself and cannot compute its rule fails, and is plastic only
  // while it asks (the search itself: VisibilitySizingTest).
  auto* adapting = new Probe(*window, "Adapting");
  adapting->SetControlFlag(MControlFlag::kPlasticAdaptsSize, true);
  adapting->m_MinimalClientSize = Size(40, 0);
  adapting->area = 0;
  EXPECT_THROW(adapting->DetectMinimalSize(), MException);
  // The flag is set just for the time of the question. It has to be taken back on the way out
  // through an exception as well, or the control would stay plastic for good.
  EXPECT_FALSE(adapting->HasControlFlag(MControlFlag::kPlastic)) << "also after a failure";
  delete window;
}

// Scales by the ratio of the new to the old factor. From 2.0 to 1.0 the halves are cut off: 101
// becomes 50 and 51 becomes 25.
TEST_F(ControlSizing, ScaleChangeRescalesTheEffectiveSize) {
  struct Case {
    double from, to;
    Size expected;
  };
  const Case cases[] = {{1.0, 2.0, Size(202, 102)}, {2.0, 1.0, Size(50, 25)}};
  Probe* window = NewWindow("W");
  for (const Case& c : cases) {
    auto* control = new Probe(*window, "Scaled");
    control->m_Size = Size(101, 51);
    control->DPIChanged(c.from, c.to);
    EXPECT_EQ(control->m_Size, c.expected) << c.from << " to " << c.to;
    // The size event has to come once, with the complete sizes before and after, and not once per
    // direction.
    ASSERT_EQ(control->changes.size(), 1u);
    EXPECT_EQ(control->changes[0].first, Size(101, 51));
    EXPECT_EQ(control->changes[0].second, c.expected);
    delete control;
  }

  // A collapsed control scales its effective size; its style's initialisation and the
  // hovered branch go first.
  auto* collapsed = new Probe(*window, "Collapsed");
  auto* hovered = new Probe(*collapsed, "Hovered");
  collapsed->m_HoverChild = hovered;
  collapsed->m_Size = Size(30, 80);
  collapsed->m_CollapsedSize = Size(40, 10);
  collapsed->m_Collapsed.Set(1);
  // Initialises the branch with the style, so that there is something for the scale change to
  // undo. The records are emptied afterwards to leave the scale change alone in them.
  collapsed->Initialize();
  collapsed->SetControlFlag(MControlFlag::kMinimalSizeValid, true);
  m_Style.destroyed.clear();
  Probe::events.clear();
  collapsed->DPIChanged(1.0, 2.0);
  // The stored size is taken from the collapsed one, (40, 10) doubled, and not from the old 30 x
  // 80.
  EXPECT_EQ(collapsed->m_Size, Size(80, 20));
  EXPECT_EQ(collapsed->changes[0].first, Size(40, 10));
  EXPECT_EQ(collapsed->changes[0].second, Size(80, 10)) << "the collapsed height stays";
  // The style forgets the branch from the parent down, whereas the pointer-left events two checks
  // below run from the deepest control up.
  EXPECT_EQ(m_Style.destroyed, (Log{"Collapsed", "Hovered"}));
  EXPECT_FALSE(hovered->HasControlFlag(MControlFlag::kStyleInitialized));
  EXPECT_FALSE(collapsed->HasControlFlag(MControlFlag::kMinimalSizeValid));
  EXPECT_EQ(collapsed->m_HoverChild, nullptr);
  EXPECT_EQ(Probe::events, (Log{"Hovered 12 W 0,0 0", "Collapsed 12 W 0,0 0"}));

  // A window with a native window takes its position from it.
  window->CreateSystemWindow(Str("W"), 0, Size(), Size(101, 51), nullptr, 0);
  window->m_Size = Size(101, 51);
  // The inclusive rectangle is 202 x 102, the doubled size, with its corner at (70, 80). The
  // window has to take over that corner as its position.
  m_System.rect = MRectT<int>(70, 80, 271, 181);
  window->DPIChanged(1.0, 2.0);
  EXPECT_EQ(window->m_Position, Size(70, 80));
  EXPECT_EQ(window->m_Size, Size(202, 102));
  delete window;
}

TEST_F(ControlSizing, StyleExchangeReinitialisesTheBranch) {
  // Lives until the end of the test, after both windows that point to it have been deleted.
  TestStyle other;
  Probe* window = NewWindow("W");
  window->m_Renderer = new TestRenderer;
  auto* shown = new Probe(*window, "Shown");
  auto* hidden = new Probe(*window, "Hidden");
  hidden->SetVisible(0);
  window->FirstInitialize();
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kMinimalSizeValid));
  EXPECT_TRUE(shown->HasControlFlag(MControlFlag::kStyleInitialized));
  EXPECT_FALSE(hidden->HasControlFlag(MControlFlag::kStyleInitialized)) << "hidden branches wait";

  // The slot is empty and the default style is in use. Setting that same style must neither fill
  // the slot nor start a re-initialisation.
  window->SetStyle(&m_Style);
  EXPECT_TRUE(m_Style.destroyed.empty()) << "the style in use changes nothing";
  EXPECT_EQ(window->m_Style, nullptr);

  hidden->Initialize();
  EXPECT_FALSE(hidden->HasControlFlag(MControlFlag::kStyleInitialized)) << "a hidden control is not re-initialised";
  // Called on a child this time, again with the style that is already in use, so the branch stays
  // initialised.
  shown->SetStyle(&m_Style);
  EXPECT_TRUE(m_Style.destroyed.empty());

  const int before = window->GetInitializeCount();
  window->SetStyle(&other);
  // Hidden is missing because it had not been initialised with the old style, so there was nothing
  // to release for it.
  EXPECT_EQ(m_Style.destroyed, (Log{"W", "Shown"})) << "once per initialised control";
  EXPECT_EQ(static_cast<TestRenderer*>(window->m_Renderer)->destroyed, (Log{"W", "Shown"}));
  EXPECT_EQ(window->m_Style, &other);
  // The first three entries come from detecting the minimal sizes, which includes hidden controls;
  // the last two come from the initialisation, which leaves them out.
  EXPECT_EQ(other.initialized, (Log{"W", "Shown", "Hidden", "W", "Shown"}))
      << "the minimal sizes are detected anew, then the shown controls are initialised";
  EXPECT_EQ(window->GetInitializeCount(), before + 1);
  EXPECT_TRUE(shown->HasControlFlag(MControlFlag::kStyleInitialized));

  // Copying the style slot of another window.
  Probe* plain = NewWindow("Plain");
  Probe* alsoPlain = NewWindow("AlsoPlain");
  plain->Initialize();
  m_Style.destroyed.clear();
  plain->SetStyle(alsoPlain);
  // The cast selects the overload that takes a control, since a bare nullptr would fit the one for
  // a style as well.
  plain->SetStyle(static_cast<MControl*>(nullptr));
  EXPECT_TRUE(m_Style.destroyed.empty()) << "both without a style: nothing happens";
  plain->m_Size = Size(90, 90);
  // Shown has no style of its own to give: the slot is looked up at its window, which was switched
  // to the other style above.
  plain->SetStyle(shown);
  EXPECT_EQ(m_Style.destroyed, (Log{"Plain"}));
  EXPECT_EQ(plain->m_Style, &other) << "the slot of the other control's window";
  EXPECT_EQ(plain->m_Size, Size(0, 0)) << "an uninitialised window detects its minimal size";

  // Preparing a window for a new style.
  plain->SetControlFlag(MControlFlag::kMinimalSizeValid, true);
  auto* client = new Probe(*plain, "Client");
  client->m_Size = Size(9, 9);
  plain->SetClientLayout(client);
  plain->CreateSystemWindow(Str("Plain"), 0, Size(), Size(), nullptr, 0);
  m_System.log.clear();
  plain->PrepareChangeStyle();
  EXPECT_EQ(m_System.log, (Log{"enter/leave Plain 0", "prepare style Plain"}));
  EXPECT_EQ(client->m_Size, Size(0, 0));
  EXPECT_FALSE(plain->HasControlFlag(MControlFlag::kMinimalSizeValid));
  delete alsoPlain;
  delete plain;
  delete window;
}

// A call only queues; the handlers run when the event processor does. Three calls are not merged
// into one, and without a handler there is no entry at all.
TEST_F(ControlSizing, ChangesQueueOncePerCall) {
  Probe* window = NewWindow("W");
  ChangeCounter counter;
  window->ExecuteOnChange();
  EXPECT_EQ(window->m_OnChange.GetPendingCount(), 0) << "nothing is queued without handlers";
  window->m_OnChange.Add(&counter, &ChangeCounter::OnChange);
  for (int i = 0; i < 3; ++i) window->ExecuteOnChange();
  EXPECT_EQ(window->m_OnChange.GetPendingCount(), 3);
  EXPECT_TRUE(counter.senders.empty());
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.senders, (std::vector<MControl*>{window, window, window}));
  delete window;
}

TEST_F(ControlSizing, PointerLeavesTheHoveredBranchDeepestFirst) {
  Probe* window = NewWindow("W");
  auto* panel = new Probe(*window, "Panel");
  auto* leaf = new Probe(*panel, "Leaf");
  // Builds the state of a pointer over the leaf: hover and capture links from the window down to
  // it and the inside flag on all three. It is needed twice, as leaving takes that state apart.
  auto hover = [&] {
    window->m_HoverChild = window->m_CaptureChild = panel;
    panel->m_HoverChild = panel->m_CaptureChild = leaf;
    for (MControl* control : {static_cast<MControl*>(window), static_cast<MControl*>(panel), static_cast<MControl*>(leaf)})
      control->SetControlFlag(MControlFlag::kPointerInside, true);
  };
  hover();
  // Started at the window, the leaving clears the whole path. Children come first, so a parent
  // hears of it when nothing below it is hovered any more.
  window->LetMouseLeave();
  EXPECT_EQ(Probe::events, (Log{"Leaf 12 W 0,0 0", "Panel 12 W 0,0 0", "W 12 W 0,0 0"})) << "zero without a native window";
  EXPECT_TRUE(m_System.log.empty());
  for (MControl* control : {static_cast<MControl*>(window), static_cast<MControl*>(panel), static_cast<MControl*>(leaf)}) {
    EXPECT_FALSE(control->HasControlFlag(MControlFlag::kPointerInside)) << Text(control->GetID());
    EXPECT_EQ(control->m_HoverChild, nullptr);
    EXPECT_EQ(control->m_CaptureChild, nullptr);
  }

  window->CreateSystemWindow(Str("W"), 0, Size(), Size(), nullptr, 0);
  m_System.pointer = Size(12, 34);
  // The buttons are passed on unchanged as the event's key state and appear as 65 in the log.
  m_System.buttons = MSystemEventParams::kLeftButton | MSystemEventParams::kShiftKey;
  hover();
  Probe::events.clear();
  // Started in the middle of the path. The panel and the leaf are left and the window's link to
  // them goes, but the window itself still contains the pointer and keeps its capture link.
  panel->LetMouseLeave();
  EXPECT_EQ(Probe::events, (Log{"Leaf 12 W 12,34 65", "Panel 12 W 12,34 65"}));
  EXPECT_TRUE(m_System.log.empty()) << "only the window tells the window system";
  EXPECT_EQ(window->m_HoverChild, nullptr) << "the parent's hover goes";
  EXPECT_EQ(window->m_CaptureChild, panel) << "the capture goes below the control only";
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kPointerInside));

  // A system-event handler that consumes the event keeps it from the control.
  struct Consumer : MEventTarget {
    // Replaces the kind of the event in place. The dispatcher runs this handler before the
    // control's own Event, finds the event consumed and goes no further.
    void OnEvent(MOnSystemEventParams& params) { params.m_Event->m_Kind = MSystemEventParams::kConsumed; }
  } consumer;
  leaf->m_OnSystemEvent.Add(&consumer, &Consumer::OnEvent);
  Probe::events.clear();
  m_System.log.clear();
  window->m_FocusedControl = window->m_FocusPathChild = leaf;
  // The panel and the leaf were left earlier and the hover link is empty, so the window alone
  // still has to be left. The focus links are cleared too, so they cannot point into a branch that
  // is about to change.
  window->PrepareStructuralChange();
  EXPECT_EQ(m_System.log, (Log{"enter/leave W 0"}));
  EXPECT_EQ(Probe::events, (Log{"W 12 W 12,34 65"}));
  EXPECT_EQ(window->m_FocusedControl, nullptr);
  EXPECT_EQ(window->m_FocusPathChild, nullptr);
  MSystemEventParams left;
  left.m_Kind = MSystemEventParams::kPointerLeft;
  // The answer 1 reports the event as handled, and the unchanged count shows that the leaf's own
  // Event was not called.
  EXPECT_EQ(leaf->EventDispatcher(left), 1);
  EXPECT_EQ(Probe::events.size(), 1u);
  delete window;
}

// Takes position and size from the native window's inclusive rectangle: (5, 6, 104, 25) means
// position (5, 6) and size 100 x 20. Without a native window the call has to leave the fields
// alone.
TEST_F(ControlSizing, NativeGeometryIsTakenOver) {
  Probe* window = NewWindow("W");
  m_System.rect = MRectT<int>(5, 6, 104, 25);
  window->UpdateWindowPositionAndSize(1);
  EXPECT_EQ(window->m_Position, Size(0, 0)) << "nothing without a native window";

  window->CreateSystemWindow(Str("W"), 0, Size(), Size(100, 20), nullptr, 0);
  window->m_MinimalSize = Size(150, 10);
  window->UpdateWindowPositionAndSize(0);
  EXPECT_EQ(window->m_Position, Size(5, 6));
  EXPECT_EQ(window->m_Size, Size(0, 0)) << "without takeSize only the position";
  window->UpdateWindowPositionAndSize(1);
  // The native width of 100 is raised to the minimal 150, and the height of 20 stays because it is
  // above 10.
  EXPECT_EQ(window->m_Size, Size(150, 20)) << "at least the minimal size";

  window->m_Collapsed.Set(1);
  m_Style.collapsed = Size(100, 20);
  window->SetControlFlag(MControlFlag::kMinimalSizeValid, true);
  window->FirstInitialize();
  const int before = window->GetInitializeCount();
  // Still 100 x 20, moved by (2, 2). As the collapsed window has this size already, taking the
  // position is enough.
  m_System.rect = MRectT<int>(7, 8, 106, 27);
  window->UpdateWindowPositionAndSize(1);
  EXPECT_EQ(window->m_Position, Size(7, 8));
  EXPECT_EQ(window->GetInitializeCount(), before) << "a collapsed size that is already native changes nothing else";
  // Now 120 x 30, which differs from the collapsed size and forces a new layout. The stored size
  // of 150 x 20 is not touched, as it belongs to the expanded window.
  m_System.rect = MRectT<int>(7, 8, 126, 37);
  window->UpdateWindowPositionAndSize(1);
  EXPECT_EQ(window->m_Size, Size(150, 20));
  EXPECT_EQ(window->GetInitializeCount(), before + 1) << "the window is laid out anew";
  EXPECT_EQ(window->m_CollapsedSize, Size(100, 20)) << "which takes the style's collapsed size again";
  delete window;
}

TEST_F(ControlSizing, AcceptedSizesRespectTheMinimalSize) {
  Probe* window = NewWindow("W");
  window->m_MinimalSize = Size(20, 30);
  window->m_Size = Size(50, 50);
  // One empty extent is enough to replace both: the result is 20 x 30 and the requested height of
  // 90 is dropped.
  window->AcceptResize(Size(0, 90));
  EXPECT_EQ(window->m_Size, Size(20, 30)) << "an empty extent asks for the minimal size";
  // With both extents above 0 each direction is limited on its own: 10 is raised to 20 and 90 is
  // accepted.
  window->AcceptResize(Size(10, 90));
  EXPECT_EQ(window->m_Size, Size(20, 90));
  window->m_Collapsed.Set(1);
  // The request is ignored as a whole, so the size for expanding the window again is not
  // overwritten by one meant for its collapsed form.
  window->AcceptResize(Size(70, 70));
  EXPECT_EQ(window->m_Size, Size(20, 90)) << "a collapsed window keeps its size";
  delete window;
}

}  // namespace
