// Hostile DIR files under a move run: a path that is a directory or lies in no directory stops
// the run before the entry is logged or marked; a board directory that cannot be read is
// warned about or stops a lookup that needs it; odd bytes already in a DIR file are kept and
// the entry goes after them; a disk that fills loses no entry and no line of the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

using namespace std::string_literals;

constexpr const char* kToday = "01-03-95";  // the frozen clock's day
const std::string kOldLog = kNewLogHeader + "12-30-94 @ 05:30:00  VELDAN completed\r\n";

struct Entry {
  FileRecord record;
  std::vector<DescriptionRecord> lines;
};

Entry MakeEntry(const char* name, const char* dir, std::int16_t start,
                std::vector<DescriptionRecord> lines) {
  Entry entry;
  entry.record = MakeFileRecord(name, "123456", "12-30-94", dir, start,
                                static_cast<std::int16_t>(lines.size()));
  entry.lines = std::move(lines);
  return entry;
}

// Writes veldan.dat and veldan.msg of `entries`, whose lines lie one after the other.
void SetDatabase(MemoryFileSystem& memory, const std::vector<Entry>& entries) {
  std::string dat;
  std::string msg;
  for (const Entry& entry : entries) {
    dat += RecordBytes(entry.record);
    for (const DescriptionRecord& line : entry.lines) msg += RecordBytes(line);
  }
  memory.SetFile(kDatabaseFileName, dat);
  memory.SetFile(kDescriptionFileName, msg);
}

std::vector<std::string> MovedLines(const std::string& log) {
  std::vector<std::string> moved;
  for (std::size_t at = log.find("\" moved to "); at != std::string::npos;
       at = log.find("\" moved to ", at + 1)) {
    moved.push_back(
        log.substr(log.rfind('\n', at) + 1, log.find('\r', at) - log.rfind('\n', at) - 1));
  }
  return moved;
}

class HostileDirFileTest : public ::testing::Test {
 protected:
  HostileDirFileTest() { Restart("1"); }

  // A fresh board and console: the configuration with MAXIMUMFILESPERDAY=`maximum` and the
  // old log.
  void Restart(const std::string& maximum) {
    memory_ = MemoryFileSystem();
    console_ = CapturedConsole();
    memory_.SetFile("V.CFG", "MAXIMUMFILESPERDAY=" + maximum + "\r\n");
    memory_.SetFile(kLogFileName, kOldLog);
  }

  int Move() { return RunProgram(platform_, {"/N=V.CFG"}); }

  MemoryFileSystem memory_;
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{memory_, clock_, console_};
};

TEST_F(HostileDirFileTest, DirFileThatCannotBeOpenedStopsBeforeTheEntryIsLoggedOrMarked) {
  const struct {
    const char* name;
    const char* dir;
    int status;
    std::string runtime_error;
    std::string diagnostic;
  } cases[] = {
      {"a directory", "BOARD/DIR1", 5, "Runtime error 005 at 0005:0003.",
       "veldan: cannot open BOARD/DIR1 for appending: file access denied"},
      {"in a directory that does not exist", "NOWHERE/DIR1", 3, "Runtime error 003 at 0005:0003.",
       "veldan: cannot open NOWHERE/DIR1 for appending: path not found"},
      {"below an ordinary file", "V.CFG/DIR1", 3, "Runtime error 003 at 0005:0003.",
       "veldan: cannot open V.CFG/DIR1 for appending: path not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart("1");
    memory_.AddDirectory("BOARD/DIR1");
    SetDatabase(memory_, {MakeEntry("GAME.ZIP", c.dir, 0, {{"A game"}})});
    const std::vector<std::string> files = memory_.FileNames();
    const std::string dat = memory_.File(kDatabaseFileName);

    EXPECT_EQ(Move(), c.status);

    EXPECT_EQ(console_.Lines().back(), c.runtime_error);
    EXPECT_EQ(console_.errors(), c.diagnostic + "\n");
    EXPECT_EQ(memory_.File(kDatabaseFileName), dat);
    EXPECT_EQ(memory_.FileNames(), files);
    const std::string log = memory_.File(kLogFileName);
    EXPECT_EQ(log.substr(0, kOldLog.size()), kOldLog);
    EXPECT_EQ(MovedLines(log), std::vector<std::string>{});
  }
}

// A board directory that can be written but not read (on the fakes, for the superuser, whom
// permission bits do not bind). DIR files named as they are on disk receive their entries and
// one warning says the directory is not synced; a name that needs the directory's entries to
// be matched without regard to case stops the run before anything is written, with no twin.
TEST_F(HostileDirFileTest, BoardDirectoryThatCannotBeReadIsWarnedAboutOrStopsTheLookup) {
  const std::vector<Entry> exact = {MakeEntry("GAME.ZIP", "BOARD/DIR1", 0, {{"A game"}}),
                                    MakeEntry("TOOL.ARJ", "BOARD/DIR2", 1, {{"A tool"}})};
  const std::vector<Entry> other_case = {MakeEntry("GAME.ZIP", "board\\dir1", 0, {{"A game"}})};
  const struct {
    const char* name;
    const std::vector<Entry>& entries;
    int status;
    std::string errors;
  } cases[] = {
      {"names as on disk", exact, 0,
       "veldan: warning: the directory of BOARD/DIR1 cannot be opened for reading, so new names in "
       "it are not synced to disk\n"},
      {"a name in another case", other_case, 5,
       "veldan: cannot look up board\\dir1: file access denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart("5");
    memory_.SetFile("BOARD/DIR1", "OLD.ZIP          10  12-01-94  Old\r\n");
    memory_.SetFile("BOARD/DIR2", "");
    memory_.SetDirectoryReadable("BOARD", false);
    SetDatabase(memory_, c.entries);
    const std::vector<std::string> files = memory_.FileNames();
    const std::string dat = memory_.File(kDatabaseFileName);

    EXPECT_EQ(Move(), c.status);

    EXPECT_EQ(console_.errors(), c.errors);
    EXPECT_EQ(memory_.FileNames(), files);
    if (c.status != 0) {
      EXPECT_EQ(memory_.File(kDatabaseFileName), dat);
      EXPECT_EQ(MovedLines(memory_.File(kLogFileName)), std::vector<std::string>{});
      continue;
    }
    for (const Entry& entry : c.entries) {
      EXPECT_EQ(Occurrences(memory_.File(entry.record.DirFile.str()),
                            EntryBlock(entry.record, kToday, entry.lines, "")),
                1);
    }
    EXPECT_EQ(memory_.File(kDatabaseFileName), "");
  }
}

TEST_F(HostileDirFileTest, OddBytesInTheDirFileAreKeptAndTheEntryStartsALineAfterThem) {
  const Entry entry = MakeEntry("GAME.ZIP", "DIR1", 0, {{"A game"}, {"| with levels"}});
  const std::string block = EntryBlock(entry.record, kToday, entry.lines, "");
  // Every byte value but Ctrl-Z, NUL and CR LF included.
  std::string garbage;
  for (int i = 0; i < 300; ++i) {
    if ((i * 7 + 1) % 256 != 26)
      garbage += static_cast<char>(i * 7 + 1);
  }
  const std::string ctrl_z_early = "OLD.ZIP\r\n\x1a" + std::string(200, 'x');
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty", "", block},
      {"NUL bytes only", std::string(64, '\0'), std::string(64, '\0') + "\r\n" + block},
      {"binary garbage without a Ctrl-Z", garbage, garbage + "\r\n" + block},
      {"last line ends in a bare CR", "OLD.ZIP\r", "OLD.ZIP\r\n" + block},
      {"last line ends in a bare LF", "OLD.ZIP\n", "OLD.ZIP\n" + block},
      {"Ctrl-Z at the end is cut", "OLD.ZIP\r\n\x1a", "OLD.ZIP\r\n" + block},
      {"Ctrl-Z among the last 128 bytes cuts what follows", "OLD.ZIP\r\n\x1a\0\0junk"s,
       "OLD.ZIP\r\n" + block},
      {"Ctrl-Z before the last 128 bytes stays", ctrl_z_early, ctrl_z_early + "\r\n" + block},
      {"100,000-character line without a line end", std::string(100000, 'L'),
       std::string(100000, 'L') + "\r\n" + block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDatabase(memory_, {entry});
    memory_.SetFile("DIR1", c.before);

    EXPECT_EQ(Move(), 0);

    EXPECT_EQ(memory_.File("DIR1"), c.after);
    EXPECT_EQ(memory_.File(kDatabaseFileName), "");
  }
}

// The disk fills at some call of the run, and every later call fails with 101 too; then the
// disk has room again and the next run finishes. Whatever the call, no waiting entry is lost,
// none is delivered more than twice, and every line the log held stays in it.
TEST(DiskFillsTest, NoEntryIsLostAndTheLogKeepsEveryLine) {
  const std::vector<Entry> entries = {
      MakeEntry("ONE.ZIP", "DIR1", 0, {{"First"}, {"| more of the first"}}),
      MakeEntry("TWO.ZIP", "DIR2", 2, {{"Second"}}), MakeEntry("SIX.ZIP", "DIR1", 3, {{"Sixth"}})};
  const std::string upload = "Fresh from the test";
  const std::string old_dir = "OLD.ZIP          10  12-01-94  Old\r\n\x1a";
  const auto prepare = [&](MemoryFileSystem& memory) {
    memory.SetFile("V.CFG", "MAXIMUMFILESPERDAY=3\r\nUPLOAD=" + upload + "\r\n");
    memory.SetFile(kLogFileName, kOldLog);
    memory.SetFile("DIR1", old_dir);
    SetDatabase(memory, entries);
  };
  const auto block = [&](const Entry& entry) {
    return EntryBlock(entry.record, kToday, entry.lines, upload);
  };
  const auto delivered = [&](const MemoryFileSystem& memory, const Entry& entry) {
    return Occurrences(memory.File(entry.record.DirFile.str()), block(entry));
  };
  const auto waiting = [&](const MemoryFileSystem& memory, const Entry& entry) {
    return Occurrences(memory.File(kDatabaseFileName), RecordBytes(entry.record)) > 0;
  };
  int clean_calls = 0;
  {
    MemoryFileSystem memory;
    prepare(memory);
    FaultyFileSystem fs(memory);
    FrozenClock clock;
    CapturedConsole console;
    Platform platform{fs, clock, console};
    ASSERT_EQ(RunProgram(platform, {"/N=V.CFG"}), 0);
    for (const Entry& entry : entries) ASSERT_EQ(delivered(memory, entry), 1);
    clean_calls = fs.calls();
  }
  for (const FaultKind kind : {FaultKind::kFromThenOn, FaultKind::kHalfWrite}) {
    for (int k = 1; k <= clean_calls; ++k) {
      SCOPED_TRACE((kind == FaultKind::kHalfWrite ? "half a write at call "s : "full from call "s) +
                   std::to_string(k));
      MemoryFileSystem memory;
      prepare(memory);
      const std::string msg = memory.File(kDescriptionFileName);
      FaultyFileSystem fs(memory);
      fs.FailCall(k, 101, kind);
      FrozenClock clock;
      CapturedConsole console;
      Platform platform{fs, clock, console};

      const int status = RunProgram(platform, {"/N=V.CFG"});

      ASSERT_TRUE(status == 0 || status == 101) << status;
      if (status == 101) {
        EXPECT_EQ(console.Lines().back().rfind("Runtime error 101 at ", 0), 0u);
        EXPECT_EQ(console.errors().rfind("veldan: ", 0), 0u) << console.errors();
      }
      EXPECT_EQ(memory.File(kDescriptionFileName), msg);
      EXPECT_EQ(memory.File(kLogFileName).rfind(kOldLog, 0), 0u) << "the log lost lines";
      EXPECT_EQ(memory.File(kDatabaseFileName).size() % kFileRecordSize, 0u);
      for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.record.FileName.str());
        EXPECT_TRUE(waiting(memory, entry) || delivered(memory, entry) == 1);
      }
      for (const std::string& line : MovedLines(memory.File(kLogFileName))) {
        for (const Entry& entry : entries) {
          if (line.find("\"" + entry.record.FileName.str() + "\"") == std::string::npos)
            continue;
          EXPECT_EQ(delivered(memory, entry), 1) << "logged as moved, yet not delivered: " << line;
        }
      }

      CapturedConsole next_console;
      Platform next{memory, clock, next_console};
      EXPECT_EQ(RunProgram(next, {"/N=V.CFG"}), 0);

      EXPECT_EQ(memory.File(kDatabaseFileName), "");
      EXPECT_FALSE(memory.HasFile(kPackFileName));
      EXPECT_EQ(memory.File(kLogFileName).rfind(kOldLog, 0), 0u);
      EXPECT_EQ(memory.File("DIR1").rfind("OLD.ZIP          10  12-01-94  Old\r\n", 0), 0u);
      for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.record.FileName.str());
        const int copies = delivered(memory, entry);
        EXPECT_TRUE(copies == 1 || copies == 2) << copies << " copies";
      }
    }
  }
}

}  // namespace
}  // namespace veldan
