#pragma once
// MPathFormat<0>: the path helpers that the file streams need: the system form of a path
// and the current folder. Paths are texts with "/" separators; the system receives them
// as UTF-8.
#include "kernel/MString.h"

template <int Kind>
class MPathFormat;

template <>
class MPathFormat<0> {
 public:
  // [any-thread] The system form of a path: empty becomes "/", backslashes become
  // slashes, a trailing slash goes (except for "/" itself), a leading "~" stands for the
  // home folder ("HOME"), and any other relative path is put after the current folder.
  // Never fails.
  static MStringT<60> GetCorrectPath(MStringT<60> path);
  // [any-thread] The process's current folder, without a trailing slash ("/" at the top);
  // empty when the system cannot tell.
  static MStringT<60> GetCurrentPath();
};
