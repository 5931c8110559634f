// String core speed: copies of the three storage forms, comparisons, name hashes and
// number texts, the operations the rest of the system does most.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/MString.h"
#include "kernel/MStringAndHash.h"

namespace {
// The source text is a local that dies on return, so the result relies on SetText8 keeping its own
// characters. Length 0 gives the empty string that other benchmarks append to.
MStringT<60> Make(int length) {
  std::string text(static_cast<size_t>(length), 'x');
  MStringT<60> s;
  s.SetText8(text.data(), length);
  return s;
}

void CopyConstant(benchmark::State& state) {
  MStringT<60> source("Output Gain");
  for (auto _ : state) {
    MStringT<60> copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(CopyConstant);

// 40 characters stay under the template argument of 60; the 200 of CopyShared go beyond it.
void CopyInline(benchmark::State& state) {
  MStringT<60> source = Make(40);
  for (auto _ : state) {
    MStringT<60> copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(CopyInline);

void CopyShared(benchmark::State& state) {
  MStringT<60> source = Make(200);
  for (auto _ : state) {
    MStringT<60> copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(CopyShared);

// The texts differ only in the case of their first and last letters, so a comparison that ignores
// case cannot decide before it has passed all 34 characters.
void CompareIgnoringCase(benchmark::State& state) {
  MStringT<60> a("Dynamic Equalizer Band 4 Frequency");
  MStringT<60> b = Make(0);
  b << MStringT<60>("dynamic equalizer band 4 frequencY");
  for (auto _ : state) benchmark::DoNotOptimize(MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647));
}
BENCHMARK(CompareIgnoringCase);

// The texts agree up to "Preset 1" and part inside the number, 129 against 130, so the comparison
// has to deal with digits before it can decide.
void CompareNatural(benchmark::State& state) {
  MStringT<60> a("Preset 129 Deep Bass");
  MStringT<60> b("Preset 130 Deep Bass");
  for (auto _ : state) benchmark::DoNotOptimize(MStringT<60>::CompareStringsAlphaNum(a, b));
}
BENCHMARK(CompareNatural);

void HashName(benchmark::State& state) {
  MStringT<60> name = Make(0);
  name << MStringT<60>("AttackTime");
  for (auto _ : state) {
    MStringAndHashT<24> key(name);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(HashName);

void IntegerText(benchmark::State& state) {
  long long value = -123456;
  for (auto _ : state) {
    MStringT<60> s;
    s.Release();
    // The value moves on with each pass, so the text is never the same twice running. It starts at
    // -123456 and passes zero after 123456 iterations, which makes the text shorter and then
    // longer again in long runs.
    s.InitializeInt(value++, 10, 0, MChar(' '));
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(IntegerText);

void DoubleText(benchmark::State& state) {
  double value = -12.3456;
  for (auto _ : state) {
    MStringT<60> s;
    s = value;
    value += 0.001;
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(DoubleText);

// The input carries a decimal comma and a unit after the number, so parsing has to cope with both.
void ParseDouble(benchmark::State& state) {
  MStringT<60> text = Make(0);
  text << MStringT<60>("-12,3456 dB");
  for (auto _ : state) benchmark::DoNotOptimize(text.GetDouble());
}
BENCHMARK(ParseDouble);
}  // namespace
