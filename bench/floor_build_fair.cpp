// The fair floor of a build: what any correct build of the CD must do, in one process, for the
// runner to time beside `veldan /I`; its two files are those of the program, byte for byte.
//
//     floor_build_fair [--any] CDROM-CONFIG PROGRAM-CONFIG   (in the directory of the database)
//
// The lock on the working directory; the opening log lines in one synced append; the program's
// configuration read; the CD-ROM configuration read and its FILE= lines cut; every name looked
// up ignoring case with at most one read of each directory; the identities of the program's
// own files taken once, and each distinct DIR file that exists compared with them, checked (an
// ordinary file, or none in a directory that exists) and read once for the names it lists
// already, whose entries the build leaves out; every listing read once in 64 KiB reads, every byte
// linted once (the bytes a lint would report counted) and the lines cut at their stops, both
// sixteen bytes a step as the program scans; each line's columns cut and its records encoded as the
// program does, and written to "veldan.msg.new" and "veldan.dat.new" in block-aligned 64 KiB
// writes; both synced, put in place by renames (the old "veldan.dat" removed first) and one
// directory sync; last the closing log line in one synced append. Its standard output is the
// program's lines (through stdio, in one write when it is no terminal). With --any the listings are
// read as name + description lines and every size is the size of the file of that name beside the
// listing (looked up the same way, one status query each): the work of a size-less listing, not the
// program's exact records.
#include <time.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "floor_io.h"
#include "floor_names.h"

namespace {

using namespace floor_io;
using floor_names::NameIndex;

const char kLog[] = "veldan.log";
constexpr std::size_t kRecordSize = 172;
constexpr std::size_t kLineSize = 51;
constexpr std::size_t kLineCapacity = 255;  // the longest line the program reads
constexpr long kMaxLines = 32768;
// Every buffer a field is cut from or written to has this many bytes past its end, so that a
// field is copied in whole 16-byte steps (PutField).
constexpr std::size_t kSlack = 64;

std::string Stamp() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d @ %02d:%02d:%02d  ", local.tm_mon + 1,
                local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view Columns(std::string_view line, std::size_t column, std::size_t width = 1000) {
  return column > line.size() ? std::string_view() : line.substr(column - 1, width);
}

// A file written through one buffer in block-aligned writes of 64 KiB, as the program writes
// its record files: a record that crosses the end of a block is cut there.
class Output {
 public:
  explicit Output(const char* path)
      : path_(path),
        fd_(Open(path, O_WRONLY | O_CREAT | O_TRUNC)),
        buffer_(kChunk + kRecordSize + kSlack) {}
  // `size` bytes (at most a record) at the end, for the caller to fill every one of them.
  char* Grow(std::size_t size) {
    if (used_ >= kChunk) {  // the record before has been filled: its block can go
      WriteAll(fd_, buffer_.data(), kChunk, path_);
      std::memmove(buffer_.data(), buffer_.data() + kChunk, used_ - kChunk);
      used_ -= kChunk;
    }
    char* at = buffer_.data() + used_;
    used_ += size;
    return at;
  }
  void Finish() {
    WriteAll(fd_, buffer_.data(), used_, path_);
    Sync(fd_, path_);
    Close(fd_, path_);
  }

 private:
  std::string path_;
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

void PutText(std::string_view text, std::size_t capacity, char* field) {
  const std::size_t length = text.size() < capacity ? text.size() : capacity;
  field[0] = static_cast<char>(length);
  std::memcpy(field + 1, text.data(), length);
  std::memset(field + 1 + length, 0, capacity - length);
}

#if defined(__SSE2__)
alignas(16) const unsigned char kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// PutText in 16-byte steps: reads up to kSlack bytes from the text's start and writes up to 15
// bytes past the field, which the caller writes again or leaves as slack.
void PutField(std::string_view text, std::size_t capacity, char* field) {
#if defined(__SSE2__)
  const std::size_t length = text.size() < capacity ? text.size() : capacity;
  field[0] = static_cast<char>(length);
  for (std::size_t at = 0; at < capacity; at += 16) {
    const std::size_t keep = length > at ? std::min<std::size_t>(length - at, 16) : 0;
    __m128i v = _mm_setzero_si128();
    if (keep > 0) {
      v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - keep)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field + 1 + at), v);
  }
#else
  PutText(text, capacity, field);
#endif
}

void PutInt16(long value, char* field) {
  field[0] = static_cast<char>(value & 0xFF);
  field[1] = static_cast<char>((value >> 8) & 0xFF);
}

class Build {
 public:
  Build(NameIndex& index, bool any) : index_(index), any_(any) {
    PutText(Stamp().substr(0, 8), 12, date_);
  }

  // `listed`: the names the listing's DIR file lists already (folded), whose entries are left out.
  void Listing(const std::string& path, const std::string& dir_file,
               const std::unordered_set<std::string>& listed);
  void Finish() {
    WritePending();
    msg_.Finish();
    dat_.Finish();
  }
  long entries() const { return entries_; }
  long odd_bytes() const { return odd_bytes_; }

 private:
  void Line(std::string_view line);
  void Entry(std::string_view name, std::string_view size, std::string_view description);
  void Description(std::string_view text) {
    if (lines_ >= kMaxLines) {
      std::fprintf(stderr, "floor: the CD holds more description lines than a database\n");
      std::exit(1);
    }
    PutField(text, 50, msg_.Grow(kLineSize));
    ++lines_;
  }
  void WritePending() {
    if (!pending_)
      return;
    PutInt16(count_, record_ + 170);
    std::memcpy(dat_.Grow(kRecordSize), record_, kRecordSize);
    pending_ = false;
  }
  std::string SizeBeside(std::string_view name);

  NameIndex& index_;
  bool any_;
  const std::unordered_set<std::string>* listed_ = nullptr;
  bool leaving_out_ = false;  // the lines at hand belong to an entry left out
  char date_[13];             // the Date field: the build day
  std::string directory_;     // of the listing at hand, resolved
  Output msg_{"veldan.msg.new"};
  Output dat_{"veldan.dat.new"};
  char record_[kRecordSize + kSlack] = {};
  bool pending_ = false;
  long count_ = 0;
  long lines_ = 0;
  long entries_ = 0;
  long odd_bytes_ = 0;
};

void Build::Entry(std::string_view name, std::string_view size, std::string_view description) {
  WritePending();
  ++entries_;
  PutField(name, 12, record_);
  PutField(size, 12, record_ + 13);
  std::memcpy(record_ + 26, date_, sizeof date_);  // after the size, whose steps pass into it
  PutInt16(lines_, record_ + 168);
  count_ = 1;
  pending_ = true;
  Description(description);
}

std::string Build::SizeBeside(std::string_view name) {
  bool found = false;
  const std::string path = index_.Resolve(directory_ + "/" + std::string(name), &found);
  struct stat status {};
  if (!found || ::stat(path.c_str(), &status) != 0)
    return std::string();
  return std::to_string(status.st_size);
}

void Build::Line(std::string_view line) {
  if (any_) {
    // Name + description: a name from column 1, its text after the spaces; other lines continue.
    if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
      const std::size_t end = std::min(line.find(' '), line.size());
      const std::string_view name = line.substr(0, end);
      const std::string size = SizeBeside(name);
      if (!size.empty()) {
        char padded[16 + kSlack] = {};  // PutField reads past the text
        std::memcpy(padded, size.data(), std::min<std::size_t>(size.size(), 16));
        Entry(name, std::string_view(padded, std::min<std::size_t>(size.size(), 16)),
              Trim(line.substr(end)));
        return;
      }
    }
    if (pending_) {
      ++count_;
      Description(Trim(line));
    }
    return;
  }
  if (line.size() >= 26 && line[25] == '-') {
    // The size's eight columns as one word: most sizes have no comma to take out.
    std::uint64_t word = 0;
    std::memcpy(&word, line.data() + 13, 8);
    const std::uint64_t commas = word ^ 0x2C2C2C2C2C2C2C2CULL;
    std::string_view size = line.substr(13, 8);
    char digits[8 + kSlack];
    if (((commas - 0x0101010101010101ULL) & ~commas & 0x8080808080808080ULL) != 0) {
      std::size_t length = 0;
      for (const char c : size) {
        if (c != ',')
          digits[length++] = c;
      }
      size = std::string_view(digits, length);
    }
    const std::string_view name = Trim(Columns(line, 1, 13));
    leaving_out_ = !listed_->empty() && listed_->count(floor_names::Fold(std::string(name))) > 0;
    if (!leaving_out_)
      Entry(name, Trim(size), Trim(Columns(line, 32)));
    return;
  }
  if (leaving_out_)
    return;
  if (pending_)
    ++count_;
  Description(Columns(line, 32));
}

// The first CR, LF or Ctrl-Z in [at, end), or end: sixteen bytes a step where the processor
// compares them at once, as the program scans.
const char* FindStop(const char* at, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i sub = _mm_set1_epi8(26);
  for (; end - at >= 16; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int mask = _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, sub)));
    if (mask != 0)
      return at + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (at != end && *at != '\r' && *at != '\n' && *at != 26) ++at;
  return at;
}

// The lint-like pass: the bytes a lint reports (control characters other than TAB, CR, LF and
// Ctrl-Z, and bytes above 126), sixteen at a time where the processor allows.
long OddBytes(const char* at, std::size_t size) {
  long odd = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i space = _mm_set1_epi8(32);
  __m128i counts = zero;  // per byte lane, at most 255 blocks before they are summed
  int blocks = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    const __m128i high =
        _mm_or_si128(_mm_cmplt_epi8(v, zero), _mm_cmpeq_epi8(v, _mm_set1_epi8(127)));
    __m128i low = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), _mm_cmplt_epi8(v, space));
    low = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), low);
    low = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), low);
    low = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), low);
    low = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(26)), low);
    counts = _mm_sub_epi8(counts, _mm_or_si128(high, low));
    if (++blocks == 255 || i + 32 > size) {
      const __m128i sums = _mm_sad_epu8(counts, zero);
      odd += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
      counts = zero;
      blocks = 0;
    }
  }
#endif
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(at[i]);
    odd += (byte < 32 && byte != '\t' && byte != '\r' && byte != '\n' && byte != 26) || byte > 126;
  }
  return odd;
}

// Every byte read once through one buffer, linted once and cut into DOS text lines (CR LF, CR,
// LF; a Ctrl-Z ends the file; a line is cut at the program's 255 characters).
void Build::Listing(const std::string& path, const std::string& dir_file,
                    const std::unordered_set<std::string>& listed) {
  listed_ = &listed;
  leaving_out_ = false;
  directory_ = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  if (directory_.empty())
    directory_ = ".";
  std::memset(record_ + 39, 0, 129);
  PutText(dir_file, 128, record_ + 39);
  pending_ = false;
  const int fd = Open(path, O_RDONLY);
  static std::vector<char> buffer(kLineCapacity + kChunk + kSlack);
  std::size_t carried = 0;  // bytes of an unfinished line at the buffer's start
  bool cut = false;         // the unfinished line is longer than it is kept
  bool after_cr = false;    // the last stop was a CR at the end of a read
  bool ended = false;
  while (!ended) {
    const ssize_t got = ::read(fd, buffer.data() + carried, kChunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      Fail("cannot read", path);
    if (got == 0)
      break;
    odd_bytes_ += OddBytes(buffer.data() + carried, static_cast<std::size_t>(got));
    const char* at = buffer.data();
    const char* end = buffer.data() + carried + got;
    if (after_cr && carried == 0 && *at == '\n')
      ++at;
    after_cr = false;
    const char* line = at;
    if (cut) {  // the rest of a line already cut: up to its stop
      at = FindStop(buffer.data() + carried, end);
      line = buffer.data();
    }
    while (true) {
      const char* stop = FindStop(at, end);
      if (stop == end) {
        carried = static_cast<std::size_t>(end - line);
        cut = cut || carried > kLineCapacity;
        carried = std::min(carried, kLineCapacity);
        std::memmove(buffer.data(), line, carried);
        break;
      }
      // A Ctrl-Z at the start of a line ends the file without one.
      if (*stop != 26 || stop != line)
        Line(std::string_view(line, std::min<std::size_t>(stop - line, kLineCapacity)));
      cut = false;
      if (*stop == 26) {
        ended = true;
        carried = 0;
        break;
      }
      at = stop + 1;
      if (*stop == '\r') {
        if (at == end)
          after_cr = true;
        else if (*at == '\n')
          ++at;
      }
      line = at;
    }
  }
  if (carried > 0 || cut)
    Line(std::string_view(buffer.data(), carried));
  Close(fd, path);
  WritePending();
}

// The names (columns 1 to 13, folded) of the entry lines of the DIR file at `path`, as a rebuild
// leaves out what its DIR file lists already: the file read once through one 64 KiB buffer,
// the same for every DIR file.
std::unordered_set<std::string> ListedNames(const std::string& path) {
  std::unordered_set<std::string> names;
  const int fd = Open(path, O_RDONLY);
  static std::vector<char> buffer(kChunk);
  std::string line;
  ssize_t got = 0;
  auto take = [&names](const std::string& text) {
    if (text.size() >= 26 && text[25] == '-')
      names.insert(floor_names::Fold(std::string(Trim(Columns(text, 1, 13)))));
  };
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\r' || c == '\n' || c == 26) {
        take(line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
  if (got < 0)
    Fail("cannot read", path);
  take(line);
  Close(fd, path);
  return names;
}

// What a build checks of a DIR file before it reads the listing: an ordinary file or none, in a
// directory that exists; its names when it has any bytes (an empty one is not opened).
std::unordered_set<std::string> CheckedDirFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode))
      Fail("not an ordinary file:", path);
    return status.st_size == 0 ? std::unordered_set<std::string>() : ListedNames(path);
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos &&
      (::stat(path.substr(0, slash).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
    Fail("no directory for", path);
  return {};
}

// The lines of a configuration file, upper-cased and trimmed as the program normalises them.
std::vector<std::string> ConfigLines(const std::string& path) {
  const int fd = Open(path, O_RDONLY);
  std::string text;
  std::vector<char> buffer(kChunk);
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
    text.append(buffer.data(), static_cast<std::size_t>(got));
  if (got < 0)
    Fail("cannot read", path);
  Close(fd, path);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size() && text[from] != 26) {
    std::size_t to = text.find_first_of("\r\n\x1a", from);
    if (to == std::string::npos)
      to = text.size();
    std::string line = floor_names::Fold(text.substr(from, to - from));
    lines.emplace_back(Trim(line));
    from = to + (text.compare(to, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const bool any = argc > 1 && std::strcmp(argv[1], "--any") == 0;
  if (argc != 3 + any) {
    std::fprintf(stderr, "usage: floor_build_fair [--any] CDROM-CONFIG PROGRAM-CONFIG\n");
    return 2;
  }
  const int lock = LockWorkDirectory();
  AppendSynced(kLog, std::string(78, '*') + "\r\n" + Stamp() +
                         "VELDAN v1.0 - Release # 95RO201524 - initalized.\r\n");
  NameIndex index;
  bool found = false;
  ConfigLines(index.Resolve(argv[2 + any], &found));
  const std::string cdrom = index.Resolve(argv[1 + any], &found);
  const floor_names::OwnFiles own(index);
  if (own.Holds(cdrom))
    Fail("refused: one of veldan's own files,", cdrom);
  std::printf("-initalize database\n-compiling directories:\n");
  Build build(index, any);
  struct DirFile {
    bool own = false;
    std::unordered_set<std::string> listed;
  };
  std::unordered_map<std::string, DirFile> dir_files;  // per distinct DIR file
  for (const std::string& line : ConfigLines(cdrom)) {
    const std::size_t comma = line.find(',');
    if (line.compare(0, 5, "FILE=") != 0 || comma == std::string::npos || comma == 5 ||
        comma + 1 == line.size() || line.size() - comma - 1 > 128)
      continue;
    const std::string dir_file = line.substr(comma + 1);
    const auto [known, first] = dir_files.emplace(dir_file, DirFile());
    if (first) {
      const std::string path = index.Resolve(dir_file, &found);
      known->second.own = found && own.Holds(path);
      if (!known->second.own)
        known->second.listed = CheckedDirFile(path);
    }
    if (known->second.own)
      continue;
    std::printf("-reading contents of %s\n", line.substr(5, comma - 5).c_str());
    const std::string listing = index.Resolve(line.substr(5, comma - 5), &found);
    build.Listing(listing, dir_file, known->second.listed);
  }
  build.Finish();
  if (::unlink("veldan.dat") != 0 && errno != ENOENT)
    Fail("cannot remove", "veldan.dat");
  Rename("veldan.msg.new", "veldan.msg");
  Rename("veldan.dat.new", "veldan.dat");
  SyncDirectory(".");
  std::printf("-total files inserted into database %ld\n", build.entries());
  if (build.odd_bytes() > 0)
    std::fprintf(stderr, "floor: %ld bytes a lint would report\n", build.odd_bytes());
  AppendSynced(kLog, Stamp() + "VELDAN completed\r\n");
  Close(lock, ".");
  return 0;
}
