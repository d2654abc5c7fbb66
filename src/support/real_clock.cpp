// The system clock. Time() reads it to the microsecond; Date() needs only the second, so it
// reads the cheaper coarse clock where there is one, which may lag by a clock tick: never
// behind the last Time(), so that a time and a date read one after the other agree.
#include "support/real_clock.h"

#include <sys/time.h>
#include <time.h>

namespace veldan {

RealClock::Local RealClock::LocalAt(std::int64_t second) {
  // Never behind a second converted before: a coarse reading may lag the last precise one.
  if (second > converted_second_) {
    struct tm local {};
    const time_t seconds = static_cast<time_t>(second);
    localtime_r(&seconds, &local);
    converted_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
    converted_second_ = second;
  }
  return converted_;
}

TimeOfDay RealClock::Time() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const Local local = LocalAt(now.tv_sec);
  return {local.hour, local.minute, local.second, static_cast<int>(now.tv_usec / 10000)};
}

CalendarDate RealClock::Date() {
  std::int64_t second = 0;
#ifdef CLOCK_REALTIME_COARSE
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  second = now.tv_sec;
#else
  timeval now{};
  gettimeofday(&now, nullptr);
  second = now.tv_sec;
#endif
  const Local local = LocalAt(second);
  return {local.year, local.month, local.day};
}

}  // namespace veldan
