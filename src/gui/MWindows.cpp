#include "gui/MWindows.h"

bool MWindows::SaturationAntialiasing = true;
