#pragma once
// Calendar dates and times of day as plain values: MTime, MDate and MDateTime (the two
// joined). No time zone is carried; the values the system makes are UTC. File times arrive
// as MDateTime, and the preset database compares modification times through
// DateTimeToNanoSeconds.
//
// Texts: the date "YYYY-MM-DD", the time "hh:mm:ss" (optionally ".microseconds"), joined by
// one space. Parsing is forgiving and never checks ranges ("2024-13-40" gives month 13,
// day 40); fields the text does not supply keep their defaults. Counts run from 0001-01-01
// 00:00:00 of the proleptic Gregorian calendar; years below 1 count as common years.
//
// Fields are public and unchecked. Every computation takes them as they are, except that
// the day number holds the month within 1 to 12.
//
// Threads: plain values and pure functions; any thread may use them.
#include <cstdint>

#include "kernel/MString.h"

class MTime {
 public:
  int8_t m_Hours = 0;
  int8_t m_Minutes = 0;
  int8_t m_Seconds = 0;
  int32_t m_Microseconds = 0;

  // "09:05:03"; with withFraction non-zero "09:05:03.500" (the microseconds as an integer
  // without fill: 5 microseconds give ".5").
  MStringT<60> GetString(int withFraction) const;
  // Reads "hh:mm:ss.micro" from 00:00:00.0; never throws.
  static MTime ParseString(const MStringT<60>& text);
  // hours * 3600 + minutes * 60 + seconds.
  long long GetSecondsOfDay() const { return m_Hours * 3600LL + m_Minutes * 60LL + m_Seconds; }
};

class MDate {
 public:
  int16_t m_Year = 1980;
  int8_t m_Month = 1;
  int8_t m_Day = 1;

  // Days before each month (index month - 1) in common and in leap years.
  static constexpr int MonthDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static constexpr int MonthDaysLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

  // "2024-03-07"; the year with at least four digits.
  MStringT<60> GetString() const;
  // Reads "YYYY-MM-DD" from 1980-01-01; never throws.
  static MDate ParseString(const MStringT<60>& text);
  // Gregorian rule for years from 1; years below 1 are common.
  static bool IsLeapYear(long long year);
  // Days since 0001-01-01 (which is day 0); the month is held within 1 to 12.
  long long GetDayNumber() const;
  // The date of a day number (any sign). Years are held within -32767 to 32767.
  static MDate FromDayNumber(long long day);
};

class MDateTime : public MTime, public MDate {
 public:
  // 1980-01-01 00:00:00.000000.
  MDateTime() = default;
  MDateTime(const MDate& date, const MTime& time) : MTime(time), MDate(date) {}

  // "2024-03-07 09:05:03" (no fraction).
  MStringT<60> GetString() const;
  // Trims white space at both ends, then reads the date before the first space and the
  // time after it. A text without a space throws MException "Invalid datetime format."
  // (code 0).
  static MDateTime ParseString(const MStringT<60>& text);
  // [any-thread] The system clock in UTC, whole seconds.
  static MDateTime GetCurrentUTC();
  // Sets date and time from seconds since 0001-01-01 00:00:00; microseconds become 0.
  // Negative counts give times before that day, each day counted from its midnight.
  void SecondsToDateTime(long long seconds);
  // Microseconds (despite the name) since 0001-01-01 00:00:00.
  long long DateTimeToNanoSeconds() const;
  // -1, 0 or 1 as this lies before, at or after other.
  int Compare(const MDateTime& other) const;
  // Whole days from other to this, truncated toward zero; microseconds are ignored.
  int GetDaysSince(const MDateTime& other) const;
};
