// The POSIX file system adapter, each test in its own temporary directory: failure codes,
// names matched without regard to case with "\" as a separator, directories never files,
// long names used whole, rename over an existing file, the directory lock, lookups in a
// directory that cannot be read, reads of ordinary files only.
#include "support/real_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fakes/work_directory.h"
#include "reliability/ordinary_user.h"
#include "support/file_probe.h"
#include "support/name_lookup.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

// The path `name` stands for on this machine into `path`, with a lookup of its own; 0, or the
// failure code of a directory read or status query that failed.
int ResolveName(const std::string& name, std::string* path) {
  NameLookup lookup;
  return lookup.Resolve(name, path);
}

// Runs each test inside a fresh directory of its own and removes it afterwards.
class RealFileSystemTest : public testing::Test {
 protected:
  // What the probe says `name` is; a failing probe fails the test.
  EntryKind KindOf(const std::string& name) {
    EntryKind kind = EntryKind::kOther;
    EXPECT_EQ(fs_.Probe(name, &kind), 0) << name;
    return kind;
  }
  EntryKind KindOf(FileSystem& fs, const std::string& name) {
    EntryKind kind = EntryKind::kOther;
    EXPECT_EQ(fs.Probe(name, &kind), 0) << name;
    return kind;
  }
  void SetUp() override { ASSERT_TRUE(work_.made()); }
  // The whole content of `name` read through the adapter, or the failure code as text.
  std::string ReadThrough(const std::string& name) { return ReadThrough(fs_, name); }
  std::string ReadThrough(FileSystem& fs, const std::string& name) {
    FileHandle handle = -1;
    if (const int code = fs.Open(name, OpenMode::kRead, &handle)) {
      return "error " + std::to_string(code);
    }
    std::string buffer(4096, '\0');
    std::size_t got = 0;
    const int code = fs.Read(handle, 0, buffer.data(), buffer.size(), &got);
    fs.Close(handle);
    if (code != 0)
      return "error " + std::to_string(code);
    buffer.resize(got);
    return buffer;
  }

  TemporaryWorkDirectory work_{"veldan-test"};
  const stdfs::path& directory_ = work_.path();
  RealFileSystem fs_;
};

TEST_F(RealFileSystemTest, RefusedOpensGiveTheRunTimesCodes) {
  stdfs::create_directory("sub");
  PutDiskFile("plain.txt", "keep");
  const struct {
    const char* name;
    const char* file;
    OpenMode mode;
    int code;
  } kCases[] = {
      {"a missing file here", "missing.txt", OpenMode::kRead, 2},
      {"a missing file to update", "missing.txt", OpenMode::kReadWrite, 2},
      {"a missing file in an existing directory", "SUB\\missing.txt", OpenMode::kRead, 2},
      {"a missing directory, reading", "nodir\\x.txt", OpenMode::kRead, 3},
      {"a missing directory, creating", "nodir\\x.txt", OpenMode::kCreate, 3},
      {"a missing directory, appending", "nodir/x.txt", OpenMode::kOpenOrCreate, 3},
      {"a missing directory two deep", "nodir\\deeper\\x.txt", OpenMode::kCreate, 3},
      {"a file used as a directory", "plain.txt\\x.txt", OpenMode::kRead, 3},
      {"a directory read as a file", "sub", OpenMode::kRead, kNotRegularFile},
      {"a directory updated as a file", "SUB", OpenMode::kReadWrite, 5},
      {"a directory created as a file", "sub", OpenMode::kCreate, 5},
      {"a directory appended to as a file", "sub", OpenMode::kOpenOrCreate, 5},
      {"a directory created exclusively", "sub", OpenMode::kCreateNew, 5},
      {"an existing file created exclusively", "PLAIN.TXT", OpenMode::kCreateNew, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FileHandle handle = -1;
    EXPECT_EQ(fs_.Open(c.file, c.mode, &handle), c.code);
  }
  EXPECT_TRUE(stdfs::is_directory("sub"));
  EXPECT_EQ(DiskFileBytes("plain.txt"), "keep");
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"plain.txt", "sub"}));
}

// Permission bits do not bind the superuser, so a run as root plays this in a child process
// that has given up its rights (AsOrdinaryUser): the file is readable by everyone, writable by
// nobody.
TEST_F(RealFileSystemTest, ReadOnlyFileRefusesUpdatesWithCode5) {
  stdfs::permissions(directory_, stdfs::perms::all);
  PutDiskFile("locked.txt", "keep");
  stdfs::permissions("locked.txt", stdfs::perms::owner_read | stdfs::perms::group_read |
                                       stdfs::perms::others_read);
  const auto problems = AsOrdinaryUser([this] {
    std::vector<std::string> problems;
    auto expect = [&problems](const char* what, const std::string& got, const std::string& wanted) {
      if (got != wanted)
        problems.push_back(std::string(what) + ": " + got + ", not " + wanted);
    };
    FileHandle handle = -1;
    expect("opening to update",
           std::to_string(fs_.Open("locked.txt", OpenMode::kReadWrite, &handle)), "5");
    expect("opening to append",
           std::to_string(fs_.Open("locked.txt", OpenMode::kOpenOrCreate, &handle)), "5");
    expect("reading", ReadThrough("locked.txt"), "keep");
    return problems;
  });
  if (!problems)
    GTEST_SKIP() << "the superuser's rights cannot be given up here";
  EXPECT_EQ(*problems, std::vector<std::string>{});
  EXPECT_EQ(DiskFileBytes("locked.txt"), "keep");
}

// The path a missing database is reported with, also for a long one.
TEST_F(RealFileSystemTest, WorkingDirectoryIsTheProcesssCurrentDirectory) {
  EXPECT_EQ(fs_.WorkingDirectory(), stdfs::current_path().string());
  const stdfs::path deep = directory_ / std::string(200, 'd') / std::string(200, 'e');
  stdfs::create_directories(deep);
  stdfs::current_path(deep);
  EXPECT_EQ(fs_.WorkingDirectory(), deep.string());
  stdfs::current_path(directory_);
}

TEST_F(RealFileSystemTest, OnlyOrdinaryFilesCountAsFiles) {
  stdfs::create_directory("sub");
  PutDiskFile("plain.txt", "x");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  EXPECT_EQ(KindOf("sub"), EntryKind::kDirectory);
  EXPECT_EQ(KindOf("SUB"), EntryKind::kDirectory);
  EXPECT_EQ(KindOf("plain.txt"), EntryKind::kFile);
  EXPECT_EQ(KindOf("missing"), EntryKind::kNone);
  EXPECT_EQ(KindOf("nodir\\missing"), EntryKind::kNone);
  EXPECT_EQ(KindOf("pipe"), EntryKind::kOther);
  EXPECT_FALSE(FileExists(fs_, "sub", FileRole::kLog));
  EXPECT_FALSE(FileExists(fs_, "pipe", FileRole::kLog));
  EXPECT_FALSE(FileExists(fs_, "missing", FileRole::kLog));
  EXPECT_FALSE(FileExists(fs_, "", FileRole::kLog));
  EXPECT_TRUE(FileExists(fs_, "PLAIN.TXT", FileRole::kLog));
}

TEST_F(RealFileSystemTest, NamesAreMatchedWithoutRegardToCase) {
  stdfs::create_directories("board/sub");
  PutDiskFile("board/sub/dir1.txt", "lower");
  std::string path;
  EXPECT_EQ(ResolveName("BOARD\\SUB\\DIR1.TXT", &path), 0);
  EXPECT_EQ(path, "board/sub/dir1.txt");
  EXPECT_EQ(ReadThrough("BOARD\\SUB\\DIR1.TXT"), "lower");
  EXPECT_EQ(ReadThrough("Board/Sub/Dir1.Txt"), "lower");
  EXPECT_EQ(ReadThrough(".\\board\\SUB\\dir1.TXT"), "lower");
  const std::string absolute = (directory_ / "BOARD" / "SUB" / "DIR1.TXT").string();
  EXPECT_EQ(ReadThrough(absolute), "lower");
}

// The names of a directory on the way are kept between calls, never trusted blindly: a
// directory renamed to another case, one made since and one removed are each seen at the next
// call, as a fresh read would see them.
TEST_F(RealFileSystemTest, DirectoriesOnTheWayKeptBetweenCallsFollowChanges) {
  stdfs::create_directories("board/sub");
  PutDiskFile("board/sub/dir1.txt", "first");
  EXPECT_EQ(ReadThrough("BOARD\\SUB\\DIR1.TXT"), "first");
  stdfs::rename("board", "Board");
  EXPECT_EQ(ReadThrough("BOARD\\SUB\\DIR1.TXT"), "first");
  stdfs::create_directories("cd/area");
  PutDiskFile("cd/area/files.lst", "second");
  EXPECT_EQ(ReadThrough("CD\\AREA\\FILES.LST"), "second");
  stdfs::remove_all("Board");
  EXPECT_EQ(ReadThrough("BOARD\\SUB\\DIR1.TXT"), "error 3");
  // A file created on a kept way lands in the directory that is there.
  stdfs::create_directories("BoArD/sub");
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("board\\SUB\\new.txt", OpenMode::kCreateNew, &handle), 0);
  fs_.Close(handle);
  EXPECT_TRUE(stdfs::exists("BoArD/sub/new.txt"));
}

TEST_F(RealFileSystemTest, ExactNameWinsOverOtherCases) {
  PutDiskFile("dir1.txt", "lower");
  PutDiskFile("DIR1.TXT", "upper");
  EXPECT_EQ(ReadThrough("dir1.txt"), "lower");
  EXPECT_EQ(ReadThrough("DIR1.TXT"), "upper");
  // Neither matches exactly: the first in sorted order.
  EXPECT_EQ(ReadThrough("Dir1.txt"), "upper");
}

TEST_F(RealFileSystemTest, MissingLastPartIsCreatedAsWrittenInTheExistingDirectory) {
  stdfs::create_directory("sub");
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("SUB\\DIR1.TXT", OpenMode::kOpenOrCreate, &handle), 0);
  ASSERT_EQ(fs_.Write(handle, 0, "entry", 5), 0);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"sub"}));
  EXPECT_EQ(work_.Entries("sub"), (std::set<std::string>{"DIR1.TXT"}));
  EXPECT_EQ(DiskFileBytes("sub/DIR1.TXT"), "entry");
  // Found again under any case, not created twice.
  ASSERT_EQ(fs_.Open("sub\\dir1.txt", OpenMode::kOpenOrCreate, &handle), 0);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(work_.Entries("sub"), (std::set<std::string>{"DIR1.TXT"}));
}

TEST_F(RealFileSystemTest, LongNamesAreUsedWhole) {
  const std::string name = std::string(90, 'n') + "-0123456789.LOG";
  const std::string twin = std::string(90, 'n') + "-9876543210.LOG";
  ASSERT_GT(name.size(), 80u);
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open(name, OpenMode::kCreate, &handle), 0);
  ASSERT_EQ(fs_.Write(handle, 0, "long", 4), 0);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{name}));
  EXPECT_EQ(KindOf(name), EntryKind::kFile);
  EXPECT_EQ(KindOf(twin), EntryKind::kNone);
  EXPECT_EQ(KindOf(name.substr(0, 80)), EntryKind::kNone);
  EXPECT_EQ(ReadThrough(name), "long");
}

TEST_F(RealFileSystemTest, NameWithANulByteNeverReachesTheShorterName) {
  PutDiskFile("DIR1", "old");
  const std::string name("DIR1\0X", 6);
  FileHandle handle = -1;
  EXPECT_EQ(KindOf(name), EntryKind::kNone);
  EXPECT_EQ(fs_.Open(name, OpenMode::kOpenOrCreate, &handle), 2);
  EXPECT_EQ(fs_.Remove(name), 2);
  EXPECT_EQ(fs_.Rename("DIR1", name), 2);
  EXPECT_EQ(DiskFileBytes("DIR1"), "old");
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"DIR1"}));
}

TEST_F(RealFileSystemTest, RenameReplacesTheTargetFoundUnderAnyCase) {
  PutDiskFile("veldan.tmp", "new");
  PutDiskFile("veldan.dat", "old");
  ASSERT_EQ(fs_.Rename("VELDAN.TMP", "VELDAN.DAT"), 0);
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"veldan.dat"}));
  EXPECT_EQ(DiskFileBytes("veldan.dat"), "new");
  EXPECT_EQ(fs_.Rename("veldan.tmp", "veldan.dat"), 2);
  EXPECT_EQ(DiskFileBytes("veldan.dat"), "new");
}

TEST_F(RealFileSystemTest, RemoveDeletesOrdinaryFilesOnly) {
  stdfs::create_directory("sub");
  PutDiskFile("plain.txt", "x");
  EXPECT_EQ(fs_.Remove("PLAIN.TXT"), 0);
  EXPECT_EQ(fs_.Remove("plain.txt"), 2);
  EXPECT_EQ(fs_.Remove("nodir\\plain.txt"), 3);
  EXPECT_EQ(fs_.Remove("sub"), 5);
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"sub"}));
}

TEST_F(RealFileSystemTest, ReadWriteSizeAndTruncateWorkOnTheSameBytes) {
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("data.bin", OpenMode::kCreate, &handle), 0);
  ASSERT_EQ(fs_.Write(handle, 0, "hello", 5), 0);
  ASSERT_EQ(fs_.Write(handle, 10, "world", 5), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(fs_.Size(handle, &size), 0);
  EXPECT_EQ(size, 15u);
  char buffer[32] = {};
  std::size_t got = 0;
  ASSERT_EQ(fs_.Read(handle, 3, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), std::string("lo\0\0\0\0\0world", 12));
  ASSERT_EQ(fs_.Read(handle, 15, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(fs_.Truncate(handle, 4), 0);
  ASSERT_EQ(fs_.Sync(handle), 0);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(DiskFileBytes("data.bin"), "hell");

  // Opening for appending keeps the bytes; creating again empties the file.
  ASSERT_EQ(fs_.Open("DATA.BIN", OpenMode::kOpenOrCreate, &handle), 0);
  ASSERT_EQ(fs_.Size(handle, &size), 0);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(fs_.Close(handle), 0);
  ASSERT_EQ(fs_.Open("DATA.BIN", OpenMode::kCreate, &handle), 0);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(work_.Entries("."), (std::set<std::string>{"data.bin"}));
  EXPECT_EQ(DiskFileBytes("data.bin"), "");
}

TEST_F(RealFileSystemTest, WritingAFileOpenedForReadingIsRefused) {
  PutDiskFile("plain.txt", "keep");
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("plain.txt", OpenMode::kRead, &handle), 0);
  EXPECT_NE(fs_.Write(handle, 0, "x", 1), 0);
  fs_.Close(handle);
  EXPECT_EQ(DiskFileBytes("plain.txt"), "keep");
}

TEST_F(RealFileSystemTest, PermissionsAreCopiedFromTheModel) {
  PutDiskFile("veldan.dat", "old");
  stdfs::permissions("veldan.dat", stdfs::perms::owner_read | stdfs::perms::owner_write);
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("veldan.tmp", OpenMode::kCreateNew, &handle), 0);
  EXPECT_EQ(fs_.CopyPermissions("VELDAN.DAT", handle), 0);
  EXPECT_EQ(fs_.CopyPermissions("missing.dat", handle), 2);
  ASSERT_EQ(fs_.Close(handle), 0);
  EXPECT_EQ(stdfs::status("veldan.tmp").permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST_F(RealFileSystemTest, DirectorySyncNeedsTheDirectory) {
  stdfs::create_directory("sub");
  EXPECT_EQ(fs_.SyncDirectory("veldan.dat"), 0);
  EXPECT_EQ(fs_.SyncDirectory("SUB\\DIR1"), 0);
  EXPECT_EQ(fs_.SyncDirectory("nodir\\DIR1"), 3);
}

// Which of a list of names reaches the same file as a name: the first that does, by a hard or
// symbolic link, letter case, "." and ".." parts or an absolute path; of names whose files do
// not exist yet, one that would create the same file (a dangling link its target); never a
// name in another directory, an empty one or one that holds a NUL.
TEST_F(RealFileSystemTest, FindSameFileAnswersTheFirstNameThatReachesTheSameFile) {
  stdfs::create_directory("sub");
  PutDiskFile("veldan.dat", "records");
  PutDiskFile("sub/veldan.dat", "other records");
  stdfs::create_hard_link("veldan.dat", "hard");
  stdfs::create_symlink("veldan.dat", "soft");
  stdfs::create_symlink("VELDAN.TMP", "dangling");
  const std::string here = directory_.string();
  const std::string with_nul("veldan.dat\0x", 12);
  const struct {
    const char* label;
    std::string name;
    std::vector<std::string> others;
    std::size_t found;
  } kCases[] = {
      {"a hard link", "hard", {"veldan.msg", "veldan.dat"}, 1},
      {"a symbolic link, in another case", "SOFT", {"hard"}, 0},
      {"a dangling link and the missing file at its end", "dangling", {"soft", "veldan.tmp"}, 1},
      {"a missing name in another case", "Veldan.Log", {"veldan.dat", "VELDAN.LOG"}, 1},
      {"a missing name through .. and an absolute path",
       "sub\\..\\veldan.log",
       {here + "/VELDAN.LOG"},
       0},
      {"the first of several matches", "veldan.dat", {"veldan.msg", "soft", "hard"}, 1},
      {"an existing file in another directory", "sub\\VELDAN.DAT", {"veldan.dat"}, 1},
      {"a missing file in another directory", "sub\\veldan.log", {"veldan.log"}, 1},
      {"a missing file in a missing directory", "nodir\\veldan.log", {"nodir\\veldan.log"}, 1},
      {"a missing and an existing file", "veldan.msg", {"veldan.dat", "veldan.tmp"}, 2},
      {"empty names and NULs", "veldan.dat", {"", with_nul, "veldan.dat"}, 2},
      {"an empty name", "", {"", "veldan.dat"}, 2},
      {"no others", "veldan.dat", {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::size_t found = 99;
    EXPECT_EQ(fs_.FindSameFile(c.name, c.others, &found), 0);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(work_.Entries("."),
            (std::set<std::string>{"dangling", "hard", "soft", "sub", "veldan.dat"}));
}

// The directories read for one call are not kept for the next: a directory made in between
// is found under another case.
TEST_F(RealFileSystemTest, FindSameFileSeesEntriesMadeSinceTheLastCall) {
  std::size_t found = 99;
  ASSERT_EQ(fs_.FindSameFile("BOARD\\dir1", {"board\\DIR1"}, &found), 0);
  EXPECT_EQ(found, 1u);
  stdfs::create_directory("board");
  ASSERT_EQ(fs_.FindSameFile("BOARD\\dir1", {"board\\DIR1"}, &found), 0);
  EXPECT_EQ(found, 0u);
}

// A directory that can be searched but not read: its entries are reached by their exact names,
// and a name that needs a look at its entries to be matched without regard to case fails with
// the code of that directory read (5), never as "not found", so nothing is created beside it.
TEST_F(RealFileSystemTest, DirectoryThatCannotBeReadFailsEveryLookupThatNeedsItsEntries) {
  stdfs::permissions(directory_, stdfs::perms::all);
  stdfs::create_directory("board");
  PutDiskFile("board/dir1", "old");
  PutDiskFile("veldan.dat", "records");
  const stdfs::perms read_and_write = stdfs::perms::owner_read | stdfs::perms::owner_write |
                                      stdfs::perms::group_read | stdfs::perms::group_write |
                                      stdfs::perms::others_read | stdfs::perms::others_write;
  stdfs::permissions("board/dir1", read_and_write);
  stdfs::permissions("veldan.dat", read_and_write);
  const stdfs::perms search_and_write = stdfs::perms::owner_write | stdfs::perms::owner_exec |
                                        stdfs::perms::group_write | stdfs::perms::group_exec |
                                        stdfs::perms::others_write | stdfs::perms::others_exec;
  stdfs::permissions("board", search_and_write);
  const auto problems = AsOrdinaryUser([this] {
    std::vector<std::string> problems;
    auto expect = [&problems](const char* what, int got, int wanted) {
      if (got != wanted)
        problems.push_back(std::string(what) + ": " + std::to_string(got) + ", not " +
                           std::to_string(wanted));
    };
    FileHandle handle = -1;
    EntryKind kind = EntryKind::kNone;
    std::size_t found = 0;
    expect("appending under another case",
           fs_.Open("BOARD\\DIR1", OpenMode::kOpenOrCreate, &handle), 5);
    expect("reading under another case", fs_.Open("BOARD\\DIR1", OpenMode::kRead, &handle), 5);
    expect("removing a name that may exist in another case", fs_.Remove("BOARD\\DIR2"), 5);
    expect("renaming onto such a name", fs_.Rename("veldan.dat", "BOARD\\DIR2"), 5);
    expect("probing such a name", fs_.Probe("BOARD\\DIR1", &kind), 5);
    expect("comparing such a name with an own file",
           fs_.FindSameFile("BOARD\\DIR1", {"veldan.dat"}, &found), 5);
    expect("comparing an own file with a list that holds such a name",
           fs_.FindSameFile("veldan.dat", {"veldan.msg", "BOARD\\DIR1"}, &found), 5);
    expect("opening the exact name", fs_.Open("board/dir1", OpenMode::kOpenOrCreate, &handle), 0);
    if (handle >= 0)
      fs_.Close(handle);
    // Syncing a directory looks up only the directory, not the name in it: the same answer for
    // a name in another case as for the exact one.
    expect("syncing the directory of such a name", fs_.SyncDirectory("BOARD\\DIR1"),
           kDirectoryNotReadable);
    expect("syncing the directory of the exact name", fs_.SyncDirectory("board/dir1"),
           kDirectoryNotReadable);
    return problems;
  });
  stdfs::permissions("board", stdfs::perms::owner_all);
  if (!problems)
    GTEST_SKIP() << "the superuser's rights cannot be given up here";
  EXPECT_EQ(*problems, std::vector<std::string>{});
  EXPECT_EQ(work_.Entries("board"), (std::set<std::string>{"dir1"}));
  EXPECT_EQ(DiskFileBytes("board/dir1"), "old");
  EXPECT_EQ(DiskFileBytes("veldan.dat"), "records");
}

// A FIFO without a writer must not block the open, and /dev/zero must not be read for ever:
// only ordinary files, also behind a symbolic link, are opened for reading.
TEST_F(RealFileSystemTest, OnlyOrdinaryFilesAreOpenedForReading) {
  stdfs::create_directory("sub");
  PutDiskFile("plain.txt", "keep");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  stdfs::create_symlink("plain.txt", "link-to-plain");
  stdfs::create_symlink("pipe", "link-to-pipe");
  stdfs::create_symlink("missing.txt", "dangling");
  const struct {
    const char* name;
    const char* file;
    std::string read;
  } kCases[] = {
      {"an ordinary file", "PLAIN.TXT", "keep"},
      {"a symbolic link to an ordinary file", "link-to-plain", "keep"},
      {"a FIFO without a writer", "pipe", "error " + std::to_string(kNotRegularFile)},
      {"a symbolic link to a FIFO", "LINK-TO-PIPE", "error " + std::to_string(kNotRegularFile)},
      {"a device", "/dev/zero", "error " + std::to_string(kNotRegularFile)},
      {"a directory", "sub", "error " + std::to_string(kNotRegularFile)},
      {"a dangling symbolic link", "dangling", "error 2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadThrough(c.file), c.read);
  }
}

TEST_F(RealFileSystemTest, WorkDirectoryLockIsExclusive) {
  FileHandle first = -1;
  FileHandle second = -1;
  ASSERT_EQ(fs_.LockWorkDirectory(&first), 0);
  EXPECT_EQ(fs_.LockWorkDirectory(&second), kLockViolation);
  fs_.Unlock(first);
  ASSERT_EQ(fs_.LockWorkDirectory(&second), 0);
  fs_.Unlock(second);
}

}  // namespace
}  // namespace veldan

namespace veldan {
namespace {

// Sets the modification time of `directory` an hour back, so that the index of its names tells a
// later change by its time (a directory changed just before it is read is read again anyway).
void SettleDirectory(const std::string& directory) {
  const auto now = stdfs::last_write_time(directory);
  stdfs::last_write_time(directory, now - std::chrono::hours(1));
}

// Another process changes a directory whose names the run has indexed: a name made, one removed
// and one renamed to another case are each seen at the next lookup, as a fresh read would see
// them. A match found stays in use while a status query shows it is there, even when a name in
// a case that sorts before it is made beside it.
TEST_F(RealFileSystemTest, IndexedDirectorySeesChangesMadeByAnotherProcess) {
  const struct {
    const char* name;
    std::vector<std::string> before;  // files in board/, each holding its own name
    const char* lookup;
    std::function<void()> change;
    std::string read_before;
    std::string read_after;
  } kCases[] = {
      {"a name made",
       {"dir1"},
       "BOARD/NEW.DIR",
       [] { PutDiskFile("board/new.dir", "new.dir"); },
       "error 2",
       "new.dir"},
      {"a name removed",
       {"dir1", "dir2"},
       "BOARD/DIR2",
       [] { stdfs::remove("board/dir2"); },
       "dir2",
       "error 2"},
      {"a name renamed to another case",
       {"dir3"},
       "BOARD/DIR3",
       [] { stdfs::rename("board/dir3", "board/Dir3"); },
       "dir3",
       "dir3"},
      {"a name made in a case that sorts first",
       {"dir4"},
       "BOARD/DIR4",
       [] { PutDiskFile("board/Dir4", "Dir4"); },
       "dir4",
       "dir4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all("board");
    stdfs::create_directory("board");
    for (const std::string& name : c.before) PutDiskFile("board/" + name, name);
    SettleDirectory("board");
    SettleDirectory(".");
    RealFileSystem fs;
    EXPECT_EQ(ReadThrough(fs, c.lookup), c.read_before);
    const int reads = fs.directory_reads();
    EXPECT_EQ(ReadThrough(fs, c.lookup), c.read_before);
    EXPECT_EQ(fs.directory_reads(), reads) << "an unchanged directory was read again";
    c.change();
    EXPECT_EQ(ReadThrough(fs, c.lookup), c.read_after);
  }
}

// However many names are looked for in a large directory, found in another case or missing, it
// is read once while it does not change; a change makes it read once more.
TEST_F(RealFileSystemTest, LargeDirectoryIsReadOncePerRun) {
  stdfs::create_directory("big");
  for (int n = 0; n < 5000; ++n) PutDiskFile("big/file" + std::to_string(n) + ".txt", "");
  SettleDirectory("big");
  SettleDirectory(".");
  RealFileSystem fs;
  for (int n = 0; n < 500; ++n) {
    EXPECT_EQ(KindOf(fs, "BIG/FILE" + std::to_string(n * 7) + ".TXT"), EntryKind::kFile);
    EXPECT_EQ(KindOf(fs, "big/MISSING" + std::to_string(n) + ".TXT"), EntryKind::kNone);
    std::size_t found = 0;
    ASSERT_EQ(fs.FindSameFile("BIG/DIR" + std::to_string(n), {"veldan.dat", "big/dir"}, &found), 0);
  }
  EXPECT_EQ(fs.directory_reads(), 2);  // "." for BIG, and big
  PutDiskFile("big/made.txt", "");
  EXPECT_EQ(KindOf(fs, "big/MADE.TXT"), EntryKind::kFile);
  EXPECT_EQ(fs.directory_reads(), 3);
}

// In a large directory that has changed since it was read, a missing part of few letters is looked
// for in each of its cases rather than by reading the directory again: what another process made
// in any case is found, the first in sorted order of several, and what it removed is missed.
TEST_F(RealFileSystemTest, ChangedLargeDirectoryIsAskedForShortNamesNotRead) {
  stdfs::create_directory("big");
  for (int n = 0; n < 5000; ++n) PutDiskFile("big/file" + std::to_string(n) + ".txt", "");
  SettleDirectory("big");
  SettleDirectory(".");
  RealFileSystem fs;
  EXPECT_EQ(KindOf(fs, "BIG/DIR1"), EntryKind::kNone);
  const int reads = fs.directory_reads();
  PutDiskFile("big/dIr1", "dIr1");
  PutDiskFile("big/dir1", "dir1");
  PutDiskFile("big/Dir2", "Dir2");
  EXPECT_EQ(ReadThrough(fs, "BIG/DIR1"), "dIr1");
  EXPECT_EQ(ReadThrough(fs, "big/DIR2"), "Dir2");
  stdfs::remove("big/Dir2");
  EXPECT_EQ(KindOf(fs, "BIG/DIR2"), EntryKind::kNone);
  EXPECT_EQ(KindOf(fs, "BIG/DIR3"), EntryKind::kNone);
  EXPECT_EQ(fs.directory_reads(), reads);
  // A longer name has the directory read again.
  PutDiskFile("big/longname", "longname");
  EXPECT_EQ(ReadThrough(fs, "BIG/LONGNAME"), "longname");
  EXPECT_EQ(fs.directory_reads(), reads + 1);
}

// The run's own files are looked up once for all same-file queries, and again once the run has
// made or removed an entry: a file the run created is no longer taken for one still to come.
TEST_F(RealFileSystemTest, OwnFilesAreLookedUpAgainAfterTheRunChangesAnEntry) {
  const std::vector<std::string> own = {"veldan.dat", "veldan.tmp"};
  std::size_t found = 0;
  PutDiskFile("veldan.dat", "");
  ASSERT_EQ(fs_.FindSameFile("VELDAN.TMP", own, &found), 0);
  EXPECT_EQ(found, 1u);
  FileHandle handle = -1;
  ASSERT_EQ(fs_.Open("veldan.tmp", OpenMode::kCreateNew, &handle), 0);
  fs_.Close(handle);
  stdfs::create_directory("board");
  ASSERT_EQ(fs_.FindSameFile("VELDAN.TMP", own, &found), 0);
  EXPECT_EQ(found, 1u);
  ASSERT_EQ(fs_.FindSameFile("board/veldan.tmp", own, &found), 0);
  EXPECT_EQ(found, 2u);
  ASSERT_EQ(fs_.Rename("veldan.tmp", "board/veldan.tmp"), 0);
  ASSERT_EQ(fs_.FindSameFile("board/veldan.tmp", own, &found), 0);
  EXPECT_EQ(found, 2u);
  ASSERT_EQ(fs_.FindSameFile("VELDAN.TMP", own, &found), 0);
  EXPECT_EQ(found, 1u);
}

}  // namespace
}  // namespace veldan
