// DOS text files. Reading: a carriage return or a bare line feed ends a line (a line feed right
// after a carriage return belongs to the same line end); a Ctrl-Z or the physical end ends the
// file; a line longer than 255 characters is read as its first 255 and the rest is skipped.
// Writing: every line ends with CR LF, and whole blocks are appended durably or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "support/bounded_text.h"
#include "support/console.h"
#include "support/disk_file.h"

namespace veldan {

inline constexpr std::string_view kLineEnd = "\r\n";

class TextReader {
 public:
  // Opens `name` for reading; an empty name reads standard input. Throws IoFailure.
  TextReader(FileSystem& fs, const std::string& name, FileRole role);
  TextReader(TextReader&&) = default;
  TextReader& operator=(TextReader&&) = delete;
  // Hands its block of bytes on to the next reader (the program reads in one thread).
  ~TextReader();

  // The next line into `line`; false at the end of the file.
  bool ReadLine(Line& line);
  void Close() { file_.Close(); }

 private:
  static DiskFile OpenFile(FileSystem& fs, const std::string& name, FileRole role);
  // The next byte, or -1 at the physical end of the file.
  int Peek() { return pos_ < end_ ? static_cast<unsigned char>(buffer_[pos_]) : Refill(); }
  // Reads the next bytes into the buffer once it is used up; answers Peek's answer.
  int Refill();

  DiskFile file_;
  // One read's worth of bytes once the first read needs them, set only by reads; bytes pos_ to end_
  // are still to be read.
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool physical_end_ = false;
};

// Appends `text` (whole CR LF lines) to the text file `name` in one write, syncs and closes it.
// A missing or empty file gets `header` in front of `text`; a file with content is never
// truncated, except that a Ctrl-Z among its last 128 bytes cuts it there first (the cut is
// synced before anything is written), and a last line left without its line end gets one so
// that `text` starts a line of its own. The new bytes go in one write in append mode, so that
// they land at the end of the file as it is at that moment and never over another writer's.
// When the write or its sync fails, the file is cut back to its length before the new bytes
// (as far as the file system allows) before the stop, so that no piece of `text` stays
// behind; but only while the file still ends where they end: when another process has
// appended since, nothing is cut, and the stop's reason says so. Throws IoFailure.
// With kExclusive the file's advisory lock is held from the open to the close (see
// DiskFile::Lock), so that other runs of the program take turns, and the tail rules apply to
// the file as it is under the lock; and since a writer that takes no lock may be in the middle
// of a line, a last line that looks open is looked at again (after a pause of 0.2 ms when the
// end has not moved) while the end moves. Whenever the new bytes land elsewhere than at the end
// that was looked at and the line end in front of them no longer fits there, they are taken
// back, while they still end the file, and written again.
// The directory that holds the file is synced before the new bytes are written: with kAlways
// for every append, also to a file that exists (an earlier run may have created it and stopped
// before its directory was synced); with kIfCreated only for a file that was missing or empty,
// for a caller that has already appended to the same file in this run. A directory that cannot
// be opened for reading, or one on a file system that does not sync directories, is not synced;
// the answer says so and the append goes on.
enum class DirectorySync { kAlways, kIfCreated };
enum class FileLock { kNone, kExclusive };
struct Appended {
  bool created = false;               // the file was missing or empty: it got the header
  bool directory_unreadable = false;  // its directory was to be synced but cannot be read
  // Whether its directory was synced when it was to be, and if not, why.
  DirectorySynced directory = DirectorySynced::kSynced;
};
// The lines a missing or empty file gets in front of an append's text: a type of its own, so
// that it cannot be passed for the text (nor the text for it).
struct NewFileHeader {
  NewFileHeader() = default;
  explicit NewFileHeader(std::string_view lines) : text(lines) {}
  std::string_view text;
};
Appended AppendText(FileSystem& fs, const std::string& name, FileRole role, std::string_view text,
                    NewFileHeader header = NewFileHeader(),
                    DirectorySync directory_sync = DirectorySync::kAlways,
                    FileLock lock = FileLock::kNone);

// The directory part of a file name, for telling directories apart within a run: the name up
// to its last "\" or "/" ("." when there is none), with "/" between parts. Letter case is kept:
// two spellings of one directory count as two, never two directories as one.
std::string DirectoryKey(const std::string& file_name);

// The warning on standard error for a directory that an append could not sync, written once
// per directory and run (by DirectoryKey, letters compared without regard to case), saying
// `why`; nothing for kSynced.
class UnsyncedDirectoryWarnings {
 public:
  void Warn(Console& console, const std::string& file_name,
            DirectorySynced why = DirectorySynced::kNotReadable);

 private:
  std::set<std::string> warned_;
};

}  // namespace veldan
