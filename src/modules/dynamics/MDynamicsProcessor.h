#pragma once
// The multi-stage dynamics module's processors. What is here so far: the enumerations its
// mode parameters are built over (MParameterEnumT<E> reads E::Names and E::Count).
class MDynamicsProcessor {
 public:
  class MShapeProcessor {
   public:
    // How the shape stage bends its level curve.
    struct Mode {
      enum Enum { Linear, Squared, Logarithmic };
      static constexpr int Count = 3;
      static const char* const Names[Count];
    };
  };
};

class MDynamicsProcessorFollower {
 public:
  class MReleaseTimeProcessor {
   public:
    // How a level follower's release time is chosen.
    struct Mode {
      enum Enum { Manual, Automatic, AutomaticFast, Linear1, Linear2, Opto };
      static constexpr int Count = 6;
      static const char* const Names[Count];
    };
  };
};
