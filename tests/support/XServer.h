#pragma once
// The X server of the tests that need one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

extern char** environ;

namespace testsupport {

// A private Xvfb for this process (so that parallel test runs never share a pointer or a
// keyboard focus), stopped when the process ends. Without Xvfb the display of DISPLAY is
// used; without both the tests skip.
class XServer {
 public:
  static XServer& Get() {
    static XServer server;
    return server;
  }
  // Where a server of its own sees the client's System V shared memory: as the client does
  // (a server on this machine), or not at all (one on another machine, which offers the
  // extension all the same and refuses every segment: it runs in IPC and user namespaces of
  // its own).
  enum class Memory { kShared, kApart };
  // A private Xvfb of the caller's own, which it may end at any time (Ok is false without
  // Xvfb, or where no namespaces can be made for it apart; there is no falling back to
  // DISPLAY).
  static std::unique_ptr<XServer> StartOwn(Memory memory = Memory::kShared) {
    std::unique_ptr<XServer> server(new XServer(Own{}));
    if (!server->Start(memory)) server->m_Why = "no X server of its own: " + server->m_Why;
    return server;
  }
  ~XServer() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  // Ends the server at once, as a crash would: every connection to it breaks.
  void Kill() {
    if (m_Pid <= 0) return;
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
    m_Pid = 0;
  }
  bool Ok() const { return !m_Display.empty(); }
  const std::string& Display() const { return m_Display; }
  const std::string& Why() const { return m_Why; }

 private:
  XServer() {
    if (Start()) return;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
      m_Display = display;
      return;
    }
    m_Why = "no X server: " + m_Why + ", and DISPLAY is not set";
  }

  struct Own {};
  explicit XServer(Own) {}

  bool Start(Memory memory = Memory::kShared) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return Fail("no pipe");
    // The server writes its display number into the write end, which it inherits as fd 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No reset when the last client goes: the next test would find the server away. Apart,
    // unshare makes the namespaces and becomes the server (the same process).
    const char* argv[] = {"unshare", "--user", "--map-root-user", "--ipc", "Xvfb",     "-displayfd", "3",
                          "-screen", "0",      "1280x800x24",     "-nolisten", "tcp", "-noreset", nullptr};
    const char* const* command = memory == Memory::kApart ? argv : argv + 4;
    const int spawned =
        posix_spawnp(&m_Pid, command[0], &actions, nullptr, const_cast<char* const*>(command), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      m_Pid = 0;
      close(fds[0]);
      return Fail("Xvfb cannot be started");
    }
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&ready, 1, 200) <= 0) continue;
      char buffer[16];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
      m_Pid = 0;
      return Fail("Xvfb did not report its display");
    }
    m_Display = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  bool Fail(const char* why) {
    m_Why = why;
    return false;
  }

  pid_t m_Pid = 0;
  std::string m_Display;
  std::string m_Why;
};

}  // namespace testsupport
