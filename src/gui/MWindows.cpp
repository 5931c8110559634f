#include "gui/MWindows.h"

bool MWindows::SaturationAntialiasing = true;
bool MWindows::RightClickDefault = false;
std::atomic<uint8_t> MWindows::PluginSleepOnSilence{1};
bool MWindows::DefaultCollapsePluginToolbar = false;
