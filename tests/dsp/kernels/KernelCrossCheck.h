#pragma once
// Runs a kernel's three variants against a plain reference loop, over many counts, on
// unaligned arrays, separately, in place and overlapping, and compares every byte of every
// array, guard zones around the arrays included.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kernel_test {

enum class Kind { Float, Double, Flags, Int };

inline size_t SizeOf(Kind kind) {
  return kind == Kind::Double ? 8 : kind == Kind::Flags ? 1 : 4;
}

// An array argument: which arena it points into and where.
struct Placement {
  int arena;
  long elementOffset;
};

struct KernelCase {
  std::string name;
  std::vector<Kind> arrays;
  // Pairs (a, b): in the in-place run array a is array b; in the overlap run array a starts
  // one element after array b. No pairs: neither run.
  std::vector<std::pair<int, int>> aliases;
  bool overlapAllowed = true;
  // variant 0 Default, 1 AVX2, 2 AVX512
  std::function<void(int variant, void** p, int count)> run;
  // The plain loop; fused: the AVX2 roundings.
  std::function<void(bool fused, void** p, int count)> reference;
  // Largest value a count may scale an array by (complex pairs, interleaved input).
  int elementsPerCount = 1;
  float low = -4.0f, high = 4.0f;
};

inline float Fma(bool fused, float a, float b, float c) { return fused ? std::fma(a, b, c) : a * b + c; }
inline double Fma(bool fused, double a, double b, double c) { return fused ? std::fma(a, b, c) : a * b + c; }

// The variants that this processor can run (all of them when it has AVX2).
bool CanRunAvx2();

class CrossChecker {
 public:
  explicit CrossChecker(const KernelCase& kernel) : kernel_(kernel) {}

  // Runs every count in counts in every aliasing mode; reports failures through gtest.
  void Run(const std::vector<int>& counts) {
    std::mt19937 random(1234);
    for (int count : counts)
      for (int mode = 0; mode < 3; ++mode) {
        if (mode > 0 && kernel_.aliases.empty()) continue;
        if (mode == 2 && !kernel_.overlapAllowed) continue;
        RunOne(count, mode, random);
        if (::testing::Test::HasFailure()) return;
      }
  }

 private:
  static constexpr long kGuard = 16;

  void RunOne(int count, int mode, std::mt19937& random) {
    const size_t arrayCount = kernel_.arrays.size();
    const long capacity = long(std::max(count, 0)) * kernel_.elementsPerCount + 8;
    std::vector<std::vector<unsigned char>> initial(arrayCount);
    std::uniform_real_distribution<float> value(kernel_.low, kernel_.high);
    for (size_t k = 0; k < arrayCount; ++k) {
      const Kind kind = kernel_.arrays[k];
      const long elements = capacity + 2 * kGuard;
      initial[k].resize(size_t(elements) * SizeOf(kind));
      for (long e = 0; e < elements; ++e) {
        unsigned char* at = initial[k].data() + e * SizeOf(kind);
        if (kind == Kind::Float) {
          float v = value(random);
          if (e % 7 == 3) v = std::round(v);
          std::memcpy(at, &v, 4);
        } else if (kind == Kind::Double) {
          double v = double(value(random)) * (1.0 + 1e-9 * double(e % 5));
          std::memcpy(at, &v, 8);
        } else if (kind == Kind::Flags) {
          *at = static_cast<unsigned char>(random() % 3);
        } else {
          uint32_t v = random();
          std::memcpy(at, &v, 4);
        }
      }
    }
    std::vector<Placement> places(arrayCount);
    for (size_t k = 0; k < arrayCount; ++k) places[k] = {int(k), kGuard + 1};
    if (mode > 0)
      for (auto [a, b] : kernel_.aliases) places[a] = {places[b].arena, places[b].elementOffset + (mode == 2 ? 1 : 0)};

    auto execute = [&](auto&& call) {
      std::vector<std::vector<unsigned char>> arenas = initial;
      std::vector<void*> p(arrayCount);
      for (size_t k = 0; k < arrayCount; ++k)
        p[k] = arenas[places[k].arena].data() + places[k].elementOffset * SizeOf(kernel_.arrays[places[k].arena]);
      call(p.data());
      return arenas;
    };
    const auto plain = execute([&](void** p) { kernel_.reference(false, p, count); });
    const auto fused = execute([&](void** p) { kernel_.reference(true, p, count); });
    const int variants = CanRunAvx2() ? 3 : 1;
    for (int variant = 0; variant < variants; ++variant) {
      const auto got = execute([&](void** p) { kernel_.run(variant, p, count); });
      const auto& expected = variant == 0 ? plain : fused;
      for (size_t k = 0; k < arrayCount; ++k) {
        const long element = FirstDifference(kernel_.arrays[k], got[k], expected[k]);
        if (element < 0) continue;
        ADD_FAILURE() << kernel_.name << ": variant " << (variant == 0 ? "Default" : variant == 1 ? "AVX2" : "AVX512")
                      << ", count " << count << ", mode " << (mode == 0 ? "separate" : mode == 1 ? "in place" : "overlap")
                      << ": array " << k << " differs at element " << element - kGuard - 1
                      << (element < kGuard + 1 || element >= kGuard + 1 + capacity ? " (guard)" : "");
        return;
      }
    }
  }

  // The first element (counted from the arena's start) whose bits differ, -1 if none. Two
  // NaNs count as equal: the payload of a NaN made from two NaNs depends on the operand order
  // the compiler picks for a commutative operation.
  static long FirstDifference(Kind kind, const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    const size_t size = SizeOf(kind);
    for (size_t at = 0; at < a.size(); at += size) {
      if (std::memcmp(&a[at], &b[at], size) == 0) continue;
      if (kind == Kind::Float) {
        float x, y;
        std::memcpy(&x, &a[at], 4);
        std::memcpy(&y, &b[at], 4);
        if (std::isnan(x) && std::isnan(y)) continue;
      } else if (kind == Kind::Double) {
        double x, y;
        std::memcpy(&x, &a[at], 8);
        std::memcpy(&y, &b[at], 8);
        if (std::isnan(x) && std::isnan(y)) continue;
      }
      return long(at / size);
    }
    return -1;
  }

  const KernelCase& kernel_;
};

inline std::vector<int> StandardCounts() {
  std::vector<int> counts = {-1};
  for (int n = 0; n <= 33; ++n) counts.push_back(n);
  counts.push_back(1000);
  return counts;
}

// Runs body once per variant the processor supports: (0, "Default"), then (1, "AVX2") and
// (2, "AVX512") where AVX2 runs.
template <typename Body>
void ForEachVariant(Body body) {
  body(0, "Default");
  if (CanRunAvx2()) {
    body(1, "AVX2");
    body(2, "AVX512");
  }
}

// A parameterised case's name with every character gtest refuses replaced by '_'.
inline std::string CaseName(const ::testing::TestParamInfo<KernelCase>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace kernel_test

// Helpers for writing cases: typed views of the argument array and the variant chooser.
#define KT_COMMA ,
#define KT_F(k) static_cast<float*>(p[k])
#define KT_D(k) static_cast<double*>(p[k])
#define KT_C(k) static_cast<char*>(p[k])
#define KT_I(k) static_cast<int*>(p[k])
#define KT_VARIANT(name) (v == 0 ? name##_Default : v == 1 ? name##_AVX2 : name##_AVX512)
// A run function: `fn` is the chosen variant inside `call`.
#define KT_RUN(name, call)                  \
  [](int v, void** p, int n) {              \
    const auto fn = KT_VARIANT(name);       \
    (void)p;                                \
    (void)n;                                \
    call;                                   \
  }
