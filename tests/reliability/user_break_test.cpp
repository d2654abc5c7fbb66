// Ctrl-C with real signals and the real console: the built program waiting for FILE= lines on
// standard input, and the program in a child process whose file calls raise SIGINT at call k,
// for every k of a build with /D (the listing reads, every step of putting the new database in
// place, the emptying of the DIR files) and of a daily run. Before the build starts putting the
// new database in place a Ctrl-C changes nothing; later it is answered once the build has
// finished; a daily run stops after the entry in progress. Two Ctrl-Cs act as one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "reliability/build_safety_fixture.h"
#include "support/activity_log.h"
#include "support/real_console.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

// Where the children's standard output and error go, left out of the board's files.
constexpr const char* kOut = "_stdout";
constexpr const char* kErr = "_stderr";
constexpr const char* kBreakLine = "Ctrl-C - run broken off by the user, ";

void PutBoard() {
  for (const auto& [name, content] : SafeBuildBoard()) {
    const stdfs::path path(name);
    if (path.has_parent_path())
      stdfs::create_directories(path.parent_path());
    PutDiskFile(path, content);
  }
}

// Every file below the current directory but the log and the children's output.
std::map<std::string, std::string> BoardFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(".")) {
    if (entry.is_directory())
      continue;
    const std::string name = entry.path().lexically_relative(".").generic_string();
    if (name != kLogFileName && name != kOut && name != kErr)
      files[name] = DiskFileBytes(name);
  }
  return files;
}

std::map<std::string, std::string> BoardBefore() {
  std::map<std::string, std::string> board = SafeBuildBoard();
  board.erase(kLogFileName);
  return board;
}

std::string LastLogLine() {
  const std::string log = DiskFileBytes(kLogFileName);
  if (log.size() < 2)
    return {};
  const std::size_t start = log.rfind("\r\n", log.size() - 3);
  const std::string line =
      log.substr(start == std::string::npos ? 0 : start + 2, log.size() - 2 - (start + 2));
  return line.size() > 21 ? line.substr(21) : line;  // without "MM-DD-YY @ HH:MM:SS  "
}

// Waits for the child `pid` at most ten seconds; answers its wait status, or -1 after killing
// it when it did not end.
int WaitFor(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return -1;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

void SendOutputTo(const char* out, const char* err) {
  const int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
}

// --- The built program at the input wait --------------------------------------------------------

TEST(UserBreakTest, CtrlCEndsTheWaitForInputAndChangesNothing) {
  const struct {
    const char* name;
    std::string input;  // written to standard input, which stays open
    std::string wait_for;
    int signals;
  } kCases[] = {
      {"before any line", "", "-compiling directories:", 1},
      {"before any line, two Ctrl-Cs", "", "-compiling directories:", 2},
      {"with both listings read into the new files",
       "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS\\FILES.LST,BOARD\\DIR2\r\n",
       "veldan: CD\\TOOLS\\FILES.LST: 1 entry", 1},
      {"with both listings read, two Ctrl-Cs",
       "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS\\FILES.LST,BOARD\\DIR2\r\n",
       "veldan: CD\\TOOLS\\FILES.LST: 1 entry", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryWorkDirectory work("veldan-break-wait");
    ASSERT_TRUE(work.made());
    PutBoard();
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(input[0], STDIN_FILENO);
      close(input[0]);
      close(input[1]);
      SendOutputTo(kOut, kErr);
      execl(VELDAN_BINARY, VELDAN_BINARY, "/I", "/D", "/N=VELDAN.CFG", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    ASSERT_EQ(write(input[1], c.input.data(), c.input.size()),
              static_cast<ssize_t>(c.input.size()));
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; ++i) {
      seen = (DiskFileBytes(kOut) + DiskFileBytes(kErr)).find(c.wait_for) != std::string::npos;
      if (!seen)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen) << DiskFileBytes(kOut);
    // The program waits for the next line now; give it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int n = 0; n < c.signals; ++n) {
      kill(child, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int status = WaitFor(child);
    close(input[1]);

    EXPECT_EQ(ExitCode(status), 255) << DiskFileBytes(kOut);
    const std::string out = DiskFileBytes(kOut);
    EXPECT_EQ(out.substr(out.size() - 3), "^C\n");
    EXPECT_EQ(BoardFiles(), BoardBefore());
    EXPECT_EQ(LastLogLine(), std::string(kBreakLine) + "nothing was changed");
  }
}

// --- A signal at every file call ----------------------------------------------------------------

struct HookedRun {
  int exit_code = -1;
  std::vector<std::string> trace;  // of the run without a signal only
};

// Runs the program with `args` in a child process over the real file system and console, raising
// SIGINT `signals` times when file call `k` begins (k 0: never).
HookedRun RunHooked(const std::vector<std::string>& args, int k, int signals) {
  const char* const kTrace = "_trace";
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    SendOutputTo(kOut, kErr);
    RealFileSystem real;
    FaultyFileSystem fs(real);
    fs.BeforeCall(k, [signals] {
      for (int n = 0; n < signals; ++n) raise(SIGINT);
    });
    FrozenClock clock;
    RealConsole console;
    Platform platform{fs, clock, console};
    const int status = RunProgram(platform, args);
    if (k == 0) {
      std::ofstream trace(std::string("../") + kTrace + std::to_string(getpid()));
      for (const std::string& line : fs.TraceLines()) trace << line << "\n";
    }
    fflush(stdout);
    _exit(status);
  }
  HookedRun run;
  run.exit_code = ExitCode(WaitFor(child));
  if (k == 0) {
    const std::string name = std::string("../") + kTrace + std::to_string(child);
    std::ifstream trace(name);
    for (std::string line; std::getline(trace, line);) run.trace.push_back(line);
    stdfs::remove(name);
  }
  return run;
}

TEST(UserBreakTest, CtrlCAtEveryCallOfABuildChangesNothingOrIsAnsweredOnceTheBuildIsDone) {
  const std::vector<std::string> args = kSafeBuildArgs;
  std::map<std::string, std::string> built;
  HookedRun reference;
  {
    TemporaryWorkDirectory work("veldan-break-build");
    ASSERT_TRUE(work.made());
    PutBoard();
    reference = RunHooked(args, 0, 0);
    ASSERT_EQ(reference.exit_code, 0);
    built = BoardFiles();
  }
  // The removal of the old veldan.dat (and its lookup right before it) begins the commit.
  int commit = CallNumber(reference.trace, "remove", kDatabaseFileName);
  ASSERT_GT(commit, 1);
  if (reference.trace[static_cast<std::size_t>(commit) - 2] ==
      std::string("lookup ") + kDatabaseFileName)
    --commit;
  for (const std::string& name : kSafeBuildDirFiles) ASSERT_EQ(built.at(name), "");

  const int calls = static_cast<int>(reference.trace.size());
  std::cout << "Ctrl-C at each of the " << calls << " file calls of a build with /D (the commit "
            << "from call " << commit << ")\n";
  for (int k = 1; k <= calls; ++k) {
    const int signals = k % 2 == 0 ? 2 : 1;
    SCOPED_TRACE("SIGINT x" + std::to_string(signals) + " at call " + std::to_string(k) + ", " +
                 reference.trace[static_cast<std::size_t>(k) - 1]);
    TemporaryWorkDirectory work("veldan-break-build");
    ASSERT_TRUE(work.made());
    PutBoard();

    const HookedRun run = RunHooked(args, k, signals);

    EXPECT_EQ(run.exit_code, 255);
    const std::string out = DiskFileBytes(kOut);
    EXPECT_EQ(out.substr(out.size() - 3), "^C\n");
    EXPECT_EQ(out.find("-program completed."), std::string::npos);
    EXPECT_EQ(DiskFileBytes(kLogFileName).rfind(SafeBuildBoard().at(kLogFileName), 0), 0u);
    if (k < commit) {
      EXPECT_EQ(BoardFiles(), BoardBefore());
      EXPECT_EQ(LastLogLine(), std::string(kBreakLine) + "nothing was changed");
    } else {
      EXPECT_EQ(BoardFiles(), built);
      EXPECT_EQ(LastLogLine(),
                std::string(kBreakLine) + "new database in place, DIR files emptied");
    }
  }
}

// A daily run of ten entries: a Ctrl-C during entry n is answered once that entry is delivered
// and marked; no further entry is started, and the log says how many were moved.
TEST(UserBreakTest, CtrlCInADailyRunStopsAfterTheEntryInProgress) {
  const std::vector<std::string> daily = {"/N=VELDAN.CFG"};
  // A database of twelve entries, of which ten are moved.
  const auto make_board = [] {
    PutBoard();
    std::string listing;
    for (int n = 1; n <= 12; ++n) {
      listing += EntryLine("E" + std::to_string(n) + ".ZIP", "1", "Entry") + "\r\n";
    }
    PutDiskFile("CD/GAMES/FILES.LST", listing);
    PutDiskFile("CDROM.CFG", "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\n");
    const int null = open("/dev/null", O_WRONLY);
    const pid_t child = fork();
    if (child == 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(VELDAN_BINARY, VELDAN_BINARY, "/I", "/N=VELDAN.CFG", "/C=CDROM.CFG",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(null);
    return ExitCode(WaitFor(child));
  };
  HookedRun reference;
  {
    TemporaryWorkDirectory work("veldan-break-daily");
    ASSERT_TRUE(work.made());
    ASSERT_EQ(make_board(), 0);
    reference = RunHooked(daily, 0, 0);
    ASSERT_EQ(reference.exit_code, 0);
  }
  const std::string append = "open-append BOARD\\DIR1";
  const int calls = static_cast<int>(reference.trace.size());
  std::cout << "Ctrl-C at each of the " << calls << " file calls of a daily run of ten\n";
  int entries_begun = 0;
  for (int k = 1; k <= calls; ++k) {
    if (reference.trace[static_cast<std::size_t>(k) - 1].rfind("lookup BOARD\\DIR1", 0) == 0 &&
        k < calls && reference.trace[static_cast<std::size_t>(k)] == append) {
      ++entries_begun;  // the lookup of the DIR file begins an entry's calls
    }
    SCOPED_TRACE("SIGINT at call " + std::to_string(k) + ", " +
                 reference.trace[static_cast<std::size_t>(k) - 1]);
    TemporaryWorkDirectory work("veldan-break-daily");
    ASSERT_TRUE(work.made());
    ASSERT_EQ(make_board(), 0);
    const std::string dir_before = DiskFileBytes("BOARD/DIR1");

    const HookedRun run = RunHooked(daily, k, 1 + k % 2);

    EXPECT_EQ(run.exit_code, 255);
    const std::string log = DiskFileBytes(kLogFileName);
    const std::string run_log = log.substr(log.rfind("initalized."));
    int moved = 0;
    for (std::size_t at = 0; (at = run_log.find("\" moved to ", at)) != std::string::npos; ++at)
      ++moved;
    EXPECT_EQ(moved, entries_begun);
    EXPECT_EQ(LastLogLine(),
              std::string(kBreakLine) + (moved == 0 ? std::string("nothing was changed")
                                                    : std::to_string(moved) + " file(s) moved"));
    const std::string appended = DiskFileBytes("BOARD/DIR1").substr(dir_before.size());
    int lines = 0;
    for (const char ch : appended) lines += ch == '\n' ? 1 : 0;
    EXPECT_EQ(lines, moved);
  }
}

}  // namespace
}  // namespace veldan
