#pragma once
// Where a dropped file lies relative to a text parameter's base folder.
#include "kernel/MString.h"

// True when path is folder itself or lies below it, comparing letters without regard to
// case: the path must continue with '/' after the folder (or the folder end with one), so
// "/data/samplesX" is not inside "/data/samples". relative receives the rest after the
// separator when it is inside.
bool MPathIsInsideFolder(const MStringT<60>& path, const MStringT<60>& folder, MStringT<60>* relative);
