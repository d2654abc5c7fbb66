// Hostile configuration files: binary garbage, NUL bytes, Ctrl-Z, bytes above 127 and lines of
// 100,000 characters. Each is read without a crash, the same way every time, lines as their
// first 255 characters, and malformed numbers as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reliability/hostile_text_run.h"

namespace veldan {
namespace {

using namespace std::string_literals;

// The configuration is read by a move run over three waiting entries, so that what it set
// shows in the echo lines, in the number of entries moved and in the upload line.
TEST(HostileConfigurationTest, ConfigurationIsReadWithoutACrashAndTheSameWayEveryTime) {
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> echoes;
    int moved;
    std::string upload_line;
  } cases[] = {
      {"NUL after the number makes it 0",
       "MAXIMUMFILESPERDAY=2\0\r\n"s,
       {"-maximum files per day 0"},
       0,
       ""},
      {"NUL before the key hides the line", "\0MAXIMUMFILESPERDAY=2\r\n"s, {}, 3, ""},
      {"NUL inside the upload text is kept",
       "MAXIMUMFILESPERDAY=1\r\nUPLOAD=Fresh\0CD\r\n"s,
       {"-maximum files per day 1"},
       1,
       std::string(31, ' ') + "| Fresh\0CD"s},
      {"100,000-character line is its first 255, the rest skipped",
       PaddedTo(PaddedTo("MAXIMUMFILESPERDAY=1", 255, ' ') + "MAXIMUMFILESPERDAY=2", kLongLine,
                ' '),
       {"-maximum files per day 1"},
       1,
       ""},
      {"digits past column 255 do not count",
       PaddedTo("MAXIMUMFILESPERDAY=", 255, '0') + "2\r\n",
       {"-maximum files per day 0"},
       0,
       ""},
      {"line after a 100,000-character line is read",
       std::string(kLongLine, 'x') + "\r\nMAXIMUMFILESPERDAY=1\r\n",
       {"-maximum files per day 1"},
       1,
       ""},
      {"upload text of a long line keeps 128 characters",
       "MAXIMUMFILESPERDAY=1\r\nUPLOAD=" + std::string(kLongLine, 'u'),
       {"-maximum files per day 1"},
       1,
       std::string(31, ' ') + "| " + std::string(128, 'u')},
      {"Ctrl-Z ends the file",
       "MAXIMUMFILESPERDAY=1\r\n\x1a\r\nMAXIMUMFILESPERDAY=2\r\n",
       {"-maximum files per day 1"},
       1,
       ""},
      {"byte above 127 in a number makes it 0",
       "MAXIMUMFILESPERDAY=\xb2\r\n",
       {"-maximum files per day 0"},
       0,
       ""},
      {"NUL bytes only", std::string(1000, '\0'), {}, 3, ""},
      {"binary garbage", Garbage(8192, 3), {}, 3, ""},
  };
  std::string database;
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "SIX.ZIP"}) {
    database += RecordBytes(MakeFileRecord(name, "10", "", "DIR1", 0, 1));
  }
  std::string line(kDescriptionRecordSize, '\0');
  line[0] = 4;
  line.replace(1, 4, "Text");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto prepare = [&](MemoryFileSystem& memory) {
      memory.SetFile("V.CFG", c.config);
      memory.SetFile(kDatabaseFileName, database);
      memory.SetFile(kDescriptionFileName, line);
    };

    const Outcome outcome = RunOn({"/N=V.CFG"}, prepare);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(WithoutWarnings(outcome.errors), "");
    EXPECT_TRUE(RunOn({"/N=V.CFG"}, prepare) == outcome) << "a second run read it otherwise";
    std::vector<std::string> echoes = outcome.LinesStarting("-maximum files per day");
    // The echo of the value, not the move run's line for a maximum that moves nothing.
    echoes.erase(std::remove_if(echoes.begin(), echoes.end(),
                                [](const std::string& line) {
                                  return line.rfind("-maximum files per day is ", 0) == 0;
                                }),
                 echoes.end());
    EXPECT_EQ(echoes, c.echoes);
    if (c.moved == 0) {
      EXPECT_TRUE(outcome.Shows("-maximum files per day is 0, no files moved."));
    } else {
      EXPECT_TRUE(outcome.Shows("-total of " + std::to_string(c.moved) + " file(s) processed"));
    }
    const std::string entry_end =
        "Text\r\n" + (c.upload_line.empty() ? "" : c.upload_line + "\r\n");
    std::size_t entries = 0;
    for (std::size_t at = outcome.dir1.find(entry_end); at != std::string::npos;
         at = outcome.dir1.find(entry_end, at + 1)) {
      ++entries;
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(c.moved)) << outcome.dir1;
  }
}

}  // namespace
}  // namespace veldan
