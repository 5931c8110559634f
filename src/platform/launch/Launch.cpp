/*
 * Starts child processes, either through a process-wide hook held in an atomic pointer or, while
 * that is null, through posix_spawnp directly. PlatformOpenWithDefaultHandler goes through the
 * same hook, so a replacement sees its starts too.
 */
#include "platform/launch/Launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>

extern char** environ;

namespace {
std::atomic<PlatformLaunchHook> gHook{nullptr};
}

int PlatformLaunchDirect(const PlatformLaunchRequest& request, int* status) {
  if (status) *status = 0;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  int error = 0;
  // The folder change is carried out in the child, so the caller's own folder stays as it is. If
  // it cannot be recorded, the spawn is skipped and that error is returned.
  if (request.workingFolder && request.workingFolder[0])
    error = posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder);
  pid_t child = 0;
  // posix_spawnp reports a program that cannot be executed as its own result, so a
  // failed start is never mistaken for an exit status of the program.
  if (error == 0)
    error = posix_spawnp(&child, request.program, &actions, nullptr, const_cast<char* const*>(request.arguments),
                         environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0 || !request.wait) return error;
  int result = 0;
  // A signal may interrupt the wait, so EINTR repeats it; another error returns with *status still
  // 0.
  while (waitpid(child, &result, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  // This is the raw wait status: a program that exits with 3 gives 768 (3 << 8).
  if (status) *status = result;
  return 0;
}

int PlatformLaunch(const PlatformLaunchRequest& request, int* status) {
  PlatformLaunchHook hook = gHook.load(std::memory_order_acquire);
  return hook ? hook(request, status) : PlatformLaunchDirect(request, status);
}

PlatformLaunchHook PlatformSetLaunchHook(PlatformLaunchHook hook) {
  return gHook.exchange(hook, std::memory_order_acq_rel);
}

int PlatformOpenWithDefaultHandler(const char* target) {
  const char* arguments[] = {"xdg-open", target, nullptr};
  PlatformLaunchRequest request{"xdg-open", arguments, nullptr, 0};
  int status = 0;
  return PlatformLaunch(request, &status);
}
