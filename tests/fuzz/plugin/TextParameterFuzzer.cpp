// Outside text through the text parameters: a stored text and its custom-path flag, a
// dropped file path, the favourites file, the texts of the file list, and text typed into
// a text proxy. The first byte picks the mode, the favourites row and the ratio; the rest
// is split at '\n' into the stored text, the dropped path, the favourites file's bytes and
// the typed text. Everything lives in a fresh folder that HOME points at; file lists are
// only read below it, so the run never depends on the machine's folders.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/MBuffer.h"
#include "io/MEncoding.h"
#include "kernel/MModule.h"
#include "params/MParameterTextProxy.h"
#include "params/MValueGain.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MParameterText.h"
#include "plugin/MParameterTextPath.h"

namespace {

std::string g_Home;

int QuietAlert(const char*, const char*, int) { return 0; }

MStringT<60> Decode(const std::string& bytes) {
  MBuffer input;
  input.Attach(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<long long>(bytes.size()));
  return MEncoding::UTF8Codec::Decode(input);
}

MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

int ChooseRow(const MStringList& rows, void* context) {
  const int pick = *static_cast<int*>(context);
  return rows.GetCount() == 0 ? -1 : pick % (rows.GetCount() + 1) - 1;
}

class Proxy : public MParameterTextProxy {
 public:
  MParameter* GetProxy() const override { return m_Target; }
  MParameter* m_Target = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/glarvex-fuzz-text-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  g_Home = folder;
  setenv("HOME", folder, 1);
  // The XDG variables would move the data folders out of the run's own.
  for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
    unsetenv(name);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_Home, ignored);
  });
  PlatformSetAlertHook(&QuietAlert);
  std::filesystem::create_directories(g_Home + "/kit/sub");
  for (const char* name : {"/kit/a1.wav", "/kit/a10.wav", "/kit/b.txt", "/kit/sub/c.wav"})
    if (FILE* file = std::fopen((g_Home + name).c_str(), "w")) std::fclose(file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == '\n' && parts.size() < 4) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(data[i]));
  }
  parts.resize(4);

  static MModule module;
  module.SetModuleName("FuzzProduct");
  MAudioPlugin plugin(MPluginCreateParams{&module, "FuzzProduct", ""});
  MFileFilter wav("wav");
  MParameterText text;
  text.SetT(&plugin, "Sample", "Sample", "", MStringT<60>(), control % 3, (control & 8) ? &wav : nullptr);
  const MStringT<60> base = Str(g_Home + "/kit");
  text.m_BaseFolder = base;

  // The stored form.
  MXmlItem state("state");
  state.SetAttribute("#Sample", MVariant(Decode(parts[0])));
  if (control & 4) state.SetAttribute("#SampleCustomPath", MVariant(Decode(parts[3])));
  MXmlStore load(MXmlStore::kNewParameterIDs, &state);
  text.Store(load, 0);
  (void)text.GetParameterValueText();
  const double ratio = (control >> 4) / 15.0;
  const MStringT<60> full = text.GetFullPath();
  if (MPathIsInsideFolder(full, base, nullptr) && full.SearchCST(MStringT<60>(".."), 0) < 0) {
    text.SetParameterEdited(ratio);
    const int count = text.GetFileList().GetCount();
    const int index = text.GetCurrentIndex();
    if (count > 0 && (index < 0 || index >= count)) std::abort();
    const double edited = text.GetParameterEdited();
    if (!(edited >= 0 && edited <= 1)) std::abort();
    (void)text.GetParameterValueTextFrom01(ratio);
  }
  MXmlStoreSave save("state");
  text.Store(save, 0);

  // A dropped path: only files that exist are taken.
  MStringList dropped;
  dropped.Add(Decode(parts[1]));
  text.AcceptFiles(dropped);
  MStringT<60> relative;
  (void)MPathIsInsideFolder(Decode(parts[1]), base, &relative);

  // The favourites file as found on disk, then one menu choice.
  const MStringT<60> favorites = text.GetFavoritesPath();
  MBuffer favoritesPath = favorites.GetUTF8(1);
  if (FILE* file = std::fopen(reinterpret_cast<const char*>(favoritesPath.m_Data), "wb")) {
    std::fwrite(parts[2].data(), 1, parts[2].size(), file);
    std::fclose(file);
  }
  int pick = control;
  text.OnFileFavorites(&ChooseRow, &pick);

  // Typed text through a proxy, with and without a target.
  MParameterDoubleT<MValueGainCO, double> gain;
  Proxy proxy;
  const double own = proxy.ParseParameterValueText(Decode(parts[3]));
  if (std::isnan(own)) std::abort();
  proxy.m_Target = &gain;
  const double borrowed = proxy.ParseParameterValueText(Decode(parts[3]));
  (void)proxy.GetParameterValueTextFrom01(borrowed >= 0 && borrowed <= 1 ? borrowed : 0.5);
  return 0;
}
