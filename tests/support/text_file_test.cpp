// DOS text files: the line rules of TextReader and the append rules of AppendText (Ctrl-Z cut,
// a missing line end finished, header only for a missing file, never truncated, durable, cut
// back after a failed write, the directory synced first and warned about once when unreadable).
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"

namespace veldan {
namespace {

std::vector<std::string> ReadAll(FileSystem& fs, const std::string& name) {
  TextReader reader(fs, name, FileRole::kListing);
  std::vector<std::string> lines;
  Line line;
  while (reader.ReadLine(line)) lines.push_back(line.str());
  reader.Close();
  return lines;
}

using Lines = std::vector<std::string>;

// The number of the `nth` call `call` ("operation name") that a clean append of `text` to `name`
// makes on a copy of `fs`, or 0.
int CallOfAppend(const MemoryFileSystem& fs, const std::string& name, const std::string& text,
                 const std::string& call, int nth = 1) {
  MemoryFileSystem copy = fs;
  FaultyFileSystem traced(copy);
  AppendText(traced, name, FileRole::kDirFile, text);
  const std::vector<std::string> trace = traced.TraceLines();
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] == call && --nth == 0)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

TEST(TextReaderTest, FollowsTheLineRules) {
  const std::string a255(255, 'a');
  const struct {
    const char* name;
    std::string content;
    Lines expected;
  } kCases[] = {
      {"CR ends a line", "ONE\rTWO\r", {"ONE", "TWO"}},
      {"CR LF ends a line", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"a bare LF ends a line", "ONE\nTWO\n", {"ONE", "TWO"}},
      {"LF then CR are two line ends", "ONE\n\rTWO", {"ONE", "", "TWO"}},
      {"CR CR LF is an empty line between", "ONE\r\r\nTWO", {"ONE", "", "TWO"}},
      {"empty lines are lines", "\r\n\r\n", {"", ""}},
      {"Ctrl-Z mid-line ends the file", "ONE\r\nTW\x1AO\r\nTHREE\r\n", {"ONE", "TW"}},
      {"Ctrl-Z at a line start ends the file", "ONE\r\n\x1ATWO\r\n", {"ONE"}},
      {"a 300-character line is read as its first 255",
       a255 + std::string(45, 'b') + "\r\nNEXT",
       {a255, "NEXT"}},
      {"a 255-character line is read whole", a255 + "\r\n", {a255}},
      {"an empty file has no lines", "", {}},
      {"a final line without line end is read", "ONE\r\nTWO", {"ONE", "TWO"}},
      {"other bytes are ordinary characters",
       std::string("\t\0\xB3\xFF x", 6),
       {std::string("\t\0\xB3\xFF x", 6)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.SetFile("LIST.TXT", c.content);
    EXPECT_EQ(ReadAll(fs, "LIST.TXT"), c.expected);
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

// Line ends and skipped tails that straddle the reader's buffer refills, whatever its size.
TEST(TextReaderTest, LineEndsAcrossBufferBoundariesCountOnce) {
  for (const std::size_t boundary : {4096u, 8192u, 16384u, 32768u, 65536u, 131072u}) {
    SCOPED_TRACE(boundary);
    MemoryFileSystem fs;
    const std::string short_line(boundary - 300, 's');
    // 298 characters, so that the CR is the last byte before the boundary and the LF the first
    // after it; the first line is skipped across earlier boundaries.
    const std::string long_line(298, 'l');
    std::string content = short_line;
    content += "\n" + long_line + "\r\nNEXT\r\n";
    fs.SetFile("LIST.TXT", content);
    const Lines lines = ReadAll(fs, "LIST.TXT");
    EXPECT_EQ(lines, (Lines{std::string(255, 's'), std::string(255, 'l'), "NEXT"}));
  }
}

TEST(TextReaderTest, EmptyNameReadsStandardInput) {
  MemoryFileSystem fs;
  fs.SetStandardInput("FILE=A.LST,DIR1\r\nFILE=B.LST,DIR2");
  EXPECT_EQ(ReadAll(fs, ""), (Lines{"FILE=A.LST,DIR1", "FILE=B.LST,DIR2"}));
}

TEST(TextReaderTest, RefusedOperationsAreTheFailureStop) {
  MemoryFileSystem fs;
  fs.AddDirectory("CD");
  const IoFailure missing = FailureOf([&] { TextReader(fs, "CD\\NONE.LST", FileRole::kListing); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.role, FileRole::kListing);
  EXPECT_EQ(missing.operation, Operation::kOpenRead);
  EXPECT_EQ(missing.file, "CD\\NONE.LST");

  const IoFailure no_path = FailureOf([&] { TextReader(fs, "NODIR\\A.LST", FileRole::kListing); });
  EXPECT_EQ(no_path.code, 3);

  fs.SetFile("CD/A.LST", "ONE\r\n");
  FaultyFileSystem faulty(fs);
  faulty.FailCall(3, 100);  // the first read, after the lookup and the open
  const IoFailure unreadable = FailureOf([&] { ReadAll(faulty, "CD/A.LST"); });
  EXPECT_EQ(unreadable.code, 100);
  EXPECT_EQ(unreadable.role, FileRole::kListing);
  EXPECT_EQ(unreadable.operation, Operation::kRead);
}

TEST(AppendTextTest, FollowsTheAppendRules) {
  const std::string tail127(127, 'x');
  const struct {
    const char* name;
    std::optional<std::string> before;  // nothing: the file is missing
    std::string after;
  } kCases[] = {
      {"a missing file is created with the header", std::nullopt, "HEAD\r\nNEW\r\n"},
      {"an existing file keeps its bytes and gets no header", "OLD\r\n", "OLD\r\nNEW\r\n"},
      {"an existing empty file is taken as new: it gets the header", "", "HEAD\r\nNEW\r\n"},
      {"a last line without line end gets CR LF", "OLD", "OLD\r\nNEW\r\n"},
      {"a last line ending in a lone CR gets LF", "OLD\r", "OLD\r\nNEW\r\n"},
      {"a last line ending in LF is complete", "OLD\n", "OLD\nNEW\r\n"},
      {"a final Ctrl-Z is cut", "OLD\r\n\x1A", "OLD\r\nNEW\r\n"},
      {"junk after a Ctrl-Z goes with it", "OLD\r\n\x1AJUNK", "OLD\r\nNEW\r\n"},
      {"the cut is at the first Ctrl-Z", "OLD\r\n\x1AMORE\x1A", "OLD\r\nNEW\r\n"},
      {"a line left open by the cut gets CR LF", "OLD\x1A", "OLD\r\nNEW\r\n"},
      {"a Ctrl-Z at the very start empties a short file", "\x1AJUNK", "NEW\r\n"},
      {"a Ctrl-Z 128 bytes from the end is cut", "OLD\r\n\x1A" + tail127, "OLD\r\nNEW\r\n"},
      {"a Ctrl-Z 129 bytes from the end stays", "OLD\r\n\x1Ax" + tail127,
       "OLD\r\n\x1Ax" + tail127 + "\r\nNEW\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    if (c.before)
      fs.SetFile("DIR1", *c.before);
    const bool created =
        AppendText(fs, "DIR1", FileRole::kDirFile, "NEW\r\n", NewFileHeader("HEAD\r\n")).created;
    EXPECT_EQ(fs.File("DIR1"), c.after);
    EXPECT_EQ(created, !c.before.has_value() || c.before->empty());
    EXPECT_EQ(fs.open_handles(), 0);
  }
}

TEST(AppendTextTest, LongExistingFileIsNeverTruncated) {
  std::string old;
  for (int i = 0; i < 2000; ++i) old += "ENTRY " + std::to_string(i) + "\r\n";
  MemoryFileSystem fs;
  fs.SetFile("BOARD/DIR1", old);
  AppendText(fs, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n", NewFileHeader("HEAD\r\n"));
  EXPECT_EQ(fs.File("BOARD/DIR1"), old + "NEW\r\n");
}

TEST(AppendTextTest, AppendIsOneWriteThatSurvivesACrash) {
  MemoryFileSystem fs;
  FaultyFileSystem faulty(fs);
  AppendText(faulty, "DIR1", FileRole::kDirFile, "ONE\r\nTWO\r\n", NewFileHeader("HEAD\r\n"));
  AppendText(faulty, "DIR1", FileRole::kDirFile, "THREE\r\n", NewFileHeader("HEAD\r\n"));
  int writes = 0;
  for (const auto& call : faulty.trace()) writes += call.operation == "write";
  EXPECT_EQ(writes, 2);
  // A power cut keeps the new file's entry in its directory and every appended byte.
  fs.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(fs.File("DIR1"), "HEAD\r\nONE\r\nTWO\r\nTHREE\r\n");
}

// The calls of one append to an existing DIR file that ends in a Ctrl-Z, in order: the
// directory is synced before anything is written, the Ctrl-Z cut is synced before the new
// bytes, and the new bytes are synced before the close.
TEST(AppendTextTest, DirectoryAndCtrlZCutAreSyncedBeforeTheNewBytes) {
  MemoryFileSystem fs;
  fs.SetFile("DIR1", "OLD\r\n\x1A");
  FaultyFileSystem faulty(fs);
  AppendText(faulty, "DIR1", FileRole::kDirFile, "NEW\r\n");
  std::vector<std::string> calls;
  for (const std::string& call : faulty.TraceLines()) {
    if (call.rfind("lookup ", 0) != 0 && call.rfind("read ", 0) != 0)
      calls.push_back(call);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"open-append DIR1", "size DIR1", "sync-directory DIR1",
                                             "truncate DIR1", "sync DIR1", "write DIR1",
                                             "sync DIR1", "close DIR1"}));
  EXPECT_EQ(fs.File("DIR1"), "OLD\r\nNEW\r\n");
}

// The Ctrl-Z sits 495 bytes in, so that the new lines reach into the next sector. Wherever the
// process dies in the append and whatever a power cut keeps, the old Ctrl-Z never stands in
// front of new bytes, where a DOS reader would stop before them.
TEST(AppendTextTest, NoPowerCutLeavesNewBytesBehindTheOldCtrlZ) {
  std::string old;
  for (int i = 0; i < 9; ++i) old += "OLDFILE.ZIP      1000  12-30-94  Already on the board\r\n";
  ASSERT_EQ(old.size(), 495u);
  const std::string text = "NEW.ZIP          100  01-03-95  A new entry of the run\r\n" +
                           std::string(31, ' ') + "| with a second line\r\n";
  int calls = 0;
  {
    MemoryFileSystem fs;
    fs.SetFile("DIR1", old + "\x1A");
    FaultyFileSystem counted(fs);
    AppendText(counted, "DIR1", FileRole::kDirFile, text);
    calls = counted.calls();
  }
  for (int death = 1; death <= calls + 1; ++death) {
    for (const CrashKind crash : {CrashKind::kDropUnsynced, CrashKind::kTornAppend,
                                  CrashKind::kZeroFilledTail, CrashKind::kSectorSubset}) {
      for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("death at call " + std::to_string(death) + ", crash kind " +
                     std::to_string(static_cast<int>(crash)) + ", seed " + std::to_string(seed));
        MemoryFileSystem fs;
        fs.SetFile("DIR1", old + "\x1A");
        FaultyFileSystem faulty(fs);
        faulty.FailCall(death, 0, FaultKind::kDeath);
        try {
          AppendText(faulty, "DIR1", FileRole::kDirFile, text);
        } catch (const ProcessDeath&) {
        }
        fs.Crash(crash, seed);
        const std::string after = fs.File("DIR1");
        ASSERT_EQ(after.substr(0, old.size()), old);
        const std::size_t ctrl_z = after.find('\x1A');
        EXPECT_TRUE(ctrl_z == std::string::npos || after == old + "\x1A")
            << "a Ctrl-Z at byte " << ctrl_z << " of " << after.size();
      }
    }
  }
}

// A write or sync that fails leaves no piece of the new lines: the file is cut back to its
// length before them (after the Ctrl-Z cut) and the run stops with the first failure. When the
// cut is refused too, the stop is still the first failure's.
TEST(AppendTextTest, FailedWriteOrSyncIsCutBackBeforeTheStop) {
  const struct {
    const char* name;
    std::string call;  // the call that fails
    FaultKind kind;
    Operation operation;
    std::string after;
  } kCases[] = {
      {"a refused write", "write DIR1", FaultKind::kOnce, Operation::kWrite, "OLD"},
      {"half a write", "write DIR1", FaultKind::kHalfWrite, Operation::kWrite, "OLD"},
      {"a refused sync", "sync DIR1", FaultKind::kOnce, Operation::kSync, "OLD"},
      {"a write refused, and every call after it", "write DIR1", FaultKind::kFromThenOn,
       Operation::kWrite, "OLD"},
      {"a sync refused, and every call after it", "sync DIR1", FaultKind::kFromThenOn,
       Operation::kSync, "OLD\r\nNEW LINE ONE\r\nNEW LINE TWO\r\n"},
  };
  const std::string text = "NEW LINE ONE\r\nNEW LINE TWO\r\n";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.SetFile("DIR1", "OLD\x1Ajunk");
    // The second sync is the new bytes': the first is the Ctrl-Z cut's.
    const int k = CallOfAppend(fs, "DIR1", text, c.call, c.call == "sync DIR1" ? 2 : 1);
    ASSERT_GT(k, 0);
    FaultyFileSystem faulty(fs);
    faulty.FailCall(k, 101, c.kind);
    const IoFailure failure =
        FailureOf([&] { AppendText(faulty, "DIR1", FileRole::kDirFile, text); });
    EXPECT_EQ(failure.code, 101);
    EXPECT_EQ(failure.operation, c.operation);
    EXPECT_EQ(fs.File("DIR1"), c.after);
    EXPECT_EQ(fs.open_handles(), 0);
    // A power cut now keeps what was synced: never a piece of the new lines behind a Ctrl-Z.
    fs.Crash(CrashKind::kDropUnsynced);
    EXPECT_EQ(fs.File("DIR1").find('\x1A'), std::string::npos);
  }
}

// A directory sync that fails stops the append before its lines are written; one whose
// directory cannot be opened for reading is skipped, the append goes on and says so.
TEST(AppendTextTest, DirectorySyncFailureStopsBeforeTheWriteButAnUnreadableOneIsSkipped) {
  for (const int code : {101, kDirectoryNotReadable}) {
    SCOPED_TRACE(code);
    MemoryFileSystem fs;
    fs.SetFile("BOARD/DIR1", "OLD\r\n");
    const int k = CallOfAppend(fs, "BOARD\\DIR1", "NEW\r\n", "sync-directory BOARD\\DIR1");
    ASSERT_GT(k, 0);
    FaultyFileSystem faulty(fs);
    faulty.FailCall(k, code);
    if (code == kDirectoryNotReadable) {
      EXPECT_TRUE(
          AppendText(faulty, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n").directory_unreadable);
      EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\nNEW\r\n");
    } else {
      const IoFailure failure =
          FailureOf([&] { AppendText(faulty, "BOARD\\DIR1", FileRole::kDirFile, "NEW\r\n"); });
      EXPECT_EQ(failure.operation, Operation::kSyncDirectory);
      EXPECT_EQ(fs.File("BOARD/DIR1"), "OLD\r\n");
    }
  }
}

TEST(UnsyncedDirectoryWarningsTest, WarnsOncePerDirectoryWhateverTheCaseAndSeparator) {
  CapturedConsole console;
  UnsyncedDirectoryWarnings warnings;
  for (const char* name :
       {"BOARD\\DIR1", "board/DIR2", "Board\\dir1", "OTHER\\DIR3", "DIR4", "dir5"}) {
    warnings.Warn(console, name);
  }
  const std::string tail =
      " cannot be opened for reading, so new names in it are not synced to disk\n";
  EXPECT_EQ(console.errors(), "veldan: warning: the directory of BOARD\\DIR1" + tail +
                                  "veldan: warning: the directory of OTHER\\DIR3" + tail +
                                  "veldan: warning: the directory of DIR4" + tail);
  EXPECT_EQ(console.Text(), "");
}

TEST(AppendTextTest, RefusedOperationsAreTheFailureStop) {
  MemoryFileSystem fs;
  fs.AddDirectory("BOARD");
  const IoFailure directory =
      FailureOf([&] { AppendText(fs, "BOARD", FileRole::kDirFile, "NEW\r\n"); });
  EXPECT_EQ(directory.code, 5);
  EXPECT_EQ(directory.role, FileRole::kDirFile);
  EXPECT_EQ(directory.operation, Operation::kOpenAppend);

  const IoFailure no_path =
      FailureOf([&] { AppendText(fs, "NODIR\\DIR1", FileRole::kDirFile, "NEW\r\n"); });
  EXPECT_EQ(no_path.code, 3);
  EXPECT_TRUE(fs.FileNames().empty());
}

}  // namespace
}  // namespace veldan
