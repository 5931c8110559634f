#pragma once
// A slow model of one delay tap, written from the kernel's rules with its switches taken at
// run time: plain copies of the lines (vectors), fmod for the glide, the same single and
// double precision steps. Built with -ffp-contract=off like the kernel, so the two agree
// bit for bit.
#include <vector>

#include "modules/delay/MEchotrailPlugin.h"

namespace delay_reference {

struct Line {
  std::vector<float> ring;
  int delay = 0, requested = 0, ringSize = 0, read = 0, write = 0, second = 0, remaining = 0, fadeLength = 0;
  double position = 0, glideStep = 0;

  // A copy of a kernel line.
  static Line From(MEchotrailMod<float>& line);
  // Whether a kernel line holds exactly this state (ring, indices, transition).
  bool Matches(MEchotrailMod<float>& line) const;
};

// The build-time switches of a kernel routine, as run-time values.
struct Switches {
  int mode = 0, highPass = 0, lowPass = 0, saturation = 0, freeze = 0, silence = 0, algorithm = 0;
  int ramp = 0, leftOffset = 0, rightOffset = 0;
};

struct Tap {
  std::vector<Line> lines, shuffles;
  // The offset predelays, left and right (copied only when they have a ring).
  Line predelays[2];
  bool shuffled = false;
  float freezeAmount = 0, freezeStep = 0;
  // Copies of the tap's feedback memories; the coefficients and the saturator stay the voice's.
  std::vector<MFilterState> highMain, lowMain, highShuffle, lowShuffle;
  std::vector<MSaturationState> saturationMain, saturationShuffle;
  MEchotrailPlugin::MVoice* voice = nullptr;

  static Tap From(MEchotrailPlugin::MVoice& voice, int tap);
  // One call of the kernel: switches at run time; channels as the module has them.
  void Process(const MEchotrailPlugin::ProcessBlockState& state, int freeze, int silence, int algorithm, int channels,
               float** in, float** out, int offset, int count);
  void Process(const MEchotrailPlugin::ProcessBlockState& state, const Switches& switches, int channels, float** in,
               float** out, int offset, int count);
};

}  // namespace delay_reference
