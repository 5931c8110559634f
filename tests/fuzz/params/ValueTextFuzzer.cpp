// Outside text through every value reader: preset and settings attributes (ParseString,
// Store), typed and host texts (SetText_, ParseRatioText, ParseParameterValueText). The
// first byte picks the value type, the rest is the text (UTF-8). After any text the number
// must lie within the range and every text and ratio must come out without failing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/MEncoding.h"
#include "params/MParameter.h"
#include "params/MParameterBool.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValueList.h"
#include "params/MValueNumberTypes.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

namespace {

// The closing nullptr is not counted as an entry: case 10 in Make passes a count of 3, so a name
// added here also needs that number raised.
const char* const kNames[] = {"Robust", "Spectrum", "Loudest frequency", nullptr};

// Builds a value by default construction and then fills in its fields, for types whose range is a
// plain pair of members. OnRangeChanged comes last, so that it sees both new bounds and the
// format.
template <class V>
std::unique_ptr<V> Ranged(double minimum, double maximum, const char* format) {
  auto value = std::make_unique<V>();
  // Bounds travel as double and are cast to the type's own storage. The widest pair used, -5e15
  // and 5e15, lies below 2^53 (about 9.007e15), so it reaches long long exactly.
  value->m_Minimum = static_cast<decltype(value->m_Minimum)>(minimum);
  value->m_Maximum = static_cast<decltype(value->m_Maximum)>(maximum);
  value->m_Format = format;
  value->OnRangeChanged();
  return value;
}

// Maps the first input byte to a value type by remainder, so each byte is valid: 34 selects case 0
// again and 255 selects case 17 (255 - 7 * 34). A new case needs the modulus raised too, which
// changes the type that bytes from 34 up select in saved inputs.
std::unique_ptr<MValue> Make(unsigned kind) {
  switch (kind % 34) {
    case 0: return Ranged<MValueInt>(0, 100, "");
    case 1: return Ranged<MValueInt>(-1000, 1000, "{0} Hz");
    case 2: return Ranged<MValueDouble>(-24, 24, "");
    case 3: return Ranged<MValueDouble>(-24, 24, "{+0.2} dB");
    case 4: return Ranged<MValueFloat>(0, 1, "{0.1}%");
    case 5: return Ranged<MValueBoolean>(0, 1, "");
    case 6: return Ranged<MValueNumber<long long, long long, 1, 0>>(-5e15, 5e15, "{0} samples");
    case 7: return Ranged<MValueNumber<short, int, 1, 0>>(-300, 300, "{0}x");
    case 8:
      return std::make_unique<MValueMinOffT<MValueScaleLogT<MValueNumber<double, double, 0, 1>>>>(
          MTypeStorage<double, double>(1000.0), 20.0, 20000.0);
    case 9: return Ranged<MValueScalePowerT<MValueDouble, 4>>(0, 10, "");
    case 10: {
      auto list = std::make_unique<MValueStaticStringList>();
      list->SetTable(kNames, 3);
      return list;
    }
    case 11: return Ranged<MValueIntPow2>(6, 14, "");
    case 12: return std::make_unique<MValueGain>(MTypeStorage<double, double>(0.0), -24.0, 24.0);
    case 13: return std::make_unique<MValueVolume>();
    case 14: return std::make_unique<MValueVolumeSqr>();
    case 15: return std::make_unique<MValuePercents>();
    case 16: return std::make_unique<MValuePercentsF>();
    case 17: return std::make_unique<MValueRatioT<20>>(MTypeStorage<double, double>(1.0), 0.0, 20.0);
    case 18: return std::make_unique<MValueTimeMS>(MTypeStorage<double, double>(0.0), 0.0, 2.0);
    case 19: return std::make_unique<MValueMinAutoT<MValueScalePowerT<MValueTimeMS, 4>>>(MTypeStorage<double, double>(0.0));
    case 20: return std::make_unique<MValueScaleLogT<MValueFrequencyLinear>>(MTypeStorage<double, double>(440.0), 20.0, 20000.0);
    case 21: return std::make_unique<MValueFrequencyLog>();
    case 22: return std::make_unique<MValuePitch>();
    case 23: return std::make_unique<MValuePanorama>();
    case 24: return std::make_unique<MValueWidening>();
    case 25: return std::make_unique<MValueDegrees01>();
    case 26: return std::make_unique<MValueSignalGeneratorShape>();
    case 27: return std::make_unique<MValuePercentsRough>();
    case 28: return std::make_unique<MValuePercentsWithSign>(MTypeStorage<double, double>(0.0), -1.0, 1.0);
    case 29: return std::make_unique<MValueIntSigned>(MTypeStorage<int, int>(0), -8, 8);
    case 30: return std::make_unique<MValueDouble4Signed>();
    case 31: return std::make_unique<MValueScalePowerT<MValueMinOffT<MValueTempo>, 4>>(MTypeStorage<double, double>(10.0), 10.0, 3200.0);
    // The full int range: its width, 4294967295, does not fit an int. The minimum is written as a
    // subtraction because 2147483648 is no int literal.
    case 32: return std::make_unique<MValueIntPlus1>(MTypeStorage<int, int>(0), -2147483647 - 1, 2147483647);
    // Reached by remainder 33 alone.
    default: return std::make_unique<MValueDouble2>();
  }
}

// The number of a value, for the range check.
bool InRange(MValue& value) {
  // NaN fails both comparisons, so it counts as out of range.
  const double ratio = value.GetRatio();
  return ratio >= 0 && ratio <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The type byte must exist; an input of one byte goes on with an empty text.
  if (size == 0) return 0;
  MBuffer input;
  input.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  const MStringT<60> text = MEncoding::UTF8Codec::Decode(input);

  std::unique_ptr<MValue> value = Make(data[0]);
  // No EnsureRange follows, so parsing must itself leave the number in range. No try block
  // surrounds these calls either: an exception that escapes ends the run as a failure.
  value->ParseString(text);
  if (!InRange(*value)) std::abort();
  (void)value->GetString();
  (void)value->GetText();
  value->SetText_(text);
  // Typed text, unlike the parsed attribute above, is clamped in a separate step before the check.
  value->EnsureRange();
  if (!InRange(*value)) std::abort();
  // Only NaN is refused here. A ratio outside 0..1 goes on unchanged to GetRatioText and SetRatio,
  // and the check after SetRatio demands that the value still ends in range.
  const double ratio = value->ParseRatioText(text);
  if (std::isnan(ratio)) std::abort();
  (void)value->GetRatioText(ratio);
  value->SetRatio(ratio);
  if (!InRange(*value)) std::abort();

  // The same text as a stored attribute.
  MXmlItem item("settings");
  item.SetAttribute("value", MVariant(text));
  MXmlStore load(0, &item);
  // Loads into the same object, so an attribute that changes nothing leaves the number set by
  // SetRatio, which must pass the check as well.
  value->Store(load);
  if (!InRange(*value)) std::abort();
  MXmlStoreSave save("settings");
  value->Store(save);

  // These two parses have no result to compare; they only have to return for any text.
  MParameter parameter;
  (void)parameter.ParseParameterValueText(text);
  MParameterBool toggle;
  (void)toggle.ParseParameterValueText(text);

  // The text as a stored double parameter attribute (read as a number, clamped).
  MParameterGain gain;
  gain.SetD(nullptr, "Gain", "Gain", "");
  MXmlItem state("state");
  state.SetAttribute("#Gain", MVariant(text));
  MXmlStore loadState(MXmlStore::kNewParameterIDs, &state);
  gain.Store(loadState, 0);
  // Negated so that a NaN aborts too, where testing for less than -24 or more than 24 would let it
  // through.
  if (!(gain.GetEdited() >= -24 && gain.GetEdited() <= 24)) std::abort();
  return 0;
}
