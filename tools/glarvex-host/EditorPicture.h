#pragma once
// The plug-in's editor as a Linux host shows it, saved as a picture: a parent window of the
// host's own on the X display that DISPLAY names, the editor's view attached to it, the
// host's loop run while the editor paints, then the window's pixels written as a PNG.
#include <string>

#include "HostPlugin.h"

namespace GlarvexHost {

// Opens the editor of plugin, lets it run for seconds, writes what the screen shows of it
// to path (8-bit RGB PNG) and closes the editor again. Throws HostError without a display,
// when the plug-in opens no editor, or when the file cannot be written.
void SaveEditorPicture(PluginInstance& plugin, const std::string& path, double seconds);

}  // namespace GlarvexHost
