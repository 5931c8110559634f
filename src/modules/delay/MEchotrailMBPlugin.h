#pragma once
// MEchotrailMBPlugin: the delay's multiband twin "MEchotrailMB" (legacy "MMultiBandEchotrail",
// category "Delay"): six bands of MEchotrailPluginBasic on the multiband host, each a whole
// delay with its own taps and voices. The twin offers "Wet" and a separate "Dry" in place of
// "Dry/Wet", no "Temporary gain" and no oversampling parameters.
//
// The twin runs the host's "Analog" split of stereo blocks on a lean road of its own (see
// ProcessBasicPlugin); every other layout goes through the host's road unchanged. Both give
// the same bits.
//
// Threads: as the module and the multiband host.
#include <vector>

#include "modules/delay/MEchotrailPlugin.h"
#include "plugin/MAudioPluginMB.h"

class MEchotrailMBPlugin : public MAudioPluginMB {
 public:
  static constexpr const char* kIdentity = "MEchotrailMB";
  static constexpr const char* kLegacyIdentity = "MMultiBandEchotrail";
  explicit MEchotrailMBPlugin(MPluginCreateParams& params);
  ~MEchotrailMBPlugin() override;

  // [main-thread] The host's set-up, then the lean road's band buffers for the longest block
  // and their pointer tables.
  void Setup_Locked() override;
  // [audio-thread] One block. Two or more parallel bands of the "Analog" split on one stereo
  // input and output bus, with no pending crossover change, no alignment delays and no
  // analyser to feed, take the lean road: the split writes each band's input straight into
  // the band buffers made at set-up, each band instance runs its road's piece step, and its
  // wet and dry mix is added to the sum of the bands before it in one pass (the last band's
  // pass writes the output). A muted or bypassed band and a moving mix take the host's band
  // step. Anything else, and a block longer than the set-up prepared for, is the host's
  // ProcessBasicPlugin. Allocates nothing; an exception ends the block quietly.
  void ProcessBasicPlugin(float** inputs, float** outputs, int samples) override;

 private:
  // [audio-thread] Whether the block can take the lean road.
  bool TakesLeanRoad(float** inputs, float** outputs, int samples);
  // [audio-thread] The lean road's block (TakesLeanRoad holds).
  void ProcessLeanBlock(float** inputs, float** outputs, int samples);

  // The lean road's buffers: for each of two channels the band input, the band output and the
  // sum of the bands, m_LeanFrames samples each; the tables point into them.
  std::vector<float> m_LeanBuffers;
  int m_LeanFrames = 0;
  float* m_LeanSignal[2] = {};
  float* m_LeanWet[2] = {};
  float* m_LeanSum[2] = {};
};

// The catalogue's factory of the twin: a new twin owned by the caller; a construction that
// throws frees the object.
MAudioPlugin& MEchotrailMBPluginInterface(MPluginCreateParams& params);
