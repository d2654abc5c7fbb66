// Hostile surroundings on the real file system, each test in its own temporary directory: a
// console that has gone away (the built program with its output into a closed pipe or into
// "head -c1"), text inputs that are no ordinary files (a FIFO, /dev/zero, a directory), a stale
// "veldan.tmp" of any kind, and a board directory that can be written but not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/packing.h"
#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "reliability/ordinary_user.h"
#include "support/activity_log.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kToday = "01-03-95";  // the frozen clock's day
const stdfs::perms kEveryone = stdfs::perms::owner_read | stdfs::perms::owner_write |
                               stdfs::perms::group_read | stdfs::perms::group_write |
                               stdfs::perms::others_read | stdfs::perms::others_write;

// Writes `bytes` to `path`, readable and writable by everyone (a test may run its part as an
// ordinary user).
void Write(const std::string& path, const std::string& bytes) {
  PutDiskFile(path, bytes);
  stdfs::permissions(path, kEveryone);
}

FileRecord Record(const char* name, const char* dir_file, std::int16_t msg_start) {
  return MakeFileRecord(name, "123456", "12-30-94", dir_file, msg_start, 1);
}

class HostileSurroundingsTest : public ::testing::Test {
 protected:
  // Open to everyone: a test may run its part as an ordinary user.
  void SetUp() override {
    ASSERT_TRUE(work_.made());
    stdfs::permissions(work_.path(), stdfs::perms::all);
  }

  // A database of `records`, each with its own description line "Line N".
  void SetDatabase(const std::vector<FileRecord>& records) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < records.size(); ++i) lines.push_back(Line(i).Text.str());
    Write(kDatabaseFileName, DatabaseBytes(records));
    Write(kDescriptionFileName, DescriptionBytes(lines));
  }
  static DescriptionRecord Line(std::size_t i) {
    return DescriptionRecord{"Line " + std::to_string(i)};
  }

  // The program run in this process on the real file system with a frozen clock.
  int Run(const std::vector<std::string>& args) {
    console_ = CapturedConsole();
    return RunProgram(platform_, args);
  }

  TemporaryWorkDirectory work_{"veldan-surroundings"};
  RealFileSystem fs_;
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{fs_, clock_, console_};
};

// The built program in the test's directory with `args`; standard output into a pipe whose
// reading end is closed before the program starts, so that every write to it fails. Answers
// the wait status.
int RunBinaryIntoAClosedPipe(const std::vector<std::string>& args) {
  int channel[2];
  if (pipe(channel) != 0)
    return -1;
  close(channel[0]);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this process does
    dup2(channel[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(VELDAN_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VELDAN_BINARY, argv.data());
    _exit(127);
  }
  close(channel[1]);
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

// The built program in the test's directory, its output piped into "head -c1" by the shell;
// answers the program's exit status as the shell saw it.
int RunBinaryIntoHead(const std::string& args) {
  const std::string command = "{ '" + std::string(VELDAN_BINARY) + "' " + args +
                              " 2>/dev/null; echo $? >status.txt; } | head -c1 >/dev/null";
  if (std::system(command.c_str()) != 0)
    return -1;
  const std::string status = DiskFileBytes("status.txt");
  return status.empty() ? -1 : std::stoi(status);
}

// The run goes on to its end when its console has gone away: the entries are delivered,
// marked and packed, and the log is complete. Before SIGPIPE was ignored the first line of
// the banner ended the process (status 141 in a shell) before anything was done.
TEST_F(HostileSurroundingsTest, ConsoleThatHasGoneAwayNeverStopsTheRun) {
  for (const bool into_head : {false, true}) {
    SCOPED_TRACE(into_head ? "output piped into head -c1" : "output into a closed pipe");
    std::error_code ignored;
    for (const auto& entry : stdfs::directory_iterator(".")) stdfs::remove_all(entry, ignored);
    stdfs::create_directory("board");
    SetDatabase({Record("GAME.ZIP", "BOARD\\DIR1", 0), Record("TOOL.ARJ", "BOARD\\DIR2", 1)});
    Write("board/dir1", "OLD.ZIP          10  12-01-94  Old\r\n");
    Write("V.CFG", "MAXIMUMFILESPERDAY=5\r\n");

    if (into_head) {
      EXPECT_EQ(RunBinaryIntoHead("/N=V.CFG"), 0);
    } else {
      const int status = RunBinaryIntoAClosedPipe({"/N=V.CFG"});
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const std::string dir1 = DiskFileBytes("board/dir1");
    EXPECT_EQ(dir1.rfind("OLD.ZIP          10  12-01-94  Old\r\nGAME.ZIP", 0), 0u) << dir1;
    EXPECT_NE(dir1.find("  Line 0\r\n"), std::string::npos) << dir1;
    EXPECT_EQ(DiskFileBytes("board/DIR2").rfind("TOOL.ARJ", 0), 0u);
    EXPECT_EQ(DiskFileBytes(kDatabaseFileName), "");
    EXPECT_FALSE(stdfs::exists(kPackFileName));
    const std::string log = DiskFileBytes(kLogFileName);
    EXPECT_NE(log.find("\"GAME.ZIP\" moved to BOARD\\DIR1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\"TOOL.ARJ\" moved to BOARD\\DIR2\r\n"), std::string::npos) << log;
    const std::string last = "  VELDAN completed\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
  }
}

// A configuration, CD-ROM configuration or listing that is no ordinary file is refused at
// once with code 5: a FIFO without a writer would block the run, /dev/zero would be read for
// ever, a directory holds no lines.
TEST_F(HostileSurroundingsTest, TextInputThatIsNoOrdinaryFileIsRefused) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  stdfs::create_directory("sub");
  Write("V.CFG", "MAXIMUMFILESPERDAY=5\r\n");
  Write("ZERO.CFG", "FILE=/dev/zero,DIR1\r\n");
  Write("PIPE.CFG", "FILE=PIPE,DIR1\r\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* location;
    const char* file;
  } kCases[] = {
      {"configuration that is /dev/zero", {"/N=/DEV/ZERO"}, "0002:0001", "/DEV/ZERO"},
      {"configuration that is a FIFO", {"/N=PIPE"}, "0002:0001", "PIPE"},
      {"configuration that is a directory", {"/N=SUB"}, "0002:0001", "SUB"},
      {"CD-ROM configuration that is a FIFO", {"/I", "/N=V.CFG", "/C=PIPE"}, "0003:0001", "PIPE"},
      {"CD-ROM configuration that is /dev/zero",
       {"/I", "/N=V.CFG", "/C=/dev/zero"},
       "0003:0001",
       "/DEV/ZERO"},
      {"listing that is a FIFO", {"/I", "/N=V.CFG", "/C=PIPE.CFG"}, "0004:0001", "PIPE"},
      {"listing that is /dev/zero", {"/I", "/N=V.CFG", "/C=ZERO.CFG"}, "0004:0001", "/DEV/ZERO"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);

    EXPECT_EQ(Run(c.args), 5);

    EXPECT_EQ(console_.Lines().back(), std::string("Runtime error 005 at ") + c.location + ".");
    EXPECT_EQ(console_.errors(),
              std::string("veldan: cannot open ") + c.file + " for reading: not a regular file\n");
  }
}

// Standard input stays a source of CD-ROM configuration lines when /C= is not given, also when
// it is a pipe.
TEST_F(HostileSurroundingsTest, StandardInputStillFeedsTheBuildWithoutACdromConfiguration) {
  Write("V.CFG", "");
  Write("A.LST", "GAME.ZIP       123456  12-30-94  A fine game\r\n");
  const std::string command = "printf 'FILE=A.LST,DIR1\\r\\n' | '" + std::string(VELDAN_BINARY) +
                              "' /I /N=V.CFG >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(DiskFileBytes(kDatabaseFileName).size(), kFileRecordSize);
}

// Whatever a stale veldan.tmp is, it is removed before the pack: a symbolic link (also one that
// leads nowhere, or to a file of its own that stays untouched), a FIFO, an ordinary file.
TEST_F(HostileSurroundingsTest, StalePackFileOfAnyKindIsRemovedBeforeThePack) {
  const struct {
    const char* name;
    void (*make)();
  } kCases[] = {
      {"a dangling symbolic link", [] { stdfs::create_symlink("nowhere", kPackFileName); }},
      {"a symbolic link to another file",
       [] {
         Write("other", "keep");
         stdfs::create_symlink("other", kPackFileName);
       }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kPackFileName, 0600), 0); }},
      {"an ordinary file", [] { Write(kPackFileName, "stale bytes"); }},
  };
  const FileRecord waiting = Record("GAME.ZIP", "DIR1", 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    for (const auto& entry : stdfs::directory_iterator(".")) stdfs::remove_all(entry, ignored);
    FileRecord moved = Record("TOOL.ARJ", "DIR1", 1);
    moved.FileName = DELETED_MARK;
    Write(kDatabaseFileName, RecordBytes(moved) + RecordBytes(waiting));
    c.make();

    const PackResult result = PackDatabase(fs_, console_);

    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(DiskFileBytes(kDatabaseFileName), RecordBytes(waiting));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(kPackFileName)));
    if (stdfs::exists("other")) {
      EXPECT_EQ(DiskFileBytes("other"), "keep");
    }
  }
}

// A waiting record whose DIR file reaches one of the program's own files by any route is the
// damage 206, refused before anything is written: the entry would go into the database, the
// log or the pack file, which the pack then deletes.
TEST_F(HostileSurroundingsTest, DirFileThatReachesAnOwnFileByAnyRouteIsDamage206) {
  const std::string here = stdfs::current_path().string();
  const std::string parent_route =
      "..\\" + stdfs::current_path().filename().string() + "\\VELDAN.DAT";
  const struct {
    const char* name;
    std::string dir_file;
  } kCases[] = {
      {"a .. part", "SUB\\..\\VELDAN.LOG"},
      {"the working directory through its parent", parent_route},
      {"an absolute path", here + "/VELDAN.MSG"},
      {"a symbolic link", "BOARD\\DIR1"},
      {"a symbolic link to the pack file, which does not exist", "BOARD\\DIR2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.dir_file.size(), 128u);
    std::error_code ignored;
    for (const auto& entry : stdfs::directory_iterator(".")) stdfs::remove_all(entry, ignored);
    stdfs::create_directory("sub");
    stdfs::create_directory("board");
    stdfs::create_symlink("../veldan.log", "board/dir1");
    stdfs::create_symlink("../veldan.tmp", "board/dir2");
    SetDatabase({Record("GAME.ZIP", c.dir_file.c_str(), 0)});
    Write(kLogFileName, "NEW VELDAN LOG CREATED.\r\n");
    Write("V.CFG", "MAXIMUMFILESPERDAY=5\r\n");
    const std::string dat = DiskFileBytes(kDatabaseFileName);

    EXPECT_EQ(Run({"/N=V.CFG"}), 206);

    EXPECT_TRUE(Shows(console_, "-ERROR:  - (206) damaged database - a record names no dir file"));
    EXPECT_EQ(DiskFileBytes(kDatabaseFileName), dat);
    EXPECT_FALSE(stdfs::exists(kPackFileName));
    EXPECT_EQ(DiskFileBytes(kLogFileName).find("moved to"), std::string::npos);
  }
}

// A board directory that can be written and searched but not read. An entry whose DIR file is
// named exactly as it is on disk is delivered; the directory cannot be opened to be synced, so
// one warning says so, however many entries go there. A name that needs the directory's
// entries to be matched without regard to case stops the run with 5 before anything is
// written, and no twin DIR file appears beside the one the board reads.
TEST_F(HostileSurroundingsTest, BoardDirectoryThatCannotBeReadIsWarnedAboutOrStopsTheLookup) {
  const std::string old = "OLD.ZIP          10  12-01-94  Old\r\n";
  const struct {
    const char* name;
    std::vector<FileRecord> records;
    int status;
    std::string errors;
  } kCases[] = {
      {"exact names",
       {Record("GAME.ZIP", "board/dir1", 0), Record("TOOL.ARJ", "board/dir1", 1)},
       0,
       "veldan: warning: the directory of board/dir1 cannot be opened for reading, so new names "
       "in it are not synced to disk\n"},
      {"a name in another case",
       {Record("GAME.ZIP", "BOARD\\DIR1", 0)},
       5,
       "veldan: cannot look up BOARD\\DIR1: file access denied\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    for (const auto& entry : stdfs::directory_iterator(".")) stdfs::remove_all(entry, ignored);
    stdfs::create_directory("board");
    SetDatabase(c.records);
    const std::string dat = DiskFileBytes(kDatabaseFileName);
    Write("board/dir1", old);
    Write("V.CFG", "MAXIMUMFILESPERDAY=5\r\n");
    stdfs::permissions("board", stdfs::perms::owner_write | stdfs::perms::owner_exec |
                                    stdfs::perms::group_write | stdfs::perms::group_exec |
                                    stdfs::perms::others_write | stdfs::perms::others_exec);
    const auto problems = AsOrdinaryUser([&] {
      std::vector<std::string> found;
      const int status = Run({"/N=V.CFG"});
      if (status != c.status)
        found.push_back("status " + std::to_string(status));
      if (console_.errors() != c.errors)
        found.push_back("standard error: " + console_.errors());
      return found;
    });
    stdfs::permissions("board", stdfs::perms::owner_all);
    if (!problems)
      GTEST_SKIP() << "the superuser's rights cannot be given up here";
    EXPECT_EQ(*problems, std::vector<std::string>{});
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator("board")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"dir1"});
    const std::string dir1 = DiskFileBytes("board/dir1");
    if (c.status != 0) {
      EXPECT_EQ(dir1, old);
      EXPECT_EQ(DiskFileBytes(kDatabaseFileName), dat);
      continue;
    }
    std::size_t size = old.size();
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const std::string block = EntryBlock(c.records[i], kToday, {Line(i)}, "");
      EXPECT_NE(dir1.find(block), std::string::npos) << c.records[i].FileName.str();
      size += block.size();
    }
    EXPECT_EQ(dir1.rfind(old, 0), 0u);
    EXPECT_EQ(dir1.size(), size);
    EXPECT_EQ(DiskFileBytes(kDatabaseFileName), "");
  }
}

}  // namespace
}  // namespace veldan
