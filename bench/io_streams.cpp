// Stream throughput: zlib through MZLibStream next to zlib's own one-call functions at the
// same level (the ratio is our stream overhead), memory-stream writes, and the variant
// binary form.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "io/MStream.h"
#include "io/MVariant.h"
#include "io/MZLibStream.h"

namespace {
// Text-like data that compresses about as well as settings and XML do.
const std::string& Sample() {
  // Built on the first call and kept; the fixed seed gives each run the same text, so figures from
  // different runs compare.
  static const std::string sample = [] {
    std::mt19937 random(3);
    const char* words[] = {"<item name=\"", "gain", "\" value=\"", "0.25", "\"/>\n", "attack", "release", "12"};
    // The text ends on a whole word, so it is 1 MiB or up to 11 bytes longer; callers take the
    // length from size().
    std::string text;
    while (text.size() < (1 << 20)) text += words[random() % 8];
    return text;
  }();
  return sample;
}

// Input for both decompression benchmarks, so MZLibStream and zlib's uncompress work on identical
// bytes.
std::string CompressedSample() {
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write(Sample().data(), static_cast<long long>(Sample().size()));
  // Deflate holds output back until the stream is finished, so target is read only after these two
  // calls.
  zlib.Finalize();
  zlib.Close();
  // The explicit length matters: compressed data can contain zero bytes, which would cut a C
  // string short.
  return std::string(reinterpret_cast<char*>(target.m_Data), static_cast<size_t>(target.m_Size));
}

void BM_ZLibStreamCompress(benchmark::State& state) {
  for (auto _ : state) {
    // Target and stream are new in each iteration, so their setup and the target's growth count in
    // the time, while the zlib benchmark below reuses one buffer.
    MMemoryStream target;
    MZLibStream zlib;
    zlib.Reset(&target, 1, 100);
    zlib.Write(Sample().data(), static_cast<long long>(Sample().size()));
    zlib.Finalize();
    zlib.Close();
    benchmark::DoNotOptimize(target.m_Size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_ZLibStreamCompress)->Unit(benchmark::kMillisecond);

void BM_ZLibOwnCompress(benchmark::State& state) {
  // compressBound is the worst-case output size, so compress2 cannot run out of room.
  std::vector<Bytef> out(compressBound(static_cast<uLong>(Sample().size())));
  for (auto _ : state) {
    // In: the capacity; out: the compressed length. Without the reset, the second iteration would
    // offer only the first one's result size as capacity.
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(Sample().data()), static_cast<uLong>(Sample().size()), 9);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_ZLibOwnCompress)->Unit(benchmark::kMillisecond);

void BM_ZLibStreamDecompress(benchmark::State& state) {
  std::string compressed = CompressedSample();
  std::vector<char> out(Sample().size());
  for (auto _ : state) {
    MMemoryStream source;
    source.Attach(compressed.data(), static_cast<long long>(compressed.size()));
    MZLibStream zlib;
    zlib.Reset(&source, 0, 100);
    benchmark::DoNotOptimize(zlib.Read(out.data(), static_cast<long long>(out.size())));
  }
  // The rate counts uncompressed bytes, as in the compression benchmarks, so the figures share one
  // unit.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_ZLibStreamDecompress)->Unit(benchmark::kMillisecond);

void BM_ZLibOwnDecompress(benchmark::State& state) {
  std::string compressed = CompressedSample();
  std::vector<Bytef> out(Sample().size());
  for (auto _ : state) {
    // Reset for each call because uncompress overwrites it; the capacity is exactly the original
    // length.
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), static_cast<uLong>(compressed.size()));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_ZLibOwnDecompress)->Unit(benchmark::kMillisecond);

// Many small writes, as the binary formats make when they bypass the writer buffer.
void BM_MemoryStreamSmallWrites(benchmark::State& state) {
  // The piece must divide 1 << 20, or the last write overshoots the byte count reported below. 8
  // gives 131072 writes, 1024 gives 1024.
  const long long piece = state.range(0);
  for (auto _ : state) {
    MMemoryStream stream;
    for (long long written = 0; written < (1 << 20); written += piece) stream.Write(Sample().data(), piece);
    benchmark::DoNotOptimize(stream.m_Data);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_MemoryStreamSmallWrites)->Arg(8)->Arg(1024);

std::vector<MVariant> Attributes() {
  std::vector<MVariant> values;
  for (int i = 0; i < 1000; ++i) {
    // Cycles through four value types, 250 of each; i = 5, for example, gives the double 0.005.
    switch (i % 4) {
      case 0: values.emplace_back(int32_t(i * 37)); break;
      case 1: values.emplace_back(i * 0.001); break;
      case 2: values.emplace_back("parameter name"); break;
      default: values.emplace_back(int8_t(i & 1)); break;
    }
  }
  return values;
}

void BM_VariantSave(benchmark::State& state) {
  std::vector<MVariant> values = Attributes();
  for (auto _ : state) {
    MMemoryStream stream;
    {
      // The inner block destroys the writer before m_Size is read, so nothing can still be waiting
      // in its buffer.
      MStreamWriter writer(&stream, 1024);
      for (const MVariant& value : values) value.Save(writer);
    }
    benchmark::DoNotOptimize(stream.m_Size);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_VariantSave);

void BM_VariantLoad(benchmark::State& state) {
  MMemoryStream stream;
  {
    MStreamWriter writer(&stream, 1024);
    for (const MVariant& value : Attributes()) value.Save(writer);
  }
  MBuffer bytes;
  // Pointer and size are taken once the writer is gone and the stream gets no more writes; stream
  // must outlive the loop.
  bytes.Attach(stream.m_Data, stream.m_Size);
  for (auto _ : state) {
    MVariant value;
    // Load returns where the next value starts. The one variant is reused, so each load replaces a
    // value of another type.
    for (long long position = 0; position < bytes.m_Size;) position = value.Load(bytes, position);
    benchmark::DoNotOptimize(value);
  }
  // Must match the number of values Attributes() makes, since that vector is not kept here.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VariantLoad);
}  // namespace
