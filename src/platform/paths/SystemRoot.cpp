/*
 * Keeps one process-wide path prefix, stored without trailing slashes, so "/" becomes empty.
 */
#include "platform/paths/SystemRoot.h"

#include <string>

namespace {
std::string& Root() {
  static std::string root;
  return root;
}
}  // namespace

// The pointer may go stale once PlatformSetSystemRoot assigns another value.
const char* PlatformSystemRoot() { return Root().c_str(); }

void PlatformSetSystemRoot(const char* prefix) {
  std::string value = prefix ? prefix : "";
  while (!value.empty() && value.back() == '/') value.pop_back();
  Root() = value;
}
