// A stand-in product for the integration tests: the same adapters and exports as
// libGlarvex.so, with a product whose first parameter changes the sound (an output level),
// so automation and state can be seen in rendered audio. The real product's parameters are
// macro controls that drive nothing until its modules exist. This unit's CreatePlugin takes the
// place of the product's own: the linker then never pulls the product's factory object out
// of the framework library.
//
// The product holds one sub-plug-in, a delay slot whose latency (in samples) is 1000 times
// the product's second parameter: a host that moves it sees a module of a chain change its
// latency while audio runs, and the product's latency with it.
//
// It takes notes: from a note-on's sample until its note-off, the note's velocity (0..1) is
// added to every output sample, so a rendered block shows where a note reached the MIDI
// processing. A set-up and a processing reset forget a held note, as they forget voices.
#include <atomic>
#include <cmath>

#include "params/MParameterDouble.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

class DelaySlot : public MAudioPlugin {
 public:
  DelaySlot() : MAudioPlugin(MPluginCreateParams{nullptr, "Delay slot", ""}) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
  }
  int GetLatency() override { return m_Samples.load(); }
  void ProcessBasicPlugin(float**, float**, int) override {}
  std::atomic<int> m_Samples{0};
};

class TestProduct : public MAudioPlugin {
 public:
  explicit TestProduct(MPluginCreateParams& params) : MAudioPlugin(params) {
    InitializePluginID(MStringT<60>("Glarvex Test"), MStringT<60>());
    m_Gain.SetD(this, "Output gain", "Gain", "");
    // Stepped: a host change applies at once instead of as an automation ramp, so a render
    // shows exactly where the host put it.
    m_Gain.SetFlag(MParameter::kDiscrete, true);
    m_Delay.SetD(this, "Slot delay", "Delay", "");
    m_Delay.SetFlag(MParameter::kDiscrete, true);
    m_ReceivesMIDI = true;
  }
  void InitializePlugin() override {
    MAudioPlugin::InitializePlugin();
    PrepareSubPlugin(m_Slot, 1);
  }
  void DestroyPlugin() override {
    m_Slot.DestroyPlugin();
    MAudioPlugin::DestroyPlugin();
  }
  void GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) override {
    list.Add(this);
    list.Add(&m_Slot);
  }
  int GetLatency() override { return m_Slot.GetLatency(); }
  void InitializePluginFeatures() override {
    MAudioPlugin::InitializePluginFeatures();
    m_Features.m_MinChannels = 1;
    m_Features.m_MaxChannels = 2;
  }
  void ProcessNote(MMIDINoteParams& params) override {
    MAudioPlugin::ProcessNote(params);
    m_NoteLevel = params.m_Kind == MMIDINoteParams::kNoteOn ? static_cast<float>(params.m_Velocity) : 0.0f;
  }
  void SetupBasicPlugin() override {
    MAudioPlugin::SetupBasicPlugin();
    m_NoteLevel = 0;
  }
  void ResetBasicPlugin() override {
    MAudioPlugin::ResetBasicPlugin();
    m_NoteLevel = 0;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    // The level is the parameter's processing ratio, constant over each sub-block: the
    // engine's gain stage would ramp in from the previous value instead.
    // The slot's latency changes on the audio thread, as a module's would: its event tells
    // the product, whose road passes the news on to the main thread.
    const int delay = static_cast<int>(std::lround(m_Delay.GetParameterProcessing() * 1000));
    if (delay != m_Slot.m_Samples.load()) {
      m_Slot.m_Samples = delay;
      m_Slot.m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Slot, 0});
    }
    const float level = static_cast<float>(m_Gain.GetParameterProcessing());
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = (inputs ? inputs[c][i] * level : 0.0f) + m_NoteLevel;
  }

 private:
  MParameterGain m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Delay{MTypeStorage<double, double>(0.0), 0.0, 1.0};
  DelaySlot m_Slot;
  // The sounding note's velocity; 0 without one. Audio thread only.
  float m_NoteLevel = 0;
};

}  // namespace

MAudioPlugin* MAudioPlugin::CreatePlugin(MPluginCreateParams& params) { return new TestProduct(params); }
