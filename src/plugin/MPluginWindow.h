#pragma once
// MAudioPlugin::MPluginWindow: the control a plug-in's editor lives in. It drives the
// plug-in's editor timer from the GUI heartbeat and tells the host when the editor's size
// changes. Products derive their own editors from it.
//
// Threads: [main-thread], like every control.
#include "gui/core/MControl.h"
#include "plugin/MAudioPlugin.h"

class MAudioPlugin::MPluginWindow : public MControl {
 public:
  // A window control below parent named name, for plugin (borrowed; it outlives the
  // window). Some hosts route no keystrokes to plug-in views, or swallow them: under such a
  // host (known by the name the root plug-in's host face reports) plug-in keyboard input
  // is switched off for the whole process. Joins the GUI heartbeat of MWindows::Instance
  // when there is a GUI root.
  MPluginWindow(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin);
  // Leaves the heartbeat before the control goes, so that no tick reaches a half-destroyed
  // window.
  ~MPluginWindow() override;

  // Reports a size that differs from the last reported one to the plug-in's host face
  // (when it has one); the size counts as reported either way.
  void AfterChangeSize(MVector2DT<int> previous, MVector2DT<int> size) override;
  // The heartbeat handler: the plug-in's editor timer.
  void OnTimer(MOnNotifyParams& params);

  // True for a host name under which plug-in windows take no keyboard input: its first word
  // (up to a blank or control character) is "Reason", letter case as given. An empty name,
  // a shorter word ("Rea") or a longer one ("Reasonable") is another host.
  static bool HostBlocksKeyboardInput(const MStringT<60>& hostName);

  MAudioPlugin& GetPlugin() const { return m_Plugin; }
  MVector2DT<int> GetLastReportedSize() const { return m_LastReportedSize; }

 private:
  MAudioPlugin& m_Plugin;
  MVector2DT<int> m_LastReportedSize{0, 0};
};
