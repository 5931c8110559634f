// Parameter identifiers from stored states, MIDI-learn assignments and modulation targets,
// through the full lookup with its rewrites of older identifiers. Nothing may crash or read
// outside the text, and the lookup always ends in an entry of the registry. The first byte
// chooses how the rest is read: 8-bit text (odd) or UTF-8 (even).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "io/MBuffer.h"
#include "params/MParameter.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

const char* const kIdentifiers[] = {
    "Main - Gain",
    "Modulators - Mod 12 - Parameter 1 Range",
    "MultiParameters - Param 7 - Parameter 1 Range",
    "Param 7",
    "MIDI controllers - 5 - Value",
    "Gain Band Low",
    "Band 1 - Drive",
    "Env - Enable",
    "Legato - Time",
};

struct Registry {
  Registry() {
    for (const char* id : kIdentifiers) {
      parameters.push_back(std::make_unique<MParameterWithGUI>());
      parameters.back()->m_Name = id;
      plugin.AddParameter(*parameters.back(), "");
    }
  }
  std::vector<std::unique_ptr<MParameterWithGUI>> parameters;
  MAudioPlugin plugin{MPluginCreateParams{nullptr, "Lookup", ""}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  static Registry* registry = new Registry();
  if (size == 0) return 0;
  MStringT<60> id;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  if (data[0] & 1) {
    id.SetText8(text, length);
  } else {
    MBuffer bytes;
    bytes.Attach(const_cast<char*>(text), length);
    id.SetUTF8(bytes);
  }
  MAudioPlugin& plugin = registry->plugin;
  plugin.m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  MStringT<60> resolved;
  const int index = plugin.GetParameterByID(id, &resolved);
  if (index < 0 || index >= plugin.GetRegistryCount()) std::abort();
  const int exact = plugin.GetParameterByIDIfExists(id);
  if (exact < -1 || exact >= plugin.GetRegistryCount()) std::abort();
  return 0;
}
