/*
 * Supplies the texts shown for the pitch detection choices.
 */
#include "modulation/MPitchDetectionMode.h"

// Indexed by Enum, so the order must match it: Names[2] belongs to LoudestFrequency. A new mode
// needs Enum, Count and this list changed together.
const char* const MPitchDetectionMode::Names[Count] = {"Robust", "Spectrum", "Loudest frequency"};

const char* const MPitchDetectionMode::Help =
    "<name>Pitch detection mode</name> controls the way the pitch is detected. By default the <value>Robust</value> "
    "algorithm is used, which takes into account both spectrum and time properties of the audio signal. "
    "<value>Spectrum</value> looks only at the spectrum and suits clean tonal material, and <value>Loudest "
    "frequency</value> simply follows the strongest frequency of the spectrum.";
