// The activity log (WriteLog, WriteLogSeparator, WriteLogAfterSeparator, HoldLog): the header
// only for a missing log, entries cut to 80 characters and durable, the log never emptied,
// several lines in one append with the bytes of one append each, and nothing touched while
// logging is off, not even by ReportError.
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

int Count(const std::vector<std::string>& trace, const std::string& call) {
  return static_cast<int>(std::count(trace.begin(), trace.end(), call));
}

// The lines that a run used to append one by one (the separator, when the log was there, then
// the start line; the move run's totals, then the closing line) go out in one write and one
// sync, byte for byte as before, on every kind of log a run meets.
TEST(ActivityLogOneAppendTest, SeveralLinesInOneAppendGiveTheBytesOfOneAppendEach) {
  struct Case {
    const char* label;
    bool exists;
    std::string content;
  };
  const Case kCases[] = {{"no log", false, ""},
                         {"an empty log", true, ""},
                         {"a log with lines", true, kStamp + "old\r\n"},
                         {"a last line without its line end", true, "OLD\r\nHALF"},
                         {"a Ctrl-Z at the end", true, "OLD\r\n\x1A"}};
  const std::string kLong = std::string(80, 'a') + "cut";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    FrozenClock clock;
    MemoryFileSystem before;
    MemoryFileSystem after;
    if (c.exists) {
      before.SetFile(kLogFileName, c.content);
      after.SetFile(kLogFileName, c.content);
    }
    {
      ActivityLog log(before, clock, true);
      if (c.exists)
        log.WriteLogSeparator();
      log.WriteLog("start");
      log.WriteLog("Total 3 file(s) processed");
      log.WriteLog(kLong);
      log.WriteLog("completed");
    }
    FaultyFileSystem traced(after);
    ActivityLog log(traced, clock, true);
    log.WriteLogAfterSeparator("start");
    log.HoldLog("Total 3 file(s) processed");
    log.HoldLog(kLong);
    log.WriteLog("completed");
    EXPECT_EQ(after.File(kLogFileName), before.File(kLogFileName));
    EXPECT_EQ(Count(traced.TraceLines(), "write veldan.log"), 2);
    // A Ctrl-Z cut is synced on its own before the first append.
    const int cut = c.content.find('\x1A') == std::string::npos ? 0 : 1;
    EXPECT_EQ(Count(traced.TraceLines(), "sync veldan.log"), 2 + cut);
  }
}

// A held line carries the moment it was held, reaches the file only with the next append
// (a stop's own line takes it along), and is never written twice after a refused append.
TEST_F(ActivityLogTest, HeldLinesKeepTheirStampAndGoOutWithTheNextLineOnce) {
  ActivityLog log = Log(true);
  log.WriteLog("one");
  log.HoldLog("held");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n");
  clock_.Set({23, 59, 58, 0}, {2000, 2, 1});
  faulty_.FailCall(faulty_.calls() + 1, 101);
  EXPECT_EQ(FailureOf([&] { log.WriteLog("refused"); }).code, 101);
  log.WriteLog("stop");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n" + "02-01-00 @ 23:59:58  stop\r\n");

  ActivityLog fresh = Log(true);
  fresh.HoldLog("held");
  clock_.Set({23, 59, 59, 0}, {2000, 2, 1});
  fresh.WriteLog("after");
  EXPECT_EQ(LogFile(), kNewLogHeader + kStamp + "one\r\n" + "02-01-00 @ 23:59:58  stop\r\n" +
                           "02-01-00 @ 23:59:58  held\r\n" + "02-01-00 @ 23:59:59  after\r\n");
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
  log.WriteLogAfterSeparator("ignored");
  log.HoldLog("ignored");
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
