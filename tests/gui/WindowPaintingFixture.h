#pragma once
// Windows of the headless window system that record their paints, shared by the software
// and the OpenGL painting tests.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"

namespace painting {

using Point = MVector2DT<int>;

// A control that counts its paints, keeps the window drawer and its clip of each, and runs
// an optional painter with its own drawer.
struct Painted : MControl {
  Painted(MControl* parent, Point position, Point size) : MControl(parent, MStringT<60>("Painted")) {
    m_Position = position;
    m_Size = size;
  }
  void Paint(MDrawer& drawer) override {
    windowDrawers.push_back(drawer.m_Parent);
    clips.push_back(drawer.m_Parent ? drawer.m_Parent->GetClipRect() : MRectT<int>());
    if (painter) painter(drawer);
  }
  int Paints() const { return static_cast<int>(windowDrawers.size()); }
  std::vector<MDrawer*> windowDrawers;
  std::vector<MRectT<int>> clips;
  std::function<void(MDrawer&)> painter;
};

struct Window : Painted {
  // No state file (which a window of the same name hidden before wrote) decides its size.
  explicit Window(Point size) : Painted(nullptr, {0, 0}, size) { SetControlFlag(MControlFlag::kAutoSaveState, false); }
  // An own window (embedded 0) or a view for a host.
  void Open(char embedded = 0) { CreateSystemWindow(MStringT<60>("Window"), 0, {0, 0}, m_Size, nullptr, embedded); }
  // The window's first initialisation (which lays out and paints only initialised
  // controls), keeping its size and place.
  void Initialize() {
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter})
      SetControlFlag(flag, false);
    FirstInitialize();
  }
};

class WindowPainting : public ::testing::Test {
 protected:
  // The root's own heartbeat stays on the real loop, which nothing runs here.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
  }
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    MWindows::EnableHDPI = 0;
    MWindows::EnableGPU = 0;
    MWindowSystemNative::ResizeFixActive = 0;
  }
  // One screen for each backing scale, side by side, the main one first.
  void Start(std::vector<double> scales, bool hdpi, int gpu = 0) {
    MWindows::EnableHDPI = hdpi;
    MWindows::EnableGPU = gpu;
    std::vector<MWindowSystemHeadless::Screen> screens;
    double x = 0;
    for (double scale : scales) {
      MWindowSystemHeadless::Screen screen;
      screen.m_Frame = screen.m_VisibleFrame = {x, 0, 1920, 1080};
      screen.m_BackingScale = scale;
      screens.push_back(screen);
      x += 1920;
    }
    m_System.SetScreens(screens);
    MWindows::Instance->Initialize(&m_System);
  }
  MCocoaWindowDescriptor& Descriptor(MControl& window) { return *MWindowSystemNative::GetDescriptor(window); }
  appkit::View& ViewRecord(MControl& window) { return *m_System.GetViewRecord(window); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
};

}  // namespace painting
