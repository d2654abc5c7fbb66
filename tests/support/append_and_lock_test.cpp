// Append mode and the file lock of the file-system adapters: the machine's, in a temporary
// directory, and the in-memory fake, which must answer the same calls alike. Writes on a
// handle in append mode land at the end whatever their offset, an Append says where its bytes
// went, only such a handle takes one; a file's lock belongs to one handle until its close, and
// a lock held by another process is waited for a bounded time.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fakes/memory_file_system.h"
#include "fakes/work_directory.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

// The same calls on any file system: the answers in order ("code" or "code start-end" for an
// Append), then the file's bytes as read through the adapter.
std::vector<std::string> AppendScript(FileSystem& fs) {
  std::vector<std::string> answers;
  auto note = [&answers](int code) { answers.push_back(std::to_string(code)); };
  auto append = [&](FileHandle handle, const std::string& bytes) {
    AppendedRange range{99, 99};
    const int code = fs.Append(handle, bytes.data(), bytes.size(), &range);
    answers.push_back(std::to_string(code) + " " + std::to_string(range.start) + "-" +
                      std::to_string(range.end));
  };
  FileHandle first = -1;
  FileHandle second = -1;
  FileHandle plain = -1;
  FileHandle reading = -1;
  note(fs.Open("DIR1", OpenMode::kAppend, &first));
  note(fs.Write(first, 0, "AB", 2));
  note(fs.Write(first, 0, "CD", 2));  // at the end, not over "AB"
  append(first, "EF");
  note(fs.Open("dir1", OpenMode::kAppend, &second));
  append(second, "GH");
  append(first, "IJ");
  note(fs.LockFile(first));
  note(fs.LockFile(first));
  note(fs.LockFile(second));  // another handle waits for the first, even in this process
  note(fs.Close(first));
  note(fs.LockFile(first));  // a handle closed
  note(fs.LockFile(second));
  note(fs.Truncate(second, 3));
  append(second, "K");
  append(second, "");
  note(fs.Open("DIR1", OpenMode::kOpenOrCreate, &plain));
  append(plain, "never");  // not in append mode
  note(fs.Write(plain, 1, "x", 1));
  note(fs.Open("DIR1", OpenMode::kRead, &reading));
  append(reading, "never");
  std::uint64_t size = 0;
  note(fs.Size(second, &size));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  note(fs.Read(reading, 0, bytes.data(), bytes.size(), &got));
  answers.push_back(bytes.substr(0, got));
  for (const FileHandle handle : {second, plain, reading}) note(fs.Close(handle));
  return answers;
}

TEST(AppendAndLockTest, MachineAndFakeAnswerAppendsAndLocksAlike) {
  const std::vector<std::string> expected = {
      "0",  "0", "0",       "0 4-6", "0", "0 6-8", "0 8-10", "0", "0",
      "33", "0", "5",       "0",     "0", "0 3-4", "0 4-4",  "0", "105 0-0",
      "0",  "0", "105 0-0", "0",     "0", "AxCK",  "0",      "0", "0"};
  MemoryFileSystem memory;
  EXPECT_EQ(AppendScript(memory), expected) << "in memory";
  TemporaryWorkDirectory work("veldan-append");
  ASSERT_TRUE(work.made());
  RealFileSystem machine(std::chrono::milliseconds(20));
  EXPECT_EQ(AppendScript(machine), expected) << "on the machine";
}

// Another process holds the lock: LockFile waits, and answers kLockViolation once the wait is
// over, or 0 as soon as the other process lets go within it.
TEST(AppendAndLockTest, LockHeldByAnotherProcessIsWaitedForABoundedTime) {
  TemporaryWorkDirectory work("veldan-lock");
  ASSERT_TRUE(work.made());
  PutDiskFile("DIR1", "OLD\r\n");
  for (const int held_ms : {400, 60}) {
    SCOPED_TRACE("held for " + std::to_string(held_ms) + " ms");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      const int fd = open("DIR1", O_RDONLY);
      flock(fd, LOCK_EX);
      const ssize_t told = write(ready[1], "x", 1);
      usleep(static_cast<useconds_t>(held_ms) * 1000);
      _exit(told == 1 ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    RealFileSystem fs(std::chrono::milliseconds(200));
    FileHandle handle = -1;
    ASSERT_EQ(fs.Open("DIR1", OpenMode::kAppend, &handle), 0);
    const auto start = std::chrono::steady_clock::now();
    const int code = fs.LockFile(handle);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (held_ms > 200) {
      EXPECT_EQ(code, kLockViolation);
      EXPECT_GE(waited, std::chrono::milliseconds(200));
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_LT(waited, std::chrono::milliseconds(200));
    }
    fs.Close(handle);
    int status = -1;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
}  // namespace veldan
