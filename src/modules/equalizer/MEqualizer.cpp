/*
 * Provides the single out-of-class definition of a constant flag table.
 */
#include "modules/equalizer/MEqualizer.h"

// Empty braces leave every entry false.
const bool MFilterType::QPercentual[kTableSize] = {};
