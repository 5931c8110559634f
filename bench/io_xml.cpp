// Binary XML save and load and XML text write and read of a settings tree of about 1 MB,
// in bytes of the stored form per second.
#include <benchmark/benchmark.h>

#include <string>

#include "io/MStream.h"
#include "io/MXmlItem.h"

namespace {
// Presets of a plug-in: numbered items with typical parameter attributes and a text value.
const MXmlItem& SettingsTree() {
  static MXmlItem* root = [] {
    MXmlItem* tree = new MXmlItem("Glarvexsettings");
    for (int p = 0; p < 700; ++p) {
      MXmlItem* preset = new MXmlItem("Preset", tree);
      preset->SetAttribute("Name", MVariant("A preset with a readable name"));
      preset->SetAttribute("#", MVariant(int8_t(1)));
      for (int m = 0; m < 4; ++m) {
        MXmlItem* module = new MXmlItem("Module", preset);
        module->SetAttribute("Type", MVariant(int32_t(m * 7)));
        for (int k = 0; k < 12; ++k) {
          MStringT<60> key("#Param");
          MStringT<60> number;
          number.InitializeInt(k, 10, 0, MChar(' '));
          key << number;
          module->SetAttribute(MStringAndHashT<24>(key), MVariant(0.001 * (p + m + k)));
        }
        module->m_Value = MVariant("free text of the module");
      }
    }
    return tree;
  }();
  return *root;
}

std::string Stored(bool binary) {
  MMemoryStream stream;
  if (binary) SettingsTree().SaveMBX(stream, 0);
  else SettingsTree().SaveXML(stream, 0, 0);
  return std::string(reinterpret_cast<char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
}

void Save(benchmark::State& state, bool binary) {
  const MXmlItem& tree = SettingsTree();
  long long bytes = 0;
  for (auto _ : state) {
    MMemoryStream stream;
    if (binary) tree.SaveMBX(stream, 0);
    else tree.SaveXML(stream, 0, 0);
    bytes += stream.m_Size;
    benchmark::DoNotOptimize(stream.m_Data);
  }
  state.SetBytesProcessed(bytes);
}

void Load(benchmark::State& state, bool binary) {
  std::string data = Stored(binary);
  for (auto _ : state) {
    MMemoryStream stream;
    stream.Attach(data.data(), static_cast<long long>(data.size()));
    MXmlItem item;
    if (binary) item.LoadMBX(stream);
    else item.LoadXML(stream);
    benchmark::DoNotOptimize(item.GetSubItemCount());
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(data.size()));
}

void BM_MBXSave(benchmark::State& state) { Save(state, true); }
void BM_MBXLoad(benchmark::State& state) { Load(state, true); }
void BM_XmlTextWrite(benchmark::State& state) { Save(state, false); }
void BM_XmlTextRead(benchmark::State& state) { Load(state, false); }
}  // namespace

BENCHMARK(BM_MBXSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBXLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlTextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlTextRead)->Unit(benchmark::kMillisecond);
