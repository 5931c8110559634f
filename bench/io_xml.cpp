// Binary XML save and load and XML text write and read of a settings tree of about 1 MB,
// in bytes of the stored form per second. Loads time their comparator in the same
// iterations on this thread's processor time: the binary load beside the text read of the
// same tree ("text_over_mbx", how many times faster the binary form loads), the text read
// beside libexpat building the same tree through its callbacks ("vs_expat", our rate over
// theirs).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "BenchClock.h"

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

void LoadOnce(const std::string& data, bool binary) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(data.data()), static_cast<long long>(data.size()));
  MXmlItem item;
  if (binary) item.LoadMBX(stream);
  else item.LoadXML(stream);
  benchmark::DoNotOptimize(item.GetSubItemCount());
}

// A copy of expat's transient text.
MStringT<60> Copy(const XML_Char* text, int length) {
  MStringT<60> copy;
  copy.SetText8(text, length);
  return copy;
}
MStringT<60> Copy(const XML_Char* text) { return Copy(text, static_cast<int>(std::strlen(text))); }

// libexpat's callbacks building items, attributes and text values (white space between
// items is skipped).
struct ExpatBuilder {
  MXmlItem root;
  MXmlItem* current = nullptr;
  static void Start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* builder = static_cast<ExpatBuilder*>(self);
    MXmlItem* item = builder->current ? new MXmlItem(Copy(name), builder->current) : &builder->root;
    for (int i = 0; attributes[i]; i += 2)
      item->SetAttribute(MStringAndHashT<24>(Copy(attributes[i])), MVariant(Copy(attributes[i + 1])));
    builder->current = item;
  }
  static void End(void* self, const XML_Char*) {
    auto* builder = static_cast<ExpatBuilder*>(self);
    builder->current = builder->current->m_Parent;
  }
  static void Text(void* self, const XML_Char* text, int length) {
    auto* builder = static_cast<ExpatBuilder*>(self);
    if (!builder->current) return;
    int i = 0;
    while (i < length && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    if (i < length) builder->current->m_Value = MVariant(Copy(text, length));
  }
};

// False with expat's message when it refuses the text.
bool LoadWithExpat(const std::string& data, std::string& error) {
  ExpatBuilder builder;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, ExpatBuilder::Start, ExpatBuilder::End);
  XML_SetCharacterDataHandler(parser, ExpatBuilder::Text);
  const bool parsed = XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1) == XML_STATUS_OK;
  if (!parsed)
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  benchmark::DoNotOptimize(builder.root.GetSubItemCount());
  return parsed;
}

void Load(benchmark::State& state, bool binary) {
  std::string data = Stored(binary);
  std::string text = binary ? Stored(false) : std::string();
  // Our attribute names may begin with "#", which XML names may not: expat reads the same
  // text with those names begun by "_" (same length, same tree otherwise).
  std::string forExpat = binary ? std::string() : data;
  for (size_t at = forExpat.find(" #"); at != std::string::npos; at = forExpat.find(" #", at + 2)) forExpat[at + 1] = '_';
  double oursSeconds = 0, theirsSeconds = 0;
  std::string error;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    LoadOnce(data, binary);
    const double t1 = ThreadSeconds();
    if (binary) LoadOnce(text, false);
    else if (!LoadWithExpat(forExpat, error)) {
      state.SkipWithError(("libexpat refused the text: " + error).c_str());
      break;
    }
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    theirsSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(data.size()));
  if (binary) state.counters["text_over_mbx"] = theirsSeconds / oursSeconds;
  else state.counters["vs_expat"] = theirsSeconds / oursSeconds;
}

void BM_MBXSave(benchmark::State& state) { Save(state, true); }
void BM_MBXLoad(benchmark::State& state) { Load(state, true); }
void BM_XmlTextWrite(benchmark::State& state) { Save(state, false); }
void BM_XmlTextRead(benchmark::State& state) { Load(state, false); }
}  // namespace

BENCHMARK(BM_MBXSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBXLoad)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XmlTextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlTextRead)->Unit(benchmark::kMillisecond)->UseManualTime();
