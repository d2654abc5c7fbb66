// Appends to a file that other writers share: the cut back after a failed append removes only
// this run's bytes, the DIR file's lock is taken before its tail is looked at and refuses the
// append when another process holds it, and a file system that does not sync directories lets
// the append go on with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/text_file.h"

namespace veldan {
namespace {

const std::string kEntry = "NEW.ZIP  100  01-03-95  New\r\n" + std::string(31, ' ') + "| more\r\n";
const std::string kBoardLine = "UPLOAD.ZIP  7  01-03-95  Sent to the board meanwhile\r\n";

// The fault wrapper with another process that appends to DIR1 right before this run's first
// append and right after each, when it has bytes to append.
class SharedDirFile : public FaultyFileSystem {
 public:
  SharedDirFile(MemoryFileSystem& fs, std::string before, std::string after)
      : FaultyFileSystem(fs), fs_(fs), before_(std::move(before)), after_(std::move(after)) {}

  int Append(FileHandle handle, const char* data, std::size_t size, AppendedRange* range) override {
    if (!before_.empty())
      fs_.AppendElsewhere("DIR1", before_);
    before_.clear();
    const int code = FaultyFileSystem::Append(handle, data, size, range);
    if (!after_.empty())
      fs_.AppendElsewhere("DIR1", after_);
    return code;
  }

 private:
  MemoryFileSystem& fs_;
  std::string before_;
  std::string after_;
};

// The number of the last call `call` of a clean append of kEntry to "DIR1" holding `old`.
int LastCall(const std::string& old, const std::string& call) {
  MemoryFileSystem fs;
  fs.SetFile("DIR1", old);
  FaultyFileSystem traced(fs);
  AppendText(traced, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
             FileLock::kExclusive);
  int last = 0;
  for (std::size_t i = 0; i < traced.TraceLines().size(); ++i) {
    if (traced.TraceLines()[i] == call)
      last = static_cast<int>(i) + 1;
  }
  return last;
}

// Whatever another process appended before or after this run's bytes stays, whole; this run's
// bytes are cut away only while the file still ends with them, and the stop says when they
// could not be.
TEST(SharedAppendTest, CutBackAfterAFailedAppendRemovesOnlyThisRunsBytes) {
  const std::string old = "OLD.ZIP  1  12-30-94  Old\r\n";
  const std::string half = kEntry.substr(0, kEntry.size() / 2);
  const std::string note = "; not cut back, as another process has appended to it since: the ";
  const struct {
    const char* name;
    std::string call;
    FaultKind kind;
    std::string before;  // what the other process appends right before this run's append
    std::string after;   // and right after it
    std::string left;    // what DIR1 holds after the stop
    std::string reason;  // what the stop's reason says
  } kCases[] = {
      {"a refused sync, no other writer", "sync DIR1", FaultKind::kOnce, "", "", old,
       "disk write error"},
      {"a refused sync, a board line behind the entry", "sync DIR1", FaultKind::kOnce, "",
       kBoardLine, old + kEntry + kBoardLine,
       "disk write error" + note + std::to_string(kEntry.size()) + " bytes written stay in it"},
      {"a refused sync, a board line before the entry", "sync DIR1", FaultKind::kOnce, kBoardLine,
       "", old + kBoardLine, "disk write error"},
      {"half a write, a board line behind it", "write DIR1", FaultKind::kHalfWrite, "", kBoardLine,
       old + half + kBoardLine,
       "disk write error" + note + std::to_string(half.size()) + " bytes written stay in it"},
      {"half a write after a board line", "write DIR1", FaultKind::kHalfWrite, kBoardLine, "",
       old + kBoardLine, "disk write error"},
      {"a refused write, nothing written, a board line behind", "write DIR1", FaultKind::kOnce, "",
       kBoardLine, old + kBoardLine, "disk write error"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int k = LastCall(old, c.call);
    ASSERT_GT(k, 0);
    MemoryFileSystem fs;
    fs.SetFile("DIR1", old);
    SharedDirFile shared(fs, c.before, c.after);
    shared.FailCall(k, 101, c.kind);
    const IoFailure failure = FailureOf([&] {
      AppendText(shared, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
                 FileLock::kExclusive);
    });
    EXPECT_EQ(failure.code, 101);
    EXPECT_EQ(fs.File("DIR1"), c.left);
    EXPECT_EQ(failure.Reason().substr(failure.Reason().find(": ") + 2), c.reason);
    EXPECT_EQ(fs.open_handles(), 0);
    EXPECT_FALSE(fs.FileLocked("DIR1"));
  }
}

// A clean append while another process writes: the entry goes to the end as it is at the
// moment of the write, behind whatever was appended since the file's size was taken.
TEST(SharedAppendTest, EntryLandsBehindWhatAnotherWriterAppendedMeanwhile) {
  MemoryFileSystem fs;
  fs.SetFile("DIR1", "OLD\r\n");
  SharedDirFile shared(fs, kBoardLine, kBoardLine);
  AppendText(shared, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
             FileLock::kExclusive);
  EXPECT_EQ(fs.File("DIR1"), "OLD\r\n" + kBoardLine + kEntry + kBoardLine);
}

// The board's line that was half written when the tail was looked at is finished before the
// entry lands: the line end put in front for it would leave an empty line, so the entry is
// taken back and written again without it.
TEST(SharedAppendTest, EntryIsWrittenAgainWhenTheLineEndInFrontNoLongerFits) {
  MemoryFileSystem fs;
  fs.SetFile("DIR1", "OLD\r\nUPLOAD.ZIP  7  01-0");
  SharedDirFile shared(fs, "3-95  Sent meanwhile\r\n", "");
  AppendText(shared, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
             FileLock::kExclusive);
  EXPECT_EQ(fs.File("DIR1"), "OLD\r\nUPLOAD.ZIP  7  01-03-95  Sent meanwhile\r\n" + kEntry);
  // A last line that nobody finishes gets its line end, as always.
  MemoryFileSystem alone;
  alone.SetFile("DIR1", "OLD");
  AppendText(alone, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
             FileLock::kExclusive);
  EXPECT_EQ(alone.File("DIR1"), "OLD\r\n" + kEntry);
}

// The lock comes right after the open, before the size and the Ctrl-Z tail are looked at, and
// goes with the close; without it (the log) no lock is asked for.
TEST(SharedAppendTest, LockIsTakenBeforeTheTailIsReadAndReleasedByTheClose) {
  for (const FileLock lock : {FileLock::kExclusive, FileLock::kNone}) {
    SCOPED_TRACE(lock == FileLock::kExclusive ? "locked" : "not locked");
    MemoryFileSystem fs;
    fs.SetFile("DIR1", "OLD\r\n\x1A");
    FaultyFileSystem traced(fs);
    AppendText(traced, "DIR1", FileRole::kDirFile, "NEW\r\n", {}, DirectorySync::kAlways, lock);
    std::vector<std::string> calls;
    for (const std::string& call : traced.TraceLines()) {
      if (call.rfind("lookup ", 0) != 0 && call.rfind("read ", 0) != 0)
        calls.push_back(call);
    }
    std::vector<std::string> expected = {"open-append DIR1", "size DIR1", "sync-directory DIR1",
                                         "truncate DIR1",    "sync DIR1", "write DIR1",
                                         "sync DIR1",        "close DIR1"};
    if (lock == FileLock::kExclusive)
      expected.insert(expected.begin() + 1, "lock DIR1");
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(fs.File("DIR1"), "OLD\r\nNEW\r\n");
    EXPECT_FALSE(fs.FileLocked("DIR1"));
  }
}

// A DIR file whose lock another process holds (after the file system's wait), or whose lock
// the system refuses, stops the append before anything is written; the stop says which.
TEST(SharedAppendTest, LockHeldElsewhereOrRefusedStopsBeforeAnythingIsWritten) {
  {
    MemoryFileSystem fs;
    fs.SetFile("BOARD/DIR1", "OLD\r\n\x1A");
    fs.HoldFileLockElsewhere("BOARD/DIR1", true);
    const IoFailure failure = FailureOf([&] {
      AppendText(fs, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n", {}, DirectorySync::kAlways,
                 FileLock::kExclusive);
    });
    EXPECT_EQ(failure.code, kLockViolation);
    EXPECT_EQ(failure.operation, Operation::kLock);
    EXPECT_EQ(failure.RuntimeErrorLine(), "Runtime error 033 at 0005:000F.");
    EXPECT_EQ(failure.Diagnostic(),
              "veldan: cannot lock BOARD\\DIR1: DIR file is locked by another process");
    EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\n\x1A");
    EXPECT_EQ(fs.open_handles(), 0);
    // Once the other process lets go, the append goes through.
    fs.HoldFileLockElsewhere("BOARD/DIR1", false);
    AppendText(fs, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n", {}, DirectorySync::kAlways,
               FileLock::kExclusive);
    EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\nNEW\r\n");
  }
  {
    MemoryFileSystem fs;
    fs.SetFile("DIR1", "OLD\r\n");
    const int k = LastCall("OLD\r\n", "lock DIR1");
    ASSERT_GT(k, 0);
    FaultyFileSystem faulty(fs);
    faulty.FailCall(k, 100);
    const IoFailure failure = FailureOf([&] {
      AppendText(faulty, "DIR1", FileRole::kDirFile, "NEW\r\n", {}, DirectorySync::kAlways,
                 FileLock::kExclusive);
    });
    EXPECT_EQ(failure.code, 100);
    EXPECT_EQ(failure.Diagnostic(), "veldan: cannot lock DIR1: disk read error");
    EXPECT_EQ(fs.File("DIR1"), "OLD\r\n");
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

// A lock belongs to one handle: a second handle on the same file, even in this process, waits
// for it like another process would, and gets it once the first is closed.
TEST(SharedAppendTest, LockBelongsToOneHandleUntilItIsClosed) {
  MemoryFileSystem fs;
  fs.SetFile("DIR1", "OLD\r\n");
  FileHandle first = -1;
  FileHandle second = -1;
  ASSERT_EQ(fs.Open("DIR1", OpenMode::kAppend, &first), 0);
  ASSERT_EQ(fs.Open("dir1", OpenMode::kAppend, &second), 0);
  EXPECT_EQ(fs.LockFile(first), 0);
  EXPECT_EQ(fs.LockFile(first), 0) << "the holder asks again";
  EXPECT_EQ(fs.LockFile(second), kLockViolation);
  EXPECT_TRUE(fs.FileLocked("DIR1"));
  ASSERT_EQ(fs.Close(first), 0);
  EXPECT_EQ(fs.LockFile(second), 0);
  fs.Crash(CrashKind::kDropUnsynced);
  EXPECT_FALSE(fs.FileLocked("DIR1")) << "a power cut ends the process and its locks";
}

// A directory sync that the file system does not do (EINVAL or ENOTSUP from the system) is
// skipped like that of a directory that cannot be read: the append goes on, and the answer
// says why, for the warning. A file's own sync that fails stays a failure.
TEST(SharedAppendTest, FileSystemWithoutDirectorySyncLetsTheAppendGoOn) {
  MemoryFileSystem fs;
  fs.SetFile("BOARD/DIR1", "OLD\r\n");
  fs.SetDirectorySyncUnsupported(true);
  const Appended appended = AppendText(fs, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n", {},
                                       DirectorySync::kAlways, FileLock::kExclusive);
  EXPECT_EQ(appended.directory, DirectorySynced::kNotSupported);
  EXPECT_FALSE(appended.directory_unreadable);
  EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\nNEW\r\n");
  // A new file's name is not durable on such a file system: a power cut may take it.
  AppendText(fs, "BOARD\\DIR2", FileRole::kDirFile, "NEW\r\n");
  fs.Crash(CrashKind::kDropUnsynced);
  EXPECT_FALSE(fs.HasFile("BOARD/DIR2"));
  EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\nNEW\r\n");

  MemoryFileSystem plain;
  plain.SetFile("DIR1", "OLD\r\n");
  FaultyFileSystem faulty(plain);
  faulty.FailCall(LastCall("OLD\r\n", "sync DIR1"), kDirectorySyncUnsupported);
  EXPECT_EQ(FailureOf([&] {
              AppendText(faulty, "DIR1", FileRole::kDirFile, kEntry, {}, DirectorySync::kAlways,
                         FileLock::kExclusive);
            }).operation,
            Operation::kSync);
  EXPECT_EQ(plain.File("DIR1"), "OLD\r\n");
  // The directory sync of the pack and the build, which stops for any other refusal, returns.
  plain.SetDirectorySyncUnsupported(true);
  SyncDirectoryOf(plain, "DIR1", FileRole::kDatabase);
}

TEST(SharedAppendTest, WarningSaysWhyADirectoryIsNotSyncedOncePerDirectory) {
  CapturedConsole console;
  UnsyncedDirectoryWarnings warnings;
  warnings.Warn(console, "BOARD\\DIR1", DirectorySynced::kNotSupported);
  warnings.Warn(console, "board/dir2", DirectorySynced::kNotSupported);
  warnings.Warn(console, "OTHER\\DIR3", DirectorySynced::kSynced);
  warnings.Warn(console, "OTHER\\DIR3", DirectorySynced::kNotReadable);
  EXPECT_EQ(console.errors(),
            "veldan: warning: the directory of BOARD\\DIR1 is on a file system that does not "
            "sync directories, so new names in it are not synced to disk\n"
            "veldan: warning: the directory of OTHER\\DIR3 cannot be opened for reading, so new "
            "names in it are not synced to disk\n");
}

}  // namespace
}  // namespace veldan
