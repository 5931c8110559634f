#pragma once
// DialogFixture: a GUI module on the headless window system with one shown owner window,
// for tests of the framework's modal dialogs, and a ModalDriver that answers them. The
// style measures texts in a fixed font (7 pixels per character, lines of 12) and halves
// nothing: standard units are pixels except horizontally, where 4 units make a pixel, so
// that the dialogs' width limits are reached by short texts. Steps the dialogs did not
// take fail the test when it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/StringTestSupport.h"
#include "ModalDriver.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

class DialogFixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
};

struct DialogTestStyle : MPlainStyle {
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  int ConvertStandardX(int value) override { return value / 4; }
  int ConvertStandardY(int value) override { return value; }
  double GetResizeFactor() override { return resize; }
  DialogFixedFont font;
  double resize = 1.0;
};

class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 1920, 1080};
    screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("DialogTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Folder = std::filesystem::path(Utf8(MModule::GetDataPath_User(MStringT<60>("DialogTest"), 0)));
    // Window states an earlier test (or round) saved here would be read back by this one.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder, ignored))
      if (entry.path().extension() == ".winstate") std::filesystem::remove(entry.path(), ignored);
    m_Owner = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {1600, 300}, 0);
    m_Owner->Show();
  }
  void TearDown() override {
    // A step left over was never taken by a dialog: running it now fails the test.
    while (m_System.GetServer().HandleNextEvent()) {
    }
    m_Owner.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  DialogTestStyle m_Style;
  MWindowsModule m_Module;
  std::filesystem::path m_Folder;
  std::unique_ptr<MWindow> m_Owner;
  ModalDriver m_Driver{m_System};
};
