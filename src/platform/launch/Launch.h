#pragma once
// Starting programs and handing files and addresses to the desktop's default handler.
// Every start goes through one replaceable hook, so tests see what would be started and
// no real browser, mail program or file manager opens in a test. Programs are started
// directly with posix_spawnp: never through a shell, never from a command line built as
// text, so an argument can hold any character.

// One program start.
struct PlatformLaunchRequest {
  const char* program;            // found through PATH when it holds no '/'
  const char* const* arguments;   // argv, program name first, null-terminated
  const char* workingFolder;      // null or "" keeps the caller's folder
  int wait;                       // non-zero: return after the program has ended
};

// Starts the program. Returns 0 on success, else the error number the system reported
// for the start (ENOENT for a program that is not found, ...). When waiting, *status
// receives the wait status of the ended program (exit status in bits 8 to 15); otherwise
// it is 0. The started program is not waited for without wait.
using PlatformLaunchHook = int (*)(const PlatformLaunchRequest& request, int* status);

// [any-thread] Starts through the current hook.
int PlatformLaunch(const PlatformLaunchRequest& request, int* status);
// [any-thread] The real start (posix_spawnp, then waitpid when asked); what the hook is
// when none was set.
int PlatformLaunchDirect(const PlatformLaunchRequest& request, int* status);
// [main-thread] Replaces the hook (null restores the real start) and returns the
// previous one. Tests set it before anything launches.
PlatformLaunchHook PlatformSetLaunchHook(PlatformLaunchHook hook);

// [any-thread] Hands a file, folder or address (UTF-8) to the desktop's opener
// ("xdg-open") without waiting for it. Returns what PlatformLaunch returns.
int PlatformOpenWithDefaultHandler(const char* target);
