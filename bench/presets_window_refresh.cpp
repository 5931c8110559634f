// The preset window's refresh while the user types a search: Actualise of a window over a
// database of 10,000 presets in 300 folders three levels deep, with the two-word search
// "warm pad" and the root selected (every folder relabelled with its matching count, the
// matching presets listed and measured), headless. Beside it the count walk alone: one
// MXmlItem::GetSubItemCountRecursiveSearch over the whole tree with the same filter, the
// least any refresh that shows a matching count must do. Counters: "refresh_ms" (ours per
// refresh; the aim is below 30 ms), "count_ms" and "refresh_vs_count" (ours over the walk's:
// how many walks a refresh costs), "rows" (the listed presets). Times are this thread's
// processor time, ours and the walk's alternately in each iteration.
#include <benchmark/benchmark.h>

#include "BenchClock.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/widgets/MEdit.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MKeywordFilter.h"
#include "io/MXmlItem.h"
#include "kernel/MStringFormatter.h"
#include "platform/runloop/RunLoop.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetWindow.h"
#include "styles/MPlainStyle.h"

namespace {

constexpr int kPresets = 10000;
constexpr int kTop = 6, kMiddle = 7, kLeaves = 6;  // 6 + 42 + 252 = 300 folders

MStringT<60> Numbered(const char* text, int number) {
  MStringT<60> name(text);
  name << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(number)));
  return name;
}

// Folders three deep; the presets go round all 300 of them. One preset in ten has both
// words, in its name, its information or split between the two.
void FillDatabase(MXmlItem& root) {
  MPointerList<MXmlItem, 0> folders;
  for (int a = 0; a < kTop; ++a) {
    MXmlItem* top = new MXmlItem(MStringT<60>("Directory"), &root);
    top->SetAttribute("Name", MVariant(Numbered("Bank ", a)));
    folders.Add(top);
    for (int b = 0; b < kMiddle; ++b) {
      MXmlItem* middle = new MXmlItem(MStringT<60>("Directory"), top);
      middle->SetAttribute("Name", MVariant(Numbered("Group ", b)));
      folders.Add(middle);
      for (int c = 0; c < kLeaves; ++c) {
        MXmlItem* leaf = new MXmlItem(MStringT<60>("Directory"), middle);
        leaf->SetAttribute("Name", MVariant(Numbered("Set ", c)));
        folders.Add(leaf);
      }
    }
  }
  const char* const names[] = {"Warm pad ", "Bright lead ", "Warm bass ", "Cold pad ", "Plucked keys "};
  const char* const infos[] = {"", "a warm sound", "slow pad with a long release", "", "evolving texture"};
  for (int i = 0; i < kPresets; ++i) {
    MXmlItem* preset = new MXmlItem(MStringT<60>("preset"), folders[i % folders.GetCount()]);
    const int kind = (i / 7) % 10;
    preset->SetAttribute("name", MVariant(Numbered(names[kind % 5], i)));
    const char* info = kind < 5 ? infos[kind] : infos[(kind + 1) % 5];
    if (*info) preset->SetAttribute("info", MVariant(MStringT<60>(info)));
  }
}

void Refresh(benchmark::State& state) {
  MWindows::AddReference();
  runloop::RunLoopManual loop;
  runloop::RunLoop* previousLoop = runloop::SetMainLoop(&loop);
  {
    MWindowSystemHeadless system;
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    system.SetScreens({screen});
    MWindows::Instance->Initialize(&system);
    MPlainStyle style;
    MWindowsModule module;
    module.SetModuleName("PresetsWindowBench");
    module.SetDefaultStyle(&style);
    MControl* owner = new MControl(&module.GetRootControl(), MStringT<60>("Editor"));
    owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    owner->MakeWindow(nullptr, MStringT<60>("Editor"), 0, {100, 100}, {600, 300}, 0);
    MPresetBase target;
    MPresetManager manager;
    // No name and no path: the database stays in memory, nothing is read or written.
    manager.Initialize(target, MStringT<60>(), owner, MStringT<60>());
    manager.m_Database.m_Name = MStringT<60>("Benchpresets");
    FillDatabase(manager.m_Database);
    manager.ShowPresetWindow(*owner, 0);
    auto& window = static_cast<MPresetManager::MPresetWindow&>(*manager.m_Window);
    window.m_Search->SetText(MStringT<60>("warm pad"));
    window.Actualise();

    MKeywordFilter filter;
    filter.Initialize(MStringT<60>("warm&pad"));
    const MStringT<60> presetName("preset"), nameKey("name"), infoKey("info");
    double ours = 0, theirs = 0;
    int counted = 0;
    for (auto _ : state) {
      const double t0 = ThreadSeconds();
      window.Actualise();
      const double t1 = ThreadSeconds();
      counted = manager.m_Database.GetSubItemCountRecursiveSearch(presetName, nameKey, infoKey, filter);
      const double t2 = ThreadSeconds();
      ours += t1 - t0;
      theirs += t2 - t1;
      benchmark::DoNotOptimize(counted);
    }
    const int rows = window.m_List->GetCount();
    if (rows != counted || rows == 0) state.SkipWithError("the list and the count disagree");
    state.counters["refresh_ms"] = 1e3 * ours / double(state.iterations());
    state.counters["count_ms"] = 1e3 * theirs / double(state.iterations());
    state.counters["refresh_vs_count"] = ours / theirs;
    state.counters["rows"] = rows;
    delete manager.m_Window;
    manager.m_Window = nullptr;
    delete owner;
    MWindows::Instance->Finish();
  }
  runloop::SetMainLoop(previousLoop);
  MWindows::ReleaseReference();
}
BENCHMARK(Refresh)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
