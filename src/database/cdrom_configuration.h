// The lines of the CD-ROM configuration as the build reads them: "FILE=listing,dir file" pairs a
// listing with the DIR file that takes its entries; every other line is passed over. Each line
// is normalised and split here once, for the build, its refusals and its warnings alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/bounded_text.h"
#include "support/file_system.h"

namespace veldan {

// The key of a CD-ROM configuration line that names a listing and its DIR file.
inline constexpr std::string_view kFileKey = "FILE=";

// The two paths of a FILE= line, upper case: the text between the key and the first comma, and
// everything after that comma (without a comma: no listing, and the whole rest as DIR file).
struct FileLine {
  Line listing;
  Line dir_file;
};

// One line of the CD-ROM configuration `config_name` ("" for standard input), number `number`,
// as read.
struct CdromLine {
  std::optional<FileLine> file_line;  // set for a FILE= line
  // For standard error: a FILE= line with a space beside its comma (misread), or a line that
  // looks like a FILE= line and is not read as one (a space or tab before "=", a byte-order
  // mark, a tab in front).
  std::optional<std::string> warning;
};
CdromLine ReadCdromLine(std::string_view config_name, int number, const Line& line);

// Why the build does not read a FILE= line: an error code, 0 for a line it reads, and for
// error 213 the reason, for standard error.
struct FileLineRefusal {
  std::int16_t code = 0;
  std::string reason;
  // For a line that is read, the DIR file's size as the check found it (0 when it is missing):
  // an empty one lists nothing and need not be opened.
  std::uint64_t dir_file_size = 0;
};

// The refusal of `file_line`, checked in this order: no listing or no DIR file (202; without
// both the line would read the console or empty the listing itself); a DIR file longer than a
// record holds (208; the entries would go to a file nobody named); a DIR file that cannot be
// written (213, see DirFileProblem); one of veldan's own files as DIR file (209; entries would
// go into the database or the log). A failing status query is the I/O failure stop.
FileLineRefusal RefuseFileLine(FileSystem& fs, const FileLine& file_line);

// Why a move run could not append to the DIR file `name`, or "" when it can (as far as the
// names on the way tell): a control character (below 32) in the name, a directory of the name
// that does not exist or is no directory, or the name itself being something other than an
// ordinary file (a directory, a FIFO, a device; a symbolic link counts as what it leads to).
// A missing file in an existing directory can be written: the move run creates it. An empty
// name (entries to standard output) can be written. A failing status query is the I/O failure
// stop. With `size`, the file's size goes there (0 for any other kind, or none).
std::string DirFileProblem(FileSystem& fs, const std::string& name, std::uint64_t* size = nullptr);

}  // namespace veldan
