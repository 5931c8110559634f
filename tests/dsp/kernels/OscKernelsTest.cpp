// The oscillator kernels: wave-table read-outs, phase ramps, the pulse-width transforms, the
// vector arithmetic behind them and their dispatch. Runs in a process of its own: the first
// test needs pointers that nothing has bound yet.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/kernels/MOscKernels.h"
#include "KernelCrossCheck.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"

// OscVecMathProbeAVX2.cpp: which 0 e^a, 1 ln a, 2 a^b, 3 sin a, 4 cos a over packs of 8 (wide)
// or 4.
void OscVecMathProbe(int which, bool wide, const float* a, const float* b, float* out, int count);

namespace {

using kernel_test::CanRunAvx2;
using kernel_test::ForEachVariant;

constexpr int kPoints = MOscillatorInterpolator::kTableSize;

// A wave table in storage of exactly its own size, so the sanitizer sees any read beyond
// the guard points.
class Table {
 public:
  Table(const std::function<float(int)>& point, bool periodic = true) : storage_(MOscillatorInterpolator::kStorageSize) {
    for (int k = 0; k < kPoints; ++k) storage_[size_t(k) + 1] = point(k);
    MOscillatorInterpolator::FillGuardPoints(storage_.data() + 1, periodic);
    interpolator_.m_Table = storage_.data() + 1;
  }
  Table(const Table&) = delete;
  const MOscillatorInterpolator& operator*() const { return interpolator_; }
  // Point k, k from -1 to 8193.
  float At(int k) const { return storage_[size_t(k + 1)]; }
  std::vector<float>& Storage() { return storage_; }

 private:
  std::vector<float> storage_;
  MOscillatorInterpolator interpolator_;
};

float IdentityPoint(int k) { return float(k) / 8192.0f; }
float SinePoint(int k) { return float(0.5 * std::sin(6.283185307179586 * k / kPoints)); }

// The read-out in double of a periodic table at a position of 0 or more.
double ReadReference(const Table& table, double position, bool cubic) {
  const double x = position * kPoints;
  const double whole = std::floor(x);
  const double f = x - whole;
  const long k = long(whole);
  auto t = [&](long j) { return double(table.At(int(((j % kPoints) + kPoints) % kPoints))); };
  if (!cubic) return t(k) + (t(k + 1) - t(k)) * f;
  const double tm = t(k - 1), t0 = t(k), t1 = t(k + 1), t2 = t(k + 2);
  const double c1 = 0.5 * (t1 - tm);
  const double c2 = tm - 2.5 * t0 + 2 * t1 - 0.5 * t2;
  const double c3 = 0.5 * (t2 - tm) + 1.5 * (t0 - t1);
  return t0 + f * (c1 + f * (c2 + f * c3));
}

// The 32-bit phase of a start or an increment, computed plainly.
uint32_t PhaseReference(double d) {
  const double f = d - std::trunc(d);
  return uint32_t(uint64_t(int64_t(std::trunc(f * 4294967295.0))));
}

// Bit-for-bit equality of n floats (n may be 0).
bool SameBits(const float* a, const float* b, size_t n) { return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0; }

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// ---- kernels by variant ----
using ReadOutFn = void (*)(int, const MOscillatorInterpolator&, float*, const float*, int);
using RampFn = double (*)(int, const MOscillatorInterpolator&, float*, double, double, int);
using TransformFn = void (*)(int, const MOscillatorInterpolator&, float*, const float*, const float*, int, int, char);

#define OSC_READOUT(name) \
  [](int v, const MOscillatorInterpolator& t, float* o, const float* p, int n) { KT_VARIANT(name)(t, o, p, n); }
#define OSC_RAMP(name)                                                                  \
  [](int v, const MOscillatorInterpolator& t, float* o, double s, double i, int n) { \
    return KT_VARIANT(name)(t, o, s, i, n);                                             \
  }
#define OSC_TRANSFORM(name)                                                                                   \
  [](int v, const MOscillatorInterpolator& t, float* o, const float* p, const float* a, int s, int n, char c) { \
    KT_VARIANT(name)(t, o, p, a, s, n, c);                                                                    \
  }

const ReadOutFn kLinearByIndices = OSC_READOUT(MOsc_GetFrom01ByIndices);
const ReadOutFn kCubicByIndices = OSC_READOUT(MOsc_GetFrom01CubicByIndices);
const RampFn kRamps[2] = {OSC_RAMP(MOsc_GetFrom01), OSC_RAMP(MOsc_GetFrom01Cubic)};
ReadOutFn ByIndices(bool cubic) { return cubic ? kCubicByIndices : kLinearByIndices; }

double GeneratePositions(int v, float* out, double start, double increment, int count) {
  return KT_VARIANT(MOsc_GeneratePositions)(out, start, increment, count);
}

// What a reference may read: the table in double (At) and the build's own read-out of one
// position (Build, for rules whose slope would magnify the read-out's rounding).
struct Reading {
  const Table& table;
  bool cubic;
  int variant;
  double At(double position) const { return ReadReference(table, position, cubic); }
  double Build(float position) const {
    float out;
    (cubic ? kCubicByIndices : kLinearByIndices)(variant, *table, &out, &position, 1);
    return out;
  }
};

double FlatWindow(double p) {
  if (p < 0.25) return 0.5 - 0.5 * std::cos(4 * M_PI * p);
  if (p > 0.75) return 0.5 - 0.5 * std::cos(4 * M_PI * p - 2 * M_PI);
  return 1.0;
}
double HannWindow(double p) { return 0.5 - 0.5 * std::cos(2 * M_PI * p); }
double SyncPosition(double p, double a) { return p * (1 + 15 * a); }
double ASyncPosition(double p, double a) { return p + 15 * a * p * p; }
double PulseWidthPosition(double p, double a) {
  const double w = 0.98 * a + 0.01;
  return p <= w ? 0.5 * p / w : 0.5 + 0.5 * (p - w) / (1 - w);
}
double SmoothPosition(double p, double a) {
  const double k = std::exp2(3 * std::fabs(2 * a - 1));
  if (a >= 0.5) return std::pow(p, k);
  return std::max(1 - std::pow(1 - p, k), 0.0);
}

// A value fed back as a position, limited as the recursive transforms limit it.
double FeedbackOf(double v) { return std::clamp(0.5 * v + 0.5, 0.0, 1.0); }
double SyncedFeedbackOf(double v, double ratio) { return (std::clamp(v, -1.0, 1.0) + 1) * ratio; }

// A reference value that says: rounding decides this sample (a sample at a step or fold edge).
const double kSkip = std::numeric_limits<double>::quiet_NaN();

// The transforms with the exact result each computes: a position read from the table, or,
// for those that do more than move the position, the value itself. Positions beyond 1 carry
// the coarser rounding of larger floats into the read-out, and the mirror rules divide by
// 1 − w down to 0.01, which magnifies the rounding of w: those transforms get a wider
// tolerance (the sine table's steepest slope is about 3.2 per period).
struct TransformCase {
  const char* name;
  TransformFn run;
  double (*position)(double p, double a);
  double (*value)(const Reading& read, double p, double a) = nullptr;
  double tolerance = 1e-6;
  bool inPlace = true;  // out may be the phases array
};

const TransformCase kTransforms[] = {
    {"PWM", OSC_TRANSFORM(MOscTransform_PWM), PulseWidthPosition},
    {"PWMSmooth", OSC_TRANSFORM(MOscTransform_PWMSmooth), SmoothPosition},
    {"PWMPadded", OSC_TRANSFORM(MOscTransform_PWMPadded),
     [](double p, double a) {
       const double w = 0.99 * a + 0.01;
       return p <= w ? p / w : 0.0;
     }},
    {"Sync", OSC_TRANSFORM(MOscTransform_Sync), SyncPosition, nullptr, 1e-5},
    {"SyncWindow", OSC_TRANSFORM(MOscTransform_SyncWindow), nullptr,
     [](const Reading& r, double p, double a) { return r.At(SyncPosition(p, a)) * FlatWindow(p); }, 1e-5, false},
    {"SyncWindowFull", OSC_TRANSFORM(MOscTransform_SyncWindowFull), nullptr,
     [](const Reading& r, double p, double a) { return r.At(SyncPosition(p, a)) * HannWindow(p); }, 1e-5, false},
    {"SyncAM", OSC_TRANSFORM(MOscTransform_SyncAM), nullptr,
     [](const Reading& r, double p, double a) { return r.At(p) * std::sin(2 * M_PI * p * (1 + 15 * a)); }, 1e-5,
     false},
    {"ASync", OSC_TRANSFORM(MOscTransform_ASync), ASyncPosition, nullptr, 1e-5},
    {"ASyncWindow", OSC_TRANSFORM(MOscTransform_ASyncWindow), nullptr,
     [](const Reading& r, double p, double a) { return r.At(ASyncPosition(p, a)) * FlatWindow(p); }, 1e-5, false},
    {"ASyncWindowFull", OSC_TRANSFORM(MOscTransform_ASyncWindowFull), nullptr,
     [](const Reading& r, double p, double a) { return r.At(ASyncPosition(p, a)) * HannWindow(p); }, 1e-5, false},
    {"Bend", OSC_TRANSFORM(MOscTransform_Bend),
     [](double p, double a) {
       const double k = std::exp(8 * a - 4);
       return p <= 0.5 ? 0.5 * std::pow(2 * p, k) : std::min(1 - 0.5 * std::pow(2 - 2 * p, k), 1.0);
     }},
    {"Phase", OSC_TRANSFORM(MOscTransform_Phase), [](double p, double a) { return p + a; }},
    {"MirrorDouble", OSC_TRANSFORM(MOscTransform_MirrorDouble),
     [](double p, double a) {
       const double w = 0.98 * a + 0.01;
       return p < w ? p / w : 1 - (1 - p) / (1 - w);
     },
     nullptr, 3e-6},
    {"MirrorPWM", OSC_TRANSFORM(MOscTransform_MirrorPWM),
     [](double p, double a) { return PulseWidthPosition(std::fabs(2 * p - 1), a); }, nullptr, 3e-6},
    {"MirrorSmooth", OSC_TRANSFORM(MOscTransform_MirrorSmooth),
     [](double p, double a) { return std::min(SmoothPosition(std::fabs(2 * p - 1), a), 1.0); }},
    {"Reverse", OSC_TRANSFORM(MOscTransform_Reverse),
     [](double p, double a) { return p < a ? p : std::max(1 - p, 0.0); }},
    {"ReverseBlend", OSC_TRANSFORM(MOscTransform_ReverseBlend), nullptr,
     [](const Reading& r, double p, double a) {
       const double f = r.At(p);
       return f + (r.At(std::max(1 - p, 0.0)) - f) * a;
     }},
    {"Invert", OSC_TRANSFORM(MOscTransform_Invert), nullptr,
     [](const Reading& r, double p, double a) { return a >= p ? r.At(p) : -r.At(p); }, 1e-6, false},
    {"InvertVertical", OSC_TRANSFORM(MOscTransform_InvertVertical), nullptr,
     [](const Reading& r, double p, double a) {
       const double v = r.Build(float(p)), t = 2 * a - 1;
       if (std::fabs(v - t) < 1e-5) return kSkip;  // the fold's edge: rounding decides the side
       return v < t ? v : 2 * a - v;
     }},
    {"Maximize", OSC_TRANSFORM(MOscTransform_Maximize), nullptr,
     [](const Reading& r, double p, double a) { return std::max(r.Build(float(p)), 2 * a - 1); }},
    {"ZeroUnder", OSC_TRANSFORM(MOscTransform_ZeroUnder), nullptr,
     [](const Reading& r, double p, double a) {
       const double v = r.Build(float(p));
       return std::fabs(v) >= a ? v : 0.0;
     }},
    {"Power", OSC_TRANSFORM(MOscTransform_Power), nullptr,
     [](const Reading& r, double p, double a) {
       const double v = r.Build(float(p)), k = std::pow(20.0, 2 * a - 1);
       return v < 0 ? -std::pow(-v, k) : std::pow(v, k);
     }},
    {"Quantize", OSC_TRANSFORM(MOscTransform_Quantize), nullptr,
     [](const Reading& r, double p, double a) {
       const double n = 100 * a * a + 2, steps = p * n;
       if (std::fabs(steps - std::round(steps)) < 1e-4) return kSkip;  // a step's edge
       return r.At(std::floor(steps) / n);
     }},
    {"SelfAM", OSC_TRANSFORM(MOscTransform_SelfAM), nullptr,
     [](const Reading& r, double p, double a) { return r.At(p) * r.At(p + a); }},
    {"ReversedAM", OSC_TRANSFORM(MOscTransform_ReversedAM), nullptr,
     [](const Reading& r, double p, double a) { return r.At(p) * (1 - a + a * r.At(std::max(1 - p, 0.0))); }},
    {"Recurse1", OSC_TRANSFORM(MOscTransform_Recurse1), nullptr,
     [](const Reading& r, double p, double a) {
       const double v = r.At(p);
       return v + (r.At(FeedbackOf(v)) - v) * a;
     }},
    {"Recurse2", OSC_TRANSFORM(MOscTransform_Recurse2), nullptr,
     [](const Reading& r, double p, double a) {
       const double v = r.At(p);
       return v + (r.At(FeedbackOf(r.At(FeedbackOf(v)))) - v) * a;
     }},
    {"RecurseSynced1", OSC_TRANSFORM(MOscTransform_RecurseSynced1), nullptr,
     [](const Reading& r, double p, double a) { return r.At(SyncedFeedbackOf(r.At(p), 8 * a * a + 0.5)); }, 1e-5},
    {"RecurseSynced2", OSC_TRANSFORM(MOscTransform_RecurseSynced2), nullptr,
     [](const Reading& r, double p, double a) {
       const double m = 2 * a * a + 0.5;
       return r.At(SyncedFeedbackOf(r.At(SyncedFeedbackOf(r.At(p), m)), m));
     },
     1e-4},  // two stages: each multiplies the error before it by the ratio times the slope
};

// The index of a transform in kTransforms by name.
int TransformIndex(const std::string& name) {
  for (size_t t = 0; t < std::size(kTransforms); ++t)
    if (name == kTransforms[t].name) return int(t);
  ADD_FAILURE() << "no transform " << name;
  return 0;
}

// Counts that put a value into scalar code only (1), into a block of 4 (the Default lanes and
// the AVX2 half block) and into a block of 8.
constexpr int kPlacements[] = {1, 4, 8};

// ---- dispatch ----

int PointersAtDispatcher() {
  int count = 0;
#define OSC_COUNT_UNBOUND(name, ret, params, args) count += name##Ptr.load() == &name##_Dispatch ? 1 : 0;
  GLARVEX_MOSC_READOUT_KERNELS(OSC_COUNT_UNBOUND)
  GLARVEX_MOSC_TRANSFORM_KERNELS(OSC_COUNT_UNBOUND)
#undef OSC_COUNT_UNBOUND
  return count;
}

int PointerCount() {
  int count = 0;
#define OSC_COUNT(name, ret, params, args) ++count;
  GLARVEX_MOSC_READOUT_KERNELS(OSC_COUNT)
  GLARVEX_MOSC_TRANSFORM_KERNELS(OSC_COUNT)
#undef OSC_COUNT
  return count;
}

// Puts every pointer back to its dispatcher, as at load time (earlier tests, or an earlier
// round of a repeated run, bound some).
void UnbindAll() {
#define OSC_UNBIND(name, ret, params, args) name##Ptr.store(&name##_Dispatch);
  GLARVEX_MOSC_READOUT_KERNELS(OSC_UNBIND)
  GLARVEX_MOSC_TRANSFORM_KERNELS(OSC_UNBIND)
#undef OSC_UNBIND
}

TEST(OscKernelDispatch, FirstCallBindsOnlyItsOwnPointerToTheLevelsBuild) {
  UnbindAll();
  const Table table(IdentityPoint);
  float out[4];
  const int forced = PlatformForcedInstructionSet();
  PlatformForceInstructionSet(6);
  EXPECT_EQ(MOsc_GetFrom01Ptr.load(), &MOsc_GetFrom01_Dispatch);
  MOsc_GetFrom01Ptr(*table, out, 0.25, 0.0, 4);
  EXPECT_EQ(MOsc_GetFrom01Ptr.load(), &MOsc_GetFrom01_Default);
  EXPECT_NEAR(out[3], 0.25f, 1e-6f);
  EXPECT_EQ(PointersAtDispatcher(), PointerCount() - 1);

  const float phases[4] = {0.1f, 0.2f, 0.3f, 0.4f}, amounts[1] = {0.5f};
  for (int level : {7, 8, 9}) {
    if (level >= 8 && !CanRunAvx2()) continue;
    PlatformForceInstructionSet(level);
    MOscTransform_PWMPtr.store(&MOscTransform_PWM_Dispatch);
    MOscTransform_PWMPtr(*table, out, phases, amounts, 30, 4, 0);
    const auto expected = level == 9   ? &MOscTransform_PWM_AVX512
                          : level == 8 ? &MOscTransform_PWM_AVX2
                                       : &MOscTransform_PWM_Default;
    EXPECT_EQ(MOscTransform_PWMPtr.load(), expected) << "level " << level;
    EXPECT_NEAR(out[2], 0.3f, 1e-6f) << "level " << level;
  }
  PlatformForceInstructionSet(forced);
  EXPECT_EQ(MOsc_GetFrom01CubicPtr.load(), &MOsc_GetFrom01Cubic_Dispatch);
  // The pointers bound at the forced levels bind again at the run's own.
  UnbindAll();
}

// ---- read-outs ----

TEST(OscReadOut, PointsReadBackTheirOwnValue) {
  const Table table(IdentityPoint);
  std::vector<float> positions, out(kPoints - 2);
  for (int j = 1; j <= kPoints - 2; ++j) positions.push_back(float(j) / kPoints);
  ForEachVariant([&](int v, const char* variant) {
    for (bool cubic : {false, true}) {
      ByIndices(cubic)(v, *table, out.data(), positions.data(), int(positions.size()));
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], positions[i], 1e-6f) << variant << (cubic ? " cubic" : " linear") << ", point " << i + 1;
      // Exactly a point: 0.5 is point 4096, whole periods are point 0 (0.25 here: not 0).
      for (int count : kPlacements) {
        for (float p : {0.5f, 1.0f, 2.0f, 3.0f}) {
          std::vector<float> at(static_cast<size_t>(count), p), got(static_cast<size_t>(count));
          ByIndices(cubic)(v, *table, got.data(), at.data(), count);
          const float expected = p == 0.5f ? table.At(4096) : table.At(0);
          EXPECT_EQ(got[0], expected) << variant << " position " << p << ", count " << count;
        }
      }
    }
  });
}

TEST(OscReadOut, ConstantTableReadsTheConstantEverywhere) {
  Table table([](int) { return 0.5f; });
  std::mt19937 random(5);
  std::uniform_real_distribution<float> anywhere(0.0f, 4.0f);
  std::vector<float> positions = {0.0f, 1.0f, 8191.5f / 8192, 0.99999994f, 0.5f / 8192};
  while (positions.size() < 101) positions.push_back(anywhere(random));
  std::vector<float> out(positions.size());
  ForEachVariant([&](int v, const char* variant) {
    for (bool cubic : {false, true}) {
      ByIndices(cubic)(v, *table, out.data(), positions.data(), int(out.size()));
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.5f) << variant << " position " << positions[i];
      kRamps[cubic](v, *table, out.data(), 0.8, 0.0123, int(out.size()));
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.5f) << variant << " ramp sample " << i;
    }
  });
}

// Positions outside the read range: NaN stays NaN, the rest reads inside the storage (the
// sanitizer build watches), and negative positions are read periodically in scalar code and
// blocks alike.
TEST(OscReadOut, PositionsOutsideTheRangeStayInsideTheTable) {
  const Table table(IdentityPoint);
  const float inf = std::numeric_limits<float>::infinity();
  const float wild[] = {inf, -inf, 262144.0f, 1e10f, -1e10f, 3e38f, -3e38f, -1.0f / 8192, -0.9999f};
  ForEachVariant([&](int v, const char* variant) {
    for (bool cubic : {false, true}) {
      for (int count : kPlacements) {
        std::vector<float> in(static_cast<size_t>(count)), out(static_cast<size_t>(count));
        in.assign(size_t(count), std::numeric_limits<float>::quiet_NaN());
        ByIndices(cubic)(v, *table, out.data(), in.data(), count);
        EXPECT_TRUE(std::isnan(out[0])) << variant << " count " << count;
        for (float p : wild) {
          in.assign(size_t(count), p);
          ByIndices(cubic)(v, *table, out.data(), in.data(), count);
        }
        for (auto [negative, expected] : {std::pair{-0.25f, 0.75f}, {-1.5f, 0.5f}, {-3.125f, 0.875f}}) {
          in.assign(size_t(count), negative);
          ByIndices(cubic)(v, *table, out.data(), in.data(), count);
          EXPECT_EQ(out[count - 1], expected) << variant << " position " << negative << ", count " << count;
        }
      }
    }
  });
}

TEST(OscReadOut, EdgeHeldGuardsDifferBetweenScalarCodeAndBlocks) {
  const Table table(IdentityPoint, /*periodic=*/false);
  ASSERT_EQ(table.At(-1), table.At(0));
  ASSERT_EQ(table.At(kPoints), table.At(kPoints - 1));
  ASSERT_EQ(table.At(kPoints + 1), table.At(kPoints - 1));
  const float p = 8191.5f / 8192;
  float positions[4] = {p, p, p, p}, scalar[3], block[4];
  MOsc_GetFrom01ByIndices_Default(*table, scalar, positions, 3);
  MOsc_GetFrom01ByIndices_Default(*table, block, positions, 4);
  // Scalar code reads the held guard (a flat last segment), blocks wrap to point 0.
  EXPECT_EQ(scalar[2], table.At(kPoints - 1));
  EXPECT_EQ(block[2], table.At(kPoints - 1) * 0.5f);
  EXPECT_NE(scalar[2], block[2]);
}

// Vector lanes take neighbours modulo 8192 whatever the guards hold, lanes at the ends of the
// table mixed with lanes inside it.
TEST(OscReadOut, BlocksReadTheTablePeriodicallyWhateverTheGuardsHold) {
  const Table table(IdentityPoint, /*periodic=*/false);
  const float positions[8] = {8191.5f / 8192, 0.2f / 8192, 8190.5f / 8192, 0.5f,
                              8190.25f / 8192, 0.9f / 8192, 0.7f, 8191.9f / 8192};
  ForEachVariant([&](int v, const char* variant) {
    for (bool cubic : {false, true}) {
      float out[8];
      ByIndices(cubic)(v, *table, out, positions, 8);
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], ReadReference(table, positions[i], cubic), 1e-6)
            << variant << (cubic ? " cubic" : " linear") << " position " << positions[i];
      // Phase ramps over the end of the period; the Default linear ramp has no lanes.
      if (!cubic && v == 0) continue;
      const double start = 8189.3 / 8192, increment = 0.4 / 8192;
      kRamps[cubic](v, *table, out, start, increment, 8);
      uint32_t phase = PhaseReference(start);
      for (int i = 0; i < 8; ++i, phase += PhaseReference(increment))
        EXPECT_NEAR(out[i], ReadReference(table, double(phase) / 4294967296.0, cubic), 1e-6)
            << variant << (cubic ? " cubic" : " linear") << " ramp sample " << i;
    }
  });
}

// ---- phase ramps ----

TEST(OscPhaseRamp, CountZeroWritesNothingAndReturnsTheStartConvertedBack) {
  const Table table(SinePoint);
  struct Case {
    double start;
    double expected;
  };
  const Case cases[] = {{0.125, 0.12499999979627319},
                        {0.25, 0.24999999982537702},
                        {-0.25, 3221225473.0 * 2.3283064370807974e-10},
                        {0.5, 2147483647.0 * 2.3283064370807974e-10},
                        {std::nan(""), 0.0},
                        {std::numeric_limits<double>::infinity(), 0.0}};
  ForEachVariant([&](int v, const char* variant) {
    for (int ramp = 0; ramp < 2; ++ramp)
      for (const Case& c : cases)
        for (int count : {0, -5}) {
          float out[2] = {7.0f, 7.0f};
          EXPECT_EQ(kRamps[ramp](v, *table, out + 1, c.start, 0.01, count), c.expected) << variant << " start " << c.start;
          EXPECT_EQ(out[0], 7.0f);
          EXPECT_EQ(out[1], 7.0f);
        }
    for (int count : {0, -5}) {
      float out[2] = {7.0f, 7.0f};
      EXPECT_EQ(GeneratePositions(v, out + 1, 0.125, 0.01, count), 0.125) << variant;
      EXPECT_EQ(GeneratePositions(v, out + 1, -0.25, 0.01, count), double(3221225473.0f * 0x1p-32f)) << variant;
      EXPECT_TRUE(out[0] == 7.0f && out[1] == 7.0f) << variant;
    }
  });
}

TEST(OscPhaseRamp, MatchesTheScalarReferenceInEveryBuild) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> point(-1.0f, 1.0f);
  const Table table([&](int) { return point(random); });
  struct Ramp {
    double start, increment;
  };
  const Ramp ramps[] = {{0.0, 1.0 / 8192},      {0.3, 0.0123},          {0.97, 0.07},         {-0.25, -0.0031},
                        {5.7, 3.0001},          {0.5, -1.0 / 1024},     {0.999, 0.3333333},   {0.125, 0.0}};
  std::vector<int> counts;
  for (int n = 1; n <= 33; ++n) counts.push_back(n);
  counts.push_back(1000);
  for (const Ramp& r : ramps)
    for (int count : counts)
      for (int cubic = 0; cubic < 2; ++cubic) {
        std::vector<float> results[3];
        double ends[3] = {};
        ForEachVariant([&](int v, const char* variant) {
          std::vector<float> arena(size_t(count) + 34, -9.0f);
          float* out = arena.data() + 17;
          ends[v] = kRamps[cubic](v, *table, out, r.start, r.increment, count);
          uint32_t phase = PhaseReference(r.start);
          const uint32_t step = PhaseReference(r.increment);
          for (int i = 0; i < count; ++i, phase += step) {
            const double expected = ReadReference(table, double(phase) / 4294967296.0, cubic);
            ASSERT_NEAR(out[i], expected, 1e-6) << variant << (cubic ? " cubic" : " linear") << " start " << r.start
                                                << " increment " << r.increment << " count " << count << " sample " << i;
          }
          EXPECT_EQ(ends[v], double(phase) * 2.3283064370807974e-10);
          for (int g = 0; g < 17; ++g) ASSERT_TRUE(arena[g] == -9.0f && arena[size_t(count) + 17 + g] == -9.0f) << variant;
          results[v].assign(out, out + count);
        });
        if (!CanRunAvx2()) continue;
        ASSERT_EQ(std::memcmp(results[1].data(), results[2].data(), sizeof(float) * size_t(count)), 0);
        for (int i = 0; i < count; ++i) ASSERT_NEAR(results[0][i], results[1][i], 1e-6) << i;
      }
}

TEST(OscPhaseRamp, TwoChainedCallsContinueOneRamp) {
  const Table table(SinePoint);
  ForEachVariant([&](int v, const char* variant) {
    for (int cubic = 0; cubic < 2; ++cubic)
      for (double increment : {0.0123, -0.0071, 0.25}) {
        float whole[100], parts[100];
        kRamps[cubic](v, *table, whole, 0.3, increment, 100);
        const double middle = kRamps[cubic](v, *table, parts, 0.3, increment, 37);
        kRamps[cubic](v, *table, parts + 37, middle, increment, 63);
        for (int i = 0; i < 100; ++i) ASSERT_NEAR(parts[i], whole[i], 1e-6f) << variant << " sample " << i;
      }
  });
}

TEST(OscPhaseRamp, NegativeIncrementsFall) {
  const Table table(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (int cubic = 0; cubic < 2; ++cubic) {
      float out[40];
      kRamps[cubic](v, *table, out, 0.9, -0.01, 40);
      for (int i = 1; i < 40; ++i) ASSERT_LT(out[i], out[i - 1]) << variant << " sample " << i;
      EXPECT_NEAR(out[39], 0.51f, 1e-6f);
    }
  });
}

// Only the fractional part counts, however large the start or the increment.
TEST(OscPhaseRamp, LargeStartsAndIncrementsKeepTheirFraction) {
  const Table table(SinePoint);
  // {large start, large increment, the start and increment with the same fractions}
  const double cases[][4] = {{2147483648.0 + 0.25, 0.125, 0.25, 0.125},
                             {1099511627776.0 + 0.25, 8589934592.0 + 0.125, 0.25, 0.125},
                             {-8589934592.75, 4294967297.125, -0.75, 0.125},
                             {0.25, -17179869183.875, 0.25, -0.875},
                             {1e300, 0.125, 0.0, 0.125}};
  ForEachVariant([&](int v, const char* variant) {
    for (int cubic = 0; cubic < 2; ++cubic) {
      for (const auto& c : cases) {
        float small[20], large[20];
        const double smallEnd = kRamps[cubic](v, *table, small, c[2], c[3], 20);
        const double largeEnd = kRamps[cubic](v, *table, large, c[0], c[1], 20);
        EXPECT_EQ(largeEnd, smallEnd) << variant << " start " << c[0] << " increment " << c[1];
        EXPECT_EQ(std::memcmp(small, large, sizeof small), 0) << variant << " start " << c[0];
      }
    }
    float positions[3];
    EXPECT_EQ(GeneratePositions(v, positions, 4294967296.0 + 0.25, 2147483648.0 + 0.125, 3),
              GeneratePositions(v, positions, 0.25, 0.125, 3));
  });
}

TEST(OscPositions, GeneratedPositionsAreTheSameBitsInEveryBuild) {
  struct Case {
    double start, increment;
    std::vector<float> expected;
    double end;
  };
  const Case cases[] = {{0.25, 0.125, {0.25f, 0.375f, 0.5f, 0.625f}, 0.75},
                        {0.0, 0.25, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 0.25}};
  ForEachVariant([&](int v, const char* variant) {
    for (const Case& c : cases) {
      std::vector<float> out(c.expected.size());
      EXPECT_EQ(GeneratePositions(v, out.data(), c.start, c.increment, int(out.size())), c.end) << variant;
      EXPECT_EQ(out, c.expected) << variant;
    }
    // Every phase from 0xFFFFFF7F on is position 1.
    float top[2];
    GeneratePositions(v, top, 4294967167.0 / 4294967295.0 + 1e-15, 0.0, 2);
    EXPECT_EQ(top[1], 1.0f) << variant;
  });
  std::mt19937 random(3);
  std::uniform_real_distribution<double> any(-3.0, 3.0);
  for (int round = 0; round < 20; ++round) {
    const double start = any(random), increment = any(random) * 1e-2;
    const int count = 1 + int(random() % 1000);
    std::vector<float> results[3];
    double ends[3] = {};
    ForEachVariant([&](int v, const char*) {
      results[v].assign(size_t(count) + 1, -1.0f);
      ends[v] = GeneratePositions(v, results[v].data(), start, increment, count);
      EXPECT_EQ(results[v][size_t(count)], -1.0f);
    });
    uint32_t phase = PhaseReference(start);
    for (int i = 0; i < count; ++i, phase += PhaseReference(increment))
      ASSERT_EQ(Bits(results[0][size_t(i)]), Bits(float(double(phase) * 2.3283064370807974e-10))) << i;
    EXPECT_EQ(ends[0], double(float(phase) * 0x1p-32f));
    if (!CanRunAvx2()) continue;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[0], ends[2]);
  }
}

// ---- pulse-width transforms ----

struct TransformValue {
  int transform;  // index into kTransforms
  float amount, position, expected;
};

TEST(OscPulseWidth, PositionsMoveAsTheAmountSays) {
  const Table table(IdentityPoint);
  const TransformValue values[] = {
      {0, 0.0f, 0.005f, 0.25f},          {0, 0.0f, 0.505f, 0.75f},          {0, 0.5f, 0.1f, 0.1f},
      {0, 0.5f, 0.3f, 0.3f},             {0, 0.5f, 0.7f, 0.7f},             {0, 0.5f, 0.95f, 0.95f},
      {0, 0.25f, 0.1f, 0.1960784f},      {0, 0.25f, 0.6f, 0.7315436f},      {0, 1.0f, 0.99f, 0.5f},
      {1, 0.75f, 0.5f, 0.1407857f},      {1, 1.0f, 0.5f, 0.00390625f},      {1, 0.0f, 0.5f, 0.99609375f},
      {1, 0.5f, 0.3f, 0.3f},             {2, 0.25f, 0.1f, 0.3883495f},      {2, 0.25f, 0.3f, 0.0f},
      {2, 0.5f, 0.25f, 0.4950495f},      {2, 1.0f, 0.8f, 0.8f},             {2, 0.5f, 0.9f, 0.0f},
  };
  ForEachVariant([&](int v, const char* variant) {
    for (const TransformValue& c : values)
      for (int count : kPlacements)
        for (char cubic : {0, 1}) {
          std::vector<float> phases(size_t(count), c.position), out(static_cast<size_t>(count));
          const float amount = c.amount;
          kTransforms[c.transform].run(v, *table, out.data(), phases.data(), &amount, 30, count, cubic);
          EXPECT_NEAR(out[count - 1], c.expected, 1e-6f)
              << kTransforms[c.transform].name << " " << variant << " amount " << c.amount << " position "
              << c.position << " count " << count << (cubic ? " cubic" : " linear");
        }
  });
}

TEST(OscPulseWidth, SmoothKeepsTheEndsOfThePeriodForEveryAmount) {
  const Table table(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (int count : kPlacements)
      for (int step = 0; step <= 20; ++step) {
        const float amount = float(step) / 20;
        for (float position : {0.0f, 1.0f}) {
          std::vector<float> phases(size_t(count), position), out(static_cast<size_t>(count), 9.0f);
          kTransforms[1].run(v, *table, out.data(), phases.data(), &amount, 30, count, 0);
          EXPECT_EQ(out[count - 1], 0.0f) << variant << " amount " << amount << " position " << position;
        }
      }
  });
}

// Every kernel that takes arrays, over counts 0-33 and 1000 on unaligned arrays with guard
// zones: the reference in double, the builds against each other, in place against separate.
struct ArrayCase {
  std::string name;
  int transform;  // -1: the by-indices read-out
  bool cubic;
  int shift;
};

class OscArrayContract : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(OscArrayContract, MatchesTheReferenceAndTouchesOnlyItsOutput) {
  const ArrayCase& k = GetParam();
  const Table table(SinePoint);
  constexpr int kGuard = 17;
  constexpr float kUntouched = -7.5f;
  std::mt19937 random(77);
  std::uniform_real_distribution<float> position(0.0f, k.transform < 0 ? 4.0f : 1.0f), amount(0.0f, 1.0f);
  std::vector<int> counts = kernel_test::StandardCounts();
  counts.insert(counts.end(), {255, 256, 257});
  const TransformCase* transform = k.transform < 0 ? nullptr : &kTransforms[k.transform];
  const double tolerance = transform ? transform->tolerance : 1e-6;
  for (int count : counts) {
    const size_t n = size_t(std::max(count, 0));
    const int shift = k.shift & 31;
    // Inputs one element into their allocation, so none is aligned to a vector; the amounts
    // hold exactly what the shift reads.
    std::vector<float> phaseStore(n + 1), amounts(n ? ((n - 1) >> shift) + 1 : 1);
    float* phases = phaseStore.data() + 1;
    for (size_t i = 0; i < n; ++i) phases[i] = i % 11 == 5 ? std::round(phases[i - 1]) : position(random);
    for (float& a : amounts) a = amount(random);
    std::vector<float> results[3];
    std::vector<bool> skipped(n);
    ForEachVariant([&](int v, const char* variant) {
      auto run = [&](float* out, const float* in) {
        if (k.transform < 0) ByIndices(k.cubic)(v, *table, out, in, count);
        else kTransforms[k.transform].run(v, *table, out, in, amounts.data(), k.shift, count, char(k.cubic));
      };
      std::vector<float> arena(n + 2 * kGuard, kUntouched);
      float* out = arena.data() + kGuard;
      run(out, phases);
      for (int g = 0; g < kGuard; ++g)
        ASSERT_TRUE(arena[size_t(g)] == kUntouched && arena[n + kGuard + size_t(g)] == kUntouched)
            << variant << " count " << count << ": a guard was written";
      const Reading reading{table, k.cubic, v};
      for (size_t i = 0; i < n; ++i) {
        const double p = phases[i], a = amounts[i >> shift];
        const double expected = !transform            ? reading.At(p)
                                : transform->position ? reading.At(transform->position(p, a))
                                                      : transform->value(reading, p, a);
        skipped[i] = std::isnan(expected);
        if (skipped[i]) continue;
        ASSERT_NEAR(out[i], expected, tolerance)
            << variant << " count " << count << " sample " << i << " position " << p << " amount " << a;
      }
      if (!transform || transform->inPlace) {
        std::vector<float> inPlace(phaseStore);
        run(inPlace.data() + 1, inPlace.data() + 1);
        ASSERT_TRUE(SameBits(inPlace.data() + 1, out, n)) << variant << " in place, count " << count;
      }
      results[v].assign(out, out + n);
    });
    if (::testing::Test::HasFatalFailure()) return;
    if (!CanRunAvx2()) continue;
    ASSERT_TRUE(SameBits(results[1].data(), results[2].data(), n)) << "count " << count;
    for (size_t i = 0; i < n; ++i) {
      if (skipped[i]) continue;
      ASSERT_NEAR(results[0][i], results[1][i], tolerance) << "count " << count << " sample " << i;
    }
  }
}

std::vector<ArrayCase> ArrayCases() {
  std::vector<ArrayCase> cases = {{"LinearByIndices", -1, false, 0}, {"CubicByIndices", -1, true, 0}};
  for (int t = 0; t < int(std::size(kTransforms)); ++t)
    for (bool cubic : {false, true})
      for (int shift : {0, 30, 33})
        cases.push_back({std::string(kTransforms[t].name) + (cubic ? "Cubic" : "Linear") + "Shift" + std::to_string(shift),
                         t, cubic, shift});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernels, OscArrayContract, ::testing::ValuesIn(ArrayCases()),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) { return info.param.name; });

// ---- phase, mirror, sync, bend and level transforms ----

// One transform over count copies of one phase with one amount (shift 30).
std::vector<float> RunOnePhase(const char* transform, int v, const Table& table, float phase, float amount, int count,
                               char cubic) {
  std::vector<float> phases(static_cast<size_t>(count), phase), out(static_cast<size_t>(count), 99.0f);
  kTransforms[TransformIndex(transform)].run(v, *table, out.data(), phases.data(), &amount, 30, count, cubic);
  return out;
}

enum class TableKind { kIdentity, kConstant };

struct ValueCase {
  const char* transform;
  TableKind table;
  float level;  // the constant table's value
  float amount, phase;
  double expected;
  bool exact;  // the same bits (signed zeros count)
  // A position within rounding of the seam at 0: the cubic curve through the identity
  // table's jump from 1 to 0 turns that rounding into a visible step; read linearly only.
  bool linearOnly = false;
};

const double kBendUp = 0.5 * std::pow(0.5, std::exp(2.0));      // a = 0.75 at 0.25
const double kBendDown = 0.5 * std::pow(0.5, std::exp(-2.0));   // a = 0.25 at 0.25
const double kPowerUp = std::pow(0.5, std::sqrt(20.0));          // a = 0.75
const double kPowerDown = std::pow(0.5, 1 / std::sqrt(20.0));    // a = 0.25
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const ValueCase kValueCases[] = {
    // Phase: the wave a periods on; a negative amount reads the table periodically.
    {"Phase", TableKind::kIdentity, 0, 0.5f, 0.75f, 0.25, false},
    {"Phase", TableKind::kIdentity, 0, -0.3f, 0.1f, 0.8, false},
    // MirrorDouble at 0.5: two copies.
    {"MirrorDouble", TableKind::kIdentity, 0, 0.5f, 0.25f, 0.5, false},
    {"MirrorDouble", TableKind::kIdentity, 0, 0.5f, 0.5f, 0.0, false, true},
    {"MirrorDouble", TableKind::kIdentity, 0, 0.5f, 0.75f, 0.5, false},
    {"MirrorDouble", TableKind::kIdentity, 0, 0.5f, 1.0f, 0.0, false},
    {"MirrorDouble", TableKind::kIdentity, 0, 0.0f, 0.005f, 0.5, false},
    // MirrorPWM: m itself at 0.5, exactly 0 in the middle of the period.
    {"MirrorPWM", TableKind::kIdentity, 0, 0.5f, 0.1f, 0.8, false},
    {"MirrorPWM", TableKind::kIdentity, 0, 0.5f, 0.5f, 0.0, true},
    {"MirrorPWM", TableKind::kIdentity, 0, 0.0f, 0.25f, 0.5 + 0.5 * (0.5 - 0.01) / 0.99, false},
    {"MirrorPWM", TableKind::kIdentity, 0, 1.0f, 0.25f, 0.25 / 0.99, false},
    // MirrorSmooth at m = 0.5.
    {"MirrorSmooth", TableKind::kIdentity, 0, 0.25f, 0.25f, 0.8592143, false},
    {"MirrorSmooth", TableKind::kIdentity, 0, 0.75f, 0.25f, 0.1407857, false},
    {"MirrorSmooth", TableKind::kIdentity, 0, 1.0f, 0.25f, 0.00390625, false},
    {"MirrorSmooth", TableKind::kIdentity, 0, 0.0f, 0.25f, 0.99609375, false},
    // Sync and ASync; negative amounts give negative positions, read periodically.
    {"Sync", TableKind::kIdentity, 0, 0.2f, 0.3f, 0.2, false},
    {"Sync", TableKind::kIdentity, 0, 1.0f, 0.5f, 0.0, false},
    {"Sync", TableKind::kIdentity, 0, -0.2f, 0.3f, 0.4, false},
    {"ASync", TableKind::kIdentity, 0, 0.2f, 0.5f, 0.25, false},
    {"ASync", TableKind::kIdentity, 0, 1.0f, 0.5f, 0.25, false},
    {"ASync", TableKind::kIdentity, 0, -0.2f, 0.5f, 0.75, false},
    // SyncAM at 0: one sine cycle over the plain wave.
    {"SyncAM", TableKind::kIdentity, 0, 0.0f, 0.0f, 0.0, false},
    {"SyncAM", TableKind::kIdentity, 0, 0.0f, 0.25f, 0.25, false},
    // Windows over a table of 1: the output is the factor.
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.0f, 0.0, false},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.125f, 0.5, false},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.25f, 1.0, true},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.5f, 1.0, true},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.75f, 1.0, true},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.1f, 0.3454915, false},
    {"SyncWindow", TableKind::kConstant, 1, 0.37f, 0.9f, 0.3454915, false},
    {"ASyncWindow", TableKind::kConstant, 1, 0.37f, 0.1f, 0.3454915, false},
    {"ASyncWindow", TableKind::kConstant, 1, 0.37f, 0.5f, 1.0, true},
    {"SyncWindowFull", TableKind::kConstant, 1, 0.37f, 0.0f, 0.0, false},
    {"SyncWindowFull", TableKind::kConstant, 1, 0.37f, 0.125f, 0.1464466, false},
    {"SyncWindowFull", TableKind::kConstant, 1, 0.37f, 0.25f, 0.5, false},
    {"SyncWindowFull", TableKind::kConstant, 1, 0.37f, 0.5f, 1.0, false},
    {"ASyncWindowFull", TableKind::kConstant, 1, 0.37f, 0.125f, 0.1464466, false},
    // Bend.
    {"Bend", TableKind::kIdentity, 0, 0.75f, 0.25f, kBendUp, false},
    {"Bend", TableKind::kIdentity, 0, 0.75f, 0.75f, 1 - kBendUp, false},
    {"Bend", TableKind::kIdentity, 0, 0.25f, 0.25f, kBendDown, false},
    {"Bend", TableKind::kIdentity, 0, 0.25f, 0.75f, 1 - kBendDown, false},
    // Levels: a table holding the level.
    {"Power", TableKind::kConstant, 0.5f, 0.75f, 0.3f, kPowerUp, false},
    {"Power", TableKind::kConstant, 0.5f, 0.25f, 0.3f, kPowerDown, false},
    {"Power", TableKind::kConstant, -0.5f, 0.25f, 0.3f, -kPowerDown, false},
    {"Power", TableKind::kConstant, 0.5f, 1.0f, 0.3f, std::pow(0.5, 20.0), false},
    {"Maximize", TableKind::kConstant, -0.8f, 0.25f, 0.3f, -0.5, true},
    {"Maximize", TableKind::kConstant, -0.2f, 0.25f, 0.3f, -0.2f, true},
    {"Maximize", TableKind::kConstant, 0.2f, 0.75f, 0.3f, 0.5, true},
    {"Maximize", TableKind::kConstant, kNaN, 0.75f, 0.3f, kNaN, false},
    {"ZeroUnder", TableKind::kConstant, 0.49f, 0.5f, 0.3f, 0.0, true},
    {"ZeroUnder", TableKind::kConstant, -0.49f, 0.5f, 0.3f, 0.0, true},
    {"ZeroUnder", TableKind::kConstant, kNaN, 0.5f, 0.3f, 0.0, true},
    {"ZeroUnder", TableKind::kConstant, -0.5f, 0.5f, 0.3f, -0.5, true},
    {"ZeroUnder", TableKind::kConstant, -0.29f, 0.3f, 0.3f, 0.0, true},
};

// Each value in scalar code, in a block of 4 and in a block of 8, linear and cubic, every build.
TEST(OscTransformValues, ValuesTheAmountGives) {
  const Table identity(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (const ValueCase& c : kValueCases) {
      const float level = c.level;
      const Table constant([&](int) { return level; });
      const Table& table = c.table == TableKind::kIdentity ? identity : constant;
      for (int count : kPlacements)
        for (char cubic : {0, 1}) {
          if (cubic && c.linearOnly) continue;
          const float got = RunOnePhase(c.transform, v, table, c.phase, c.amount, count, cubic)[size_t(count) - 1];
          const std::string where = std::string(c.transform) + " " + variant + " amount " + std::to_string(c.amount) +
                                    " phase " + std::to_string(c.phase) + " level " + std::to_string(c.level) +
                                    " count " + std::to_string(count) + (cubic ? " cubic" : " linear");
          if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << where;
          else if (c.exact) EXPECT_EQ(Bits(got), Bits(float(c.expected))) << where << ": " << got;
          else EXPECT_NEAR(got, c.expected, 1e-6) << where;
        }
    }
  });
}

// ZeroUnder at amount 0 keeps every number, -0.0 too. The linear read-out gives -0.0 only
// where point 0 holds -0.0 and the segment falls: t0 + (t1 - t0)·0.
TEST(OscTransformValues, ZeroUnderAtAmountZeroKeepsNegativeZero) {
  const Table table([](int k) { return k == 0 ? -0.0f : -IdentityPoint(k); });
  ForEachVariant([&](int v, const char* variant) {
    for (int count : kPlacements) {
      std::vector<float> phases(static_cast<size_t>(count), 0.0f), plain(static_cast<size_t>(count));
      ByIndices(false)(v, *table, plain.data(), phases.data(), count);
      ASSERT_EQ(Bits(plain[0]), 0x80000000u) << variant;
      EXPECT_EQ(Bits(RunOnePhase("ZeroUnder", v, table, 0.0f, 0.0f, count, 0)[size_t(count) - 1]), 0x80000000u)
          << variant << " count " << count;
      EXPECT_EQ(Bits(RunOnePhase("ZeroUnder", v, table, 0.0f, 1e-30f, count, 0)[size_t(count) - 1]), 0u)
          << variant << " count " << count;
    }
  });
}

// Levels 0, 1 and -1 stay under Power for amounts 0 to 1.
TEST(OscTransformValues, PowerKeepsZeroAndTheUnitLevels) {
  ForEachVariant([&](int v, const char* variant) {
    for (float level : {0.0f, 1.0f, -1.0f}) {
      const Table table([&](int) { return level; });
      for (float amount : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        for (int count : kPlacements)
          EXPECT_EQ(RunOnePhase("Power", v, table, 0.6f, amount, count, 0)[size_t(count) - 1], level)
              << variant << " level " << level << " amount " << amount << " count " << count;
    }
  });
}

// Positions that stay for every amount: MirrorSmooth's period ends (position 1) and middle
// (0), Bend's 0, 0.5 and 1 (1 reads point 0).
TEST(OscTransformValues, FixedPositionsHoldForEveryAmount) {
  const Table table(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (int step = 0; step <= 20; ++step) {
      const float amount = float(step) / 20;
      for (int count : kPlacements)
        for (auto [transform, phase, expected] : {std::tuple{"MirrorSmooth", 0.0f, 0.0f}, {"MirrorSmooth", 1.0f, 0.0f},
                                                  {"MirrorSmooth", 0.5f, 0.0f}, {"Bend", 0.0f, 0.0f},
                                                  {"Bend", 0.5f, 0.5f}, {"Bend", 1.0f, 0.0f}})
          EXPECT_NEAR(RunOnePhase(transform, v, table, phase, amount, count, 0)[size_t(count) - 1], expected, 1e-6)
              << transform << " " << variant << " amount " << amount << " phase " << phase << " count " << count;
    }
  });
}

// At the amount that changes nothing, these are the plain read-out bit for bit: Sync and
// ASync at 0 in every build, Bend and Power at 0.5 in the Default build (the AVX2 lanes
// take the vector power there). Phase at 1 reads what 0 reads, up to the rounding of p + 1.
TEST(OscTransformValues, NeutralAmountsGiveThePlainReadOut) {
  const Table table(SinePoint);
  std::mt19937 random(19);
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  std::vector<float> phases(1000);
  for (float& p : phases) p = position(random);
  phases[3] = 0.0f, phases[4] = 1.0f;
  ForEachVariant([&](int v, const char* variant) {
    for (char cubic : {0, 1})
      for (int count : {13, 1000}) {
        std::vector<float> plain(static_cast<size_t>(count)), out(static_cast<size_t>(count));
        ByIndices(cubic)(v, *table, plain.data(), phases.data(), count);
        auto run = [&](const char* transform, float amount) {
          kTransforms[TransformIndex(transform)].run(v, *table, out.data(), phases.data(), &amount, 30, count, cubic);
        };
        const std::string where = std::string(variant) + (cubic ? " cubic" : " linear") + " count " + std::to_string(count);
        for (const char* transform : {"Sync", "ASync"}) {
          run(transform, 0.0f);
          EXPECT_TRUE(SameBits(out.data(), plain.data(), out.size())) << transform << " " << where;
        }
        if (v == 0) {
          for (const char* transform : {"Bend", "Power"}) {
            run(transform, 0.5f);
            EXPECT_TRUE(SameBits(out.data(), plain.data(), out.size())) << transform << " " << where;
          }
        }
        run("Phase", 1.0f);
        for (int i = 0; i < count; ++i) ASSERT_NEAR(out[size_t(i)], plain[size_t(i)], 1e-6) << "Phase " << where << " " << i;
      }
  });
}

// The windows depend on the phase only: Sync and ASync apply the same factor at the same
// phase although their positions differ.
TEST(OscTransformValues, WindowsFollowThePhaseNotThePosition) {
  const Table ones([](int) { return 1.0f; });
  std::vector<float> phases(37), sync(37), async(37);
  for (size_t i = 0; i < phases.size(); ++i) phases[i] = float(i) / 36;
  const float amount = 0.63f;
  ForEachVariant([&](int v, const char* variant) {
    for (auto [s, a] : {std::pair{"SyncWindow", "ASyncWindow"}, {"SyncWindowFull", "ASyncWindowFull"}}) {
      kTransforms[TransformIndex(s)].run(v, *ones, sync.data(), phases.data(), &amount, 30, 37, 0);
      kTransforms[TransformIndex(a)].run(v, *ones, async.data(), phases.data(), &amount, 30, 37, 0);
      EXPECT_TRUE(SameBits(sync.data(), async.data(), sync.size())) << s << " " << variant;
      for (size_t i = 0; i < phases.size(); ++i) {
        const double w = std::string(s) == "SyncWindow" ? FlatWindow(phases[i]) : HannWindow(phases[i]);
        EXPECT_NEAR(sync[i], w, 1e-6) << s << " " << variant << " phase " << phases[i];
      }
    }
  });
}

// The AVX2 build splits a call of 13 into a block of 8, a block of 4 and one sample of scalar
// code: the power 0.01^20 is 0 in the vector power and about 1e-40 in the library.
TEST(OscTransformValues, Avx2BlocksAreEightThenFourThenSingleSamples) {
  if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const Table level([](int) { return 0.01f; });
  for (int v : {1, 2}) {
    const std::vector<float> out = RunOnePhase("Power", v, level, 0.3f, 1.0f, 13, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Bits(out[size_t(i)]), 0u) << "sample " << i;
    EXPECT_GT(out[12], 0.0f);
    EXPECT_NEAR(out[12], 1e-40, 1e-41);
    // Elsewhere the single sample agrees with the blocks in the last bits.
    const Table identity(IdentityPoint);
    for (const char* transform : {"MirrorSmooth", "Bend", "MirrorDouble", "MirrorPWM"}) {
      const std::vector<float> mixed = RunOnePhase(transform, v, identity, 0.3f, 0.8f, 13, 0);
      EXPECT_EQ(Bits(mixed[0]), Bits(mixed[8])) << transform;
      EXPECT_NEAR(mixed[12], mixed[0], 3e-7) << transform;
    }
  }
}

// Sample i uses amounts[i >> (shift & 31)].
TEST(OscTransformValues, ShiftSpreadsEachAmountOverItsSamples) {
  const Table table(IdentityPoint);
  const float amounts[4] = {0.0f, 0.5f, 0.25f, 0.125f};
  std::vector<float> phases(8, 0.25f), out(8);
  ForEachVariant([&](int v, const char* variant) {
    for (int shift : {2, 33}) {
      kTransforms[TransformIndex("Phase")].run(v, *table, out.data(), phases.data(), amounts, shift, 8, 0);
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[size_t(i)], 0.25f + amounts[i >> (shift & 31)], 1e-6) << variant << " shift " << shift << " sample " << i;
    }
  });
}

// ---- reverse, invert, quantize, self-modulating and recursive transforms ----

float OffsetIdentityPoint(int k) { return 0.3f + IdentityPoint(k); }
float UnitSinePoint(int k) { return float(std::sin(6.283185307179586 * k / kPoints)); }

const ValueCase kMoreValueCases[] = {
    // Reverse: forwards below the amount, backwards from it on.
    {"Reverse", TableKind::kIdentity, 0, 0.5f, 0.25f, 0.25, false},
    {"Reverse", TableKind::kIdentity, 0, 0.5f, 0.75f, 0.25, false},
    {"Reverse", TableKind::kIdentity, 0, 0.3f, 0.3f, 0.7, false},
    {"Reverse", TableKind::kIdentity, 0, 0.0f, 0.0f, 0.0, true},  // position 1: point 0
    // ReverseBlend: the mean of both readings at 0.5.
    {"ReverseBlend", TableKind::kIdentity, 0, 0.5f, 0.25f, 0.5, false},
    {"ReverseBlend", TableKind::kIdentity, 0, 1.0f, 0.25f, 0.75, false},
    {"ReverseBlend", TableKind::kIdentity, 0, 0.0f, 0.25f, 0.25, false},
    // Invert: negated above the amount; a phase equal to it keeps its value.
    {"Invert", TableKind::kIdentity, 0, 0.5f, 0.75f, -0.75, false},
    {"Invert", TableKind::kIdentity, 0, 0.5f, 0.5f, 0.5, false},
    {"Invert", TableKind::kIdentity, 0, 0.5f, 1.0f, -0.0, true},
    {"Invert", TableKind::kIdentity, 0, 0.0f, 0.0f, 0.0, true},
    // InvertVertical over a table holding the value.
    {"InvertVertical", TableKind::kConstant, 0.3f, 0.5f, 0.4f, 0.7, false},
    {"InvertVertical", TableKind::kConstant, 0.0f, 0.5f, 0.4f, 1.0, true},
    {"InvertVertical", TableKind::kConstant, -0.3f, 0.5f, 0.4f, -0.3f, false},
    {"InvertVertical", TableKind::kConstant, 0.4f, 0.75f, 0.4f, 0.4f, false},
    {"InvertVertical", TableKind::kConstant, 0.5f, 0.75f, 0.4f, 1.0, true},
    {"InvertVertical", TableKind::kConstant, 0.8f, 0.75f, 0.4f, 0.7, false},
    {"InvertVertical", TableKind::kConstant, 1.0f, 0.75f, 0.4f, 0.5, false},
    {"InvertVertical", TableKind::kConstant, 0.6f, 0.0f, 0.4f, -0.6f, false},
    // Quantize: N = 102 at amount 1, 27 at 0.5.
    {"Quantize", TableKind::kIdentity, 0, 1.0f, 0.25f, 25.0 / 102, false},
    {"Quantize", TableKind::kIdentity, 0, 0.5f, 0.5f, 13.0 / 27, false},
    // The ratio of RecurseSynced1 at amount 0.5 is exactly 2.5: a value of 0 feeds back 2.5,
    // which reads point 4096; Recurse1 feeds back 0.5, the same point.
    {"RecurseSynced1", TableKind::kConstant, 0.0f, 0.5f, 0.3f, 0.0, true},
    // SelfAM: a negative amount beyond the phase is read periodically (-0.25 as 0.75).
    {"SelfAM", TableKind::kIdentity, 0, -0.5f, 0.25f, 0.25 * 0.75, false},
    {"SelfAM", TableKind::kIdentity, 0, -0.9f, 0.1f, 0.1 * 0.2, false},
};

TEST(OscTransformValues, MoreValuesTheAmountGives) {
  const Table identity(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (const ValueCase& c : kMoreValueCases) {
      const float level = c.level;
      const Table constant([&](int) { return level; });
      const Table& table = c.table == TableKind::kIdentity ? identity : constant;
      for (int count : kPlacements)
        for (char cubic : {0, 1}) {
          const float got = RunOnePhase(c.transform, v, table, c.phase, c.amount, count, cubic)[size_t(count) - 1];
          const std::string where = std::string(c.transform) + " " + variant + " amount " + std::to_string(c.amount) +
                                    " phase " + std::to_string(c.phase) + " level " + std::to_string(c.level) +
                                    " count " + std::to_string(count) + (cubic ? " cubic" : " linear");
          if (c.exact) EXPECT_EQ(Bits(got), Bits(float(c.expected))) << where << ": " << got;
          else EXPECT_NEAR(got, c.expected, 1e-6) << where;
        }
    }
  });
}

// Both ends of the period read point 0 under ReverseBlend, whatever the amount.
TEST(OscTransformValues, ReverseBlendEndsReadPointZero) {
  const Table table(OffsetIdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (float amount : {0.0f, 0.3f, 0.5f, 1.0f, 1.7f})
      for (float phase : {0.0f, 1.0f})
        for (int count : kPlacements)
          for (char cubic : {0, 1})
            EXPECT_NEAR(RunOnePhase("ReverseBlend", v, table, phase, amount, count, cubic)[size_t(count) - 1], 0.3f, 1e-7)
                << variant << " amount " << amount << " phase " << phase << " count " << count;
  });
}

// ReverseBlend runs chunks of 256: with 300 samples the amount index runs on across the seam.
TEST(OscTransformValues, ReverseBlendAmountsRunOnAcrossChunks) {
  const Table table(SinePoint);
  std::vector<float> phases(300), amounts(300), out(300);
  for (size_t i = 0; i < 300; ++i) phases[i] = float(i) / 300, amounts[i] = float(i % 17) / 16;
  ForEachVariant([&](int v, const char* variant) {
    for (int shift : {0, 2}) {
      for (char cubic : {0, 1}) {
        kTransforms[TransformIndex("ReverseBlend")].run(v, *table, out.data(), phases.data(), amounts.data(), shift, 300,
                                                          cubic);
        for (int i = 0; i < 300; ++i) {
          const double p = phases[size_t(i)], a = amounts[size_t(i >> shift)];
          const double f = ReadReference(table, p, cubic), r = ReadReference(table, std::max(1 - p, 0.0), cubic);
          ASSERT_NEAR(out[size_t(i)], f + (r - f) * a, 1e-6) << variant << " shift " << shift << " sample " << i;
        }
      }
    }
  });
}

// Amounts that change nothing: Invert at 1 and InvertVertical at 1 (on a wave within -1..1)
// keep every value; ReversedAM, Recurse1 and Recurse2 at 0 are the plain read-out; SelfAM at
// 0 is exactly its square. All bit for bit.
TEST(OscTransformValues, MoreNeutralAmountsGiveThePlainReadOut) {
  const Table table(UnitSinePoint);
  std::mt19937 random(23);
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  std::vector<float> phases(1000);
  for (float& p : phases) p = position(random);
  phases[5] = 0.0f, phases[6] = 1.0f, phases[7] = 0.25f;
  ForEachVariant([&](int v, const char* variant) {
    for (char cubic : {0, 1})
      for (int count : {13, 300, 1000}) {
        std::vector<float> plain(static_cast<size_t>(count)), out(static_cast<size_t>(count));
        ByIndices(cubic)(v, *table, plain.data(), phases.data(), count);
        const std::string where = std::string(variant) + (cubic ? " cubic" : " linear") + " count " + std::to_string(count);
        auto run = [&](const char* transform, float amount) {
          kTransforms[TransformIndex(transform)].run(v, *table, out.data(), phases.data(), &amount, 30, count, cubic);
          return SameBits(out.data(), plain.data(), out.size());
        };
        EXPECT_TRUE(run("Invert", 1.0f)) << where;
        EXPECT_TRUE(run("InvertVertical", 1.0f)) << where;
        for (const char* transform : {"ReversedAM", "Recurse1", "Recurse2"}) EXPECT_TRUE(run(transform, 0.0f)) << transform << " " << where;
        run("SelfAM", 0.0f);
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(Bits(out[size_t(i)]), Bits(plain[size_t(i)] * plain[size_t(i)])) << "SelfAM " << where << " " << i;
      }
  });
}

// Self-modulation of a one-period sine: SelfAM gives -sin² at 0.5 and sin·cos at 0.25,
// ReversedAM -sin² at 1.
TEST(OscTransformValues, SelfModulationOfASine) {
  const Table table(UnitSinePoint);
  std::vector<float> phases(257);
  for (size_t i = 0; i < phases.size(); ++i) phases[i] = float(i) / 256;
  std::vector<float> out(phases.size());
  ForEachVariant([&](int v, const char* variant) {
    for (char cubic : {0, 1}) {
      struct Case {
        const char* transform;
        float amount;
        double (*expected)(double x);
      };
      const Case cases[] = {{"SelfAM", 0.5f, [](double x) { return -std::sin(x) * std::sin(x); }},
                            {"SelfAM", 0.25f, [](double x) { return std::sin(x) * std::cos(x); }},
                            {"SelfAM", 1.0f, [](double x) { return std::sin(x) * std::sin(x); }},
                            {"ReversedAM", 1.0f, [](double x) { return -std::sin(x) * std::sin(x); }}};
      for (const Case& c : cases) {
        kTransforms[TransformIndex(c.transform)].run(v, *table, out.data(), phases.data(), &c.amount, 30,
                                                       int(out.size()), cubic);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_NEAR(out[i], c.expected(2 * M_PI * phases[i]), 1e-5)
              << c.transform << " " << variant << " amount " << c.amount << " phase " << phases[i];
      }
    }
  });
}

// Quantize in scalar code (counts 1 to 3) at amount 0: two steps, and phase 1 gives position 1.
// With count 5 the fifth sample divides exactly (N as the build forms it).
TEST(OscTransformValues, QuantizeStepsAndTheExactQuotientOfScalarCode) {
  const Table table(IdentityPoint);
  ForEachVariant([&](int v, const char* variant) {
    for (int count : {1, 2, 3})
      for (auto [phase, expected] : {std::pair{0.0f, 0.0f}, {0.3f, 0.0f}, {0.49999997f, 0.0f}, {0.5f, 0.5f},
                                     {0.99999994f, 0.5f}, {1.0f, 0.0f}})
        EXPECT_EQ(RunOnePhase("Quantize", v, table, phase, 0.0f, count, 0)[size_t(count) - 1], expected)
            << variant << " phase " << phase << " count " << count;
    const float phases[5] = {0.11f, 0.37f, 0.52f, 0.93f, 0.6180339f};
    for (float amount : {0.3f, 0.7f, 0.9f}) {
      float out[5];
      kTransforms[TransformIndex("Quantize")].run(v, *table, out, phases, &amount, 30, 5, 0);
      const float squared = amount * amount;
      const float n = v == 0 ? squared * 100.0f + 2.0f : std::fma(squared, 100.0f, 2.0f);
      const float position = std::floor(phases[4] * n) / n;
      float expected;
      kLinearByIndices(v, *table, &expected, &position, 1);
      EXPECT_EQ(Bits(out[4]), Bits(expected)) << variant << " amount " << amount;
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], std::floor(phases[i] * n) / n, 1e-6) << variant << " amount " << amount << " sample " << i;
    }
  });
}

// Feedback positions: Recurse1 limits them to 0..1 on a table beyond ±1; RecurseSynced1 at 1
// reads position 17 (point 0) for a value of +1.
TEST(OscTransformValues, FeedbackPositionsStayWhereTheyBelong) {
  // Values from -2 to 2: unlimited, 1.5 would feed back 1.25 and read 0.25 of the table.
  const Table wide([](int k) { return 4.0f * IdentityPoint(k) - 2.0f; });
  std::vector<float> phases(100), out(100);
  for (size_t i = 0; i < phases.size(); ++i) phases[i] = float(i) / 100;
  ForEachVariant([&](int v, const char* variant) {
    const float one = 1.0f;
    for (char cubic : {0, 1}) {
      kTransforms[TransformIndex("Recurse1")].run(v, *wide, out.data(), phases.data(), &one, 30, 100, cubic);
      for (size_t i = 0; i < out.size(); ++i) {
        const double value = ReadReference(wide, phases[i], cubic);
        ASSERT_NEAR(out[i], ReadReference(wide, FeedbackOf(value), cubic), 2e-6) << variant << " phase " << phases[i];
      }
    }
    // Point 4096 holds +1, point 0 0.25: the value +1 at phase 0.5 feeds back 17.
    const Table peak([](int k) { return k == 4096 ? 1.0f : 0.25f + IdentityPoint(k) / 2; });
    for (int count : kPlacements)
      for (char cubic : {0, 1})
        EXPECT_EQ(RunOnePhase("RecurseSynced1", v, peak, 0.5f, 1.0f, count, cubic)[size_t(count) - 1], 0.25f)
            << variant << " count " << count;
  });
}

// The synced kernels at amount 0 feed back the positions of the plain ones at amount 1.
TEST(OscTransformValues, SyncedRecursionAtZeroIsPlainRecursionAtOne) {
  const Table table(UnitSinePoint);
  std::mt19937 random(29);
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  std::vector<float> phases(300), synced(300), plain(300);
  for (float& p : phases) p = position(random);
  ForEachVariant([&](int v, const char* variant) {
    const float zero = 0.0f, one = 1.0f;
    for (char cubic : {0, 1})
      for (auto [s, r] : {std::pair{"RecurseSynced1", "Recurse1"}, {"RecurseSynced2", "Recurse2"}}) {
        kTransforms[TransformIndex(s)].run(v, *table, synced.data(), phases.data(), &zero, 30, 300, cubic);
        kTransforms[TransformIndex(r)].run(v, *table, plain.data(), phases.data(), &one, 30, 300, cubic);
        for (size_t i = 0; i < phases.size(); ++i)
          ASSERT_NEAR(synced[i], plain[i], 2.5e-7) << s << " " << variant << " sample " << i;
      }
  });
}

// The chunked kernels keep their scratch on the stack whatever the count: a call of 100000
// samples runs on a thread with a stack of 128 KiB.
TEST(OscTransformValues, ScratchDoesNotGrowWithTheCount) {
  const Table table(SinePoint);
  constexpr int kCount = 100000;
  std::vector<float> phases(kCount), out(kCount), amounts(kCount, 0.4f);
  for (int i = 0; i < kCount; ++i) phases[size_t(i)] = float(i % 1000) / 1000;
  struct Work {
    const Table* table;
    std::vector<float>* phases;
    std::vector<float>* out;
    std::vector<float>* amounts;
    bool done;
  } work{&table, &phases, &out, &amounts, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto& w = *static_cast<Work*>(argument);
                  for (const char* name : {"ReverseBlend", "SelfAM", "ReversedAM", "Recurse1", "Recurse2"}) {
                    for (size_t t = 0; t < std::size(kTransforms); ++t)
                      if (std::string(name) == kTransforms[t].name)
                        kTransforms[t].run(0, **w.table, w.out->data(), w.phases->data(), w.amounts->data(), 0,
                                           kCount, 1);
                  }
                  w.done = true;
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(work.done);
}

// The kernels that read the phases again after writing out refuse overlapping arrays in debug
// builds.
TEST(OscTransformValuesDeathTest, KernelsThatReadThePhasesTwiceRefuseToRunInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Table table(SinePoint);
  for (const char* transform : {"SyncWindow", "SyncWindowFull", "SyncAM", "ASyncWindow", "Invert"}) {
    std::vector<float> data(16, 0.25f);
    const float amount = 0.5f;
    EXPECT_DEBUG_DEATH(kTransforms[TransformIndex(transform)].run(0, *table, data.data(), data.data(), &amount, 30,
                                                                    16, 0),
                       "phases")
        << transform;
  }
}

// ---- vector arithmetic of the AVX2 build ----

class OscVecMath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  }
  // f over full lanes of 8 and of 4: both widths must agree bit for bit.
  static float Eval(int which, float a, float b = 0.0f) {
    float as[8], bs[8], wide[8], narrow[8];
    for (int i = 0; i < 8; ++i) as[i] = a, bs[i] = b;
    OscVecMathProbe(which, true, as, bs, wide, 8);
    OscVecMathProbe(which, false, as, bs, narrow, 8);
    EXPECT_EQ(std::memcmp(wide, narrow, sizeof wide), 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(Bits(wide[i]), Bits(wide[0]));
    return wide[0];
  }
};

TEST_F(OscVecMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Eval(0, 0.0f), 1.0f);
  EXPECT_EQ(Eval(0, 87.3f), inf);
  EXPECT_EQ(Eval(0, 100.0f), inf);
  EXPECT_EQ(Eval(0, inf), inf);
  EXPECT_EQ(Eval(0, -87.3f), 0.0f);
  EXPECT_EQ(Eval(0, -inf), 0.0f);
  EXPECT_TRUE(std::isnan(Eval(0, std::nanf(""))));
  EXPECT_EQ(Bits(Eval(1, 1.0f)), Bits(0.0f));
  EXPECT_EQ(Eval(1, inf), inf);
  EXPECT_EQ(Eval(1, std::numeric_limits<float>::denorm_min()), -inf);
  EXPECT_EQ(Eval(1, 0.0f), -inf);
  EXPECT_EQ(Bits(Eval(1, -1.0f)), 0x7FC00101u);
  EXPECT_EQ(Bits(Eval(1, -inf)), 0x7FC00101u);
  EXPECT_TRUE(std::isnan(Eval(1, std::nanf(""))));
  EXPECT_EQ(Eval(2, 0.0f, 2.5f), 0.0f);
  EXPECT_EQ(Eval(2, 1.0f, 7.0f), 1.0f);
}

TEST_F(OscVecMath, ExpAndLogAgreeWithTheLibrary) {
  for (int i = 0; i <= 1000; ++i) {
    const float x = -87.0f + 174.0f * float(i) / 1000;
    const float e = Eval(0, x);
    EXPECT_NEAR(e, std::exp(double(x)), 2.5e-7 * std::exp(double(x))) << x;
    const float b = std::exp2(-120.0f + 240.0f * float(i) / 1000);
    EXPECT_NEAR(Eval(1, b), std::log(double(b)), 1.5e-7 * std::max(1.0, std::fabs(std::log(double(b))))) << b;
  }
}

TEST_F(OscVecMath, PowerOfTheUnitIntervalAgreesWithPowf) {
  for (int i = 0; i < 1000; ++i) {
    const float b = float(i % 40) / 39;
    const float k = 1.0f + 7.0f * float(i / 40) / 24;
    EXPECT_NEAR(Eval(2, b, k), std::pow(b, k), 2e-7) << b << "^" << k;
  }
}

// The polynomial sine and cosine of the windows and of SyncAM.
TEST_F(OscVecMath, SineAndCosineAgreeWithTheLibrary) {
  for (int i = -2000; i <= 2000; ++i) {
    const float x = float(i) * 0.05f + float(i % 7) * 1e-3f;  // -100 .. 100
    EXPECT_NEAR(Eval(3, x), sinf(x), 1e-6) << x;
    EXPECT_NEAR(Eval(4, x), cosf(x), 1e-6) << x;
  }
  // Octant beyond 32 bits: sine 0, cosine 1.
  for (float x : {1.7e9f, -1.7e9f, 1e20f, 3e38f}) {
    EXPECT_EQ(Eval(3, x), 0.0f) << x;
    EXPECT_EQ(Eval(4, x), 1.0f) << x;
  }
  EXPECT_TRUE(std::isnan(Eval(4, std::numeric_limits<float>::infinity())));
}

}  // namespace
