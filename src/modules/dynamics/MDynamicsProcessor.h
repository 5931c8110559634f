#pragma once
// The multi-stage dynamics module's processors. What is here so far: the level follower
// (its own header) and the enumerations the mode parameters are built over
// (MParameterEnumT<E> reads E::Names and E::Count).
#include "modules/dynamics/MDynamicsProcessorFollower.h"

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
