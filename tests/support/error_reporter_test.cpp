// ReportError: the numbered text of each code, on the console and in the log.
#include "support/error_reporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

// The frozen clock's default moment: 9:05:07 on 3 January 1995.
const std::string kStamp = "01-03-95 @ 09:05:07  ";

// Each code goes through ReportError once, and the console and the log are then compared whole, so
// an extra line or a missing ending fails too. The negative rows hold the sign and the lowest
// 16-bit value, -32768.
TEST(ReportErrorTest, ShowsAndLogsTheNumberedText) {
  const struct {
    std::int16_t code;
    const char* text;
  } kCases[] = {
      {200, " - (200) configuration file not specified."},
      {201, " - (201) unable to delete dir file specified"},
      {7, " - (7) INTERNAL WENDRIK ERROR! NOTIFY PROGRAMMER!"},
      {0, " - (0) INTERNAL ERROR! NOTIFY PROGRAMMER!"},
      {2, " - (2) file not found"},
      {5, " - (5) file access denied"},
      {162, " - (162) hardware failure"},
      {999, " - (999) ERROR NOT DEFINED YET... NOTIFY PROGRAMMER!"},
      {-1, " - (-1) INTERNAL WENDRIK ERROR! NOTIFY PROGRAMMER!"},
      {-32768, " - (-32768) INTERNAL WENDRIK ERROR! NOTIFY PROGRAMMER!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    // Built anew for each code, so the log starts out missing and the expected text has one header
    // and one entry.
    MemoryFileSystem fs;
    FrozenClock clock;
    CapturedConsole console;
    ActivityLog log(fs, clock, true);
    ReportError(console, log, c.code);
    // The text brings its own leading space, so code 2 shows as "-ERROR:  - (2) file not found"
    // with two spaces.
    EXPECT_EQ(console.Text(), "-ERROR: " + std::string(c.text) + "\n");
    // The log has the stamp where the console has "-ERROR: ", and ends its line with CR LF.
    EXPECT_EQ(fs.File(kLogFileName), kNewLogHeader + kStamp + c.text + "\r\n");
  }
}

}  // namespace
}  // namespace veldan
