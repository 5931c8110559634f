#pragma once
// The software drawer lives with the raster primitives it dispatches to.
#include "graphics/raster/MDrawerToMBitmap.h"
