// The control tree: construction as a window, the control chain and sorting, the order of
// destruction, partial destruction, re-parenting, closing and destroying windows. A window
// system, a style, a renderer and a layout record what the tree asks of them.
#include <gtest/gtest.h>

#include <cstdint>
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

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

using Log = std::vector<std::string>;

// Records the calls that change native windows; a window is visible from Show to Hide.
struct RecordingWindowSystem : MWindowSystem {
  void CreateWindowControl(MControl& window, const MStringT<60>&, char, const MVector2DT<int>&,
                           const MVector2DT<int>& size, char) override {
    log.push_back("create " + Text(window.GetID()));
    createdSize = size;
  }
  void DestroyWindowControl(MControl& window) override {
    log.push_back("destroy " + Text(window.GetID()));
    visible[&window] = false;
  }
  bool IsVisible(MControl& window) override { return visible[&window]; }
  void Show(MControl& window) override { visible[&window] = true; }
  void Hide(MControl& window) override {
    if (visible[&window]) log.push_back("hide " + Text(window.GetID()));
    visible[&window] = false;
  }
  void DoModal(MControl& window) override {
    log.push_back("loop " + Text(window.GetID()));
    if (insideLoop) insideLoop(window);
  }
  // As the native back end: the first value ends the loop and becomes the result.
  void EndModal(MControl& window, MModalValue::Enum value) override {
    log.push_back("end modal " + Text(window.GetID()) + " " + std::to_string(value));
    if (window.m_ModalResult == MModalValue::None) window.m_ModalResult = value;
  }
  void EndMWindows() override { log.push_back("end loop"); }
  void SetMouseCapture(MControl& window, char capture) override {
    log.push_back("capture " + Text(window.GetID()) + " " + std::to_string(int(capture)));
  }

  Log log;
  std::map<MControl*, bool> visible;
  MVector2DT<int> createdSize;
  void (*insideLoop)(MControl&) = nullptr;
};

struct RecordingStyle : MPlainStyle {
  void DestroyControl(MControl& control) override { destroyed.push_back(Text(control.GetID())); }
  Log destroyed;
};

struct RecordingRenderer : MRenderer {
  explicit RecordingRenderer(Log& log) : m_Log(log) {}
  void DestroyControl(MControl& control) override { m_Log.push_back(Text(control.GetID())); }
  Log& m_Log;
};

struct RecordingLayout : MLayout {
  RecordingLayout(MControl& owner, Log& log) : MLayout(owner), m_Log(log) {}
  ~RecordingLayout() override { m_Log.push_back("layout deleted"); }
  void Delete(MControl& control) override {
    m_Log.push_back("layout leaves " + Text(control.GetID()));
    MLayout::Delete(control);
  }
  Log& m_Log;
};

// Hears OnDestroy of the controls it is given: the control's own class is gone by then.
struct DestroyRecorder : MEventTarget {
  void OnDestroy(MOnNotifyParams& params) { log.push_back("destroy " + Text(params.GetControl()->GetID())); }
  Log log;
};

// Records its destruction steps in the recorder's log.
struct Probe : MControl {
  Probe(MControl& parent, const char* id, DestroyRecorder& recorder) : MControl(parent, Str(id)), m_Log(recorder.log) {
    m_OnDestroy.Add(&recorder, &DestroyRecorder::OnDestroy);
  }
  void BeforeDestruction() override { m_Log.push_back("before " + Text(GetID())); }
  Log& m_Log;
};

struct CloseCounter : MEventTarget {
  void OnClose(MOnNotifyParams& params) { closed.push_back(Text(params.GetControl()->GetID())); }
  void Throw(MOnNotifyParams&) { throw MException("", "handler failed", 0); }
  Log closed;
};

class ControlTreeCore : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::Instance->SetWindowSystem(&m_System);
    m_Module.SetDefaultStyle(&m_Style);
  }
  void TearDown() override {
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->SetWindowSystem(nullptr);
    MWindows::Instance->m_EndLoopWhenLastWindowCloses = false;
    EXPECT_EQ(MWindows::Instance->m_Windows.GetCount(), 0) << "every destroyed window leaves the GUI root";
  }
  // A new window below the module root.
  MControl* NewWindow(const char* id) { return new MControl(m_Module.GetRootControl(), Str(id)); }

  RecordingWindowSystem m_System;
  RecordingStyle m_Style;
  MWindowsModule m_Module;
};

TEST_F(ControlTreeCore, BelowTheModuleRootAControlIsAWindow) {
  MControl& root = m_Module.GetRootControl();
  EXPECT_TRUE(root.HasControlFlag(MControlFlag::kModuleRoot));
  EXPECT_EQ(Text(root.GetID()), "IDNotDefined");
  root.m_Colorize = MColor(1, 2, 3, 4);

  MControl* window = new MWindow(root, Str("Main"));
  EXPECT_EQ(window->GetParent(), nullptr);
  EXPECT_EQ(window->GetWindow(), window);
  EXPECT_TRUE(window->IsTopLevel());
  EXPECT_EQ(root.GetChildCount(), 0) << "a window is in no sub-control list";
  EXPECT_EQ(window->m_Module, &m_Module);
  EXPECT_EQ(window->m_Colorize.GetWord(), MColor(1, 2, 3, 4).GetWord());
  EXPECT_EQ(Text(window->GetID()), "Main");

  auto* child = new MContainer(*window, Str("Child"));
  EXPECT_EQ(child->GetParent(), window);
  EXPECT_EQ(child->GetWindow(), window);
  EXPECT_FALSE(child->IsTopLevel());
  EXPECT_EQ(child->m_Module, &m_Module);
  EXPECT_EQ(window->GetChild(0), child);
  delete window;
}

TEST_F(ControlTreeCore, DefaultsAndTheirReset) {
  MControl control;
  EXPECT_EQ(Text(control.GetID()), "IDNotDefined");
  EXPECT_EQ(control.m_Flags, MControlFlags::Defaults(false));
  EXPECT_EQ(control.m_Flags.m_Words[0], 0xC0C0120Eu);
  EXPECT_EQ(control.m_Flags.m_Words[1], 0x016A2301u);
  EXPECT_EQ(control.m_Flags.m_Words[2], 0x0F51F803u);
  for (int flag : {1, 3, 9, 12, 22, 23, 30, 31, 32, 53, 54, 56, 65, 75, 76, 77, 80, 86, 88, 89, 90, 91})
    EXPECT_TRUE(control.HasControlFlag(flag)) << flag;
  for (int flag : {0, 5, 7, 8, 10, 17, 20, 21, 25, 26, 55, 71, 74, 83, 85, 92, 93, 94, 95})
    EXPECT_FALSE(control.HasControlFlag(flag)) << flag;
  EXPECT_EQ(control.m_MaximalClientSize.x, 2147483647);
  EXPECT_EQ(control.m_LayoutRatio.y, 100);
  EXPECT_EQ(control.m_ControlType, MControlType::Control);
  EXPECT_EQ(control.m_CaptionButtonsShown, 0x1F);
  EXPECT_EQ(control.m_ResizingBorderSize, 24);
  EXPECT_EQ(control.m_Colorize.GetWord(), 0x808080u);
  EXPECT_EQ(control.m_ClientRect.right, -1) << "rectangles start empty";

  MControl::CloseModalWindowsOnDeactivation = true;
  MControl cancelling;
  MControl::CloseModalWindowsOnDeactivation = false;
  EXPECT_TRUE(cancelling.HasControlFlag(MControlFlag::kCancelWhenOutside)) << "flag 83 copies the global switch";

  control.SetName(Str("Changed"));
  control.SetControlFlag(94, true);
  control.SetControlFlag(95, true);
  control.SetControlFlag(MControlFlag::kKeptOnPartialDestruction, true);
  control.SetControlFlag(MControlFlag::kVisible, false);
  control.m_Size = MVector2DT<int>(30, 40);
  control.m_LayoutRatio = MVector2DT<int32_t>(5, 5);
  control.m_FocusedControl = &cancelling;
  control.m_ResizingBorderSize = 3;
  control.SetupStateDefaults();
  EXPECT_EQ(Text(control.GetID()), "IDNotDefined");
  EXPECT_TRUE(control.HasControlFlag(94) && control.HasControlFlag(95)) << "flags 94 and 95 are kept";
  EXPECT_FALSE(control.HasControlFlag(MControlFlag::kKeptOnPartialDestruction));
  EXPECT_TRUE(control.HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(control.m_Size.x, 0);
  EXPECT_EQ(control.m_LayoutRatio.x, 100);
  EXPECT_EQ(control.m_FocusedControl, nullptr);
  EXPECT_EQ(control.m_ResizingBorderSize, 24);
}

TEST_F(ControlTreeCore, ChainSortAndCount) {
  MControl window;
  auto* a = new MControl(window, Str("A"));
  auto* a1 = new MControl(*a, Str("A1"));
  auto* b = new MControl(window, Str("B"));
  window.ActualiseControlChain();
  const std::vector<MControl*> forward = {&window, a, a1, b, &window};
  for (size_t i = 0; i + 1 < forward.size(); ++i) {
    EXPECT_EQ(forward[i]->GetChainNext(), forward[i + 1]) << i;
    EXPECT_EQ(forward[i + 1]->GetChainPrevious(), forward[i]) << i;
  }
  MControl lone;
  lone.ActualiseControlChain();
  EXPECT_EQ(lone.GetChainNext(), &lone) << "a control without sub-controls is a ring of one";

  new MControl(*b, Str("B1"));
  new MControl(*b, Str("B2"));
  new MControl(*b, Str("B3"));
  delete a;
  EXPECT_EQ(window.GetSubControlTotalCount(), 4);
  new MControl(window, Str("C"));
  EXPECT_EQ(window.GetSubControlTotalCount(), 5) << "two sub-controls, one with three";

  // 32-bit indices, also ones too far apart for their difference to fit.
  MControl sorted;
  const int32_t keys[] = {2, -1, 2, 0, INT32_MIN, 300, INT32_MAX};
  const char* ids[] = {"first2", "minus1", "second2", "zero", "min", "300", "max"};
  for (int i = 0; i < 7; ++i) (new MControl(sorted, Str(ids[i])))->m_SortIndex = keys[i];
  sorted.SortBySortIndex();
  Log order;
  for (int i = 0; i < sorted.GetChildCount(); ++i) order.push_back(Text(sorted.GetChild(i)->GetID()));
  EXPECT_EQ(order, (Log{"min", "minus1", "zero", "first2", "second2", "300", "max"}));
}

TEST_F(ControlTreeCore, DestructionRunsParentFirstAndChildrenInListOrder) {
  DestroyRecorder recorder;
  Log& log = recorder.log;
  MControl window;
  auto* p = new Probe(window, "P", recorder);
  auto* c1 = new Probe(*p, "C1", recorder);
  new Probe(*c1, "D", recorder);
  new Probe(*p, "C2", recorder);
  // A failing handler stops neither the other handlers nor the destruction.
  CloseCounter failing;
  c1->m_OnDestroy.Add(&failing, &CloseCounter::Throw);
  delete p;
  EXPECT_EQ(log, (Log{"destroy P", "before C1", "before C2", "destroy C1", "before D", "destroy D", "destroy C2"}));
  EXPECT_EQ(window.GetChildCount(), 0);
  EXPECT_EQ(window.m_SubControls.GetCapacity(), 0);

  MControl parent;
  std::vector<MControl*> children;
  for (int i = 0; i < 5; ++i) children.push_back(new MControl(parent, Str("child")));
  EXPECT_EQ(parent.m_SubControls.GetCapacity(), 8);
  std::vector<int> capacities;
  for (MControl* child : children) {
    delete child;
    capacities.push_back(parent.m_SubControls.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 4, 2, 1, 0}));
}

TEST_F(ControlTreeCore, DestructionTellsRendererStyleAndLayout) {
  Log log;
  MControl* window = NewWindow("W");
  window->m_Renderer = new RecordingRenderer(log);
  auto* child = new MControl(*window, Str("Child"));
  auto* layout = new RecordingLayout(*window, log);
  layout->Add(*child);
  auto* client = new MControl(*window, Str("Client"));
  window->SetClientLayout(client);
  delete child;
  EXPECT_EQ(log, (Log{"layout leaves Child", "Child"}));
  EXPECT_EQ(m_Style.destroyed, (Log{"Child"}));
  delete client;
  EXPECT_EQ(window->GetClientLayout(), nullptr);
  log.clear();
  delete window;
  EXPECT_EQ(log, (Log{"layout deleted", "W"}));
}

TEST_F(ControlTreeCore, PartialDestructionKeepsTheFirstAndTheMarked) {
  Log rendered;
  MControl* window = NewWindow("W");
  window->m_Renderer = new RecordingRenderer(rendered);
  auto* panel = new MControl(*window, Str("Panel"));
  const char* ids[] = {"S0", "S1", "S2", "S3", "S4"};
  std::vector<MControl*> subs;
  for (const char* id : ids) subs.push_back(new MControl(*panel, Str(id)));
  subs[1]->SetControlFlag(MControlFlag::kKeptOnPartialDestruction, true);
  subs[3]->SetControlFlag(MControlFlag::kKeptOnPartialDestruction, true);
  auto* inner = new MControl(*subs[2], Str("Inner"));
  new RecordingLayout(*panel, rendered);
  panel->SetClientLayout(subs[4]);

  window->m_FocusedControl = inner;
  EXPECT_TRUE(panel->DestroyControls(1)) << "the focus was inside a destroyed sub-control";
  Log kept;
  for (int i = 0; i < panel->GetChildCount(); ++i) kept.push_back(Text(panel->GetChild(i)->GetID()));
  EXPECT_EQ(kept, (Log{"S0", "S1", "S3"}));
  EXPECT_EQ(panel->GetLayouts().GetCount(), 0);
  EXPECT_EQ(panel->GetClientLayout(), nullptr);
  EXPECT_EQ(window->m_FocusedControl, nullptr);

  new MControl(*panel, Str("S5"));
  window->m_FocusedControl = subs[0];
  EXPECT_FALSE(panel->DestroyControls(1)) << "the focused control was kept";
  EXPECT_EQ(panel->GetChildCount(), 3);

  rendered.clear();
  m_Style.destroyed.clear();
  panel->Initialize();

  window->m_FocusedControl = subs[1];
  EXPECT_TRUE(panel->DestroyControls(0));
  EXPECT_EQ(panel->GetChildCount(), 0);
  EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kStyleInitialized));
  ASSERT_FALSE(rendered.empty());
  EXPECT_EQ(rendered.front(), "Panel") << "the control itself leaves the renderer first";
  ASSERT_FALSE(m_Style.destroyed.empty());
  EXPECT_EQ(m_Style.destroyed.front(), "Panel") << "and the style";
  delete window;
}

TEST_F(ControlTreeCore, PartialDestructionReleasesTheCaptureOnItsPath) {
  MControl* window = NewWindow("W");
  window->Show();
  auto* panel = new MControl(*window, Str("Panel"));
  auto* target = new MControl(*panel, Str("Target"));
  window->m_CaptureChild = panel;
  panel->m_CaptureChild = target;
  m_System.log.clear();
  panel->DestroyControls(0);
  EXPECT_EQ(window->m_CaptureChild, nullptr);
  EXPECT_EQ(panel->m_CaptureChild, nullptr);
  EXPECT_EQ(m_System.log, (Log{"capture W 0"}));
  delete window;
}

// A parent's pointer, capture and focus paths must not keep a child that was deleted or
// moved away: the next event would reach it through them.
TEST_F(ControlTreeCore, AChildThatLeavesEndsItsParentsPaths) {
  MControl* window = NewWindow("W");
  auto* panel = new MControl(*window, Str("Panel"));
  auto* kept = new MControl(*panel, Str("Kept"));
  auto* leaving = new MControl(*panel, Str("Leaving"));
  panel->m_HoverChild = panel->m_CaptureChild = panel->m_FocusPathChild = leaving;
  delete leaving;
  EXPECT_EQ(panel->m_HoverChild, nullptr);
  EXPECT_EQ(panel->m_CaptureChild, nullptr);
  EXPECT_EQ(panel->m_FocusPathChild, nullptr);

  MControl* other = NewWindow("Other");
  panel->m_HoverChild = panel->m_CaptureChild = panel->m_FocusPathChild = kept;
  kept->SetParent(other);
  EXPECT_EQ(panel->m_HoverChild, nullptr);
  EXPECT_EQ(panel->m_CaptureChild, nullptr);
  EXPECT_EQ(panel->m_FocusPathChild, nullptr);

  // A sibling's paths stay.
  auto* sibling = new MControl(*panel, Str("Sibling"));
  auto* another = new MControl(*panel, Str("Another"));
  panel->m_HoverChild = sibling;
  delete another;
  EXPECT_EQ(panel->m_HoverChild, sibling);
  delete other;
  delete window;
}

TEST_F(ControlTreeCore, ReparentingMovesTheBranch) {
  Log log;
  MControl* first = NewWindow("First");
  MControl* second = NewWindow("Second");
  auto* moved = new MControl(*first, Str("Moved"));
  auto* inner = new MControl(*moved, Str("Inner"));
  auto* deepest = new MControl(*inner, Str("Deepest"));
  auto* layout = new RecordingLayout(*first, log);
  layout->Add(*moved);
  first->SetClientLayout(moved);
  moved->Initialize();
  deepest->SetControlFlag(MControlFlag::kAcceptsDroppedFiles, true);

  moved->SetParent(first);
  EXPECT_TRUE(log.empty()) << "the current parent changes nothing";

  MControl focus;
  second->m_FocusedControl = second->m_HoverChild = second->m_CaptureChild = &focus;
  moved->SetParent(second);
  EXPECT_EQ(log, (Log{"layout leaves Moved"}));
  EXPECT_EQ(first->GetClientLayout(), nullptr) << "a placed client-layout control leaves both";
  EXPECT_FALSE(moved->HasControlFlag(MControlFlag::kIsClientLayoutControl));
  EXPECT_EQ(m_Style.destroyed, (Log{"Moved", "Inner", "Deepest"})) << "the branch leaves its style";
  EXPECT_EQ(first->GetChildCount(), 0);
  EXPECT_EQ(second->GetChild(0), moved);
  for (MControl* control : {moved, inner, deepest}) EXPECT_EQ(control->GetWindow(), second);
  EXPECT_EQ(second->m_FocusedControl, nullptr);
  EXPECT_EQ(second->m_HoverChild, nullptr);
  EXPECT_EQ(second->m_CaptureChild, nullptr);
  EXPECT_TRUE(second->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
  EXPECT_FALSE(first->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));

  moved->SetParent(nullptr);
  EXPECT_EQ(moved->GetParent(), nullptr);
  EXPECT_TRUE(moved->IsTopLevel());
  EXPECT_EQ(inner->GetWindow(), moved);
  EXPECT_EQ(deepest->GetWindow(), moved);
  EXPECT_EQ(second->GetChildCount(), 0);
  EXPECT_TRUE(moved->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
  delete moved;
  delete first;
  delete second;
}

TEST_F(ControlTreeCore, CloseEndsModalWindowsWithCancel) {
  CloseCounter counter;
  MControl* dialog = NewWindow("Dialog");
  dialog->m_OnClose.Add(&counter, &CloseCounter::OnClose);
  dialog->ShowModal();
  EXPECT_TRUE(dialog->IsWindowVisible());
  dialog->Close();
  EXPECT_EQ(dialog->m_ModalResult, MModalValue::Cancel);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_FALSE(dialog->HasControlFlag(MControlFlag::kWindowShown));
  EXPECT_EQ(m_System.log, (Log{"create Dialog", "hide Dialog"}));
  EXPECT_EQ(m_System.createdSize.x, 16) << "native windows are at least 16 by 16";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.closed, (Log{"Dialog"}));

  // Inside a modal loop Close asks the window system to end the loop.
  m_System.log.clear();
  m_System.insideLoop = [](MControl& window) { window.Close(); };
  EXPECT_EQ(dialog->DoModal(), MModalValue::Cancel);
  EXPECT_EQ(m_System.log, (Log{"loop Dialog", "end modal Dialog 2", "hide Dialog"})) << "the loop's end hides it";

  // A modal control without a native window ignores Close.
  MControl bare;
  bare.ShowModal();
  bare.DestroySystemWindow();
  m_System.log.clear();
  bare.Close();
  EXPECT_TRUE(m_System.log.empty());
  EXPECT_EQ(bare.m_ModalResult, MModalValue::None);
  delete dialog;
}

TEST_F(ControlTreeCore, CloseWindowClosesOwnedWindowsDeepestFirst) {
  CloseCounter counter;
  MControl* main = NewWindow("Main");
  MControl* one = NewWindow("One");
  MControl* oneOne = NewWindow("OneOne");
  MControl* two = NewWindow("Two");
  one->SetOwnerWindow(main);
  oneOne->SetOwnerWindow(one);
  two->SetOwnerWindow(main);
  for (MControl* window : {main, one, oneOne, two}) {
    window->Show();
    window->m_OnClose.Add(&counter, &CloseCounter::OnClose);
  }
  MWindows::Instance->m_EndLoopWhenLastWindowCloses = true;
  m_System.log.clear();
  main->CloseWindow();
  EXPECT_EQ(m_System.log, (Log{"hide OneOne", "hide One", "hide Two", "hide Main", "end loop"}));
  main->CloseWindow();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.closed, (Log{"OneOne", "One", "Two", "Main"})) << "one OnClose each";

  m_System.log.clear();
  one->DestroySystemWindow();
  one->DestroySystemWindow();
  EXPECT_EQ(m_System.log, (Log{"destroy One"})) << "the native window goes once";
  EXPECT_FALSE(one->HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_EQ(main->m_OwnedWindows.GetCount(), 1);
  EXPECT_EQ(MWindows::Instance->m_Windows.GetCount(), 3);
  for (MControl* window : {oneOne, two, one, main}) delete window;
}

// Reads the auto-save flag of the window being destroyed while an owned window closes.
struct OwnedProbe : MControl {
  OwnedProbe(MControl& root, MControl*& owner) : MControl(root, Str("Owned")), m_Owner(owner) {}
  void Hide() override {
    ownerWasCleared = GetOwnerWindow() == nullptr;
    autoSaveOfDestroyed = m_Owner->HasControlFlag(MControlFlag::kAutoSaveState);
    MControl::Hide();
  }
  MControl*& m_Owner;
  bool ownerWasCleared = false;
  bool autoSaveOfDestroyed = true;
};

TEST_F(ControlTreeCore, DestroyingAWindowFreesAndClosesItsOwnedWindows) {
  CloseCounter counter;
  MControl* main = NewWindow("Main");
  auto* owned = new OwnedProbe(m_Module.GetRootControl(), main);
  owned->SetOwnerWindow(main);
  owned->m_OnClose.Add(&counter, &CloseCounter::OnClose);
  main->m_OnDestroy.Add(&counter, &CloseCounter::Throw);
  main->CreateSystemWindow(Str("Main"), 0, MVector2DT<int>(10, 10), MVector2DT<int>(100, 50), nullptr, 0);
  owned->Show();
  m_System.log.clear();
  delete main;
  EXPECT_EQ(m_System.log, (Log{"destroy Main", "hide Owned"}));
  EXPECT_TRUE(owned->ownerWasCleared);
  EXPECT_FALSE(owned->autoSaveOfDestroyed) << "auto save is off before the owned windows close";
  EXPECT_EQ(owned->GetOwnerWindow(), nullptr);
  EXPECT_FALSE(owned->IsWindowVisible());
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.closed, (Log{"Owned"}));
  EXPECT_EQ(MWindows::Instance->m_Windows.GetCount(), 1);
  delete owned;

  // A window still on screen closes itself before its native window goes.
  MControl* shown = NewWindow("Shown");
  shown->Show();
  m_System.log.clear();
  delete shown;
  EXPECT_EQ(m_System.log, (Log{"hide Shown", "destroy Shown"}));
}

TEST_F(ControlTreeCore, DroppedFilesAreDetectedBelowTheControl) {
  MControl window;
  auto* panel = new MControl(window, Str("Panel"));
  auto* leaf = new MControl(*panel, Str("Leaf"));
  EXPECT_FALSE(window.DetectAcceptFiles());
  leaf->SetControlFlag(MControlFlag::kAcceptsDroppedFiles, true);
  EXPECT_FALSE(leaf->DetectAcceptFiles()) << "the control itself is not tested";
  EXPECT_TRUE(panel->DetectAcceptFiles());
  EXPECT_TRUE(window.HasControlFlag(MControlFlag::kAcceptsDroppedFiles)) << "the window learns of it";
  EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));
}

}  // namespace
