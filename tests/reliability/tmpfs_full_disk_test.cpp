// The real file system on a full disk: a DIR file on a 64 KiB tmpfs with no room left refuses
// the entry with 101, the entry stays waiting, and once there is room the next run delivers it.
// Needs the right to mount a tmpfs; without it the test is skipped with the reason.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/test_util.h"
#include "fakes/work_directory.h"
#include "support/activity_log.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes to `path` until the file system has no page left; answers the bytes written.
std::size_t FillUp(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return 0;
  std::size_t total = 0;
  const std::string chunk(4096, 'f');
  for (std::size_t size : {chunk.size(), std::size_t{1}}) {
    for (;;) {
      const ssize_t n = write(fd, chunk.data(), size);
      if (n <= 0)
        break;
      total += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return total;
}

class TmpfsFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made()) << std::strerror(errno);
    work_ = scratch_.path().string();
    board_ = work_ + "/board";
    ASSERT_EQ(mkdir(board_.c_str(), 0755), 0) << std::strerror(errno);
    if (mount("tmpfs", board_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs on " << board_ << ": " << std::strerror(errno);
    }
    mounted_ = true;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(work_.c_str()), 0) << std::strerror(errno);
  }

  void TearDown() override {
    if (!old_cwd_.empty()) {
      EXPECT_EQ(chdir(old_cwd_.c_str()), 0) << std::strerror(errno);
    }
    if (mounted_) {
      EXPECT_EQ(umount2(board_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  int Move() {
    console_ = CapturedConsole();
    return RunProgram(platform_, {"/N=V.CFG"});
  }

  TemporaryDirectory scratch_{"veldan-full-disk", ::testing::TempDir()};  // removed after TearDown
  std::string work_;
  std::string board_;
  std::string old_cwd_;
  bool mounted_ = false;
  RealFileSystem fs_;
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{fs_, clock_, console_};
};

TEST_F(TmpfsFullDiskTest, EntryStaysWaitingUntilTheDiskHasRoomAgain) {
  const std::string dir_file = board_ + "/DIR1";
  ASSERT_LE(dir_file.size(), 128u);
  const FileRecord record = MakeFileRecord("GAME.ZIP", "123456", "12-30-94", dir_file, 0, 1);
  const DescriptionRecord line{"A fine game"};
  const std::string dat = RecordBytes(record);
  Write(kDatabaseFileName, dat);
  Write(kDescriptionFileName, RecordBytes(line));
  Write("V.CFG", "MAXIMUMFILESPERDAY=1\r\n");
  // Old lines that fill whole pages, so that one more byte needs a page the disk no longer has.
  const std::string old_lines =
      std::string(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) - 2, 'o') + "\r\n";
  Write(dir_file, old_lines);
  ASSERT_GT(FillUp(board_ + "/filler"), 0u);

  EXPECT_EQ(Move(), 101);

  EXPECT_EQ(console_.Lines().back(), "Runtime error 101 at 0005:0006.");
  EXPECT_EQ(console_.errors(), "veldan: cannot write " + dir_file + ": disk write error\n");
  EXPECT_EQ(Read(dir_file), old_lines);
  EXPECT_EQ(Read(kDatabaseFileName), dat);
  EXPECT_FALSE(std::filesystem::exists(kPackFileName));
  EXPECT_EQ(Read(kLogFileName).find("moved to"), std::string::npos);

  ASSERT_EQ(unlink((board_ + "/filler").c_str()), 0);

  EXPECT_EQ(Move(), 0);

  EXPECT_EQ(Read(dir_file), old_lines + EntryBlock(record, "01-03-95", {line}, ""));
  EXPECT_EQ(Read(kDatabaseFileName), "");
  EXPECT_NE(Read(kLogFileName).find("\"GAME.ZIP\" moved to " + dir_file), std::string::npos);
}

}  // namespace
}  // namespace veldan
