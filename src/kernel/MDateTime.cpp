#include "kernel/MDateTime.h"

#include <ctime>

#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringScanner.h"

namespace {
constexpr long long kSecondsPerDay = 86400;
constexpr long long kMicrosecondsPerSecond = 1000000;
// Day number of 1970-01-01, where the system clock counts from.
constexpr long long kUnixEpochDay = 719162;
constexpr int kYearLimit = 32767;

// Division and remainder that round toward minus infinity, so a time of day is never
// negative.
long long FloorDivide(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

long long DayNumberOf(long long year, int month, long long day) {
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  const int* table = MDate::IsLeapYear(year) ? MDate::MonthDaysLeap : MDate::MonthDays;
  long long y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1;
}

MTime TimeOfDay(long long secondsOfDay) {
  MTime time;
  time.m_Hours = static_cast<int8_t>(secondsOfDay / 3600);
  time.m_Minutes = static_cast<int8_t>(secondsOfDay / 60 % 60);
  time.m_Seconds = static_cast<int8_t>(secondsOfDay % 60);
  return time;
}
}  // namespace

// ---- MTime ---------------------------------------------------------------------------------

MStringT<60> MTime::GetString(int withFraction) const {
  if (withFraction == 0)
    return MString::Format("{0:02}:{1:02}:{2:02}")
        .arg(static_cast<long long>(m_Hours))
        .arg(static_cast<long long>(m_Minutes))
        .arg(static_cast<long long>(m_Seconds));
  return MString::Format("{0:02}:{1:02}:{2:02}.{3}")
      .arg(static_cast<long long>(m_Hours))
      .arg(static_cast<long long>(m_Minutes))
      .arg(static_cast<long long>(m_Seconds))
      .arg(static_cast<long long>(m_Microseconds));
}

MTime MTime::ParseString(const MStringT<60>& text) {
  char hours = 0, minutes = 0, seconds = 0;
  int microseconds = 0;
  MString::Scan("{0:02}:{1:02}:{2:02}.{3}", text).arg(hours).arg(minutes).arg(seconds).arg(microseconds);
  MTime time;
  time.m_Hours = static_cast<int8_t>(hours);
  time.m_Minutes = static_cast<int8_t>(minutes);
  time.m_Seconds = static_cast<int8_t>(seconds);
  time.m_Microseconds = microseconds;
  return time;
}

// ---- MDate ---------------------------------------------------------------------------------

MStringT<60> MDate::GetString() const {
  return MString::Format("{0:04}-{1:02}-{2:02}")
      .arg(static_cast<long long>(m_Year))
      .arg(static_cast<long long>(m_Month))
      .arg(static_cast<long long>(m_Day));
}

MDate MDate::ParseString(const MStringT<60>& text) {
  MDate defaults;
  short year = defaults.m_Year;
  char month = defaults.m_Month, day = defaults.m_Day;
  MString::Scan("{0:04}-{1:02}-{2:02}", text).arg(year).arg(month).arg(day);
  MDate date;
  date.m_Year = year;
  date.m_Month = static_cast<int8_t>(month);
  date.m_Day = static_cast<int8_t>(day);
  return date;
}

bool MDate::IsLeapYear(long long year) { return year >= 1 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

long long MDate::GetDayNumber() const { return DayNumberOf(m_Year, m_Month, m_Day); }

MDate MDate::FromDayNumber(long long day) {
  const long long first = DayNumberOf(-kYearLimit, 1, 1);
  const long long last = DayNumberOf(kYearLimit, 12, 31);
  if (day < first) day = first;
  if (day > last) day = last;
  // An estimate within a year or two, then the exact year: the first of January of year
  // is at most day and that of the next year beyond it.
  long long year = FloorDivide(day * 400, 146097) + 1;
  while (year > -kYearLimit && DayNumberOf(year, 1, 1) > day) --year;
  while (year < kYearLimit && DayNumberOf(year + 1, 1, 1) <= day) ++year;
  long long dayOfYear = day - DayNumberOf(year, 1, 1);
  const int* table = IsLeapYear(year) ? MonthDaysLeap : MonthDays;
  int month = 12;
  while (month > 1 && table[month - 1] > dayOfYear) --month;
  MDate date;
  date.m_Year = static_cast<int16_t>(year);
  date.m_Month = static_cast<int8_t>(month);
  date.m_Day = static_cast<int8_t>(dayOfYear - table[month - 1] + 1);
  return date;
}

// ---- MDateTime -----------------------------------------------------------------------------

MStringT<60> MDateTime::GetString() const {
  MStringT<60> text = MDate::GetString();
  text << " " << MTime::GetString(0);
  return text;
}

MDateTime MDateTime::ParseString(const MStringT<60>& text) {
  MStringT<60> trimmed(text);
  MStringT<60>::CutOffClassificators::Whitespace whitespace;
  trimmed.CutOffFromBeginningT(whitespace);
  trimmed.CutOffFromEndT(whitespace);
  int space = trimmed.SearchCST(MStringT<60>(" "), 0);
  if (space < 0) throw MException("", "Invalid datetime format.", 0);
  return MDateTime(MDate::ParseString(trimmed.GetSubString(0, space)),
                   MTime::ParseString(trimmed.GetSubString(space + 1, trimmed.GetLength())));
}

MDateTime MDateTime::GetCurrentUTC() {
  long long now = static_cast<long long>(std::time(nullptr));
  MDateTime result;
  result.SecondsToDateTime(now + kUnixEpochDay * kSecondsPerDay);
  return result;
}

void MDateTime::SecondsToDateTime(long long seconds) {
  long long day = FloorDivide(seconds, kSecondsPerDay);
  long long secondsOfDay = seconds % kSecondsPerDay;
  if (secondsOfDay < 0) secondsOfDay += kSecondsPerDay;
  static_cast<MTime&>(*this) = TimeOfDay(secondsOfDay);
  static_cast<MDate&>(*this) = FromDayNumber(day);
}

long long MDateTime::DateTimeToNanoSeconds() const {
  return GetSecondsOfDay() * kMicrosecondsPerSecond + m_Microseconds +
         GetDayNumber() * kSecondsPerDay * kMicrosecondsPerSecond;
}

int MDateTime::Compare(const MDateTime& other) const {
  long long a = DateTimeToNanoSeconds(), b = other.DateTimeToNanoSeconds();
  return a < b ? -1 : (a > b ? 1 : 0);
}

int MDateTime::GetDaysSince(const MDateTime& other) const {
  long long seconds = (GetDayNumber() - other.GetDayNumber()) * kSecondsPerDay + GetSecondsOfDay() -
                      other.GetSecondsOfDay();
  return static_cast<int>(seconds / kSecondsPerDay);
}
