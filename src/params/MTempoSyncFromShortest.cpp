/*
 * Names and whole-note divisors of the note lengths; both tables must keep the same order.
 */
#include "params/MTempoSyncFromShortest.h"

const char* const MTempoSyncFromShortest::Names[Count] = {
    "Off",    "1/128 T", "1/128", "1/128 D", "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D",
    "1/16 T", "1/16",    "1/16 D", "1/8 T",  "1/8",    "1/8 D", "1/4 T", "1/4",    "1/4 D", "1/2 T",
    "1/2",    "1/2 D",   "1 T",    "1",      "1 D",    "2 T",   "2",     "2 D",    "4 T",   "4",
    "4 D",    "8 T",     "8",      "8 D",    "16 T",   "16",    "16 D",  "32 T",   "32",    "32 D"};

// Index 14, "1/8", is 1 + 3 * 4 + 1: Values[4] = 8, so 0.5 beats.
const double MTempoSyncFromShortest::Values[kLengths] = {128, 64, 32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
