// The system calls the two floors share: each failure ends the floor with a message and status 1,
// which the runner reports, so a floor that skipped part of its work is never taken for fast.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace floor_io {

constexpr std::size_t kChunk = 64 * 1024;  // the size of every bulk write

[[noreturn]] inline void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

inline int Open(const std::string& path, int flags, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0)
    Fail("cannot open", path);
  return fd;
}

inline void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      Fail("cannot write", path);
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

// Writes `size` bytes of filler in writes of kChunk bytes: a file of the program's size whose
// content costs nothing to make.
inline void WriteFiller(int fd, std::size_t size, const std::string& path) {
  static const std::vector<char> filler(kChunk, 'x');
  for (std::size_t at = 0; at < size; at += kChunk)
    WriteAll(fd, filler.data(), size - at < kChunk ? size - at : kChunk, path);
}

inline void Sync(int fd, const std::string& path) {
  if (::fsync(fd) != 0)
    Fail("cannot sync", path);
}

inline void Close(int fd, const std::string& path) {
  if (::close(fd) != 0)
    Fail("cannot close", path);
}

inline void SyncDirectory(const std::string& path) {
  const int fd = Open(path, O_RDONLY | O_DIRECTORY);
  Sync(fd, path);
  Close(fd, path);
}

// Appends `text` in one write, syncs and closes: the program's synced append.
inline void AppendSynced(const std::string& path, const std::string& text) {
  const int fd = Open(path, O_WRONLY | O_APPEND | O_CREAT);
  WriteAll(fd, text.data(), text.size(), path);
  Sync(fd, path);
  Close(fd, path);
}

// Reads the open file from where it stands to its end in reads of kChunk bytes into one reused
// buffer, so that every byte is read once without the floor holding the file; returns the bytes
// read.
inline std::size_t ReadThrough(int fd, const std::string& path) {
  static std::vector<char> buffer(kChunk);
  std::size_t total = 0;
  while (true) {
    const ssize_t done = ::read(fd, buffer.data(), buffer.size());
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0)
      Fail("cannot read", path);
    if (done == 0)
      return total;
    total += static_cast<std::size_t>(done);
  }
}

inline void ReadAt(int fd, char* data, std::size_t size, off_t offset, const std::string& path) {
  while (size > 0) {
    const ssize_t done = ::pread(fd, data, size, offset);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      Fail("cannot read", path);
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += done;
  }
}

// One run at a time: the exclusive lock on the working directory that every run takes.
inline int LockWorkDirectory() {
  const int fd = Open(".", O_RDONLY | O_DIRECTORY);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    Fail("cannot lock", ".");
  return fd;
}

inline void Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    Fail("cannot rename", from + " to " + to);
}

}  // namespace floor_io
