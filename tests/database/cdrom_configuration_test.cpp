// The CD-ROM configuration's FILE= lines: the split, and the refusal of DIR paths that a move run
// could not write (error 213), on the machine's own file system (a missing directory, a
// directory, a FIFO, a link to a directory) and on the in-memory one (every control character).
#include "database/cdrom_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

TEST(CdromLineTest, SplitsFileLinesOnceNormalisedAndPassesOverTheRest) {
  const struct {
    const char* line;
    bool file_line;
    const char* listing;
    const char* dir_file;
  } kCases[] = {
      {"FILE=A.LST,DIR1", true, "A.LST", "DIR1"},
      {"  file=cd\\a.lst,board\\dir1,old  ", true, "CD\\A.LST", "BOARD\\DIR1,OLD"},
      {"FILE=A.LST", true, "", "A.LST"},
      {"FILE=,DIR1", true, "", "DIR1"},
      {"FILE=A.LST,", true, "A.LST", ""},
      {"; FILE=A.LST,DIR1", false, "", ""},
      {"LIST=A.LST,DIR1", false, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const CdromLine read = ReadCdromLine("CD.CFG", 1, Line(c.line));
    ASSERT_EQ(read.file_line.has_value(), c.file_line);
    if (!c.file_line)
      continue;
    EXPECT_EQ(read.file_line->listing.str(), c.listing);
    EXPECT_EQ(read.file_line->dir_file.str(), c.dir_file);
  }
}

// A build with /D of the CD-ROM configuration CD.CFG on `fs`.
ProgramRun BuildAfter(FileSystem& fs) { return RunOn(fs, {"/I", "/D", "/N=V.CFG", "/C=CD.CFG"}); }

const char* const kError213 = "-ERROR:  - (213) dir file cannot be written";

// Each DIR path a move run would stop at is refused like a 202 line: the error on the console
// and in the log, the reason on standard error, its listing not read, nothing emptied, and the
// rest built with status 202 at the end.
TEST(DirPathCheckTest, UnwritableDirPathsAreRefusedOnTheRealFileSystem) {
  const struct {
    const char* name;
    const char* dir_path;
    const char* reason;  // nullptr: the line is read
  } kCases[] = {
      {"missing directory", "NOWHERE\\DIR1", "its directory NOWHERE does not exist"},
      {"missing directory on the way", "BOARD\\NOWHERE\\DIR1",
       "its directory BOARD\\NOWHERE does not exist"},
      {"a directory", "BOARD", "it is a directory"},
      {"a directory in another case", "board\\area", "it is a directory"},
      {"a FIFO", "BOARD\\FIFO", "it is not an ordinary file"},
      {"a link to a directory", "BOARD\\LINK", "it is a directory"},
      {"a file on the way", "BOARD\\DIR2\\DIR1", "BOARD\\DIR2 is not a directory"},
      {"a missing file in a directory reached through a link", "ROUTE\\NEW", nullptr},
      {"a missing file in a directory in another case", "board\\area\\new", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryWorkDirectory work("veldan-dir-path");
    ASSERT_TRUE(work.made());
    std::filesystem::create_directories("board/Area");
    ASSERT_EQ(mkfifo("board/fifo", 0600), 0);
    std::filesystem::create_directory_symlink("Area", "board/link");
    std::filesystem::create_directory_symlink("board/Area", "route");
    PutDiskFile("board/dir2", "OLD2.ZIP entry\r\n");
    PutDiskFile("V.CFG", "");
    PutDiskFile("BAD.LST", DosText({EntryLine("BAD.ZIP", "1", "Bad")}));
    PutDiskFile("GOOD.LST", DosText({EntryLine("GOOD.ZIP", "1", "Good")}));
    PutDiskFile("CD.CFG",
                DosText({"FILE=BAD.LST," + std::string(c.dir_path), "FILE=GOOD.LST,BOARD\\DIR3"}));
    RealFileSystem fs;

    const ProgramRun outcome = BuildAfter(fs);

    if (c.reason == nullptr) {
      EXPECT_EQ(outcome.status, 0) << outcome.console.Text();
      EXPECT_TRUE(Shows(outcome.console, "-reading contents of BAD.LST"));
      continue;
    }
    EXPECT_EQ(outcome.status, 202);
    EXPECT_TRUE(Shows(outcome.console, kError213)) << outcome.console.Text();
    EXPECT_FALSE(Shows(outcome.console, "-reading contents of BAD.LST"));
    EXPECT_TRUE(Shows(outcome.console, "-reading contents of GOOD.LST"));
    EXPECT_EQ(outcome.console.Diagnostics(), "");
    std::string shown = c.dir_path;  // as normalised
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(outcome.console.errors().find("veldan: CD.CFG:1: warning: the DIR file " + shown +
                                            " cannot be written: " + c.reason +
                                            "; the line is not read\n"),
              std::string::npos)
        << outcome.console.errors();
    EXPECT_NE(DiskFileBytes("veldan.log").find(" - (213) dir file cannot be written"),
              std::string::npos);
    EXPECT_EQ(DiskFileBytes("board/dir2"), "OLD2.ZIP entry\r\n");
    struct stat info {};
    EXPECT_EQ(lstat("board/fifo", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

TEST(DirPathCheckTest, EveryControlCharacterInADirPathRefusesTheLine) {
  for (int c = 1; c < 32; ++c) {
    SCOPED_TRACE("character " + std::to_string(c));
    MemoryFileSystem memory;
    memory.SetFile("V.CFG", "");
    memory.SetFile("A.LST", DosText({EntryLine("A.ZIP", "1", "One")}));
    memory.SetFile("GOOD.LST", DosText({EntryLine("GOOD.ZIP", "1", "Good")}));
    std::string line = "FILE=A.LST,DIR" + std::string(1, static_cast<char>(c)) + "X";
    memory.SetFile("CD.CFG", line + "\r\nFILE=GOOD.LST,DIR2\r\n");

    const ProgramRun outcome = BuildAfter(memory);

    // A carriage return, a line feed or a Ctrl-Z ends the line or the file before the DIR path
    // could hold it: the line is read with the path before it, or not at all.
    if (c == '\r' || c == '\n' || c == 0x1A) {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_FALSE(Shows(outcome.console, kError213));
      continue;
    }
    EXPECT_EQ(outcome.status, 202);
    EXPECT_TRUE(Shows(outcome.console, kError213));
    EXPECT_FALSE(Shows(outcome.console, "-reading contents of A.LST"));
    EXPECT_FALSE(memory.HasFile("DIR" + std::string(1, static_cast<char>(c)) + "X"));
  }
  SCOPED_TRACE("NUL");
  MemoryFileSystem memory;
  memory.SetFile("V.CFG", "");
  memory.SetFile("A.LST", DosText({EntryLine("A.ZIP", "1", "One")}));
  memory.SetFile("CD.CFG", std::string("FILE=A.LST,DIR\0X\r\n", 19));
  const ProgramRun outcome = BuildAfter(memory);
  EXPECT_EQ(outcome.status, 211);
  EXPECT_TRUE(Shows(outcome.console, kError213));
}

}  // namespace
}  // namespace veldan
