// The clock the program reads: time of day to hundredths and the calendar date.
#pragma once

namespace veldan {

struct TimeOfDay {
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

struct CalendarDate {
  int year = 1980;  // four digits
  int month = 1;
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Time() = 0;
  virtual CalendarDate Date() = 0;
};

}  // namespace veldan
