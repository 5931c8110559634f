// A shape generator renders its table on the audio thread without allocating, whatever the
// number of points of its custom shape and its two transformation curves: this binary
// replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MLock.h"
#include "modulation/MOscillator.h"

#include "support/CountingAllocator.h"

namespace {

constexpr int kN = MOscillator::kTableSize;

// The custom shape, the shape transformation and the amplitude curve mixed in fully.
void Configure(MOscillator& o) {
  o.m_EditedNormal.m_EnvelopeDepth = 1;
  o.m_Normal.m_TransformEnable = true;
  o.m_Normal.m_AmplitudeTransformEnable = true;
  o.PrepareSmoothing();
}

// `count` points (2 to 32) on each of the three curves, of curve type `type`, every other
// one with a smoothing window (each window adds a segment), stamps advanced.
void Redraw(MOscillator& o, int count, int type) {
  auto fill = [&](MEnvelope& e, double lo, double hi, double yLo, double yHi) {
    e.Clear();
    for (int i = 0; i < count; ++i) {
      const double t = double(i) / (count - 1);
      auto* point = new MEnvelopeItem(lo + (hi - lo) * t, yLo + (yHi - yLo) * (0.5 + 0.45 * std::sin(5.0 * t + type)), 0.3);
      point->Type = type;
      if (i % 2) point->SmoothX1 = point->SmoothX2 = 0.2;
      e.Add(point);
    }
    e.RefreshMirror();
    e.AdvanceChangeStamp();
  };
  fill(o.m_Normal.m_Envelope, 0, 1, -1, 1);
  fill(o.m_Normal.m_Transform, 0, 1, 0, 1);
  fill(o.m_Normal.m_AmplitudeTransform, -1, 1, -1, 1);
}

// An editor thread redraws the three curves with 2 to 32 points under the generator's lock
// and asks for a render, while the audio thread takes the requests and renders through 200
// blocks: the curves compile into room made at set-up, so nothing allocates there. The
// table then equals that of a generator set up with the final curves.
TEST(ShapeGeneratorAllocation, CurvesRedrawnByAnEditorThreadRenderWithoutAllocating) {
  MOscillator moved;
  Configure(moved);
  moved.InitializeByEdited();
  moved.Initialize();
  // The first armed render compiles the largest curves at least once, however the threads run.
  {
    MLockerT<1> lock(moved.m_Synchronizer);
    Redraw(moved, 32, 6);
  }
  moved.RequestUpdate();
  std::atomic<bool> stop{false};
  std::atomic<int> redraws{0};
  std::thread editor([&] {
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      {
        MLockerT<1> lock(moved.m_Synchronizer);
        Redraw(moved, k % 2 ? 32 : 2 + k % 31, k % MEnvelopeItemType::Count);
      }
      moved.RequestUpdate();
      redraws.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  long allocations;
  int renders = 0;
  {
    Counting counting;
    for (int block = 0; block < 200; ++block) {
      if (moved.TakeUpdatePending()) {
        moved.Initialize();
        ++renders;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(renders, 1);
  EXPECT_GT(redraws.load(), 1);

  Redraw(moved, 20, 3);
  moved.RequestUpdate();
  if (moved.TakeUpdatePending()) moved.Initialize();
  MOscillator fresh;
  Configure(fresh);
  Redraw(fresh, 20, 3);
  fresh.InitializeByEdited();
  fresh.Initialize();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(std::vector<float>(moved.m_Table, moved.m_Table + kN), std::vector<float>(fresh.m_Table, fresh.m_Table + kN));
}

}  // namespace
