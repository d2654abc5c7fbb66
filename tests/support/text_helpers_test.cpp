// NormalizeLine, the space trimmers, the Blanks layout line and the clock texts of StampNow.
// Only the letters a to z change case and only the space character is trimmed.
#include "support/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/frozen_clock.h"
#include "support/clock_text.h"

namespace veldan {
namespace {

TEST(NormalizeLineTest, UpperCasesLettersAndTrimsSpaces) {
  const struct {
    const char* name;
    std::string line;
    std::string expected;
  } kCases[] = {
      {"a FILE= line", "  file=x.lst,c:\\pcb\\dir1  ", "FILE=X.LST,C:\\PCB\\DIR1"},
      {"bytes above 127 keep their case", "\x84\x94\x81 abc \xE1", "\x84\x94\x81 ABC \xE1"},
      {"neighbours of a to z stay", "`az{@AZ[~", "`AZ{@AZ[~"},
      {"digits and signs stay", "  /n=123,.\\-+$  ", "/N=123,.\\-+$"},
      {"spaces only", "      ", ""},
      {"empty", "", ""},
      {"a line of 255 spaces", std::string(255, ' '), ""},
      {"tabs stop the trimming", "\tabc\t", "\tABC\t"},
      {"spaces outside tabs go", " \t x \t ", "\t X \t"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line line(c.line);
    NormalizeLine(line);
    EXPECT_EQ(line.view(), c.expected);
  }
}

TEST(TrimTest, OnlyTheSpaceCharacterIsTrimmedAtItsOwnEnd) {
  enum class End { kLeading, kTrailing };
  const struct {
    const char* name;
    End end;
    const char* text;
    const char* expected;
  } kCases[] = {
      {"leading keeps trailing spaces", End::kLeading, "   ABC  ", "ABC  "},
      {"trailing keeps leading spaces", End::kTrailing, "   ABC  ", "   ABC"},
      {"leading stops at a tab", End::kLeading, " \t ABC", "\t ABC"},
      {"trailing stops at a tab", End::kTrailing, "ABC \t ", "ABC \t"},
      {"leading stops at a non-breaking space (255)", End::kLeading, " \xFFX", "\xFFX"},
      {"trailing stops at a line end", End::kTrailing, "ABC\r\n ", "ABC\r\n"},
      {"leading on spaces only", End::kLeading, "    ", ""},
      {"trailing on spaces only", End::kTrailing, "    ", ""},
      {"leading on empty text", End::kLeading, "", ""},
      {"trailing on empty text", End::kTrailing, "", ""},
      {"leading with nothing to trim", End::kLeading, "A B", "A B"},
      {"trailing with nothing to trim", End::kTrailing, "A B", "A B"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line line(c.text);
    BoundedText<12> small(c.text);
    if (c.end == End::kLeading) {
      TrimLeading(line);
      TrimLeading(small);
    } else {
      TrimTrailing(line);
      TrimTrailing(small);
    }
    EXPECT_EQ(line.view(), c.expected);
    EXPECT_EQ(small.view(), c.expected);
  }
}

TEST(BlanksTest, InsertingAtItsStartKeeps255Characters) {
  ASSERT_EQ(Blanks().view(), std::string(255, ' '));
  Line line = Blanks();
  line.Insert("ABC.ZIP", 1);
  EXPECT_EQ(line.view(), "ABC.ZIP" + std::string(248, ' '));
  EXPECT_EQ(Blanks().view(), std::string(255, ' '));
}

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
