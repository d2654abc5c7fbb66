// The configuration file named by option N: MAXIMUMFILESPERDAY, MINIMUMFILESPERDAY, UPLOAD and
// RANDOM lines, keys in any letter case; every other line is ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/run_settings.h"
#include "support/platform.h"

namespace veldan {

// Reads ConfigName and fills MaxPerDay, MinPerDay and UploadText, echoing the limits on the
// console. A value read otherwise than written, and a line that looks like one of the keys but
// is not read (a space before "=", a byte-order mark, ...), are warned of on standard error.
// A file that cannot be opened or read is the I/O failure stop (2 when missing).
void ReadConfiguration(Platform& platform, RunSettings& settings);

// How ReadNumber read a value: as written, or otherwise than written.
enum class NumberReading {
  kExact,
  kNotANumber,  // junk or an empty value: 0
  kTooLarge,    // beyond 32 bits: 0
  kCut,         // beyond 16 bits (decimal -32768 to 32767, hex to $FFFF): the low 16 bits
};

// A number value: leading spaces, an optional sign, then decimal digits or "$" and hex
// digits. Junk, an empty value or a value beyond 32 bits gives 0; otherwise the value put into
// `value` is the low 16 bits, read as signed. Answers how it was read.
NumberReading ReadNumber(std::string_view text, std::int16_t* value);

}  // namespace veldan
