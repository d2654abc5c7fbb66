// The system clock.
#include "support/real_clock.h"

#include <sys/time.h>
#include <time.h>

namespace veldan {

RealClock::Local RealClock::Now(long* microseconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  if (microseconds != nullptr)
    *microseconds = static_cast<long>(now.tv_usec);
  if (now.tv_sec != converted_second_) {
    struct tm local {};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    converted_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
    converted_second_ = now.tv_sec;
  }
  return converted_;
}

TimeOfDay RealClock::Time() {
  long microseconds = 0;
  const Local local = Now(&microseconds);
  return {local.hour, local.minute, local.second, static_cast<int>(microseconds / 10000)};
}

CalendarDate RealClock::Date() {
  const Local local = Now(nullptr);
  return {local.year, local.month, local.day};
}

}  // namespace veldan
