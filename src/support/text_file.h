// DOS text files. Reading: a carriage return or a bare line feed ends a line (a line feed right
// after a carriage return belongs to the same line end); a Ctrl-Z or the physical end ends the
// file; a line longer than 255 characters is read as its first 255 and the rest is skipped.
// Writing: every line ends with CR LF, and whole blocks are appended durably.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/bounded_text.h"
#include "support/disk_file.h"

namespace veldan {

inline constexpr std::string_view kLineEnd = "\r\n";

class TextReader {
 public:
  // Opens `name` for reading; an empty name reads standard input. Throws IoFailure.
  TextReader(FileSystem& fs, const std::string& name, FileRole role);

  // The next line into `line`; false at the end of the file.
  bool ReadLine(Line& line);
  void Close() { file_.Close(); }

 private:
  static DiskFile OpenFile(FileSystem& fs, const std::string& name, FileRole role);
  // The next byte, or -1 at the physical end of the file.
  int Peek();

  DiskFile file_;
  std::string buffer_;  // bytes pos_ to end_ are still to be read
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool physical_end_ = false;
};

// Appends `text` (whole CR LF lines) to the text file `name` in one write, syncs and closes it,
// then syncs its directory. A missing or empty file gets `header` in front of `text`; a file
// with content is never truncated, except that a Ctrl-Z among its last 128 bytes cuts it
// there first, and a last line left without its line end gets one so that `text` starts a
// line of its own. Returns true when the file was missing or empty. Throws IoFailure.
// kAlways syncs the directory after every append, also for a file that exists: an earlier
// run may have created it and stopped before its directory was synced. A caller that has
// already appended to the same file in this run may pass kIfCreated.
enum class DirectorySync { kAlways, kIfCreated };
bool AppendText(FileSystem& fs, const std::string& name, FileRole role, std::string_view text,
                std::string_view header = {},
                DirectorySync directory_sync = DirectorySync::kAlways);

}  // namespace veldan
