// Importing an envelope point file of 1 000 and 10 000 lines (ascending x with a jitter that
// puts every tenth line out of order, and every 25th line without a point), as the envelope
// graph menu's "Import CSV" does, into an envelope whose lock the processing side shares.
//   BM_EnvelopeImport/<lines>: counters "hold_ms", how long the import holds the envelope's
//     lock (it reads the lines first, then deletes the old points and adds the new ones); "line_by_line_ms", the
//     same for the form that holds it from the deletion to the last line and sorts and
//     repairs after every line, run beside it on the same
//     text; "sort_repair_ms", one sort and repair of the final point set out of order (the
//     least the lock must cover); and the ratios "hold_vs_sort_repair" and
//     "line_by_line_vs_hold". Both imports must leave the same points and change counter:
//     the run stops with an error when they do not.
// Lock times are wall-clock (the lock is what an audio block may find taken).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "editors/MEnvelopeGraphMenu.h"
#include "io/MStream.h"
#include "kernel/MLock.h"

namespace {

// A lock that adds up how long it is held from the outermost entry to its exit.
struct TimedLock : MSynchronizer {
  bool Enter(bool wait, int mode, bool spin) override {
    const bool taken = lock.Enter(wait, mode, spin);
    if (taken && depth++ == 0) since = std::chrono::steady_clock::now();
    return taken;
  }
  void Exit(int mode) override {
    if (--depth == 0) held += std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    lock.Exit(mode);
  }
  MLock lock;
  int depth = 0;
  std::chrono::steady_clock::time_point since;
  double held = 0;
};

std::string MakeFile(int lines) {
  std::string text;
  uint32_t state = 12345;
  for (int i = 0; i < lines; ++i) {
    state = state * 1664525u + 1013904223u;
    if (i % 25 == 24) {
      text += "comment\r\n";
      continue;
    }
    const double jitter = (i % 10 == 9) ? -5.5 / lines : 0;
    const double x = (i + 0.5) / lines + jitter;
    const double y = (state >> 8) / 16777216.0;
    text += std::to_string(x) + ";" + std::to_string(y) + "\r\n";
  }
  return text;
}

// Imports text into a fresh envelope with two old points under lock; the time it held it.
double Import(const std::string& text, MEnvelope& envelope, TimedLock& lock,
              int (*import)(MEnvelope&, MStream&, bool)) {
  envelope.Lock = nullptr;
  envelope.AddEnvelopePoints(0, 1);
  envelope.ChangeStamp = 7;
  envelope.Lock = &lock;
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(text.data()), static_cast<long long>(text.size()));
  lock.held = 0;
  import(envelope, stream, true);
  envelope.Lock = nullptr;
  return lock.held;
}

bool Same(MEnvelope& a, MEnvelope& b) {
  if (a.GetCount() != b.GetCount() || a.ChangeStamp != b.ChangeStamp) return false;
  for (int i = 0; i < a.GetCount(); ++i) {
    const MEnvelopeItem &p = a.Point(i), &q = b.Point(i);
    if (p.x != q.x || p.y != q.y || p.Flags != q.Flags || p.Type != q.Type) return false;
  }
  return true;
}

void BM_EnvelopeImport(benchmark::State& state) {
  const std::string text = MakeFile(static_cast<int>(state.range(0)));
  TimedLock lock;
  double hold = 0, lineByLine = 0, sortRepair = 0;
  for (auto _ : state) {
    MEnvelope fast, reference;
    hold += Import(text, fast, lock, &MEnvelopeGraphMenu::ImportCSV);
    lineByLine += Import(text, reference, lock, &MEnvelopeGraphMenu::ImportCSVLineByLine);
    if (!Same(fast, reference)) {
      state.SkipWithError("the two imports differ");
      break;
    }
    // The comparator: the final points, scrambled (7919 is a prime, so i * 7919 modulo the
    // count visits every point once), sorted and repaired once.
    MEnvelope final;
    for (int i = 0; i < fast.GetCount(); ++i) final.Add(new MEnvelopeItem(fast.Point((i * 7919) % fast.GetCount())));
    const auto t0 = std::chrono::steady_clock::now();
    final.Sort();
    final.RepairFull();
    sortRepair += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(final.ChangeStamp);
  }
  const double n = double(state.iterations());
  state.counters["hold_ms"] = 1e3 * hold / n;
  state.counters["line_by_line_ms"] = 1e3 * lineByLine / n;
  state.counters["sort_repair_ms"] = 1e3 * sortRepair / n;
  state.counters["hold_vs_sort_repair"] = sortRepair > 0 ? hold / sortRepair : 0;
  state.counters["line_by_line_vs_hold"] = hold > 0 ? lineByLine / hold : 0;
}
BENCHMARK(BM_EnvelopeImport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
