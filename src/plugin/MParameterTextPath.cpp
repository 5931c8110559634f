/*
 * Tests by prefix whether a path lies in a folder, folding only the letters A to Z.
 */
#include "plugin/MParameterTextPath.h"

namespace {
int Lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
}  // namespace

bool MPathIsInsideFolder(const MStringT<60>& path, const MStringT<60>& folder, MStringT<60>* relative) {
  const int folderLength = folder.GetLength();
  const int pathLength = path.GetLength();
  if (folderLength == 0 || pathLength < folderLength) return false;
  for (int i = 0; i < folderLength; ++i)
    if (Lower(path[i]) != Lower(folder[i])) return false;
  // For "/data/samples/a.wav" in "/data/samples", rest goes from 13 to 14, leaving "a.wav"; equal
  // paths leave an empty string.
  int rest = folderLength;
  if (pathLength > folderLength && folder[folderLength - 1] != '/') {
    if (path[folderLength] != '/') return false;
    ++rest;
  }
  if (relative) {
    *relative = path.GetSubString(rest, pathLength - rest);
  }
  return true;
}
