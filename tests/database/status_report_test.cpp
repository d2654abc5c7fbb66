// The status report (option S) through the whole program: its figures for databases with
// marked records and several DIR files, the damage check's verdict and exit status, and that
// it changes nothing, on the in-memory file system and on the machine's own in a temporary
// directory (names, sizes, bytes and times of modification).
#include "database/status_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "support/activity_log.h"
#include "support/error_reporter.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

struct Waiting {
  const char* name;  // DELETED_MARK for a marked record
  const char* dir_file;
  int msg_start;
  int msg_count;
};

// veldan.dat holding `records`, each of size 100 and dated 01-02-95.
std::string BytesOf(const std::vector<Waiting>& records) {
  std::vector<FileRecord> full;
  for (const Waiting& waiting : records) {
    full.push_back(MakeFileRecord(waiting.name, "100", "01-02-95", waiting.dir_file,
                                  static_cast<std::int16_t>(waiting.msg_start),
                                  static_cast<std::int16_t>(waiting.msg_count)));
  }
  return DatabaseBytes(full);
}

// veldan.msg holding `lines` lines "Line 0", "Line 1", ...
std::string StoreBytes(int lines) {
  std::vector<std::string> texts;
  for (int i = 0; i < lines; ++i) texts.push_back("Line " + std::to_string(i));
  return DescriptionBytes(texts);
}

// Seven records for three DIR files, two of them marked; ten description lines.
const std::vector<Waiting> kMixed = {
    {"A1.ZIP", "BOARD\\DIR1", 0, 2}, {"*DEL*", "BOARD\\DIR1", 2, 1},
    {"A3.ZIP", "BOARD\\DIR1", 3, 1}, {"B1.ZIP", "BOARD\\DIR2", 4, 3},
    {"*DEL*", "BOARD\\GONE", 7, 1},  {"A4.ZIP", "BOARD\\DIR1", 8, 1},
    {"C1.ZIP", "BOARD\\DIR3", 9, 1},
};

class StatusReportTest : public testing::Test {
 protected:
  void SetDatabase(const std::vector<Waiting>& records, int lines, const std::string& maximum) {
    fs_.SetFile("V.CFG", "MAXIMUMFILESPERDAY=" + maximum + "\r\n");
    fs_.AddDirectory("BOARD");
    fs_.SetFile(kDatabaseFileName, BytesOf(records));
    fs_.SetFile(kDescriptionFileName, StoreBytes(lines));
  }

  int Run(const std::vector<std::string>& args = {"/S", "/N=V.CFG"}) {
    console_ = CapturedConsole();
    FaultyFileSystem faulty(fs_);
    Platform platform{faulty, clock_, console_};
    const int status = RunProgram(platform, args);
    trace_ = faulty.trace();
    return status;
  }

  // The console lines from the report's first on.
  Lines Report() const {
    const Lines lines = console_.Lines();
    return {std::find(lines.begin(), lines.end(), "-status of the database:"), lines.end()};
  }

  // Every file with its bytes and permissions.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const std::string& name : fs_.FileNames()) {
      tree[name] = fs_.File(name) + " mode " + std::to_string(fs_.Permissions(name));
    }
    return tree;
  }

  // The calls of the last run that could change a file.
  Lines Changes() const {
    Lines changes;
    for (const FaultyFileSystem::Call& call : trace_) {
      const std::string& op = call.operation;
      if (op != "lookup" && op != "open-read" && op != "read" && op != "size" && op != "close" &&
          op != "probe" && op != "same-file" && op != "lock") {
        changes.push_back(op + " " + call.name);
      }
    }
    return changes;
  }

  MemoryFileSystem fs_;
  FrozenClock clock_;
  CapturedConsole console_;
  std::vector<FaultyFileSystem::Call> trace_;
};

TEST_F(StatusReportTest, CountsWaitingAndMarkedRecordsPerDirFile) {
  SetDatabase(kMixed, 10, "2");
  fs_.SetFile(kLogFileName, "OLD\r\n");
  const std::map<std::string, std::string> before = Tree();

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Report(), (Lines{
                          "-status of the database:",
                          "-entries waiting to be moved: 5",
                          "-  BOARD\\DIR1     3  ############........",
                          "-  BOARD\\DIR2     1  ####................",
                          "-  BOARD\\DIR3     1  ####................",
                          "-marked entries not yet packed: 2",
                          "-description lines used: 10 of 32768",
                          "-days until the database is empty: 3 at 2 files per day",
                          "-damage check: no damage found",
                          "-program completed.",
                      }));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Changes(), Lines{});
  EXPECT_EQ(console_.errors(), "");
}

// A mark torn after its star, over "A2.ZIP": a waiting record with its DIR file and its lines
// would be damage twice over (one of veldan's own files, lines outside veldan.msg), a marked
// one is counted as marked and left out of the damage check.
TEST_F(StatusReportTest, NameThatBeginsWithAStarCountsAsMarked) {
  SetDatabase({{"A1.ZIP", "BOARD\\DIR1", 0, 2}, {"*2.ZIP", "VELDAN.DAT", 5, 30}}, 10, "2");

  EXPECT_EQ(Run(), 0);

  EXPECT_TRUE(Shows(console_, "-entries waiting to be moved: 1"));
  EXPECT_TRUE(Shows(console_, "-marked entries not yet packed: 1"));
  EXPECT_TRUE(Shows(console_, "-damage check: no damage found"));
}

TEST_F(StatusReportTest, DaysUntilEmptyFollowTheDailyMaximum) {
  const struct {
    const char* maximum;
    std::vector<Waiting> records;
    const char* days;
  } kCases[] = {
      {"3", kMixed, "-days until the database is empty: 2 at 3 files per day"},
      {"5", kMixed, "-days until the database is empty: 1 at 5 files per day"},
      {"100", kMixed, "-days until the database is empty: 1 at 100 files per day"},
      {"0", kMixed, "-days until the database is empty: never, the maximum files per day is 0"},
      {"-4", kMixed, "-days until the database is empty: never, the maximum files per day is -4"},
      {"3", {}, "-days until the database is empty: 0, it is empty"},
      {"3", {{"*DEL*", "DIR1", 0, 1}}, "-days until the database is empty: 0, it is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.maximum) + " a day, " + std::to_string(c.records.size()) +
                 " records");
    fs_ = MemoryFileSystem();
    SetDatabase(c.records, 10, c.maximum);
    EXPECT_EQ(Run(), 0);
    const Lines lines = console_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.days), lines.end());
  }
}

TEST_F(StatusReportTest, DamagedDatabaseIsReportedWithItsCodeAndLeftAlone) {
  std::vector<Waiting> outside = kMixed;
  outside[3].msg_count = 30;
  std::vector<Waiting> own = kMixed;
  own[0].dir_file = "VELDAN.DAT";
  const struct {
    const char* name;
    std::string dat;
    int code;
  } kCases[] = {
      {"a torn record", BytesOf(kMixed) + "xyz", 204},
      {"lines outside veldan.msg", BytesOf(outside), 205},
      {"one of veldan's own files as DIR file", BytesOf(own), 206},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs_ = MemoryFileSystem();
    SetDatabase(kMixed, 10, "2");
    fs_.SetFile(kDatabaseFileName, c.dat);
    const std::map<std::string, std::string> before = Tree();

    EXPECT_EQ(Run(), c.code);

    const Lines report = Report();
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[1].rfind("-entries waiting to be moved: ", 0), 0u);
    EXPECT_EQ(report.back(),
              "-ERROR:  - (" + std::to_string(c.code) + ") " + std::string(ErrorText(c.code)));
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(Changes(), Lines{});
  }
}

// With /I, /S is the build preview instead (of a listing without entries here: 211), which
// changes nothing either.
TEST_F(StatusReportTest, WritesNoLogLineAndWithOptionIIsTheBuildPreview) {
  SetDatabase(kMixed, 10, "2");
  fs_.SetFile("CD.CFG", "FILE=A.LST,DIR1\r\n");
  fs_.SetFile("A.LST", "");
  const std::map<std::string, std::string> before = Tree();

  EXPECT_EQ(Run({"/I", "/S", "/N=V.CFG", "/C=CD.CFG"}), 211);

  EXPECT_TRUE(Report().empty());
  EXPECT_EQ(console_.Lines().back(), "-build preview only: nothing was changed.");
  EXPECT_EQ(Tree(), before);
  EXPECT_FALSE(fs_.HasFile(kLogFileName));
  EXPECT_EQ(Changes(), Lines{});
}

TEST_F(StatusReportTest, NeedsTheConfigurationAndTheRunLock) {
  SetDatabase(kMixed, 10, "2");
  const std::map<std::string, std::string> before = Tree();

  EXPECT_EQ(Run({"/S"}), 200);
  EXPECT_EQ(console_.Lines().back(), "-ERROR:  - (200) configuration file not specified.");
  EXPECT_TRUE(Report().empty());

  fs_.HoldLockElsewhere(true);
  EXPECT_EQ(Run(), kLockViolation);
  EXPECT_TRUE(Report().empty());
  EXPECT_EQ(Tree(), before);
}

TEST_F(StatusReportTest, MissingDatabaseIsTheFailureStopWithoutALogLine) {
  fs_.SetFile("V.CFG", "MAXIMUMFILESPERDAY=2\r\n");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(console_.Lines().back(), "Runtime error 002 at 0006:0001.");
  EXPECT_FALSE(fs_.HasFile(kLogFileName));
}

// --- On the machine's own file system ----------------------------------------------------------

// Every entry below `root` (directories too): its name, then for files size and bytes, and for
// both the time of its last modification.
std::map<std::string, std::string> DiskTree(const stdfs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    std::string facts =
        std::to_string(entry.last_write_time().time_since_epoch().count()) + " modified";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      facts += ", " + std::to_string(entry.file_size()) +
               " bytes: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    tree[stdfs::relative(entry.path(), root).string()] = facts;
  }
  return tree;
}

TEST(StatusReportOnDiskTest, ChangesNoNameSizeByteOrTimeOfModification) {
  TemporaryDirectory work("veldan-status");
  TemporaryDirectory output("veldan-status");
  ASSERT_FALSE(work.path().empty());
  ASSERT_FALSE(output.path().empty());
  const stdfs::path previous = stdfs::current_path();
  stdfs::current_path(work.path());
  const auto put = [](const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  };
  stdfs::create_directories("cd");
  stdfs::create_directories("board");
  put("VELDAN.CFG", "MAXIMUMFILESPERDAY=2\r\n");
  put("CDROM.CFG", "FILE=CD\\ONE.LST,BOARD\\DIR1\r\nFILE=CD\\TWO.LST,BOARD\\DIR2\r\n");
  // Name in columns 1-13, size up to column 21, date from column 24.
  put("cd/ONE.LST",
      "A.ZIP               1  01-15-95  One\r\n                               | more\r\n"
      "B.ZIP               2  01-15-95  Two\r\n");
  put("cd/TWO.LST", "C.ZIP               3  01-15-95  Three\r\n");
  put("board/DIR1", "OLD.ZIP             9  12-01-94  Old\r\n");
  RealFileSystem fs;
  FrozenClock clock;
  {
    CapturedConsole console;
    Platform platform{fs, clock, console};
    ASSERT_EQ(RunProgram(platform, {"/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"}), 0);
    ASSERT_EQ(RunProgram(platform, {"/N=VELDAN.CFG"}), 0);  // moves two, marks, packs
  }
  // Times well in the past, so that any write, even within the same tick, would show.
  const auto long_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const auto& entry : stdfs::recursive_directory_iterator(work.path())) {
    stdfs::last_write_time(entry.path(), long_ago);
  }
  stdfs::last_write_time(work.path(), long_ago);
  const std::map<std::string, std::string> before = DiskTree(work.path());
  const auto directory_time = stdfs::last_write_time(work.path());

  CapturedConsole console;
  Platform platform{fs, clock, console};
  EXPECT_EQ(RunProgram(platform, {"/S", "/N=VELDAN.CFG"}), 0);
  const Lines lines = console.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-entries waiting to be moved: 1"), lines.end())
      << console.Text();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-description lines used: 4 of 32768"),
            lines.end());

  // The program itself, with every real adapter.
  const std::string out = (output.path() / "status.out").string();
  const std::string command =
      std::string("'") + VELDAN_BINARY + "' /S /N=VELDAN.CFG >'" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream shown(out, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(shown), {});
  EXPECT_NE(text.find("\n-damage check: no damage found\n"), std::string::npos) << text;

  EXPECT_EQ(DiskTree(work.path()), before);
  EXPECT_EQ(stdfs::last_write_time(work.path()), directory_time);
  stdfs::current_path(previous);
}

// The DIR directory of waiting entries removed after the build: every daily run would stop at
// their first draw, so the report lists them per DIR file with the reason and ends with 213.
TEST(StatusReportOnDiskTest, WaitingEntriesWhoseDirFileCannotBeWrittenAreListedWith213) {
  TemporaryDirectory work("veldan-status");
  ASSERT_FALSE(work.path().empty());
  const stdfs::path previous = stdfs::current_path();
  stdfs::current_path(work.path());
  const auto put = [](const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  };
  stdfs::create_directories("board/one");
  stdfs::create_directories("board/two");
  put("VELDAN.CFG", "MAXIMUMFILESPERDAY=2\r\n");
  put("CDROM.CFG", "FILE=ONE.LST,BOARD\\ONE\\DIR1\r\nFILE=TWO.LST,BOARD\\TWO\\DIR2\r\n");
  put("ONE.LST",
      "A.ZIP               1  01-15-95  One\r\nB.ZIP               2  01-15-95  Two\r\n");
  put("TWO.LST", "C.ZIP               3  01-15-95  Three\r\n");
  RealFileSystem fs;
  FrozenClock clock;
  {
    CapturedConsole console;
    Platform platform{fs, clock, console};
    ASSERT_EQ(RunProgram(platform, {"/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"}), 0);
  }
  stdfs::remove_all("board/one");
  const std::map<std::string, std::string> before = DiskTree(work.path());

  CapturedConsole console;
  Platform platform{fs, clock, console};
  EXPECT_EQ(RunProgram(platform, {"/S", "/N=VELDAN.CFG"}), 213);

  const Lines lines = console.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "-  2 waiting for BOARD\\ONE\\DIR1, which cannot be written: its directory "
                      "BOARD\\ONE does not exist"),
            lines.end())
      << console.Text();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("cannot be written:") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(lines.back(), "-ERROR:  - (213) dir file cannot be written");
  EXPECT_EQ(DiskTree(work.path()), before);
  stdfs::current_path(previous);
}

}  // namespace
}  // namespace veldan
