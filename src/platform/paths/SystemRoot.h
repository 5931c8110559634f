#pragma once
// The process-wide prefix in front of absolute system folders ("/Library/...",
// "/Users/Shared/..."). Empty means the real root. Only tests set it, before the
// folder table is first filled.

// [any-thread] The prefix, never null; no trailing '/'.
const char* PlatformSystemRoot();

// [main-thread] Sets the prefix (UTF-8); nullptr or "" restores the real root.
void PlatformSetSystemRoot(const char* prefix);
