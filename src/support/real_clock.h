// The system clock, in local time.
#pragma once

#include "support/clock.h"

namespace veldan {

class RealClock : public Clock {
 public:
  TimeOfDay Time() override;
  CalendarDate Date() override;
};

}  // namespace veldan
