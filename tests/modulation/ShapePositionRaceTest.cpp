// The shape generator's viewer paints the modulator's read position while the audio thread
// runs the modulator's blocks, which write it. Built with ThreadSanitizer (the modulator's
// block step, the viewer and the locks compiled into the test), where a write and a read of
// the position that are not atomic are reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "editors/MOscillatorViewer.h"
#include "editors/OscillatorKit.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "support/SandboxEnvironment.h"

namespace {

using namespace oscillator_kit;

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Modulated", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 1;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
};

TEST(ShapePositionRace, TheViewerReadsThePositionWhileBlocksRun) {
  Module module;
  module.m_Switches.m_SleepOnSilence = 0;
  module.InitializePlugin();
  module.m_HostSampleRate = 48000;
  module.m_FullChannels = 2;
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  auto* target = new MAudioPlugin::MLFOParameter(&module);
  target->m_ParameterName = MStringT<60>("Gain");
  target->UpdateParameterAssociation();
  lfo.AddItem(target);
  lfo.m_Enabled.SetParameterEdited(1);
  lfo.m_Frequency.SetParameterProcessing(0.5);
  module.Setup();
  module.m_Asleep = 0;
  MEventProcessor::Global.ExecuteEvents();

  const bool show = MOscillator::ShowHighlightPosition;
  MOscillator::ShowHighlightPosition = true;
  MControl parent(nullptr, Text("Parent"));
  auto* viewer = new MOscillatorViewer(parent, Text("Viewer"), lfo.m_Oscillator);  // owned by the parent
  viewer->m_ClientRect = Rect(0, 0, 99, 59);
  KitStyle style;
  Recorder drawer(style);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    const int n = 64;
    std::vector<float> a(n, 0.1f), b(n, -0.1f), c(n), d(n);
    float* in[] = {a.data(), b.data()};
    float* out[] = {c.data(), d.data()};
    MMIDIState transport;
    transport.m_Tempo = 120;
    while (!stop.load(std::memory_order_relaxed)) {
      module.Full_Process(in, out, n, transport);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // The editor's timer paints the viewer; each paint marks the position it read.
  int marked = 0;
  for (int paint = 0; paint < 200 || blocks.load() < 200; ++paint) {
    drawer.ops.clear();
    viewer->Paint(drawer);
    marked += static_cast<int>(drawer.Of('F').size());
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  MOscillator::ShowHighlightPosition = show;
  EXPECT_GT(marked, 0) << "the viewer showed the position the blocks wrote";
  const double position = lfo.m_Oscillator.m_Position;
  EXPECT_GE(position, 0.0);
  EXPECT_LE(position, 1.0);
}

}  // namespace
