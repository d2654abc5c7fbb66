// A clock that shows whatever the test sets.
#pragma once

#include "support/clock.h"

namespace veldan {

class FrozenClock : public Clock {
 public:
  FrozenClock() = default;
  FrozenClock(TimeOfDay time, CalendarDate date) : time_(time), date_(date) {}
  void Set(TimeOfDay time, CalendarDate date) {
    time_ = time;
    date_ = date;
  }
  TimeOfDay Time() override { return time_; }
  CalendarDate Date() override { return date_; }

 private:
  TimeOfDay time_{9, 5, 7, 0};
  CalendarDate date_{1995, 1, 3};
};

}  // namespace veldan
