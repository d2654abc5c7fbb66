// Tests of the move run, driven through RunProgram over the in-memory file system: the daily
// cycle end to end, the batch size and the draw, the closing reports, the damaged-database
// checks, and failures and power cuts at every call, after which no entry is ever lost.
#include "database/move_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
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
#include "support/error_reporter.h"

namespace veldan {
namespace {

constexpr const char* kConfigName = "V.CFG";
constexpr std::string_view kToday = "01-03-95";
// "01-03-95 @ 09:05:07  " in front of every log message.
constexpr std::size_t kStampLength = 21;

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool IsStamped(const std::string& line) {
  return line.size() >= kStampLength && line[2] == '-' && line[5] == '-' &&
         line.compare(8, 3, " @ ") == 0;
}

FileRecord Marked(FileRecord record) {
  record.FileName = DELETED_MARK;
  return record;
}

// The seed a program started at `time` draws with.
std::uint32_t SeedAt(const TimeOfDay& time) {
  const auto low = static_cast<std::uint32_t>(time.hour * 256 + time.minute);
  const auto high = static_cast<std::uint32_t>(time.second * 256 + time.hundredths);
  return high << 16 | low;
}

// The draws of the selection rule worked out here on their own, for comparison: each draw
// advances seed = seed * 134775813 + 1 modulo 2^32 and picks (seed >> 16) % count.
class ReferenceDraws {
 public:
  explicit ReferenceDraws(std::uint32_t seed) : seed_(seed) {}
  int Next(int count) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<int>((seed_ >> 16) % static_cast<std::uint32_t>(count));
  }

 private:
  std::uint32_t seed_;
};

// The draws of the selection rule over `marked` from `seed`: each waiting record drawn is
// moved, in order, with the number of draws on moved records since the move before it. The walk
// ends when nothing waits, after `max_moves` moves, or when the draws on moved records over the
// whole walk exceed `hit_limit`.
struct DrawWalk {
  std::vector<int> moved;
  std::vector<int> hits_before;
};

DrawWalk WalkDraws(std::uint32_t seed, std::vector<bool> marked, int max_moves, int hit_limit) {
  ReferenceDraws draws(seed);
  const int count = static_cast<int>(marked.size());
  int waiting = static_cast<int>(std::count(marked.begin(), marked.end(), false));
  DrawWalk walk;
  int hits = 0;
  int all_hits = 0;
  while (waiting > 0 && static_cast<int>(walk.moved.size()) < max_moves) {
    const int r = draws.Next(count);
    if (marked[static_cast<std::size_t>(r)]) {
      ++hits;
      if (++all_hits > hit_limit)
        break;
      continue;
    }
    marked[static_cast<std::size_t>(r)] = true;
    walk.moved.push_back(r);
    walk.hits_before.push_back(hits);
    hits = 0;
    --waiting;
  }
  return walk;
}

// The records a run moves, in order: every record drawn that is still waiting, until
// `max_per_day` have moved or more than 400 draws landed on moved records.
std::vector<int> ReferenceMoves(std::uint32_t seed, const std::vector<bool>& marked,
                                int max_per_day) {
  return WalkDraws(seed, marked, max_per_day, 400).moved;
}

// Without any limit: the number of draws on moved records before each waiting one comes up.
std::vector<int> HitsBetweenMoves(std::uint32_t seed, const std::vector<bool>& marked) {
  constexpr int kNoLimit = std::numeric_limits<int>::max();
  return WalkDraws(seed, marked, kNoLimit, kNoLimit).hits_before;
}

struct Entry {
  std::string name;
  std::string size;
  std::string dir;
  std::vector<std::string> lines;  // the descriptions, the first one included
};

// Entry `i` of a numbered database, in DIR file `dir`.
Entry Numbered(int i, const std::string& dir) {
  return {"FILE" + std::to_string(i) + ".ZIP",
          std::to_string(2000 + i),
          dir,
          {"Entry number " + std::to_string(i)}};
}

std::vector<Entry> NumberedEntries(int count, const std::string& dir = "DIRS/AREA.DIR") {
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) entries.push_back(Numbered(i, dir));
  return entries;
}

// Owns the fakes and a database of entries; runs the program as "/N=V.CFG".
class MoveRunTest : public ::testing::Test {
 protected:
  // Writes veldan.dat and veldan.msg and makes the directories of the DIR files. veldan.msg
  // starts with a line no record points to, as a build leaves it; the entries whose `marked`
  // flag is set are written as moved.
  void SetDatabase(const std::vector<Entry>& entries, const std::vector<bool>& marked = {}) {
    entries_ = entries;
    records_.clear();
    descriptions_.clear();
    std::vector<std::string> lines = {"Files from the CD-ROM, area one"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      const std::size_t slash = entry.dir.find_last_of('/');
      if (slash != std::string::npos)
        fs_.AddDirectory(entry.dir.substr(0, slash));
      const FileRecord record =
          MakeFileRecord(i < marked.size() && marked[i] ? std::string(DELETED_MARK) : entry.name,
                         entry.size, "12-30-94", entry.dir, static_cast<std::int16_t>(lines.size()),
                         static_cast<std::int16_t>(entry.lines.size()));
      records_.push_back(record);
      std::vector<DescriptionRecord> own;
      for (const std::string& line : entry.lines) {
        lines.push_back(line);
        own.push_back(DescriptionRecord{line});
      }
      descriptions_.push_back(own);
    }
    WriteRecords(records_);
    fs_.SetFile(kDescriptionFileName, DescriptionBytes(lines));
  }

  void WriteRecords(const std::vector<FileRecord>& records) {
    fs_.SetFile(kDatabaseFileName, DatabaseBytes(records));
  }

  void SetConfiguration(const std::string& maximum, const std::string& upload = "") {
    upload_ = upload;
    std::string text = "RANDOM=TRUE\r\nMAXIMUMFILESPERDAY=" + maximum + "\r\n";
    if (!upload.empty())
      text += "UPLOAD=" + upload + "\r\n";
    fs_.SetFile(kConfigName, text);
  }

  void SetTime(const TimeOfDay& time) { clock_.Set(time, CalendarDate{1995, 1, 3}); }

  // Runs the program through a fault wrapper that fails call `fail_at` as `kind` says (0:
  // none); the calls made are kept in `trace_`. A ProcessDeath goes to the caller.
  int Run(int fail_at = 0, int code = 0, FaultKind kind = FaultKind::kOnce) {
    console_ = CapturedConsole();
    log_start_ = fs_.File(kLogFileName).size();
    FaultyFileSystem faulty(fs_);
    faulty.FailCall(fail_at, code, kind);
    if (!fail_on_.first.empty())
      faulty.FailOn(fail_on_.first, fail_on_.second, code, kind);
    const KeepTrace keep{faulty, trace_};
    Platform platform{faulty, clock_, console_};
    return RunProgram(platform, {std::string("/N=") + kConfigName});
  }

  // As Run, failing the first call `operation name` instead of a call chosen by its number.
  int RunFailingOn(const std::string& operation, const std::string& name, int code,
                   FaultKind kind = FaultKind::kOnce) {
    fail_on_ = {operation, name};
    const int status = Run(0, code, kind);
    fail_on_ = {};
    return status;
  }

  std::vector<FileRecord> Records() const { return RecordsIn(fs_); }

  // The log lines the last run wrote after the driver's start line.
  std::vector<std::string> RunLog() const {
    std::vector<std::string> lines = SplitLines(fs_.File(kLogFileName).substr(log_start_));
    const auto start = std::find_if(lines.begin(), lines.end(), IsStamped);
    if (start == lines.end())
      return {};
    return std::vector<std::string>(start + 1, lines.end());
  }

  // RunLog without the date and time in front.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : RunLog()) {
      messages.push_back(IsStamped(line) ? line.substr(kStampLength) : "(unstamped) " + line);
    }
    return messages;
  }

  // The names of the entries the last run logged as moved, in order.
  std::vector<std::string> MovedNames() const {
    std::vector<std::string> names;
    for (const std::string& message : Messages()) {
      if (message.find("\" moved to ") == std::string::npos)
        continue;
      names.push_back(message.substr(1, message.find('"', 1) - 1));
    }
    return names;
  }

  // The console lines from "-moving files..." on.
  std::vector<std::string> ConsoleFromMoving() const {
    const std::vector<std::string> lines = console_.Lines();
    const auto start = std::find(lines.begin(), lines.end(), "-moving files...");
    return std::vector<std::string>(start, lines.end());
  }

  // Every file but the log, with its bytes.
  std::map<std::string, std::string> FilesButTheLog() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : fs_.FileNames()) {
      if (name != kLogFileName)
        files[name] = fs_.File(name);
    }
    return files;
  }

  // The lines entry `i` adds to its DIR file when it is moved today.
  std::string Block(std::size_t i) const {
    return EntryBlock(records_[i], kToday, descriptions_[i], upload_);
  }

  MemoryFileSystem fs_;
  FrozenClock clock_;
  CapturedConsole console_;
  std::vector<std::string> trace_;
  std::vector<Entry> entries_;
  std::vector<FileRecord> records_;
  std::vector<std::vector<DescriptionRecord>> descriptions_;
  std::string upload_;
  std::size_t log_start_ = 0;
  std::pair<std::string, std::string>
      fail_on_;  // operation and name of the call RunFailingOn fails
};

// A DIR file the board already lists one entry in, closed by a Ctrl-Z as some editors leave it.
const std::string kOldGamesLine = "OLD.ZIP        4096  12-01-94  An old game\r\n";

TEST_F(MoveRunTest, DailyCycleAppendsEntriesLogsThemAndPacksTheRest) {
  SetDatabase(
      {{"GAME.ZIP", "123456", "DIRS/GAMES.DIR", {"A fine game", "| with levels", "| and sound"}},
       {"TOOL.ARJ", "88000", "DIRS/UTILS.DIR", {"Disk tool"}},
       {"NEWS.TXT", "1234567", "DIRS/TEXT.DIR", {"Monthly news", "| issue 7"}}});
  SetConfiguration("2", "Fresh from CD");
  fs_.SetFile("DIRS/GAMES.DIR", kOldGamesLine + "\x1a");
  fs_.SetFile("DIRS/UTILS.DIR", "");
  const std::string descriptions = fs_.File(kDescriptionFileName);
  // This seed draws record 2, then record 2 again (a hit on a moved record), then record 0.
  SetTime({9, 0, 10, 0});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(fs_.File("DIRS/TEXT.DIR"),
            DosText({"NEWS.TXT" + Spaces(6) + "1234567  01-03-95  Monthly news",
                     Spaces(31) + "| issue 7", Spaces(31) + "| Fresh from CD"}));
  EXPECT_EQ(fs_.File("DIRS/GAMES.DIR"),
            kOldGamesLine + DosText({"GAME.ZIP" + Spaces(7) + "123456  01-03-95  A fine game",
                                     Spaces(31) + "| with levels", Spaces(31) + "| and sound",
                                     Spaces(31) + "| Fresh from CD"}));
  EXPECT_EQ(fs_.File("DIRS/UTILS.DIR"), "");
  EXPECT_EQ(RunLog(), (std::vector<std::string>{
                          "01-03-95 @ 09:00:10  \"NEWS.TXT\" moved to DIRS/TEXT.DIR",
                          "01-03-95 @ 09:00:10  \"GAME.ZIP\" moved to DIRS/GAMES.DIR",
                          "01-03-95 @ 09:00:10  Total 2 file(s) processed",
                          "01-03-95 @ 09:00:10  Database contains 1 file(s) left to process.",
                          "01-03-95 @ 09:00:10  VELDAN completed",
                      }));
  const std::string log = fs_.File(kLogFileName);
  EXPECT_EQ(log.substr(log.size() - 18), "VELDAN completed\r\n");
  EXPECT_EQ(ConsoleFromMoving(), (std::vector<std::string>{
                                     "-moving files...",
                                     "-packing database",
                                     "-packed out 2 files",
                                     "-total of 1 files left to move",
                                     "-total of 2 file(s) processed",
                                     "-program completed.",
                                 }));
  EXPECT_EQ(Summaries(Records()), Summaries(std::vector<FileRecord>{records_[1]}));
  EXPECT_EQ(fs_.File(kDescriptionFileName), descriptions);
  EXPECT_FALSE(fs_.HasFile(kPackFileName));
  EXPECT_EQ(fs_.open_handles(), 0);
}

TEST_F(MoveRunTest, DescriptionStoreIsOpenedReadOnly) {
  SetDatabase(NumberedEntries(3));
  SetConfiguration("10");
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(CallNumber(trace_, "open-read", kDescriptionFileName), 0);
  for (const char* operation : {"open-update", "create", "create-new", "open-append", "write"}) {
    EXPECT_EQ(CallNumber(trace_, operation, kDescriptionFileName), 0) << operation;
  }
}

TEST_F(MoveRunTest, EachDirectoryIsSyncedOnceARunAndAgainOnlyForADirFileItCreates) {
  // Three entries to two DIR files that exist and one that the run creates, all in DIRS.
  SetDatabase(
      {Numbered(0, "DIRS/ONE.DIR"), Numbered(1, "DIRS/TWO.DIR"), Numbered(2, "DIRS/NEW.DIR")});
  SetConfiguration("10");
  fs_.SetFile("DIRS/ONE.DIR", kOldGamesLine);
  fs_.SetFile("DIRS/TWO.DIR", kOldGamesLine);

  ASSERT_EQ(Run(), 0);

  int dir_file_syncs = 0;
  for (const std::string& call : trace_) {
    if (call.rfind("sync-directory DIRS/", 0) == 0)
      ++dir_file_syncs;
  }
  EXPECT_EQ(dir_file_syncs, 2) << "one for DIRS, one for the name of DIRS/NEW.DIR";
  EXPECT_NE(CallNumber(trace_, "sync-directory", "DIRS/NEW.DIR"), 0);
}

TEST_F(MoveRunTest, BatchAsLargeAsTheDatabaseMovesEveryRecordTheLastOneIncluded) {
  for (const int count : {1, 2, 5}) {
    for (const int maximum : {count, 30}) {
      SCOPED_TRACE(std::to_string(count) + " records, maximum " + std::to_string(maximum));
      fs_ = MemoryFileSystem();
      std::vector<Entry> entries;
      entries.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        entries.push_back(Numbered(i, "DIRS/AREA" + std::to_string(i) + ".DIR"));
      }
      SetDatabase(entries);
      SetConfiguration(std::to_string(maximum));

      EXPECT_EQ(Run(), 0);

      std::vector<std::string> moved = MovedNames();
      std::sort(moved.begin(), moved.end());
      std::vector<std::string> names;
      names.reserve(entries.size());
      for (const Entry& entry : entries) names.push_back(entry.name);
      EXPECT_EQ(moved, names);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(fs_.File(entries[static_cast<std::size_t>(i)].dir),
                  Block(static_cast<std::size_t>(i)));
      }
      const std::vector<std::string> messages = Messages();
      ASSERT_GE(messages.size(), 3u);
      EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
                (std::vector<std::string>{"Total " + std::to_string(count) + " file(s) processed",
                                          "Database is now empty.", "VELDAN completed"}));
      EXPECT_EQ(fs_.File(kDatabaseFileName), "");
      EXPECT_TRUE(Shows(console_, "-packed out " + std::to_string(count) + " files"));
      EXPECT_TRUE(Shows(console_, "-total of 0 files left to move"));
      EXPECT_TRUE(Shows(console_, "-total of " + std::to_string(count) + " file(s) processed"));
    }
  }
}

TEST_F(MoveRunTest, NoBatchToMoveLeavesEveryFileUntouched) {
  const struct {
    const char* label;
    int records;
    const char* maximum;
    const char* console_line;
    const char* log_message;
  } cases[] = {
      {"maximum of 0", 3, "0", "-maximum files per day is 0, no files moved.",
       "maximum files per day is 0 - no files moved"},
      {"negative maximum", 3, "-4", "-maximum files per day is -4, no files moved.",
       "maximum files per day is -4 - no files moved"},
      {"hexadecimal maximum of 0", 1, "$0", "-maximum files per day is 0, no files moved.",
       "maximum files per day is 0 - no files moved"},
      {"empty database", 0, "10", "-database empty, no new files to move.",
       "database empty - no new files to move"},
      {"empty database and a maximum of 0", 0, "0", "-database empty, no new files to move.",
       "database empty - no new files to move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(c.records));
    SetConfiguration(c.maximum);
    fs_.SetFile("DIRS/AREA.DIR", kOldGamesLine + "\x1a");
    const std::map<std::string, std::string> before = FilesButTheLog();

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(ConsoleFromMoving(), (std::vector<std::string>{"-moving files...", c.console_line}));
    EXPECT_EQ(Messages(), std::vector<std::string>{c.log_message});
    EXPECT_EQ(FilesButTheLog(), before);
  }
}

TEST_F(MoveRunTest, SeedFixesTheSequenceOfMovedEntries) {
  const struct {
    TimeOfDay start;
    std::vector<int> moved;  // worked out from the selection rule apart from the program
  } cases[] = {
      {{9, 5, 7, 0}, {0, 1, 3}},  // three draws land on moved records on the way
      {{0, 0, 0, 0}, {0, 4, 5}},
      {{23, 59, 59, 99}, {1, 4, 3}},
      {{12, 30, 15, 50}, {1, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(SeedAt(c.start)));
    ASSERT_EQ(ReferenceMoves(SeedAt(c.start), std::vector<bool>(6, false), 3), c.moved);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(6));
    SetConfiguration("3");
    SetTime(c.start);

    EXPECT_EQ(Run(), 0);

    std::vector<std::string> expected;
    std::vector<FileRecord> left = records_;
    for (const int r : c.moved) expected.push_back(entries_[static_cast<std::size_t>(r)].name);
    EXPECT_EQ(MovedNames(), expected);
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const FileRecord& record) {
                                return std::find(expected.begin(), expected.end(),
                                                 record.FileName.str()) != expected.end();
                              }),
               left.end());
    EXPECT_EQ(Summaries(Records()), Summaries(left));
  }
}

TEST_F(MoveRunTest, DrawsOnMovedRecordsEndTheRunAfterFourHundredOverTheWholeRun) {
  const struct {
    const char* label;
    TimeOfDay start;
    int records;
    std::vector<int> waiting;
    std::vector<int> hits_between_moves;  // without any limit, from the selection rule
    std::vector<int> moved;
  } cases[] = {
      {"a waiting record drawn after exactly 400 hits is moved",
       {0, 5, 2, 60},
       400,
       {123},
       {400},
       {123}},
      {"the 401st hit ends the run just before the waiting record",
       {0, 49, 19, 20},
       400,
       {123},
       {401},
       {}},
      {"hits before and after a move add up", {0, 0, 0, 10}, 200, {17, 150}, {286, 139}, {17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<bool> marked(static_cast<std::size_t>(c.records), true);
    for (const int w : c.waiting) marked[static_cast<std::size_t>(w)] = false;
    ASSERT_EQ(HitsBetweenMoves(SeedAt(c.start), marked), c.hits_between_moves);
    ASSERT_EQ(ReferenceMoves(SeedAt(c.start), marked, 10), c.moved);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(c.records), marked);
    SetConfiguration("10");
    SetTime(c.start);

    EXPECT_EQ(Run(), 0);

    std::vector<std::string> expected;
    for (const int r : c.moved) expected.push_back(entries_[static_cast<std::size_t>(r)].name);
    EXPECT_EQ(MovedNames(), expected);
    const int left = static_cast<int>(c.waiting.size() - c.moved.size());
    const std::vector<std::string> messages = Messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[messages.size() - 3],
              "Total " + std::to_string(c.moved.size()) + " file(s) processed");
    EXPECT_EQ(messages[messages.size() - 2],
              left == 0
                  ? std::string("Database is now empty.")
                  : "Database contains " + std::to_string(left) + " file(s) left to process.");
    EXPECT_EQ(static_cast<int>(Records().size()), left);
  }
}

TEST_F(MoveRunTest, LowersTheDailyMaximumToTheWaitingEntries) {
  const struct {
    const char* label;
    std::int16_t maximum;
    std::int16_t batch_size;
  } cases[] = {
      {"maximum above the record count", 10, 3},
      {"maximum equal to the record count", 3, 3},
      {"maximum below the record count", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(3));
    Platform platform{fs_, clock_, console_};
    ActivityLog log(fs_, clock_, true);
    SelectionGenerator generator(SeedAt({9, 5, 7, 0}));

    const MoveResult result = MoveFiles(platform, log, {c.maximum, ""}, generator);

    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.batch_done);
    EXPECT_EQ(result.batch_size, c.batch_size);
    EXPECT_EQ(result.moved, c.batch_size);
    EXPECT_EQ(Records().size(), static_cast<std::size_t>(3 - c.batch_size));
    EXPECT_EQ(result.left, 3 - c.batch_size);  // the closing report's count
  }
}

TEST_F(MoveRunTest, LongDirFileIsCutToEightyCharactersInTheLog) {
  const std::string dir = "DIRS/" + std::string(66, 'L') + ".DIR";  // 75 characters
  SetDatabase({{"GAME.ZIP", "123456", dir, {"A fine game"}}});
  SetConfiguration("5");

  EXPECT_EQ(Run(), 0);

  const std::string message = "\"GAME.ZIP\" moved to " + dir;
  ASSERT_EQ(message.size(), 95u);
  const std::vector<std::string> log = RunLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "01-03-95 @ 09:05:07  " + message.substr(0, 80));
  EXPECT_EQ(fs_.File(dir), Block(0));
}

TEST_F(MoveRunTest, MissingDatabaseFileStopsWithCodeTwo) {
  const struct {
    const char* label;
    const char* missing;
    const char* runtime_error;
    const char* reason;
  } cases[] = {
      {"no veldan.dat", kDatabaseFileName, "Runtime error 002 at 0006:0004.",
       "cannot open veldan.dat for updating: file not found"},
      {"no veldan.msg", kDescriptionFileName, "Runtime error 002 at 0007:0001.",
       "cannot open veldan.msg for reading: file not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(3));
    SetConfiguration("10");
    fs_.SetFile("DIRS/AREA.DIR", kOldGamesLine);
    fs_.Remove(c.missing);
    const std::map<std::string, std::string> before = FilesButTheLog();

    EXPECT_EQ(Run(), 2);

    EXPECT_EQ(console_.Lines().back(), c.runtime_error);
    // The log tells why the run ended; standard error also where veldan.dat was looked for.
    EXPECT_EQ(Messages(), (std::vector<std::string>{c.runtime_error, c.reason}));
    EXPECT_EQ(FilesButTheLog(), before);
    const std::string where = " (in the working directory " + fs_.WorkingDirectory() + ")";
    EXPECT_EQ(console_.Diagnostics(),
              "veldan: " + std::string(c.reason) +
                  (c.missing == std::string(kDatabaseFileName) ? where : "") + "\n");
  }
}

struct Seeded {
  std::vector<FileRecord> records;
  std::string database_tail;     // bytes after veldan.dat's last record
  std::string description_tail;  // bytes after veldan.msg's last line
};

TEST_F(MoveRunTest, DamagedDatabaseIsReportedBeforeAnythingIsWritten) {
  // Record 2 is damaged while the seed draws records 0 and 1 first.
  const struct {
    const char* label;
    void (*damage)(Seeded&);
    int code;
  } cases[] = {
      {"veldan.dat ends in a torn record", [](Seeded& s) { s.database_tail = "torn"; }, 204},
      {"veldan.msg ends in a torn line", [](Seeded& s) { s.description_tail = "x"; }, 204},
      {"a record's lines run past the end of veldan.msg",
       [](Seeded& s) { s.records[2].MsgCount = 2; }, 205},
      {"a record's first line lies past the end of veldan.msg",
       [](Seeded& s) { s.records[2].MsgStart = 4; }, 205},
      {"a negative MsgStart", [](Seeded& s) { s.records[2].MsgStart = -1; }, 205},
      {"a MsgCount of 0", [](Seeded& s) { s.records[2].MsgCount = 0; }, 205},
      {"an empty DirFile", [](Seeded& s) { s.records[2].DirFile = ""; }, 206},
      {"damage in a moved record does not count",
       [](Seeded& s) {
         s.records[2] = Marked(s.records[2]);
         s.records[2].MsgCount = 0;
         s.records[2].DirFile = "";
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    SetDatabase(NumberedEntries(3));  // veldan.msg holds 4 lines
    SetConfiguration("2");
    fs_.SetFile("DIRS/AREA.DIR", kOldGamesLine);
    Seeded seeded{records_, "", ""};
    c.damage(seeded);
    WriteRecords(seeded.records);
    fs_.SetFile(kDatabaseFileName, fs_.File(kDatabaseFileName) + seeded.database_tail);
    fs_.SetFile(kDescriptionFileName, fs_.File(kDescriptionFileName) + seeded.description_tail);
    const std::map<std::string, std::string> before = FilesButTheLog();

    EXPECT_EQ(Run(), c.code);

    if (c.code == 0) {
      EXPECT_EQ(MovedNames(), (std::vector<std::string>{"FILE0.ZIP", "FILE1.ZIP"}));
      continue;
    }
    const std::string report =
        " - (" + std::to_string(c.code) + ") " + std::string(ErrorText(c.code));
    EXPECT_EQ(ConsoleFromMoving(),
              (std::vector<std::string>{"-moving files...", "-ERROR: " + report}));
    EXPECT_EQ(Messages(), std::vector<std::string>{report});
    EXPECT_EQ(FilesButTheLog(), before);
  }
}

// A single entry whose DIR file fails at one operation: the run stops with that failure, the
// entry stays waiting with nothing logged for it but the stop, and the next run delivers it.
TEST_F(MoveRunTest, DirFileFailureStopsBeforeTheEntryIsLoggedOrMarked) {
  const struct {
    const char* label;
    bool dir_exists;
    const char* operation;
    int code;
    FaultKind kind;
    const char* runtime_error;
    const char* reason;
  } cases[] = {
      {"open refused", true, "open-append", 5, FaultKind::kOnce, "Runtime error 005 at 0005:0003.",
       "cannot open DIRS/GAMES.DIR for appending: file access denied"},
      {"new file cannot be created", false, "open-append", 3, FaultKind::kOnce,
       "Runtime error 003 at 0005:0003.",
       "cannot open DIRS/GAMES.DIR for appending: path not found"},
      {"old lines cannot be read", true, "read", 100, FaultKind::kOnce,
       "Runtime error 100 at 0005:0005.", "cannot read DIRS/GAMES.DIR: disk read error"},
      {"Ctrl-Z cannot be cut", true, "truncate", 101, FaultKind::kOnce,
       "Runtime error 101 at 0005:0008.", "cannot cut DIRS/GAMES.DIR: disk write error"},
      {"write fails", true, "write", 101, FaultKind::kOnce, "Runtime error 101 at 0005:0006.",
       "cannot write DIRS/GAMES.DIR: disk write error"},
      {"half of the write reaches the file", true, "write", 101, FaultKind::kHalfWrite,
       "Runtime error 101 at 0005:0006.", "cannot write DIRS/GAMES.DIR: disk write error"},
      {"sync fails", true, "sync", 101, FaultKind::kOnce, "Runtime error 101 at 0005:0009.",
       "cannot sync DIRS/GAMES.DIR to disk: disk write error"},
      {"close fails", true, "close", 101, FaultKind::kOnce, "Runtime error 101 at 0005:000A.",
       "cannot close DIRS/GAMES.DIR: disk write error"},
      {"directory of the new file cannot be synced", false, "sync-directory", 152, FaultKind::kOnce,
       "Runtime error 152 at 0005:000D.",
       "cannot sync the directory of DIRS/GAMES.DIR to disk: drive not ready"},
  };
  const std::string dir = "DIRS/GAMES.DIR";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    SetDatabase({{"GAME.ZIP", "123456", dir, {"A fine game", "| with levels"}}});
    SetConfiguration("10", "Fresh from CD");
    if (c.dir_exists)
      fs_.SetFile(dir, kOldGamesLine + "\x1a");
    const std::string database = fs_.File(kDatabaseFileName);

    EXPECT_EQ(RunFailingOn(c.operation, dir, c.code, c.kind), c.code);

    EXPECT_EQ(console_.Lines().back(), c.runtime_error);
    EXPECT_EQ(Messages(), (std::vector<std::string>{c.runtime_error, c.reason}));
    EXPECT_EQ(fs_.File(kDatabaseFileName), database);
    EXPECT_FALSE(Shows(console_, "-packing database"));
    EXPECT_FALSE(fs_.HasFile(kPackFileName));
    EXPECT_EQ(fs_.open_handles(), 0);

    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(MovedNames(), std::vector<std::string>{"GAME.ZIP"});
    const std::string lines = fs_.File(dir);
    if (c.dir_exists) {
      EXPECT_EQ(lines.substr(0, kOldGamesLine.size()), kOldGamesLine);
    }
    ASSERT_GE(lines.size(), Block(0).size());
    EXPECT_EQ(lines.substr(lines.size() - Block(0).size()), Block(0));
    EXPECT_EQ(fs_.File(kDatabaseFileName), "");
  }
}

TEST_F(MoveRunTest, FailedRenameOfThePackKeepsTheMarkedDatabaseAndTheNextRunFinishes) {
  SetDatabase({{"GAME.ZIP", "123456", "DIRS/GAMES.DIR", {"A fine game", "| with levels"}},
               {"TOOL.ARJ", "88000", "DIRS/UTILS.DIR", {"Disk tool"}},
               {"NEWS.TXT", "1234567", "DIRS/GAMES.DIR", {"Monthly news"}}});
  SetConfiguration("10", "Fresh from CD");

  EXPECT_EQ(RunFailingOn("rename", std::string(kPackFileName) + " " + kDatabaseFileName, 5), 5);

  EXPECT_EQ(console_.Lines().back(), "Runtime error 005 at 0008:000C.");
  EXPECT_EQ(Summaries(Records()),
            Summaries(std::vector<FileRecord>{Marked(records_[0]), Marked(records_[1]),
                                              Marked(records_[2])}));
  EXPECT_EQ(MovedNames().size(), 3u);
  EXPECT_TRUE(fs_.HasFile(kPackFileName));

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(MovedNames(), std::vector<std::string>{});
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Total 0 file(s) processed");
  EXPECT_EQ(messages[1], "Database is now empty.");
  EXPECT_TRUE(Shows(console_, "-packed out 3 files"));
  EXPECT_EQ(fs_.File(kDatabaseFileName), "");
  EXPECT_FALSE(fs_.HasFile(kPackFileName));
  const std::string games = fs_.File("DIRS/GAMES.DIR");
  EXPECT_EQ(games.size(), Block(0).size() + Block(2).size());
  EXPECT_EQ(Occurrences(games, Block(0)), 1);
  EXPECT_EQ(Occurrences(games, Block(2)), 1);
  EXPECT_EQ(fs_.File("DIRS/UTILS.DIR"), Block(1));
}

// The fixture of the failure sweeps: three entries, two DIR files (one with old lines and a
// Ctrl-Z, one still missing), a batch that takes them all.
class EveryCallTest : public MoveRunTest {
 protected:
  void SetUp() override {
    SetDatabase({{"GAME.ZIP", "123456", "DIRS/GAMES.DIR", {"A fine game", "| with levels"}},
                 {"NEWS.TXT", "1234567", "DIRS/TEXT.DIR", {"Monthly news"}},
                 {"TOOL.ARJ", "88000", "DIRS/GAMES.DIR", {"Disk tool", "| for floppies"}}});
    SetConfiguration("10", "Fresh from CD");
    fs_.SetFile("DIRS/GAMES.DIR", kOldGamesLine + "\x1a");
    pristine_ = fs_;
    EXPECT_EQ(Run(), 0);
    trace_of_clean_run_ = trace_;
    calls_ = static_cast<int>(trace_.size());
  }

  // After a stop: veldan.dat is whole and every entry in it or gone from it is accounted for;
  // an entry no longer waiting is in its DIR file and in the log.
  void ExpectNoEntryLost() const {
    ASSERT_EQ(fs_.File(kDatabaseFileName).size() % kFileRecordSize, 0u);
    std::vector<std::string> known;
    for (const FileRecord& record : records_) {
      known.push_back(Summary(record));
      known.push_back(Summary(Marked(record)));
    }
    std::vector<std::string> waiting;
    for (const FileRecord& record : Records()) {
      // A mark torn after its first byte reads as moved: it is one of the marked records.
      const FileRecord seen = IsMoved(record) ? Marked(record) : record;
      EXPECT_NE(std::find(known.begin(), known.end(), Summary(seen)), known.end())
          << Summary(record);
      if (!IsMoved(record))
        waiting.push_back(record.FileName.str());
    }
    const std::string log = fs_.File(kLogFileName);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      if (std::find(waiting.begin(), waiting.end(), entry.name) != waiting.end())
        continue;
      EXPECT_NE(fs_.File(entry.dir).find(Block(i)), std::string::npos) << entry.name;
      EXPECT_NE(log.find("\"" + entry.name + "\" moved to " + entry.dir + "\r\n"),
                std::string::npos)
          << entry.name;
    }
  }

  // After a clean run that follows: every entry delivered, one of them at most twice, the old
  // lines kept, and (unless a write was torn) nothing in the DIR files but whole entries.
  void ExpectEveryEntryDelivered(bool whole_entries_only) const {
    EXPECT_EQ(fs_.File(kDatabaseFileName), "");
    EXPECT_FALSE(fs_.HasFile(kPackFileName));
    int delivered = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const int times = Occurrences(fs_.File(entries_[i].dir), Block(i));
      EXPECT_GE(times, 1) << entries_[i].name;
      delivered += times;
    }
    EXPECT_LE(delivered, static_cast<int>(entries_.size()) + 1);
    for (const std::string& dir : std::vector<std::string>{"DIRS/GAMES.DIR", "DIRS/TEXT.DIR"}) {
      std::string rest = fs_.File(dir);
      if (dir == "DIRS/GAMES.DIR") {
        ASSERT_EQ(rest.substr(0, kOldGamesLine.size()), kOldGamesLine);
        rest.erase(0, kOldGamesLine.size());
      }
      if (!whole_entries_only)
        continue;
      bool progress = true;
      while (!rest.empty() && progress) {
        progress = false;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
          if (rest.rfind(Block(i), 0) == 0) {
            rest.erase(0, Block(i).size());
            progress = true;
          }
        }
      }
      EXPECT_EQ(rest, "") << dir;
    }
  }

  MemoryFileSystem pristine_;
  std::vector<std::string> trace_of_clean_run_;
  int calls_ = 0;
};

TEST_F(EveryCallTest, FailedCallLosesNoEntryAndTheNextRunDeliversThemAll) {
  for (const FaultKind kind : {FaultKind::kOnce, FaultKind::kHalfWrite}) {
    for (int k = 1; k <= calls_; ++k) {
      const std::string& call = trace_of_clean_run_[static_cast<std::size_t>(k - 1)];
      if (kind == FaultKind::kHalfWrite && call.rfind("write ", 0) != 0)
        continue;
      SCOPED_TRACE((kind == FaultKind::kOnce ? "failed call " : "half write at call ") +
                   std::to_string(k) + ": " + call);
      fs_ = pristine_;
      Run(k, 101, kind);
      EXPECT_EQ(fs_.open_handles(), 0);
      ExpectNoEntryLost();
      EXPECT_EQ(Run(), 0);
      // A failed append is cut back: not even a half-done write leaves a piece of an entry.
      ExpectEveryEntryDelivered(true);
    }
  }
}

TEST_F(EveryCallTest, PowerCutAtAnyCallLosesNoEntryAndTheNextRunDeliversThemAll) {
  const std::pair<CrashKind, const char*> kCrashes[] = {
      {CrashKind::kDropUnsynced, "unsynced bytes lost"},
      {CrashKind::kTornAppend, "torn append"},
      {CrashKind::kSectorSubset, "a random set of sectors kept"}};
  for (const auto& [crash, name] : kCrashes) {
    for (int k = 1; k <= calls_; ++k) {
      SCOPED_TRACE(std::string(name) + ", death at call " + std::to_string(k));
      fs_ = pristine_;
      EXPECT_THROW(Run(k, 0, FaultKind::kDeath), ProcessDeath);
      fs_.Crash(crash, static_cast<std::uint32_t>(k));
      ExpectNoEntryLost();
      EXPECT_EQ(Run(), 0);
      ExpectEveryEntryDelivered(crash == CrashKind::kDropUnsynced);
    }
  }
}

}  // namespace
}  // namespace veldan
