#pragma once
// Band splitters that do not split by frequency, and a click remover.
//   MCrossoverLevel        each sample goes to the bands by a level in dB given with it,
//                          through soft thresholds
//   MCrossoverPanorama     a stereo pair split by weighting mid and side (or left and right)
//                          differently per band, ramping when the weights change
//   MAudioEffectCrossFade  hides a jump its owner flags by continuing the old signal's slope
//                          and fading that offset out
//
// Threads: no locks. Initialize must not run during a Process of the same object; all
// Process calls are [audio-thread, lock-free] and allocate nothing.
#include <cstdint>

#include "kernel/MList.h"

class MCrossoverLevel {
 public:
  // [set-up] K bands split at thresholds[0 .. K-2] (dB, ascending); width is the dB of
  // attenuation per dB of level beyond a threshold's soft edge (its magnitude is used; owners
  // pass a width above 0).
  void Initialize(int bandCount, const double* thresholds, double width);
  // [audio-thread, lock-free] output = input times band `band`'s gain for each sample's level
  // (levels, dB, one per sample). Exactly at a threshold both neighbours get -6 dB. One band
  // copies the input; input may be output.
  template <typename T>
  void Process(int band, const T* input, T* output, int count, const T* levels) const;
  // [any-thread] The band's gain in dB at level L: the sum of min(w (L - upper edge j), 0)
  // over the thresholds below the band and min(w (lower edge j - L), 0) over those above.
  double GetGainDb(int band, double level) const;

  int GetBandCount() const { return m_BandCount; }
  double GetWidth() const { return m_Width; }

 private:
  int32_t m_BandCount = 0;
  MStaticList<double, 8> m_UpperEdges;  // T + 6 / w
  MStaticList<double, 8> m_LowerEdges;  // T - 6 / w
  double m_Width = 0;
};

class MCrossoverPanorama {
 public:
  // [set-up] K bands from K - 1 weights: raw mid gains 1, 1 - v(0) .. 1 - v(K-2), raw side
  // gains v(0) .. v(K-2), 1, each set scaled to sum to 0.5 (mid/side: mid and side are not
  // halved) or 1 (left/right), so the bands add up to the input. With the same band count as
  // before, every band ramps from its old gains to the new ones over its next block.
  void Initialize(int bandCount, const double* weights, char midSide);
  // [audio-thread, lock-free] One band's stereo output; inputs may be the outputs.
  template <typename T>
  void Process(int band, const T* inputLeft, const T* inputRight, T* outputLeft, T* outputRight, int count);

  int GetBandCount() const { return m_BandCount; }
  double GetMidGain(int band) const { return m_Mid[band]; }
  double GetSideGain(int band) const { return m_Side[band]; }

 private:
  int32_t m_BandCount = 0;
  bool m_MidSide = true;
  MStaticList<char, 8> m_Changed;
  MStaticList<double, 8> m_Mid;  // left gains in left/right mode
  MStaticList<double, 8> m_Side;  // right gains in left/right mode
  MStaticList<double, 8> m_PreviousMid;
  MStaticList<double, 8> m_PreviousSide;
};

class MAudioEffectCrossFade {
 public:
  // One channel's correction.
  struct Channel {
    float x2 = 0;         // second-to-last output sample of the previous block
    float x1 = 0;         // last output sample of the previous block
    float offset = 0;     // added to the next sample
    float step = 0;       // added to the offset after each sample
    bool trigger = false;  // set by the owner: a jump starts with the next block
    int32_t remaining = 0;
    double reciprocalLength = 0;
    int32_t length = 0;  // fade length in samples, set by the owner
  };

  // [set-up] Sizes the records to `channels` (new ones zeroed) with the given fade length.
  void SetChannelCount(int channels, int length);
  // [audio-thread, lock-free] Raises every channel's trigger.
  void Trigger();
  // [audio-thread, lock-free] Corrects each channel in place: a triggered channel's first
  // sample is moved to c (1 - 1/length) away from itself, c = 2 x1 - x2 - x(0), and the
  // correction falls linearly to 0 at sample length - 1, across blocks. Nothing for a count
  // below 1 or without records. channels holds one array per record.
  void Process(float** channels, int count);

  MStaticListC<Channel, 2> m_Channels;
};
