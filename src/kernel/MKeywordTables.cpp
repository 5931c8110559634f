#include "kernel/MKeywordTables.h"

#include <initializer_list>

#include "kernel/MException.h"

// A wrong number of keywords would leave null entries or fail to compile far from the
// cause; the assertion names the enumeration.
#define MKEYWORD_NAMES(Type, ...)                                                              \
  static_assert(std::initializer_list<const char*>{__VA_ARGS__}.size() == Type::KeywordCount, \
                #Type);                                                                        \
  const char* const Type::Names[Type::KeywordCount] = {__VA_ARGS__};                           \
  int Type::ParseString(const MStringT<60>& text) { return MParseKeyword<Type::Names, Type::Fallback>(text); }

namespace MKeywords {

MKEYWORD_NAMES(MEnvelopeSmoothingType, "Mode 1", "Mode 2")
MKEYWORD_NAMES(MLFOEnvelopeMode, "MIDI", "Audio")
MKEYWORD_NAMES(MModulationProcessorDomain, "Off", "Linear frequency")
MKEYWORD_NAMES(MOscillatorMode, "Normal", "Harmonics")
MKEYWORD_NAMES(MCheckBoxState, "off", "on", "grayed")
MKEYWORD_NAMES(MColorizationBrightnessAlgorithm, "Full brightness", "Linear brightness", "Brightness only saturated")
MKEYWORD_NAMES(MCustomTextLayout, "Left", "Center", "Right")
MKEYWORD_NAMES(MDynamicBandEqMode, "Filtered compensated", "Filtered", "Entire spectrum")
MKEYWORD_NAMES(MDynamicBandEqShape, "Linear", "Squared", "Logarithmic")
MKEYWORD_NAMES(MHorizontalObjectLayout, "Left", "Center", "Right")
MKEYWORD_NAMES(MLFORandomMode, "Smooth", "Steps", "Change on MIDI note")
MKEYWORD_NAMES(MOscillator::MHarmonicDetectionMode, "Quick", "Accurate by detection", "Accurate by pitch")
MKEYWORD_NAMES(MPitchDetectionMode, "Robust", "Spectrum", "Loudest frequency")
MKEYWORD_NAMES(MVelocityOffBy, "Note-on velocity", "Constant", "Length")
MKEYWORD_NAMES(MVerticalObjectLayout, "Top", "Center", "Bottom")
MKEYWORD_NAMES(MCaptionType, "none", "small", "normal", "large")
MKEYWORD_NAMES(MControlInversionAlgorithm, "Not inverted", "Inverted", "By the parent", "Automatic")
MKEYWORD_NAMES(MLFOFollowerMode, "Linear", "Squared", "Logarithmic", "Direct")
MKEYWORD_NAMES(MLFOTransientMode, "Enhanced", "Basic", "Enhanced (attack only)", "Basic (attack only)")
MKEYWORD_NAMES(MSpectralAnalyzerChannelMode, "Left", "Right", "Mix", "Left and right")
MKEYWORD_NAMES(MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode, "Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto")
MKEYWORD_NAMES(MSeedcloudProcessor::MPitchRandomMode, "Any pitch (no sequencer)", "Random (limited)", "Lowest (limited)", "Highest (limited)", "Random (unlimited)", "Lowest (unlimited)", "Highest (unlimited)")
MKEYWORD_NAMES(MBitmapFill, "Stretch", "HPattern", "VPattern", "Pattern", "Disabled")
MKEYWORD_NAMES(MLFOEnvelopeAction, "Start single", "Start", "Start forced", "Start legato", "Stop single", "Stop", "Ignore")
MKEYWORD_NAMES(MThread::Priority, "Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical")
MKEYWORD_NAMES(MADSRTempoSync, "Off", "Straight", "Straight & Triplets (4)", "Straight & Triplets (8)", "Straight & Triplets (16)", "1/16", "1/8", "1/4")
MKEYWORD_NAMES(MCrossoverGeneralizedType, "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct")
MKEYWORD_NAMES(MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode, "Slowest", "Slow", "Medium", "Fast", "Fastest", "Extreme", "Custom", "Custom (logarithmic)")
MKEYWORD_NAMES(MGradientType, "Vertical", "Vertical inverted", "Vertical double", "Vertical double inverted", "Horizontal", "Horizontal inverted", "Horizontal double", "Horizontal double inverted")
MKEYWORD_NAMES(MStdFont, "normal", "bold", "italic", "small", "large1", "large2", "large3", "large4")
MKEYWORD_NAMES(MSignalWindowType, "Rectangular", "Hamming", "Hann", "Blackman", "Cosine", "Lanczos", "Bartlett", "Gauss", "Kaiser")
MKEYWORD_NAMES(MAudioPlugin::MMultiParameter::MValueModeExpression::MTextConvertor, "", "percents", "volume", "panorama", "time", "phase", "frequency", "note", "cents", "noteandcents")
MKEYWORD_NAMES(MFilterType, "Peak", "PeakAnalog", "LowShelf", "HighShelf", "LowPass", "HighPass", "LowPass6", "HighPass6", "BandPass", "Notch")
MKEYWORD_NAMES(MMultiParameterValueMode, "Percents", "Percents (-100% to 100%)", "By first parameter", "By bank name", "By bank names with percents", "By bank name interpolated", "By bank name interpolated log", "By bank number", "By bank number and name", "Expression")
MKEYWORD_NAMES(MCornerType, "Normal", "Round", "Round exterior", "Round left line", "Round right line", "Round left & right line", "Round top line", "Round bottom line", "Round top & bottom line", "Triangle", "Triangle exterior")
MKEYWORD_NAMES(MHighPassType, "Off", "HP 6", "HP 12", "HP 24", "HP 36", "HP 48", "HP 60", "HP 72", "HP 84", "HP 96", "HP 108", "HP 120")
MKEYWORD_NAMES(MLowPassType, "Off", "LP 6", "LP 12", "LP 24", "LP 36", "LP 48", "LP 60", "LP 72", "LP 84", "LP 96", "LP 108", "LP 120")
MKEYWORD_NAMES(MChannelMode, "Left + Right", "Left", "Right", "Mono", "Stereo", "Mono + Stereo", "Left + Right (neg)", "Left & zero Right", "Right & zero Left", "Mono & zero Stereo", "Stereo & zero Mono", "Surround", "Ambisonics")
MKEYWORD_NAMES(MEnvelopeItemType, "Mode 1", "Mode 2", "Mode 3", "Free 1", "Double 1", "Double 2", "Smooth 1", "Smooth 2", "Stairs", "Pulses", "Saw", "Triangles", "Sines")
MKEYWORD_NAMES(MAudioPluginMB::MCrossoverType, "Analog", "Analog LP", "Linear-phase", "Hybrid", "Level", "Panorama", "Mid/Side", "Parallel", "Spectrum", "Tonal/Transient", "Serial", "Reserved 2", "Reserved 3", "Reserved 4")
MKEYWORD_NAMES(MDynamicEqProcessorFilters::FilterType, "Peak", "PeakAnalog", "BandShelfHO", "BandShelfOrderHO", "LowShelfHO", "HighShelfHO", "LowShelf", "HighShelf", "LowSlope", "HighSlope", "BandPass", "Notch", "LowPass", "HighPass", "AllPass")
MKEYWORD_NAMES(MMultiParameterPanelType, "Panel 1", "Panel 2", "Panel 3", "Panel no title", "Control 1", "Control 2", "Control 3", "Control no title", "Display 1", "Display 2", "Display 3", "Display no title", "Edit 1", "Edit 2", "Edit 3", "Edit no title", "Color", "Rectangle", "None")
MKEYWORD_NAMES(MTempoSync, "Off", "32", "32 T", "16", "16 T", "8", "8 T", "4", "4 T", "2", "2 T", "1", "1 T", "1/2", "1/2 T", "1/4", "1/4 T", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64", "1/64 T")
MKEYWORD_NAMES(MMultiParameterEditorMode, "Normal", "Big", "Button", "Button (label next to it)", "Button (label aligned)", "Slider", "Slider (label next to it)", "Slider (label aligned)", "Check-box", "Check-boxes", "Check-boxes horiz", "Check-boxes horiz below", "Switcher", "Switcher (no arrows)", "Selector", "Selector (big)", "Title button", "Title enable button", "XY-pad 1", "XY-pad 2", "XY-pad 3", "XY-pad 4", "Spacer", "Delimiter", "Meter up horizontal", "Meter down horizontal", "Meter up", "Meter down", "Bars start", "Bars start horizontal", "Bars end", "Order", "Order big")

const char* const MLayoutCorner::TargetNames[8] = {"corner0", "corner1", "corner2", "corner3", "left", "top", "right", "bottom"};

int MLayoutCorner::ResolveTarget(const MStringT<60>& text) {
  static MKeywordResolver<8, 2, int> TargetResolver(TargetNames);
  int target = TargetResolver.Get(text);
  if (target < 0) throw MException("", "Invalid target for corner layout.", 0);
  return target;
}

}  // namespace MKeywords
