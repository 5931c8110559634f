// Array, stereo, unpad and scrambler kernels: elements per second per core for each variant
// beside a plain loop (this file is built with -O3 -mavx2 -mfma, so the compiler vectorises
// the plain loops for the same processor); the "paired" runs print the AVX2 kernel's speed
// over the loop's as "avx2_vs_plain". Blocks of 256 elements stay in L1; 65536 measure memory speed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "platform/cpu/CpuLevel.h"
#include "BenchClock.h"

namespace {

// kPaired times the AVX2 kernel and the plain loop in the same iterations.
enum Variant { kScalar, kDefault, kAVX2, kPaired };

// The scalar and Default variants are accepted without reading the processor report; only the two
// that execute AVX2 kernels depend on it.
bool Supported(Variant v) {
  return (v != kAVX2 && v != kPaired) || PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8;
}

// Every array has 8 elements beyond the block. c holds four times the block because Unpad4 reads
// every fourth element: for n = 256 the last index read is 1020 of 1032.
struct Buffers {
  explicit Buffers(int n) : a(n + 8), b(n + 8), c(n * 4 + 8), d(n + 8), outLeft(n + 8), outRight(n + 8) {
    for (int i = 0; i < n + 8; ++i) {
      a[i] = std::sin(0.01f * float(i));
      b[i] = std::cos(0.013f * float(i));
      d[i] = 0.5f;
    }
    for (size_t i = 0; i < c.size(); ++i) c[i] = float(i % 17) * 0.1f;
  }
  std::vector<float> a, b, c, d;
  std::vector<float> outLeft, outRight;  // separate outputs: repeated runs in place would decay into denormals
};

// One set of buffers serves all iterations of a run, so whatever a body writes is the input of the
// next pass if it reads the same array. A body must handle kScalar itself and gets kScalar,
// kDefault or kAVX2, never kPaired.
template <typename Body>
void Run(benchmark::State& state, Variant v, Body body) {
  if (!Supported(v)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const int n = int(state.range(0));
  Buffers buffers(n);
  if (v == kPaired) {
    // The AVX2 callable goes first and the plain one second, which is the order behind the printed
    // ratio. Both work on the same buffers.
    RunAvx2VsPlain(
        state, n,
        [&] {
          body(buffers, n, kAVX2);
          benchmark::DoNotOptimize(buffers.a.data());
          benchmark::ClobberMemory();
        },
        [&] {
          body(buffers, n, kScalar);
          benchmark::DoNotOptimize(buffers.a.data());
          benchmark::ClobberMemory();
        });
    return;
  }
  for (auto _ : state) {
    body(buffers, n, v);
    // Letting the pointer escape and then clobbering memory makes the stores to a count as
    // observed, so the compiler cannot drop the loop as dead work.
    benchmark::DoNotOptimize(buffers.a.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Needs a variable v in scope at the point of use. Anything but kDefault selects the AVX2 kernel,
// so the scalar case has to be branched off first.
#define PICK(name) (v == kDefault ? name##_Default : name##_AVX2)

// a is both input and output, so it accumulates 0.999 times b on each pass instead of fading
// towards zero.
void MultiplyAdd(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < n; ++i) b.a[i] = b.b[i] * 0.999f + b.a[i];
    } else {
      PICK(MArray_MultiplyAdd_Float)(b.a.data(), b.b.data(), n, 0.999f);
    }
  });
}

void Limit(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < n; ++i) {
        const float x = b.b[i] < 0.5f ? b.b[i] : 0.5f;
        b.a[i] = x > -0.5f ? x : -0.5f;
      }
    } else {
      PICK(MArray_Limit_Float)(b.a.data(), b.b.data(), n, -0.5f, 0.5f);
    }
  });
}

void MultiplyIncreasing(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      // The gain is computed from the index in double and narrowed last, so no rounding error
      // builds up along the ramp. It ends at 0.5255 for 256 elements and at 7.0535 for 65536.
      for (int i = 0; i < n; ++i) b.a[i] = float(0.5 + double(i) * 1e-4) * b.b[i];
    } else {
      PICK(MArray_MultiplyIncreasing_Float)(b.a.data(), b.b.data(), n, 0.5, 1e-4);
    }
  });
}

void Panorama(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      // What the left output loses is added to the right, so the sum of the channels is kept:
      // inputs 1 and 1 give 0.7 and 1.3.
      const float ll = 0.7f, rr = 1.0f, lr = 0.3f;
      for (int i = 0; i < n; ++i) {
        const float l = b.a[i], r = b.b[i];
        b.outLeft[i] = ll * l;
        b.outRight[i] = rr * r + lr * l;
      }
    } else {
      PICK(MArray_Panorama_Float)(b.outLeft.data(), b.outRight.data(), b.a.data(), b.b.data(), n, 1.0f, 0.3f, 0, nullptr);
    }
  });
}

void StereoControlInterpolated(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      for (int i = 0; i < n; ++i) {
        const double w = 0.5 + double(i) * 1e-4;
        // c scales the direct gain d and the cross gain x so that d * d + x * x is 1 at every
        // width w. At w = 0.5 they are about 0.949 and 0.316; at w = 1 they are 1 and 0, which
        // passes the input through. Beyond w = 1, reached only in the large block, x turns
        // negative.
        const double c = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
        const float d = float((w + 1) * c), x = float((1 - w) * c);
        const float l = b.a[i], r = b.b[i];
        b.outLeft[i] = r * x + l * d;
        b.outRight[i] = r * d + l * x;
      }
    } else {
      PICK(MArray_StereoControlInterpolated_Float)(b.outLeft.data(), b.outRight.data(), b.a.data(), b.b.data(), n, 0.5, 1e-4, 1);
    }
  });
}

void Unpad4(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    if (v == kScalar) {
      // Keeps the first of each four interleaved values: a[5] is c[20], which is 0.3.
      for (int i = 0; i < n; ++i) b.a[i] = b.c[4 * i];
    } else {
      PICK(MArray_Unpad_Float)(b.a.data(), b.c.data(), n, 4);
    }
  });
}

void Cypher(benchmark::State& state, Variant v) {
  Run(state, v, [](Buffers& b, int n, Variant v) {
    // Here n counts bytes, not floats, so only the first quarter or so of d is touched.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(b.d.data());
    unsigned char s = kMArrayCypherSeed;
    if (v == kScalar) {
      for (int i = 0; i < n; ++i) {
        bytes[i] ^= s;
        // The key byte depends on the previous key byte and not on the data. Since each pass
        // starts from the same seed, a second pass of this loop restores the bytes the first one
        // changed.
        s = static_cast<unsigned char>(((s + kMArrayCypherAddend) & 0xFF) ^ kMArrayCypherMask);
      }
    } else {
      PICK(MArray_MCypher)(bytes, n, s);
    }
    benchmark::DoNotOptimize(s);
  });
}

// Each function gets seven runs: three variants at two block sizes, and the paired one at 256
// only. The Arg value arrives in Run as state.range(0).
#define FAMILY(fn)                                                           \
  BENCHMARK_CAPTURE(fn, scalar, kScalar)->Arg(256)->Arg(65536);              \
  BENCHMARK_CAPTURE(fn, Default, kDefault)->Arg(256)->Arg(65536);            \
  BENCHMARK_CAPTURE(fn, AVX2, kAVX2)->Arg(256)->Arg(65536);                  \
  BENCHMARK_CAPTURE(fn, paired, kPaired)->Arg(256);

FAMILY(MultiplyAdd)
FAMILY(Limit)
FAMILY(MultiplyIncreasing)
FAMILY(Panorama)
FAMILY(StereoControlInterpolated)
FAMILY(Unpad4)
FAMILY(Cypher)

}  // namespace
