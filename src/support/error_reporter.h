// The error reporter: a numbered message on the console and in the log. It returns normally;
// whether the run goes on is the caller's decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/activity_log.h"
#include "support/console.h"

namespace veldan {

// The program's own error codes; 2 to 162 are the run time's file error numbers.
inline constexpr std::int16_t kErrorNoConfiguration = 200;
inline constexpr std::int16_t kErrorCannotEmptyDirFile = 201;
inline constexpr std::int16_t kErrorIncompleteFileLine = 202;
inline constexpr std::int16_t kErrorDatabaseFull = 203;
inline constexpr std::int16_t kErrorDamagedSize = 204;
inline constexpr std::int16_t kErrorDamagedPointer = 205;
inline constexpr std::int16_t kErrorDamagedDirFile = 206;
inline constexpr std::int16_t kErrorDamagedText = 207;
inline constexpr std::int16_t kErrorDirFileTooLong = 208;
inline constexpr std::int16_t kErrorDirFileIsOwnFile = 209;
inline constexpr std::int16_t kErrorCdromConfigIsOwnFile = 210;
inline constexpr std::int16_t kErrorNoEntries = 211;
inline constexpr std::int16_t kErrorUnknownArgument = 212;
inline constexpr std::int16_t kErrorDirFileNotWritable = 213;

// The table's text for `code`; a code missing from the table gets the catch-all text.
std::string_view ErrorText(int code);

// Writes "-ERROR: " and " - (code) text" as one console line, then logs " - (code) text".
void ReportError(Console& console, ActivityLog& log, std::int16_t code);

// Writes "-ERROR: " and " - (code) text: " followed by `detail` as one console line, for an
// error met before the log is opened; nothing is logged.
void ReportErrorOnConsole(Console& console, std::int16_t code, std::string_view detail);

}  // namespace veldan
