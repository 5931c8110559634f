#include "gui/MWindows.h"

bool MWindows::SaturationAntialiasing = true;
bool MWindows::RightClickDefault = false;
