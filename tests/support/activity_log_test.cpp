// The activity log (WriteLog, WriteLogSeparator): the header only for a missing log, entries
// cut to 80 characters and durable, the log never emptied, and nothing touched while logging
// is off, not even by ReportError.
#include "support/activity_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/error_reporter.h"
#include "support/io_failure.h"

namespace veldan {
namespace {

const std::string kStars(78, '*');
// The frozen clock's default moment: 9:05:07 on 3 January 1995.
const std::string kStamp = "01-03-95 @ 09:05:07  ";

class ActivityLogTest : public testing::Test {
 protected:
  ActivityLog Log(bool enabled) { return ActivityLog(faulty_, clock_, enabled); }
  std::string LogFile() const { return fs_.File(kLogFileName); }

  MemoryFileSystem fs_;
  FaultyFileSystem faulty_{fs_};
  FrozenClock clock_;
  CapturedConsole console_;
};

TEST_F(ActivityLogTest, FirstEntryCreatesTheLogWithItsHeader) {
  Log(true).WriteLog("Hello");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "Hello\r\n");
}

TEST_F(ActivityLogTest, LaterEntriesAreAppendedWithTheirOwnStamp) {
  ActivityLog log = Log(true);
  log.WriteLog("one");
  clock_.Set({23, 59, 58, 0}, {2000, 2, 1});
  log.WriteLog("two");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n" + "02-01-00 @ 23:59:58  two\r\n");
}

TEST_F(ActivityLogTest, SeparatorIsStarsWithoutStamp) {
  fs_.SetFile(kLogFileName, "OLD\r\n");
  Log(true).WriteLogSeparator();
  EXPECT_EQ(LogFile(), "OLD\r\n" + kStars + "\r\n");
}

TEST_F(ActivityLogTest, MessageIsCutToEightyCharacters) {
  ActivityLog log = Log(true);
  log.WriteLog(std::string(80, 'a') + std::string(20, 'b'));
  log.WriteLog(std::string(79, 'c') + "d");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + std::string(80, 'a') + "\r\n" + kStamp +
                           std::string(79, 'c') + "d\r\n");
}

TEST_F(ActivityLogTest, ExistingLogIsNeverTruncated) {
  std::string old;
  for (int i = 0; i < 300; ++i) old += kStamp + "entry " + std::to_string(i) + "\r\n";
  fs_.SetFile(kLogFileName, old);
  Log(true).WriteLog("new");
  EXPECT_EQ(LogFile(), old + kStamp + "new\r\n");
}

TEST_F(ActivityLogTest, LogLeftOpenByAnEditorIsFinishedFirst) {
  fs_.SetFile(kLogFileName, "OLD\r\nHALF\x1A");
  Log(true).WriteLog("new");
  EXPECT_EQ(LogFile(), "OLD\r\nHALF\r\n" + kStamp + "new\r\n");
}

TEST_F(ActivityLogTest, LogThatCannotBeOpenedStopsAndIsNeverRecreated) {
  fs_.AddDirectory(kLogFileName);
  const IoFailure failure = FailureOf([&] { Log(true).WriteLog("new"); });
  EXPECT_EQ(failure.code, 5);
  EXPECT_EQ(failure.role, FileRole::kLog);
  EXPECT_EQ(failure.operation, Operation::kOpenAppend);
  EXPECT_EQ(failure.file, kLogFileName);
  EXPECT_TRUE(fs_.FileNames().empty());
}

TEST_F(ActivityLogTest, EveryEntryIsDurableWhenWriteLogReturns) {
  ActivityLog log = Log(true);
  log.WriteLog("one");
  fs_.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n");
  log.WriteLog("two");
  fs_.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n" + kStamp + "two\r\n");
}

// The run lock has opened the working directory for reading, so this is rare; but should the
// log's directory not open for reading, its lines are still written and one warning says that
// the directory is not synced.
TEST_F(ActivityLogTest, DirectoryThatCannotBeReadIsWarnedAboutOnceAndTheLogWritten) {
  Platform platform{faulty_, clock_, console_};
  ActivityLog log(platform, true);
  faulty_.FailOn("sync-directory", "veldan.log", kDirectoryNotReadable);
  log.WriteLog("one");
  log.WriteLog("two");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n" + kStamp + "two\r\n");
  EXPECT_EQ(console_.errors(),
            "veldan: warning: the directory of veldan.log cannot be opened for reading, so new "
            "names in it are not synced to disk\n");
}

TEST_F(ActivityLogTest, DisabledLogTouchesNoFile) {
  ActivityLog log = Log(false);
  log.WriteLog("ignored");
  ReportError(console_, log, kErrorNoConfiguration);
  EXPECT_EQ(faulty_.calls(), 0);
  EXPECT_EQ(console_.Lines(),
            (std::vector<std::string>{"-ERROR:  - (200) configuration file not specified."}));
}

// Every call of an entry appended to an existing log fails in turn, as a refusal, as a
// half-done write and as a power cut: the old entries always survive whole.
TEST(ActivityLogFailureTest, NoFailingCallLosesOldEntries) {
  const std::string old = kNewLogHeader + kStamp + "old entry\r\n";
  const FaultKind kKinds[] = {FaultKind::kOnce, FaultKind::kHalfWrite, FaultKind::kDeath};
  for (const FaultKind kind : kKinds) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", call " +
                   std::to_string(k));
      MemoryFileSystem fs;
      fs.SetFile(kLogFileName, old);
      FaultyFileSystem faulty(fs);
      faulty.FailCall(k, 101, kind);
      FrozenClock clock;
      bool failed = false;
      try {
        ActivityLog(faulty, clock, true).WriteLog("new entry");
      } catch (const IoFailure& failure) {
        failed = true;
        EXPECT_EQ(failure.code, 101);
        EXPECT_EQ(failure.role, FileRole::kLog);
      } catch (const ProcessDeath&) {
        failed = true;
        fs.Crash(CrashKind::kDropUnsynced);
      }
      EXPECT_EQ(fs.File(kLogFileName).substr(0, old.size()), old);
      if (faulty.calls() < k)
        break;  // every call of the entry has been failed once
      EXPECT_TRUE(failed || faulty.trace()[k - 1].operation == "probe");
    }
  }
}

}  // namespace
}  // namespace veldan
