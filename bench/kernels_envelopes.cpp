// Envelope segment, sine segment, curve and modulation operation kernels: elements per second
// per core for each variant beside a plain loop, on blocks of 512 (one audio block). The file
// is built with -O3 -mavx2 -mfma, so the compiler vectorises the plain loops for the same
// processor; the "paired" runs print the AVX2 kernel's speed over the loop's
// ("avx2_vs_plain").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/kernels/MEnvelopeKernels.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "dsp/kernels/MModulationOpKernels.h"
#include "platform/cpu/CpuLevel.h"
#include "BenchClock.h"

namespace {

// kPaired times the AVX2 kernel and the plain loop in the same iterations.
enum Variant { kScalar, kDefault, kAVX2, kPaired };
constexpr int kBlock = 512;

// The order of the tests matters little for the result but spares the scalar and Default variants
// the processor report.
bool Supported(Variant v) {
  return (v != kAVX2 && v != kPaired) || PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8;
}

// Positions run from 0.1 to just under 0.9, inside the unit range the curves are evaluated on. The
// float positions are the double ones rounded, so both precisions work at the same points. mod is
// left at zero.
struct Buffers {
  Buffers() : positions(kBlock), positionsD(kBlock), out(kBlock), outD(kBlock), mod(kBlock), source(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      positionsD[i] = 0.1 + 0.8 * double(i) / kBlock;
      positions[i] = float(positionsD[i]);
      source[i] = std::sin(0.01f * float(i));
    }
  }
  std::vector<float> positions;
  std::vector<double> positionsD;
  std::vector<float> out;
  std::vector<double> outD;
  std::vector<float> mod, source;
};

// The buffers are made once per run and shared by all iterations, and by both sides of a paired
// run. The body is called with kScalar, kDefault or kAVX2; kPaired is split up here and never
// reaches it.
template <typename Body>
void Run(benchmark::State& state, Variant v, Body body) {
  if (!Supported(v)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  Buffers buffers;
  if (v == kPaired) {
    RunAvx2VsPlain(
        state, kBlock,
        [&] {
          body(buffers, kAVX2);
          // A body writes either the float or the double output, so both pointers are made to
          // escape; a body that writes elsewhere must do the same for its own array.
          benchmark::DoNotOptimize(buffers.out.data());
          benchmark::DoNotOptimize(buffers.outD.data());
          benchmark::ClobberMemory();
        },
        [&] {
          body(buffers, kScalar);
          benchmark::DoNotOptimize(buffers.out.data());
          benchmark::DoNotOptimize(buffers.outD.data());
          benchmark::ClobberMemory();
        });
    return;
  }
  for (auto _ : state) {
    body(buffers, v);
    benchmark::DoNotOptimize(buffers.out.data());
    benchmark::DoNotOptimize(buffers.outD.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

// Reads a variable v from the place of use and takes the AVX2 kernel for everything but kDefault,
// so kScalar has to be handled before it.
#define PICK(name) (v == kDefault ? name##_Default : name##_AVX2)

// The saw values are given by position, so their order must follow the struct. The plain loop of
// SawIncreasingFloat repeats 0.2, 0.6 and 7.0 as literals; change both together or the two sides
// compute different curves.
MEnvelopeComputerItemData SegmentData() {
  MEnvelopeComputerItemData d{};
  d.endX = 1;
  d.saw = {0, 0.2, 0.6, 7.0, 0};
  return d;
}

MEnvelopeComputerItemData SinesData() {
  MEnvelopeComputerItemData d{};
  d.endX = 1;
  // The last value comes to 7 pi, three and a half turns per unit of position. Starting a quarter
  // turn back, as the plain loops do, that carries the sine from its lowest point at 0 to its
  // highest at 1.
  d.sines = {0, 0.5, 0.5, 0, 2 * M_PI * 4 - M_PI};
  return d;
}

void SawIncreasingFloat(benchmark::State& state, Variant v) {
  const auto d = SegmentData();
  Run(state, v, [d](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) {
        // Position times 7 counts the teeth and the fraction is the place within one. At i = 0
        // this is 0.7, giving 0.62; at i = 43 it is 1.001, so the output has just dropped back to
        // about 0.2.
        const float t = (float(0.1 + double(i) * 1e-3) - 0.0f) * 7.0f;
        b.out[i] = (t - std::floor(t)) * 0.6f + 0.2f;
      }
    } else {
      PICK(MEnvelope_ItemSaw_GetIncreasing_Float)(d, b.out.data(), 0.1, 1e-3, kBlock);
    }
  });
}

void StairsIncreasingFloat(benchmark::State& state, Variant v) {
  MEnvelopeComputerItemData d{};
  d.stairs = {0, 0.1, 0.125, 8.0, 0.1};
  Run(state, v, [d](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) {
        const float p = float(0.1 + double(i) * 1e-3);
        // The cast truncates towards zero, which equals rounding down only because the positions
        // are not negative. Position 0.13 gives 1.04, so step 1 and an output of 0.2.
        b.out[i] = float(int(p * 8.0f)) * 0.1f + 0.1f;
      }
    } else {
      PICK(MEnvelope_ItemStairs_GetIncreasing_Float)(d, b.out.data(), 0.1, 1e-3, kBlock);
    }
  });
}

void SinesByIndicesFloat(benchmark::State& state, Variant v) {
  const auto d = SinesData();
  // The rate is narrowed once, outside the loop, so the plain loop stays in float throughout and
  // is not slowed by conversions to double.
  const float rate = float(d.sines.phaseRate);
  Run(state, v, [d, rate](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) b.out[i] = std::sin(b.positions[i] * rate - 1.5707964f) * 0.5f + 0.5f;
    } else {
      PICK(MEnvelope_ItemSines_GetByIndices_Float)(d, b.out.data(), b.positions.data(), kBlock);
    }
  });
}

// Same curve as the float version but from positionsD into outD, so a vector register holds half
// as many elements and the rates of the two are not directly comparable.
void SinesByIndicesDouble(benchmark::State& state, Variant v) {
  const auto d = SinesData();
  Run(state, v, [d](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i)
        b.outD[i] = std::sin(b.positionsD[i] * d.sines.phaseRate - 1.5707963267948966) * 0.5 + 0.5;
    } else {
      PICK(MEnvelope_ItemSines_GetByIndices_Double)(d, b.outD.data(), b.positionsD.data(), kBlock);
    }
  });
}

// The last two values must stay reciprocals of each other. The plain loops take the exponents from
// here but repeat 0.2 and 0.7 as literals, so a change of range has to be made there too.
const MInterpolation::Exponential kCurve{0.0, 1.0, 0.2, 0.7, 2.7, 1 / 2.7};

void ExponentialByIndicesFloat(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, Variant v) {
    if (v == kScalar) {
      const float p = float(kCurve.exponent), q = float(kCurve.inverseExponent);
      for (int i = 0; i < kBlock; ++i) {
        const float w = 1.0f - std::pow(b.positions[i], p);
        // The curve rises from 0.2 at position 0 to 0.9 at position 1; position 0.5 gives about
        // 0.242. The clamp covers positions above 1, where w would be negative and pow with a
        // fractional exponent would return NaN.
        b.out[i] = (1.0f - std::pow(w > 0 ? w : 0.0f, q)) * 0.7f + 0.2f;
      }
    } else {
      PICK(MInterpolation_Exponential_GetByIndices_Float)(kCurve, b.out.data(), b.positions.data(), kBlock);
    }
  });
}

void ExponentialByIndicesDouble(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) {
        const double w = 1.0 - std::pow(b.positionsD[i], kCurve.exponent);
        b.outD[i] = (1.0 - std::pow(w > 0 ? w : 0.0, kCurve.inverseExponent)) * 0.7 + 0.2;
      }
    } else {
      PICK(MInterpolation_Exponential_GetByIndices_Double)(kCurve, b.outD.data(), b.positionsD.data(), kBlock);
    }
  });
}

void CubicIncreasingFloat(benchmark::State& state, Variant v) {
  const MInterpolation::Cubic c{0.2, -0.3, 0.9, 0.1};
  Run(state, v, [c](Buffers& b, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) {
        const double x = 0.1 + double(i) * 1e-3;
        // Horner's scheme needs three multiplications and three additions. It runs in double and
        // is narrowed to float only when stored.
        b.out[i] = float(((c.coeff3 * x + c.coeff2) * x + c.coeff1) * x + c.coeff0);
      }
    } else {
      PICK(MInterpolation_Cubic_GetIncreasing_Float)(c, b.out.data(), 0.1, 1e-3, kBlock);
    }
  });
}

void ModulationVarMax(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, Variant v) {
    // Depth 0 keeps the buffer's values from drifting over the iterations.
    if (v == kScalar) {
      for (int i = 0; i < kBlock; ++i) {
        const float x = b.mod[i], s = b.source[i];
        // With depth 0 the result is x again. The product is still computed, because without
        // fast-math rules the compiler may not replace a float times zero by zero.
        b.mod[i] = ((s > x ? s : x) - x) * 0.0f + x;
      }
    } else {
      PICK(MModulationOp_Var_Max_Float)(b.mod.data(), b.source.data(), kBlock, 0.0f);
    }
    // This body writes mod, which Run does not pass to DoNotOptimize, so it has to do that itself.
    benchmark::DoNotOptimize(b.mod.data());
  });
}

// No Arg is given because the block size is the constant kBlock; each function gets four runs, one
// per variant.
#define FAMILY(fn)                                  \
  BENCHMARK_CAPTURE(fn, scalar, kScalar);           \
  BENCHMARK_CAPTURE(fn, Default, kDefault);         \
  BENCHMARK_CAPTURE(fn, AVX2, kAVX2);               \
  BENCHMARK_CAPTURE(fn, paired, kPaired);

FAMILY(SawIncreasingFloat)
FAMILY(StairsIncreasingFloat)
FAMILY(SinesByIndicesFloat)
FAMILY(SinesByIndicesDouble)
FAMILY(ExponentialByIndicesFloat)
FAMILY(ExponentialByIndicesDouble)
FAMILY(CubicIncreasingFloat)
FAMILY(ModulationVarMax)

}  // namespace
