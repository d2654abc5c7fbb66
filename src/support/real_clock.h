// The system clock, in local time.
#pragma once

#include <cstdint>

#include "support/clock.h"

namespace veldan {

class RealClock : public Clock {
 public:
  TimeOfDay Time() override;
  CalendarDate Date() override;

 private:
  struct Local {
    int year, month, day, hour, minute, second;
  };
  // The local time of `second`, or of the latest second converted when that is later; the
  // conversion runs once per second of clock.
  Local LocalAt(std::int64_t second);

  std::int64_t converted_second_ = -1;
  Local converted_{};
};

}  // namespace veldan
