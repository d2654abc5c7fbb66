// DOS text files.
#include "support/text_file.h"

#include <algorithm>
#include <cstring>

namespace veldan {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr std::uint64_t kCtrlZWindow = 128;

// Cuts the file at the first Ctrl-Z among its last 128 bytes; answers the new size.
std::uint64_t CutAtCtrlZ(DiskFile& file, std::uint64_t size) {
  const std::uint64_t start = size - std::min(size, kCtrlZWindow);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  file.ReadExactly(start, tail.data(), tail.size());
  const std::size_t at = tail.find(kCtrlZ);
  if (at == std::string::npos)
    return size;
  file.Truncate(start + at);
  return start + at;
}

// The bytes that finish a last line left without its line end.
std::string_view MissingLineEnd(DiskFile& file, std::uint64_t size) {
  if (size == 0)
    return {};
  char last = 0;
  file.ReadExactly(size - 1, &last, 1);
  if (last == '\n')
    return {};
  return last == '\r' ? std::string_view("\n") : kLineEnd;
}

// The position of the first CR, LF or Ctrl-Z among the `size` bytes at `bytes`, or `size`.
// Eight bytes are tested at a time: a byte equal to b makes (x ^ b...) have a zero byte.
std::size_t FindLineStop(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    if (has_zero_byte(word ^ (kOnes * '\r')) | has_zero_byte(word ^ (kOnes * '\n')) |
        has_zero_byte(word ^ (kOnes * kCtrlZ))) {
      break;
    }
  }
  for (; at < size; ++at) {
    const char c = bytes[at];
    if (c == '\r' || c == '\n' || c == kCtrlZ)
      return at;
  }
  return size;
}

}  // namespace

DiskFile TextReader::OpenFile(FileSystem& fs, const std::string& name, FileRole role) {
  if (name.empty())
    return DiskFile::StandardInput(fs, role);
  return DiskFile(fs, name, role, OpenMode::kRead);
}

TextReader::TextReader(FileSystem& fs, const std::string& name, FileRole role)
    : file_(OpenFile(fs, name, role)) {}

int TextReader::Peek() {
  if (pos_ == end_) {
    if (physical_end_)
      return -1;
    buffer_.resize(kChunk);  // allocated once: later reads reuse it
    end_ = file_.ReadAt(offset_, buffer_.data(), buffer_.size());
    offset_ += end_;
    pos_ = 0;
    if (end_ == 0) {
      physical_end_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextReader::ReadLine(Line& line) {
  int c = Peek();
  if (c < 0 || c == kCtrlZ)
    return false;
  line = Line();
  while (c >= 0 && c != kCtrlZ && c != '\r' && c != '\n') {
    // The rest of the line in the buffer: up to a line end, a Ctrl-Z or the end of the buffer.
    const char* begin = buffer_.data() + pos_;
    const std::size_t found = FindLineStop(begin, end_ - pos_);
    line.Append(std::string_view(begin, found));
    pos_ += found;
    c = Peek();
  }
  if (c == '\r') {
    ++pos_;
    if (Peek() == '\n')
      ++pos_;
  } else if (c == '\n') {
    ++pos_;
  }
  return true;
}

bool AppendText(FileSystem& fs, const std::string& name, FileRole role, std::string_view text,
                std::string_view header, DirectorySync directory_sync) {
  // Whether the file existed is read off the file opened, never from a separate lookup that
  // could fail or race: an empty file takes the header like a new one.
  DiskFile file(fs, name, role, OpenMode::kOpenOrCreate);
  std::uint64_t size = file.Size();
  const bool existed = size > 0;
  std::string block;
  if (existed) {
    size = CutAtCtrlZ(file, size);
    block = MissingLineEnd(file, size);
  } else {
    block = header;
  }
  block += text;
  file.WriteAt(size, block);
  file.Sync();
  file.Close();
  // Also for a file that exists: an earlier run may have created it and stopped before its
  // directory was synced, and a power cut would then take the file with everything in it.
  if (!existed || directory_sync == DirectorySync::kAlways)
    SyncDirectoryOf(fs, name, role);
  return !existed;
}

}  // namespace veldan
