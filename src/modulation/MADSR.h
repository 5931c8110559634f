#pragma once
// MADSR: the envelope generator. What is here so far is its running state and the step
// that advances a state and returns the level; settings, curve editing, tempo and storage
// come with the rest of the modulation system.
//
// The step runs on the audio thread once per block (and with a step of 0 to get the start
// level); it allocates nothing and takes no lock.
#include <vector>

// A compile-time switch of the envelope step's template.
template <bool B>
struct MBoolValue {
  static constexpr bool value = B;
};

class MADSR {
 public:
  // The level of one piece of the envelope curve at a time.
  class SegmentEvaluator {
   public:
    virtual ~SegmentEvaluator() = default;
    virtual double Evaluate(double time) const = 0;
  };
  // A piece of the curve, valid until m_End (the last one never ends).
  struct Segment {
    const SegmentEvaluator* m_Evaluator = nullptr;  // borrowed from the curve
    double m_End = 0;
  };

  // One running envelope (a voice, or an LFO's envelope mode). Times are in the unit of the
  // step argument.
  struct State {
    double m_Time = 0;  // negative during the delay
    // Ordered by end time; filled at set-up, never on the audio path.
    std::vector<Segment> m_Segments;
    int m_CachedSegment = 0;
    double m_LastEvaluationTime = 0;
    double m_SustainPoint = 0;
    double m_ReleasePoint = 0;
    bool m_Released = false;
    bool m_ReleaseTimerRunning = false;
    double m_ReleaseTimer = 0;
    double m_ReleaseScale = 1;
    bool m_TremoloOn = false;
    double m_TremoloStart = 0;
    double m_TremoloAmount = 0;
    double m_TremoloDepth = 0;
    bool m_TremoloFadingIn = false;
    double m_TremoloFadeInRate = 0;
    double m_TremoloFadeOutRate = 0;
    double m_TremoloPhase = 0;
    double m_TremoloRate = 0;

    // The curve at time (segments cached from the last call); 0 without segments.
    double Evaluate(double time);
  };

  // [audio-thread, lock-free] Advances state by dt (>= 0) and returns the level: 0 during
  // the delay, the held curve (with tremolo) up to the sustain point, the release curve
  // scaled to continue from the held level. Only <MBoolValue<true>, MBoolValue<true>>
  // is instantiated.
  template <class A, class B>
  double GetT(State& state, double dt);

  // The tremolo wave at phase (cycles), linearly interpolated; 0 without a table.
  double TremoloWave(double phase) const;

  bool m_TremoloInDecayStage = false;
  bool m_TremoloInReleaseStage = false;
  // The tremolo shape's wave table: kTremoloTableSize entries plus the one after the last
  // for interpolation. Borrowed from the shape generator; null until it exists.
  const float* m_TremoloTable = nullptr;
  static constexpr int kTremoloTableSize = 8192;
};

extern template double MADSR::GetT<MBoolValue<true>, MBoolValue<true>>(MADSR::State&, double);
