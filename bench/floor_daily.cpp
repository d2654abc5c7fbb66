// The floor of a daily run: the least work a move run of the same database can do under the
// program's rules, in one process, for the runner to time beside `veldan /N=VELDAN.CFG`.
//
//     floor_daily [--fair] BOARD-DIR SEED [COUNT]   (in the directory of veldan.dat, veldan.msg,
//                                                    veldan.log)
//
// The lock on the working directory; "veldan.dat" and "veldan.msg" read through once in 64 KiB
// reads (the damage check sees every waiting record and its description lines); the opening
// log lines appended and synced, then the working directory synced (the log's first append).
// For each of COUNT (10) records drawn: its entry, built in DIR layout from the record and its
// description lines (read again where they lie) with the upload line, appended to its DIR file
// in BOARD-DIR and synced (after the first, BOARD-DIR synced); its log line appended and
// synced; its mark written at the record's offset in "veldan.dat" and synced. Then the pack:
// "veldan.dat" read again, its waiting records written to a new "veldan.tmp" in writes of
// about 64 KiB, synced, given the permissions of "veldan.dat", renamed over it, the directory
// synced. Last, the three closing log lines appended and synced. No file is held in memory.
//
// With --fair it also does what the plain floor leaves to a faster program, though a correct
// daily run cannot: the distinct DIR files of the waiting records, collected while "veldan.dat"
// is read, looked up ignoring case (at most one read of each directory, floor_names.h) and
// compared with the identities of the program's own files, taken once; each entry goes to its
// DIR file by that path (created when missing; its directory synced after the first append to
// it); and the pack's copy goes out in block-aligned 64 KiB writes. BOARD-DIR is then unused.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "floor_io.h"
#include "floor_names.h"

namespace {

using namespace floor_io;

constexpr std::size_t kRecordSize = 172;
constexpr std::size_t kLineSize = 51;
constexpr std::size_t kSizeOffset = 13;
constexpr std::size_t kDirFileOffset = 39;
constexpr std::size_t kMsgStartOffset = 168;
constexpr std::size_t kMsgCountOffset = 170;
const char kLog[] = "veldan.log";
const char kStamp[] = "01-04-95 @ 06:30:00  ";
const char kUpload[] = "Placed online from the benchmark CD";  // bench/generate_cd.py's
const char kMark[13] = "\x05*DEL*";
// The pack reads and writes whole records, as many as fit in 64 KiB.
constexpr std::size_t kPackChunk = kChunk / kRecordSize * kRecordSize;

// A bounded text: its length byte (at most the field's capacity), then its characters.
std::string Text(const char* field, std::size_t capacity) {
  const std::size_t length = static_cast<unsigned char>(field[0]);
  return std::string(field + 1, length < capacity ? length : capacity);
}

int Int16(const char* field) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(field[0]) |
                                   static_cast<unsigned char>(field[1]) << 8);
}

// The entry in DIR layout: name in column 1, size ending in column 21, date from 24 and the first
// description line from 34; continuation lines and the upload line from column 32.
std::string EntryBlock(const char* record, int msg_fd) {
  const std::string size = Text(record + kSizeOffset, 12);
  std::string block(33, ' ');
  block.replace(0, Text(record, 12).size(), Text(record, 12));
  block.replace(size.size() < 21 ? 21 - size.size() : 0, size.size(), size);
  block.replace(23, 8, "01-04-95");
  const int start = Int16(record + kMsgStartOffset);
  const int count = std::max(0, Int16(record + kMsgCountOffset));
  std::vector<char> lines(static_cast<std::size_t>(count) * kLineSize);
  ReadAt(msg_fd, lines.data(), lines.size(), static_cast<off_t>(start) * kLineSize, "veldan.msg");
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      block += std::string(31, ' ');
    block += Text(lines.data() + static_cast<std::size_t>(i) * kLineSize, 50) + "\r\n";
  }
  return block + std::string(31, ' ') + "| " + kUpload + "\r\n";
}

std::string DirFilePath(const std::string& board, const char* record) {
  const std::string dir_file = Text(record + kDirFileOffset, 128);
  return board + "/" + dir_file.substr(dir_file.rfind('\\') + 1);
}

// COUNT distinct records of the `records`, drawn as the program draws: evenly, the last included.
std::vector<std::size_t> Draw(std::size_t records, std::size_t count, std::uint64_t seed) {
  std::vector<bool> drawn(records, false);
  std::vector<std::size_t> picks;
  std::uint64_t state = seed * 6364136223846793005u + 1442695040888963407u;
  while (picks.size() < count && picks.size() < records) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::size_t r = static_cast<std::size_t>((state >> 33) % records);
    if (!drawn[r]) {
      drawn[r] = true;
      picks.push_back(r);
    }
  }
  return picks;
}

// Copies the records of "veldan.dat" not in `moved` to "veldan.tmp" and renames it over.
void Pack(int dat_fd, std::size_t records, std::vector<std::size_t> moved, bool aligned) {
  std::sort(moved.begin(), moved.end());
  struct stat status {};
  if (::fstat(dat_fd, &status) != 0)
    Fail("cannot stat", "veldan.dat");
  const int fd = Open("veldan.tmp", O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<char> chunk(kPackChunk);
  std::vector<char> out;  // --fair: the copy's next block
  out.reserve(kChunk);
  auto next_moved = moved.begin();
  for (std::size_t first = 0; first < records; first += kPackChunk / kRecordSize) {
    const std::size_t count = std::min(kPackChunk / kRecordSize, records - first);
    ReadAt(dat_fd, chunk.data(), count * kRecordSize, static_cast<off_t>(first * kRecordSize),
           "veldan.dat");
    std::size_t kept = 0;
    for (std::size_t r = first; r < first + count; ++r) {
      if (next_moved != moved.end() && *next_moved == r) {
        ++next_moved;
        continue;
      }
      if (kept != r - first)
        std::copy_n(chunk.data() + (r - first) * kRecordSize, kRecordSize,
                    chunk.data() + kept * kRecordSize);
      ++kept;
    }
    if (!aligned) {
      WriteAll(fd, chunk.data(), kept * kRecordSize, "veldan.tmp");
      continue;
    }
    for (std::size_t at = 0; at < kept * kRecordSize;) {
      const std::size_t take = std::min(kChunk - out.size(), kept * kRecordSize - at);
      out.insert(out.end(), chunk.data() + at, chunk.data() + at + take);
      at += take;
      if (out.size() == kChunk) {
        WriteAll(fd, out.data(), out.size(), "veldan.tmp");
        out.clear();
      }
    }
  }
  WriteAll(fd, out.data(), out.size(), "veldan.tmp");
  Sync(fd, "veldan.tmp");
  if (::fchmod(fd, status.st_mode & 07777) != 0)
    Fail("cannot set the permissions of", "veldan.tmp");
  Close(fd, "veldan.tmp");
  Close(dat_fd, "veldan.dat");
  Rename("veldan.tmp", "veldan.dat");
  SyncDirectory(".");
}

// Reads "veldan.dat" through once, in reads of whole records, and collects the DIR files of
// its waiting records, each once; answers the number of records.
std::size_t ReadDirFiles(int fd, std::unordered_set<std::string>* dir_files) {
  std::vector<char> chunk(kPackChunk);
  std::size_t records = 0;
  while (true) {
    const ssize_t done = ::read(fd, chunk.data(), chunk.size());
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0)
      Fail("cannot read", "veldan.dat");
    if (done == 0)
      return records;
    for (std::size_t at = 0; at + kRecordSize <= static_cast<std::size_t>(done);
         at += kRecordSize) {
      if (chunk[at + 1] != '*')
        dir_files->insert(Text(chunk.data() + at + kDirFileOffset, 128));
    }
    records += static_cast<std::size_t>(done) / kRecordSize;
  }
}

// The paths of the DIR files, found ignoring case, none of them one of the program's own files.
std::unordered_map<std::string, std::string> ResolveDirFiles(
    const std::unordered_set<std::string>& dir_files) {
  floor_names::NameIndex index;
  const floor_names::OwnFiles own(index);
  std::unordered_map<std::string, std::string> paths;
  for (const std::string& dir_file : dir_files) {
    bool found = false;
    const std::string path = index.Resolve(dir_file, &found);
    if (found && own.Holds(path))
      Fail("refused: a DIR file is one of veldan's own files,", path);
    paths.emplace(dir_file, path);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fair = argc > 1 && std::strcmp(argv[1], "--fair") == 0;
  argv += fair;
  argc -= fair;
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor_daily [--fair] BOARD-DIR SEED [COUNT]\n");
    return 2;
  }
  const std::string board = argv[1];
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  const std::size_t count = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10;
  const int lock = LockWorkDirectory();
  const int dat_fd = Open("veldan.dat", O_RDWR);
  std::unordered_set<std::string> dir_files;
  const std::size_t records =
      fair ? ReadDirFiles(dat_fd, &dir_files) : ReadThrough(dat_fd, "veldan.dat") / kRecordSize;
  const std::unordered_map<std::string, std::string> paths =
      fair ? ResolveDirFiles(dir_files) : std::unordered_map<std::string, std::string>();
  std::unordered_set<std::string> synced_directories;
  const int msg_fd = Open("veldan.msg", O_RDONLY);
  ReadThrough(msg_fd, "veldan.msg");
  AppendSynced(kLog, std::string(78, '*') + "\r\n" + kStamp +
                         "VELDAN v1.0 - Release # 95RO201524 - initalized.\r\n");
  SyncDirectory(".");
  const std::vector<std::size_t> moved = Draw(records, count, seed);
  char record[kRecordSize];
  for (std::size_t r : moved) {
    ReadAt(dat_fd, record, kRecordSize, static_cast<off_t>(r * kRecordSize), "veldan.dat");
    if (fair) {
      const std::string& path = paths.at(Text(record + kDirFileOffset, 128));
      AppendSynced(path, EntryBlock(record, msg_fd));
      const std::string directory = path.substr(0, path.rfind('/') + 1) + ".";
      if (synced_directories.insert(directory).second)
        SyncDirectory(directory);
    } else {
      AppendSynced(DirFilePath(board, record), EntryBlock(record, msg_fd));
      if (r == moved.front())
        SyncDirectory(board);
    }
    AppendSynced(kLog, kStamp + ("\"" + Text(record, 12)) + "\" moved to " +
                           Text(record + kDirFileOffset, 128) + "\r\n");
    if (::pwrite(dat_fd, kMark, sizeof kMark, static_cast<off_t>(r * kRecordSize)) !=
        static_cast<ssize_t>(sizeof kMark))
      Fail("cannot mark a record in", "veldan.dat");
    Sync(dat_fd, "veldan.dat");
  }
  Close(msg_fd, "veldan.msg");
  Pack(dat_fd, records, moved, fair);
  const std::size_t left = records - moved.size();
  AppendSynced(kLog, kStamp + ("Total " + std::to_string(moved.size())) + " file(s) processed\r\n" +
                         kStamp + "Database contains " + std::to_string(left) +
                         " file(s) left to process.\r\n" + kStamp + "VELDAN completed\r\n");
  Close(lock, ".");
  return 0;
}
