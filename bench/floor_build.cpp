// The floor of a build: the least work a build of the same CD can do under the program's rules,
// in one process, for the runner to time beside `veldan /I`.
//
//     floor_build DAT-BYTES MSG-BYTES LISTING...   (in the directory that receives the database)
//
// The lock on the working directory; the opening log lines appended and synced; every listing
// byte read once; "veldan.msg.new" and "veldan.dat.new" of the given sizes written in 64 KiB
// writes and synced; then put in place as the safe build does: "veldan.dat" removed,
// "veldan.msg.new" renamed to "veldan.msg", "veldan.dat.new" to "veldan.dat", the directory
// synced; last the closing log line appended and synced. The content of the files is filler:
// parsing and encoding are what the floor leaves out.
#include <cstdlib>
#include <string>

#include "floor_io.h"

namespace {

using namespace floor_io;

const char kLog[] = "veldan.log";
const std::string kStartLines =
    std::string(78, '*') + "\r\n" +
    "01-04-95 @ 06:30:00  VELDAN v1.0 - Release # 95RO201524 - initalized.\r\n";
const std::string kEndLine = "01-04-95 @ 06:30:00  VELDAN completed\r\n";

void ReadListing(const std::string& path) {
  const int fd = Open(path, O_RDONLY);
  ReadThrough(fd, path);
  Close(fd, path);
}

void WriteSynced(const std::string& path, std::size_t size) {
  const int fd = Open(path, O_WRONLY | O_CREAT | O_TRUNC);
  WriteFiller(fd, size, path);
  Sync(fd, path);
  Close(fd, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: floor_build DAT-BYTES MSG-BYTES LISTING...\n");
    return 2;
  }
  const auto dat_bytes = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
  const auto msg_bytes = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  const int lock = LockWorkDirectory();
  AppendSynced(kLog, kStartLines);
  for (int i = 3; i < argc; ++i) ReadListing(argv[i]);
  WriteSynced("veldan.msg.new", msg_bytes);
  WriteSynced("veldan.dat.new", dat_bytes);
  if (::unlink("veldan.dat") != 0 && errno != ENOENT)
    Fail("cannot remove", "veldan.dat");
  Rename("veldan.msg.new", "veldan.msg");
  Rename("veldan.dat.new", "veldan.dat");
  SyncDirectory(".");
  AppendSynced(kLog, kEndLine);
  Close(lock, ".");
  return 0;
}
