/*
 * Emits the template members that the header's extern declaration suppresses elsewhere.
 */
#include "gui/lists/MPresetTreeControl.h"

template class MTreeControlT<MPresetManager::MPresetTree>;
