// The selection of a saturation stage's block and lane kernels; compiled once per variant (see
// MKernelDispatch.h). It only takes the kernels' addresses: their curve sources instantiate them.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MSaturationKernels.h"


namespace GLARVEX_KERNEL_NS {
namespace {

// Turns run-time switches into template arguments, so the returned kernel has no curve or switch
// left to test per block. Processor and ProcessShapeAA must name the same curve; nothing here
// checks the pair, and a mismatch would change the sound when anti-aliasing is toggled.
template <typename Processor, MSaturationAAFn ProcessShapeAA>
MSaturationProcessSamplesFn SelectSaturationKernel(char antialiased, char linear, char fold) {
  // Tested first because the anti-aliased kernel takes no A or B: switches (1, 1, 1) and (1, 0, 0)
  // return the same pointer.
  if (antialiased) return &GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesAAT)<ProcessShapeAA>;
  // Any nonzero char counts as set, so linear = 2, fold = 0 gives <1, 0>, just as linear = 1 does.
  if (linear) {
    return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<1, 1, Processor>
                : &GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<1, 0, Processor>;
  }
  return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<0, 1, Processor>
              : &GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<0, 0, Processor>;
}

// Maps the switches to A and B as the plain branch of SelectSaturationKernel does; the two must
// stay in step or a lane and a block of the same stage would follow different rules. There is no
// anti-aliased choice, since a lane kernel receives no state in which to keep a previous input and
// integral.
template <typename Processor>
MSaturationProcessLanesFn SelectSaturationLanes(char linear, char fold) {
  if (linear) {
    return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<1, 1, Processor>
                : &GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<1, 0, Processor>;
  }
  return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<0, 1, Processor>
              : &GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<0, 0, Processor>;
}

// Same switch mapping as the lanes. Mix and even amounts play no part in the choice: they reach
// the returned kernel as arrays when it is called.
template <typename Processor>
MSaturationProcessRampFn SelectSaturationRamp(char linear, char fold) {
  if (linear) {
    return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<1, 1, Processor>
                : &GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<1, 0, Processor>;
  }
  return fold ? &GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<0, 1, Processor>
              : &GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<0, 0, Processor>;
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

// Defined outside the variant's namespace, hence the using directive that brings the selectors
// into reach. The switch pairs each code with its processor and its anti-aliased function; a new
// curve needs a case here and in the two getters below, or one getter returns null where another
// returns a kernel.
MSaturationProcessSamplesFn GLARVEX_KERNEL_ENTRY(MGetSaturationProcessSamplesFn)(char antialiased, char linear,
                                                                                 char fold, int shape) {
  using namespace GLARVEX_KERNEL_NS;
  switch (shape) {
    case MSaturationMode::Soft1:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Soft1), &MSaturationBase::ProcessSoft1AA>(
          antialiased, linear, fold);
    case MSaturationMode::Soft2:
    // The code alone does not turn folding on: Folder1 with fold = 0 returns the very pointer that
    // Soft2 with fold = 0 does.
    case MSaturationMode::Folder1:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Soft2), &MSaturationBase::ProcessSoft2AA>(
          antialiased, linear, fold);
    case MSaturationMode::Soft3:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Soft3), &MSaturationBase::ProcessSoft3AA>(
          antialiased, linear, fold);
    case MSaturationMode::Soft4:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Soft4), &MSaturationBase::ProcessSoft4AA>(
          antialiased, linear, fold);
    case MSaturationMode::Clip1:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Clip1), &MSaturationBase::ProcessClip1AA>(
          antialiased, linear, fold);
    case MSaturationMode::Clip2:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Clip2), &MSaturationBase::ProcessClip2AA>(
          antialiased, linear, fold);
    case MSaturationMode::Clip3:
    // Shares Clip3's kernels, so the caller has to pass fold = 1 to get a folded curve.
    case MSaturationMode::Folder2:
      return SelectSaturationKernel<GLARVEX_SATURATION_PROCESSOR(Clip3), &MSaturationBase::ProcessClip3AA>(
          antialiased, linear, fold);
    default:
      // Codes outside 0..8.
      return nullptr;
  }
}

// Code-to-processor pairs must match those of the block getter. For example (1, 0, Soft3) gives
// the <1, 0> lane kernel of Soft3's processor, the partner of the block kernel for (0, 1, 0,
// Soft3).
MSaturationProcessLanesFn GLARVEX_KERNEL_ENTRY(MGetSaturationProcessLanesFn)(char linear, char fold, int shape) {
  using namespace GLARVEX_KERNEL_NS;
  switch (shape) {
    case MSaturationMode::Soft1: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Soft1)>(linear, fold);
    case MSaturationMode::Soft2:
    case MSaturationMode::Folder1: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Soft2)>(linear, fold);
    case MSaturationMode::Soft3: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Soft3)>(linear, fold);
    case MSaturationMode::Soft4: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Soft4)>(linear, fold);
    case MSaturationMode::Clip1: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Clip1)>(linear, fold);
    case MSaturationMode::Clip2: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Clip2)>(linear, fold);
    case MSaturationMode::Clip3:
    case MSaturationMode::Folder2: return SelectSaturationLanes<GLARVEX_SATURATION_PROCESSOR(Clip3)>(linear, fold);
    // The caller has to test for null before calling through the pointer.
    default: return nullptr;
  }
}

// Accepts the same codes as the lane getter, so a stage that gets a lane kernel for a code also
// gets a ramp kernel for it.
MSaturationProcessRampFn GLARVEX_KERNEL_ENTRY(MGetSaturationProcessRampFn)(char linear, char fold, int shape) {
  using namespace GLARVEX_KERNEL_NS;
  switch (shape) {
    case MSaturationMode::Soft1: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Soft1)>(linear, fold);
    case MSaturationMode::Soft2:
    case MSaturationMode::Folder1: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Soft2)>(linear, fold);
    case MSaturationMode::Soft3: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Soft3)>(linear, fold);
    case MSaturationMode::Soft4: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Soft4)>(linear, fold);
    case MSaturationMode::Clip1: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Clip1)>(linear, fold);
    case MSaturationMode::Clip2: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Clip2)>(linear, fold);
    case MSaturationMode::Clip3:
    case MSaturationMode::Folder2: return SelectSaturationRamp<GLARVEX_SATURATION_PROCESSOR(Clip3)>(linear, fold);
    default: return nullptr;
  }
}
