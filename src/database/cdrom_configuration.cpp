// The CD-ROM configuration's lines.
#include "database/cdrom_configuration.h"

#include <utility>

#include "database/records.h"
#include "support/error_reporter.h"
#include "support/io_failure.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// The listing and DIR file of a normalised line that starts with the key.
FileLine SplitFileLine(Line line) {
  // Positions in a Line count from 1. "FILE=A.LST,B.DIR" becomes "A.LST,B.DIR" with the comma at
  // 6: Copy(1, 5) gives "A.LST" and CopyFrom(7) gives "B.DIR". Find answers 0 without a comma,
  // which leaves the listing empty and makes CopyFrom(1) take the whole rest.
  line.Delete(1, static_cast<int>(kFileKey.size()));
  const int comma = line.Find(",");
  return {line.Copy(1, comma - 1), line.CopyFrom(comma + 1)};
}

// A space right before or after the comma is read as part of a path, which is rarely meant.
bool SpaceBesideComma(const Line& normal) {
  const int comma = normal.Find(",");
  if (comma == 0)
    return false;
  // The key is still in front here, so the comma is at position 6 or later and there is always a
  // character before it. Only the one after it can be missing, when the comma ends the line.
  const auto at = static_cast<std::size_t>(comma);
  return normal.CharAt(at - 1) == ' ' || (at < normal.size() && normal.CharAt(at + 1) == ' ');
}

EntryStatus StatusOf(FileSystem& fs, const std::string& name) {
  EntryStatus status;
  // A missing file is no failure here: it comes back as EntryKind::kNone, which DirFileProblem
  // relies on.
  if (const int code = fs.Status(name, &status))
    ThrowIoFailure(code, FileRole::kDirFile, Operation::kLookUp, name);
  return status;
}

}  // namespace

CdromLine ReadCdromLine(std::string_view config_name, int number, const Line& line) {
  CdromLine read;
  // The line as written is kept beside the normalised copy: the warnings quote it, and
  // FindUnreadKey looks at it.
  Line normal = line;
  NormalizeLine(normal);
  if (normal.StartsWith(kFileKey)) {
    read.file_line = SplitFileLine(normal);
    if (SpaceBesideComma(normal)) {
      read.warning =
          Warning(config_name, number,
                  "a space beside the comma of " + Quoted(line.view()) +
                      ": the listing is read as " + Quoted(read.file_line->listing.view()) +
                      " and the DIR file as " + Quoted(read.file_line->dir_file.view()));
    }
    return read;
  }
  // The key is passed without its "=", so that a line with a space or tab before the "=" can still
  // be recognised.
  const std::optional<UnreadKey> unread =
      FindUnreadKey(line, {kFileKey.substr(0, kFileKey.size() - 1)});
  if (unread && !unread->reason.empty()) {
    read.warning =
        Warning(config_name, number,
                "\"" + unread->shown + "\" is not read as a FILE= line: " + unread->reason);
  }
  return read;
}

FileLineRefusal RefuseFileLine(FileSystem& fs, const FileLine& file_line) {
  // This has to come first, because DirFileProblem accepts an empty name.
  if (file_line.listing.empty() || file_line.dir_file.empty())
    return {kErrorIncompleteFileLine, {}};
  if (file_line.dir_file.size() > decltype(FileRecord::DirFile)::kCapacity)
    return {kErrorDirFileTooLong, {}};
  const std::string dir_file = file_line.dir_file.str();
  FileLineRefusal read;
  // The size goes into `read`, which is returned only when no check refuses the line; a refusal is
  // a new value with size 0.
  if (std::string problem = DirFileProblem(fs, dir_file, &read.dir_file_size); !problem.empty())
    return {kErrorDirFileNotWritable, std::move(problem)};
  if (IsOwnFile(fs, dir_file, FileRole::kDirFile))
    return {kErrorDirFileIsOwnFile, {}};
  return read;
}

std::string DirFileProblem(FileSystem& fs, const std::string& name, std::uint64_t* size) {
  // Set before the first return, so that an empty name or one with a control character also leaves
  // 0.
  if (size != nullptr)
    *size = 0;
  if (name.empty())
    return {};
  for (const char c : name) {
    // Where char is signed, a character from 0x80 up would be negative and pass for a control
    // character without the cast.
    if (static_cast<unsigned char>(c) < 0x20)
      return "its name holds the control character " + Shown(std::string(1, c));
  }
  // A DIR file that exists lies in a directory: only a missing one has its directory asked.
  const EntryStatus status = StatusOf(fs, name);
  const EntryKind kind = status.kind;
  if (size != nullptr)
    *size = status.size;
  const std::string directory = DirectoryPartOf(name);
  // A name without a directory part has no directory to ask about.
  if (kind == EntryKind::kNone && !directory.empty()) {
    const EntryKind holder = StatusOf(fs, directory).kind;
    if (holder == EntryKind::kNone)
      return "its directory " + directory + " does not exist";
    if (holder != EntryKind::kDirectory)
      return directory + " is not a directory";
  }
  switch (kind) {
    // A missing file gets this far only if its directory exists or the name has none.
    case EntryKind::kNone:
    case EntryKind::kFile: return {};
    case EntryKind::kDirectory: return "it is a directory";
    case EntryKind::kOther: break;
  }
  return "it is not an ordinary file";
}

}  // namespace veldan
