// The product's resource buffer: its definitions of the embedded-data symbols replace the
// framework's empty defaults in the plug-in library, so MGlobals::Initialize loads the
// product's resource pack (the GUI style "mstyle") in place when the library starts. This
// unit is part of the plug-in libraries only, not of the framework archive: the framework's
// tests and other products keep the defaults.
#include <cstdint>

#include "MCustomPluginArtwork.h"
#include "kernel/MGlobals.h"

const unsigned char* MModuleResourceBuffer = CustomPluginResources;
int32_t MModuleResourceBufferSize = static_cast<int32_t>(sizeof(CustomPluginResources));
