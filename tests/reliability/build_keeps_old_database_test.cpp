// Builds that fail over a board with a good database, on the machine's own file system (a
// temporary directory, on a tmpfs of its own where the test may mount one) and on the in-memory
// one: each leaves veldan.dat, veldan.msg and every DIR file byte for byte as they were, leaves
// no new file behind, only adds to the log, and ends with its own status. Also: what a stopped
// build left under the new files' names is replaced, the new files keep the old ones'
// permissions, and the order of the calls that put them in place.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/work_directory.h"
#include "reliability/build_safety_fixture.h"
#include "reliability/failure_sweep.h"
#include "support/activity_log.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

struct Outcome {
  int status = 0;
  std::string output;
};

// A working directory that a build runs in. Names use "/" between directories.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual void Write(const std::string& name, const std::string& bytes) = 0;
  virtual void MakeDirectory(const std::string& name) = 0;
  // Every file below the working directory with its content.
  virtual std::map<std::string, std::string> Files() = 0;
  // Leaves the disk so full that the build's new files run out of room part-way; false, with
  // the reason, where that cannot be had.
  virtual bool FillDisk(std::string* reason) = 0;
  // Runs the program with `standard_input`; with `break_after`, Ctrl-C is pressed once that
  // console line has been written.
  virtual Outcome Run(const std::vector<std::string>& args, const std::string& standard_input,
                      const std::string& break_after) = 0;

 protected:
  // The run itself, on `fs`.
  static Outcome RunOn(FileSystem& fs, const std::vector<std::string>& args,
                       const std::string& break_after) {
    FrozenClock clock;
    CapturedConsole console;
    if (!break_after.empty())
      console.BreakAfterLine(break_after);
    Platform platform{fs, clock, console};
    const int status = RunProgram(platform, args);
    return {status, console.Text()};
  }
};

class MemoryWorkspace : public Workspace {
 public:
  void Write(const std::string& name, const std::string& bytes) override {
    memory_.SetFile(name, bytes);
  }
  void MakeDirectory(const std::string& name) override { memory_.AddDirectory(name); }
  std::map<std::string, std::string> Files() override { return FilesOf(memory_); }
  // The second block handed to veldan.dat.new is cut in half by a full disk.
  bool FillDisk(std::string*) override {
    full_disk_ = true;
    return true;
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& standard_input,
              const std::string& break_after) override {
    memory_.SetStandardInput(standard_input);
    FaultyFileSystem faulty(memory_);
    if (full_disk_)
      faulty.FailOn("write", kNewDatabaseFileName, 101, FaultKind::kHalfWrite, 2);
    Outcome outcome = RunOn(faulty, args, break_after);
    if (full_disk_ && faulty.failures() == 0)
      ADD_FAILURE() << "the build hands veldan.dat.new fewer than two blocks";
    return outcome;
  }

 private:
  MemoryFileSystem memory_;
  bool full_disk_ = false;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh temporary directory as the current directory, on a 16 MiB tmpfs when the test may
// mount one.
class RealWorkspace : public Workspace {
 public:
  RealWorkspace() {
    if (!scratch_.made()) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    root_ = scratch_.path().string();
    const std::string work = root_ + "/work";
    std::filesystem::create_directory(work);
    if (mount("tmpfs", work.c_str(), "tmpfs", 0, "size=16m") == 0) {
      mounted_ = work;
    } else {
      mount_error_ = std::strerror(errno);
    }
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work);
  }
  ~RealWorkspace() override {
    std::error_code ignored;
    std::filesystem::current_path(old_cwd_, ignored);
    if (!mounted_.empty())
      umount2(mounted_.c_str(), MNT_DETACH);
  }

  void Write(const std::string& name, const std::string& bytes) override {
    const std::filesystem::path path(name);
    if (path.has_parent_path())
      std::filesystem::create_directories(path.parent_path());
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  void MakeDirectory(const std::string& name) override {
    std::filesystem::create_directories(name);
  }
  std::map<std::string, std::string> Files() override {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
      if (entry.is_symlink() || !entry.is_directory()) {
        const std::string name = entry.path().lexically_relative(".").generic_string();
        files[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry).string()
                                         : ReadWhole(name);
      }
    }
    return files;
  }
  // All but 24 KiB of the tmpfs is taken: veldan.dat.new runs out of room at its first block.
  bool FillDisk(std::string* reason) override {
    if (mounted_.empty()) {
      *reason = "cannot mount a tmpfs on " + root_ + "/work: " + mount_error_;
      return false;
    }
    const int fd = open("FILLER", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string chunk(4096, 'f');
    off_t total = 0;
    for (ssize_t n; (n = write(fd, chunk.data(), chunk.size())) > 0;) total += n;
    const bool truncated = ftruncate(fd, total > 24576 ? total - 24576 : 0) == 0;
    close(fd);
    return truncated;
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& standard_input,
              const std::string& break_after) override {
    const std::string input_name = root_ + "/standard-input";
    std::ofstream(input_name, std::ios::binary | std::ios::trunc) << standard_input;
    const int input = open(input_name.c_str(), O_RDONLY);
    const int saved = dup(STDIN_FILENO);
    dup2(input, STDIN_FILENO);
    close(input);
    RealFileSystem fs;
    const Outcome outcome = RunOn(fs, args, break_after);
    dup2(saved, STDIN_FILENO);
    close(saved);
    return outcome;
  }

 private:
  TemporaryDirectory scratch_{"veldan-build", ::testing::TempDir()};  // removed last
  std::string root_;
  std::string mounted_;
  std::string mount_error_;
  std::filesystem::path old_cwd_;
};

// `count` one-line entries.
std::string Entries(int count, const char* prefix) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    std::string name = prefix + std::to_string(n) + ".ZIP";
    name.resize(13, ' ');
    text += name + "       1  01-15-95  Entry " + std::to_string(n) + "\r\n";
  }
  return text;
}

// The board of build_safety_fixture.h and the CD-ROM configurations of the failing builds.
std::map<std::string, std::string> Board() {
  std::map<std::string, std::string> board = SafeBuildBoard();
  board["MISSING.CFG"] =
      "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\GAMES\\NOSUCH.LST,BOARD\\DIR2\r\n";
  board["DIRLIST.CFG"] = "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS,BOARD\\DIR2\r\n";
  board["BIG.CFG"] = "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR2\r\nFILE=CD\\BIG.LST,BOARD\\DIR1\r\n";
  board["FULL.CFG"] = "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR2\r\nFILE=CD\\FULL.LST,BOARD\\DIR1\r\n";
  board["NOTES.CFG"] = "FILE=CD\\NOTES.LST,BOARD\\DIR1\r\nFILE=CD\\NOTES.LST,BOARD\\DIR2\r\n";
  board["CD/NOTES.LST"] = "About this CD\r\n                               | no entries here\r\n";
  return board;
}

struct FailingBuild {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::function<std::map<std::string, std::string>()> more_files = nullptr;
  bool full_disk = false;
  const char* break_after = "";
  const char* standard_input = "";
  const char* runtime_error = "";  // the I/O failure stop's line, where it tells more
};

const std::vector<FailingBuild>& FailingBuilds() {
  static const std::vector<FailingBuild> builds = {
      {"missing /C= file", {"/I", "/D", "/N=VELDAN.CFG", "/C=NOSUCH.CFG"}, 2},
      {"missing listing", {"/I", "/N=VELDAN.CFG", "/C=MISSING.CFG"}, 2},
      {"missing listing, /D", {"/I", "/D", "/N=VELDAN.CFG", "/C=MISSING.CFG"}, 2},
      {"/C= naming veldan.dat", {"/I", "/D", "/N=VELDAN.CFG", "/C=VELDAN.DAT"}, 210},
      {"/C= naming veldan.dat through ..",
       {"/I", "/D", "/N=VELDAN.CFG", "/C=BOARD\\..\\VELDAN.DAT"},
       210},
      {"/C= naming veldan.msg through .", {"/I", "/D", "/N=VELDAN.CFG", "/C=.\\VELDAN.MSG"}, 210},
      {"/C= omitted, empty standard input", {"/I", "/D", "/N=VELDAN.CFG"}, 211},
      {"listings without an entry line", {"/I", "/D", "/N=VELDAN.CFG", "/C=NOTES.CFG"}, 211},
      {"listing that is a directory", {"/I", "/D", "/N=VELDAN.CFG", "/C=DIRLIST.CFG"}, 5},
      {"full disk part-way",
       {"/I", "/D", "/N=VELDAN.CFG", "/C=BIG.CFG"},
       101,
       [] {
         return std::map<std::string, std::string>{{"CD/BIG.LST", Entries(1500, "B")}};
       },
       true},
      {"more description lines than a database takes (203)",
       {"/I", "/D", "/N=VELDAN.CFG", "/C=FULL.CFG"},
       203,
       [] {
         return std::map<std::string, std::string>{{"CD/FULL.LST", Entries(32770, "F")}};
       }},
      {"Ctrl-C at the second listing",
       {"/I", "/D", "/N=VELDAN.CFG", "/C=CDROM.CFG"},
       255,
       nullptr,
       false,
       "-reading contents of CD\\GAMES\\FILES.LST"},
  };
  return builds;
}

void ExpectEachFailingBuildKeepsTheBoard(
    const std::function<std::unique_ptr<Workspace>()>& make_workspace) {
  for (const FailingBuild& build : FailingBuilds()) {
    SCOPED_TRACE(build.name);
    const std::unique_ptr<Workspace> workspace = make_workspace();
    for (const auto& [name, content] : Board()) workspace->Write(name, content);
    if (build.more_files) {
      for (const auto& [name, content] : build.more_files()) workspace->Write(name, content);
    }
    std::string reason;
    if (build.full_disk && !workspace->FillDisk(&reason)) {
      std::cout << "skipped \"" << build.name << "\": " << reason << "\n";
      continue;
    }
    std::map<std::string, std::string> before = workspace->Files();

    const Outcome outcome = workspace->Run(build.args, build.standard_input, build.break_after);

    EXPECT_EQ(outcome.status, build.status) << outcome.output;
    EXPECT_NE(outcome.output.find(build.runtime_error), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("-program completed."), std::string::npos);
    std::map<std::string, std::string> after = workspace->Files();
    const std::string old_log = before[kLogFileName];
    const std::string log = after[kLogFileName];
    EXPECT_EQ(log.rfind(old_log, 0), 0u) << "the log lost lines";
    EXPECT_GT(log.size(), old_log.size());
    before.erase(kLogFileName);
    after.erase(kLogFileName);
    for (const auto& [name, content] : after) {
      EXPECT_TRUE(before.count(name) && before.at(name) == content) << name << " is new or changed";
    }
    for (const auto& [name, content] : before) {
      EXPECT_TRUE(after.count(name)) << name << " is gone";
    }
  }
}

TEST(BuildKeepsOldDatabaseTest, EachFailingBuildOnTheRealFileSystemChangesNothing) {
  ExpectEachFailingBuildKeepsTheBoard([] { return std::make_unique<RealWorkspace>(); });
}

TEST(BuildKeepsOldDatabaseTest, EachFailingBuildOnTheInMemoryFileSystemChangesNothing) {
  ExpectEachFailingBuildKeepsTheBoard([] { return std::make_unique<MemoryWorkspace>(); });
}

// A stopped build's leftovers under the new files' names are removed, never written through: a
// link to a DIR file, a dangling link, a file of junk.
TEST(BuildKeepsOldDatabaseTest, WhatAStoppedBuildLeftUnderTheNewNamesIsReplaced) {
  const struct {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"new store is a link to a DIR file",
       [] { std::filesystem::create_symlink("BOARD/DIR1", kNewDescriptionFileName); }},
      {"new database is a dangling link",
       [] { std::filesystem::create_symlink("NOWHERE/veldan.dat", kNewDatabaseFileName); }},
      {"both are files of junk",
       [] {
         std::ofstream(kNewDatabaseFileName, std::ios::binary) << std::string(1000, 'j');
         std::ofstream(kNewDescriptionFileName, std::ios::binary) << "junk";
       }},
  };
  std::map<std::string, std::string> reference;
  {
    RealWorkspace workspace;
    for (const auto& [name, content] : Board()) workspace.Write(name, content);
    ASSERT_EQ(workspace.Run({"/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"}, "", "").status, 0);
    reference = workspace.Files();
  }
  reference.erase(kLogFileName);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RealWorkspace workspace;
    for (const auto& [name, content] : Board()) workspace.Write(name, content);
    c.leave();

    EXPECT_EQ(workspace.Run({"/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"}, "", "").status, 0);

    std::map<std::string, std::string> files = workspace.Files();
    files.erase(kLogFileName);
    EXPECT_EQ(files, reference);
  }
}

TEST(BuildKeepsOldDatabaseTest, NewFilesTakeThePermissionsOfTheOldOnes) {
  {
    SCOPED_TRACE("real file system");
    RealWorkspace workspace;
    for (const auto& [name, content] : Board()) workspace.Write(name, content);
    ASSERT_EQ(chmod(kDatabaseFileName, 0600), 0);
    ASSERT_EQ(chmod(kDescriptionFileName, 0640), 0);

    ASSERT_EQ(workspace.Run(kSafeBuildArgs, "", "").status, 0);

    struct stat dat {};
    struct stat msg {};
    ASSERT_EQ(stat(kDatabaseFileName, &dat), 0);
    ASSERT_EQ(stat(kDescriptionFileName, &msg), 0);
    EXPECT_EQ(dat.st_mode & 0777, 0600u);
    EXPECT_EQ(msg.st_mode & 0777, 0640u);
  }
  SCOPED_TRACE("in-memory file system");
  MemoryFileSystem memory;
  for (const auto& [name, content] : Board()) memory.SetFile(name, content);
  memory.SetPermissions(kDatabaseFileName, 0600);
  memory.SetPermissions(kDescriptionFileName, 0640);
  FrozenClock clock;

  ASSERT_EQ(RunSwept(memory, clock, kSafeBuildArgs).status, 0);

  EXPECT_EQ(memory.Permissions(kDatabaseFileName), 0600u);
  EXPECT_EQ(memory.Permissions(kDescriptionFileName), 0640u);
}

// Each step must be durable before the next: a power cut between any two shows the old files,
// no veldan.dat at all, or the new files. A failure names the pair that a change broke.
TEST(BuildKeepsOldDatabaseTest, NewFilesArePutInPlaceStepByStepAndOnlyThenAreDirFilesEmptied) {
  MemoryFileSystem memory;
  for (const auto& [name, content] : Board()) memory.SetFile(name, content);
  FrozenClock clock;
  const SweepRun run = RunSwept(memory, clock, kSafeBuildArgs);
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> steps = {
      "read CD\\TOOLS\\FILES.LST", "sync veldan.msg.new",
      "sync veldan.dat.new",       "close veldan.dat.new",
      "close veldan.msg.new",      "remove veldan.dat",
      "sync-directory veldan.dat", "rename veldan.msg.new veldan.msg",
      "sync-directory veldan.msg", "rename veldan.dat.new veldan.dat",
      "sync-directory veldan.dat", "create BOARD\\DIR1",
      "create BOARD\\DIR2",
  };
  std::size_t at = 0;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto found =
        std::find(run.trace.begin() + static_cast<std::ptrdiff_t>(at), run.trace.end(), steps[s]);
    if (found == run.trace.end()) {
      ADD_FAILURE() << "\"" << steps[s] << "\" does not follow \""
                    << (s == 0 ? std::string("the start") : steps[s - 1]) << "\" (call " << at
                    << ")";
      return;
    }
    at = static_cast<std::size_t>(found - run.trace.begin()) + 1;
  }
}

}  // namespace
}  // namespace veldan
