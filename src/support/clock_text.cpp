// Clock texts.
#include "support/clock_text.h"

#include <string>

namespace veldan {
namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() == 1)
    text.insert(0, "0");
  return text;
}

}  // namespace

Stamp StampNow(Clock& clock) {
  const TimeOfDay time = clock.Time();
  const CalendarDate date = clock.Date();
  Stamp stamp;
  stamp.TimeStr =
      TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
  // Only the 3rd and 4th characters of the year's decimal text are used.
  const std::string year = std::to_string(date.year);
  const std::string yy = year.size() > 2 ? year.substr(2, 2) : std::string();
  stamp.DateStr = TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + yy;
  return stamp;
}

}  // namespace veldan
