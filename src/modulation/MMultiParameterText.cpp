// Macro controls: the value texts (percent, bank and expression forms) and their parsing,
// the expression value mode, the switcher list and the text dialog's pages.
#include <algorithm>
#include <cmath>

#include "gui/core/MSTML.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/values/MValueTextEditors.h"
#include "kernel/MAlgorithms.h"
#include "kernel/MException.h"
#include "kernel/MLocale.h"
#include "modulation/MMultiParameter.h"

namespace {

using Macro = MAudioPlugin::MMultiParameter;

// How many text requests of any macro control the calling thread is inside: the outermost
// one waits for a macro control's text lock, nested ones only try it, so two threads whose
// requests lead into each other's macro controls never wait for each other.
thread_local int TextDepth = 0;

// Holds a macro control's text lock and its busy flag for one request; IsEntered is false
// for a nested request on the same macro control (flag already set) and for a nested
// request whose lock another thread holds.
class TextRequest {
 public:
  TextRequest(std::recursive_mutex& lock, std::atomic<int32_t>& busy) : m_Lock(lock), m_Busy(busy) {
    // Only a thread holding no text lock may block here. A nested request on the same macro
    // control still succeeds, because the mutex is recursive; one on a control locked by another
    // thread fails at once.
    m_Locked = TextDepth == 0 ? (m_Lock.lock(), true) : m_Lock.try_lock();
    if (!m_Locked) return;
    int32_t expected = 0;
    // Succeeds when the flag was 0. A request that re-enters through the recursive mutex finds 1
    // and stays not entered, which is what ends a cycle of controls showing each other's texts.
    m_Entered = m_Busy.compare_exchange_strong(expected, 1);
    // Counted for every request that got the lock, entered or not, so the destructor decrements
    // under the same condition.
    ++TextDepth;
  }
  TextRequest(const TextRequest&) = delete;
  TextRequest& operator=(const TextRequest&) = delete;
  ~TextRequest() {
    if (!m_Locked) return;
    --TextDepth;
    // The flag is cleared just by the request that set it; a nested one clearing it would let a
    // further request recurse.
    if (m_Entered) m_Busy.store(0);
    m_Lock.unlock();
  }
  bool IsEntered() const { return m_Entered; }

 private:
  std::recursive_mutex& m_Lock;
  std::atomic<int32_t>& m_Busy;
  // Locked and entered are separate: a nested request on the same control holds the lock once more
  // and must unlock it, yet does not own the busy flag.
  bool m_Locked = false;
  bool m_Entered = false;
};

MStringT<60> Percent(double x) { return Locale.PercentsToString(x); }

MStringT<60> Decimal(double x, int decimals) {
  MStringT<60> text;
  text.InitializeFloat(x, static_cast<char>(decimals));
  return text;
}

// A name starting with '.' does not qualify, so ".5" is treated as plain text.
bool StartsLikeNumber(const MStringT<60>& text) {
  if (text.IsEmpty()) return false;
  const int c = text[0];
  return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// The curve of a mapping item, for the bisection that inverts it.
struct ShapeOf {
  MAudioPlugin::MParameterAccess* m_Item;
};
// The evaluation hook for MAlgorithms::BinarySearchFunction, to which ParseRatio hands a ShapeOf.
double MEvaluateAt(ShapeOf& shape, double x) { return shape.m_Item->GetShapeValue(x); }

}  // namespace

// ---- Value ---------------------------------------------------------------------------------------------

MStringT<60> MAudioPlugin::MMultiParameter::MValueMultiParameter::GetText_() const {
  // An empty range reads as ratio 0, which avoids dividing by its zero width.
  const double ratio = m_Maximum == m_Minimum ? 0.0 : ValueToRatio(m_Storage.GetRaw());
  return m_Owner->GetRatioText(ratio);
}

// Stores what ParseRatioText returns and reports whether anything changed; a difference below
// 1e-10 counts as no change.
bool MAudioPlugin::MMultiParameter::MValueMultiParameter::SetText_(const MStringT<60>& text) {
  const double v = m_Owner->ParseRatioText(text);
  // A text that reads as no number ("nan" in the percent modes) leaves the value.
  if (std::isnan(v) || std::fabs(v - m_Storage.GetRaw()) < 1e-10) return false;
  m_Storage.Set(v);
  // The percent forms are not limited while parsing: "150" arrives as 1.5 and is cut to the
  // maximum here.
  if (m_Storage.GetRaw() > m_Maximum) m_Storage.Set(m_Maximum);
  if (m_Storage.GetRaw() < m_Minimum) m_Storage.Set(m_Minimum);
  return true;
}

void MAudioPlugin::MMultiParameter::MValueMultiParameter::CustomizeTextEditor(MEditTextDialog& dialog) {
  m_Owner->CustomizeTextEditor(dialog);
}

MStringT<60> MAudioPlugin::MMultiParameter::MValueMultiParameter::GetRatioText(double ratio) const {
  return m_Owner->GetRatioText(ratio);
}

double MAudioPlugin::MMultiParameter::MValueMultiParameter::ParseRatioText(const MStringT<60>& text) const {
  return m_Owner->ParseRatioText(text);
}

// ---- Expression value mode -------------------------------------------------------------------------

MAudioPlugin::MMultiParameter::MValueModeExpression::MValueModeExpression() {
  // The order fixes the slots: GetString and ParseString write x to m_Parameters[0] and SR to
  // m_Parameters[1].
  m_Parameters.AddVariable(MStringT<60>("x"));
  m_Parameters.AddVariable(MStringT<60>("SR"));
}

MAudioPlugin::MMultiParameter::MValueModeExpression::~MValueModeExpression() = default;

MStringT<60> MAudioPlugin::MMultiParameter::MValueModeExpression::Convert(int convertor, int decimals, double v) {
  switch (convertor) {
    case 1: return Locale.PercentsToString(v);
    case 2: return MVOLUMETOSTRING(v);
    case 3: return MPANTOSTRING(v);
    case 4: return Locale.TimeToStringMS(v);
    case 5: return MPHASETOSTRING(v);
    case 6: return MFREQUENCYTOSTRING(v);
    // The three note forms raise the value to at least 1, which keeps zero and negative
    // frequencies out of the note conversion.
    case 7: return MFREQUENCYTOSTRINGASNOTE(std::max(v, 1.0));
    case 8: return MFREQUENCYTOSTRINGASCENTS(std::max(v, 1.0));
    case 9: return MFREQUENCYTOSTRINGASNOTEWITHCENTS(std::max(v, 1.0));
    default: return Decimal(v, decimals);
  }
}

// Takes the placeholders out of the template and records where each value goes. "Mix {x*100;1} %"
// leaves "Mix  %" with one item at position 4, expression x*100 and 1 decimal. Throws MException
// for an unclosed brace, and parsing an expression may throw too; GetString catches both.
void MAudioPlugin::MMultiParameter::MValueModeExpression::Compile(const MStringT<60>& source) {
  MStringT<60> text(source);
  int start = 0;
  for (;;) {
    const int open = text.SearchCST(MStringT<60>("{"), start);
    if (open < 0) break;
    const int close = text.SearchCST(MStringT<60>("}"), open);
    if (close < 0) throw MException(MStringT<60>(), MStringT<60>("Missing '}'"));
    MStringT<60> inner = text.GetSubString(open + 1, close - open - 1);
    // Removing the placeholder makes open the position in the remaining text, which is why the
    // search continues from open and not from close.
    text.Delete(open, close - open + 1);
    int decimals = 2;
    int convertor = 0;
    const int semicolon = inner.SearchCST(MStringT<60>(";"), 0);
    if (semicolon >= 0) {
      const MStringT<60> suffix = inner.GetSubString(semicolon + 1, 2147483647);
      inner = inner.GetSubString(0, semicolon);
      bool integer = true;
      // A suffix of digits and '-' sets the decimals, limited to 0..10, so "15" gives 10 and "-3"
      // gives 0. Any other suffix is looked up as a convertor keyword.
      for (int i = 0; i < suffix.GetLength() && integer; ++i)
        integer = suffix[i] == '-' || (suffix[i] >= '0' && suffix[i] <= '9');
      if (integer) {
        decimals = std::clamp(suffix.GetInt32(10, nullptr), 0, 10);
      } else {
        convertor = MKeywords::MAudioPlugin::MMultiParameter::MValueModeExpression::MTextConvertor::ParseString(suffix);
      }
    }
    // The item stays in the unique_ptr until it is in the list, so an exception from Parse frees
    // it.
    auto item = std::make_unique<MItem>();
    item->m_Expression.reset(Expression::Parse(inner, m_Parameters));
    item->m_Position = open;
    item->m_Decimals = static_cast<int8_t>(decimals);
    item->m_Convertor = convertor;
    m_Items.Add(item.release());
    start = open;
  }
  // Filled from the last placeholder to the first, so each insertion keeps the positions
  // before it.
  for (int i = 0, j = m_Items.GetCount() - 1; i < j; ++i, --j) std::swap(m_Items[i], m_Items[j]);
  // Reached just when the whole template compiled; after an exception GetString puts the error
  // message here instead.
  m_FixedText = text;
}

MStringT<60> MAudioPlugin::MMultiParameter::MValueModeExpression::GetString(MMultiParameter& owner, double ratio) {
  // Compiles again when the template text has changed, and otherwise reuses the items.
  if (!m_Compiled || MStringT<60>::CompareStrings(owner.m_VMExpression, 0, m_Template, 0, 2147483647) != 0) {
    m_Template = owner.m_VMExpression;
    // Set before compiling, so a template that fails is not parsed again on each request; its
    // error message is shown until the text changes.
    m_Compiled = true;
    m_Items.Clear();
    try {
      Compile(m_Template);
    } catch (const MException& e) {
      m_FixedText = e.m_Message;
      // Drops the items compiled before the error, which would otherwise insert their values into
      // the message.
      m_Items.Clear();
    }
  }
  if (m_Items.GetCount() == 0) return m_FixedText;
  // Without a plugin SR evaluates as 0.
  m_Parameters[1] = owner.m_Plugin ? owner.m_Plugin->m_SampleRate : 0.0;
  m_Parameters[0] = ratio;
  MStringT<60> result(m_FixedText);
  // The items run from last to first. In "{x}{SR}" both have position 0: SR is inserted first and
  // x then goes in front of it, which restores the written order.
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    const MItem& item = *m_Items[i];
    const double v = item.m_Expression->Get(m_Parameters);
    const int at = std::min(item.m_Position, result.GetLength());
    result.Insert(at, Convert(item.m_Convertor, item.m_Decimals, v));
  }
  return result;
}

// Evaluates the inverse expression with x set to the number read from the text. Without a usable
// inverse the number itself is returned, not limited to 0..1.
double MAudioPlugin::MMultiParameter::MValueModeExpression::ParseString(MMultiParameter& owner, const MStringT<60>& text) {
  if (!m_InverseCompiled ||
      MStringT<60>::CompareStrings(owner.m_VMExpressionToValue, 0, m_Inverse, 0, 2147483647) != 0) {
    m_Inverse = owner.m_VMExpressionToValue;
    m_InverseCompiled = true;
    m_InverseExpression.reset();
    try {
      if (!m_Inverse.IsEmpty()) m_InverseExpression.reset(Expression::Parse(m_Inverse, m_Parameters));
    } catch (const MException&) {
      // An inverse that does not parse is handled like an empty one, and m_InverseCompiled keeps
      // it from being tried again until its text changes.
      m_InverseExpression.reset();
    }
  }
  const double number = text.GetDouble();
  if (!m_InverseExpression) return number;
  m_Parameters[1] = owner.m_Plugin ? owner.m_Plugin->m_SampleRate : 0.0;
  m_Parameters[0] = number;
  const double v = m_InverseExpression->Get(m_Parameters);
  // The comparison also sends NaN to 0, which a plain clamp would let through.
  return v >= 0.0 ? std::min(v, 1.0) : 0.0;
}

// ---- Texts -----------------------------------------------------------------------------------------

int MAudioPlugin::MMultiParameter::Banks() const { return std::clamp(m_BankCount, 1, kMaxBankCount); }

// The number of bank steps between ratio 0 and ratio 1: 3 for 4 banks, or 4 when cyclic, where the
// last step leads back to bank 0. A single bank that is not cyclic gives 0, so code that divides
// by this has to check first.
int MAudioPlugin::MMultiParameter::BankSpan() const { return m_CyclicMode ? Banks() : Banks() - 1; }

// Indices wrap, so with 4 banks index 4 names bank 0, as the cyclic end needs. A bank without a
// stored name gives an empty text, as does a negative index.
MStringT<60> MAudioPlugin::MMultiParameter::BankName(long long i) const {
  if (i < 0) return MStringT<60>();
  const int k = static_cast<int>(i % Banks());
  return k < m_BankName.GetCount() ? MStringT<60>(m_BankName[k]) : MStringT<60>();
}

MStringT<60> MAudioPlugin::MMultiParameter::GetRatioText(double r) {
  // The "Off" cases are decided before any lock is taken, so they also answer nested requests. The
  // tolerance of 1e-10 absorbs rounding in the ratio.
  if ((m_MinIsOff && r <= 1e-10) || (m_MaxIsOff && r + 1e-10 >= 1) || (m_OriginIsOff && std::fabs(m_Origin - r) < 1e-10))
    return MStringT<60>("Off");
  TextRequest request(m_TextLock, m_TextBusy);
  // A target's text can lead back to this control. The inner request then gets a plain percentage
  // instead of recursing.
  if (!request.IsEntered()) return Percent(r);
  return RatioText(r);
}

// Builds the text for m_ValueMode and expects GetRatioText to hold m_TextLock, because the
// expression mode writes to shared variables.
MStringT<60> MAudioPlugin::MMultiParameter::RatioText(double r) {
  if (r != r) r = 0;
  bool stepped = false;
  const int steps = GetStepCount();
  if (IsStepped() && steps >= 2) {
    // Snaps to the nearest step so the text matches the stepped value: with 5 steps, 0.3 shows as
    // 0.25.
    r = std::nearbyint(r * (steps - 1)) / (steps - 1);
    stepped = true;
  }
  const bool banks = m_Mode == MMultiParameterMode::Banks;
  const double d = BankSpan();
  // Host ratios outside 0..1 (or NaN) read as the nearer end where they pick banks.
  if (banks && m_ValueMode >= 3 && m_ValueMode <= 8) r = r >= 0.0 ? std::min(r, 1.0) : 0.0;
  const auto bankName = [&] { return BankName(std::max<long long>(std::llrint(r * d), 0)); };
  switch (m_ValueMode) {
    case 1:
      return Locale.PercentsToStringPlus(2 * r - 1);
    case 2: {
      // Keeps the item list locked while the first item and its target are in use.
      MLockerT<1> list(m_ListLock, true, 1);
      if (m_Items.GetCount() == 0) return Percent(r);
      MMultiParameterItem& first = *m_Items[0];
      // The text is that of the first item's target, at the value this ratio would give it. An
      // item without a target yields an empty text.
      const double v = banks ? GetValueInBanksMode(first, r) : GetValueAt(r);
      MParameter* target = first.GetTarget();
      return target ? target->GetParameterValueTextFrom01(v) : MStringT<60>();
    }
    case 3:
      return banks ? bankName() : Percent(r);
    case 4: {
      if (!banks) return Percent(r);
      // Splits the position into a bank and a fraction. With 4 banks, not cyclic, ratio 0.5 gives
      // v = 1.5, so i = 1, f = 0.5 and the text names banks 1 and 2 with 50% each.
      const double v = r * d;
      long long i = static_cast<long long>(v);
      double f = v - static_cast<double>(i);
      // Within a thousandth of a bank, on either side, that bank's name stands alone without
      // percentages.
      if (f > 0.999) {
        ++i;
        f = 0;
      }
      if (f < 0.001) return BankName(i);
      return MStringT<60>::Format("{0}% {1}, {2}% {3}")
          .arg(static_cast<long long>(std::nearbyint(100 - 100 * f)))
          .arg(BankName(i))
          .arg(static_cast<long long>(std::nearbyint(100 * f)))
          .arg(BankName(i + 1))
          .GetString();
    }
    case 5:
    case 6: {
      if (!banks) return Percent(r);
      // A value that moves continuously here shows the nearest bank's name, unless the plugin
      // treats stepped values as continuous or the ratio was snapped to steps above.
      if (m_GUIAllowSteppedContinous && !(m_Plugin && m_Plugin->m_SteppedAsContinuous) && !stepped) return bankName();
      const double v = r * d;
      // At the top of a range that is not cyclic, j is the last bank and t is 0. BankName(j + 1)
      // then wraps to bank 0, which has no weight in the result but must still start like a
      // number.
      const int j = std::clamp(static_cast<int>(v), 0, Banks() - 1);
      const double t = v - j;
      const MStringT<60> a = BankName(j);
      const MStringT<60> b = BankName(j + 1);
      if (!StartsLikeNumber(a) || !StartsLikeNumber(b)) return bankName();
      double x;
      // Mode 5 interpolates linearly and mode 6 geometrically. Halfway between "100 Hz" and "400
      // Hz", mode 5 gives 250 and mode 6 gives 100 * 4^0.5 = 200.
      if (m_ValueMode == 5) {
        x = a.GetDouble() + (b.GetDouble() - a.GetDouble()) * t;
      } else {
        // The lower limit keeps the quotient and the power defined for names that read as zero or
        // less.
        const double na = std::max(a.GetDouble(), 1e-10);
        const double nb = std::max(b.GetDouble(), 1e-10);
        x = na * std::pow(nb / na, t);
      }
      MStringT<60> text = Decimal(x, std::fabs(x) >= 1000 ? 0 : (std::fabs(x) >= 100 ? 1 : 2));
      // Decimal does not carry over the sign style of the names, so a '+' used by either bank is
      // put back on positive results.
      if (x > 0.0001 && (a[0] == '+' || b[0] == '+')) text.Insert(0, MStringT<60>("+"));
      int unit = 0;
      // Skips the number at the start of the lower bank's name; what is left, such as " Hz",
      // becomes the unit.
      while (unit < a.GetLength() && ((a[unit] >= '0' && a[unit] <= '9') || a[unit] == '+' || a[unit] == '-' || a[unit] == '.'))
        ++unit;
      if (unit < a.GetLength()) text << a.GetSubString(unit, 2147483647);
      return text;
    }
    case 7:
      // Positions are shown counting from 1: ratio 0.5 over 4 banks that are not cyclic gives 0.5
      // * 3 + 1 = 2.5.
      return banks ? Decimal(r * d + 1, 2) : Percent(r);
    case 8: {
      if (!banks) return Percent(r);
      const double w = r * d;
      MStringT<60> text = Decimal(w + 1, 2);
      text << MStringT<60>(" ") << BankName(std::max<long long>(std::llrint(w), 0));
      return text;
    }
    case 9:
      // Created on first use, here or in ParseRatio. Both run under m_TextLock, so two threads
      // cannot create it twice.
      if (!m_ValueModeExpression) m_ValueModeExpression = new MValueModeExpression();
      return m_ValueModeExpression->GetString(*this, r);
    default:
      return Percent(r);
  }
}

// Shares the lock with GetRatioText but has its own busy flag, so a text request made while
// parsing is still answered in full. A nested parse of the same control returns 0.
double MAudioPlugin::MMultiParameter::ParseRatioText(const MStringT<60>& text) {
  TextRequest request(m_TextLock, m_ParseBusy);
  if (!request.IsEntered()) return 0.0;
  return ParseRatio(text);
}

// Turns a text back into a ratio according to m_ValueMode. Bank forms that find no match drop out
// of the switch to the general forms below, ending with the percent reading.
double MAudioPlugin::MMultiParameter::ParseRatio(const MStringT<60>& text) {
  const double d = BankSpan();
  const int n = Banks();
  // A bank position as a ratio; nothing to divide by (one bank, not cyclic) or a text that
  // reads as no number ("nan") gives 0.
  const auto byBank = [d](double position) {
    return d > 0 && !std::isnan(position) ? std::clamp(position / d, 0.0, 1.0) : 0.0;
  };
  // Held for the rest of the method, because first points into the list.
  MLockerT<1> list(m_ListLock, true, 1);
  MMultiParameterItem* first = m_Items.GetCount() > 0 ? m_Items[0] : nullptr;
  const auto targetRatio = [&] {
    MParameter* target = first->GetTarget();
    return target ? target->ParseParameterValueText(text) : 0.0;
  };
  if (m_Mode == MMultiParameterMode::Banks && m_ValueMode >= 2 && m_ValueMode <= 8) {
    switch (m_ValueMode) {
      case 2: {
        if (!first) break;
        double p = targetRatio();
        // The target's ratio lies after the item's shape, while the bank values lie before it, so
        // the shape is inverted before comparing.
        if (first->m_ShapeEnabled) {
          ShapeOf shape{first};
          p = MAlgorithms::BinarySearchFunction(p, 0.0, 1.0, shape, 1e-10, 1e-10);
        }
        if (n < 2) break;
        for (int i = 0; i + 1 < n; ++i) {
          const double b0 = first->GetBankValue(i);
          const double b1 = first->GetBankValue(i + 1);
          // Takes the first neighbouring pair whose values enclose p, whether they rise or fall.
          // Values 0.2 and 0.8 with p = 0.5 give t = 0.5.
          if (std::min(b0, b1) <= p + 1e-10 && p <= std::max(b0, b1) + 1e-10) {
            // Equal neighbours would divide by zero, so the lower bank is taken.
            const double t = std::fabs(b1 - b0) < 1e-10 ? 0.0 : (p - b0) / (b1 - b0);
            return byBank(i + t);
          }
        }
        break;
      }
      case 3: {
        int best = 0;
        int bestScore = 0;
        for (int i = 0; i < n; ++i) {
          const int score = BankName(i).GetSimilarity_SubStringsT(text);
          // The strict comparison keeps the earliest bank on a tie. When nothing resembles the
          // text, bank 0 remains.
          if (score > bestScore) {
            best = i;
            bestScore = score;
          }
        }
        return byBank(best);
      }
      case 4:
      case 7:
      case 8:
        // Typed bank numbers count from 1: "3" with 4 banks, not cyclic, is position 2 and ratio
        // 2/3.
        return byBank(text.GetDouble() - 1);
      case 5:
      case 6: {
        const double x = text.GetDouble();
        for (int i = 0; i + 1 < n; ++i) {
          const double a = BankName(i).GetDouble();
          const double b = BankName(i + 1).GetDouble();
          double t;
          if (m_ValueMode == 5) {
            // Two banks showing the same number leave the position open: skipped.
            if (std::fabs(b - a) < 1e-8) continue;
            // Undoes the linear interpolation of RatioText: 150 between 100 and 200 gives t = 0.5.
            t = (x - a) / (b - a);
          } else {
            const double la = std::max(a, 1e-10);
            // The logarithmic counterpart for mode 6, with the same lower limit as in RatioText:
            // 200 between 100 and 400 gives log 2 / log 4 = 0.5.
            const double span = std::log(std::max(b, 1e-10) / la);
            if (std::fabs(span) < 1e-300) continue;
            t = std::log(std::max(x, 1e-10) / la) / span;
          }
          // A t outside 0..1 means the number lies between other banks, so the search goes on. The
          // small margin accepts numbers that match a bank's value exactly despite rounding.
          if (t >= -1e-10 && t <= 1.0000000001) return byBank(i + t);
        }
        break;
      }
      default:
        break;
    }
  }
  if (m_ValueMode == 9) {
    if (!m_ValueModeExpression) m_ValueModeExpression = new MValueModeExpression();
    return m_ValueModeExpression->ParseString(*this, text);
  }
  if (m_ValueMode == 2 && first) {
    const double p = targetRatio();
    double lo = 0;
    double hi = 1;
    double vlo = GetValueAt(0);
    // Bisects GetValueAt for the ratio whose value is p, stopping on a match or when the interval
    // is down to 1e-10.
    while (std::fabs(vlo - p) > 1e-10 && lo < hi - 1e-10) {
      const double m = (lo + hi) / 2;
      const double v = GetValueAt(m);
      // True when the middle lies on the same side of p as the lower end, so the test serves
      // rising and falling curves alike. Rising from 0 with p = 0.3, a middle value of 0.5 moves
      // hi and one of 0.25 moves lo.
      if ((p < v) == (p <= vlo)) {
        lo = m;
        vlo = v;
      } else {
        hi = m;
      }
    }
    return lo;
  }
  // The inverse of 2 * r - 1 in RatioText: "50" gives 0.75 and "-100" gives 0.
  if (m_ValueMode == 1) return text.GetDouble() * 0.005 + 0.5;
  return text.GetDouble() * 0.01;
}

// ---- Switcher list and text dialog -------------------------------------------------------------------

MValueContentList* MAudioPlugin::MMultiParameter::InitializeSwitcherList(MList<MContent>& contents,
                                                                         std::unique_ptr<MValueContentList>& value) {
  // A filled list is reused as it is, so new names or counts show up after the contents have been
  // cleared, as DestroyActiveControls does for the active ones.
  if (contents.GetCount() > 0) return value.get();
  const MSet<char> flags = MContent::kValueOptions;
  int index;
  int defaultIndex;
  if (m_Mode == MMultiParameterMode::Banks) {
    const int n = Banks();
    for (int i = 0; i < n; ++i) {
      if (m_ValueMode == 7) {
        MStringT<60> number;
        number.InitializeInt(i + 1, 10, 0, MChar(' '));
        contents.Add(new MContent(number, flags));
        continue;
      }
      const MStringT<60> check = i < m_BankNameCheck.GetCount() ? MStringT<60>(m_BankNameCheck[i]) : MStringT<60>();
      // A non-empty check name takes precedence over the bank's own name.
      const MStringT<60> text = !check.IsEmpty() ? check : BankName(i);
      // A leading '~' marks the rest of the name as mark-up; the sign itself is cut off in both
      // outcomes.
      if (!text.IsEmpty() && text[0] == '~') {
        auto stml = std::make_unique<MSTML>(1);
        try {
          stml->Load(text.GetSubString(1, 2147483647));
          // Ownership leaves the unique_ptr after Load has succeeded; if Load throws, the object
          // is freed on the way to the handler.
          contents.Add(new MContent(stml.release()));
        } catch (const MException&) {
          // Mark-up that does not read shows as it stands.
          contents.Add(new MContent(text.GetSubString(1, 2147483647), flags));
        }
      } else {
        contents.Add(new MContent(text, flags));
      }
    }
    defaultIndex = static_cast<int>(std::nearbyint((n - 1) * m_DefaultValue));
    // Wraps like UpdateGUI does, so the upper end of a cyclic range selects bank 0.
    index = static_cast<int>(std::llrint(BankSpan() * m_Parameter.GetEdited()) % n);
  } else {
    const int steps = GetStepCount();
    // At least two entries, which also keeps n - 1 from being zero in the divisions below.
    const int n = steps >= 3 ? steps : 2;
    // The entries are the texts at evenly spaced ratios: 5 steps give 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < n; ++i) contents.Add(new MContent(GetRatioText(static_cast<double>(i) / (n - 1)), flags));
    const double g = GetEditedRatio();
    index = static_cast<int>(std::nearbyint(g * (n - 1)));
    defaultIndex = static_cast<int>(std::nearbyint((n - 1) * m_DefaultValue));
  }
  // The value keeps a pointer to contents, so contents has to outlive it.
  value = std::make_unique<MValueContentList>(&contents, contents.GetCount(), defaultIndex, index);
  return value.get();
}

// Chooses the extra dialog page by the unit in the current text, meaning whatever follows its last
// space. A text without a space gets no page.
void MAudioPlugin::MMultiParameter::CustomizeTextEditor(MEditTextDialog& dialog) {
  const MStringT<60> text = m_Parameter.m_Value.GetText_();
  const int space = text.SearchFromEndCST(MStringT<60>(" "), text.GetLength() - 1);
  if (text.IsEmpty() || space < 0) return;
  const MStringT<60> unit = text.GetSubString(space + 1, 2147483647);
  if (text.GetLength() > 3 && MStringT<60>::CompareStringsCS(unit, 0, MStringT<60>("ms"), 0, 2147483647) == 0)
    new MValueTimeMSTextEditor(dialog);
  const bool kHz = MStringT<60>::CompareStringsCS(unit, 0, MStringT<60>("kHz"), 0, 2147483647) == 0;
  const bool hz = MStringT<60>::CompareStringsCS(unit, 0, MStringT<60>("Hz"), 0, 2147483647) == 0;
  // Plain Hz values need a whole part of at least 20, the lower end of the range given to the
  // piano page: "440 Hz" gets it and "5 Hz" does not. Values in kHz get it without that test.
  if (kHz || (hz && text.GetInt32(10, nullptr) > 19)) new MValueFrequencyTextEditorPiano(dialog, 20, 20000);
}
