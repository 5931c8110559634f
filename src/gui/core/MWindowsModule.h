#pragma once
// MWindowsModule: a module with a GUI. Besides the module's identity and data folders it
// holds the module's share of the GUI: one reference on the GUI root (MWindows::Instance)
// from its construction to its destruction, the module root control (a parentless control
// that is never shown: a control made with it as parent becomes a window of its own), the
// module's default style (the style of every window that has none of its own) and where
// that style's settings came from.
//
// The style: InitMWindows gives the module a style once. The product's embedded style pack
// (the resource "mstyle" of the global resource library) comes first; without one the
// style settings file "StyleSettingsV13.cfg" is read, the module's own (in its user data
// folder) while the per-module flag is set and it exists, else the common one (in the user
// data root). The file is XML text with the root "StyleConfiguration" holding the style's
// configuration. Modules whose configurations are the same share one registered style.
//
// Threads: [main-thread] for the GUI members; construction and destruction on any thread
// (the root's reference changes under the window-root lock).
#include <cstdint>

#include "kernel/MModule.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MControl;
class MSTML;
class MStyle;
class MWindowSystem;
class MXmlItem;

class MWindowsModule : public MModule {
 public:
  // The style settings file's name and its root element.
  static constexpr const char* StyleSettingsFileName = "StyleSettingsV13.cfg";
  static constexpr const char* StyleSettingsRootName = "StyleConfiguration";

  // No root control and no style yet; takes a reference on the GUI root (making it).
  MWindowsModule();
  // CloseMWindows, then gives back the reference on the GUI root (the last module deletes
  // it), then deletes a root control still left.
  ~MWindowsModule() override;

  // [main-thread] Starts the module's GUI; each argument may be null. Attaches the window
  // system to the GUI root (only the first call in the process does), makes the root
  // control when there is none, and, while the module has no style, takes style (counted,
  // initialised for this module) or else LoadAndInitializeStyleConfiguration(configuration).
  // On an MException shows "Could not initialize the GUI subsystem.\n\nError: " with its
  // message as a fatal error, deletes the root control, lets go of the style and throws the
  // exception on.
  void InitMWindows(MXmlItem* configuration, MStyle* style, MWindowSystem* windowSystem);
  // [main-thread] Deletes the root control and gives back the module's reference on its
  // style (the last reference deletes it). A lock that cannot be taken keeps the style;
  // other failures are reported. Never throws.
  void CloseMWindows();
  // [main-thread] Gives the module (which has no style) its style: from the embedded pack
  // with configuration merged into its definition; failing that, from the settings file
  // (with configuration added on top when the common file stood in for the module's own)
  // through MWindows::GetStyleBySettings; failing that (source -1), from configuration, or
  // without one from what was loaded. An embedded pack whose pictures were refused is shown
  // (MBaseStyle::ReportRefusedPictures) before the settings file is tried. Throws "No style
  // couldn't be created. ..." when no source gives a style.
  void LoadAndInitializeStyleConfiguration(MXmlItem* configuration);
  // Loads the settings file into item: the module's own file while the per-module flag is
  // set and it exists (source 1, returns false), else the common file (source 0; returns
  // true when it stood in for the module's own). A missing or unreadable file throws its
  // MException and leaves the source unchanged.
  bool LoadStyleConfiguration(MXmlItem& item);
  // The path of the module's own settings file (ownFile non-zero) or of the common one.
  MStringT<60> GetStyleSettingsPath(char ownFile) const;
  // Names item "StyleConfiguration" and has the module's style write its configuration
  // into it (nothing more without a style).
  void SaveStyleSettings(MXmlItem& item);
  // Writes the style settings as XML text to the module's own file (which > 0, or which < 0
  // while the per-module flag is set) or to the common one. Write errors reach the caller.
  void SaveStyleSettings(int which);

  // [main-thread] Makes sure window fits the main screen's usable area at its minimal size
  // plus margin. When it does not, the module's style is made private and shrunk: its
  // "Resize" factor (1.0 when absent; below 0.1 counts as 1.0) goes down in steps of 0.2 to
  // 1.0 (to 0.6 on a main screen of DPI factor 1.5 or more), each step applied to every
  // window of the style, and at last the style becomes "Neon" with its default colours.
  // True when the window fits (at once or after a step; with saveSettings the fitting
  // configuration is written with SaveStyleSettings(-1)), false when it still does not or
  // an error occurred. Nothing happens while MWindows::AllowWindowsBiggerThanScreen is set.
  char EnsureWindowFitsTheScreen(MControl& window, char saveSettings, MVector2DT<int> margin);

  // The module root control (owned by the module), made when there is none.
  MControl& GetRootControl();
  // The root control, or null when there is none.
  MControl* FindRootControl() const { return m_RootControl; }
  // The default style (borrowed; null: none yet).
  MStyle* GetDefaultStyle() const { return m_Style; }
  // Uses style as the default style without counting a reference on it (the caller keeps
  // it alive while the module uses it); a style the module counted is given back first.
  void SetDefaultStyle(MStyle* style);
  // [main-thread] Readies the module's style for a change of its configuration: a style the
  // module counted is replaced by MWindows::PrepareChangeStyle's answer (a private copy
  // that takes over the module's reference when the style is shared); a style the module
  // only borrows stays, and only its windows let go of it. Returns the style (null: none). Throws what
  // PrepareChangeStyle throws (the module keeps its style then).
  MStyle* PrepareChangeStyle();
  // Where the style's settings came from: 1 the module's own file, 0 the common file (also
  // the initial value and the embedded pack), -1 reading them failed.
  int32_t GetStyleSettingsSource() const { return m_StyleSettingsSource; }
  void SetStyleSettingsSource(int32_t source) { m_StyleSettingsSource = source; }

  // [main-thread] Shows the help on control (reason 0: the help key or a "Help" menu row;
  // the text does not depend on it); nothing for a null control. With a help hook
  // installed the hook takes the request. Otherwise the help window is built: the help
  // information is gathered from the control up through the parents it takes help from
  // (flag 52) to its window root, the control's "info" text and its sub-control help
  // (GetSubControlHelp) follow HelpInfoTemplate, the F1 hint ends a text that lists
  // sub-control help, and the styled text is shown with MShowInfo under the caption
  // "Help" over the control's window. A control with nothing to say opens no window.
  // Errors of the mark-up or the dialog pass on.
  using HelpHook = void (*)(MWindowsModule& module, int reason, MControl* control);
  virtual void DoHelp(int reason, MControl* control);
  // Installs the hook that shows help; returns the previous one.
  static HelpHook SetHelpHook(HelpHook hook) {
    const HelpHook previous = HelpHandler;
    HelpHandler = hook;
    return previous;
  }
  // The help mark-up of control's caption buttons and sub-controls, empty unless its flag
  // 56 is set: "<p><s/><left>" and the text of each visible caption button with a help
  // text, then of each visible sub-control: a help root lists its own sub-controls in its
  // place, another with m_ListInParentHelp its "info". Hidden branches are never listed.
  MStringT<60> GetSubControlHelp(int reason, MControl& control);
  // Reads the help text into the styled text of the help window: MSTML::Load, or the hook
  // that SetHelpTextHook installed. Returns the previous hook.
  using HelpTextHook = void (*)(MSTML& stml, const MStringT<60>& text);
  static HelpTextHook SetHelpTextHook(HelpTextHook hook) {
    const HelpTextHook previous = HelpTextLoader;
    HelpTextLoader = hook;
    return previous;
  }
  // Reads text into stml as the help window does (the hook, else MSTML::Load); for other
  // help boxes built on the same mark-up. Errors of the mark-up pass on.
  static void LoadHelpText(MSTML& stml, const MStringT<60>& text);

  // The window running a modal loop of this module (borrowed; null: none).
  MControl* m_CurrentModalWindow = nullptr;
  // Look for a settings file of the module's own first (on by default).
  bool m_PerModuleStyleSettings = true;

 private:
  static inline HelpHook HelpHandler = nullptr;
  static inline HelpTextHook HelpTextLoader = nullptr;
  // Gives back the reference the module counted on its style (the registry deletes the
  // style with its last reference) and forgets the style.
  void ReleaseStyle();

  MControl* m_RootControl = nullptr;
  MStyle* m_Style = nullptr;
  bool m_StyleCounted = false;  // the module holds one registered reference on m_Style
  int32_t m_StyleSettingsSource = 0;
};
