#pragma once
// The custom editor's test kit: the product over a definition written as XML text (with
// as many macro controls as its "multi" says), behind a host face that records what the
// editor tells it, in a window module with a style of chosen resize factor, on a headless
// screen of chosen size and DPI factor; background pictures generated into the plug-in's
// own repository; a plain element type of fixed size standing in for the skinnable
// controls; and the user's menu choices and dialog answers scripted in advance.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editor/MCustomEditor.h"
#include "graphics/MBitmapRepository.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MMenu.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "platform/appkit/Alert.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "product/MCustomPlugin.h"
#include "styles/MPlainStyle.h"

namespace editor_test {

using Editor = MAudioPlugin::MCustomEditor;
using Size = MVector2DT<int>;
using Rect = MRectT<int>;

inline std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The product with its GUI set up as far as the editor needs (the style comes from the
// test's window module).
struct Product : MCustomPlugin {
  using MCustomPlugin::MCustomPlugin;
  bool InitializeMWindows() override { return true; }
};

// A host face that records the editor sizes it is told.
class RecordingHost : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
  bool ChangeEditorSize(MVector2DT<int> size) override {
    m_Sizes.push_back(size);
    return true;
  }
  std::vector<MVector2DT<int>> m_Sizes;
};

// A style whose resize factor the tests choose.
struct ScaledStyle : MPlainStyle {
  double GetResizeFactor() override { return m_Factor; }
  double m_Factor = 1.0;
};

// The stand-in for a skinnable control: fixed natural size 40 x 20 and its own scale pair.
struct TestControl : MControl {
  TestControl(MControl& parent, const MStringT<60>& name) : MControl(parent, name) {}
  double m_Scale[2] = {0, 0};
};

// Element type "test": a test control named after the target, bound to the macro control
// a numeric target names (1-based) when there is one.
inline bool MakeTestControl(Editor& editor, MXmlItem&, Editor::MElement& element) {
  auto* control = new TestControl(editor, element.m_Target);
  element.m_Control = control;
  element.m_Scale = control->m_Scale;
  element.m_NaturalSize = Size(40, 20);
  MVariant number(element.m_Target);
  const int index = number.GetInt32();
  auto& macros = editor.m_Plugin.m_MultiParameters;
  if (index >= 1 && index <= macros.GetCount()) element.m_MultiParameter = macros[index - 1];
  return true;
}

// Element type "broken": fails as a control whose required attribute is missing.
inline bool MakeBrokenControl(Editor&, MXmlItem&, Editor::MElement&) {
  throw MException(MStringT<60>(), MStringT<60>("Could not find required attribute (size)."), 0);
}

// Answers the menus and dialogs shown while it lives from queues the test fills, and
// records what they offered: each menu's rows ("text|number") and each dialog's text. An
// empty queue answers -1 (no choice) and 0 (the first button).
class ScriptedUser {
 public:
  ScriptedUser() : m_PreviousMenu(MMenu::SetRunHook(&RunMenu)), m_PreviousAlert(PlatformSetAlertHook(&ShowAlert)) {
    State() = {};
  }
  ~ScriptedUser() {
    MMenu::SetRunHook(m_PreviousMenu);
    PlatformSetAlertHook(m_PreviousAlert);
  }
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  void ChooseInNextMenu(int number) { State().m_Choices.push_back(number); }
  void AnswerNextDialog(int button) { State().m_Answers.push_back(button); }
  const std::vector<std::vector<std::string>>& Menus() const { return State().m_Menus; }
  const std::vector<std::string>& Dialogs() const { return State().m_Dialogs; }

 private:
  struct Script {
    std::deque<int> m_Choices;
    std::deque<int> m_Answers;
    std::vector<std::vector<std::string>> m_Menus;
    std::vector<std::string> m_Dialogs;
  };
  static Script& State() {
    static Script script;
    return script;
  }
  static int RunMenu(MMenu& menu, MControl*) {
    std::vector<std::string> rows;
    for (int i = 0; i < menu.GetItemCount(); ++i) {
      const MMenuItem& row = menu.GetMenuItem(i);
      rows.push_back(Text(row.m_Text) + "|" + std::to_string(row.m_ID));
    }
    State().m_Menus.push_back(rows);
    return Next(State().m_Choices, -1);
  }
  static int ShowAlert(const char*, const char* text, int) {
    State().m_Dialogs.push_back(text);
    return Next(State().m_Answers, 0);
  }
  static int Next(std::deque<int>& queue, int fallback) {
    if (queue.empty()) return fallback;
    const int value = queue.front();
    queue.pop_front();
    return value;
  }
  MMenu::RunHook m_PreviousMenu;
  PlatformAlertHook m_PreviousAlert;
};

// The product over a definition (XML text) behind a recording host face at 48 kHz, in a
// window module with a scaled style, on a headless screen (1920 x 1080 points at DPI
// factor 1 unless the test starts another; screens of a factor above 1 are used as such). Element types "test" and "broken" are
// registered, the global configuration is empty, and nothing runs the real loop.
class EditorKit : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_HDPI = MWindows::EnableHDPI;
    MWindows::EnableHDPI = 1;
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    StartScreen(1.0);
    m_Module.SetDefaultStyle(&m_Style);
    Editor::RegisterElementType(MStringT<60>("test"), &MakeTestControl);
    Editor::RegisterElementType(MStringT<60>("broken"), &MakeBrokenControl);
  }
  void TearDown() override {
    m_Editor.reset();
    m_Host.reset();  // the product goes with its host face
    MEventProcessor::Global.ExecuteEvents();
    MCustomPluginSources::Replace(nullptr);
    Editor::RegisterElementType(MStringT<60>("test"), nullptr);
    Editor::RegisterElementType(MStringT<60>("broken"), nullptr);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::EnableHDPI = m_HDPI;
    MWindows::ReleaseReference();
  }

  // A headless main screen of width x height points at the DPI factor.
  void StartScreen(double factor, int width = 1920, int height = 1080) {
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    screen.m_VisibleFrame = screen.m_Frame;
    screen.m_BackingScale = factor;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }

  // The product over the definition, set up behind the host face, its GUI index
  // configured (none when negative).
  Product& Make(const std::string& definition, int gui = -1) {
    m_Editor.reset();
    m_Host.reset();
    m_Definition = definition;
    m_Sources = {m_Definition.data(), m_Definition.size(), kSettings, sizeof(kSettings) - 1};
    MCustomPluginSources::Replace(&m_Sources);
    m_Product = new Product(m_Params);
    m_Host = std::make_unique<RecordingHost>();
    m_Host->SetPlugin(*m_Product, "VST3");
    m_Host->SetSampleRate(48000);
    m_Host->SetChannels(2, 2);
    m_Host->Setup(false);
    m_Product->m_WindowsModule = &m_Module;
    MXmlItem configuration;
    configuration.m_Name = MStringT<60>("Configuration");
    if (gui >= 0) configuration.SetAttribute("GUI", MVariant(static_cast<long long>(gui)));
    m_Product->SaveGlobalConfiguration(configuration);
    return *m_Product;
  }

  // A generated picture of width x height registered under name in the product's own
  // repository; with pixels, its rows are grey levels of their row number.
  void AddPicture(const std::string& name, int width, int height, bool pixels = false) {
    auto* picture = new MBitmapOnDemand;
    if (pixels) {
      picture->m_Bitmap.Create(Size(width, height));
      MColor* colors = picture->m_Bitmap.GetColors();
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colors[y * width + x] = MColor(y & 255, y & 255, y & 255, 255);
    } else {
      picture->m_Bitmap.m_Width = width;
      picture->m_Bitmap.m_Height = height;
    }
    picture->m_Loaded = true;
    // A text made from a char pointer refers to the characters: they are kept here.
    m_Names.push_back(name);
    m_Product->GetBitmapRepository().Add(MStringT<60>(m_Names.back().c_str()), picture);
  }

  // An editor the test owns, made and loaded as the product makes it.
  Editor& Load() {
    m_Editor.reset(new Editor(m_Module.GetRootControl(), MStringT<60>("Glarvex"), *m_Product, 0));
    m_Editor->Load(nullptr);
    return *m_Editor;
  }

  // The message Load throws; empty when it throws nothing.
  std::string LoadError() {
    try {
      Load();
    } catch (const MException& e) {
      return Text(e.m_Message);
    }
    return "";
  }

  static constexpr char kSettings[] = "<MHivemeshsettings><Plugins/></MHivemeshsettings>";

  char m_HDPI = 0;
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  ScaledStyle m_Style;
  MWindowsModule m_Module;
  MPluginCreateParams m_Params{nullptr, "Glarvex", ""};
  std::string m_Definition;
  std::deque<std::string> m_Names;  // the pictures' names, for as long as the tests run
  MCustomPluginSources m_Sources;
  std::unique_ptr<RecordingHost> m_Host;
  Product* m_Product = nullptr;  // owned by the host face
  std::unique_ptr<Editor> m_Editor;
};

}  // namespace editor_test
