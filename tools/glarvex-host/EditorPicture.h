#pragma once
// The plug-in's editor as a Linux host shows it, saved as a picture: a parent window of the
// host's own on the X display that DISPLAY names, the editor's view attached to it, the
// host's loop run while the editor paints, then the window's pixels written as a PNG.
#include <string>

#include <vector>

#include "HostPlugin.h"
#include "Render.h"

namespace GlarvexHost {

// Opens the editor of plugin, lets it run for seconds, writes what the screen shows of it
// to path (8-bit RGB PNG; none when path is empty) and closes the editor again. With a
// movedPath, before it closes: the plug-in is started, the moves are set through the host
// in their order while the editor stays open (each as a host sets a value, a block
// processed after it), the loop runs again for seconds with blocks running, and a second
// picture goes to movedPath; the plug-in is stopped again. Throws HostError without a
// display, when the plug-in opens no editor, or when a file cannot be written.
void SaveEditorPicture(PluginInstance& plugin, const std::string& path, double seconds,
                       const std::vector<AutomationPoint>& moves = {}, const std::string& movedPath = {});

}  // namespace GlarvexHost
