// A band's gain shape edited on one thread while the dynamic equaliser rebuilds on the audio
// thread: the rebuild reads the points only under the shape's own lock, which it only tries;
// a band it finds held keeps the shape it compiled before and the equaliser rebuilds again at
// the next block. Built once as a plain test and once with ThreadSanitizer together with the
// equaliser's and the envelope's sources, so that a read of points being changed is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MLock.h"
#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "plugin/MAudioPlugin.h"

#include "support/GlobalStateUp.h"

namespace {

using Type = MDynamicEqProcessorFilters::FilterType;
constexpr int kBlock = 128;

// A gain shape of `points` points from (0, 0) to (1, 1), bent by `bend` at every other point.
void ShapeOf(MEnvelope& shape, int points, double bend) {
  std::vector<MEnvelopeItem> items;
  for (int k = 0; k < points; ++k) {
    const double x = points > 1 ? static_cast<double>(k) / (points - 1) : 0.0;
    items.emplace_back(x, std::clamp(x + (k % 2 ? bend : -bend / 2), 0.0, 1.0), 0.3);
  }
  if (points > 1) items.back().y = 1;
  shape.AssignPoints(items.data(), points);
  shape.AdvanceChangeStamp();
}

// An editor's change of a band's shape: under the shape's lock, as the envelope editors hold it.
void EditShape(MEqualizerBandPointDynamicSettings& settings, int points, double bend) {
  MLockerT<1> locker(settings.GainShape.Lock, true, 1);
  ShapeOf(settings.GainShape, points, bend);
}

// The dynamic equaliser as a stage of a host plug-in: three dynamic peaks that shape their
// gain by a curve (one through the shifted copy), rebuilt before a block when flagged.
class ShapedStage : public MAudioPlugin {
 public:
  explicit ShapedStage(int points = 4) : MAudioPlugin(MPluginCreateParams{nullptr, "ShapeHost", ""}) {
    eq.stageName = "Eq";
    eq.parameterExtension.m_SectionName = "Eq";
    eq.Create(*this, 5);
    InitializeParameters(1);
    m_MainChannels = 2;
    for (int i = 0; i < 5; ++i) {
      auto& band = *eq.GetBands()[i];
      band.enabled = i < 3;
      band.type = Type::Peak;
      band.x = 2.4 + 0.5 * i;
      band.y = 2.0;
      band.dynamics.Depth = -12;
      band.dynamics.Threshold = 0.02;
      band.dynamics.GainShapeEnabled = true;
      band.dynamics.GainShapeShift = i == 1 ? 0.1 : 0.0;
      ShapeOf(band.dynamics.GainShape, points, 0.3);
      band.TakeProcessingCopies();
    }
    eq.Setup(2, 48000);
  }
  MEqualizerBandPointDynamicSettings& Settings(int band) { return eq.GetBands()[band]->dynamics; }
  void Block(float** in, float** out) {
    if (eq.needsInitialize.exchange(false)) eq.Initialize();
    eq.ProcessSamples(in, nullptr, out, kBlock, 2, nullptr);
  }
  MDynamicEqPluginProcessorT<ShapedStage> eq;
};

struct Signal {
  std::mt19937 noise{5};
  std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
  float* in[2] = {l.data(), r.data()};
  void Next() {
    std::uniform_real_distribution<float> sample(-0.7f, 0.7f);
    for (float& x : l) x = sample(noise);
    for (float& x : r) x = 0.5f * sample(noise);
  }
};

struct Output {
  std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
  float* out[2] = {l.data(), r.data()};
  bool operator==(const Output& other) const { return l == other.l && r == other.r; }
};

}  // namespace

// While a second thread keeps a band's shape locked and changes it, the rebuild of the block
// thread keeps the shape compiled before (the block sounds like an equaliser that never saw
// the change) and flags another rebuild; once the lock is free the next block compiles the
// new shape (it sounds like an equaliser given the new shape).
TEST(GainShapeRace, AShapeHeldByAnEditorKeepsTheCompiledOneUntilItIsFree) {
  // edited: the band under test; old: takes the new shape only when edited may; kept: never;
  // changed: at once. All four hear the same signal from the same start.
  ShapedStage edited, old, kept, changed;
  ShapedStage* stages[] = {&edited, &old, &kept, &changed};
  Signal signal;
  Output out[4];
  auto all = [&] {
    signal.Next();
    for (int s = 0; s < 4; ++s) stages[s]->Block(signal.in, out[s].out);
  };
  auto rebuildAll = [&] {
    for (ShapedStage* s : stages) s->eq.needsInitialize = true;
  };
  rebuildAll();
  for (int k = 0; k < 4; ++k) all();

  std::atomic<int> phase{0};
  std::thread editor([&] {
    MEqualizerBandPointDynamicSettings& settings = edited.Settings(0);
    MLockerT<1> locker(settings.GainShape.Lock, true, 1);
    ShapeOf(settings.GainShape, 3, -0.3);
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
  });
  while (phase.load() != 1) std::this_thread::yield();
  ShapeOf(changed.Settings(0).GainShape, 3, -0.3);
  rebuildAll();
  all();
  EXPECT_TRUE(edited.eq.filters[0]->gainShapeBusy);
  EXPECT_TRUE(edited.eq.needsInitialize.load());  // the next block tries again
  EXPECT_TRUE(out[0] == out[1]);
  EXPECT_FALSE(out[0] == out[3]);  // the new shape sounds otherwise
  phase = 2;
  editor.join();

  ShapeOf(old.Settings(0).GainShape, 3, -0.3);
  for (ShapedStage* s : {&old, &kept, &changed}) s->eq.needsInitialize = true;
  all();
  EXPECT_FALSE(edited.eq.filters[0]->gainShapeBusy);
  EXPECT_FALSE(edited.eq.needsInitialize.load());
  EXPECT_TRUE(out[0] == out[1]);
  EXPECT_FALSE(out[0] == out[2]);
}

// An editor thread redraws the bands' shapes (up to 12 points, more than the stage made room
// for, so that longer room comes from the main thread too) and runs the main thread's events,
// while the block thread rebuilds before every one of 300 blocks. With the editor stopped,
// the stage sounds like a fresh one given the last shapes.
TEST(GainShapeRace, ShapesEditedWhileEveryBlockRebuilds) {
  GlobalStateUp globals;
  ShapedStage moved;
  Signal signal;
  Output a, b;
  moved.eq.needsInitialize = true;
  signal.Next();
  moved.Block(signal.in, a.out);

  std::atomic<bool> stop{false};
  std::atomic<long> edits{0};
  std::thread editor([&] {
    std::mt19937 pick(8);
    while (!stop.load(std::memory_order_relaxed)) {
      const int band = static_cast<int>(pick() % 3);
      EditShape(moved.Settings(band), 2 + static_cast<int>(pick() % 11), 0.05 * static_cast<double>(pick() % 8));
      moved.eq.needsInitialize = true;
      edits.fetch_add(1, std::memory_order_release);
      MEventProcessor::Global.ExecuteEvents();  // the main thread: builds and frees storage
      std::this_thread::yield();
    }
  });
  bool finite = true;
  for (int k = 0; k < 300; ++k) {
    if (k % 10 == 0) {  // edits between and during the blocks, however busy the machine
      const long start = edits.load(std::memory_order_acquire);
      while (edits.load(std::memory_order_acquire) < start + 2) std::this_thread::yield();
    }
    signal.Next();
    moved.eq.needsInitialize = true;
    moved.Block(signal.in, a.out);
    for (float x : a.l) finite = finite && std::isfinite(x);
  }
  stop = true;
  editor.join();
  EXPECT_TRUE(finite);
  EXPECT_GE(edits.load(), 60);

  // The last shapes, and the blocks until the room for them arrived.
  ShapedStage fresh(12);
  for (ShapedStage* s : {&moved, &fresh})
    for (int i = 0; i < 3; ++i) EditShape(s->Settings(i), 12 - i, 0.2);
  fresh.eq.Setup(2, 48000);
  moved.eq.needsInitialize = true;
  for (int k = 0; k < 20 && !moved.eq.GetRoom().Holds(moved.eq.WantedRoom()); ++k) {
    MEventProcessor::Global.ExecuteEvents();
    signal.Next();
    moved.Block(signal.in, a.out);
  }
  ASSERT_TRUE(moved.eq.GetRoom().Holds(moved.eq.WantedRoom()));
  for (ShapedStage* s : {&moved, &fresh}) {
    s->eq.ownState.Reset(s->eq, 2);
    s->eq.needsInitialize = true;
  }
  for (int k = 0; k < 20; ++k) {
    signal.Next();
    moved.Block(signal.in, a.out);
    fresh.Block(signal.in, b.out);
    ASSERT_TRUE(a == b) << k;
  }
}
