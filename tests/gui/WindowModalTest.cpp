// Controls as windows on the headless window system: making them, modal loops and modal
// looks, minimising and the close confirmation, the state file written when a window
// hides and read when it is laid out, control presets, and moving and resizing windows
// with the mouse.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowYesNo.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MFileStream.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;
using E = MSystemEventParams;

// States look attributes up by hashed name, so writing and reading in these tests both build the
// key through this one conversion.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// An absent attribute comes back as "<missing>" rather than as an empty string, so a failed
// comparison shows whether the attribute was not there or had the wrong text.
std::string Attribute(MXmlItem& item, const char* name) {
  MAttribute* attribute = item.FindAttribute(Key(name));
  return attribute ? Utf8(attribute->m_Value.GetString()) : std::string("<missing>");
}

// Standard units are scaled by factor; window sizes are stored divided by resize. The
// caption is the top 20 rows of a window.
struct TestStyle : MPlainStyle {
  // With factor 2 a window asked for as 300 x 200 standard units becomes 600 x 400 pixels. The
  // defaults of factor and resize change nothing, so a test sets just the one it is about, before
  // the window is made.
  int ConvertStandardX(int value) override { return value * factor; }
  int ConvertStandardY(int value) override { return value * factor; }
  double GetResizeFactor() override { return resize; }
  // Coordinates are relative to the window: a press at row 10 can start a move, one at row 100
  // cannot.
  bool IsInsideControlCaption(MControl&, const MVector2DT<int>& position) override { return position.y < 20; }
  int factor = 1;
  double resize = 1.0;
};

// A window or control that keeps a value of its own in its state (when told to).
struct Control : MControl {
  Control(MControl& parent, const char* id) : MControl(parent, MStringT<60>(id)) {}
  Control(MControl* parent, const char* id) : MControl(parent, MStringT<60>(id)) {}
  // The result says whether the item holds anything worth keeping. A sub-control that returns
  // false gets no sub-item in its parent's state, so this must turn true once the value is
  // written, whatever the base class said.
  bool SaveState(MXmlItem& item) override {
    bool kept = MControl::SaveState(item);
    if (keeps) {
      item.SetAttribute(Key("value"), MVariant(int32_t(value)));
      kept = true;
    }
    return kept;
  }
  // Without the attribute the value stays as it was, so a changed value proves that the state
  // reached this control.
  void LoadState(MXmlItem& item) override {
    MControl::LoadState(item);
    if (const MAttribute* a = item.FindAttribute(Key("value"))) value = a->m_Value.GetInt32();
  }
  bool keeps = false;
  int value = 0;
};

// Bound to a window's m_OnClose. The test that uses it runs the global event queue before it reads
// the count.
struct CloseCounter : MEventTarget {
  void OnClose(MOnNotifyParams&) { ++count; }
  int count = 0;
};

// The answers the question hook gives, and what it was asked.
std::vector<std::string> g_Questions;
// 0 answers "No" and 1 answers "Yes". Unlike g_Questions it is not reset by SetUp, so a test sets
// it before anything can ask.
char g_Answer = 0;
char Answer(MControl&, const MContent& content, char, const MStringT<60>&) {
  g_Questions.push_back(Utf8(content.GetText()));
  return g_Answer;
}

// Each test gets its own headless system, style and module, while the MWindows instance, the main
// loop and the question hook are global and have to be put back afterwards.
class WindowModal : public ::testing::Test {
 protected:
  // The reference is taken before anything touches MWindows::Instance, and the screen is set
  // before Initialize gets the system. TearDown undoes these steps in the opposite order.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 1920, 1080};
    // Screen rectangles count upwards from the bottom edge, so a usable height of 1055 leaves out
    // the top 1080 - 1055 = 25 rows.
    screen.m_VisibleFrame = {0, 0, 1920, 1055};  // usable rows 25 to 1079
    m_System.SetScreens({screen});
    // Bounds the passes of a modal loop, so a dialog that nobody ends does not hang the test.
    // GetModalLoopsCut tells such a cut from a real end.
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("ModalTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Folder = std::filesystem::path(Utf8(MModule::GetDataPath_User(MStringT<60>("ModalTest"), 0)));
    m_PreviousHook = MSetShowYesNoHook(Answer);
    g_Questions.clear();
  }
  // Windows held by local variables of a test body are already destroyed here, while m_System,
  // m_Style and m_Loop are still alive, because fixture members go after TearDown.
  void TearDown() override {
    MSetShowYesNoHook(m_PreviousHook);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // A window of the module made at (100, 100) with its own size (300 x 200 standard units
  // at factor 1), that neither centres itself nor reads a state file.
  std::unique_ptr<Control> NewWindow(const char* id, MControl* owner = nullptr) {
    auto window = std::make_unique<Control>(m_Module.GetRootControl(), id);
    window->SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
    window->SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    // Set to true, not false: the flag says the reading is already done. State files stay on disk
    // between tests, and without this one left by an earlier test could change the geometry
    // expected here.
    window->SetControlFlag(MControlFlag::kStateFileRead, true);
    window->MakeWindow(owner, MStringT<60>("Caption"), 0, {100, 100}, {300, 200}, 0);
    return window;
  }
  // Runs action at the next pass of a modal loop.
  void Queue(std::function<void()> action) { m_System.GetServer().PostEvent(std::move(action)); }
  // Position is relative to the window, not the screen. The result is the dispatcher's own, which
  // is 1 for a press that starts a move or a resize.
  int Dispatch(MControl& window, int kind, Point position) {
    MSystemEventParams event;
    event.m_Kind = kind;
    event.m_Control = &window;
    event.m_X = position.x;
    event.m_Y = position.y;
    return window.EventDispatcher(event);
  }
  // Puts the pointer at a screen pixel.
  // The pixel row y from the top lies at the edge 1080 - y, counted upwards.
  void PointerAt(Point screen) { m_System.GetServer().SetPointer({double(screen.x), double(1080 - screen.y)}); }
  // Spells the file name out instead of asking the window for it, so the tests also pin down the
  // name under which a window's state is stored.
  std::filesystem::path StateFile(const char* id) { return m_Folder / (std::string("Window_") + id + ".winstate"); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TestStyle m_Style;
  MWindowsModule m_Module;
  std::filesystem::path m_Folder;
  MShowYesNoHook m_PreviousHook = nullptr;
};

// ---- Making windows --------------------------------------------------------------------

TEST_F(WindowModal, MakeWindowTakesASizeOnlyWithAPositionAndConvertsIt) {
  m_Style.factor = 2;
  Control atOrigin(m_Module.GetRootControl(), "Origin");
  // Position and size are preset to values unlike the arguments, so the checks can tell "left
  // alone" from "taken from the call".
  atOrigin.m_Position = {7, 8};
  atOrigin.m_Size = {120, 90};
  atOrigin.MakeWindow(nullptr, MStringT<60>("O"), 0, {0, 0}, {300, 200}, 0);
  EXPECT_EQ(atOrigin.m_Position, Point(7, 8));
  EXPECT_EQ(atOrigin.m_Size, Point(120, 90)) << "the size given is not taken at (0, 0)";
  EXPECT_TRUE(atOrigin.HasControlFlag(MControlFlag::kMovable));
  EXPECT_FALSE(atOrigin.HasControlFlag(MControlFlag::kTabStop));
  EXPECT_EQ(atOrigin.m_ControlType, MControlType::Window);
  EXPECT_EQ(atOrigin.m_CaptionType, MCaptionType::Large);

  Control placed(m_Module.GetRootControl(), "Placed");
  placed.MakeWindow(nullptr, MStringT<60>("P"), 0, {10, 10}, {300, 200}, 0);
  EXPECT_EQ(placed.m_Position, Point(10, 10));
  EXPECT_EQ(placed.m_Size, Point(600, 400)) << "standard units through the style";
  // Rectangles include their last pixel: 600 pixels from 10 end at 10 + 600 - 1 = 609, and 400 end
  // at 409.
  EXPECT_EQ(m_System.GetPositionAndSize(placed), Rect(10, 10, 609, 409));

  Control tiny(m_Module.GetRootControl(), "Tiny");
  // Both dimensions lie below the floor and the call passes no size, so the control's own 3 x 1 is
  // what has to be raised.
  tiny.m_Size = {3, 1};
  tiny.MakeWindow(&placed, MStringT<60>("T"), 0, {0, 0}, {0, 0}, 0);
  EXPECT_EQ(m_System.GetPositionAndSize(tiny).GetSize(), Point(16, 16)) << "never below 16 x 16";
  EXPECT_EQ(tiny.GetOwnerWindow(), &placed);
}

TEST_F(WindowModal, ALostNativeWindowIsMadeAnewHiddenAndOwnersAreWindowsTheRootKnows) {
  std::unique_ptr<Control> editor = NewWindow("Editor");
  EXPECT_FALSE(editor->RestoreSystemWindow(0, 0)) << "it has its native window";
  // Takes away the native window while the control lives on, which is the state
  // RestoreSystemWindow repairs. Before this it had nothing to do and returned false.
  editor->DestroySystemWindow();
  // Just the width is below 16, which shows that each dimension is raised by itself: 10 becomes 16
  // and 300 stays.
  editor->m_Size = {10, 300};
  editor->SetControlFlag(MControlFlag::kTabStop, true);
  EXPECT_TRUE(editor->RestoreSystemWindow(0, 0));
  EXPECT_TRUE(editor->HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_TRUE(MWindows::Instance->IsValidWindow(*editor));
  EXPECT_FALSE(editor->HasControlFlag(MControlFlag::kVisible)) << "hidden until shown";
  EXPECT_FALSE(editor->HasControlFlag(MControlFlag::kTabStop));
  EXPECT_EQ(editor->m_Size, Point(16, 300));
  EXPECT_EQ(m_System.GetPositionAndSize(*editor).GetSize(), Point(16, 300));

  Control inner(*editor, "Inner");
  std::unique_ptr<Control> tool = NewWindow("Tool");
  // Inner is a plain control inside the editor, so the owner has to be found by going up to the
  // window that holds it.
  tool->SetParentWindow(&inner);
  EXPECT_EQ(tool->GetOwnerWindow(), editor.get()) << "the window of the control given";
  EXPECT_EQ(editor->GetModalChild(), nullptr);
  // Being owned is not enough to count as a modal child; the window must also be shown modally.
  tool->ShowModal();
  EXPECT_EQ(editor->GetModalChild(), tool.get()) << "listed with its owner";
  tool->Close();
  // Made without a parent, so it does not hang below the module's root control. It is still
  // recorded as the owner, but does not list the tool among its owned windows.
  Control loose(nullptr, "Loose");
  tool->SetParentWindow(&loose);
  EXPECT_EQ(tool->GetOwnerWindow(), &loose);
  EXPECT_EQ(loose.m_OwnedWindows.GetCount(), 0) << "not a window the root knows";
  // Also needed for the end of the test: loose is destroyed before tool, which must not keep it as
  // owner by then.
  tool->SetParentWindow(nullptr);
  EXPECT_EQ(tool->GetOwnerWindow(), nullptr);
}

// ---- Modal loops -----------------------------------------------------------------------

TEST_F(WindowModal, DoModalRunsUntilEndModalAndGivesTheOwnerBack) {
  std::unique_ptr<Control> owner = NewWindow("Owner");
  owner->Show();
  // A stale result is planted in the owner to show that running a dialog over it resets the value
  // to None.
  owner->m_ModalResult = MModalValue::Cancel;
  std::unique_ptr<Control> dialog = NewWindow("Dialog", owner.get());
  bool visibleInside = false;
  int stops = 0;
  // Queued before DoModal, because that call does not return until the loop ends; the checks of
  // the running state can happen only inside this action.
  Queue([&] {
    visibleInside = m_System.IsVisible(*dialog) && dialog->HasControlFlag(MControlFlag::kRunningModally);
    // Counted before the first EndModal, so exactly one more stop afterwards means the second call
    // neither stopped a loop again nor replaced Ok with Cancel.
    stops = static_cast<int>(m_System.GetModalStops().size());
    dialog->EndModal(MModalValue::Ok);
    dialog->EndModal(MModalValue::Cancel);
  });
  EXPECT_EQ(dialog->DoModal(), MModalValue::Ok);
  EXPECT_TRUE(visibleInside);
  EXPECT_EQ(static_cast<int>(m_System.GetModalStops().size()), stops + 1) << "the second EndModal is ignored";
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
  EXPECT_FALSE(m_System.IsVisible(*dialog));
  EXPECT_FALSE(dialog->HasControlFlag(MControlFlag::kRunningModally));
  EXPECT_FALSE(dialog->HasControlFlag(MControlFlag::kWindowShown));
  EXPECT_EQ(owner->m_ModalResult, MModalValue::None);
  EXPECT_TRUE(m_System.GetWindowRecord(*owner)->key) << "the owner is active again";

  // With no parent and no native window there is nothing to run a loop for, so DoModal gives
  // Cancel at once and nothing has to be queued to end it.
  Control bare(nullptr, "Bare");
  EXPECT_EQ(bare.DoModal(), MModalValue::Cancel);
  EXPECT_FALSE(bare.HasControlFlag(MControlFlag::kWindowShown)) << "nothing was shown";
  EXPECT_FALSE(bare.HasControlFlag(MControlFlag::kSystemWindowCreated));
}

TEST_F(WindowModal, AModalLookEndsThroughCloseWindowAndModalChildrenAreFound) {
  std::unique_ptr<Control> owner = NewWindow("Owner");
  owner->Show();
  std::unique_ptr<Control> child = NewWindow("Child", owner.get());
  // The chain is owner, child, grandchild, and only the last is shown modally. The search from the
  // owner therefore has to pass through a window that is not modal itself.
  std::unique_ptr<Control> grandchild = NewWindow("Grandchild", child.get());
  child->Show();
  grandchild->ShowModal();
  EXPECT_TRUE(grandchild->HasControlFlag(MControlFlag::kShownModallyWithoutLoop));
  EXPECT_EQ(owner->GetModalChild(), grandchild.get()) << "behind a child that is not modal";
  EXPECT_EQ(owner->GetTopLevelModalChild(), grandchild.get());
  CloseCounter closes;
  grandchild->m_OnClose.Add(&closes, &CloseCounter::OnClose);

  // No loop is running here, so there is none to stop: EndModal has to close the window itself and
  // still leave the result readable.
  grandchild->EndModal(MModalValue::Yes);
  EXPECT_EQ(grandchild->m_ModalResult, MModalValue::Yes) << "the value stays";
  EXPECT_FALSE(m_System.IsVisible(*grandchild));
  EXPECT_FALSE(grandchild->HasControlFlag(MControlFlag::kWindowShown)) << "closed, not only hidden";
  EXPECT_EQ(owner->GetModalChild(), nullptr);
  // The close notification is delivered through the event queue, so the count is read after the
  // queue has run.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(closes.count, 1);

  // Set by hand to outrank the search through owned windows: the child is not modal, yet it is
  // returned. It is cleared again because the module outlives the child.
  m_Module.m_CurrentModalWindow = child.get();
  EXPECT_EQ(owner->GetTopLevelModalChild(), child.get()) << "the module's current modal window first";
  m_Module.m_CurrentModalWindow = nullptr;
}

TEST_F(WindowModal, EmbeddedWindowsAreNotMinimizableAndClosingMayBeConfirmed) {
  std::unique_ptr<Control> editor = NewWindow("Editor");
  EXPECT_TRUE(editor->IsMinimizable());
  // Serves just as a non-null address to stand for a host's view. A null pair later undoes the
  // embedding.
  int host = 0;
  editor->SetSystemParent(&host, &host);
  EXPECT_TRUE(editor->HasControlFlag(MControlFlag::kEmbedded));
  EXPECT_FALSE(editor->IsMinimizable());
  // The dialog is not embedded itself. It loses its minimising while it is modal over an embedded
  // owner, and gets it back on closing although the owner is still embedded.
  std::unique_ptr<Control> dialog = NewWindow("Dialog", editor.get());
  dialog->ShowModal();
  EXPECT_FALSE(dialog->IsMinimizable()) << "modal over an embedded window";
  dialog->Close();
  EXPECT_TRUE(dialog->IsMinimizable()) << "not modal any more";
  editor->SetSystemParent(nullptr, nullptr);
  EXPECT_FALSE(editor->HasControlFlag(MControlFlag::kEmbedded));

  std::unique_ptr<Control> main = NewWindow("Main");
  main->SetControlFlag(MControlFlag::kCloseOnEscape, true);
  main->Show();
  EXPECT_TRUE(main->CanClose());
  EXPECT_TRUE(g_Questions.empty()) << "asked only with the confirm-close flag";
  main->SetControlFlag(MControlFlag::kConfirmClose, true);
  g_Answer = 0;
  // Goes through the dispatcher rather than calling CanClose, to show that closing with Escape
  // (key code 27) asks the same question.
  MSystemEventParams escape;
  escape.m_Kind = E::kKeyDown;
  escape.m_Control = main.get();
  escape.m_KeyCode = 27;
  main->EventDispatcher(escape);
  // Comparing the whole list also proves that the question came once, as the CanClose call without
  // the flag added none.
  EXPECT_EQ(g_Questions, std::vector<std::string>{"Are you sure you want to close the application?"});
  EXPECT_TRUE(m_System.IsVisible(*main)) << "\"No\" keeps the window";
  g_Answer = 1;
  EXPECT_TRUE(main->CanClose());
}

// ---- The state file --------------------------------------------------------------------

TEST_F(WindowModal, AHiddenWindowWritesItsStateFile) {
  m_Style.resize = 2;
  std::unique_ptr<Control> window = NewWindow("Main");
  // With a resize factor of 2 the 500 x 300 pixels have to be stored as 250,150.
  window->AcceptResize({500, 300});
  Control* plain = new Control(*window, "Plain");  // keeps nothing: no sub-item
  Control* keeping = new Control(*window, "Keeping");
  keeping->keeps = true;
  keeping->value = 7;
  window->Show();
  // Removed after showing and right before hiding, so the file found next can only come from Hide.
  // Removing a file that does not exist is no error.
  std::filesystem::remove(StateFile("Main"));
  window->Hide();
  ASSERT_TRUE(std::filesystem::exists(StateFile("Main")));
  MXmlItem item;
  MFileStream file(window->GetStateFileName(), MSet<unsigned char>{MFileStream::kRead});
  item.LoadMBXCompressed(file);
  EXPECT_EQ(Utf8(item.m_Name), "ControlState");
  EXPECT_EQ(Attribute(item, "WindowSize"), "250,150") << "divided by the resize factor";
  EXPECT_EQ(item.GetExistingSubItem(plain->GetID()), nullptr);
  ASSERT_NE(item.GetExistingSubItem(keeping->GetID()), nullptr);

  // XML text inside the zlib stream when binary XML is off.
  MXmlItem::DisableMBX = true;
  // The file is written on hiding, so the window has to be shown once more first. DisableMBX is
  // static and is set back before any check, to keep later tests on the binary form.
  window->Show();
  window->Hide();
  MXmlItem::DisableMBX = false;
  MXmlItem text;
  text.Load(window->GetStateFileName());
  EXPECT_EQ(Attribute(text, "WindowSize"), "250,150");
  EXPECT_NE(text.GetExistingSubItem(keeping->GetID()), nullptr);
}

TEST_F(WindowModal, AWindowEndedWithCancelWritesNothingWhenItSavesOnlyWhenAccepted) {
  for (const MModalValue::Enum result : {MModalValue::Cancel, MModalValue::Ok}) {
    std::unique_ptr<Control> dialog = NewWindow("Accepting");
    dialog->SetControlFlag(MControlFlag::kSaveOnlyWhenConfirmed, true);
    // Cleared on each pass, since the Ok pass leaves a file and so may an earlier run, which would
    // spoil the Cancel case.
    std::filesystem::remove(StateFile("Accepting"));
    // Capturing by reference is fine because DoModal runs the action within the same pass of the
    // loop, while dialog and result still exist.
    Queue([&] { dialog->EndModal(result); });
    EXPECT_EQ(dialog->DoModal(), result);
    EXPECT_EQ(std::filesystem::exists(StateFile("Accepting")), result == MModalValue::Ok) << result;
  }
}

TEST_F(WindowModal, RestoringKeepsTheSizeWithoutOneAndFitsTheScreen) {
  struct Case {
    const char* pos;
    const char* size;
    Rect expected;
  };
  // The window starts at (100, 100) with 300 x 200. "40,50" alone gives 40 + 300 - 1 = 339 and 50
  // + 200 - 1 = 249. The oversized one is cut to 1920 x 1055 and moved from (1800, 900) to (0,
  // 25). The last shows that a semicolon separates numbers too.
  const Case cases[] = {
      {"40,50", nullptr, Rect(40, 50, 339, 249)},           // only the position: the size stays
      {nullptr, "100,100", Rect(100, 100, 399, 299)},       // a size alone is ignored
      {"1800,900", "3000,2000", Rect(0, 25, 1919, 1079)},   // larger than the screen: on it, at most its size
      {"40;50", "320,210", Rect(40, 50, 359, 259)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Control> window = NewWindow("Restored");
    MXmlItem item(MStringT<60>("ControlState"));
    // A null entry leaves the attribute out altogether, which is not the same as storing an empty
    // text.
    if (c.pos) item.SetAttribute(Key("WindowPos"), MVariant(MStringT<60>(c.pos)));
    if (c.size) item.SetAttribute(Key("WindowSize"), MVariant(MStringT<60>(c.size)));
    window->LoadState(item);
    EXPECT_EQ(m_System.GetPositionAndSize(*window), c.expected) << (c.pos ? c.pos : "-");
    // Opening again with what it saves changes nothing (no growth per opening).
    MXmlItem saved(MStringT<60>("ControlState"));
    // Follows the case, so a window restored without a size is not asked to save one for the
    // second round.
    window->SetControlFlag(MControlFlag::kSaveWindowSize, c.size != nullptr);
    window->SaveState(saved);
    window->LoadState(saved);
    EXPECT_EQ(m_System.GetPositionAndSize(*window), c.expected);
  }
}

TEST_F(WindowModal, AMaximisedWindowComesBackMaximisedWithoutItsPosition) {
  std::unique_ptr<Control> window = NewWindow("Big");
  window->Show();
  m_System.Maximize(*window);
  MXmlItem item(MStringT<60>("ControlState"));
  window->SaveState(item);
  EXPECT_EQ(Attribute(item, "maximized"), "1");
  // A position is planted in the item: if a maximised window took it over, the last check would
  // find (40, 50).
  item.SetAttribute(Key("WindowPos"), MVariant(MStringT<60>("40,50")));

  std::unique_ptr<Control> restored = NewWindow("Big");
  restored->LoadState(item);
  EXPECT_TRUE(m_System.IsMaximized(*restored));
  EXPECT_NE(restored->m_Position, Point(40, 50));
}

// ---- Presets ----------------------------------------------------------------------------

TEST_F(WindowModal, PresetsCarryTheSubControlStateButNeverTheGeometry) {
  std::unique_ptr<Control> window = NewWindow("Preset");
  // Switched off to show that SavePreset includes the sub-controls regardless and leaves the flag
  // as it found it.
  window->SetControlFlag(MControlFlag::kSaveSubControlState, false);  // saves none normally
  window->SetControlFlag(MControlFlag::kCollapsable, true);
  Control* knob = new Control(*window, "Knob");
  knob->keeps = true;
  knob->value = 5;
  window->Show();

  MXmlItem preset(MStringT<60>("Preset"));
  ASSERT_TRUE(window->SavePreset(preset, 0, *window, 1, MStringT<60>("First")));
  MXmlItem* state = preset.GetExistingSubItem(MStringT<60>("state"));
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->GetExistingSubItem(MStringT<60>("Knob")), nullptr) << "the sub-controls' state";
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kSaveSubControlState)) << "the flag comes back";

  // Position, size and collapsed state are planted in the preset, and the window is collapsable,
  // so ignoring them is a decision of LoadPreset and not a lack of data. The knob's 9 in place of
  // 5 proves that the rest was loaded.
  state->SetAttribute(Key("WindowPos"), MVariant(MStringT<60>("400,500")));
  state->SetAttribute(Key("WindowSize"), MVariant(MStringT<60>("800,600")));
  state->SetAttribute(Key("collapsed"), MVariant(int8_t(1)));
  state->GetExistingSubItem(MStringT<60>("Knob"))->SetAttribute(Key("value"), MVariant(int32_t(9)));
  const Rect before = m_System.GetPositionAndSize(*window);
  EXPECT_TRUE(window->LoadPreset(preset, nullptr));
  EXPECT_EQ(knob->value, 9);
  EXPECT_EQ(m_System.GetPositionAndSize(*window), before);
  EXPECT_EQ(window->m_Position, Point(100, 100));
  EXPECT_FALSE(window->IsCollapsed());
  // Loading a preset must leave these flags set, or the window would later be laid out anew or
  // stop saving its position.
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kSaveWindowPosition));
}

// ---- Moving and resizing ---------------------------------------------------------------

class WindowMoveResize : public WindowModal {
 protected:
  // A shown window at (100, 100), 300 x 200, at least 120 x 80.
  std::unique_ptr<Control> Shown(const char* id) {
    std::unique_ptr<Control> window = NewWindow(id);
    // The floor the resize tests run into; it is set before the window is shown.
    window->m_MinimalClientSize = {120, 80};
    window->Show();
    return window;
  }
};

TEST_F(WindowMoveResize, AMovableWindowFollowsThePointerLessThePressOffset) {
  std::unique_ptr<Control> window = Shown("Moved");
  EXPECT_EQ(Dispatch(*window, E::kButtonPress, {50, 10}), 1) << "a press in the caption starts the move";
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kMoving));
  // The move reads the pointer from the server, not from the event, whose position is (0, 0) here.
  // The press offset is taken off: 400 - 50 = 350 and 300 - 10 = 290.
  PointerAt({400, 300});
  Dispatch(*window, E::kPointerMove, {0, 0});
  EXPECT_EQ(m_System.GetPositionAndSize(*window).GetTopLeft(), Point(350, 290));
  // The pointer moves once more before the release, but the window stays at (350, 290): a release
  // ends the move without applying a last position.
  PointerAt({410, 320});
  Dispatch(*window, E::kButtonRelease, {0, 0});
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kMoving));
  PointerAt({900, 900});
  Dispatch(*window, E::kPointerMove, {0, 0});
  EXPECT_EQ(m_System.GetPositionAndSize(*window).GetTopLeft(), Point(350, 290)) << "over after the release";

  Dispatch(*window, E::kButtonPress, {50, 100});
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kMoving)) << "outside the caption nothing moves";
}

TEST_F(WindowMoveResize, TheLeftEdgeStopsAtTheMinimalWidthWithTheRightEdgeFixed) {
  std::unique_ptr<Control> window = Shown("Resized");
  // Edges are bits: 1 is left, 2 right and 8 bottom, as the checks in these tests show.
  ASSERT_EQ(window->IsResizePoint({2, 100}), 1);
  EXPECT_EQ(Dispatch(*window, E::kButtonPress, {2, 100}), 1);
  // The left edge goes to the pointer itself, 100 + 60 = 160, without taking off the 2 pixels of
  // the press. The right edge stays at 399, so the window is 240 wide.
  Dispatch(*window, E::kPointerMove, {60, 100});
  EXPECT_EQ(m_System.GetPositionAndSize(*window), Rect(160, 100, 399, 299)) << "live";
  // Far past the limit: the left edge stops at 399 - 120 + 1 = 280 instead of pushing the right
  // edge along.
  Dispatch(*window, E::kPointerMove, {250, 100});
  Dispatch(*window, E::kButtonRelease, {250, 100});
  EXPECT_EQ(m_System.GetPositionAndSize(*window), Rect(280, 100, 399, 299)) << "120 wide, right edge at 399";
  EXPECT_EQ(window->m_ResizeMode.GetBits(), 0);
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kTrackingOff));

  // Resizable only vertically: the width is the minimal one.
  std::unique_ptr<Control> tall = Shown("Tall");
  tall->SetControlFlag(MControlFlag::kResizableX, false);
  // The point is close to both the right and the bottom edge, but with horizontal resizing off
  // just the bottom bit remains.
  EXPECT_EQ(tall->IsResizePoint({298, 198}), 8);
  Dispatch(*tall, E::kButtonPress, {298, 198});
  // No move comes between press and release, so the release itself applies the position, unlike
  // when moving a window. The height grows by 250 - 198 = 52 to 252, while the width drops from
  // 300 to 120.
  Dispatch(*tall, E::kButtonRelease, {298, 250});
  EXPECT_EQ(m_System.GetPositionAndSize(*tall).GetSize(), Point(120, 252));
}

TEST_F(WindowMoveResize, EmbeddedAndMaximisedWindowsStayWhereTheyAre) {
  std::unique_ptr<Control> editor = Shown("Editor");
  int host = 0;
  editor->SetSystemParent(&host, &host);
  // The host decides where the view lies, so the edges that would shift its origin are not
  // offered, while the right edge still is.
  EXPECT_EQ(editor->IsResizePoint({2, 100}), 0) << "no left edge";
  EXPECT_EQ(editor->IsResizePoint({100, 2}), 0) << "no top edge";
  EXPECT_EQ(editor->IsResizePoint({298, 100}), 2);
  Dispatch(*editor, E::kButtonPress, {50, 10});
  EXPECT_FALSE(editor->HasControlFlag(MControlFlag::kMoving)) << "an embedded window is not moved";

  // A host that gives the view no size makes the window as small as it may be.
  editor->AcceptResize({0, 500});
  EXPECT_EQ(editor->m_Size, editor->m_MinimalSize);
  editor->AcceptResize({-4, -4});
  EXPECT_EQ(editor->m_Size, Point(120, 80));

  std::unique_ptr<Control> full = Shown("Full");
  m_System.Maximize(*full);
  const Rect maximised = m_System.GetPositionAndSize(*full);
  // Tries both ways in, the left edge and then the caption; neither may leave a mode behind for
  // the move and release that follow to act on.
  Dispatch(*full, E::kButtonPress, {2, 100});
  Dispatch(*full, E::kButtonPress, {50, 10});
  EXPECT_FALSE(full->HasControlFlag(MControlFlag::kMoving));
  EXPECT_EQ(full->m_ResizeMode.GetBits(), 0);
  PointerAt({700, 700});
  Dispatch(*full, E::kPointerMove, {150, 150});
  Dispatch(*full, E::kButtonRelease, {150, 150});
  EXPECT_EQ(m_System.GetPositionAndSize(*full), maximised);
}

}  // namespace
