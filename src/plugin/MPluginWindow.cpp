/*
 * Connects a plug-in to its editor window. The constructor subscribes OnTimer to the GUI heartbeat
 * and the destructor unsubscribes it; in between, ticks go to the plug-in and size changes to its
 * host interface. The bitmap repository is made on first request and shared by later callers.
 */
#include "plugin/MPluginWindow.h"

#include "graphics/MBitmapRepository.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "plugin/MAudioPluginInterface.h"

MAudioPlugin::MPluginWindow* MAudioPlugin::CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) {
  return new MPluginWindow(parent, name, *this);
}

void MAudioPlugin::BitmapRepositoryDeleter::operator()(MBitmapRepository* repository) const { delete repository; }

MBitmapRepository& MAudioPlugin::GetBitmapRepository() {
  if (!m_BitmapRepository) m_BitmapRepository.reset(new MBitmapRepository());
  return *m_BitmapRepository;
}

bool MAudioPlugin::MPluginWindow::HostBlocksKeyboardInput(const MStringT<60>& hostName) {
  // A shorter name is never that host: comparing only as many characters as the name has
  // would take every prefix of "Reason" for it, the empty name of an unknown host included.
  static const char kHost[] = "Reason";
  constexpr int kLength = sizeof(kHost) - 1;
  const int length = hostName.GetLength();
  if (length < kLength) return false;
  for (int i = 0; i < kLength; ++i)
    if (hostName[i] != static_cast<unsigned char>(kHost[i])) return false;
  // Index 6 is read only when the name is longer than the six letters: "Reason 12" has a blank
  // (32) there and matches, "Reasonable" has 'a' (97) and does not.
  return length == kLength || hostName[kLength] <= 32;
}

MAudioPlugin::MPluginWindow::MPluginWindow(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin)
    : MControl(parent, name), m_Plugin(plugin) {
  m_ControlType = MControlType::Window;
  SetControlFlag(MControlFlag::kModuleTitle, true);
  if (plugin.m_HostInterface) {
    const MAudioPlugin* root = plugin.GetRootPlugin();
    const MAudioPluginHostInfo& info = root->m_HostInfo ? *root->m_HostInfo : HostInfoEmpty;
    // The flag is only ever cleared here; the destructor does not restore it, so it stays off
    // after this window closes.
    if (HostBlocksKeyboardInput(info.m_HostName)) MWindows::EnablePluginKeyboardInput = 0;
  }
  if (MWindows::Instance) MWindows::Instance->m_OnTimer.Add(this, &MPluginWindow::OnTimer);
}

MAudioPlugin::MPluginWindow::~MPluginWindow() {
  if (MWindows::Instance) MWindows::Instance->m_OnTimer.Delete(this);
}

void MAudioPlugin::MPluginWindow::AfterChangeSize(MVector2DT<int> previous, MVector2DT<int> size) {
  (void)previous;
  // The stored size starts at 0 x 0, so a first change to 400 x 300 is reported and a repeat of it
  // is not.
  if (size != m_LastReportedSize && m_Plugin.m_HostInterface) m_Plugin.m_HostInterface->ChangeEditorSize(size);
  m_LastReportedSize = size;
}

void MAudioPlugin::MPluginWindow::OnTimer(MOnNotifyParams& params) {
  (void)params;
  m_Plugin.OnTimer();
}
