// Drag and drop inside the GUI and files dropped on a window, fed by the headless window
// system: drops taken or refused, drops on another window, drags cancelled by a click or
// by their source going away, and where dropped files go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Point = MVector2DT<int>;
using E = MSystemEventParams;
using appkit::Button;
using appkit::EventKind;

// The string is built from the buffer's pointer and size, so no terminating zero is needed, and
// the copy outlives the temporary buffer.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A control that takes part in drags: as a source (a list box that starts dragging its text
// when the pointer moves with the left button held) and as a target.
struct DragControl : MControl {
  // The position is relative to the parent, so a nested control's window position is the sum along
  // its chain. Controls are created with a bare new and go away with their parent; the tests
  // delete just the windows.
  DragControl(MControl* parent, const char* id, Point position, Point size) : MControl(parent, MStringT<60>(id)) {
    m_Position = position;
    m_Size = size;
  }
  // A drag starts on the first move with the left button held. The check for a running drag keeps
  // later moves from starting it again. The press itself and all other events go to the base
  // class.
  int Event(const MSystemEventParams& e) override {
    if (e.m_Kind == E::kPointerMove && !dragText.empty() && HasControlFlag(MControlFlag::kLeftPressed) &&
        !MWindows::Instance->m_DragSource) {
      StartDragDrop(MStringT<60>(dragText.c_str()));
      return 1;
    }
    return MControl::Event(e);
  }
  // The call is recorded before it is answered, so a drop that is refused or passed on still shows
  // up in drops. With takes at 0 or 1 the answer is final here; a negative value lets the base
  // class ask the parent.
  char ProcessDrop(MControl& source, const MStringT<60>& text, Point position) override {
    drops.push_back(Drop{&source, Text(text), position});
    return takes < 0 ? MControl::ProcessDrop(source, text, position) : takes;
  }
  // Called on the source once a drop has been delivered, whether or not it was accepted. The
  // target is the control that was under the pointer, even when one of its ancestors took the
  // drop.
  void AfterDragDrop(MControl& target, const MStringT<60>& text, Point position, char accepted) override {
    ends.push_back(End{&target, Text(text), position, accepted});
  }
  // Unlike ProcessDrop, this records nothing when the base class answers. An entry in filesTaken
  // therefore means that this control answered for itself.
  int AcceptFiles(MStringList& files) override {
    if (filesAnswer < 0) return MControl::AcceptFiles(files);
    for (int i = 0; i < files.GetCount(); ++i) filesTaken.push_back(Text(files[i]));
    return filesAnswer;
  }
  // The control pointers in the records are only compared with known controls; they own nothing.
  struct Drop {
    MControl* source;
    std::string text;
    Point position;
  };
  struct End {
    MControl* target;
    std::string text;
    Point position;
    char accepted;
  };
  std::string dragText;
  int takes = -1;  // -1: the base's answer (the parent's)
  int filesAnswer = -1;
  std::vector<Drop> drops;
  std::vector<End> ends;
  std::vector<std::string> filesTaken;
};

class DragDrop : public ::testing::Test {
 protected:
  // The order matters: the reference comes before the first use of the instance, and the run loop
  // and the screen are in place before Initialize gets the window system. The module is created
  // last, on top of all of them.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module = std::make_unique<MWindowsModule>();
    m_Module->SetDefaultStyle(&m_Style);
  }
  void TearDown() override {
    // A failed ASSERT can leave a test in the middle of a drag, so the source is forgotten before
    // the module and its controls go. The rest undoes SetUp in reverse.
    MWindows::Instance->m_DragSource = nullptr;
    m_Module.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // A window of the module, laid out at its own size once opened.
  DragControl* NewWindow(Point size = {200, 100}) {
    auto* window = new DragControl(&m_Module->GetRootControl(), "Window", {0, 0}, size);
    // With sizing, centring and state saving switched off, a window keeps exactly the size and
    // place it is given. The fixed pointer coordinates in the tests depend on that.
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState,
                     MControlFlag::kResizableX, MControlFlag::kResizableY, MControlFlag::kFitFixedDimensions})
      window->SetControlFlag(flag, false);
    return window;
  }
  // Makes the window's native window at position (screen pixels) and lays the window out.
  void Open(DragControl& window, Point position) {
    // The native window gets the control's own size, which Mouse relies on when it flips y by the
    // window's height.
    window.CreateSystemWindow(MStringT<60>("Window"), 0, position, window.m_Size, nullptr, 0);
    window.FirstInitialize();
  }
  // The platform's mouse event at a window position (the view's y runs upwards).
  bool Mouse(DragControl& window, EventKind kind, Button button, Point p) {
    // In a window 100 high, a point at y 45 from the top is sent as 55 from the bottom.
    return m_System.InjectMouse(window, kind, button, p.x, window.m_Size.y - p.y);
  }
  // Presses the left button on the source and moves: the source starts its drag.
  void StartDrag(DragControl& window, Point at) {
    // Two events are needed because the press only sets the held state and the move starts the
    // drag. The two pixel step must stay inside the source.
    Mouse(window, EventKind::kButtonDown, Button::kLeft, at);
    Mouse(window, EventKind::kDragged, Button::kLeft, at + Point(2, 0));
  }
  // A list in a first window and a slot that takes drops in a second window beside it;
  // the list's "Item" is being dragged.
  struct TwoWindows {
    DragControl* first;
    DragControl* source;
    DragControl* second;
    DragControl* target;
  };
  // The windows are 200 wide and stand at x 0 and 400, so they do not overlap. The slot covers 50
  // to 90 by 20 to 60 in the second window. The caller has to delete both windows.
  TwoWindows StartDragBetweenTwoWindows() {
    DragControl* first = NewWindow();
    auto* source = new DragControl(first, "List", {10, 10}, {40, 60});
    source->dragText = "Item";
    DragControl* second = NewWindow();
    auto* target = new DragControl(second, "Slot", {50, 20}, {40, 40});
    target->takes = 1;
    Open(*first, {0, 0});
    Open(*second, {400, 0});
    StartDrag(*first, {20, 20});
    return {first, source, second, target};
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MPlainStyle m_Style;
  // Held by pointer so that it can be created after Initialize and destroyed before Finish.
  std::unique_ptr<MWindowsModule> m_Module;
};

TEST_F(DragDrop, TheDropTellsTheSourceWhetherTheTargetOrAnAncestorTookIt) {
  struct Case {
    int targetTakes, panelTakes;
    char accepted;
    bool panelAsked;
  };
  // In order: the slot takes the drop itself; it passes the drop on and the panel takes it; it
  // passes it on and the panel refuses; it refuses outright. In the last row the panel would
  // accept but is never asked, since 0 is an answer and only -1 moves on to the parent.
  const Case cases[] = {{1, 0, 1, false}, {-1, 1, 1, true}, {-1, 0, 0, true}, {0, 1, 0, false}};
  for (const Case& c : cases) {
    // Gives each row its own number in a failure message: 10, -9, -10 and 1.
    SCOPED_TRACE(c.targetTakes * 10 + c.panelTakes);
    DragControl* window = NewWindow();
    window->takes = 0;
    auto* source = new DragControl(window, "List", {10, 10}, {40, 60});
    source->dragText = "Preset 3";
    auto* panel = new DragControl(window, "Panel", {100, 10}, {80, 80});
    auto* target = new DragControl(panel, "Slot", {10, 20}, {30, 30});
    target->takes = c.targetTakes;
    panel->takes = c.panelTakes;
    Open(*window, {0, 0});

    StartDrag(*window, {20, 20});
    ASSERT_EQ(MWindows::Instance->m_DragSource, source);
    EXPECT_EQ(Text(MWindows::Instance->m_DragData), "Preset 3");
    EXPECT_EQ(window->m_CaptureChild, nullptr) << "the drag releases the capture";
    // Window point (125, 45) less the panel's (100, 10) is (25, 35), and less the slot's (10, 20)
    // is (15, 15). These are the positions expected below.
    Mouse(*window, EventKind::kDragged, Button::kLeft, {125, 45});
    target->SetControlFlag(MControlFlag::kLeftPressed, true);  // a press whose release never came
    Mouse(*window, EventKind::kButtonUp, Button::kLeft, {125, 45});

    EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr);
    ASSERT_EQ(target->drops.size(), 1u);
    EXPECT_EQ(target->drops[0].source, source);
    EXPECT_EQ(target->drops[0].position, Point(15, 15)) << "relative to the target";
    EXPECT_EQ(panel->drops.size(), c.panelAsked ? 1u : 0u);
    if (c.panelAsked) {
      EXPECT_EQ(panel->drops[0].position, Point(25, 35)) << "relative to the panel";
    }
    ASSERT_EQ(source->ends.size(), 1u);
    // The slot is reported even in the second row, where the panel took the drop; only the
    // accepted value tells the source of the panel's answer.
    EXPECT_EQ(source->ends[0].target, target);
    EXPECT_EQ(source->ends[0].text, "Preset 3");
    EXPECT_EQ(source->ends[0].position, Point(15, 15));
    EXPECT_EQ(source->ends[0].accepted, c.accepted);
    EXPECT_FALSE(source->HasControlFlag(MControlFlag::kLeftPressed));
    EXPECT_FALSE(target->HasControlFlag(MControlFlag::kLeftPressed));
    EXPECT_EQ(panel->m_CaptureChild, nullptr);
    EXPECT_EQ(window->m_CaptureChild, nullptr);
    delete window;
  }
}

TEST_F(DragDrop, ADragEndsOnAnotherWindowOfTheProcess) {
  auto [first, source, second, target] = StartDragBetweenTwoWindows();
  ASSERT_EQ(MWindows::Instance->m_DragSource, source);
  // The move and the release are injected into the second window, although the press came through
  // the first. The drag has to be found through the shared MWindows instance.
  Mouse(*second, EventKind::kDragged, Button::kLeft, {60, 30});
  Mouse(*second, EventKind::kButtonUp, Button::kLeft, {60, 30});
  ASSERT_EQ(target->drops.size(), 1u);
  EXPECT_EQ(target->drops[0].source, source);
  ASSERT_EQ(source->ends.size(), 1u);
  EXPECT_EQ(source->ends[0].target, target);
  EXPECT_EQ(source->ends[0].accepted, 1);
  EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr);
  delete first;
  delete second;
}

TEST_F(DragDrop, ARightClickEndsTheDragWithoutTellingTheSource) {
  DragControl* window = NewWindow();
  auto* source = new DragControl(window, "List", {10, 10}, {40, 60});
  source->dragText = "Item";
  auto* target = new DragControl(window, "Slot", {100, 10}, {40, 40});
  target->takes = 1;
  Open(*window, {0, 0});
  StartDrag(*window, {20, 20});
  ASSERT_EQ(MWindows::Instance->m_DragSource, source);
  // The click lands on a slot that would accept the text, so an empty drops list shows that the
  // drag was cancelled and not delivered.
  Mouse(*window, EventKind::kButtonDown, Button::kRight, {110, 20});
  EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr);
  Mouse(*window, EventKind::kButtonUp, Button::kRight, {110, 20});
  // The left button is still down from the start of the drag. Its release comes after the
  // cancellation and must not count as a drop.
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {110, 20});
  EXPECT_TRUE(source->ends.empty());
  EXPECT_TRUE(target->drops.empty()) << "the release is an ordinary one";
  delete window;
}

TEST_F(DragDrop, ASourceDestroyedDuringItsDragIsNeverToldOfTheDrop) {
  auto [first, source, second, target] = StartDragBetweenTwoWindows();
  ASSERT_EQ(MWindows::Instance->m_DragSource, source);
  first->Close();
  delete first;  // takes the list box with it
  // Destroying the source clears both the pointer and the text, so nothing is left for the release
  // below to deliver, even over a slot that accepts.
  EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr);
  EXPECT_TRUE(MWindows::Instance->m_DragData.IsEmpty());
  Mouse(*second, EventKind::kDragged, Button::kLeft, {60, 30});
  Mouse(*second, EventKind::kButtonUp, Button::kLeft, {60, 30});
  EXPECT_TRUE(target->drops.empty());

  // Another control going leaves a drag alone.
  DragControl* third = NewWindow();
  auto* list = new DragControl(third, "List", {10, 10}, {40, 60});
  list->dragText = "Kept";
  auto* other = new DragControl(third, "Other", {100, 10}, {40, 40});
  Open(*third, {0, 200});
  StartDrag(*third, {20, 20});
  delete other;
  EXPECT_EQ(MWindows::Instance->m_DragSource, list);
  EXPECT_EQ(Text(MWindows::Instance->m_DragData), "Kept");
  delete third;
  delete second;
}

TEST_F(DragDrop, DroppedFilesGoToTheNearestAcceptingControlUnderThePointer) {
  DragControl* window = NewWindow({300, 200});
  // In window coordinates the selector covers 10 to 160 both ways, the edit 20 to 80 by 20 to 50,
  // and the sample 20 to 80 by 90 to 120.
  auto* selector = new DragControl(window, "Selector", {10, 10}, {150, 150});
  selector->filesAnswer = 1;
  auto* edit = new DragControl(selector, "Edit", {10, 10}, {60, 30});  // takes none itself
  auto* deep = new DragControl(selector, "Sample", {10, 80}, {60, 30});
  deep->filesAnswer = 1;
  // A control needs both the mark and an accepting answer; the label below has only the answer.
  deep->MarkAcceptFiles();
  auto* label = new DragControl(window, "Label", {200, 10}, {60, 30});
  label->filesAnswer = 1;  // would take them, but is not marked
  selector->MarkAcceptFiles();
  Open(*window, {0, 0});
  struct Case {
    Point pointer;
    DragControl* taker;  // null: refused
  };
  // The points hit, in order: the edit, whose files go up to the selector; the selector's bare
  // area; the sample, which is nearer than the selector; the unmarked label; and the empty window.
  const Case cases[] = {{{30, 30}, selector}, {{100, 100}, selector}, {{30, 100}, deep}, {{220, 20}, nullptr},
                        {{280, 180}, nullptr}};
  for (const Case& c : cases) {
    // The controls live through all the rows, so the lists are emptied to count one drop at a
    // time.
    for (DragControl* control : {selector, deep, label}) control->filesTaken.clear();
    // DropFiles is given no position, so the pointer is moved first to choose the control.
    Mouse(*window, EventKind::kMoved, Button::kLeft, c.pointer);
    EXPECT_EQ(m_System.DropFiles(*window, GlarvexView::kFileNames, {"/a/kick.wav"}), c.taker != nullptr)
        << c.pointer.x << "," << c.pointer.y;
    for (DragControl* control : {selector, deep, label})
      EXPECT_EQ(control->filesTaken.size(), control == c.taker ? 1u : 0u) << Text(control->GetID());
  }
  (void)edit;
  delete window;
}

TEST_F(DragDrop, DroppedFilesAreRefusedWhileAModalWindowOfTheOwnerChainIsOpen) {
  DragControl* window = NewWindow({300, 200});
  auto* taker = new DragControl(window, "Taker", {0, 0}, {300, 200});
  taker->filesAnswer = 1;
  taker->MarkAcceptFiles();
  Open(*window, {0, 0});
  DragControl* tool = NewWindow();
  tool->SetOwnerWindow(window);
  auto* toolTaker = new DragControl(tool, "Taker", {0, 0}, {200, 100});
  toolTaker->filesAnswer = 1;
  toolTaker->MarkAcceptFiles();
  Open(*tool, {400, 0});
  Mouse(*window, EventKind::kMoved, Button::kLeft, {50, 50});
  MStringList files;
  files.Add(MStringT<60>("/a/kick.wav"));
  EXPECT_TRUE(window->PerformAcceptFiles(files));
  EXPECT_TRUE(tool->PerformAcceptFiles(files)) << "a window owned by another takes files";

  DragControl* dialog = NewWindow();
  // The chain now runs from the dialog to the tool to the first window, so the modal dialog has to
  // block its direct owner and also the owner's owner.
  dialog->SetOwnerWindow(tool);
  auto* dialogTaker = new DragControl(dialog, "Taker", {0, 0}, {200, 100});
  dialogTaker->filesAnswer = 1;
  dialogTaker->MarkAcceptFiles();
  Open(*dialog, {100, 100});
  dialog->ShowModal();
  EXPECT_FALSE(window->PerformAcceptFiles(files));
  EXPECT_FALSE(tool->PerformAcceptFiles(files));
  Mouse(*dialog, EventKind::kMoved, Button::kLeft, {50, 50});
  EXPECT_TRUE(dialog->PerformAcceptFiles(files)) << "the modal window itself takes them";
  dialog->Close();
  // Close alone lifts the block; the dialog object still exists until the end of the test.
  Mouse(*window, EventKind::kMoved, Button::kLeft, {50, 50});
  EXPECT_TRUE(window->PerformAcceptFiles(files)) << "once it closed";
  // One file from the call before the dialog opened and one from the call after it closed; the
  // refused call in between never reached the taker.
  EXPECT_EQ(taker->filesTaken.size(), 2u);
  // Owned windows are deleted before their owners.
  delete dialog;
  delete tool;
  delete window;
}

}  // namespace
