// The run behind the hostile text-input tests: a whole program run over fresh in-memory fakes,
// with what it left behind (status, output, records, description lines, DIR1), and the text
// fixtures those tests build (garbage bytes, long lines).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"

namespace veldan {
namespace {

inline constexpr std::size_t kLongLine = 100000;

// `size` bytes of every value, the same for the same seed on every machine.
inline std::string Garbage(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFFu);
  return bytes;
}

inline std::string PaddedTo(std::string text, std::size_t size, char fill) {
  text.resize(size, fill);
  return text;
}

// What one run left behind.
struct Outcome {
  int status = 0;
  std::string output;
  std::string errors;
  std::vector<FileRecord> records;
  std::vector<std::string> descriptions;
  std::string dir1;
  CapturedConsole console;

  bool operator==(const Outcome& other) const {
    return status == other.status && output == other.output && errors == other.errors &&
           Summaries(records) == Summaries(other.records) && descriptions == other.descriptions &&
           dir1 == other.dir1;
  }

  bool Shows(const std::string& line) const { return veldan::Shows(console, line); }
  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    return veldan::LinesStarting(console, prefix);
  }
};

// Runs the program with `args` on fresh fakes that `prepare` fills.
template <typename Prepare>
inline Outcome RunOn(const std::vector<std::string>& args, Prepare prepare) {
  MemoryFileSystem memory;
  memory.SetFile("V.CFG", "");
  prepare(memory);
  FrozenClock clock;
  CapturedConsole console;
  Platform platform{memory, clock, console};
  Outcome outcome;
  outcome.status = RunProgram(platform, args);
  outcome.output = console.Text();
  outcome.errors = console.errors();
  outcome.console = console;
  outcome.records = RecordsIn(memory);
  outcome.descriptions = DescriptionsIn(memory);
  outcome.dir1 = memory.File("DIR1");
  return outcome;
}

// Every record the build wrote points to lines inside veldan.msg.
inline void ExpectRecordsInsideTheStore(const Outcome& outcome) {
  for (const FileRecord& record : outcome.records) {
    EXPECT_GE(record.MsgStart, 0);
    EXPECT_GE(record.MsgCount, 1);
    EXPECT_LE(record.MsgStart + record.MsgCount, static_cast<int>(outcome.descriptions.size()));
  }
}

}  // namespace
}  // namespace veldan
