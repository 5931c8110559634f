#include "modulation/MPitchDetectionMode.h"

const char* const MPitchDetectionMode::Names[Count] = {"Robust", "Spectrum", "Loudest frequency"};
