// The product of the probe bundle: the library's own entries and adapters around a plug-in
// that shows what the adapter handed it. MIDI passes through to the host (so incoming
// messages come back as output events), program changes go out as program-change messages,
// and the second output channel carries the interface's transport of the block:
// sample 0 tempo, 1 numerator, 2 denominator, 3 bar start, 4 cycle start.
// The first channel carries the processing value of its one parameter, "Level".
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

namespace {

class ProbePlugin : public MAudioPlugin {
 public:
  explicit ProbePlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
    InitializePluginID(MStringT<60>("GlarvexProbe"), MStringT<60>());
    m_Level.SetD(this, "Level", "lvl", "");
    m_ReceivesMIDI = true;
    m_SendsMIDI = true;
    m_MIDIOption = true;
  }
  void InitializePluginFeatures() override {
    MAudioPlugin::InitializePluginFeatures();
    m_Features.m_MinChannels = 1;
    m_Features.m_MaxChannels = 2;
    m_Features.m_SurroundCapable = false;
  }
  void ProcessBasicPlugin(float**, float** outputs, int samples) override {
    const float level = static_cast<float>(m_Level.GetParameterProcessing());
    for (int i = 0; i < samples; ++i) outputs[0][i] = level;
    if (m_ProcessingChannels < 2 || !m_HostInterface) return;
    const MMIDIState& t = m_HostInterface->m_Transport;
    const float shown[] = {float(t.m_Tempo), float(t.m_Numerator), float(t.m_Denominator), float(t.m_BarStartInBeats),
                           float(t.m_LoopStart)};
    for (int i = 0; i < samples; ++i) outputs[1][i] = i < 5 ? shown[i] : 0.0f;
  }
  void ProcessProgramChange(int offset, double, char channel, char program) override {
    char message[4] = {static_cast<char>(0xC0 | (channel & 0x0F)), program, 0, 0};
    GenerateMIDIEvent(offset, message);
  }
  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

}  // namespace

MAudioPlugin* MAudioPlugin::CreatePlugin(MPluginCreateParams& params) { return new ProbePlugin(params); }
