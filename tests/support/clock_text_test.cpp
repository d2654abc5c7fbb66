// The clock texts of StampNow: two-digit fields, the time read before the date, once each.
#include "support/clock_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/frozen_clock.h"

namespace veldan {
namespace {

TEST(StampNowTest, GivesTwoDigitFields) {
  const struct {
    const char* name;
    TimeOfDay time;
    CalendarDate date;
    const char* time_str;
    const char* date_str;
  } kCases[] = {
      {"one-digit fields get a zero", {9, 5, 7, 0}, {1995, 1, 3}, "09:05:07", "01-03-95"},
      {"the year 2000", {9, 5, 7, 0}, {2000, 2, 1}, "09:05:07", "02-01-00"},
      {"hundredths are ignored", {23, 59, 59, 99}, {1999, 12, 31}, "23:59:59", "12-31-99"},
      {"midnight", {0, 0, 0, 0}, {2009, 10, 10}, "00:00:00", "10-10-09"},
      {"a year of this century", {12, 30, 45, 50}, {2026, 12, 22}, "12:30:45", "12-22-26"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FrozenClock clock(c.time, c.date);
    const Stamp stamp = StampNow(clock);
    EXPECT_EQ(stamp.TimeStr.view(), c.time_str);
    EXPECT_EQ(stamp.DateStr.view(), c.date_str);
  }
}

// A clock that records which of its readings were taken, in order.
class RecordingClock : public Clock {
 public:
  TimeOfDay Time() override {
    readings.push_back("time");
    return {9, 5, 7, 0};
  }
  CalendarDate Date() override {
    readings.push_back("date");
    return {1995, 1, 3};
  }
  std::vector<std::string> readings;
};

TEST(StampNowTest, ReadsTheTimeBeforeTheDateOnceEach) {
  RecordingClock clock;
  StampNow(clock);
  EXPECT_EQ(clock.readings, (std::vector<std::string>{"time", "date"}));
}

}  // namespace
}  // namespace veldan
