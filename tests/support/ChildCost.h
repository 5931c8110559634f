#pragma once
// What one piece of work costs when it runs alone: it runs in a forked child, which reports
// the text the work returned, how far its resident peak rose above what it started with
// (getrusage's high-water mark, so pages the work touched and let go count too) and the
// time it took. A child the work kills or ends (the kernel's out-of-memory killer, a crash)
// reports that it died, and the test process lives on.
//
// The child runs only the forking thread: the work must not wait for threads of the test
// process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

struct ChildCost {
  bool exited = false;        // the child returned its report
  std::string text;           // what the work returned
  long peakGrowthKb = 0;      // resident peak above the start, in KiB
  double seconds = 0;
};

// The calling process's resident memory now, in KiB (0 when the system does not tell): what
// a piece of work keeps is the difference before and after it.
inline long ResidentKb() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long size = 0, resident = 0;
  const bool read = std::fscanf(file, "%ld %ld", &size, &resident) == 2;
  std::fclose(file);
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

template <class Work>
ChildCost CostInChild(Work work) {
  int pipeEnds[2];
  ChildCost cost;
  if (pipe(pipeEnds) != 0) return cost;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return cost;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const std::string text = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    char head[64];
    const int length = std::snprintf(head, sizeof head, "%ld %.6f\n", after.ru_maxrss - before.ru_maxrss, seconds);
    std::string report(head, static_cast<size_t>(length));
    report += text;
    for (size_t at = 0; at < report.size();) {
      const ssize_t wrote = write(pipeEnds[1], report.data() + at, report.size() - at);
      if (wrote <= 0) break;
      at += static_cast<size_t>(wrote);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const size_t line = report.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos) return cost;
  cost.exited = std::sscanf(report.c_str(), "%ld %lf", &cost.peakGrowthKb, &cost.seconds) == 2;
  cost.text = report.substr(line + 1);
  return cost;
}
