/*
 * Explicitly instantiates the tree control template for the preset manager's tree.
 */
#include "gui/widgets/MPresetTreeControl.h"

template class MTreeControlT<MPresetManager::MPresetTree>;
