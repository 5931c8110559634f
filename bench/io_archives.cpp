// Archive speed: MD5 throughput beside libcrypto's MD5 of the same buffer in the same
// iterations ("vs_libcrypto" is our rate over theirs), and compiling a large resource library of 200 files of
// 64 KiB serially and on the thread pool (the ratio is what parallel compression buys),
// then reading every file back from the archive.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "io/MHashStream.h"
#include "io/MLargeResourceLibrary.h"
#include "BenchClock.h"

namespace {
// Preset-like text: compresses about as well as the files a backup holds.
const std::string& Sample() {
  static const std::string sample = [] {
    std::mt19937 random(5);
    const char* words[] = {"<param id=\"", "cutoff", "\" value=\"", "0.731", "\"/>\n", "resonance", "mix", "440"};
    std::string text;
    while (text.size() < (1 << 16)) text += words[random() % 8];
    return text;
  }();
  return sample;
}

// Every "file" item reads the sample from memory.
class MemoryResolver : public MLargeResourceLibrary::MItemResolver {
 public:
  MStream* IsFile(const MStringT<60>&, MXmlItem& item) override {
    if (!item.m_Parent) return nullptr;
    auto* stream = new MMemoryStream;
    stream->Write(Sample().data(), static_cast<long long>(Sample().size()));
    stream->Seek(0, MStream::kSeekFromBeginning);
    return stream;
  }
};

constexpr int kFiles = 200;

void Define(MXmlItem& definition) {
  for (int i = 0; i < kFiles; ++i)
    (new MXmlItem("file", &definition))->SetAttribute("path", MVariant(static_cast<long long>(i)));
}

void BM_MD5(benchmark::State& state) {
  const std::string& sample = Sample();
  double oursSeconds = 0, theirsSeconds = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    MMD5Stream md5;
    md5.Write(sample.data(), static_cast<long long>(sample.size()));
    md5.Finalize();
    benchmark::DoNotOptimize(md5.m_State[0]);
    const double t1 = ThreadSeconds();
    EVP_Digest(sample.data(), sample.size(), digest, &digestSize, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest[0]);
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    theirsSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double bytes = double(state.iterations()) * double(sample.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sample.size()));
  state.counters["libcrypto_bytes_per_s"] = bytes / theirsSeconds;
  state.counters["vs_libcrypto"] = theirsSeconds / oursSeconds;
}
BENCHMARK(BM_MD5)->UseManualTime();

void BM_CompileLargeLibrary(benchmark::State& state) {
  const int flags = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MXmlItem definition("backup");
    Define(definition);
    MMemoryStream out;
    MemoryResolver resolver;
    MLargeResourceLibrary::Compile("/", definition, out, resolver, flags);
    benchmark::DoNotOptimize(out.m_Size);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_CompileLargeLibrary)->Arg(3 | 0x08)->Arg(3)->Arg(3 | 0x04 | 0x08)->Arg(3 | 0x04)->UseRealTime();

void BM_ExtractLargeLibrary(benchmark::State& state) {
  MXmlItem definition("backup");
  Define(definition);
  MMemoryStream archive;
  MemoryResolver resolver;
  MLargeResourceLibrary::Compile("/", definition, archive, resolver, 3);
  MLargeResourceLibrary library;
  library.Load(static_cast<MStream&>(archive));
  std::string buffer(Sample().size(), '\0');
  for (auto _ : state) {
    MXmlItem::IteratorName items(library.m_Definition, "file");
    while (items++) {
      std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*items.m_Current));
      benchmark::DoNotOptimize(loader->GetOutput().Read(buffer.data(), static_cast<long long>(buffer.size())));
    }
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(Sample().size()));
}
BENCHMARK(BM_ExtractLargeLibrary);
}  // namespace
