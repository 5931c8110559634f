/*
 * Registers seven level and stereo parameters, then runs them as a chain over the output buffers,
 * either once per block or once per voice. InitializePluginFeatures sets ranges, defaults and
 * names, and in per-voice mode attaches five of the parameters to the modulation manager.
 * ProcessVoicesBefore prepares those same five before ProcessVoice uses them. On both roads the
 * first gain stage carries the input into the output, and the later stages work there in place.
 */
#include "modules/volpan/MVolumePanoramaPlugin.h"

#include "kernel/MGlobals.h"
#include "modules/MModuleTwins.h"
#include "plugin/MModuleFactories.h"

namespace {

// The default is stored last, once both limits are set and announced, so it goes in under the
// final range.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

MStringT<4> Documentation(const char* key) {
  return MStringT<4>(MGlobalsInstance.LoadDocumentation(MStringT<60>(key)));
}

}  // namespace

MVolumePanoramaPlugin::MVolumePanoramaPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  // The basic twin inherits this constructor, so it starts with the same identity and category.
  InitializePluginID("MStereoloft", "Filter");
}

MVolumePanoramaPlugin::~MVolumePanoramaPlugin() = default;

void MVolumePanoramaPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation;

  SetRange(m_Volume, 0, 1, 1);
  m_Volume.SetD(this, "Volume", "Volume", "<name>Volume</name> controls the output level.");
  if (voiced) m_Volume.EnableModulation(manager);

  SetRange(m_Gain, -24, 24, 0);
  m_Gain.SetD(this, "Gain", "Gain", "<name>Output gain</name> defines the output gain.");
  // The short name is for compact displays only: stored targets and the host know the
  // parameter by its display name ("Gain").
  m_Gain.SetAlternativeNameOnly("Output");
  if (voiced) m_Gain.EnableModulation(manager);

  SetRange(m_Panorama, -1, 1, 0);
  m_Panorama.SetD(this, "Panorama", "Panorama", "<name>Panorama</name> defines the output panorama.");
  if (voiced) m_Panorama.EnableModulation(manager);

  SetRange(m_PanoramaLaw, -12, 12, 6);
  m_PanoramaLaw.SetD(this, "Panorama law", "PanoramaLaw", Documentation("P_PanLaw"));
  if (voiced) m_PanoramaLaw.EnableModulation(manager);

  // The two trims never get EnableModulation, even in per-voice mode, so a voice applies them with
  // the same single-channel call as the block road.
  SetRange(m_GainLeft, -24, 24, 0);
  m_GainLeft.SetD(this, "Gain left", "GainLeft",
                  "<name>Gain left</name> defines the output volume adjustment for the left channel.");

  SetRange(m_GainRight, -24, 24, 0);
  m_GainRight.SetD(this, "Gain right", "GainRight",
                   "<name>Gain right</name> defines the output volume adjustment for the right channel.");

  SetRange(m_Widening, -1, 2, 0);
  // The neutral value 0 sits a third of the way through the range: (0 + 1) / (2 + 1) = 1/3.
  m_Widening.m_Value.m_Origin = 1.0 / 3.0;
  m_Widening.SetD(this, "Widening", "Widening", Documentation("P_Widening"));
  if (voiced) m_Widening.EnableModulation(manager);
}

void MVolumePanoramaPlugin::ProcessVoicesBefore(int) {
  // A pending change is handled first, so that AnyChangeNotify has run before the parameters are
  // prepared.
  if (TakePendingChange()) AnyChangeNotify();
  m_Volume.PrepareVoicedBlock();
  m_Gain.PrepareVoicedBlock();
  m_Panorama.PrepareVoicedBlock();
  m_PanoramaLaw.PrepareVoicedBlock();
  m_Widening.PrepareVoicedBlock();
}

void MVolumePanoramaPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // Without input the block is silence, and no stage runs.
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // This must stay first: it is the only stage that reads the input, and the others would
  // otherwise process whatever the output held before.
  ProcessGain(m_Gain, in, out, count, 1.0, 0);
  ProcessGain(m_Volume, out, count, 1.0);
  ProcessGainSingleChannel(m_GainLeft, out[0], out[0], count, 1.0, 0);
  // Mono has no out[1], so the right trim and the panorama are skipped.
  if (m_MainChannels >= 2) {
    ProcessGainSingleChannel(m_GainRight, out[1], out[1], count, 1.0, 0);
    ProcessPan(m_Panorama, m_PanoramaLaw, out[0], out[1], out[0], out[1], count, 0);
  }
  ProcessWidening(m_Widening, out, count, 1);
}

int MVolumePanoramaPlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData*, float** in, float** out, int count, char) {
  if (count <= 0) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  // Fills the output from the input, as the following stages read only the output.
  ProcessVoiceGain(info, m_Gain, in, out, count, 1.0f, 2147483647);
  ProcessVoiceVolume(info, m_Volume, out, out, count, 0);
  ProcessVoicePanorama(info, m_Panorama, m_PanoramaLaw, out, out, count, 0);
  ProcessGainSingleChannel(m_GainLeft, out[0], out[0], count, 1.0, 0);
  if (m_MainChannels >= 2) ProcessGainSingleChannel(m_GainRight, out[1], out[1], count, 1.0, 0);
  ProcessVoiceWidening(info, m_Widening, out, count);
  return 0;
}

// ---- Twins and factories -------------------------------------------------------------------------

MVolumePanoramaPluginBasic::~MVolumePanoramaPluginBasic() = default;

MAudioPlugin& MVolumePanoramaPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MVolumePanoramaPluginBasic>(params);
}
