// The error reporter: a numbered message on the console and in the log. It returns normally;
// whether the run goes on is the caller's decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/activity_log.h"
#include "support/console.h"
#include "support/error_texts.h"

namespace veldan {

// Writes "-ERROR: " and " - (code) text" as one console line, then logs " - (code) text".
void ReportError(Console& console, ActivityLog& log, std::int16_t code);

// Writes "-ERROR: " and " - (code) text: " followed by `detail` as one console line, for an
// error met before the log is opened; nothing is logged.
void ReportErrorOnConsole(Console& console, std::int16_t code, std::string_view detail);

}  // namespace veldan
