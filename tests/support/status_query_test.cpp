// Status queries of the machine's file system that fail with an I/O error answer the I/O code
// (100), never "not found" (2) or "path not found" (3), and a failed query that confirms a name
// matched through the index of its directory stops the call; the program's own files are queried
// once for any number of same-file queries. The failures are made, and the queries counted, by
// this file's own stat and lstat, which take the place of the C library's for the test binary and
// fail a chosen path while armed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/work_directory.h"
#include "support/real_file_system.h"

namespace {

// The query to fail: "stat" or "lstat" of `path`, after `skip` such queries have passed.
struct QueryFault {
  const char* query = nullptr;
  std::string path;
  int skip = 0;
} armed_fault;

// While not null, the queries of this path are counted.
const char* counted_path = nullptr;
int counted_queries = 0;

bool Fails(const char* query, const char* path) {
  if (counted_path != nullptr && std::strcmp(path, counted_path) == 0)
    ++counted_queries;
  if (armed_fault.query == nullptr || std::strcmp(query, armed_fault.query) != 0 ||
      armed_fault.path != path)
    return false;
  if (armed_fault.skip-- > 0)
    return false;
  errno = EIO;
  return true;
}

template <typename Query>
Query Next(const char* name) {
  return reinterpret_cast<Query>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict info) noexcept {
  using Query = int (*)(const char*, struct stat*);
  static const Query next = Next<Query>("stat");
  return Fails("stat", path) ? -1 : next(path, info);
}

extern "C" int lstat(const char* __restrict path, struct stat* __restrict info) noexcept {
  using Query = int (*)(const char*, struct stat*);
  static const Query next = Next<Query>("lstat");
  return Fails("lstat", path) ? -1 : next(path, info);
}

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

TEST(StatusQueryTest, FailedStatusQueryAnswersTheIoCodeEverywhere) {
  const struct {
    const char* name;
    const char* query;
    const char* path;
    int skip;
    std::function<int(FileSystem&)> call;
  } kCases[] = {
      {"the directory of a missing file removed", "stat", ".", 0,
       [](FileSystem& fs) { return fs.Remove("veldan.tmp"); }},
      {"the directory of a missing file opened", "stat", "board", 0,
       [](FileSystem& fs) {
         FileHandle handle = -1;
         return fs.Open("board/missing", OpenMode::kRead, &handle);
       }},
      {"the directory of a missing file renamed", "stat", ".", 1,
       [](FileSystem& fs) { return fs.Rename("veldan.tmp", "veldan.dat"); }},
      {"an indexed directory checked for changes", "stat", ".", 0,
       [](FileSystem& fs) { return fs.Rename("veldan.tmp", "veldan.dat"); }},
      {"a name on the way", "lstat", "board", 0,
       [](FileSystem& fs) {
         EntryKind kind = EntryKind::kNone;
         return fs.Probe("board/dir1", &kind);
       }},
      {"a probed name", "stat", "board/dir1", 0,
       [](FileSystem& fs) {
         EntryKind kind = EntryKind::kNone;
         return fs.Probe("BOARD/DIR1", &kind);
       }},
      {"a kept match confirmed", "lstat", "board", 0,
       [](FileSystem& fs) {
         EntryKind kind = EntryKind::kNone;
         const int first = fs.Probe("BOARD/DIR1", &kind);
         const int reads = static_cast<RealFileSystem&>(fs).directory_reads();
         const int second = fs.Probe("BOARD/DIR1", &kind);
         // The failure stops the call: the directory is not read again to look for another way.
         return first != 0 || static_cast<RealFileSystem&>(fs).directory_reads() != reads ? -1
                                                                                          : second;
       }},
      {"a model of permissions", "stat", "board/dir1", 0,
       [](FileSystem& fs) {
         FileHandle handle = -1;
         if (fs.Open("new.txt", OpenMode::kCreateNew, &handle) != 0)
           return -1;
         const int code = fs.CopyPermissions("board/dir1", handle);
         fs.Close(handle);
         return code;
       }},
      {"a name compared with own files", "stat", "board/dir1", 0,
       [](FileSystem& fs) {
         std::size_t found = 0;
         return fs.FindSameFile("veldan.dat", {"board/dir1"}, &found);
       }},
      {"the link a missing name would be created through", "lstat", "board/link", 1,
       [](FileSystem& fs) {
         std::size_t found = 0;
         return fs.FindSameFile("board/link", {"board/LINK"}, &found);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TemporaryWorkDirectory work("veldan-query");
    ASSERT_TRUE(work.made());
    stdfs::create_directory("board");
    PutDiskFile("board/dir1", "old");
    stdfs::create_symlink("nowhere", "board/link");
    for (const char* directory : {".", "board"}) {
      stdfs::last_write_time(directory, stdfs::last_write_time(directory) - std::chrono::hours(1));
    }
    RealFileSystem fs;
    armed_fault = {c.query, c.path, c.skip};
    const int code = c.call(fs);
    armed_fault = {};
    EXPECT_EQ(code, 100);
    EXPECT_EQ(DiskFileBytes("board/dir1"), "old");
  }
}

// The own files (as IsOwnFile names them) are looked up once for all the same-file queries of a
// run, however many DIR files it checks, and once more after the run makes a file.
TEST(StatusQueryTest, OwnFilesAreQueriedOncePerRun) {
  TemporaryWorkDirectory work("veldan-query");
  ASSERT_TRUE(work.made());
  PutDiskFile("veldan.dat", "");
  stdfs::create_directory("board");
  const std::vector<std::string> own = {"veldan.dat", "veldan.msg", "veldan.tmp"};
  RealFileSystem fs;
  counted_path = "veldan.dat";
  counted_queries = 0;
  std::size_t found = 0;
  for (int n = 0; n < 100; ++n) {
    ASSERT_EQ(fs.FindSameFile("BOARD/DIR" + std::to_string(n), own, &found), 0);
    EXPECT_EQ(found, own.size());
  }
  const int queries = counted_queries;
  FileHandle handle = -1;
  ASSERT_EQ(fs.Open("board/dir1", OpenMode::kCreate, &handle), 0);
  fs.Close(handle);
  ASSERT_EQ(fs.FindSameFile("board/dir1", own, &found), 0);
  counted_path = nullptr;
  EXPECT_EQ(queries, 2);  // the lookup's own status query and the identity's
  EXPECT_EQ(counted_queries, 4);
}

}  // namespace
}  // namespace veldan
