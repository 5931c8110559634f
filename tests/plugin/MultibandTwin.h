#pragma once
// The multiband tests' twin: a multiband host over six instances of BandModule, a basic
// module that multiplies its input by its "Gain" parameter (0 dB: identity), answers what a
// host asks with settable values and, when m_Report is 0 or more, reports that gain for
// every channel of every block it processes. A twin made with reporting bands carries the
// gain-report feature its bands give it.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "plugin/MAudioPluginMB.h"

namespace multiband_test {

inline std::string TextOf(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

class BandModule : public MAudioPlugin {
 public:
  explicit BandModule(const MPluginCreateParams& params, bool reports = false) : MAudioPlugin(params) {
    m_Gain.SetD(this, "Gain", "Gain", "");
    m_Features.m_GainReport1 = reports;
  }
  int GetLatency() override { return m_Latency; }
  int GetTailSamples() override { return m_Tail; }
  int GetSilenceDetectionSamples() override { return m_Silence; }
  void UpdateMaxBlockSize() override {
    MAudioPlugin::UpdateMaxBlockSize();
    if (m_ForcedMaxBlockSize >= 0) m_MaxBlockSize = m_ForcedMaxBlockSize;
  }
  void PerformDetectSleepOnSilenceAvailable() override { m_Features.m_SleepOnSilence = m_MaySleep; }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    m_LastOutput = outputs[0];
    const float g = static_cast<float>(std::exp(m_Gain.GetProcessing() * 0.11512925464970228));
    for (int b = 0; b < m_OutputBusCount; ++b)
      for (int c = 0; c < m_MainChannels; ++c) {
        const float* in = inputs && b < m_InputBusCount ? inputs[b * m_FullChannels + c] : nullptr;
        float* out = outputs[b * m_FullChannels + c];
        for (int i = 0; i < n; ++i) out[i] = in ? in[i] * g : 0.0f;
      }
    if (m_Report >= 0 && n <= kReportCapacity) {
      std::fill(m_ReportSamples, m_ReportSamples + n, m_Report);
      float* gains[2] = {m_ReportSamples, m_ReportSamples};
      ProcessGainReport(*this, gains, n, std::min(m_MainChannels, 2));
    }
  }
  static constexpr int kReportCapacity = 4096;
  MParameterGainT<MValueGainCO> m_Gain;
  bool m_MaySleep = true;
  int m_Latency = 0;
  int m_Tail = 0;
  int m_Silence = 0;
  int m_ForcedMaxBlockSize = -1;
  // The first output channel of the last block (where the module wrote).
  float* m_LastOutput = nullptr;
  float m_Report = -1;
  float m_ReportSamples[kReportCapacity] = {};
};

class ReportingBandModule : public BandModule {
 public:
  explicit ReportingBandModule(const MPluginCreateParams& params) : BandModule(params, true) {}
};

// Six band instances, feature bits added per test; counts every SendAutomation by the
// identifier it reached.
class Twin : public MAudioPluginMB {
 public:
  explicit Twin(uint16_t features = 0, bool newOrder = false, bool reportingBands = false,
                const MPluginCreateParams& params = MPluginCreateParams())
      : MAudioPluginMB(params) {
    if (reportingBands) CreateBandPlugins<ReportingBandModule>(6, 0);
    else CreateBandPlugins<BandModule>(6, 0);
    m_MBFeatures |= features;
    m_NewParameterOrder = newOrder;
  }
  BandModule& Band(int i) { return static_cast<BandModule&>(GetBand(i)); }
  void SendAutomation(int index, double value) override {
    ++m_Sent[TextOf(GetParameterID(index))];
    MAudioPluginMB::SendAutomation(index, value);
  }
  // Two unpublished host parameters whose sections only look like band sections.
  void AddParameters() override {
    MAudioPluginMB::AddParameters();
    AddParameter(m_FakeZero, MStringT<60>("Band 0"), 0, 0, 0);
    AddParameter(m_FakeLetter, MStringT<60>("Band x"), 0, 0, 0);
  }
  std::map<std::string, int> m_Sent;
  MParameterGainT<MValueGainCO> m_FakeZero;
  MParameterGainT<MValueGainCO> m_FakeLetter;
};

}  // namespace multiband_test
