// One run at a time in a directory: a run that finds the directory locked by another copy
// touches no file and ends with status 33, and a run releases its lock however it ends. In
// memory, and once on the machine's own file system in a temporary directory.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "reliability/failure_sweep.h"
#include "reliability/move_sweep_fixture.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

constexpr const char* kRefusal =
    "-another copy of VELDAN is running in this directory; nothing was done.";

TEST(RunLockTest, RunInALockedDirectoryTouchesNoFileAndEndsWith33) {
  MemoryFileSystem pristine = TheMoveSweepFixture().batches[0].base;
  pristine.SetFile("CDROM.CFG", "FILE=CD\\FILES.LST,BOARD\\DIR1\r\n");
  pristine.SetFile("CD/FILES.LST", "MAZE.ZIP        9,999  03-15-94  A maze\r\n");
  const struct {
    const char* label;
    std::vector<std::string> args;
  } kRuns[] = {
      {"move run", {"/N=VELDAN.CFG"}},
      {"build that empties the DIR files", {"/I", "/D", "/N=VELDAN.CFG", "/C=CDROM.CFG"}},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.label);
    MemoryFileSystem fs = pristine;
    fs.HoldLockElsewhere(true);
    FrozenClock clock;
    CapturedConsole console;
    Platform platform{fs, clock, console};
    EXPECT_EQ(RunProgram(platform, run.args), kLockViolation);
    EXPECT_TRUE(Shows(console, kRefusal));
    EXPECT_EQ(FilesOf(fs), FilesOf(pristine));
    // Once the other copy is gone, the same run goes ahead and leaves the lock free.
    fs.HoldLockElsewhere(false);
    CapturedConsole second_console;
    Platform second{fs, clock, second_console};
    EXPECT_EQ(RunProgram(second, run.args), 0) << second_console.Text();
    EXPECT_FALSE(Shows(second_console, kRefusal));
    EXPECT_FALSE(fs.locked());
  }
}

TEST(RunLockTest, OnDiskASecondCopyIsRefusedWhileTheFirstHoldsTheLock) {
  TemporaryWorkDirectory directory("veldan-lock");
  ASSERT_TRUE(directory.made());
  std::ofstream("VELDAN.CFG", std::ios::binary) << "MAXIMUMFILESPERDAY=3\r\n";
  RealFileSystem first;
  FileHandle held = -1;
  ASSERT_EQ(first.LockWorkDirectory(&held), 0);

  RealFileSystem second;
  FileHandle refused = -1;
  EXPECT_EQ(second.LockWorkDirectory(&refused), kLockViolation);
  FrozenClock clock;
  CapturedConsole console;
  Platform platform{second, clock, console};
  EXPECT_EQ(RunProgram(platform, {"/N=VELDAN.CFG"}), kLockViolation);
  EXPECT_TRUE(Shows(console, kRefusal));
  EXPECT_EQ(directory.Entries(), std::set<std::string>{"VELDAN.CFG"});

  // Released, the directory is the second copy's; it stops at the missing database (code 2)
  // and still leaves the lock free.
  first.Unlock(held);
  CapturedConsole second_console;
  Platform second_platform{second, clock, second_console};
  EXPECT_EQ(RunProgram(second_platform, {"/N=VELDAN.CFG"}), 2);
  EXPECT_EQ(directory.Entries(), (std::set<std::string>{"VELDAN.CFG", "veldan.log"}));
  FileHandle again = -1;
  ASSERT_EQ(first.LockWorkDirectory(&again), 0);
  first.Unlock(again);
}

}  // namespace
}  // namespace veldan
