#include "modules/dynamics/MDynamicsProcessor.h"

const char* const MDynamicsProcessor::MShapeProcessor::Mode::Names[Count] = {"Linear", "Squared", "Logarithmic"};

const char* const MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Names[Count] = {
    "Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto"};
