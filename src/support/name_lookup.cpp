// The case-blind lookup and its index. A failed directory read or status query is a failure of
// the call, never "not found": only ENOENT and ENOTDIR mean that a name does not exist.
#include "support/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "support/machine_path.h"
#include "support/os_error.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

// A directory changed less than one tick of its file system's clock before it was read may change
// again with the same modification time, so an unchanged time does not show that nothing changed:
// such an index is read again at its next use. A time with a fraction of a second comes from a
// clock that ticks at least every few milliseconds (the kernel's coarse clock); one without is
// taken for a clock of two-second ticks (the coarsest there is).
constexpr std::int64_t kFineTickNanoseconds = 20'000'000;
constexpr std::int64_t kCoarseTickNanoseconds = 2'000'000'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// A part with at most this many ASCII letters is looked for in a changed directory by a status
// query of each way of writing it (16 at most) instead of a read of the whole directory: the
// same answer, since only names that differ from it in the case of those letters fold alike.
constexpr int kMostProbedLetters = 4;
// A directory read again gets room for the names it had and a few more at once.
constexpr std::size_t kReadRoom = 256;

int LettersIn(const std::string& part) {
  int letters = 0;
  for (const char c : part) letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letters;
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty())
    return part;
  if (directory.back() == '/')
    return directory + part;
  return directory + "/" + part;
}

// Join into `*path`, whose room is kept from one use to the next.
void JoinInto(std::string* path, const std::string& directory, std::string_view part) {
  path->assign(directory);
  if (!directory.empty() && directory.back() != '/')
    path->push_back('/');
  path->append(part);
}

// The directory part of a path as Resolve joins it ("" for the current directory).
std::string DirectoryKeyOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

const char* DirectoryPath(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

bool Settled(std::int64_t seconds, std::int64_t nanoseconds) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    return false;
  const std::int64_t tick = nanoseconds != 0 ? kFineTickNanoseconds : kCoarseTickNanoseconds;
  const std::int64_t since =
      (static_cast<std::int64_t>(now.tv_sec) - seconds) * kNanosecondsPerSecond +
      (static_cast<std::int64_t>(now.tv_nsec) - nanoseconds);
  return since >= tick;
}

}  // namespace

int NameLookup::Read(const std::string& directory, Index** index) {
  ++directory_reads_;
  *index = nullptr;
  std::string names;  // each followed by a NUL, for NameIndex::Assign
  if (const auto known = indexes_.find(directory); known != indexes_.end()) {
    names.reserve(known->second.names.bytes() + kReadRoom);
    indexes_.erase(known);
  }
  DIR* dir = opendir(DirectoryPath(directory));
  if (dir == nullptr)
    return IsMissing(errno) ? 0 : MapError(errno, Direction::kRead);
  Index read;
  struct stat info {};
  int error = fstat(dirfd(dir), &info) == 0 ? 0 : errno;
  read.stamp = {static_cast<std::int64_t>(info.st_mtim.tv_sec),
                static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  read.settled = Settled(read.stamp.seconds, read.stamp.nanoseconds);
  std::size_t count = 0;
  while (error == 0) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    names.append(name, std::strlen(name) + 1);  // with its NUL
    ++count;
  }
  closedir(dir);
  if (error != 0)
    return MapError(error, Direction::kRead);
  read.names.Assign(std::move(names), count);
  *index = &indexes_.emplace(directory, std::move(read)).first->second;
  return 0;
}

int NameLookup::Unchanged(const std::string& directory, const Index& index, bool* unchanged) {
  *unchanged = false;
  if (!index.settled)
    return 0;
  struct stat info {};
  if (stat(DirectoryPath(directory), &info) != 0)
    return IsMissing(errno) ? 0 : MapError(errno, Direction::kRead);
  const Stamp now = {static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  *unchanged = now == index.stamp;
  return 0;
}

// The first in sorted order of the entries of `directory` whose names fold like `part`, by a
// status query of each way of writing its letters, into `found` (empty when none exists).
int NameLookup::ProbeCases(const std::string& directory, const std::string& part,
                           std::string* found) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      letters.push_back(i);
  }
  found->clear();
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string variant = part;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[letters[bit]];
      c = (mask >> bit) & 1u ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
    }
    struct stat info {};
    if (lstat(Join(directory, variant).c_str(), &info) != 0) {
      if (!IsMissing(errno))
        return MapError(errno, Direction::kRead);
      continue;
    }
    if (found->empty() || variant < *found)
      *found = variant;
  }
  return 0;
}

// The entry of `directory` whose name equals `part` without regard to case, joined to
// `directory`, into `*path`, and `*matched` true: the first in sorted order when there are
// several; `*path` is left as it is when there is none or the directory does not exist. A match
// from the kept index is used once a status query shows it is still there; one that has gone, or no
// match where the directory has changed since it was read, has the directory read again, or, for a
// part of few letters, each way of writing it asked. A status query that fails otherwise is a
// failure.
int NameLookup::MatchIgnoringCase(const std::string& directory, const std::string& part,
                                  std::string* path, bool* matched) {
  *matched = false;
  const auto known = indexes_.find(directory);
  if (known != indexes_.end()) {
    const std::string_view match = known->second.names.FirstMatch(part);
    bool unchanged = false;
    struct stat info {};
    if (!match.empty()) {
      JoinInto(&candidate_, directory, match);
      if (lstat(candidate_.c_str(), &info) == 0) {
        path->swap(candidate_);
        *matched = true;
        return 0;
      }
      if (!IsMissing(errno))
        return MapError(errno, Direction::kRead);
    }
    if (const int code = match.empty() ? Unchanged(directory, known->second, &unchanged) : 0)
      return code;
    if (unchanged)
      return 0;
    // The index stays as it is, no longer telling every change: every later use asks again.
    if (LettersIn(part) <= kMostProbedLetters) {
      known->second.names.Remove(match);
      std::string found;
      if (const int code = ProbeCases(directory, part, &found))
        return code;
      if (!found.empty()) {
        known->second.names.Add(found);
        JoinInto(path, directory, found);
        *matched = true;
      }
      return 0;
    }
  }
  Index* index = nullptr;
  if (const int code = Read(directory, &index))
    return code;
  if (index == nullptr)
    return 0;
  if (const std::string_view match = index->names.FirstMatch(part); !match.empty()) {
    JoinInto(path, directory, match);
    *matched = true;
  }
  return 0;
}

// `*next` is `part` joined to `directory`. When no entry of that name exists, the entry that
// matches it without regard to case takes its place; when none does, `*matching` ends. A part
// on the way that is no directory leaves the rest as written, for the call to answer "path not
// found".
int NameLookup::MatchPart(const std::string& directory, const std::string& part, std::string* next,
                          bool* matching) {
  struct stat info {};
  if (lstat(next->c_str(), &info) == 0)
    return 0;
  const int error = errno;
  if (!IsMissing(error))
    return MapError(error, Direction::kRead);
  bool matched = false;
  if (error == ENOENT) {
    if (const int code = MatchIgnoringCase(directory, part, next, &matched))
      return code;
  }
  if (!matched)
    *matching = false;  // the rest does not exist yet: used as written
  return 0;
}

// The path is built in one string, part after part, each part matched where it stands.
int NameLookup::Resolve(const std::string& name, std::string* resolved_path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  std::string resolved;
  resolved.reserve(name.size() + 1);
  if (!name.empty() && separator(name.front()))
    resolved = "/";
  bool matching = true;
  std::string directory;
  std::string part;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = start;
    while (end < name.size() && !separator(name[end])) ++end;
    part.assign(name, start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    const bool dots = part[0] == '.' && (part.size() == 1 || (part.size() == 2 && part[1] == '.'));
    const bool match = matching && !dots;
    if (match)
      directory = resolved;
    if (!resolved.empty() && resolved.back() != '/')
      resolved += '/';
    resolved += part;
    if (match) {
      if (const int code = MatchPart(directory, part, &resolved, &matching))
        return code;
    }
  }
  if (!name.empty() && separator(name.back()))
    resolved += '/';
  *resolved_path = std::move(resolved);
  return 0;
}

void NameLookup::Made(const std::string& path) {
  others_.clear();
  const auto known = indexes_.find(DirectoryKeyOf(path));
  if (known != indexes_.end())
    known->second.names.Add(LastPartOf(path));
}

void NameLookup::Removed(const std::string& path) {
  others_.clear();
  const auto known = indexes_.find(DirectoryKeyOf(path));
  if (known != indexes_.end())
    known->second.names.Remove(LastPartOf(path));
}

}  // namespace veldan
