#pragma once
// Second-order filter sections, their per-channel state, and the fused fourth-order section
// that the chain kernels make of two sections in series.
//
// These are records the filter kernels (dsp/kernels/MFilterKernels.h) read and write; the
// field order is part of their contract (the kernels take c·history as one four-lane dot
// product over fb1, b1, fb2, b2 against y1, x1, y2, x2). The design of the coefficients
// belongs to the filter's owner; until it sets them a new section passes its input through.
#include <cstddef>
#include <cstdint>

#include "kernel/MString.h"

// The response kinds of a section. 0 to 11 have display names; 12 to 15 serve crossovers.
struct MFilterType {
  enum Enum : int32_t {
    Peak = 0,
    PeakAnalog = 1,  // peak whose gain at Nyquist follows the analogue prototype
    LowShelf = 2,
    HighShelf = 3,
    LowPass = 4,
    HighPass = 5,
    LowPass6 = 6,  // one-pole
    HighPass6 = 7,
    BandPass = 8,  // 0 dB peak
    Notch = 9,
    AllPass = 10,
    AllPass6 = 11,           // first-order all-pass (its name repeats "AllPass")
    LowPass6Zero = 12,       // one-pole low pass with a zero at -0.1302, unity DC gain
    HighPass6Zero = 13,      // one minus LowPass6Zero
    LowPass6Bilinear = 14,   // first-order bilinear low pass
    HighPass6Bilinear = 15,  // one minus LowPass6Bilinear
  };
  static constexpr int Count = 16;
  static const char* const Names[12];
  // [any-thread] Whether the design uses the gain (Peak, PeakAnalog and the shelves).
  static bool HasGain(int type);
  // [any-thread] Whether Q is a percentage; false for every type.
  static bool IsQPercentual(int type);
  // [any-thread] The type of a stored name (case ignored; "AllPass" gives 10), -1 if unknown.
  static int ParseString(const MStringT<60>& text);
};

// The history of one section on one channel. All zero is the rest state; resetting a channel
// means zeroing it. Owned by the caller, one per section and channel.
struct MFilterState {
  double y1;  // last output
  double x1;  // last input
  double y2;  // output before it
  double x2;  // input before it
};

// The history of a fused fourth-order section, newest first.
struct MFilterOrder4State {
  double x1, x2, x3, x4;
  double y1, y2, y3, y4;
};

// Two sections multiplied into one fourth-order section:
//   y = c0 x + c1 x1 + c2 x2 + c3 x3 + c4 x4 + d1 y1 + d2 y2 + d3 y3 + d4 y4.
// Created zeroed by MFilter::InitializeFilterOrder4Optimization and owned by the first
// section of the pair; every channel running that pair shares it.
struct MFilterOrder4 {
  double c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  double d1 = 0, d2 = 0, d3 = 0, d4 = 0;
  // Set by MFilterOrder4Initialize, cleared when the block arrays are rebuilt.
  char arraysDirty = 0;
  // Room for the 48 doubles of the block arrays at a 32-byte aligned address inside it.
  alignas(8) unsigned char arrayStorage[48 * sizeof(double) + 32] = {};
  // Points into arrayStorage once the arrays were built; null before.
  double* arrays = nullptr;
  // Spin lock word (0 free, 1 held) around the check of arraysDirty and the rebuild, so that
  // two channels processing the pair at once never rebuild the arrays together. Only the
  // fused block kernel takes it.
  int32_t arraysLock = 0;

  MFilterOrder4() = default;
  MFilterOrder4(const MFilterOrder4&) = delete;
  MFilterOrder4& operator=(const MFilterOrder4&) = delete;
};

// One second-order section in direct form I:
//   y = b0 x + fb1 y1 + b1 x1 + fb2 y2 + b2 x2
// with every coefficient divided by a0 and the feedback ones stored negated (-a1/a0, -a2/a0),
// so that all five terms are added.
class MFilter {
 public:
  // A pass-through section (b0 = 1, everything else 0) with its design marked changed.
  MFilter();
  // A copy takes the design and the coefficients but not the fused section: it marks its
  // design changed (arraysDirty).
  MFilter(const MFilter& other);
  // As the copy; a fused section that this one already owns stays and is refilled on its
  // next use, because the arrays are marked stale.
  MFilter& operator=(const MFilter& other);
  ~MFilter();

  // [audio-thread] The fused section of this section followed by `second`. Creates it
  // (zeroed) on first use and then zeroes both states, when given, because their history
  // changes meaning; whenever either section is stale (arraysDirty) or the fused section is
  // new, brings both sections' block arrays up to date and refills the fused coefficients.
  // Otherwise returns the existing section unchanged. The first call allocates: owners that
  // must not allocate on the audio thread call it once at set-up. Throws std::bad_alloc when
  // that allocation fails. Owned by this section.
  MFilterOrder4* InitializeFilterOrder4Optimization(MFilter& second, MFilterState* firstState,
                                                    MFilterState* secondState);

  // [set-up or audio-thread, lock-free] Designs the section: stores type, frequency, sample
  // rate, Q and omega = 2 pi frequency / sampleRate and marks the arrays stale. The
  // first-order types (LowPass6, HighPass6 and 11 to 15) ignore gain and Q; every other type
  // stores cos omega, alpha = sin omega / (2 q) and the gain, then designs through
  // InitializeWithMultiplier(10^(gain/40)). Throws MException "Invalid filter type." with
  // code 2 for a type outside 0 to 15, after storing the fields above. Channel states are
  // kept: a redesign continues from the running history.
  void Initialize(MFilterType::Enum type, double gain, double frequency, double sampleRate, double q);
  // [audio-thread, lock-free] Redesigns a second-order type (0 to 5, 8 to 10) set up by
  // Initialize with the amplitude multiplier A (10^(gain/40)) in place of the stored gain:
  // the cheap per-block gain change of dynamic equalisers. Throws MException "Invalid filter
  // type." with code 2 for any other stored type.
  void InitializeWithMultiplier(double multiplier);

  // Design values, kept for the owner; the kernels do not read them.
  double gainDb = 0;
  double frequency = 0;
  double sampleRate = 0;
  double q = 0;
  // Coefficients, in the order the kernels pair with MFilterState.
  double b0 = 1;
  double fb1 = 0;
  double b1 = 0;
  double fb2 = 0;
  double b2 = 0;
  // Set by every design change (and by a copy); cleared when a block kernel first runs the
  // new design (MFilterUpdateArrays). The group-of-four kernels make the section's group
  // responses from the coefficients on every call, so the section stores no arrays: the flag
  // only tells a fused section (InitializeFilterOrder4Optimization) that a design changed.
  char arraysDirty = 1;
  // Set by a chain's owner on its first section when the chain may run fused pairs.
  char order4Allowed = 0;
  // The response kind of the design.
  int32_t type = 0;
  double cosOmega = 0;
  double alpha = 0;
  double omega = 0;
  // The fused section with the next section of a chain; owned, null until first needed.
  MFilterOrder4* order4 = nullptr;

 private:
  void CopyDesign(const MFilter& other);
};

// A fixed chain of up to N sections in series, with one State per channel. Run it with the
// chain kernel: MFilterMultiProcessSamplesPtr(chain.m_Filters, state.states, chain.m_Count,
// in, out, count, fuse). A new chain has N pass-through sections in use.
template <int N>
class MMultiFilter {
 public:
  struct State {
    MFilterState states[N] = {};
  };

  MFilter m_Filters[N];
  int32_t m_Count = N;  // sections in use, 0 to N
};

// Q values of Butterworth cascades: record k (1 to 10) holds the k second-order sections of a
// low or high pass of order 2k, Q(i) = 1 / (2 sin((2i - 1) pi / (4k))), highest first, rounded
// to ten decimals, then zeros.
struct MHigherOrderFilterDefinition {
  int32_t count;
  double q[10];
};
extern const MHigherOrderFilterDefinition MHigherOrderFilterDefinitions[10];
