// The product's main knob: a generated strip of 342 x 34542 pixels (101 square frames, 47 MB)
// painted at half size, as an editor at half its skin size paints it, with its text-only
// follower showing the value while the knob is dragged.
//   BM_KnobFirstPaintAtHalfSize: a freshly loaded knob's first paint, which derives the
//     half-size strip once. Counters: "first_paint_ms" (aim: below 60 ms), "copy_ms" a plain
//     copy of the whole strip in the same run, and "vs_copy" the ratio of the two.
//   BM_KnobRepaint: later paints of the knob and its follower. Counters: "repaint_ms" (aim:
//     below 1 ms), "blit_ms" one plain blit of the same half-size frame straight through the
//     drawer, "vs_blit" the ratio, and "allocations_per_repaint" (aim: 0), counted by the
//     replaced operator new while the paints run.
// Times are this thread's processor time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "editor/MCustomKnob.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDrawerToMBitmap.h"
#include "graphics/MFont.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Text = MStringT<60>;
constexpr int kWidth = 342, kFrames = 101, kHeight = kWidth * kFrames + 200;  // 34542 rows
constexpr double kHalf = 0.5;

void LoadSkin(MXmlItem& root, const char* xml) {
  MMemoryStream stream;
  stream.Write(xml, static_cast<long long>(std::strlen(xml)));
  stream.Seek(0, MStream::kSeekFromBeginning);
  root.LoadXML(stream);
}

// The GUI state a knob paints in, the strip in a repository, and the skin of the knob and
// its follower.
struct Editor {
  Editor() {
    MWindows::AddReference();
    previous = runloop::SetMainLoop(&loop);
    MWindows::Instance->Initialize(&system);
    MFont::Init();
    auto* strip = new MBitmapOnDemand;
    strip->m_Bitmap.Create(MVector2DT<int>(kWidth, kHeight));
    MColor* pixels = strip->m_Bitmap.GetColors();
    for (int y = 0; y < kHeight; ++y) {
      const MColor colour(static_cast<uint8_t>(y * 7), static_cast<uint8_t>(y / kWidth), 90, 255);
      for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kWidth + x] = colour;
    }
    strip->m_Loaded = true;
    repository.Add(Text("main"), strip);
    LoadSkin(skin, kSkin);
  }
  ~Editor() {
    window.DestroyControls(0);
    MFont::Close();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(previous);
    MWindows::ReleaseReference();
  }
  // A knob and its follower loaded from the skin, placed at half size.
  MCustomKnob* NewKnob(MValue& value) {
    auto* knob = new MCustomKnob(window, Text("Main"), &value, 0);
    knob->LoadCustomDefinition(*skin.GetFirstSubItem(), &repository);
    knob->m_Size = MVector2DT<int>(kWidth / 2, kWidth / 2);
    knob->m_Scale[0] = knob->m_Scale[1] = kHalf;
    return knob;
  }
  MCustomKnob* NewFollower(MValue& value, MCustomKnob& leader) {
    auto* follower = new MCustomKnob(window, Text("MainText"), &value, 0);
    follower->LoadCustomDefinition(*skin.GetLastSubItem(), &repository);
    follower->m_Size = MVector2DT<int>(157, 31);
    follower->m_Scale[0] = follower->m_Scale[1] = kHalf;
    leader.SetFollower(follower);
    return follower;
  }

  runloop::RunLoopManual loop;
  runloop::RunLoop* previous = nullptr;
  MWindowSystemHeadless system;
  MBitmapRepository repository;
  MControl window{nullptr, Text("Window")};
  MXmlItem skin;
  static constexpr const char* kSkin =
      "<skin disabledalpha=\"100\"><control image=\"main\"/>"
      "<control unitsinside=\"1\" unitsinsidewhendragging=\"1\" size=\"314,62\" fontheight=\"30\""
      " color=\"FFFFFFFF\" unitsinsidebgcolor=\"20202080\"/></skin>";
};

struct Target {
  explicit Target(MVector2DT<int> size) : bitmap(size) { drawer.SetTarget(&bitmap); }
  MBitmap bitmap;
  MDrawerToMBitmap drawer;
};

void BM_KnobFirstPaintAtHalfSize(benchmark::State& state) {
  Editor editor;
  MValueDouble value(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  Target target({kWidth / 2, kWidth / 2});
  std::vector<MColor> copy(static_cast<size_t>(kWidth) * kHeight);
  const MColor* strip = editor.repository.Get(Text("main"))->m_Bitmap.GetColors();
  double paintSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    MCustomKnob* knob = editor.NewKnob(value);
    const double t0 = ThreadSeconds();
    knob->PaintBackground(target.drawer);
    const double t1 = ThreadSeconds();
    std::memcpy(copy.data(), strip, copy.size() * sizeof(MColor));
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(copy.data());
    paintSeconds += t1 - t0;
    copySeconds += t2 - t1;
    editor.window.DestroyControls(0);
  }
  const double n = double(state.iterations());
  state.counters["first_paint_ms"] = n > 0 ? paintSeconds / n * 1e3 : 0;
  state.counters["copy_ms"] = n > 0 ? copySeconds / n * 1e3 : 0;
  state.counters["vs_copy"] = copySeconds > 0 ? paintSeconds / copySeconds : 0;
}

void BM_KnobRepaint(benchmark::State& state) {
  Editor editor;
  MValueDouble value(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  MCustomKnob* knob = editor.NewKnob(value);
  MCustomKnob* follower = editor.NewFollower(value, *knob);
  // The follower shows its text while the knob is dragged: the dearer case.
  knob->SetDragState(MControlValueVerticalDragging::kDragging, true);
  Target knobTarget({kWidth / 2, kWidth / 2}), textTarget({157, 31});
  // The first round derives the half-size strip, loads the face and renders the glyphs of
  // every value text into the font's cache.
  for (int i = 0; i < kFrames; ++i) {
    value.SetRatio(i / double(kFrames - 1));
    knob->PaintBackground(knobTarget.drawer);
    follower->PaintBackground(textTarget.drawer);
  }
  MBitmap& half = *knob->m_Image.GetBitmap(kWidth / 2, 1);
  const MRectT<int> frame(0, 50 * (kWidth / 2), kWidth / 2 - 1, 51 * (kWidth / 2) - 1);
  Target plainTarget({kWidth / 2, kWidth / 2});
  double paintSeconds = 0, blitSeconds = 0;
  long allocations = 0;
  int step = 0;
  for (auto _ : state) {
    value.SetRatio((step++ % kFrames) / double(kFrames - 1));
    g_Allocations.store(0);
    g_Armed.store(true);
    const double t0 = ThreadSeconds();
    knob->PaintBackground(knobTarget.drawer);
    follower->PaintBackground(textTarget.drawer);
    const double t1 = ThreadSeconds();
    g_Armed.store(false);
    allocations += g_Allocations.load();
    plainTarget.drawer.StretchBlt(MRectT<int>(0, 0, kWidth / 2 - 1, kWidth / 2 - 1), half, frame, 255,
                                  MColorOp::AlphaBlend);
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(knobTarget.bitmap.GetColors());
    benchmark::DoNotOptimize(plainTarget.bitmap.GetColors());
    paintSeconds += t1 - t0;
    blitSeconds += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["repaint_ms"] = n > 0 ? paintSeconds / n * 1e3 : 0;
  state.counters["blit_ms"] = n > 0 ? blitSeconds / n * 1e3 : 0;
  state.counters["vs_blit"] = blitSeconds > 0 ? paintSeconds / blitSeconds : 0;
  state.counters["allocations_per_repaint"] = n > 0 ? allocations / n : 0;
}

}  // namespace

BENCHMARK(BM_KnobFirstPaintAtHalfSize)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_KnobRepaint)->Unit(benchmark::kMillisecond);
