// The same-file query of the machine's file system (NameLookup::FindSameFile): which of a list of
// names reaches the same file as a name, by device and inode, or by the file creating each would
// make. Every failed status query is a failure of the call.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/machine_path.h"
#include "support/name_lookup.h"
#include "support/os_error.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

using FileId = NameLookup::FileId;
using LookedUp = NameLookup::LookedUp;

// The system would read such a name only up to its NUL: a different, shorter name.
bool ReachesNoFile(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

bool SameId(const FileId& a, const FileId& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// What `path` reaches into `id`; a status query that fails for a reason other than "does not
// exist" answers its failure code.
int IdOf(const std::string& path, FileId* id) {
  struct stat info {};
  id->exists = stat(path.c_str(), &info) == 0;
  if (!id->exists)
    return IsMissing(errno) ? 0 : MapError(errno, Direction::kRead);
  id->device = static_cast<std::uint64_t>(info.st_dev);
  id->inode = static_cast<std::uint64_t>(info.st_ino);
  return 0;
}

// The path that opening `path` with O_CREAT would create into `created`: `path` itself, or the
// end of the chain of symbolic links that leads from it to nowhere.
int CreatedThrough(std::string path, std::string* created) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 && !IsMissing(errno))
      return MapError(errno, Direction::kRead);
    *created = path;
    if (!S_ISLNK(info.st_mode))
      return 0;
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
      return IsMissing(errno) ? 0 : MapError(errno, Direction::kRead);
    target.resize(static_cast<std::size_t>(length));
    if (target.empty())
      return 0;
    if (target[0] != '/')
      target.insert(0, ParentOf(path) + "/");
    path = target;
  }
  *created = path;
  return 0;
}

int CreatedPath(LookedUp* name, const std::string** path) {
  if (!name->created) {
    std::string created;
    if (const int code = CreatedThrough(name->path, &created))
      return code;
    name->created = created;
  }
  *path = &*name->created;
  return 0;
}

int DirectoryOfCreated(LookedUp* name, FileId* directory) {
  if (!name->directory) {
    const std::string* created = nullptr;
    FileId id;
    if (const int code = CreatedPath(name, &created))
      return code;
    if (const int code = IdOf(ParentOf(*created), &id))
      return code;
    name->directory = id;
  }
  *directory = *name->directory;
  return 0;
}

// Whether `a` and `b` reach the same file into `same` (see FileSystem::FindSameFile).
int CompareLookedUp(LookedUp* a, LookedUp* b, bool* same) {
  *same = false;
  if (a->file.exists || b->file.exists) {
    *same = SameId(a->file, b->file);
    return 0;
  }
  // Neither exists yet: the same file once created, when the directories are one and the last
  // parts match as the lookup matches them. A symbolic link that leads nowhere creates the
  // file at its end. The directories are asked only for names that can still match.
  const std::string* created_a = nullptr;
  const std::string* created_b = nullptr;
  if (const int code = CreatedPath(a, &created_a))
    return code;
  if (const int code = CreatedPath(b, &created_b))
    return code;
  if (!SameIgnoringAsciiCase(LastPartOf(*created_a), LastPartOf(*created_b)))
    return 0;
  FileId directory_a;
  FileId directory_b;
  if (const int code = DirectoryOfCreated(a, &directory_a))
    return code;
  if (!directory_a.exists)
    return 0;
  if (const int code = DirectoryOfCreated(b, &directory_b))
    return code;
  *same = SameId(directory_a, directory_b);
  return 0;
}

}  // namespace

int NameLookup::LookUp(const std::string& name, LookedUp* looked_up) {
  if (const int code = Resolve(name, &looked_up->path))
    return code;
  return IdOf(looked_up->path, &looked_up->file);
}

int NameLookup::LookUpOther(const std::string& name, LookedUp** looked_up) {
  const auto known = others_.find(name);
  if (known != others_.end()) {
    *looked_up = &known->second;
    return 0;
  }
  LookedUp fresh;
  if (const int code = LookUp(name, &fresh))
    return code;
  *looked_up = &others_.emplace(name, std::move(fresh)).first->second;
  return 0;
}

int NameLookup::FindSameFile(const std::string& name, const std::vector<std::string>& others,
                             std::size_t* found) {
  *found = others.size();
  if (ReachesNoFile(name))
    return 0;
  LookedUp looked_up;
  if (const int code = LookUp(name, &looked_up))
    return code;
  for (std::size_t i = 0; i < others.size(); ++i) {
    LookedUp* other = nullptr;
    bool same = false;
    if (ReachesNoFile(others[i]))
      continue;
    if (const int code = LookUpOther(others[i], &other))
      return code;
    if (const int code = CompareLookedUp(&looked_up, other, &same))
      return code;
    if (same) {
      *found = i;
      return 0;
    }
  }
  return 0;
}

}  // namespace veldan
