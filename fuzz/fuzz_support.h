// What the fuzz targets share: a failed check that ends the process (libFuzzer keeps the
// input), a whole program run over fresh in-memory fakes, a reference reading of DOS text
// lines written apart from the program's own, and the record bytes read field by field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"

namespace veldan {

// Ends the process with `what` on standard error when `ok` is false.
inline void Expect(bool ok, const std::string& what) {
  if (ok)
    return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// One program run over in-memory fakes that the caller fills first.
struct FakeRun {
  MemoryFileSystem memory;
  FrozenClock clock;
  CapturedConsole console;
  int status = 0;

  int Run(const std::vector<std::string>& args) {
    console = CapturedConsole();
    Platform platform{memory, clock, console};
    status = RunProgram(platform, args);
    return status;
  }

  // The output lines that start with `prefix`.
  std::vector<std::string> LinesStarting(std::string_view prefix) const {
    return veldan::LinesStarting(console, prefix);
  }

  bool Shows(std::string_view line) const { return veldan::Shows(console, line); }

  // A run that ended with the I/O failure stop: its line last on standard output and its
  // diagnostic ("veldan: cannot ...") last on standard error, after any warnings. Only the
  // place tells them apart: a file name may hold ": warning: " or ": note: " too.
  bool StoppedOnIoFailure() const {
    const std::vector<std::string> lines = console.Lines();
    const std::string expected = "Runtime error " + std::string(status < 100 ? "0" : "") +
                                 std::string(status < 10 ? "0" : "") + std::to_string(status) +
                                 " at ";
    const std::string& errors = console.errors();
    const std::size_t last_line =
        errors.size() < 2 ? 0 : errors.rfind('\n', errors.size() - 2) + 1;  // npos + 1 is 0
    return !lines.empty() && lines.back().compare(0, expected.size(), expected) == 0 &&
           errors.compare(last_line, 15, "veldan: cannot ") == 0;
  }
};

// The lines of a DOS text file: a line ends at CR, CR LF or LF, a Ctrl-Z ends the file, and a
// line keeps its first 255 characters.
inline std::vector<std::string> DosLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != '\x1a') {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\x1a') {
      ++end;
    }
    lines.emplace_back(bytes.substr(at, std::min<std::size_t>(end - at, 255)));
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') {
      ++at;
      if (at < bytes.size() && bytes[at] == '\n')
        ++at;
    } else if (at < bytes.size() && bytes[at] == '\n') {
      ++at;
    }
  }
  return lines;
}

inline std::string TrimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Characters `from` (0-based) to the end, at most `count`; empty past the end.
inline std::string Part(const std::string& text, std::size_t from, std::size_t count) {
  return from >= text.size() ? std::string() : text.substr(from, count);
}

// The fields of a record read straight from its bytes: a text is its length byte, capped at
// the field's capacity, of the bytes behind it; integers are 16-bit little-endian.
inline std::string TextAt(std::string_view bytes, std::size_t offset, std::size_t capacity) {
  const std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), capacity);
  return std::string(bytes.substr(offset + 1, length));
}

inline int Int16At(std::string_view bytes, std::size_t offset) {
  const int value = static_cast<unsigned char>(bytes[offset]) |
                    static_cast<unsigned char>(bytes[offset + 1]) << 8;
  return value >= 0x8000 ? value - 0x10000 : value;
}

}  // namespace veldan
