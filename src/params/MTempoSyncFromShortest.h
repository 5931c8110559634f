#pragma once
// MTempoSyncFromShortest: the note lengths of tempo-synced times, shortest first. Index 0
// is "Off"; entry 1 + 3 g + k is length g (1/128 up to 32 whole notes) as a triplet (k 0),
// straight (k 1) or dotted (k 2). Values[g] is the divisor of a whole note for length g:
// a straight length lasts 4 / Values[g] beats, a triplet 2/3 of it, a dotted one 3/2.
//
// Threads: constant tables; any thread may read them.
namespace MTempoSyncFromShortest {
constexpr int kLengths = 13;
constexpr int Count = 1 + 3 * kLengths;
extern const char* const Names[Count];
extern const double Values[kLengths];
}  // namespace MTempoSyncFromShortest
