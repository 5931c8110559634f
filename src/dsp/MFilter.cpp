#include "dsp/MFilter.h"

#include "dsp/kernels/MFilterKernels.h"

MFilter::MFilter() = default;

MFilter::MFilter(const MFilter& other) { CopyDesign(other); }

MFilter& MFilter::operator=(const MFilter& other) {
  if (this != &other) CopyDesign(other);
  return *this;
}

MFilter::~MFilter() { delete order4; }

void MFilter::CopyDesign(const MFilter& other) {
  gainDb = other.gainDb;
  frequency = other.frequency;
  sampleRate = other.sampleRate;
  q = other.q;
  b0 = other.b0;
  fb1 = other.fb1;
  b1 = other.b1;
  fb2 = other.fb2;
  b2 = other.b2;
  order4Allowed = other.order4Allowed;
  type = other.type;
  cosOmega = other.cosOmega;
  alpha = other.alpha;
  omega = other.omega;
  // The other's arrays point into its own storage; ours are rebuilt on first use.
  arraysDirty = 1;
}

MFilterOrder4* MFilter::InitializeFilterOrder4Optimization(MFilter& second, MFilterState* firstState,
                                                           MFilterState* secondState) {
  if (order4 != nullptr && !arraysDirty && !second.arraysDirty) return order4;
  if (order4 == nullptr) {
    order4 = new MFilterOrder4();
    // The two states will hold the fused history from now on.
    if (firstState != nullptr) *firstState = MFilterState{};
    if (secondState != nullptr) *secondState = MFilterState{};
  }
  MFilterUpdateArraysPtr(*this);
  MFilterUpdateArraysPtr(second);
  MFilterOrder4InitializePtr(*order4, *this, second);
  return order4;
}
