// Recording grains and turning them into playable ones: sizes, overlaps, reference counts,
// merging and snapshots of recordings, resampling, warping, streaming and cross-fades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/granular/MSeedcloudProcessor.h"
#include "platform/corefoundation/AbsoluteTime.h"

namespace {

using Grain = MSeedcloudProcessor::Grain;
using Pipeline = MSeedcloudProcessor::Pipeline;
using GrainSynthesis = MSeedcloudProcessor::GrainSynthesis;

// A stereo signal whose every sample differs: left i + 1, right -(i + 1) / 2 (from start).
struct Signal {
  std::vector<float> left, right;
  float* channels[2];
  Signal(int count, int start = 0) : left(count), right(count) {
    for (int i = 0; i < count; ++i) {
      left[i] = float(start + i + 1);
      right[i] = -float(start + i + 1) / 2;
    }
    channels[0] = left.data();
    channels[1] = right.data();
  }
};

// An engine with fixed sizes and its pipeline, both random generators at 0.
struct Recorder {
  MSeedcloudProcessor engine;
  Pipeline pipeline;
  Recorder(int minSize, int randomSize, double ratio, int channels = 2) {
    engine.Initialize(0);
    engine.SetGrainSizeLimits(minSize, randomSize, ratio);
    engine.InitializePipeline(pipeline, channels, 0);
  }
  void Record(int count, int start = 0) {
    Signal s(count, start);
    engine.Process(pipeline, s.channels, count, 2, -1);
  }
};

// A recorded grain of length samples: channel 0 holds f(i), channel 1 holds -f(i).
template <class F>
void Fill(Grain& grain, int length, int fade, F f) {
  grain.m_SampleCount = length;
  grain.m_FadeSize = fade;
  MSeedcloudProcessor::ResizeRows(grain.m_ChannelData, 2, length);
  for (int i = 0; i < length; ++i) {
    grain.GetChannel(0)[i] = float(f(i));
    grain.GetChannel(1)[i] = -float(f(i));
  }
}

TEST(GrainRandom, DrawsAndFractions) {
  uint32_t state = 1;
  EXPECT_EQ(MSeedcloudProcessor::NextRandom(state), 41);
  EXPECT_EQ(MSeedcloudProcessor::NextRandom(state), 18467);
  EXPECT_EQ(MSeedcloudProcessor::NextRandom(state), 6334);
  // The state before a draw of 32767: that draw counts as the fraction 0.
  state = 4028364353u;
  uint32_t copy = state;
  EXPECT_EQ(MSeedcloudProcessor::NextRandom(copy), 32767);
  EXPECT_EQ(MSeedcloudProcessor::RandomFraction(state), 0.0);
}

// Random every time: generators start from the clock in milliseconds and keep running
// through set-up; otherwise set-up returns them to 0.
TEST(GrainRandom, SeededFromTheClockUnlessReset) {
  PlatformSetAbsoluteTimeSource([] { return 1000.5; });
  MSeedcloudProcessor engine;
  Pipeline pipeline;
  PlatformSetAbsoluteTimeSource(nullptr);
  EXPECT_EQ(engine.m_RandomState, 1000500u);
  EXPECT_EQ(pipeline.m_RandomState, 1000500u);
  engine.Initialize(1);
  engine.InitializePipeline(pipeline, 2, 1);
  EXPECT_EQ(engine.m_RandomState, 1000500u);
  EXPECT_NE(pipeline.m_RandomState, 1000500u);  // the fresh grain drew its size
  engine.Initialize(0);
  engine.InitializePipeline(pipeline, 2, 0);
  EXPECT_EQ(engine.m_RandomState, 0u);
  uint32_t fromZero = 0;
  MSeedcloudProcessor::NextRandom(fromZero);
  EXPECT_EQ(pipeline.m_RandomState, fromZero);
}

TEST(GrainRecording, SizesStayWithinTheLimits) {
  {
    Recorder r(300, 0, 1.0);
    r.Record(10000);
    ASSERT_GT(r.pipeline.m_Finished.GetCount(), 10);
    for (int i = 0; i < r.pipeline.m_Finished.GetCount(); ++i) EXPECT_EQ(r.pipeline.m_Finished[i]->m_SampleCount, 300);
  }
  {
    // The random part is one draw (at most 32767), however far apart the limits are.
    Recorder r(100, 100000 - 100, 0.0);
    int longest = 0;
    for (int block = 0; block < 100; ++block) {
      r.Record(20000);
      for (int i = 0; i < r.pipeline.m_Finished.GetCount(); ++i)
        longest = std::max(longest, r.pipeline.m_Finished[i]->m_SampleCount);
    }
    EXPECT_LE(longest, 32867);
    EXPECT_GT(longest, 30000);
  }
}

TEST(GrainRecording, RatioZeroGivesNoFadeAndNoOverlap) {
  Recorder r(100, 50, 0.0);
  r.Record(1000);
  const auto& finished = r.pipeline.m_Finished;
  ASSERT_GE(finished.GetCount(), 5);
  // Without overlap the grains lie end to end over the input.
  int position = 0;
  for (int i = 0; i < finished.GetCount(); ++i) {
    EXPECT_EQ(finished[i]->m_FadeSize, 0);
    EXPECT_EQ(finished[i]->GetChannel(0)[0], float(position + 1));
    position += finished[i]->m_SampleCount;
    EXPECT_EQ(finished[i]->m_EndOffset, position);
  }
}

TEST(GrainRecording, BlockCompletesOverlappingGrainsInOrder) {
  Recorder r(100, 0, 0.5);
  EXPECT_EQ(r.engine.m_CrossFadeSize, 25);
  r.Record(512);
  const auto& finished = r.pipeline.m_Finished;
  const int ends[] = {100, 175, 250, 325, 400, 475};
  ASSERT_EQ(finished.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(finished[i]->m_EndOffset, ends[i]);
    EXPECT_EQ(finished[i]->m_FadeSize, 25);
    EXPECT_EQ(finished[i]->m_References.load(), 1);
    if (i == 0) continue;
    // The previous grain's last 25 samples begin this one, bit for bit, on every channel.
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(std::memcmp(finished[i]->GetChannel(c), finished[i - 1]->GetChannel(c) + 75, 25 * sizeof(float)), 0);
    EXPECT_EQ(finished[i]->GetChannel(0)[25], float(ends[i - 1] + 1));
  }
  // The grain being recorded also starts with the last grain's tail.
  EXPECT_EQ(r.pipeline.m_WritePosition, 25 + 512 - 475);
  EXPECT_EQ(std::memcmp(r.pipeline.m_Current->GetChannel(0), finished[5]->GetChannel(0) + 75, 25 * sizeof(float)), 0);

  // A block of 0 samples only releases the previous block's grains.
  std::vector<Grain*> previous(finished.GetData(), finished.GetData() + 6);
  Grain* current = r.pipeline.m_Current;
  const int written = r.pipeline.m_WritePosition;
  r.engine.Process(r.pipeline, nullptr, 0, 2, -1);
  EXPECT_EQ(finished.GetCount(), 0);
  for (Grain* g : previous) EXPECT_EQ(g->m_References.load(), 0);
  EXPECT_EQ(r.pipeline.m_Current, current);
  EXPECT_EQ(r.pipeline.m_WritePosition, written);
  EXPECT_EQ(current->m_References.load(), 1);
}

TEST(GrainRecording, FreedGrainsAreReusedInPoolOrder) {
  Recorder r(100, 0, 0.5);
  // At most 7 grains complete in a block, plus the one being recorded.
  for (int block = 0; block < 4; ++block) r.Record(512);
  const int pool = r.pipeline.m_Grains.GetCount();
  EXPECT_EQ(pool, 8);
  for (int block = 0; block < 50; ++block) r.Record(512);
  EXPECT_EQ(r.pipeline.m_Grains.GetCount(), pool);
}

TEST(GrainRecording, ShrunkLimitsEndALongGrainEarly) {
  Recorder r(4000, 0, 0.0);
  r.Record(300);
  ASSERT_EQ(r.pipeline.m_Current->m_SampleCount, 4000);
  r.engine.SetGrainSizeLimits(500, 0, 0.0);
  r.Record(100);
  // 4000 is at least 4 x 500: the grain ends after max(401, 500) samples.
  EXPECT_EQ(r.pipeline.m_Current->m_SampleCount, 500);
  r.Record(200);
  ASSERT_EQ(r.pipeline.m_Finished.GetCount(), 1);
  EXPECT_EQ(r.pipeline.m_Finished[0]->m_EndOffset, 100);
}

TEST(GrainRecording, EarlyCutEndsTheGrain) {
  Recorder r(1000, 0, 0.5);
  Signal s(200);
  r.engine.Process(r.pipeline, s.channels, 200, 2, 64);
  ASSERT_EQ(r.pipeline.m_Finished.GetCount(), 1);
  EXPECT_EQ(r.pipeline.m_Finished[0]->m_SampleCount, 64);
  EXPECT_EQ(r.pipeline.m_Finished[0]->m_FadeSize, 32);
  EXPECT_EQ(r.pipeline.m_Finished[0]->m_EndOffset, 64);
}

// No sample rate yet gives limits of 0 samples; a grain must still consume input, so
// recording ends instead of completing empty grains forever.
TEST(GrainRecording, ZeroSizeLimitsStillConsumeInput) {
  MSeedcloudProcessor engine;
  engine.Initialize(0);
  engine.m_MinGrainSize = engine.m_MaxGrainSize = 0;
  engine.m_CrossFadeRatio = 1.0;
  Pipeline pipeline;
  engine.InitializePipeline(pipeline, 2, 0);
  Signal s(64);
  engine.Process(pipeline, s.channels, 64, 2, -1);
  ASSERT_GT(pipeline.m_Finished.GetCount(), 0);
  for (int i = 0; i < pipeline.m_Finished.GetCount(); ++i) EXPECT_GE(pipeline.m_Finished[i]->m_SampleCount, 2);
  engine.SetGrainSizeLimits(0, 0, 1.0);
  EXPECT_EQ(engine.m_MinGrainSize, 2);
}

TEST(GrainRecording, SameSetUpRecordsTheSameBoundaries) {
  Recorder a(200, 5000, 0.7), b(200, 5000, 0.7);
  a.Record(30000);
  b.Record(30000);
  ASSERT_EQ(a.pipeline.m_Finished.GetCount(), b.pipeline.m_Finished.GetCount());
  for (int i = 0; i < a.pipeline.m_Finished.GetCount(); ++i)
    EXPECT_EQ(a.pipeline.m_Finished[i]->m_EndOffset, b.pipeline.m_Finished[i]->m_EndOffset);
}

TEST(GrainRecording, FinalGrainSizeAddsTheCrossFadeShare) {
  MSeedcloudProcessor engine;
  engine.m_CrossFadeRatio = 0.5;
  engine.SetFinalGrainSize(1000);
  EXPECT_EQ(engine.m_MinGrainSize, 1250);
  EXPECT_EQ(engine.m_MaxGrainSize, 1250);
  EXPECT_EQ(engine.m_CrossFadeSize, 312);
}

TEST(GrainMerge, RatioPicksThePipelineOneDrawPerGrain) {
  Recorder a(100, 0, 0.5), b(100, 0, 0.5);
  a.Record(512);
  b.Record(512);
  const int n = a.pipeline.m_Finished.GetCount();
  for (double ratio : {0.0, 1.0}) {
    MPointerList<Grain> list;
    uint32_t expected = a.engine.m_RandomState;
    for (int i = 0; i < n; ++i) MSeedcloudProcessor::NextRandom(expected);
    a.engine.MergePipelines(a.pipeline, b.pipeline, list, ratio);
    EXPECT_EQ(a.engine.m_RandomState, expected);
    ASSERT_EQ(list.GetCount(), n);
    const auto& source = ratio == 0.0 ? a.pipeline.m_Finished : b.pipeline.m_Finished;
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[i], source[i]);
  }
  // A second recording with fewer grains: the first one's grain stands in where it has none.
  Recorder c(200, 0, 0.5);
  c.Record(512);
  ASSERT_LT(c.pipeline.m_Finished.GetCount(), n);
  MPointerList<Grain> list;
  a.engine.MergePipelines(a.pipeline, c.pipeline, list, 1.0);
  ASSERT_EQ(list.GetCount(), n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(list[i], i < c.pipeline.m_Finished.GetCount() ? c.pipeline.m_Finished[i] : a.pipeline.m_Finished[i]);
}

TEST(GrainSnapshot, HoldsOneReferenceUntilReleased) {
  Recorder r(100, 0, 0.5);
  r.Record(512);
  Pipeline snapshot;
  r.engine.InitializePipeline(snapshot, 2, 0);
  ASSERT_NE(snapshot.m_Current, nullptr);
  r.engine.ClonePipeline(snapshot, r.pipeline);
  EXPECT_EQ(snapshot.m_Grains.GetCount(), 0);
  EXPECT_EQ(snapshot.m_Current, nullptr);
  ASSERT_EQ(snapshot.m_Finished.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(snapshot.m_Finished[i]->m_References.load(), 2);
  // Taking it again does not pile up references.
  r.engine.ClonePipeline(snapshot, r.pipeline);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(snapshot.m_Finished[i]->m_References.load(), 2);
  std::vector<Grain*> held(snapshot.m_Finished.GetData(), snapshot.m_Finished.GetData() + 6);
  r.engine.ReleasePipeline(snapshot);
  EXPECT_EQ(snapshot.m_Finished.GetCount(), 0);
  for (Grain* g : held) EXPECT_EQ(g->m_References.load(), 1);
  // The recording goes on; its released grains are reused, the snapshot's are not.
  r.Record(0);
  for (Grain* g : held) EXPECT_EQ(g->m_References.load(), 0);
}

// ---- Syntheses -----------------------------------------------------------------------

double Smooth(double t) { return std::sin(0.01 * t) + 0.001 * t; }
double Ramp(int i) { return Smooth(i); }

TEST(GrainSynthesis, PitchUpRendersAtOnceKeepingTheEnds) {
  Grain source;
  Fill(source, 1000, 100, Ramp);
  GrainSynthesis s;
  s.Prepare(source, 7, nullptr, 2);
  EXPECT_FALSE(s.m_Streamed);
  EXPECT_EQ(s.m_SampleCount, 667);
  EXPECT_EQ(s.m_FadeSize, 66);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(s.GetChannel(c)[0], source.GetChannel(c)[0]);
    EXPECT_EQ(s.GetChannel(c)[666], source.GetChannel(c)[999]);
  }
  // The inside follows the source at k x 999 / 666 (a smooth source: cubic is close).
  const double step = 999.0 / 666.0;
  for (int k = 1; k < 666; ++k) ASSERT_NEAR(s.GetChannel(0)[k], Smooth(k * step), 1e-4) << k;
  EXPECT_EQ(source.m_References.load(), 0);
}

TEST(GrainSynthesis, PitchDownFollowsTheCatmullRomSpline) {
  Grain source;
  Fill(source, 1000, 100, [](int i) { return (i * 7919) % 101 / 100.0; });
  GrainSynthesis s;
  s.Prepare(source, -5, nullptr, 1);
  const int o = int(1000 * std::exp(0.057762265046662105 * 5));
  ASSERT_EQ(s.m_SampleCount, o);
  ASSERT_FALSE(s.m_Streamed);
  const float* in = source.GetChannel(0);
  const float* out = s.GetChannel(0);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[o - 1], in[999]);
  for (int k = 1; k < o - 1; ++k) {
    const double t = k * 999.0 / (o - 1);
    const int i = int(t);
    const double d = t - i;
    const double a = in[std::max(i - 1, 0)], b = in[i], c = in[i + 1], e = in[std::min(i + 2, 999)];
    const double want = b + d * (c - a) / 2 + d * d * (a - 2.5 * b + 2 * c - e / 2) + d * d * d * (3 * (b - c) + e - a) / 2;
    ASSERT_NEAR(out[k], want, 1e-5) << k;
  }
}

TEST(GrainSynthesis, LongPitchDownIsStreamedInChunks) {
  Grain source;
  Fill(source, 4000, 1000, [](int i) { return i; });
  GrainSynthesis s;
  s.Prepare(source, -7, nullptr, 2);
  EXPECT_EQ(s.m_SampleCount, 5993);
  EXPECT_EQ(s.m_FadeSize, 1498);
  EXPECT_TRUE(s.m_Streamed);
  EXPECT_EQ(s.m_RenderMode, 2);
  EXPECT_EQ(s.m_Source, &source);
  EXPECT_EQ(source.m_References.load(), 1);
  EXPECT_EQ(s.m_RenderedCount, 0);
  s.RenderAhead(2, 0, 64);
  EXPECT_EQ(s.m_RenderedCount, 1024);
  s.RenderAhead(2, 960, 64);
  EXPECT_EQ(s.m_RenderedCount, 1024);
  s.RenderAhead(2, 1024, 64);
  EXPECT_EQ(s.m_RenderedCount, 2048);
  s.RenderAhead(2, 2048, 5000);
  EXPECT_EQ(s.m_RenderedCount, 5993);
  // Linear reading at k x (L - 2) / (o - 1): on a ramp the value itself.
  for (int k : {0, 1, 1023, 1024, 3000, 5992}) {
    const double want = k * 3998.0 / 5992.0;
    EXPECT_NEAR(s.GetChannel(0)[k], want, 2e-3 * (1 + want / 1000)) << k;
    EXPECT_NEAR(s.GetChannel(1)[k], -want, 2e-3 * (1 + want / 1000)) << k;
  }
  // Preparing it again drops the source.
  Grain other;
  Fill(other, 100, 10, Ramp);
  s.Prepare(other, 0, nullptr, 2);
  EXPECT_EQ(source.m_References.load(), 0);
  EXPECT_FALSE(s.m_Streamed);
}

TEST(GrainSynthesis, StreamedOnlyFromFiveThousandSamples) {
  Grain source;
  Fill(source, 5000, 10, Ramp);
  GrainSynthesis s;
  source.m_SampleCount = 4999;
  s.Prepare(source, 0, nullptr, 2);
  EXPECT_FALSE(s.m_Streamed);
  source.m_SampleCount = 5000;
  s.Prepare(source, 0, nullptr, 2);
  EXPECT_TRUE(s.m_Streamed);
  EXPECT_EQ(s.m_RenderMode, 1);
  s.RenderAhead(2, 0, 10);
  EXPECT_EQ(std::memcmp(s.GetChannel(0), source.GetChannel(0), 1024 * sizeof(float)), 0);
}

TEST(GrainSynthesis, FallingCurvePlaysBackwards) {
  Grain source;
  Fill(source, 1000, 0, [](int i) { return i; });
  MSeedcloudProcessor::GeneratorTransformations curves;
  for (int length : {1000, 6000}) {
    SCOPED_TRACE(length);
    source.m_SampleCount = length;
    Fill(source, length, 0, [](int i) { return i; });
    GrainSynthesis s;
    s.Prepare(source, 0, &curves.Curve(0), 1);
    EXPECT_EQ(s.m_Streamed, length >= 5000);
    s.RenderAhead(1, 0, length);
    const float* out = s.GetChannel(0);
    EXPECT_NEAR(out[0], length - 2, 1e-3);
    // Read position (1 - x) x (L - 2), x = k / L (streamed: k / (L - 1) from the chunk start 0).
    for (int k = 0; k < length; k += 97) EXPECT_NEAR(out[k], (length - 2) * (1.0 - double(k) / length), 0.01 * (length / 1000.0)) << k;
    EXPECT_GT(out[0], out[length - 1]);
  }
  // The rising diagonal reads from 0 to L - 2 over the grain.
  MEnvelope rising;
  rising.AddEnvelopePoints(0, 1);
  Fill(source, 1000, 0, [](int i) { return i; });
  GrainSynthesis s;
  s.Prepare(source, 0, &rising, 1);
  for (int k = 0; k < 1000; k += 111) EXPECT_NEAR(s.GetChannel(0)[k], 998.0 * k / 1000, 1e-3);
}

TEST(GrainSynthesis, ShortGrainsStayPlayable) {
  // Pitched up by two octaves a 3-sample grain would have no samples left.
  Grain source;
  Fill(source, 3, 1, [](int i) { return i + 1; });
  GrainSynthesis s;
  s.Prepare(source, 24, nullptr, 2);
  EXPECT_EQ(s.m_SampleCount, 2);
  EXPECT_EQ(s.GetChannel(0)[0], 1.0f);
  EXPECT_EQ(s.GetChannel(0)[1], 3.0f);
  // Sources of 1 sample read as a constant.
  Fill(source, 1, 0, [](int) { return 5; });
  s.Prepare(source, -12, nullptr, 1);
  EXPECT_EQ(s.m_SampleCount, 2);
  EXPECT_EQ(s.GetChannel(0)[0], 5.0f);
  EXPECT_EQ(s.GetChannel(0)[1], 5.0f);
  // Short sources stretched: ends kept, linear inside.
  Fill(source, 3, 1, [](int i) { return i * 2; });
  s.Prepare(source, -12, nullptr, 1);
  ASSERT_EQ(s.m_SampleCount, 6);
  const float want[] = {0, 0.8f, 1.6f, 2.4f, 3.2f, 4};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(s.GetChannel(0)[k], want[k], 1e-6) << k;
}

// Consecutive recorded grains share the overlap; the falling ramp of one and the rising ramp
// of the next add up to the recorded samples again.
TEST(GrainSynthesis, CrossFadeRestoresTheSharedSamples) {
  for (int size : {400, 12000}) {
    SCOPED_TRACE(size);
    Recorder r(size, 0, 0.5);
    r.Record(3 * size);
    ASSERT_GE(r.pipeline.m_Finished.GetCount(), 2);
    Grain& first = *r.pipeline.m_Finished[0];
    Grain& second = *r.pipeline.m_Finished[1];
    const int fade = first.m_FadeSize;
    ASSERT_EQ(fade, size / 4);
    GrainSynthesis current, next;
    current.Prepare(first, 0, nullptr, 2);
    next.Prepare(second, 0, nullptr, 2);
    const int u = size - fade;
    current.RenderAhead(2, 0, u);
    GrainSynthesis::StartCrossFade(current, u, next, 2);
    EXPECT_EQ(next.m_FadeInSize, fade);
    current.RenderAhead(2, u, fade);
    next.RenderAhead(2, 0, fade);
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < fade; ++k) {
        const float sum = current.GetChannel(c)[u + k] + next.GetChannel(c)[k];
        // Rendered at once the ramps are k / (F - 1) and 1 - k / (F - 1); streamed k / F
        // and 1 - k / F.
        ASSERT_NEAR(sum, first.GetChannel(c)[u + k], std::fabs(first.GetChannel(c)[u + k]) * 1e-5 + 1e-3) << k;
      }
    }
    if (size < 5000) {
      EXPECT_EQ(next.GetChannel(0)[0], 0.0f);
      EXPECT_EQ(current.GetChannel(0)[u], first.GetChannel(0)[u]);
      EXPECT_NEAR(current.GetChannel(0)[u + fade - 1], 0.0f, 1e-6);
    } else {
      EXPECT_EQ(current.m_FadeOutStart, u);
      EXPECT_EQ(current.m_FadeOutSize, fade);
    }
  }
}

}  // namespace
