// The build preview (/I with /S or --dry-run) over the board of build_safety_fixture.h and the
// build's cases: it ends with the status the build has for the same input, says last that
// nothing was changed, and leaves every name, byte and time of modification as it was (on the
// machine's own file system), making no call that could change a file (on the in-memory one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
#include "reliability/build_safety_fixture.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

// Each case is played twice on equal boards, first as the build and then as the preview, and the
// two results are compared. The preview must print this as its last console line in every case,
// also in those that expect a nonzero status.
constexpr const char* kPreviewEnd = "-build preview only: nothing was changed.";

// `count` one-line entries.
std::string Entries(int count, const char* prefix) {
  // The number in the name keeps the entries distinct: a count of 2 with the prefix F gives F1.ZIP
  // and F2.ZIP.
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += EntryLine(prefix + std::to_string(n) + ".ZIP", "1", "Entry") + "\r\n";
  return text;
}

std::map<std::string, std::string> Board() {
  // Starts from the fixture's board and adds one configuration for each kind of bad input, so that
  // a case picks its trouble by /C= alone.
  std::map<std::string, std::string> board = SafeBuildBoard();
  board["MISSING.CFG"] =
      "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\GAMES\\NOSUCH.LST,BOARD\\DIR2\r\n";
  // CD\TOOLS is a directory because the board holds CD/TOOLS/FILES.LST. The listing before it is
  // good, so the trouble comes at the second FILE= line.
  board["DIRLIST.CFG"] = "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS,BOARD\\DIR2\r\n";
  // The first line names a DIR file in a directory that the board does not have, the second names
  // no DIR file, and the third is well formed. The case expects status 202.
  board["REFUSED.CFG"] =
      "FILE=CD\\GAMES\\FILES.LST,NOWHERE\\DIR1\r\nFILE=CD\\TOOLS\\FILES.LST\r\n"
      "FILE=CD\\TOOLS\\FILES.LST,BOARD\\DIR2\r\n";
  board["NOTES.CFG"] = "FILE=CD\\NOTES.LST,BOARD\\DIR1\r\n";
  // The second line has the form of a further description line, but no entry stands before it.
  board["CD/NOTES.LST"] = "About this CD\r\n                               | no entries here\r\n";
  board["FULL.CFG"] = "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR2\r\nFILE=CD\\FULL.LST,BOARD\\DIR1\r\n";
  // With the three description lines of CD/GAMES/FILES.LST this makes 32773, beyond 32767, the
  // largest std::int16_t, the type to which OldRecord casts a record's first line number and line
  // count.
  board["CD/FULL.LST"] = Entries(32770, "F");
  // A rebuild without /D: STARLANE.ZIP is already on the board.
  board["BOARD/DIR1"] += EntryLine("STARLANE.ZIP", "123456", "Delivered before") + "\r\n";
  return board;
}

// One input for both runs: the build takes args as they are, the preview takes them through
// PreviewArgs.
struct BuildCase {
  const char* name;
  std::vector<std::string> args;  // of the build, without /S
  int status;
  // Cases that leave this out run with empty standard input.
  const char* standard_input = "";
};

// The status is checked against the build; the preview is then held to what the build really
// returned.
const std::vector<BuildCase>& Cases() {
  static const std::vector<BuildCase> cases = {
      {"a good build with /D", kSafeBuildArgs, 0},
      {"a rebuild without /D", {"/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"}, 0},
      {"FILE= lines from standard input",
       {"/I", "/N=VELDAN.CFG"},
       0,
       "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\n"},
      {"refused FILE= lines (213, 202)", {"/I", "/D", "/N=VELDAN.CFG", "/C=REFUSED.CFG"}, 202},
      {"missing /C= file", {"/I", "/D", "/N=VELDAN.CFG", "/C=NOSUCH.CFG"}, 2},
      {"missing listing", {"/I", "/N=VELDAN.CFG", "/C=MISSING.CFG"}, 2},
      {"listing that is a directory", {"/I", "/N=VELDAN.CFG", "/C=DIRLIST.CFG"}, 5},
      {"/C= naming veldan.dat", {"/I", "/D", "/N=VELDAN.CFG", "/C=VELDAN.DAT"}, 210},
      {"listing without an entry line", {"/I", "/D", "/N=VELDAN.CFG", "/C=NOTES.CFG"}, 211},
      {"more description lines than a database takes",
       {"/I", "/D", "/N=VELDAN.CFG", "/C=FULL.CFG"},
       203},
  };
  return cases;
}

// The preview's arguments: /S or --dry-run, in turns.
std::vector<std::string> PreviewArgs(const BuildCase& c, bool dry_run) {
  std::vector<std::string> args = c.args;
  // Inserting at the second place keeps /I first: /I /D becomes /I /S /D. The arguments must
  // therefore not be empty.
  args.insert(args.begin() + 1, dry_run ? "--dry-run" : "/S");
  return args;
}

// Every entry below the current directory (directories included) with its bytes and its time
// of modification.
std::map<std::string, std::string> DiskTreeWithTimes() {
  std::map<std::string, std::string> tree;
  // The iterator below does not yield the starting directory itself. Its time matters because
  // creating or removing a name in it changes that time, even when the name is gone again at the
  // end.
  tree["."] = std::to_string(stdfs::last_write_time(".").time_since_epoch().count());
  for (const auto& entry : stdfs::recursive_directory_iterator(".")) {
    const std::string name = entry.path().lexically_relative(".").generic_string();
    const std::string time =
        std::to_string(stdfs::last_write_time(entry.path()).time_since_epoch().count());
    tree[name] = (entry.is_directory() ? std::string("dir ") : DiskFileBytes(name)) + " @" + time;
  }
  return tree;
}

int RunOnDisk(const std::vector<std::string>& args, const std::string& standard_input,
              CapturedConsole& console) {
  // The input file lies beside the work directory, not in it, so that making and removing it does
  // not show in DiskTreeWithTimes.
  const std::string input_name = "../standard-input";
  PutDiskFile(input_name, standard_input);
  const int input = open(input_name.c_str(), O_RDONLY);
  // Keeps the test's own standard input, which the next call replaces, so that it can be put back
  // after the run.
  const int saved = dup(STDIN_FILENO);
  dup2(input, STDIN_FILENO);
  close(input);
  RealFileSystem fs;
  FrozenClock clock;
  Platform platform{fs, clock, console};
  const int status = RunProgram(platform, args);
  dup2(saved, STDIN_FILENO);
  close(saved);
  stdfs::remove(input_name);
  return status;
}

void PutBoardOnDisk() {
  for (const auto& [name, content] : Board()) {
    const stdfs::path path(name);
    // A name such as VELDAN.CFG has no directory part, and so nothing to create.
    if (path.has_parent_path())
      stdfs::create_directories(path.parent_path());
    PutDiskFile(path, content);
  }
}

TEST(BuildPreviewTest, OnTheRealFileSystemChangesNoNameByteOrTimeAndEndsAsTheBuild) {
  bool dry_run = false;
  for (const BuildCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    int build_status = -1;
    {
      // The build changes its board, so it gets a directory of its own, which goes out of scope
      // before the preview's is made.
      TemporaryWorkDirectory work("veldan-preview-build");
      ASSERT_TRUE(work.made());
      PutBoardOnDisk();
      CapturedConsole console;
      build_status = RunOnDisk(c.args, c.standard_input, console);
    }
    EXPECT_EQ(build_status, c.status);
    TemporaryWorkDirectory work("veldan-preview");
    ASSERT_TRUE(work.made());
    PutBoardOnDisk();
    // Times well in the past, so that any change, even within the same tick, would show.
    const auto long_ago = stdfs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    // This comes after the whole board is written, since creating a file would renew the time of
    // its directory.
    for (const auto& entry : stdfs::recursive_directory_iterator("."))
      stdfs::last_write_time(entry.path(), long_ago);
    stdfs::last_write_time(".", long_ago);
    const std::map<std::string, std::string> before = DiskTreeWithTimes();
    CapturedConsole console;

    // The flag flips before use: the first case runs with --dry-run, the second with /S, and so
    // on.
    const int status = RunOnDisk(PreviewArgs(c, dry_run = !dry_run), c.standard_input, console);

    EXPECT_EQ(status, build_status);
    EXPECT_EQ(console.Lines().back(), kPreviewEnd) << console.Text();
    EXPECT_FALSE(Shows(console, "-program completed."));
    EXPECT_EQ(DiskTreeWithTimes(), before);
  }
}

TEST(BuildPreviewTest, OnTheInMemoryFileSystemMakesNoCallThatChangesAFile) {
  for (const BuildCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem board;
    for (const auto& [name, content] : Board()) board.SetFile(name, content);
    // Set before the copies are made, so that both runs start with the same input.
    board.SetStandardInput(c.standard_input);
    FrozenClock clock;
    MemoryFileSystem built = board;
    CapturedConsole build_console;
    Platform build_platform{built, clock, build_console};
    const int build_status = RunProgram(build_platform, c.args);
    EXPECT_EQ(build_status, c.status);

    MemoryFileSystem previewed = board;
    FaultyFileSystem faulty(previewed);
    CapturedConsole console;
    Platform platform{faulty, clock, console};

    EXPECT_EQ(RunProgram(platform, PreviewArgs(c, false)), build_status);

    EXPECT_EQ(FilesOf(previewed), FilesOf(board));
    for (const FaultyFileSystem::Call& call : faulty.trace()) {
      const std::string& op = call.operation;
      // A list of permitted operations, so an operation not named here fails the test. Comparing
      // the files alone would miss a change that is undone later in the run.
      EXPECT_TRUE(op == "lookup" || op == "open-read" || op == "read" || op == "size" ||
                  op == "close" || op == "probe" || op == "same-file" || op == "lock")
          << op << " " << call.name;
    }
    EXPECT_EQ(console.Lines().back(), kPreviewEnd);
    // The build's console lines up to its total (or its stop) come first, the same.
    const std::vector<std::string> built_lines = build_console.Lines();
    const std::vector<std::string> lines = console.Lines();
    // Lines before this one are left out of the comparison.
    const auto start = [](const std::vector<std::string>& all) {
      return std::find(all.begin(), all.end(), "-initalize database");
    };
    const auto total = std::find_if(start(built_lines), built_lines.end(), [](const auto& line) {
      return line.rfind("-total files inserted", 0) == 0 || line.rfind("Runtime error", 0) == 0;
    });
    // The total or error line itself belongs to the expected part, hence the step past it; when
    // neither is found, the part runs to the end.
    const std::vector<std::string> expected(start(built_lines),
                                            total == built_lines.end() ? total : total + 1);
    const std::vector<std::string> shown(
        start(lines),
        start(lines) + static_cast<std::ptrdiff_t>(std::min(expected.size(), lines.size())));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(console.errors(), build_console.errors());
  }
}

}  // namespace
}  // namespace veldan
