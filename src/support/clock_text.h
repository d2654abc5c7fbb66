// The date and time texts stamped on log entries, records and DIR entries.
// DateStr is MM-DD-YY and TimeStr HH:MM:SS (24-hour clock), every field two digits.
#pragma once

#include "support/bounded_text.h"
#include "support/clock.h"

namespace veldan {

struct Stamp {
  BoundedText<20> DateStr;
  BoundedText<20> TimeStr;
};

// Reads the time of day, then the date, each once.
Stamp StampNow(Clock& clock);

}  // namespace veldan
