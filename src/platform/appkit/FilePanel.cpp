/*
 * Runs file panels through the hook held in one atomic pointer; with none installed, every panel
 * counts as cancelled.
 */
#include "platform/appkit/FilePanel.h"

#include <atomic>

namespace {
std::atomic<PlatformFilePanelHook> gFilePanelHook{nullptr};
}

std::string PlatformShowFilePanel(bool save, const char* title) {
  // Loaded once, so the pointer tested is the one called.
  if (PlatformFilePanelHook hook = gFilePanelHook.load(std::memory_order_acquire)) return hook(save, title ? title : "");
  return std::string();
}

PlatformFilePanelHook PlatformSetFilePanelHook(PlatformFilePanelHook hook) {
  return gFilePanelHook.exchange(hook, std::memory_order_acq_rel);
}

bool PlatformHasFilePanelHook() { return gFilePanelHook.load(std::memory_order_acquire) != nullptr; }
