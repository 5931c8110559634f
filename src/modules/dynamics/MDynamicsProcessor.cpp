#include "modules/dynamics/MDynamicsProcessor.h"

const char* const MDynamicsProcessor::MShapeProcessor::Mode::Names[Count] = {"Linear", "Squared", "Logarithmic"};
