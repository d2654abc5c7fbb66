// A DIR file that other writers share. In memory: a move run stops before an entry whose DIR
// file another process keeps locked, and completes on a file system that does not sync
// directories. On the machine's file system, with the built program: two runs in two working
// directories, each with its own database, appending to the same DIR files round after round
// lose no entry and tear no line; and a board that appends its own lines (taking no lock)
// throughout daily runs keeps every one of them whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "reliability/move_sweep_fixture.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

// The file names of the entries still waiting in veldan.dat (the last record, never moved, left
// out).
std::set<std::string> Waiting(const std::vector<FileRecord>& records) {
  std::set<std::string> names;
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    if (!IsMoved(records[i]))
      names.insert(records[i].FileName.str());
  }
  return names;
}

ProgramRun RunInMemory(MemoryFileSystem& fs) { return RunOn(fs, kMoveSweepArgs); }

TEST(SharedDirFileTest, EntryWhoseDirFileIsLockedElsewhereIsNeitherWrittenNorLoggedNorMarked) {
  const MoveSweepBatch& batch = TheMoveSweepFixture().batches[0];
  MemoryFileSystem fs = batch.base;
  fs.HoldFileLockElsewhere("BOARD/DIR1", true);
  const ProgramRun locked = RunInMemory(fs);
  EXPECT_EQ(locked.status, kLockViolation);
  EXPECT_NE(locked.console.errors().find(
                "veldan: cannot lock BOARD\\DIR1: DIR file is locked by another process\n"),
            std::string::npos)
      << locked.console.errors();
  EXPECT_TRUE(Shows(locked.console, "Runtime error 033 at 0005:000F."));
  EXPECT_EQ(fs.File("BOARD/DIR1"), batch.base.File("BOARD/DIR1"));
  EXPECT_EQ(fs.File(kLogFileName).find("moved to BOARD\\DIR1"), std::string::npos);
  std::set<std::string> waiting = Waiting(RecordsIn(fs));
  for (const char* name : {"ALPHA.ZIP", "CHARLIE.ZIP"}) EXPECT_EQ(waiting.count(name), 1u) << name;
  EXPECT_EQ(fs.open_handles(), 0);

  // Once the lock is let go, the next run delivers the rest; every entry is in its DIR file
  // once.
  fs.HoldFileLockElsewhere("BOARD/DIR1", false);
  EXPECT_EQ(RunInMemory(fs).status, 0);
  EXPECT_TRUE(Waiting(RecordsIn(fs)).empty());
  const MoveSweepFixture& fixture = TheMoveSweepFixture();
  for (std::size_t i = 0; i + 1 < kMoveSweepEntries.size(); ++i) {
    const std::string dir = fs.File(kMoveSweepEntries[i].DirFile);
    const std::size_t at = dir.find(fixture.blocks[i]);
    EXPECT_NE(at, std::string::npos) << kMoveSweepEntries[i].FileName;
    EXPECT_EQ(dir.find(fixture.blocks[i], at + 1), std::string::npos)
        << kMoveSweepEntries[i].FileName;
  }
}

// EINVAL or ENOTSUP from every directory sync: the run moves, packs and completes as on any
// other file system, and warns once for each directory it could not sync.
TEST(SharedDirFileTest, RunOnAFileSystemWithoutDirectorySyncCompletesWithAWarning) {
  const MoveSweepBatch& batch = TheMoveSweepFixture().batches[0];
  MemoryFileSystem fs = batch.base;
  fs.SetDirectorySyncUnsupported(true);
  const ProgramRun run = RunInMemory(fs);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Shows(run.console, "-program completed."));
  EXPECT_EQ(run.console.Text(), batch.reference.output);
  for (const std::string& name :
       {std::string("BOARD/DIR1"), std::string("BOARD/DIR2"), std::string(kDatabaseFileName)}) {
    EXPECT_EQ(fs.File(name), batch.after_reference.File(name)) << name;
  }
  const std::string tail =
      " is on a file system that does not sync directories, so new names in it are not synced "
      "to disk\n";
  const std::string errors = run.console.errors();
  EXPECT_NE(errors.find("veldan: warning: the directory of veldan.log" + tail), std::string::npos)
      << errors;
  const std::size_t board = errors.find("veldan: warning: the directory of BOARD\\DIR");
  ASSERT_NE(board, std::string::npos) << errors;
  EXPECT_EQ(errors.find("veldan: warning: the directory of BOARD\\DIR", board + 1),
            std::string::npos)
      << "one warning for the board's directory";
}

// The build that empties DIR files under /D on such a file system completes too, and says why
// their directory is not synced.
TEST(SharedDirFileTest, BuildOnAFileSystemWithoutDirectorySyncCompletesWithAWarning) {
  MemoryFileSystem fs = TheMoveSweepFixture().batches[0].base;
  fs.SetFile("CDROM.CFG", "FILE=CD\\FILES.LST,BOARD\\DIR1\r\n");
  fs.SetFile("CD/FILES.LST", "MAZE.ZIP        9,999  03-15-94  A maze\r\n");
  fs.SetDirectorySyncUnsupported(true);
  CapturedConsole console;
  FrozenClock clock;
  Platform platform{fs, clock, console};
  EXPECT_EQ(RunProgram(platform, {"/I", "/D", "/N=VELDAN.CFG", "/C=CDROM.CFG"}), 0);
  EXPECT_TRUE(Shows(console, "-program completed."));
  EXPECT_EQ(fs.File("BOARD/DIR1"), "");
  EXPECT_EQ(Summaries(RecordsIn(fs)).size(), 1u);
  EXPECT_NE(console.errors().find("veldan: warning: the directory of BOARD\\DIR1 is on a file "
                                  "system that does not sync directories, so new names in it "
                                  "are not synced to disk\n"),
            std::string::npos)
      << console.errors();
  EXPECT_EQ(console.errors().find("cannot be opened for reading"), std::string::npos);
}

// --- On the machine's file system, with the built program ---------------------------------------

// The built program run in `directory` with `args`; its standard output and error go to
// "out.txt" there. Answers the child's process id.
pid_t StartBinary(const stdfs::path& directory, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0)
      _exit(126);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(VELDAN_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VELDAN_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

int ExitStatusOf(pid_t child) {
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The description lines of entry `name`: one, two or three of them.
std::vector<std::string> LinesOf(const std::string& name, std::size_t i) {
  std::vector<std::string> lines = {"Entry " + name};
  for (std::size_t k = 1; k <= i % 3; ++k)
    lines.push_back("| " + name + " line " + std::to_string(k + 1));
  return lines;
}

// A working directory with VELDAN.CFG and a database of `count` entries named PREFIX00001.ZIP
// and so on, each for one of `dir_files` in turn, plus the last record, which stays.
void MakeWorkDirectory(const stdfs::path& directory, char prefix, std::size_t count,
                       const std::vector<std::string>& dir_files, int per_day) {
  stdfs::create_directories(directory);
  std::vector<FileRecord> records;
  std::vector<std::string> descriptions;
  for (std::size_t i = 0; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%05zu.ZIP", prefix, i);
    const std::vector<std::string> lines = LinesOf(name, i);
    const FileRecord record = MakeFileRecord(
        name, std::to_string(1000 + i), "12-30-94", dir_files[i % dir_files.size()],
        static_cast<std::int16_t>(descriptions.size()), static_cast<std::int16_t>(lines.size()));
    descriptions.insert(descriptions.end(), lines.begin(), lines.end());
    records.push_back(record);
  }
  PutDiskFile(directory / kDatabaseFileName, DatabaseBytes(records));
  PutDiskFile(directory / kDescriptionFileName, DescriptionBytes(descriptions));
  PutDiskFile(directory / "VELDAN.CFG",
              "MAXIMUMFILESPERDAY=" + std::to_string(per_day) + "\r\nMINIMUMFILESPERDAY=1\r\n");
}

// The lines of a DOS text; a last line without its line end is given as it is.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Reads a DIR file of the runs' entries and of other lines: answers how often each entry's
// block (entry line and continuation lines, in one piece) is in it, and puts into `others` the
// lines that belong to no entry and into `problems` every line that is not whole.
std::map<std::string, int> Deliveries(const std::string& text, std::vector<std::string>* others,
                                      std::vector<std::string>* problems) {
  std::map<std::string, int> delivered;
  const std::vector<std::string> lines = SplitLines(text);
  const std::string continuation(31, ' ');
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    if (name.size() != 10 || name.substr(6) != ".ZIP") {
      others->push_back(line);
      continue;
    }
    const std::size_t i = std::stoul(name.substr(1, 5));
    const std::vector<std::string> expected = LinesOf(name, i);
    const std::string entry_line =
        name + std::string(15 - name.size(), ' ') + std::to_string(1000 + i);
    bool whole =
        line.rfind(entry_line, 0) == 0 && line.size() >= expected[0].size() &&
        line.compare(line.size() - expected[0].size(), std::string::npos, expected[0]) == 0;
    for (std::size_t k = 1; k < expected.size(); ++k) {
      whole = whole && at + k < lines.size() && lines[at + k] == continuation + expected[k];
    }
    if (!whole) {
      problems->push_back("torn or broken entry at line " + std::to_string(at + 1) + ": " + line);
      continue;
    }
    ++delivered[name];
    at += expected.size() - 1;
  }
  return delivered;
}

// The names a run's log says it moved, from its "moved to" lines.
std::map<std::string, int> Logged(const std::string& log) {
  std::map<std::string, int> moved;
  for (const std::string& line : SplitLines(log)) {
    const std::size_t quote = line.find('"');
    if (quote != std::string::npos && line.find("\" moved to ", quote) != std::string::npos)
      ++moved[line.substr(quote + 1, line.find('"', quote + 1) - quote - 1)];
  }
  return moved;
}

// Where the runs' directories go: memory when the machine offers it, so that the many syncs of
// many runs take no disk time; the locks and the append mode are the same there.
stdfs::path ScratchRoot() {
  std::error_code ignored;
  return stdfs::is_directory("/dev/shm", ignored) ? stdfs::path("/dev/shm")
                                                  : stdfs::temp_directory_path();
}

class SharedDirFileOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    root_ = scratch_.path();
    stdfs::create_directory(root_ / "board");
    dir_files_ = {(root_ / "board" / "DIR1").string(), (root_ / "board" / "DIR2").string()};
    PutDiskFile(dir_files_[0], "OLD.ZIP  1  12-30-94  Already on the board\r\n");
  }

  TemporaryDirectory scratch_{"veldan-shared", ScratchRoot()};
  stdfs::path root_;
  std::vector<std::string> dir_files_;
};

// Two working directories whose databases name the same DIR files, their daily runs started
// at the same moment, round after round: every entry either run marks moved is in its DIR file
// exactly once, whole and in one piece, and nothing else there is broken.
TEST_F(SharedDirFileOnDiskTest, TwoRunsInTwoDirectoriesLoseNoEntryAndTearNoLine) {
  constexpr int kRounds = 100;
  constexpr int kPerRun = 30;
  const std::vector<char> prefixes = {'A', 'B'};
  for (const char prefix : prefixes) {
    MakeWorkDirectory(root_ / std::string(1, prefix), prefix, kRounds * kPerRun, dir_files_,
                      kPerRun);
  }
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> runs;
    for (const char prefix : prefixes)
      runs.push_back(StartBinary(root_ / std::string(1, prefix), {"/N=VELDAN.CFG"}));
    for (std::size_t r = 0; r < runs.size(); ++r) {
      ASSERT_EQ(ExitStatusOf(runs[r]), 0)
          << "round " << round << ", run " << prefixes[r] << ":\n"
          << DiskFileBytes(root_ / std::string(1, prefixes[r]) / "out.txt");
    }
  }
  std::map<std::string, int> delivered;
  std::vector<std::string> others;
  std::vector<std::string> problems;
  for (const std::string& dir_file : dir_files_) {
    for (const auto& [name, times] : Deliveries(DiskFileBytes(dir_file), &others, &problems))
      delivered[name] += times;
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(others, std::vector<std::string>{"OLD.ZIP  1  12-30-94  Already on the board"});
  std::map<std::string, int> logged;
  std::size_t marked = 0;
  for (const char prefix : prefixes) {
    const stdfs::path work = root_ / std::string(1, prefix);
    for (const auto& [name, times] : Logged(DiskFileBytes(work / kLogFileName)))
      logged[name] += times;
    const std::vector<FileRecord> left = RecordsIn(DiskFileBytes(work / kDatabaseFileName));
    EXPECT_EQ(left.size(), 1u) << "every entry of " << prefix << " is moved and packed away";
    marked += static_cast<std::size_t>(kRounds * kPerRun) + 1 - left.size();
  }
  EXPECT_EQ(delivered.size(), marked);
  EXPECT_EQ(delivered, logged) << "each entry is in its DIR file once for each time it was moved";
}

// A board that appends a line of its own every few microseconds, taking no lock, while daily
// runs append their entries: every line of the board is there, whole and in its order, and
// every entry once.
TEST_F(SharedDirFileOnDiskTest, BoardAppendingThroughoutDailyRunsKeepsEveryLineWhole) {
  constexpr int kRuns = 40;
  constexpr int kPerRun = 30;
  MakeWorkDirectory(root_ / "A", 'A', kRuns * kPerRun, {dir_files_[0]}, kPerRun);
  int stop[2];
  int count[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(count), 0);
  const pid_t board = fork();
  if (board == 0) {
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const int fd = open(dir_files_[0].c_str(), O_WRONLY | O_APPEND);
    long lines = 0;
    char byte = 0;
    while (read(stop[0], &byte, 1) < 0) {
      char line[64];
      const int length = std::snprintf(line, sizeof line, "UPLOAD%09ld  board line\r\n", lines);
      if (write(fd, line, static_cast<std::size_t>(length)) != length)
        _exit(1);
      ++lines;
      sched_yield();
    }
    const ssize_t told = write(count[1], &lines, sizeof lines);
    _exit(told == sizeof lines ? 0 : 1);
  }
  close(stop[0]);
  close(count[1]);
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(ExitStatusOf(StartBinary(root_ / "A", {"/N=VELDAN.CFG"})), 0)
        << DiskFileBytes(root_ / "A" / "out.txt");
  }
  close(stop[1]);
  long written = 0;
  ASSERT_EQ(read(count[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
  ASSERT_EQ(ExitStatusOf(board), 0);
  close(count[0]);

  std::vector<std::string> others;
  std::vector<std::string> problems;
  const std::map<std::string, int> delivered =
      Deliveries(DiskFileBytes(dir_files_[0]), &others, &problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  ASSERT_FALSE(others.empty());
  EXPECT_EQ(others[0], "OLD.ZIP  1  12-30-94  Already on the board");
  std::vector<std::string> board_lines(others.begin() + 1, others.end());
  std::vector<std::string> expected;
  for (long i = 0; i < written; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "UPLOAD%09ld  board line", i);
    expected.push_back(line);
  }
  EXPECT_EQ(board_lines.size(), expected.size());
  EXPECT_TRUE(board_lines == expected) << "a board line is lost, torn or out of order";

  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kRuns * kPerRun));
  EXPECT_EQ(delivered, Logged(DiskFileBytes(root_ / "A" / kLogFileName)));
  std::cout << "board lines appended meanwhile: " << written << "\n";
}

}  // namespace
}  // namespace veldan
