#pragma once
// The keyword arrays of the enumerations that settings trees, presets, GUI definitions,
// styles and the styled-text mark-up store as text. The keyword texts are part of those
// file formats: never change one, only append.
//
// Each enumeration E has here, in namespace MKeywords under its own qualified name:
//   E::Names            its keywords in value order (value 0 first)
//   E::ParseString(t)   the value of a text, ignoring letter case; E::Fallback for an
//                       empty or unknown text (never fails)
//   E::GetText(v)       the keyword of a value; a value out of range gives Names[0]
// The enumerations themselves belong to the subsystems that use them, which take their
// keywords from here; the arrays are gathered in one place because they share the
// resolver instances of their keyword counts.
//
// Threads: everything here is constant after the first lookup; any thread may call it.
#include "kernel/MKeywordResolver.h"
#include "kernel/MString.h"

#define MKEYWORD_ENUMERATION(Type, Count, FallbackValue)                                 \
  struct Type {                                                                          \
    static constexpr int KeywordCount = Count;                                           \
    static constexpr int Fallback = FallbackValue;                                       \
    static const char* const Names[Count];                                               \
    static int ParseString(const MStringT<60>& text);                                    \
    static const char* GetText(int value) { return MKeywordText(Names, value); }          \
  }

namespace MKeywords {

MKEYWORD_ENUMERATION(MEnvelopeSmoothingType, 2, 0);
MKEYWORD_ENUMERATION(MLFOEnvelopeMode, 2, 0);
MKEYWORD_ENUMERATION(MModulationProcessorDomain, 2, 0);
MKEYWORD_ENUMERATION(MOscillatorMode, 2, 0);
MKEYWORD_ENUMERATION(MCheckBoxState, 3, 0);
MKEYWORD_ENUMERATION(MColorizationBrightnessAlgorithm, 3, 0);
MKEYWORD_ENUMERATION(MCustomTextLayout, 3, 0);
MKEYWORD_ENUMERATION(MDynamicBandEqMode, 3, 0);
MKEYWORD_ENUMERATION(MDynamicBandEqShape, 3, 0);
MKEYWORD_ENUMERATION(MHorizontalObjectLayout, 3, 0);
MKEYWORD_ENUMERATION(MLFORandomMode, 3, 0);
MKEYWORD_ENUMERATION(MPitchDetectionMode, 3, 0);
MKEYWORD_ENUMERATION(MVelocityOffBy, 3, 0);
MKEYWORD_ENUMERATION(MVerticalObjectLayout, 3, 0);
MKEYWORD_ENUMERATION(MCaptionType, 4, 0);
MKEYWORD_ENUMERATION(MControlInversionAlgorithm, 4, 0);
MKEYWORD_ENUMERATION(MLFOFollowerMode, 4, 0);
MKEYWORD_ENUMERATION(MLFOTransientMode, 4, 0);
MKEYWORD_ENUMERATION(MSpectralAnalyzerChannelMode, 4, 0);
MKEYWORD_ENUMERATION(MBitmapFill, 5, 0);
MKEYWORD_ENUMERATION(MLFOEnvelopeAction, 7, 0);
MKEYWORD_ENUMERATION(MADSRTempoSync, 8, 0);
MKEYWORD_ENUMERATION(MCrossoverGeneralizedType, 8, 0);
MKEYWORD_ENUMERATION(MGradientType, 8, 0);
MKEYWORD_ENUMERATION(MStdFont, 8, 0);
MKEYWORD_ENUMERATION(MSignalWindowType, 9, 0);
MKEYWORD_ENUMERATION(MFilterType, 10, 0);
MKEYWORD_ENUMERATION(MMultiParameterValueMode, 10, 0);
MKEYWORD_ENUMERATION(MCornerType, 11, 0);
MKEYWORD_ENUMERATION(MHighPassType, 12, 0);
MKEYWORD_ENUMERATION(MLowPassType, 12, 0);
MKEYWORD_ENUMERATION(MChannelMode, 13, 0);
MKEYWORD_ENUMERATION(MEnvelopeItemType, 13, 0);
MKEYWORD_ENUMERATION(MMultiParameterPanelType, 19, 0);
MKEYWORD_ENUMERATION(MTempoSync, 25, 0);
MKEYWORD_ENUMERATION(MMultiParameterEditorMode, 33, 0);
namespace MOscillator {
MKEYWORD_ENUMERATION(MHarmonicDetectionMode, 3, 0);
}  // namespace MOscillator
namespace MDynamicsProcessorFollower {
namespace MReleaseTimeProcessor {
MKEYWORD_ENUMERATION(Mode, 6, 0);
}  // namespace MReleaseTimeProcessor
}  // namespace MDynamicsProcessorFollower
namespace MSeedcloudProcessor {
MKEYWORD_ENUMERATION(MPitchRandomMode, 7, 0);
}  // namespace MSeedcloudProcessor
namespace MThread {
MKEYWORD_ENUMERATION(Priority, 7, 0);
}  // namespace MThread
namespace MDynamicsProcessorFollower {
namespace MAttackReleaseProcessor {
MKEYWORD_ENUMERATION(Mode, 8, 0);
}  // namespace MAttackReleaseProcessor
}  // namespace MDynamicsProcessorFollower
namespace MAudioPlugin {
namespace MMultiParameter {
namespace MValueModeExpression {
MKEYWORD_ENUMERATION(MTextConvertor, 10, 0);
}  // namespace MValueModeExpression
}  // namespace MMultiParameter
}  // namespace MAudioPlugin
namespace MAudioPluginMB {
MKEYWORD_ENUMERATION(MCrossoverType, 14, 0);
}  // namespace MAudioPluginMB
namespace MDynamicEqProcessorFilters {
MKEYWORD_ENUMERATION(FilterType, 15, 0);
}  // namespace MDynamicEqProcessorFilters

// Two fallbacks for three enumerations. The ParseString of MHorizontalObjectLayout,
// MVerticalObjectLayout and MThread::Priority keeps the fallback 0 ("Left", "Top", "Idle")
// that every table here has, so all readers that already go through it keep their
// results. GUI definitions (their value elements) and the styled-text mark-up (object and
// table-cell attributes) read an unknown or empty text as the middle value ("Center") and
// the normal priority instead; those readers, and only they, call
// MParseKeywordOr<E::Names>(text, fallback) with the constants below, which share the
// enumeration's resolver.
inline constexpr int kDefinitionObjectLayoutFallback = 1;  // "Center"
inline constexpr int kDefinitionPriorityFallback = 3;      // "Normal"

// The target of a control placed in a corner layout: values 0 to 3 the corners, 4 to 7 the
// sides "left", "top", "right", "bottom".
namespace MLayoutCorner {
extern const char* const TargetNames[8];
// The value of the required attribute "target"; an unknown text throws MException
// "Invalid target for corner layout." (code 0).
int ResolveTarget(const MStringT<60>& text);
}  // namespace MLayoutCorner

}  // namespace MKeywords

#undef MKEYWORD_ENUMERATION
