/*
 * Checks dates and times as text, as counts from the first day of year 1, and as differences. Most
 * expected values go through Make, which fills the fields, and Full, which turns them into one
 * comparable string. Conversions are run in both directions, so a day number or second count must
 * come back as the date it came from.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "kernel/MDateTime.h"
#include "kernel/MException.h"
#include "StringTestSupport.h"

namespace {

// Writes the fields without any range check, which lets tests build months such as 0 or 13. Values
// must fit the narrow field types, or the casts change them.
MDateTime Make(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0, int micro = 0) {
  MDateTime t;
  t.m_Year = static_cast<int16_t>(year);
  t.m_Month = static_cast<int8_t>(month);
  t.m_Day = static_cast<int8_t>(day);
  t.m_Hours = static_cast<int8_t>(hours);
  t.m_Minutes = static_cast<int8_t>(minutes);
  t.m_Seconds = static_cast<int8_t>(seconds);
  t.m_Microseconds = micro;
  return t;
}

// The microseconds are appended as a plain number without padding, so ".250" here means 250
// microseconds.
std::string Full(const MDateTime& t) { return Utf8(t.GetString()) + "." + std::to_string(t.m_Microseconds); }

TEST(DateTime, Texts) {
  // The qualified call picks the date-only text; GetString on MDateTime itself gives date and
  // time.
  EXPECT_EQ(Utf8(Make(2024, 3, 7).MDate::GetString()), "2024-03-07");
  EXPECT_EQ(Utf8(Make(980, 1, 1).MDate::GetString()), "0980-01-01");
  MDateTime t = Make(2024, 3, 7, 9, 5, 3, 500);
  EXPECT_EQ(Utf8(t.MTime::GetString(0)), "09:05:03");
  EXPECT_EQ(Utf8(t.MTime::GetString(1)), "09:05:03.500");
  t.m_Microseconds = 5000;
  EXPECT_EQ(Utf8(t.MTime::GetString(1)), "09:05:03.5000");
  // The fraction has no leading zeros: 5 microseconds print as ".5", which must not be read as
  // half a second.
  t.m_Microseconds = 5;
  EXPECT_EQ(Utf8(t.MTime::GetString(1)), "09:05:03.5");
  EXPECT_EQ(Utf8(t.GetString()), "2024-03-07 09:05:03");
  EXPECT_EQ(Full(MDateTime()), "1980-01-01 00:00:00.0");
}

TEST(DateTime, Parsing) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  2024-03-07 09:05:03  ", "2024-03-07 09:05:03.0"},
      {"2024-03-07 9:5", "2024-03-07 09:05:00.0"},
      {"2024-03-07 09:05:03.250", "2024-03-07 09:05:03.250"},
      {"2024-13-40 25:61:61", "2024-13-40 25:61:61.0"},
      {"2024 x", "2024-01-01 00:00:00.0"},
      {"\t2024-03-07 1\n", "2024-03-07 01:00:00.0"},
  };
  // Numbers are not checked against the calendar, so month 13 and hour 25 are kept. Missing parts
  // take the lowest value: 1 for month and day, 0 for time.
  for (const Case& c : cases) EXPECT_EQ(Full(MDateTime::ParseString(c.text)), c.expected) << c.text;
  // None of these has a space between a date and a time once the outer white space is gone, and
  // that is what makes parsing throw.
  for (const char* bad : {"2024-03-07T09:05:03", "", "   ", "2024-03-07", "\t2024-03-07 \n"}) {
    try {
      MDateTime::ParseString(bad);
      ADD_FAILURE() << bad;
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Invalid datetime format.");
      EXPECT_EQ(e.m_Code, 0);
      EXPECT_TRUE(e.m_Caption.IsEmpty());
    }
  }
  // Text that is not a number gives year 0, whereas the empty text below keeps the default date.
  MDate abc = MDate::ParseString("abc");
  EXPECT_EQ(abc.m_Year, 0);
  EXPECT_EQ(abc.m_Month, 1);
  EXPECT_EQ(abc.m_Day, 1);
  EXPECT_EQ(Utf8(MDate::ParseString("").GetString()), "1980-01-01");
  EXPECT_EQ(Utf8(MTime::ParseString("").GetString(1)), "00:00:00.0");
}

TEST(DateTime, MicrosecondCounts) {
  EXPECT_EQ(Make(1, 1, 1).DateTimeToNanoSeconds(), 0);
  // Despite the method's name the unit is microseconds: 719162 days times 86400 seconds is
  // 62135596800, times 1000000.
  EXPECT_EQ(Make(1970, 1, 1).DateTimeToNanoSeconds(), 62135596800000000LL);
  EXPECT_EQ(Make(1970, 1, 1, 0, 0, 0, 1).DateTimeToNanoSeconds(), 62135596800000001LL);
  EXPECT_EQ(Make(1970, 1, 1).GetDayNumber(), 719162);
  EXPECT_EQ(Make(1, 1, 2, 1, 1, 1).DateTimeToNanoSeconds(), (86400LL + 3661) * 1000000);
  // A month of 13 counts as December.
  EXPECT_EQ(Make(2023, 13, 5).DateTimeToNanoSeconds(), Make(2023, 12, 5).DateTimeToNanoSeconds());
  // Compare works on the moment, not the fields, so dates with different month fields can be
  // equal.
  EXPECT_EQ(Make(2023, 13, 5).Compare(Make(2023, 12, 5)), 0);
  EXPECT_EQ(Make(2023, 13, 5).GetDaysSince(Make(2023, 12, 4)), 1);
  EXPECT_EQ(Make(2023, 0, 5).GetDayNumber(), Make(2023, 1, 5).GetDayNumber());
}

TEST(DateTime, CompareAndDaysSince) {
  MDateTime a = Make(2024, 3, 1), b = Make(2024, 2, 28, 12);
  // From noon on 28 February to midnight on 1 March is a day and a half in a leap year. The result
  // drops the fraction toward zero, so the reverse is -1 and not -2.
  EXPECT_EQ(a.GetDaysSince(b), 1);
  EXPECT_EQ(b.GetDaysSince(a), -1);
  EXPECT_EQ(a.Compare(b), 1);
  EXPECT_EQ(b.Compare(a), -1);
  EXPECT_EQ(a.Compare(Make(2024, 3, 1)), 0);
  EXPECT_EQ(Make(2024, 3, 1, 0, 0, 0, 1).Compare(a), 1);
  EXPECT_EQ(Make(2025, 1, 1).GetDaysSince(Make(2024, 1, 1)), 366);
  EXPECT_EQ(Make(2024, 1, 1, 0, 0, 0, 999999).GetDaysSince(Make(2024, 1, 1)), 0);
}

TEST(DateTime, SecondsToDateTimeRoundTrips) {
  MDateTime t;
  t.SecondsToDateTime(0);
  EXPECT_EQ(Full(t), "0001-01-01 00:00:00.0");
  t.SecondsToDateTime(62135596800LL);
  EXPECT_EQ(Full(t), "1970-01-01 00:00:00.0");
  t.SecondsToDateTime(62135596800LL + 86399);
  EXPECT_EQ(Full(t), "1970-01-01 23:59:59.0");
  // These dates lie at the edges of leap rules: 1900 has no 29 February, 2000 has one, and 31
  // December 2000 closes a 400-year cycle.
  for (MDateTime date : {Make(2000, 12, 31), Make(4, 12, 31), Make(1900, 2, 28), Make(1900, 3, 1), Make(2000, 2, 29),
                         Make(2024, 2, 29), Make(1600, 12, 31), Make(9999, 12, 31), Make(400, 3, 1)}) {
    MDateTime back;
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds.
    back.SecondsToDateTime(date.GetDayNumber() * 86400 + 3723);
    EXPECT_EQ(Full(back), Utf8(date.MDate::GetString()) + " 01:02:03.0");
  }
  // Every day of four centuries converts back to itself.
  long long start = Make(1601, 1, 1).GetDayNumber();
  // 146097 is 400 times 365 plus 97 leap days, after which the Gregorian calendar repeats. The
  // fatal checks stop at the first wrong day.
  for (long long day = start; day < start + 146097; ++day) {
    MDate date = MDate::FromDayNumber(day);
    ASSERT_EQ(date.GetDayNumber(), day);
    ASSERT_TRUE(date.m_Month >= 1 && date.m_Month <= 12 && date.m_Day >= 1 && date.m_Day <= 31);
  }
}

TEST(DateTime, NegativeCountsGoBeforeTheFirstDay) {
  MDateTime t;
  // One second before the start belongs to the previous day, at 86399 seconds. Division that
  // rounds toward zero would put it on the wrong day.
  t.SecondsToDateTime(-1);
  EXPECT_EQ(Full(t), "0000-12-31 23:59:59.0");
  EXPECT_EQ(t.DateTimeToNanoSeconds(), -1000000);
  for (long long day = -5000; day < 0; ++day) ASSERT_EQ(MDate::FromDayNumber(day).GetDayNumber(), day);
  t.SecondsToDateTime(INT64_MIN);  // held at the earliest year, no overflow
  EXPECT_EQ(t.m_Year, -32767);
  t.SecondsToDateTime(INT64_MAX);
  EXPECT_EQ(Utf8(t.MDate::GetString()), "32767-12-31");
}

TEST(DateTime, CurrentUTCIsTheSystemClock) {
  long long before = static_cast<long long>(std::time(nullptr));
  MDateTime now = MDateTime::GetCurrentUTC();
  long long after = static_cast<long long>(std::time(nullptr));
  // Turns the count into whole seconds and moves its start from year 1 to 1970, to match time().
  // Two readings bracket the call because the second may change in between.
  long long seconds = now.DateTimeToNanoSeconds() / 1000000 - 62135596800LL;
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(now.m_Microseconds, 0);
}

}  // namespace
