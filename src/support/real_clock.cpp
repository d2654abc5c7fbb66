// The system clock.
#include "support/real_clock.h"

#include <sys/time.h>
#include <time.h>

namespace veldan {
namespace {

struct tm LocalNow(long* microseconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  if (microseconds != nullptr)
    *microseconds = static_cast<long>(now.tv_usec);
  struct tm local {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

TimeOfDay RealClock::Time() {
  long microseconds = 0;
  const struct tm local = LocalNow(&microseconds);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(microseconds / 10000)};
}

CalendarDate RealClock::Date() {
  const struct tm local = LocalNow(nullptr);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace veldan
