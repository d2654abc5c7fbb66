// DOS text files.
#include "support/text_file.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr std::uint64_t kCtrlZWindow = 128;

// Cuts the file at the first Ctrl-Z among its last 128 bytes and syncs the cut; answers the new
// size. Synced first, so that no power cut keeps the new bytes behind a Ctrl-Z left in place.
std::uint64_t CutAtCtrlZ(DiskFile& file, std::uint64_t size) {
  const std::uint64_t start = size - std::min(size, kCtrlZWindow);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  file.ReadExactly(start, tail.data(), tail.size());
  const std::size_t at = tail.find(kCtrlZ);
  if (at == std::string::npos)
    return size;
  file.Truncate(start + at);
  file.Sync();
  return start + at;
}

// How often an append is taken back and written again when another writer keeps changing the
// end of the file under it.
constexpr int kWritesAgain = 3;
// How often the end of a file whose last line looks open is looked at again while it moves.
constexpr int kLooksAgain = 8;
constexpr std::chrono::microseconds kPause{200};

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

// Adds to the stop's reason that the bytes written before it were left in the file.
void NoteLeftInPlace(IoFailure& failure, const AppendedRange& written) {
  failure.AddToReason("; not cut back, as another process has appended to it since: the " +
                      std::to_string(written.end - written.start) + " bytes written stay in it");
}

// What goes in front of new lines appended to a file of `size` bytes that is not empty.
std::string Lead(DiskFile& file, std::uint64_t size) {
  return std::string(MissingLineEnd(file, size));
}

// The same for the file as it is now, `*size` the size it was seen with. A last line that looks
// open may be another writer's line caught half written, while the system puts it down: as long
// as the end keeps moving, it is looked at again.
std::string LeadNow(DiskFile& file, std::uint64_t* size) {
  std::string lead = Lead(file, *size);
  for (int look = 0; look < kLooksAgain && !lead.empty(); ++look) {
    std::uint64_t now = file.Size();
    if (now == *size && look == 0) {
      // A writer may stand still in the middle of its line for a moment (the system gave its
      // time to another process): one short pause before the line is taken for open.
      std::this_thread::sleep_for(kPause);
      now = file.Size();
    }
    if (now == *size)
      break;
    *size = now;
    lead = Lead(file, now);
  }
  return lead;
}

// Appends `lead` and `text` to the file seen `size` bytes long, `lead` fitted to that end.
// Another writer (the board, which takes no lock) may have appended between the look at the
// tail and the write, and `lead` may then be wrong where the block landed: a half-written line
// of theirs already finished, or one begun. While the block still ends the file it is taken
// back and written again, fitted to the end as it is. `*written` is the block's place, also
// before a stop.
void AppendFitted(DiskFile& file, std::uint64_t size, std::string lead, std::string_view text,
                  std::string_view header, AppendedRange* written) {
  file.Append(lead + std::string(text), written);
  for (int again = 0; again < kWritesAgain && written->start != size; ++again) {
    std::string fitting = written->start == 0 ? std::string(header) : Lead(file, written->start);
    if (fitting == lead || file.CutBackTo(*written) != DiskFile::CutBack::kCut)
      return;
    size = written->start;
    lead = std::move(fitting);
    file.Append(lead + std::string(text), written);
  }
}

// The block of the last reader done with it. A build reads a listing and a DIR file for each
// area: a block taken and given back for each would leave the heap in pieces among the small
// allocations that a board of a thousand areas keeps.
std::unique_ptr<char[]>& SpareBlock() {
  static std::unique_ptr<char[]> spare;
  return spare;
}

}  // namespace

DiskFile TextReader::OpenFile(FileSystem& fs, const std::string& name, FileRole role) {
  if (name.empty())
    return DiskFile::StandardInput(fs, role);
  return DiskFile(fs, name, role, OpenMode::kRead);
}

TextReader::TextReader(FileSystem& fs, const std::string& name, FileRole role)
    : file_(OpenFile(fs, name, role)) {}

TextReader::~TextReader() {
  if (buffer_ && !SpareBlock())
    SpareBlock() = std::move(buffer_);
}

int TextReader::Refill() {
  if (physical_end_)
    return -1;
  if (!buffer_) {  // later reads reuse it
    buffer_ = std::move(SpareBlock());
    if (!buffer_)
      buffer_.reset(new char[kChunk]);
  }
  end_ = file_.ReadAt(offset_, buffer_.get(), kChunk);
  offset_ += end_;
  pos_ = 0;
  if (end_ == 0) {
    physical_end_ = true;
    return -1;
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextReader::ReadLine(Line& line) {
  int c = Peek();
  if (c < 0 || c == kCtrlZ)
    return false;
  line.Assign({});
  // The rest of the buffer up to a line end, a Ctrl-Z or the buffer's end, until a stop or the
  // physical end is reached.
  do {
    const char* begin = buffer_.get() + pos_;
    const std::size_t found = FindLineStop(begin, end_ - pos_);
    line.Append(std::string_view(begin, found));
    pos_ += found;
  } while (pos_ == end_ && Peek() >= 0);
  c = pos_ < end_ ? static_cast<unsigned char>(buffer_[pos_]) : -1;
  if (c == '\r') {
    ++pos_;
    if (Peek() == '\n')
      ++pos_;
  } else if (c == '\n') {
    ++pos_;
  }
  return true;
}

Appended AppendText(FileSystem& fs, const std::string& name, FileRole role, std::string_view text,
                    NewFileHeader header, DirectorySync directory_sync, FileLock lock) {
  // Whether the file existed is read off the file opened, never from a separate lookup that
  // could fail or race: an empty file takes the header like a new one.
  DiskFile file(fs, name, role, OpenMode::kAppend);
  // Before the size is taken: the tail rules below apply to the file as another run of the
  // program has left it.
  if (lock == FileLock::kExclusive)
    file.Lock();
  std::uint64_t size = file.Size();
  Appended appended;
  appended.created = size == 0;
  // Before the entry is written: a directory that keeps refusing its sync then stops every run
  // before the entry, instead of after it, which would append the entry again on every run.
  if (appended.created || directory_sync == DirectorySync::kAlways) {
    appended.directory = SyncDirectoryIfPossible(fs, name, role);
    appended.directory_unreadable = appended.directory == DirectorySynced::kNotReadable;
  }
  if (!appended.created)
    size = CutAtCtrlZ(file, size);
  // Only a DIR file, which the board shares, can have another writer in the middle of a line.
  std::string lead = appended.created               ? std::string(header.text)
                     : lock == FileLock::kExclusive ? LeadNow(file, &size)
                                                    : Lead(file, size);
  AppendedRange written;
  try {
    AppendFitted(file, size, std::move(lead), text, header.text, &written);
    file.Sync();
  } catch (IoFailure& failure) {
    // A piece of the block left behind would be appended to again, whole, by the next run.
    if (file.CutBackTo(written) == DiskFile::CutBack::kOthersAppended)
      NoteLeftInPlace(failure, written);
    throw;
  }
  file.Close();
  return appended;
}

std::string DirectoryKey(const std::string& file_name) {
  std::string directory = file_name;
  std::replace(directory.begin(), directory.end(), '\\', '/');
  const std::size_t slash = directory.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : directory.substr(0, slash);
}

void UnsyncedDirectoryWarnings::Warn(Console& console, const std::string& file_name,
                                     DirectorySynced why) {
  if (why == DirectorySynced::kSynced)
    return;
  std::string directory = DirectoryKey(file_name);
  for (char& c : directory) c = AsciiLower(c);
  if (!warned_.insert(directory).second)
    return;
  const char* const reason = why == DirectorySynced::kNotReadable
                                 ? " cannot be opened for reading"
                                 : " is on a file system that does not sync directories";
  console.WriteDiagnostic(Warning("the directory of " + file_name + reason +
                                  ", so new names in it are not synced to disk"));
}

}  // namespace veldan
