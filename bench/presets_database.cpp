// The preset database's reads: LoadXML of a file of 5,000 packed presets (about 5 MB) when
// the file changed, beside MXmlItem::Load of the same file ("miss_vs_load", the load's time
// over ours: 1 = no cost beyond the parse; "miss_ms", our time per read), and LoadXML while
// the file is unchanged, beside one stat call of the file ("hit_vs_stat", our time over the
// stat's: how many stat calls a hit costs; "hit_allocations", allocations per hit). Times are
// this thread's processor time, ours and the comparator's alternately in each iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

namespace {

struct Bound {
  MPresetBase target;
  MPresetManager manager;
  Bound() { manager.Initialize(target, "Bench", nullptr, MStringT<60>()); }
};

// The database "Bench" of packed presets in the user data folder of a home of its own
// under /tmp (set before anything asks for a system folder).
const MStringT<60>& DatabaseFile() {
  static MStringT<60> path = [] {
    char folder[] = "/tmp/glarvex_presets_bench_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("HOME", folder, 1);
    Bound bound;
    MStringT<60> file = bound.manager.GetPresetFilePath(0);
    MXmlItem root("Benchpresets");
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int f = 0; f < 50; ++f) {
      MXmlItem* folderItem = new MXmlItem("Directory", &root);
      MStringT<60> name("Folder ");
      name << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(f)));
      folderItem->SetAttribute("Name", MVariant(name));
      for (int p = 0; p < 100; ++p) {
        MXmlItem* preset = new MXmlItem("preset", folderItem);
        MStringT<60> presetName("Preset ");
        presetName << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(p)));
        preset->SetAttribute("name", MVariant(presetName));
        for (int m = 0; m < 4; ++m) {
          MXmlItem* module = new MXmlItem("Module", preset);
          for (int k = 0; k < 24; ++k) {
            MStringT<60> key("#P");
            key << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(k)));
            module->SetAttribute(MStringAndHashT<24>(key), MVariant(double(next() % 1000000) * 1e-6));
          }
        }
      }
    }
    MPresetManager::Compress(root);
    root.SaveMBX(file, 0);
    return file;
  }();
  return path;
}

void Miss(benchmark::State& state) {
  const MStringT<60>& file = DatabaseFile();
  Bound bound;
  // Each load replaces the tree of the one before, as the manager's does; one untimed round
  // first fills the item pools, and the two take turns at going first.
  MXmlItem plain;
  plain.Load(file);
  bound.manager.LoadXML();
  double ours = 0, theirs = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    bound.manager.m_FileSize = -2;  // recorded size differs: the file counts as changed
    for (int turn = 0; turn < 2; ++turn) {
      const double t0 = ThreadSeconds();
      if ((turn == 0) == oursFirst) {
        bound.manager.LoadXML();
        ours += ThreadSeconds() - t0;
      } else {
        plain.Load(file);
        theirs += ThreadSeconds() - t0;
      }
    }
    oursFirst = !oursFirst;
    benchmark::DoNotOptimize(plain.GetSubItemCount());
  }
  if (bound.manager.m_Database.GetSubItemCount() != 50) state.SkipWithError("the database did not load");
  state.counters["miss_ms"] = 1e3 * ours / double(state.iterations());
  state.counters["miss_vs_load"] = theirs / ours;
  state.counters["file_MB"] = double(MFile::GetFileSize(file)) / 1e6;
}
BENCHMARK(Miss)->Unit(benchmark::kMillisecond)->Iterations(20);

void Hit(benchmark::State& state) {
  DatabaseFile();
  Bound bound;
  bound.manager.LoadXML();
  const std::string name = [] {
    MBuffer bytes = DatabaseFile().GetUTF8(0);
    return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  }();
  constexpr int kCalls = 64;
  double ours = 0, theirs = 0;
  long allocations = 0;
  for (auto _ : state) {
    g_Allocations = 0;
    g_Armed = true;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) bound.manager.LoadXML();
    const double t1 = ThreadSeconds();
    g_Armed = false;
    allocations += g_Allocations.load();
    for (int i = 0; i < kCalls; ++i) {
      struct stat info;
      benchmark::DoNotOptimize(stat(name.c_str(), &info));
    }
    const double t2 = ThreadSeconds();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double calls = double(kCalls) * double(state.iterations());
  state.counters["hit_us"] = 1e6 * ours / calls;
  state.counters["hit_vs_stat"] = ours / theirs;
  state.counters["hit_allocations"] = double(allocations) / calls;
}
BENCHMARK(Hit);

}  // namespace
