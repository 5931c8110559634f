/*
 * Filters, weights and scales a block of samples for a level detector, one channel or two at a
 * time. The filter designs and switches sit in the pre-processor, while a channel's history sits
 * in its State, so one set of designs serves many channels. Reset designs the rate-dependent
 * filters and ends in Initialize, which decides whether the side-chain low-pass and high-pass run
 * at all. In processing, the first stage that runs reads the input and writes the output buffer,
 * and later stages work on that buffer in place. The comparison and copy helpers follow the same
 * stage switches, so a stage added to processing has to be added to them too.
 */
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/MSameBits.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modules/equalizer/MEqualizerStoreKeys.h"

// Rows are in processing order and hold the base-10 logarithm of the frequency: 3.137128 stands
// for about 1371 Hz and 1.973123 for about 94 Hz.
const MPsychoAcousticFilter::Definition MPsychoAcousticFilter::FilterDefinitions[4] = {
    {MFilterType::HighPass, 1.973123, 0.0, 0.273167},
    {MFilterType::LowShelf, 1.347759, -17.494531, 0.457839},
    {MFilterType::Peak, 3.137128, -3.0, 2.248291},
    {MFilterType::HighShelf, 3.805944, 13.152, 0.41},
};

namespace {

// Used both by InitDefaults and as Store's default, and equal to the member's initialiser in the
// header. Store leaves out a value equal to its default, so a change here alters what stored trees
// without the attribute load.
constexpr double kDefaultResonance = 0.7071067811865476;

// Sections in series, each through the float kernel: for the short fixed curves this is
// cheaper than the chain kernel's double buffers.
void Cascade(MFilter* filters, MFilterState* states, int count, const float* in, float* out, int n) {
  // The first section reads in; from the second on, in is out and the sections work in place.
  for (int k = 0; k < count; ++k) {
    MFilterProcessSamplesFloatPtr(filters[k], states[k], in, out, n);
    in = out;
  }
  // With no section to run nothing has written out yet, so the input is copied; memmove allows the
  // two buffers to overlap.
  if (count <= 0 && in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
}

// Cascade over two channels, each section through the pair kernel with its kept rows (one
// section per call, so the float rounding between sections stays).
void CascadePair(MFilter* filters, MFilterPairKeptGroups* rows, MFilterState* statesA, MFilterState* statesB,
                 int count, const float* inA, const float* inB, float* outA, float* outB, int n) {
  for (int k = 0; k < count; ++k) {
    // rows[k] belongs to filters[k], not to a channel, so both arrays must be walked with the same
    // index.
    MFilterProcessSamplesFloatPairKept(filters[k], rows[k], statesA[k], statesB[k], inA, inB, outA, outB, n);
    inA = outA;
    inB = outB;
  }
  if (count > 0) return;
  if (inA != outA) std::memmove(outA, inA, sizeof(float) * static_cast<size_t>(n));
  if (inB != outB) std::memmove(outB, inB, sizeof(float) * static_cast<size_t>(n));
}

// A gain within 1e-10 of 1 counts as unity and the multiplication is skipped. Zero and negative
// gains are active: for -1 the distance is 2. A NaN fails the comparison and counts as inactive.
bool GainActive(double gain) { return std::fabs(gain - 1.0) >= 1e-10; }

// Turns the section into output = input. The coefficients are written directly instead of through
// Initialize, so arraysDirty has to be set by hand.
void MakePassThrough(MFilter& filter) {
  filter.b0 = 1;
  filter.b1 = filter.b2 = filter.fb1 = filter.fb2 = 0;
  filter.arraysDirty = 1;
}

}  // namespace

MDynamicsProcessorPreprocessor::MDynamicsProcessorPreprocessor() { InitDefaults(); }

// Delegates first, so the object is fully constructed before Create hands the module to the
// equaliser.
MDynamicsProcessorPreprocessor::MDynamicsProcessorPreprocessor(MModule& module) : MDynamicsProcessorPreprocessor() {
  Create(module);
}

void MDynamicsProcessorPreprocessor::Create(MModule& module) {
  InitDefaults();
  equalizer.Create(module, 6, 0);
  sampleRate = 0;
}

// Resets settings only. lowPassActive and highPassActive keep their old values until Initialize
// derives them again.
void MDynamicsProcessorPreprocessor::InitDefaults() {
  EnabledSideChain = false;
  SideChainMinF = 20;
  SideChainMaxF = 20000;
  SideChainResonance = kDefaultResonance;
  SideChainMaxQ = 0.5;
  SideChainGain = 1.0;
  DynamicsPsychoAcousticPrefiltering = false;
  DynamicsPsychoAcousticPrefilteringITU1770 = false;
  ThreePhaseFiltering = false;
  SideChainEqEnabled = false;
}

// The same calls save and load, so each name and default is written once. Loading changes settings
// only; the filters and active flags follow at the next Initialize.
void MDynamicsProcessorPreprocessor::Store(MXmlStore& store, char full) {
  using namespace MEqualizerStoreKeys;
  StoreBool(store, "EnabledSideChain", EnabledSideChain, false);
  if (full) {
    StoreDouble(store, "SideChainMinF", SideChainMinF, 20);
    StoreDouble(store, "SideChainMaxF", SideChainMaxF, 20000);
    StoreDouble(store, "SideChainResonance", SideChainResonance, kDefaultResonance);
    StoreDouble(store, "SideChainMaxQ", SideChainMaxQ, 0.5);
    StoreDouble(store, "SideChainGain", SideChainGain, 1.0);
  }
  StoreBool(store, "DynamicsPsychoAcousticPrefiltering", DynamicsPsychoAcousticPrefiltering, false);
  StoreBool(store, "DynamicsPsychoAcousticPrefilteringITU1770", DynamicsPsychoAcousticPrefilteringITU1770, false);
  StoreBool(store, "ThreePhaseFiltering", ThreePhaseFiltering, false);
  StoreBool(store, "SideChainEqEnabled", SideChainEqEnabled, false);
  // Has to come after the StoreBool above: when loading, that call has just set the flag which
  // decides whether the child is read.
  if (!SideChainEqEnabled) return;
  const MStringT<60> name("SideChainEq");
  if (store.IsSaving()) {
    MXmlStore child(store, store.m_Item->GetSubItem(name));
    equalizer.Store(child);
    return;
  }
  // A tree without the child loads the equaliser's defaults and is left as it was.
  MXmlItem* item = store.m_Item->GetExistingSubItem(name);
  // Declared before child so that it outlives the store that may point to it.
  MXmlItem empty(name);
  MXmlStore child(store, item ? item : &empty);
  equalizer.Store(child);
}

// The psychoacoustic and K-weighting curves are designed even while their switches are off, so
// turning one on later needs no redesign.
void MDynamicsProcessorPreprocessor::Reset(double rate) {
  sampleRate = rate;
  // Leaves before any design is touched: filters and active flags stay as they were for the
  // earlier rate.
  if (rate < 1) return;
  for (int i = 0; i < 4; ++i) {
    const MPsychoAcousticFilter::Definition& row = MPsychoAcousticFilter::FilterDefinitions[i];
    const double f = std::pow(10.0, row.log10Frequency);
    // A section above half the rate is neutralised rather than dropped, so count and the state
    // layout stay the same. At 8000 Hz the last row, about 6397 Hz, lies above 4000 and passes the
    // signal through, while the 1371 Hz peak is designed as usual.
    if (f > rate * 0.5) {
      MakePassThrough(psychoAcoustic.filters[i]);
    } else {
      psychoAcoustic.filters[i].Initialize(row.type, row.gain, f, rate, row.q);
    }
  }
  itu1770.filters[0].Initialize(MFilterType::HighShelf, 4.0, 1501.5, rate, 0.7072);
  MFilter& highPassK = itu1770.filters[1];
  highPassK.Initialize(MFilterType::HighPass, 0.0, 38.05, rate, 0.5);
  // Scaling the three feed-forward coefficients alone raises the level by about 0.04 dB and leaves
  // the poles, and so the shape of the response, unchanged.
  highPassK.b0 *= MPsychoAcousticFilterITU1770::kHighPassNumeratorScale;
  highPassK.b1 *= MPsychoAcousticFilterITU1770::kHighPassNumeratorScale;
  highPassK.b2 *= MPsychoAcousticFilterITU1770::kHighPassNumeratorScale;
  // The coefficients changed after Initialize, so the filter must be marked again.
  highPassK.arraysDirty = 1;
  allPass.Initialize(MPhaseShifterCharacter::Clean);
  equalizer.Setup(1, rate);
  // Comes last and covers the two remaining filters, whose use depends on the settings as well as
  // the rate.
  Initialize(rate);
}

void MDynamicsProcessorPreprocessor::Initialize(double rate) {
  sampleRate = rate;
  // This switch rules the low-pass and high-pass only; the weighting curves, equaliser, envelope
  // and gain have their own conditions.
  if (!EnabledSideChain) {
    lowPassActive = highPassActive = false;
    return;
  }
  // Keeps cutoffs just below half the rate. A higher one switches its stage off instead of being
  // clamped: at 32000 Hz the limit is 15968, so a low-pass at 16000 does not run.
  const double limit = 0.499 * rate;
  // Within 1 Hz of the border the stage counts as unset: 19999.5 leaves it off, 19999 turns it on.
  // The high-pass below treats 20 Hz the same way.
  lowPassActive = std::fabs(SideChainMaxF - 20000.0) >= 1 && SideChainMaxF <= limit;
  // An inactive filter keeps its old coefficients, so its active flag must be checked before they
  // are used.
  if (lowPassActive) lowPass.Initialize(MFilterType::LowPass, 0.0, SideChainMaxF, rate, SideChainResonance);
  highPassActive = std::fabs(20.0 - SideChainMinF) >= 1 && SideChainMinF <= limit;
  // The two filters take their Q from different settings: SideChainResonance for the low-pass,
  // SideChainMaxQ here.
  if (highPassActive) highPass.Initialize(MFilterType::HighPass, 0.0, SideChainMinF, rate, SideChainMaxQ);
}

// An MException from the rebuild passes through to the caller here, whereas RunEqualizer catches
// it and retries.
void MDynamicsProcessorPreprocessor::InitializeSideChainEq() { equalizer.Initialize(); }

void MDynamicsProcessorPreprocessor::InitializeState(State& state) {
  // Allocates on the first call only; later calls prepare the existing object again.
  if (!state.equalizer) state.equalizer = std::make_unique<Equalizer::State>();
  equalizer.InitializeState(*state.equalizer);
}

// Ignores the switches, which a static method cannot see, and clears every stage. The equaliser
// state is cleared in place and stays allocated, so the channel can go on processing without
// InitializeState.
void MDynamicsProcessorPreprocessor::ResetState(State& state) {
  state.lowPass = {};
  state.highPass = {};
  if (state.equalizer) {
    Equalizer::State& eq = *state.equalizer;
    for (int i = 0; i < eq.filterStates.GetCount(); ++i) eq.filterStates[i] = {};
    for (MFilterState& s : eq.highPassStates) s = {};
    for (MFilterState& s : eq.lowPassStates) s = {};
  }
  for (MFilterState& s : state.psychoAcoustic) s = {};
  for (MFilterState& s : state.itu1770) s = {};
  state.allPass = {};
}

// Takes no envelope argument, so the all-pass memories are cleared whenever ThreePhaseFiltering is
// on. The equaliser's memories are left alone; ResetState clears those.
void MDynamicsProcessorPreprocessor::ClearActiveStates(State& state) const {
  if (lowPassActive) state.lowPass = {};
  if (highPassActive) state.highPass = {};
  if (DynamicsPsychoAcousticPrefiltering)
    for (MFilterState& s : state.psychoAcoustic) s = {};
  if (DynamicsPsychoAcousticPrefilteringITU1770)
    for (MFilterState& s : state.itu1770) s = {};
  if (ThreePhaseFiltering) state.allPass = {};
}

namespace {

// The coefficients the kernels read.
bool SameDesign(const MFilter& a, const MFilter& b) {
  // Compares bits rather than values, so 0.0 and -0.0 count as different. arraysDirty is left out
  // because it is no part of the design.
  return MSameBits(a.b0, b.b0) && MSameBits(a.b1, b.b1) && MSameBits(a.b2, b.b2) && MSameBits(a.fb1, b.fb1) &&
         MSameBits(a.fb2, b.fb2);
}

bool SameDesigns(const MFilter* a, const MFilter* b, int count) {
  for (int k = 0; k < count; ++k)
    if (!SameDesign(a[k], b[k])) return false;
  return true;
}

// Whether count memories hold the same bits: their words compared inline, the differences
// gathered, since the library's comparison costs a call for these few bytes.
bool SameMemoryWords(const MFilterState* a, const MFilterState* b, size_t count) {
  // The loop below reads exactly four 64-bit words per state. If MFilterState grew, the build
  // would stop here instead of the comparison missing the new part.
  static_assert(sizeof(MFilterState) == 4 * sizeof(uint64_t));
  uint64_t difference = 0;
  for (size_t k = 0; k < 4 * count; ++k) {
    uint64_t x, y;
    // Copying through memcpy reads the doubles' bits without breaking the aliasing rules.
    std::memcpy(&x, reinterpret_cast<const char*>(a) + 8 * k, sizeof(x));
    std::memcpy(&y, reinterpret_cast<const char*>(b) + 8 * k, sizeof(y));
    // A bit that differs in any word stays set to the end, so one test after the loop is enough.
    difference |= x ^ y;
  }
  return difference == 0;
}

// Taking the arrays by reference makes the compiler supply N and reject arrays of different
// lengths.
template <size_t N>
bool SameMemories(const MFilterState (&a)[N], const MFilterState (&b)[N]) {
  return SameMemoryWords(a, b, N);
}

bool SameMemory(const MFilterState& a, const MFilterState& b) { return SameMemoryWords(&a, &b, 1); }

}  // namespace

bool MDynamicsProcessorPreprocessor::RunsAs(const MDynamicsProcessorPreprocessor& other, char envelope) const {
  // Holds even when an object is compared with itself; equaliser designs are never compared.
  if (SideChainEqEnabled || other.SideChainEqEnabled) return false;
  // The all-pass stage counts only when both the caller and the switch ask for it, as in
  // ProcessSamples.
  const bool phases = envelope && ThreePhaseFiltering;
  if (DynamicsPsychoAcousticPrefiltering != other.DynamicsPsychoAcousticPrefiltering ||
      DynamicsPsychoAcousticPrefilteringITU1770 != other.DynamicsPsychoAcousticPrefilteringITU1770 ||
      lowPassActive != other.lowPassActive || highPassActive != other.highPassActive ||
      phases != (envelope && other.ThreePhaseFiltering))
    return false;
  const bool gain = GainActive(SideChainGain);
  if (gain != GainActive(other.SideChainGain)) return false;
  if (gain) {
    // ApplyGain multiplies by the float, so gains are compared after the same conversion: 0.5 and
    // 0.5 + 1e-12 become one float and match.
    const float mine = static_cast<float>(SideChainGain), theirs = static_cast<float>(other.SideChainGain);
    if (!MSameBits(mine, theirs)) return false;
  }
  if (DynamicsPsychoAcousticPrefiltering &&
      (psychoAcoustic.count != other.psychoAcoustic.count ||
       !SameDesigns(psychoAcoustic.filters, other.psychoAcoustic.filters, psychoAcoustic.count)))
    return false;
  if (DynamicsPsychoAcousticPrefilteringITU1770 &&
      (itu1770.count != other.itu1770.count || !SameDesigns(itu1770.filters, other.itu1770.filters, itu1770.count)))
    return false;
  if (lowPassActive && !SameDesign(lowPass, other.lowPass)) return false;
  if (highPassActive && !SameDesign(highPass, other.highPass)) return false;
  // The all-pass designs matter only if the stage runs; the active flags were found equal above,
  // so testing one side is enough.
  return !phases || SameDesigns(allPass.sections, other.allPass.sections, 8);
}

// Reads this object's switches, so both states should belong to it or to one for which RunsAs
// holds. Equaliser memories are not compared; RunsAs already refuses while an equaliser is on.
bool MDynamicsProcessorPreprocessor::StatesMatch(const State& a, const State& b, char envelope) const {
  if (DynamicsPsychoAcousticPrefiltering && !SameMemories(a.psychoAcoustic, b.psychoAcoustic)) return false;
  if (DynamicsPsychoAcousticPrefilteringITU1770 && !SameMemories(a.itu1770, b.itu1770)) return false;
  if (lowPassActive && !SameMemory(a.lowPass, b.lowPass)) return false;
  if (highPassActive && !SameMemory(a.highPass, b.highPass)) return false;
  return !(envelope && ThreePhaseFiltering) || SameMemories(a.allPass.sections, b.allPass.sections);
}

void MDynamicsProcessorPreprocessor::CopyActiveStates(const State& from, State& to, char envelope) const {
  // These sizes cover whole member arrays. memcpy requires from and to to be different states.
  if (DynamicsPsychoAcousticPrefiltering) std::memcpy(to.psychoAcoustic, from.psychoAcoustic, sizeof(to.psychoAcoustic));
  if (DynamicsPsychoAcousticPrefilteringITU1770) std::memcpy(to.itu1770, from.itu1770, sizeof(to.itu1770));
  if (lowPassActive) to.lowPass = from.lowPass;
  if (highPassActive) to.highPass = from.highPass;
  if (envelope && ThreePhaseFiltering) to.allPass = from.allPass;
}

// Depends on the flags set by Initialize, so a changed cutoff shows only after that call.
// ThreePhaseFiltering counts here even if the caller later processes without envelope.
bool MDynamicsProcessorPreprocessor::IsEnabled() const {
  return DynamicsPsychoAcousticPrefiltering || DynamicsPsychoAcousticPrefilteringITU1770 || ThreePhaseFiltering ||
         lowPassActive || highPassActive || SideChainEqEnabled || GainActive(SideChainGain);
}

void MDynamicsProcessorPreprocessor::CombinePhases(const float* a, const float* b, float* out, int n) {
  constexpr float kHalfRoot = 0.70710677f;
  for (int i = 0; i < n; ++i) {
    // Both inputs are read before out[i] is written, which is what lets out be a or b.
    const float x = a[i], y = b[i];
    const float sum = kHalfRoot * x + y * kHalfRoot;
    const float difference = kHalfRoot * x - kHalfRoot * y;
    // For a true magnitude of 1 the result lies between about 0.854 and 0.924. With x = 1, y = 0
    // the four terms are 0.7071, 0.7071, 1 and 0, and 2.4142 * 0.35355 gives 0.854.
    float v = std::fabs(sum);
    v += std::fabs(difference);
    v += std::fabs(x);
    v += std::fabs(y);
    out[i] = v * 0.35355338f;
  }
}

void MDynamicsProcessorPreprocessor::ProcessSamples(State& state, float* in, float* out, int n, char envelope) {
  // Also protects the byte counts further down, where a negative n cast to size_t would become
  // huge.
  if (n <= 0) return;
  // Points at the newest result: in until a stage has run, out afterwards.
  const float* current = in;
  if (DynamicsPsychoAcousticPrefiltering) {
    Cascade(psychoAcoustic.filters, state.psychoAcoustic, psychoAcoustic.count, current, out, n);
    current = out;
  }
  if (DynamicsPsychoAcousticPrefilteringITU1770) {
    Cascade(itu1770.filters, state.itu1770, itu1770.count, current, out, n);
    current = out;
  }
  if (lowPassActive) {
    MFilterProcessSamplesFloatPtr(lowPass, state.lowPass, current, out, n);
    current = out;
  }
  if (highPassActive) {
    MFilterProcessSamplesFloatPtr(highPass, state.highPass, current, out, n);
    current = out;
  }
  // A state that InitializeState never prepared skips the equaliser: making its storage
  // here would allocate on the audio thread.
  if (SideChainEqEnabled && state.equalizer) {
    RunEqualizer(*state.equalizer, current, out, n);
    current = out;
  }
  if (envelope && ThreePhaseFiltering) {
    // The network's two chains, each from the current signal, in stack pieces.
    alignas(32) float a[kEnvelopeChunk];
    alignas(32) float b[kEnvelopeChunk];
    MFilter* sections = allPass.sections;
    MFilterState* memories = state.allPass.sections;
    for (int done = 0; done < n;) {
      // Splits the block so that the stack arrays suffice: 2500 samples run as 1024, 1024 and 452.
      // The memories carry over from piece to piece, so the cuts do not show in the output.
      const int m = n - done < kEnvelopeChunk ? n - done : kEnvelopeChunk;
      // Sections 1, 3, 5 and 7 fill b, then 0, 2, 4 and 6 fill a. Both chains must read current
      // before CombinePhases writes, because current and out may be the same buffer.
      MFilterProcessSamplesFloatPtr(sections[1], memories[1], current + done, b, m);
      for (int k = 3; k < 8; k += 2) MFilterProcessSamplesFloatPtr(sections[k], memories[k], b, b, m);
      MFilterProcessSamplesFloatPtr(sections[0], memories[0], current + done, a, m);
      for (int k = 2; k < 8; k += 2) MFilterProcessSamplesFloatPtr(sections[k], memories[k], a, a, m);
      CombinePhases(a, b, out + done, m);
      done += m;
    }
    current = out;
  }
  // Called even when no stage ran, since it then also copies the input to out.
  ApplyGain(current, out, n);
}

void MDynamicsProcessorPreprocessor::RunEqualizer(Equalizer::State& state, const float* in, float* out, int n) {
  // The flag is cleared before the rebuild, not after, so a request arriving during the rebuild
  // stays set for the next block.
  if (equalizer.needsInitialize.exchange(false)) {
    try {
      equalizer.Initialize();
    } catch (MException&) {
      equalizer.needsInitialize = true;  // the lock was busy: the next block tries again
    }
  }
  // Every channel is the equaliser's first channel: its left switches rule them all.
  equalizer.ProcessSamples(0, state, const_cast<float*>(in), out, n);
}

void MDynamicsProcessorPreprocessor::ApplyGain(const float* in, float* out, int n) const {
  if (GainActive(SideChainGain)) {
    const float gain = static_cast<float>(SideChainGain);
    // Without a gain, nothing is done when in is already out.
    for (int i = 0; i < n; ++i) out[i] = in[i] * gain;
  } else if (in != out) {
    std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
  }
}

void MDynamicsProcessorPreprocessor::ProcessSamplesPair(State& a, State& b, float* inA, float* inB, float* outA,
                                                        float* outB, int n, char envelope) {
  if (n <= 0) return;
  // Side by side, both recursions would update the same memories at once.
  if (&a == &b) {
    // One state for both: its history runs through A and then on through B.
    ProcessSamples(a, inA, outA, n, envelope);
    ProcessSamples(b, inB, outB, n, envelope);
    return;
  }
  // Each channel follows its own newest result. One channel's output must not overlap the other's
  // input, because the stages advance both channels together.
  const float* currentA = inA;
  const float* currentB = inB;
  if (DynamicsPsychoAcousticPrefiltering) {
    CascadePair(psychoAcoustic.filters, pairRows.psychoAcoustic, a.psychoAcoustic, b.psychoAcoustic,
                psychoAcoustic.count, currentA, currentB, outA, outB, n);
    currentA = outA;
    currentB = outB;
  }
  if (DynamicsPsychoAcousticPrefilteringITU1770) {
    CascadePair(itu1770.filters, pairRows.itu1770, a.itu1770, b.itu1770, itu1770.count, currentA, currentB, outA, outB,
                n);
    currentA = outA;
    currentB = outB;
  }
  if (lowPassActive) {
    MFilterProcessSamplesFloatPairKept(lowPass, pairRows.lowPass, a.lowPass, b.lowPass, currentA, currentB, outA, outB,
                                       n);
    currentA = outA;
    currentB = outB;
  }
  if (highPassActive) {
    MFilterProcessSamplesFloatPairKept(highPass, pairRows.highPass, a.highPass, b.highPass, currentA, currentB, outA,
                                       outB, n);
    currentA = outA;
    currentB = outB;
  }
  // The equaliser runs channel by channel, in the order ProcessSamples would reach it.
  if (SideChainEqEnabled && a.equalizer) {
    // A pending rebuild happens here, before A is filtered, so B normally finds the flag clear and
    // runs with the same design.
    RunEqualizer(*a.equalizer, currentA, outA, n);
    currentA = outA;
  }
  // Tested per channel: if only one state was prepared, the other channel goes on with its signal
  // unequalised.
  if (SideChainEqEnabled && b.equalizer) {
    RunEqualizer(*b.equalizer, currentB, outB, n);
    currentB = outB;
  }
  if (envelope && ThreePhaseFiltering) {
    // Both channels' chain pieces on the stack: twice the room of one channel's.
    alignas(32) float chainA[2][kEnvelopeChunk];
    alignas(32) float chainB[2][kEnvelopeChunk];
    MFilter* sections = allPass.sections;
    MFilterState* memoriesA = a.allPass.sections;
    MFilterState* memoriesB = b.allPass.sections;
    for (int done = 0; done < n;) {
      const int m = n - done < kEnvelopeChunk ? n - done : kEnvelopeChunk;
      // The index is the chain's first section as well as its buffer: 1 runs sections 1, 3, 5, 7
      // and 0 runs 0, 2, 4, 6, in the same order as ProcessSamples.
      for (int chain = 1; chain >= 0; --chain) {
        float* pieceA = chainA[chain];
        float* pieceB = chainB[chain];
        MFilterProcessSamplesFloatPairKept(sections[chain], pairRows.allPass[chain], memoriesA[chain], memoriesB[chain],
                                           currentA + done, currentB + done, pieceA, pieceB, m);
        for (int k = chain + 2; k < 8; k += 2)
          MFilterProcessSamplesFloatPairKept(sections[k], pairRows.allPass[k], memoriesA[k], memoriesB[k], pieceA,
                                             pieceB, pieceA, pieceB, m);
      }
      // Written only after both chains have read this piece, since currentA may be outA. Element 0
      // holds the even chain, matching a in ProcessSamples.
      CombinePhases(chainA[0], chainA[1], outA + done, m);
      CombinePhases(chainB[0], chainB[1], outB + done, m);
      done += m;
    }
    currentA = outA;
    currentB = outB;
  }
  ApplyGain(currentA, outA, n);
  ApplyGain(currentB, outB, n);
}
