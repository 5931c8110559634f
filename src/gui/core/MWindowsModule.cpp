/*
 * Gives a module its share of the GUI and takes it down again. InitMWindows attaches the window
 * system, makes the root control and fills m_Style from its argument, the embedded pack or a
 * settings file. m_StyleCounted records whether m_Style carries a reference to give back;
 * ReleaseStyle and PrepareChangeStyle both branch on it. The style has to go back before the
 * module's reference on the GUI root does. EnsureWindowFitsTheScreen works on the same style,
 * reloading it with changed configurations until a window fits.
 */
#include "gui/core/MWindowsModule.h"

#include <cmath>
#include <memory>

#include "gui/core/MControl.h"
#include "styles/MBaseStyle.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"
#include "io/MFile.h"
#include "io/MResourceLibrary.h"
#include "io/MVariant.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"

namespace {

using Text = MStringT<60>;

const char* const kNoStyle =
    "No style couldn't be created. Ensure you have any fonts installed in your operating system. Consider "
    "reinstalling the software and/or operating system.";

}  // namespace

MWindowsModule::MWindowsModule() { MWindows::AddReference(); }

MWindowsModule::~MWindowsModule() {
  // Must come before ReleaseReference: ReleaseStyle goes through MWindows::Instance, which the
  // next line may delete.
  CloseMWindows();
  MWindows::ReleaseReference();
  delete m_RootControl;
}

MControl& MWindowsModule::GetRootControl() {
  if (!m_RootControl) {
    m_RootControl = new MControl();
    m_RootControl->m_Module = this;
    m_RootControl->m_Flags.Set(MControlFlag::kModuleRoot, true);
  }
  return *m_RootControl;
}

void MWindowsModule::SetDefaultStyle(MStyle* style) {
  // Setting the style already held leaves its counted state alone; going on would give back the
  // reference and might delete the very object about to be stored.
  if (style == m_Style) return;
  ReleaseStyle();
  m_Style = style;
}

MStyle* MWindowsModule::PrepareChangeStyle() {
  if (!m_Style || !MWindows::Instance) return m_Style;
  MWindows& root = *MWindows::Instance;
  if (m_StyleCounted) {
    // The assignment happens after the call has returned, so an exception leaves m_Style on the
    // old style.
    m_Style = root.PrepareChangeStyle(*m_Style);
    return m_Style;
  }
  // A borrowed style holds no reference of ours to hand to a copy: its windows only let go
  // of it before it changes.
  for (int i = 0; i < root.m_Windows.GetCount(); ++i)
    if (root.m_Windows[i]->GetMainStyle() == m_Style) root.m_Windows[i]->PrepareChangeStyle();
  return m_Style;
}

void MWindowsModule::ReleaseStyle() {
  // The registry may throw "Could not acquire lock.": the style is then kept.
  if (m_Style && m_StyleCounted && MWindows::Instance) MWindows::Instance->ReleaseStyle(*m_Style);
  m_Style = nullptr;
  m_StyleCounted = false;
}

// ---- Starting and closing the GUI -------------------------------------------------------------

void MWindowsModule::InitMWindows(MXmlItem* configuration, MStyle* style, MWindowSystem* windowSystem) {
  try {
    // The module holds a reference on the root from its construction on.
    MWindows& root = *MWindows::Instance;
    root.Initialize(windowSystem);
    GetRootControl();
    // A repeated call still passes the window system on and ensures the root control, but stops
    // here and ignores the style and configuration arguments.
    if (m_Style) return;
    if (style) {
      // Both fields are set before Initialize runs, so that a failure there lets ReleaseStyle in
      // the handler give the reference back.
      m_Style = style;
      m_StyleCounted = true;
      root.RegisterStyle(*style);
      style->m_Module = this;
      style->Initialize(*this);
    } else {
      LoadAndInitializeStyleConfiguration(configuration);
    }
  } catch (MException& exception) {
    Text message("Could not initialize the GUI subsystem.\n\nError: ");
    message << exception.m_Message;
    MShowFatalError(message);
    delete m_RootControl;
    // Clearing the pointer lets a later InitMWindows make a new root control and keeps the
    // destructor from deleting this one twice.
    m_RootControl = nullptr;
    ReleaseStyle();
    throw;
  }
}

void MWindowsModule::CloseMWindows() {
  // The destructor calls this too, so errors must stay inside the guard. A second call finds null
  // pointers and does nothing.
  MEntryGuard("MWindowsModule::CloseMWindows", [this] {
    delete m_RootControl;
    m_RootControl = nullptr;
    ReleaseStyle();
  });
}

// ---- The style ----------------------------------------------------------------------------------

void MWindowsModule::LoadAndInitializeStyleConfiguration(MXmlItem* configuration) {
  MWindows& root = *MWindows::Instance;

  // The product's embedded style pack, with the given configuration merged into its
  // definition; the settings file is not read then.
  try {
    MResourceLibrary::Item& pack = MGlobalsInstance.m_ResourceLibrary.Get(Text("mstyle"));
    auto library = std::make_unique<MResourceLibrary>();
    library->Load(pack.GetStream());
    MStyle* style = MWindows::CreateStyle();
    m_Style = style;
    m_StyleCounted = true;
    style->m_Module = this;
    root.RegisterStyle(*style);
    // Until here the unique_ptr frees the library if Load, CreateStyle or RegisterStyle throws;
    // now ownership passes to the style.
    MResourceLibrary& taken = *library.release();
    style->SetResourceLibrary(taken);
    // Merged before Initialize, so that the style is set up from the combined definition.
    if (configuration) taken.m_Definition += *configuration;
    style->Initialize(*this);
    return;
  } catch (MException& exception) {
    // m_Style is still null when the pack is missing or cannot be loaded; the settings file is
    // then tried without a report.
    if (m_Style) MBaseStyle::ReportRefusedPictures(*m_Style, exception);
    ReleaseStyle();
  }

  MXmlItem loaded;
  try {
    if (LoadStyleConfiguration(loaded) && configuration) loaded += *configuration;
    m_Style = root.GetStyleBySettings(*this, loaded);
    m_StyleCounted = true;
  } catch (MException&) {
    // Replaces the 0 or 1 a successful load may have set, since GetStyleBySettings can also be
    // what failed.
    m_StyleSettingsSource = -1;
    try {
      m_Style = root.GetStyleBySettings(*this, configuration ? *configuration : loaded);
      m_StyleCounted = true;
    } catch (MException&) {
      // No source gives a style: reported below.
    }
  }
  if (!m_Style) throw MException(Text(), Text(kNoStyle), 0);
}

bool MWindowsModule::LoadStyleConfiguration(MXmlItem& item) {
  if (m_PerModuleStyleSettings) {
    const Text own = GetStyleSettingsPath(1);
    if (MFile::Exists(own)) {
      // An own file that exists but cannot be read throws from here; the common file is not tried
      // in its place.
      item.Load(own);
      m_StyleSettingsSource = 1;
      return false;
    }
    item.Load(GetStyleSettingsPath(0));
    m_StyleSettingsSource = 0;
    return true;
  }
  item.Load(GetStyleSettingsPath(0));
  m_StyleSettingsSource = 0;
  return false;
}

MStringT<60> MWindowsModule::GetStyleSettingsPath(char ownFile) const {
  const Text folder = MModule::GetDataPath_User(ownFile ? GetModuleName() : Text(), 0);
  return MPathFormat<0>::AppendPath(folder, Text(StyleSettingsFileName));
}

void MWindowsModule::SaveStyleSettings(MXmlItem& item) {
  item.m_Name = Text(StyleSettingsRootName);
  if (m_Style) m_Style->SaveConfiguration(item);
}

void MWindowsModule::SaveStyleSettings(int which) {
  // With the per-module flag set, -1 gives 1, and without it 0; 0 stays 0 and 2 gives 1. An own
  // file written this way is the one LoadStyleConfiguration finds first next time.
  const char ownFile = which < 0 ? (m_PerModuleStyleSettings ? 1 : 0) : (which != 0 ? 1 : 0);
  MXmlItem item;
  SaveStyleSettings(item);
  item.SaveXML(GetStyleSettingsPath(ownFile), 0);
}

// ---- Fitting a window to the screen -----------------------------------------------------------

char MWindowsModule::EnsureWindowFitsTheScreen(MControl& window, char saveSettings, MVector2DT<int> margin) {
  if (MWindows::AllowWindowsBiggerThanScreen) return 1;
  char fitted = 0;
  MEntryGuard("MWindowsModule::EnsureWindowFitsTheScreen", [&] {
    MWindows& root = *MWindows::Instance;
    MWindowSystem* system = root.GetWindowSystem();
    const MRectT<int> screen = system ? system->GetScreenRect(nullptr) : MRectT<int>();
    // Reads the window's current minimal size at each call. On a 1920 x 1040 screen with margin
    // (20, 20), a minimal size of 1900 x 1000 just fits in width.
    const auto fits = [&] {
      return window.m_MinimalSize.x + margin.x <= screen.GetWidth() &&
             window.m_MinimalSize.y + margin.y <= screen.GetHeight();
    };
    window.DetectMinimalSize();
    if (fits()) {
      fitted = 1;
      return;
    }
    if (!m_Style) return;
    // The module's counted reference moves to the private style.
    MStyle* style = root.PrepareChangeStyle(*m_Style);
    m_Style = style;
    MXmlItem configuration;
    style->SaveConfiguration(configuration);
    const MStringAndHashT<24> resizeKey(Text("Resize"));
    const MAttribute* resizeAttribute = configuration.FindAttribute(resizeKey);
    const double resize = resizeAttribute ? resizeAttribute->m_Value.GetDouble() : 1.0;
    const int floorStep = root.GetMainDPIFactor() < 1.5 ? 5 : 3;
    // Steps count fifths. A "Resize" of 1.6 gives 8, so 1.4, 1.2 and 1.0 are tried; 1.0 gives 5,
    // which skips the loop below DPI factor 1.5 and tries 0.8 and 0.6 from there up.
    int step = resize < 0.1 ? 5 : static_cast<int>(std::nearbyint(resize * 5));
    const auto applyAndTest = [&] {
      // The order matters: the style takes the new values, its windows follow, and the window is
      // reinitialised before its size is tested.
      style->LoadConfiguration(configuration);
      style->Initialize(*this);
      root.UpdateStyle(*style);
      window.ReInitialize();
      if (!fits()) return false;
      // Runs before fitted is set, so a failed write makes the method answer 0 even though the
      // window now fits.
      if (saveSettings) SaveStyleSettings(-1);
      return true;
    };
    while (step > floorStep) {
      --step;
      configuration.SetAttribute(resizeKey, MVariant(step * 0.2));
      if (applyAndTest()) {
        fitted = 1;
        return;
      }
    }
    // "Resize" keeps the last value tried, so "Neon" is tested at the smallest size reached. If
    // that fails too, the module stays on this configuration and nothing is written.
    configuration.SetAttribute(MStringAndHashT<24>(Text("Style")), MVariant(Text("Neon")));
    configuration.SetAttribute(MStringAndHashT<24>(Text("SetDefaultColors")), MVariant(true));
    if (applyAndTest()) fitted = 1;
  });
  return fitted;
}
