// The error texts: the program's own error codes and the text of every code, the run time's
// file error numbers included. The error reporter writes them; the I/O failure stop's
// diagnostic uses them too.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace veldan
