// Host state chunks from outside through LoadSettings, the store road and every Store of
// the engine. Nothing may crash; a load reported as failed must leave the plug-in exactly
// as it was (compared through a full save before and after).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SameBytes.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterGain.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

class FuzzPlugin : public MAudioPlugin {
 public:
  FuzzPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Fuzz Plugin", ""}) {
    m_Features.m_PhaseSyncOffered = true;
    m_Features.m_SincOffered = true;
    m_Features.m_MPEMainControllers = true;
    m_Features.m_LFOCount = 2;
    m_ReceivesMIDI = true;
    gain.SetD(this, "Gain", "Gain", "");
    level.SetD(this, "Level", "Level", "");
  }
  MParameterGain gain;
  MParameterGain level;
};

class FuzzHost : public MAudioPluginInterface {
 public:
  FuzzHost() {
    SetPlugin(*new FuzzPlugin(), "VST3");
    SetSampleRate(44100);
    Setup(0);
  }
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
};

void SaveInto(FuzzHost& host, MMemoryStream& stream) {
  stream.Clear();
  host.SaveSettings(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  static FuzzHost* host = new FuzzHost();
  MMemoryStream before;
  SaveInto(*host, before);
  MBuffer chunk;
  chunk.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  const bool loaded = host->LoadSettings(chunk);
  MEventProcessor::Global.ExecuteEvents();
  if (!loaded) {
    MMemoryStream after;
    SaveInto(*host, after);
    if (!SameBytes(after, before)) std::abort();
  }
  if (host->GetPlugin()->m_AutomationOutputGuard.load() != 0 || host->GetPlugin()->m_LoadDepth != 0) std::abort();
  return 0;
}
