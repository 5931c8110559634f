#pragma once
// MValue: every editable number of the framework (a parameter's value, a number of an
// XML-defined control, a field of a settings dialog) is held by a value object that owns
// the number's range, default, steps and text forms and converts between
//   the value in its own unit (an integer, seconds, a gain, an exponent),
//   the ratio 0..1 that knobs, the host's normalised parameter and modulation speak, and
//   texts: the display text, the storage text settings keep, and typed input.
//
// MValue is the interface with neutral behaviour; MValueNumber<T, S, a, b> is the numeric
// template nearly every value type derives from:
//   T  the number's type (also of range, steps and default)
//   S  the type numbers are handed in and out as (MTypeStorage<T, S>)
//   a  1 for the integral instances, 0 for the floating ones
//   b  1 makes Increase step the ratio instead of the number
// Instances: <int, int, 1, 0>, <char, char, 1, 0> (on/off numbers), <double, double, 0, 0>,
// <double, double, 0, 1> (linear frequencies), <float, double, 0, 0>, and the GUI loader's
// <long long, long long, 1, 0> and <short, int, 1, 0>.
//
// The ratio has two hooks, ConvertRatio (fraction of the range -> ratio) and
// ConvertRatioBack (ratio -> fraction), the identity here; the scale decorators
// (MValueScale.h) put a curve there.
//
// Outside text (typed by the user, read from presets and host strings) never makes a value
// throw: unreadable numbers read as 0 and are clamped, a text that does not fit the format
// is refused. Only a format that ends inside a placeholder throws (MStringFormatter's
// error), and formats come from the program's own definitions.
//
// Threads: values take no locks. Whoever shares one between threads (the engine between
// editor and audio code) provides the exclusion; the changed flag is a plain bool.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "dsp/kernels/MArrayKernels.h"
#include "gui/core/MContent.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MChar.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringScanner.h"
#include "params/MTypeStorage.h"

class MEditTextDialog;

class MValue : public MStorable {
 public:
  // Name "value", no companion object, no available values.
  MValue() { m_Identifier = MStringAndHashT<24>("value"); }
  MValue(const MValue&) = delete;
  MValue& operator=(const MValue&) = delete;
  // Deletes the companion object when the value owns it.
  ~MValue() override;

  // ---- Storage (MStorable) ----------------------------------------------------------------
  // The storage text; here the display text.
  MStringT<60> GetString() const override { return GetText(); }
  // Reads a storage text (never throws on bad text), then clamps.
  void ParseString(const MStringT<60>& text) override {
    SetText_(text);
    EnsureRange();
  }
  // Restores the default; true when the number changed.
  bool SetDefault() override = 0;
  bool IsDefault() const override { return false; }
  // Writes the storage text as a String attribute named by the identifier unless at the
  // default; reads it back (a missing attribute restores the default); then clamps.
  void Store(MXmlStore& store) override;
  // Definition attributes of XML-defined values: "id" becomes the identifier.
  virtual void LoadDefinition(MXmlItem& item);

  // ---- Texts ------------------------------------------------------------------------------
  // The characters a text entry of this value accepts (a shared constant object).
  virtual const MCharFilter::Interface* GetCharFilter() const { return &MCharFilter::All; }
  virtual MStringT<60> GetText() const { return GetText_(); }
  // The display text of the current value.
  virtual MStringT<60> GetText_() const = 0;
  virtual MContent GetContent() const { return MContent(GetText(), MContent::kValueOptions); }
  // Reads typed text; true when the number changed. Refused text changes nothing.
  virtual bool SetText_(const MStringT<60>& text) = 0;
  // [main-thread] Lets the value add panels to the text-entry dialog; nothing here.
  virtual void CustomizeTextEditor(MEditTextDialog&) {}

  // ---- Editing ----------------------------------------------------------------------------
  // Clamps the number into the range.
  virtual void EnsureRange() = 0;
  // Moves count steps, the step doubled per acceleration level; true when the number changed.
  virtual bool UpDown(int count, int acceleration) = 0;
  // Mouse-wheel steps; true when the number changed.
  virtual bool Increase(int amount) = 0;
  // Tempo-synced values take a tapped interval in seconds; false: not such a value.
  virtual bool SetTime(double) { return false; }

  // ---- Ratios -----------------------------------------------------------------------------
  // Fraction of the range -> control ratio, and back; the identity here.
  virtual double ConvertRatio(double fraction) const { return fraction; }
  virtual double ConvertRatioBack(double ratio) const { return ratio; }
  // [audio-thread, lock-free] ConvertRatioBack over an array, in place; nothing here.
  virtual void ConvertRatioBackArray(float*, int) const {}
  virtual void ConvertRatioBackArray(double*, int) const {}
  virtual double ValueToRatio(double) const { return 0; }
  virtual double GetRatio() const = 0;
  // The ratio a control draws (possibly snapped to visual steps).
  virtual double GetRatioVisual() const { return GetRatio(); }
  // True when the number changed.
  virtual bool SetRatio(double ratio) = 0;
  // The display text the value would have at the ratio.
  virtual MStringT<60> GetRatioText(double ratio) const = 0;
  virtual MContent GetRatioContent(double ratio) const {
    return MContent(GetRatioText(ratio), MContent::kValueOptions);
  }
  // The ratio of a typed text, 0 when it cannot be read; the value is not changed.
  virtual double ParseRatioText(const MStringT<60>& text) const = 0;
  // The ratio from which the value extends (bipolar controls draw from it).
  virtual double GetOrigin() const { return 0; }

  // ---- Available values (menus, stepping controls) ------------------------------------------
  virtual int GetAvailableValueCount() const = 0;
  // The content of entry i of GetAvailableValueCount entries spread evenly over the ratio.
  virtual MContent GetAvailableValueContent(int index) const { return GetRatioContent(AvailableValueRatio(index)); }
  virtual bool SetAvailableValue(int index) { return SetRatio(AvailableValueRatio(index)); }
  // 0: the menu chooses its layout.
  virtual int GetOptimalColumnCount() const { return 0; }

  // ---- Fields -----------------------------------------------------------------------------
  // An object that travels with the value; deleted by the value when owned.
  void SetCompanion(MTaggedObject* companion, bool owned);
  MTaggedObject* GetCompanion() const { return m_Companion; }

 private:
  // Before the flags, which then share one 8-byte slot.
  MTaggedObject* m_Companion = nullptr;
  bool m_CompanionOwned = false;

 public:
  // The value may be chosen from its list of available values (menus, click-stepping).
  bool m_AvailableValues = false;

 protected:
  // i / (count - 1), or 0 when there are fewer than two entries.
  double AvailableValueRatio(int index) const {
    int count = GetAvailableValueCount();
    return count < 2 ? 0.0 : static_cast<double>(index) / (count - 1);
  }
};

namespace MValuePrivate {
// The integer read of values: an optional "-", then decimal digits up to the first other
// character, wrapping in the width of T; no digit gives 0 ("", " 5", "+5", "abc" all 0).
template <class T>
T ReadInteger(const MStringT<60>& text) {
  if constexpr (sizeof(T) <= 4) {
    return static_cast<T>(text.GetInt32(10, nullptr));
  } else {
    const int length = text.GetLength();
    int i = length > 0 && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    uint64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + (text[i] - '0');
    return static_cast<T>(negative ? 0u - value : value);
  }
}
// True when the scanner's first part starts like an integer ("-" or a digit).
inline bool PartIsInteger(const MStringT<60>& part) {
  return part.GetLength() > 0 && (part[0] == '-' || (part[0] >= '0' && part[0] <= '9'));
}
// A double brought into T the way truncation does, held at T's ends and 0 for NaN, so no
// ratio or range, however wild, makes the conversion undefined.
template <class T>
T SaturatingTruncate(double x) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(x);
  } else {
    if (!(x == x)) return T(0);
    if (x <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (x >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(x);
  }
}
}  // namespace MValuePrivate

template <class T, class S, int a, int b>
class MValueNumber : public MValue {
 public:
  static constexpr bool kIntegral = a != 0;
  static constexpr bool kBoolean = std::is_same_v<T, char>;
  // Wide enough for any sum of two numbers, steps and counts.
  using Wide = std::conditional_t<kIntegral, long long, double>;

  // Range 0..1, value and default 0; integral: step 1, big step 10, available values;
  // floating: step 0.00025, big step 0.0025.
  MValueNumber() {
    m_Maximum = T(1);
    if constexpr (kIntegral) {
      m_Step = T(1);
      m_MaximumStep = T(10);
      m_AvailableValues = true;
    } else {
      m_Step = T(0.00025);
      m_MaximumStep = T(0.0025);
    }
  }
  // Over a copy of storage (so an outside number is edited in place) with a range: the
  // default is the storage's number, which is then clamped into the range (the changed
  // flag is set when that moves it, otherwise copied); steps follow the range.
  MValueNumber(const MTypeStorage<T, S>& storage, T minimum, T maximum) : m_Storage(storage) {
    m_Minimum = minimum;
    m_Maximum = maximum;
    m_Default = m_Storage.GetRaw();
    const bool changed = m_Storage.IsChanged();
    m_Storage.SetChanged(false);
    EnsureRange();
    if (!m_Storage.IsChanged()) m_Storage.SetChanged(changed);
    ComputeSteps();
    if constexpr (kBoolean) m_AvailableValues = static_cast<double>(maximum) - minimum < 33;
    else m_AvailableValues = kIntegral;
  }
  // Over storage with the range 0..1.
  explicit MValueNumber(const MTypeStorage<T, S>& storage) : MValueNumber(storage, T(0), T(1)) {}

  // ---- Storage ---------------------------------------------------------------------------
  // Integral: decimal; double: 10 significant digits ("1e-07"); float: 8 fixed decimals.
  MStringT<60> GetString() const override;
  // Writes the number without setting the changed flag, then clamps (which sets it only
  // when it clamps). On/off numbers: "" and texts starting with "0" are 0, others 1.
  void ParseString(const MStringT<60>& text) override;
  bool SetDefault() override;
  // Floating: within 1e-10; on/off: both zero or both non-zero.
  bool IsDefault() const override;
  // "id", "min", "max", "default", "value" (also the default when "default" is absent),
  // "format"; then OnRangeChanged, so the steps follow the range ("inc", "maxinc" unread).
  void LoadDefinition(MXmlItem& item) override;

  // ---- Texts -----------------------------------------------------------------------------
  const MCharFilter::Interface* GetCharFilter() const override {
    if constexpr (kIntegral) return &MCharFilter::Integer;
    else return &MCharFilter::Float;
  }
  // Plain: decimal or 4 decimals; with a format, the formatter given the number.
  MStringT<60> GetText_() const override {
    if constexpr (kIntegral) return FormatNumber(static_cast<long long>(m_Storage.GetRaw()));
    else return FormatNumber(static_cast<double>(m_Storage.GetRaw()));
  }
  // Plain: integer read or number parse of the whole text. With a format: the scanner's
  // first part, accepted only when the scanner ends with exactly one part.
  bool SetText_(const MStringT<60>& text) override;

  // ---- Editing ---------------------------------------------------------------------------
  void EnsureRange() override;
  bool UpDown(int count, int acceleration) override;
  bool Increase(int amount) override;

  // ---- Ratios ----------------------------------------------------------------------------
  // ConvertRatio of the fraction of the range, clamped to 0..1 (0/0 counts as 1).
  double ValueToRatio(double value) const override;
  // 0 for an empty range.
  double GetRatio() const override;
  // Floating: snapped to the visual steps when there are two or more.
  double GetRatioVisual() const override;
  bool SetRatio(double ratio) override;
  MStringT<60> GetRatioText(double ratio) const override { return NumberText(RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override;
  double GetOrigin() const override { return ConvertRatio(m_Origin); }
  // Integral: every number of the range; floating: none.
  int GetAvailableValueCount() const override;

  // ---- Range -----------------------------------------------------------------------------
  // After minimum or maximum changed: clamps, then sets step and big step from the span.
  virtual void OnRangeChanged();
  // minimum + span × ConvertRatioBack(ratio), integral instances rounded (truncating
  // after + 0.5). Not clamped.
  virtual double RatioToValue(double ratio) const;
  // [audio-thread, lock-free] The same over an array in place (integral instances are not
  // rounded here). Allocates nothing.
  virtual void RatioToValueArray(float* ratios, int count) const;
  virtual void RatioToValueArray(double* ratios, int count) const;

  // ---- Direct access for set-up code -------------------------------------------------------
  S GetValue() const { return m_Storage.Get(); }
  // Writes the number (changed flag set), without clamping.
  void SetValue(S value) { m_Storage.Set(value); }
  MTypeStorage<T, S>& GetStorage() { return m_Storage; }

  T m_Step = T(0);
  T m_MaximumStep = T(0);
  T m_Default = T(0);
  // 2 or more: GetRatioVisual snaps to that many positions (floating instances).
  int m_VisualSteps = 0;
  // A linear fraction of the range; GetOrigin reports it through ConvertRatio.
  double m_Origin = 0;
  // Empty, or a pattern with one placeholder for display and typed text ("{0.1} dB").
  MStringT<4> m_Format;
  // The range and the number last, where a parameter's processing value follows them: a
  // meter's update (clamp, edited and processing value) reads and writes 64 bytes in a row.
  T m_Minimum = T(0);
  T m_Maximum = T(1);
  MTypeStorage<T, S> m_Storage;

 protected:
  // The display text of a number (integral numbers given as double hold their integer).
  MStringT<60> NumberText(double number) const {
    if constexpr (kIntegral) return FormatNumber(MValuePrivate::SaturatingTruncate<long long>(number));
    else return FormatNumber(number);
  }
  // Plain: decimal (integers) or 4 decimals; with a format, the formatter's text.
  template <class N>
  MStringT<60> FormatNumber(N number) const;
  // Reads text as SetText_ does; false when the format refuses it.
  bool ReadText(const MStringT<60>& text, T& number) const;
  // Writes number (changed flag set), clamps; true when it differs from before.
  bool WriteAndClamp(T before, T number) {
    m_Storage.Set(number);
    EnsureRange();
    return m_Storage.GetRaw() != before;
  }
  // Moves the number by delta in wide arithmetic, held within the range before it is
  // narrowed (no wrap-around however far it moves).
  bool MoveBy(Wide delta);
  void ComputeSteps();
  double Span() const { return static_cast<double>(m_Maximum) - static_cast<double>(m_Minimum); }
};

// ---- MValueNumber members ----------------------------------------------------------------

template <class T, class S, int a, int b>
MStringT<60> MValueNumber<T, S, a, b>::GetString() const {
  MStringT<60> text;
  if constexpr (kIntegral) text.InitializeInt(static_cast<long long>(m_Storage.GetRaw()), 10, 0, MChar(' '));
  else text.InitializeFloat(static_cast<double>(m_Storage.GetRaw()), std::is_same_v<T, float> ? 8 : 10);
  return text;
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::ParseString(const MStringT<60>& text) {
  T number;
  if constexpr (kBoolean) number = (text.IsEmpty() || text[0] == '0') ? T(0) : T(1);
  else if constexpr (kIntegral) number = MValuePrivate::ReadInteger<T>(text);
  else number = static_cast<T>(text.GetDouble());
  m_Storage.SetQuietly(number);
  EnsureRange();
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::SetDefault() {
  return WriteAndClamp(m_Storage.GetRaw(), m_Default);
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::IsDefault() const {
  const T number = m_Storage.GetRaw();
  if constexpr (kBoolean) return (number != 0) == (m_Default != 0);
  else if constexpr (kIntegral) return number == m_Default;
  else return std::fabs(static_cast<double>(number) - static_cast<double>(m_Default)) < 1e-10;
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::LoadDefinition(MXmlItem& item) {
  MValue::LoadDefinition(item);
  auto read = [](const MVariant& variant) -> T {
    if constexpr (std::is_same_v<T, double>) return variant.GetDouble();
    else if constexpr (std::is_same_v<T, float>) return variant.GetFloat();
    else if constexpr (sizeof(T) == 8) return static_cast<T>(variant.GetInt64());
    else if constexpr (sizeof(T) == 4) return static_cast<T>(variant.GetInt32());
    else if constexpr (sizeof(T) == 2) return static_cast<T>(variant.GetInt16());
    else return static_cast<T>(variant.GetInt8());
  };
  if (item.HasAttribute("min")) m_Minimum = read(item.GetAttribute());
  if (item.HasAttribute("max")) m_Maximum = read(item.GetAttribute());
  const bool hasDefault = item.HasAttribute("default");
  if (hasDefault) {
    m_Default = read(item.GetAttribute());
    m_Storage.Set(m_Default);
  }
  if (item.HasAttribute("value")) {
    T number = read(item.GetAttribute());
    m_Storage.Set(number);
    if (!hasDefault) m_Default = number;
  }
  if (item.HasAttribute("format")) m_Format = item.GetAttribute().GetString();
  OnRangeChanged();
}

template <class T, class S, int a, int b>
template <class N>
MStringT<60> MValueNumber<T, S, a, b>::FormatNumber(N number) const {
  if (m_Format.IsEmpty()) {
    MStringT<60> text;
    if constexpr (std::is_integral_v<N>) text.InitializeInt(number, 10, 0, MChar(' '));
    else text.InitializeFloat(number, 4);
    return text;
  }
  MStringFormatter formatter{MStringT<60>(m_Format)};
  formatter.arg(number);
  return formatter.GetString();
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::ReadText(const MStringT<60>& text, T& number) const {
  if (m_Format.IsEmpty()) {
    if constexpr (kIntegral) number = MValuePrivate::ReadInteger<T>(text);
    else number = static_cast<T>(text.GetDouble());
    return true;
  }
  MStringScanner scanner(MStringT<60>(m_Format), text);
  if constexpr (sizeof(T) == 8 && kIntegral) {
    // The 64-bit scan always moves on; refuse a part without a number as the narrow ones do.
    if (scanner.GetPlaceholdersReached() < 1 || !MValuePrivate::PartIsInteger(scanner.GetPart(0))) return false;
    long long read = 0;
    scanner.arg(read);
    number = static_cast<T>(read);
  } else if constexpr (std::is_same_v<T, float>) {
    float read = 0;
    scanner.arg(read);
    number = read;
  } else {
    T read = T(0);
    scanner.arg(read);
    number = read;
  }
  return scanner.GetPlaceholdersReached() == 1;
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::SetText_(const MStringT<60>& text) {
  T number;
  if (!ReadText(text, number)) return false;
  return WriteAndClamp(m_Storage.GetRaw(), number);
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::EnsureRange() {
  T number = m_Storage.GetRaw();
  bool clamped = false;
  if (number > m_Maximum) {
    number = m_Maximum;
    clamped = true;
  }
  if (!(number >= m_Minimum)) {  // floating: NaN becomes the minimum
    number = m_Minimum;
    clamped = true;
  }
  if (clamped) m_Storage.Set(number);
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::MoveBy(Wide delta) {
  const T before = m_Storage.GetRaw();
  Wide moved = static_cast<Wide>(before) + delta;
  if (moved > static_cast<Wide>(m_Maximum)) moved = static_cast<Wide>(m_Maximum);
  if (!(moved >= static_cast<Wide>(m_Minimum))) moved = static_cast<Wide>(m_Minimum);
  return WriteAndClamp(before, static_cast<T>(moved));
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::UpDown(int count, int acceleration) {
  Wide step;
  if constexpr (kIntegral) {
    // Shifted as a 64-bit number; beyond 40 levels every step is the big step anyway.
    int shift = acceleration < 0 ? 0 : (acceleration > 40 ? 40 : acceleration);
    step = static_cast<Wide>(m_Step) << shift;
  } else {
    step = std::ldexp(static_cast<double>(m_Step), acceleration);
  }
  if (step > static_cast<Wide>(m_MaximumStep)) step = static_cast<Wide>(m_MaximumStep);
  return MoveBy(static_cast<Wide>(count) * step);
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::Increase(int amount) {
  if constexpr (kIntegral) {
    long long magnitude = amount < 0 ? -static_cast<long long>(amount) : amount;
    long long k = magnitude >= 4 ? magnitude / 4 : 1;
    long long sign = amount > 0 ? 1 : (amount < 0 ? -1 : 0);
    return MoveBy(sign * k * static_cast<long long>(m_Step));
  } else if constexpr (b == 0) {
    return MoveBy(amount * static_cast<double>(m_Step));
  } else {
    const T before = m_Storage.GetRaw();
    double ratio = GetRatio() + amount * 0.00025;
    ratio = ratio < 0 ? 0 : (ratio > 1 ? 1 : ratio);
    SetRatio(ratio);
    m_Storage.SetChanged(true);
    return m_Storage.GetRaw() != before;
  }
}

template <class T, class S, int a, int b>
double MValueNumber<T, S, a, b>::ValueToRatio(double value) const {
  double fraction = (value - static_cast<double>(m_Minimum)) / Span();
  if (!(fraction <= 1)) fraction = 1;  // 0/0 of an empty range counts as the top
  if (fraction < 0) fraction = 0;
  return ConvertRatio(fraction);
}

template <class T, class S, int a, int b>
double MValueNumber<T, S, a, b>::GetRatio() const {
  if (!(m_Minimum != m_Maximum)) return 0;
  return ValueToRatio(static_cast<double>(m_Storage.GetRaw()));
}

template <class T, class S, int a, int b>
double MValueNumber<T, S, a, b>::GetRatioVisual() const {
  const double ratio = GetRatio();
  if constexpr (kIntegral) {
    return ratio;
  } else {
    if (m_VisualSteps < 2) return ratio;
    return std::rint(ratio * (m_VisualSteps - 1)) / (m_VisualSteps - 1);
  }
}

template <class T, class S, int a, int b>
bool MValueNumber<T, S, a, b>::SetRatio(double ratio) {
  const T before = m_Storage.GetRaw();
  return WriteAndClamp(before, MValuePrivate::SaturatingTruncate<T>(RatioToValue(ratio)));
}

template <class T, class S, int a, int b>
double MValueNumber<T, S, a, b>::ParseRatioText(const MStringT<60>& text) const {
  T number;
  if (!ReadText(text, number)) return 0;
  return ValueToRatio(static_cast<double>(number));
}

template <class T, class S, int a, int b>
int MValueNumber<T, S, a, b>::GetAvailableValueCount() const {
  if constexpr (kIntegral) {
    const double count = Span() + 1;
    return count > 2147483647.0 ? 2147483647 : (count < 0 ? 0 : static_cast<int>(count));
  } else {
    return 0;
  }
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::ComputeSteps() {
  if constexpr (kIntegral) {
    const double step = std::trunc(Span() * 0.00025);
    m_Step = step < 2 ? T(1) : MValuePrivate::SaturatingTruncate<T>(step);
    m_MaximumStep = MValuePrivate::SaturatingTruncate<T>(10.0 * static_cast<double>(m_Step));
  } else {
    const double step = Span() * 0.00025;
    m_Step = step > 0 ? static_cast<T>(step) : T(1);
    m_MaximumStep = static_cast<T>(10 * m_Step);
  }
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::OnRangeChanged() {
  EnsureRange();
  ComputeSteps();
}

template <class T, class S, int a, int b>
double MValueNumber<T, S, a, b>::RatioToValue(double ratio) const {
  const double fraction = ConvertRatioBack(ratio);
  if constexpr (kIntegral) {
    const double steps = std::trunc(Span() * fraction + 0.5);
    return static_cast<double>(m_Minimum) + steps;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<double>(m_Minimum + static_cast<float>(fraction * Span()));
  } else {
    return static_cast<double>(m_Minimum) + fraction * Span();
  }
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::RatioToValueArray(float* ratios, int count) const {
  ConvertRatioBackArray(ratios, count);
  if (count > 0)
    MArray_MultiplyThenAdd_FloatPtr(ratios, ratios, count, static_cast<float>(Span()),
                                    static_cast<float>(m_Minimum));
}

template <class T, class S, int a, int b>
void MValueNumber<T, S, a, b>::RatioToValueArray(double* ratios, int count) const {
  ConvertRatioBackArray(ratios, count);
  if (count > 0) MArray_MultiplyThenAdd_DoublePtr(ratios, ratios, count, Span(), static_cast<double>(m_Minimum));
}

using MValueInt = MValueNumber<int, int, 1, 0>;
using MValueBoolean = MValueNumber<char, char, 1, 0>;
using MValueDouble = MValueNumber<double, double, 0, 0>;
using MValueFloat = MValueNumber<float, double, 0, 0>;

extern template class MValueNumber<int, int, 1, 0>;
extern template class MValueNumber<char, char, 1, 0>;
extern template class MValueNumber<double, double, 0, 0>;
extern template class MValueNumber<double, double, 0, 1>;
extern template class MValueNumber<float, double, 0, 0>;
extern template class MValueNumber<long long, long long, 1, 0>;
extern template class MValueNumber<short, int, 1, 0>;
