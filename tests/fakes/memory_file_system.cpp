// The in-memory file system.
#include "fakes/memory_file_system.h"

#include <algorithm>

#include "support/text_helpers.h"

namespace veldan {
namespace {

// The tree is kept in maps: a path leads to an inode number, the number to the file's bytes, and a
// handle to the same number, so a renamed or removed file stays reachable through the handles open
// on it. Each inode holds what the program sees beside what was last synced, and the entries are
// held twice in the same way. Program writes change the first copy, Sync and SyncDirectory bring
// the second up to it, and Crash rebuilds the first from the second with some variation. Names
// pass through Resolve to become stored paths before the maps are asked.
constexpr std::uint64_t kSector = 512;

std::string Lower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

// Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path comes back.
std::string LastPart(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// As on the machine: the system would read a name with a NUL only up to it, and an empty name
// is no file (while "." is the current directory).
bool ReachesNoFile(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

// The machine's answers to a write (EBADF) and to a cut (EINVAL) on a handle opened for reading.
constexpr int kNotOpenForWriting = 5;
constexpr int kNotOpenForCutting = 101;
// The machine's mode of a directory made with the usual umask.
constexpr unsigned kDirectoryMode = 0755;

}  // namespace

std::string MemoryFileSystem::Normal(const std::string& name) {
  std::string path = name;
  // Backslashes are turned first, so that a leading ".\" is taken off below just as "./" is.
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

// Splits at each slash and keeps the parts on a stack: "a\b\..\.\C" becomes "a/C". Empty parts are
// dropped, so "/x", "x/" and "x" are one path, and a ".." at the top stays at the top. The current
// directory comes out as the empty string.
std::string MemoryFileSystem::Canonical(const std::string& name) {
  std::vector<std::string> parts;
  const std::string path = Normal(name);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

// The parent of "a/b" is "a"; the parent of "a" is the empty path, which DirectoryExists takes as
// the current directory.
std::string MemoryFileSystem::ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Walks the canonical name from the left, `resolved` holding the stored spelling found so far.
// With "cd/x.zip" stored, "CD\X.ZIP" first gives "cd", then "cd/x.zip". A missing entry is no
// failure here: the path is still filled in, and the caller finds that nothing is stored under it.
int MemoryFileSystem::Resolve(const std::string& name, std::string* path) const {
  const std::string canonical = Canonical(name);
  std::string resolved;
  bool matching = true;
  for (std::size_t start = 0; start < canonical.size();) {
    const std::size_t end = std::min(canonical.find('/', start), canonical.size());
    const std::string part = canonical.substr(start, end - start);
    start = end + 1;
    std::string next = resolved;
    if (!next.empty())
      next += '/';
    next += part;
    // The exact spelling is tried first and needs no listing, so a file in an unreadable directory
    // is still reached when its name is written as stored. Once a part has no match, `matching`
    // stays false and the rest is added as written.
    if (matching && !Exists(next)) {
      matching = false;
      if (DirectoryExists(resolved)) {
        if (unreadable_.count(resolved) > 0)
          return 5;
        std::string found;
        // Files and directories are stored apart, so both are searched and the smallest spelling
        // wins wherever it is: asked for "ab" with "AB" and "Ab" stored, it takes "AB".
        auto consider = [&](const std::string& candidate) {
          if (ParentOf(candidate) == resolved && Lower(LastPart(candidate)) == Lower(part) &&
              (found.empty() || candidate < found)) {
            found = candidate;
          }
        };
        for (const auto& entry : entries_) consider(entry.first);
        for (const std::string& directory : directories_) consider(directory);
        if (!found.empty()) {
          next = found;
          matching = true;
        }
      }
    }
    resolved = next;
  }
  *path = resolved;
  return 0;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  return entries_.count(path) > 0 || DirectoryExists(path);
}

bool MemoryFileSystem::DirectoryExists(const std::string& path) const {
  return path.empty() || directories_.count(path) > 0;
}

// The range is half open: bytes 500 to 1030 mark sectors 0, 1 and 2, as sector 2 starts at 1024.
void MemoryFileSystem::MarkDirty(Inode& inode, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t sector = from / kSector; sector * kSector < to; ++sector) {
    inode.dirty.insert(sector);
  }
}

// Tells a missing name in an existing directory (2) from a missing directory (3).
int MemoryFileSystem::MissingCode(const std::string& path) const {
  return DirectoryExists(ParentOf(path)) ? 2 : 3;
}

// Inodes are never erased and their numbers never used again, so an old handle cannot come to mean
// another file.
int MemoryFileSystem::NewInode() {
  inodes_[next_inode_] = Inode{};
  return next_inode_++;
}

// Adds the directory and every one above it: "a/b" stores "a/b" and "a". The spelling is taken as
// written, without Resolve, so a test can set up names that differ only in case.
void MemoryFileSystem::AddDirectory(const std::string& name) {
  std::string path = Canonical(name);
  while (!path.empty()) {
    directories_.insert(path);
    path = ParentOf(path);
  }
}

void MemoryFileSystem::SetFile(const std::string& name, const std::string& content) {
  const std::string path = Canonical(name);
  AddDirectory(ParentOf(path));
  auto found = entries_.find(path);
  // An existing file keeps its inode, so handles already open on it see the new content.
  const int inode = found != entries_.end() ? found->second : NewInode();
  inodes_[inode].data = content;
  inodes_[inode].durable = content;
  inodes_[inode].dirty.clear();
  entries_[path] = inode;
  durable_entries_[path] = inode;
}

// Answers -1 for a missing file, for a directory and for a failed lookup alike.
int MemoryFileSystem::InodeOf(const std::string& name) const {
  std::string path;
  if (Resolve(name, &path) != 0)
    return -1;
  auto found = entries_.find(path);
  return found == entries_.end() ? -1 : found->second;
}

bool MemoryFileSystem::HasFile(const std::string& name) const { return InodeOf(name) >= 0; }

// An empty answer may mean an empty file or none; HasFile tells them apart.
std::string MemoryFileSystem::File(const std::string& name) const {
  const int inode = InodeOf(name);
  return inode < 0 ? std::string() : inodes_.at(inode).data;
}

std::vector<std::string> MemoryFileSystem::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

// The file must exist: for -1, at() throws std::out_of_range. The same holds for SetPermissions.
unsigned MemoryFileSystem::Permissions(const std::string& name) const {
  return inodes_.at(InodeOf(name)).mode;
}

void MemoryFileSystem::SetPermissions(const std::string& name, unsigned mode) {
  inodes_.at(InodeOf(name)).mode = mode;
}

void MemoryFileSystem::SetDirectoryReadable(const std::string& name, bool readable) {
  if (readable) {
    unreadable_.erase(Canonical(name));
  } else {
    unreadable_.insert(Canonical(name));
  }
}

// Starts from the synced bytes, picks the old or new length, then lets each dirty sector survive
// by a coin toss. Say 600 bytes were synced and the file grew to 1100, with sectors 1 and 2 dirty:
// at the new length, if only sector 1 survives, bytes 512 to 1023 are new and 1024 to 1099 are
// zero.
void MemoryFileSystem::CrashSectors(Inode& inode, std::mt19937& random) {
  const std::string& seen = inode.data;
  std::string kept = inode.durable;
  const std::size_t length = random() % 2 == 0 ? seen.size() : kept.size();
  kept.resize(length, '\0');
  for (const std::uint64_t sector : inode.dirty) {
    if (random() % 2 == 0)
      continue;
    const auto from = static_cast<std::size_t>(sector * kSector);
    // With the old length chosen, a sector may begin past the end; `to` is then below `from` and
    // the loop copies nothing.
    const std::size_t to = std::min(from + static_cast<std::size_t>(kSector), length);
    // Past the visible end (a cut not yet durable) the sector keeps its durable bytes: a cut
    // writes no data.
    for (std::size_t i = from; i < std::min(to, seen.size()); ++i) kept[i] = seen[i];
  }
  inode.data = kept;
}

// The same seed on the same state gives the same outcome, since the inodes and their sectors are
// visited in sorted order.
void MemoryFileSystem::Crash(CrashKind kind, std::uint32_t seed) {
  std::mt19937 random(seed);
  handles_.clear();
  locked_ = false;
  file_locks_.clear();
  // Entries go back separately from bytes: a file created and synced is still lost if its
  // directory was not, and a removed one returns.
  entries_ = durable_entries_;
  for (auto& [number, inode] : inodes_) {
    if (kind == CrashKind::kSectorSubset && inode.data != inode.durable) {
      CrashSectors(inode, random);
    } else {
      const std::string& seen = inode.data;
      std::string kept = inode.durable;
      // Only a file that still begins with its synced bytes counts as appended to; under
      // kTornAppend, one rewritten in place goes back to those bytes.
      const bool appended = seen.size() > kept.size() && seen.compare(0, kept.size(), kept) == 0;
      if (kind == CrashKind::kTornAppend && appended) {
        const std::size_t extra = seen.size() - kept.size();
        // The remainder runs from 0 to `extra`, so none or all of the tail may survive: 10 synced
        // bytes grown to 14 leave 10 to 14.
        kept = seen.substr(0, kept.size() + random() % (extra + 1));
      } else if (kind == CrashKind::kZeroFilledTail && seen.size() > kept.size()) {
        kept.resize(seen.size(), '\0');
      }
      inode.data = kept;
    }
    // What survived is now what the disk holds, so a second crash starts from it.
    inode.durable = inode.data;
    inode.dirty.clear();
  }
}

// Finds or makes the inode first and hands out a handle only at the end, so a failed open leaves
// `*handle` as it was.
int MemoryFileSystem::Open(const std::string& name, OpenMode mode, FileHandle* handle) {
  if (ReachesNoFile(name))
    return 2;
  std::string path;
  if (const int code = Resolve(name, &path))
    return code;
  if (DirectoryExists(path))
    return mode == OpenMode::kRead ? kNotRegularFile : 5;
  auto found = entries_.find(path);
  const bool exists = found != entries_.end();
  int inode = exists ? found->second : -1;
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadWrite:
      if (!exists)
        return MissingCode(path);
      break;
    case OpenMode::kCreateNew:
      if (exists)
        return 5;
      [[fallthrough]];
    case OpenMode::kCreate:
    case OpenMode::kOpenOrCreate:
    case OpenMode::kAppend:
      if (!DirectoryExists(ParentOf(path)))
        return 3;
      if (!exists) {
        inode = NewInode();
        // The entry is only in the visible map; until SyncDirectory copies it, a crash removes the
        // file.
        entries_[path] = inode;
      } else if (mode == OpenMode::kCreate) {
        // The sectors must be marked while the old size is still known. The synced bytes stay, so
        // a crash before the next Sync can bring the old content back.
        MarkDirty(inodes_[inode], 0, inodes_[inode].data.size());
        inodes_[inode].data.clear();
      }
      break;
  }
  *handle = next_handle_++;
  handles_[*handle] = OpenFile{inode, mode != OpenMode::kRead, mode == OpenMode::kAppend};
  return 0;
}

int MemoryFileSystem::OpenStandardInput(FileHandle* handle) {
  *handle = next_handle_++;
  // Inode -1 makes Read take its bytes from `stdin_`; calls that need a real file test for it.
  handles_[*handle] = OpenFile{-1, false};
  return 0;
}

int MemoryFileSystem::Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t* got) {
  auto found = handles_.find(handle);
  if (found == handles_.end())
    return 6;
  const std::string& data = found->second.inode < 0 ? stdin_ : inodes_[found->second.inode].data;
  // An offset past the end is brought back to it, so such a read succeeds with 0 bytes. Of 5
  // bytes, a read of 10 at offset 3 gets 2.
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, data.size()));
  *got = std::min(size, data.size() - start);
  std::copy_n(data.data() + start, *got, buffer);
  return 0;
}

int MemoryFileSystem::Write(FileHandle handle, std::uint64_t offset, const char* data,
                            std::size_t size) {
  auto found = handles_.find(handle);
  if (found == handles_.end())
    return 6;
  if (!found->second.writable)
    return kNotOpenForWriting;
  Inode& inode = inodes_[found->second.inode];
  std::string& content = inode.data;
  // In append mode the caller's offset is ignored and the data goes to the current end.
  if (found->second.append)
    offset = content.size();
  const auto end = static_cast<std::size_t>(offset) + size;
  // A write past the end fills the gap with zeros: 2 bytes written at offset 6 of a 3-byte file
  // make it 8 bytes long.
  if (content.size() < end)
    content.resize(end, '\0');
  std::copy_n(data, size, content.begin() + static_cast<std::ptrdiff_t>(offset));
  MarkDirty(inode, offset, end);
  return 0;
}

int MemoryFileSystem::Append(FileHandle handle, const char* data, std::size_t size,
                             AppendedRange* range) {
  *range = {};
  auto found = handles_.find(handle);
  if (found == handles_.end() || !found->second.append)
    return 105;
  Inode& inode = inodes_[found->second.inode];
  // The range is taken around the append, its end exclusive: 20 bytes added to a file of 100 give
  // 100 and 120.
  range->start = inode.data.size();
  inode.data.append(data, size);
  range->end = inode.data.size();
  MarkDirty(inode, range->start, range->end);
  return 0;
}

int MemoryFileSystem::Size(FileHandle handle, std::uint64_t* size) {
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  *size = inodes_[found->second.inode].data.size();
  return 0;
}

int MemoryFileSystem::Truncate(FileHandle handle, std::uint64_t size) {
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  if (!found->second.writable)
    return kNotOpenForCutting;
  Inode& inode = inodes_[found->second.inode];
  // Covers what lies between the old and new sizes, whether the file shrinks or grows, and so must
  // come before the resize. A cut from 1500 to 600 marks sectors 1 and 2.
  MarkDirty(inode, std::min<std::uint64_t>(size, inode.data.size()),
            std::max<std::uint64_t>(size, inode.data.size()));
  inode.data.resize(static_cast<std::size_t>(size));
  return 0;
}

// Makes the bytes durable but not the name; a new or renamed file also needs SyncDirectory.
int MemoryFileSystem::Sync(FileHandle handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  Inode& inode = inodes_[found->second.inode];
  inode.durable = inode.data;
  inode.dirty.clear();
  return 0;
}

int MemoryFileSystem::Close(FileHandle handle) {
  // Closing drops whatever file locks the handle holds, which would otherwise block later handles.
  for (auto it = file_locks_.begin(); it != file_locks_.end();) {
    it = it->second == handle ? file_locks_.erase(it) : std::next(it);
  }
  return handles_.erase(handle) == 1 ? 0 : 6;
}

int MemoryFileSystem::Remove(const std::string& name) {
  if (ReachesNoFile(name))
    return 2;
  std::string path;
  if (const int code = Resolve(name, &path))
    return code;
  if (DirectoryExists(path))
    return 5;
  // Only the visible entry goes: open handles keep the inode, and a crash brings the name back
  // unless its directory was synced.
  if (entries_.erase(path) == 0)
    return MissingCode(path);
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  if (ReachesNoFile(from) || ReachesNoFile(to))
    return 2;
  std::string source;
  std::string target;
  if (const int code = Resolve(from, &source))
    return code;
  if (const int code = Resolve(to, &target))
    return code;
  auto found = entries_.find(source);
  if (found == entries_.end())
    return MissingCode(source);
  // The machine maps a missing target directory as it maps the source's name.
  if (!DirectoryExists(ParentOf(target)))
    return MissingCode(source);
  if (DirectoryExists(target))
    return 5;
  const int inode = found->second;
  // Erasing before setting matters when both names resolve to one path: the other way round, the
  // file would vanish. An existing target entry is simply pointed at the new inode.
  entries_.erase(found);
  entries_[target] = inode;
  return 0;
}

int MemoryFileSystem::SyncDirectory(const std::string& name) {
  if (name.find('\0') != std::string::npos)
    return 2;
  // As on the machine, only the directory part is looked up.
  const std::string written = DirectoryPartOf(name);
  // Left empty when the name has no directory part, which means the current directory.
  std::string directory;
  if (!written.empty()) {
    if (const int code = Resolve(written, &directory))
      return code;
  }
  if (!DirectoryExists(directory))
    return 3;
  if (unreadable_.count(directory) > 0)
    return kDirectoryNotReadable;
  if (directory_sync_unsupported_)
    return kDirectorySyncUnsupported;
  // Takes in direct children only; entries further down need a sync of their own directory.
  auto in_directory = [&](const std::string& entry) { return ParentOf(entry) == directory; };
  // Dropping the old entries and then copying the visible ones makes removals as durable as
  // additions. After a rename from "a/x" to "b/x" with only "b" synced, a crash leaves both names
  // on one inode.
  for (auto it = durable_entries_.begin(); it != durable_entries_.end();) {
    it = in_directory(it->first) ? durable_entries_.erase(it) : std::next(it);
  }
  for (const auto& entry : entries_) {
    if (in_directory(entry.first))
      durable_entries_.insert(entry);
  }
  return 0;
}

int MemoryFileSystem::CopyPermissions(const std::string& model, FileHandle handle) {
  if (ReachesNoFile(model))
    return 2;
  std::string path;
  if (const int code = Resolve(model, &path))
    return code;
  auto model_entry = entries_.find(path);
  auto found = handles_.find(handle);
  // The machine's status query of a missing model answers 2, whatever holds it.
  if (model_entry == entries_.end() && !DirectoryExists(path))
    return 2;
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  inodes_[found->second.inode].mode =
      model_entry == entries_.end() ? kDirectoryMode : inodes_[model_entry->second].mode;
  return 0;
}

// A missing entry is not a failure: the answer is 0 and `*status` stays cleared. Only a failed
// lookup gives a code.
int MemoryFileSystem::Status(const std::string& name, EntryStatus* status) {
  *status = {};
  if (ReachesNoFile(name))
    return 0;
  std::string path;
  if (const int code = Resolve(name, &path))
    return code;
  if (DirectoryExists(path)) {
    status->kind = EntryKind::kDirectory;
  } else if (const auto entry = entries_.find(path); entry != entries_.end()) {
    *status = {EntryKind::kFile, inodes_[entry->second].data.size()};
  }
  return 0;
}

int MemoryFileSystem::FindSameFile(const std::string& name, const std::vector<std::string>& others,
                                   std::size_t* found) {
  *found = others.size();
  if (ReachesNoFile(name))
    return 0;
  std::string path;
  if (const int code = Resolve(name, &path))
    return code;
  // The list is looked up in order and left at the first match, so a lookup that would fail
  // further on does not matter then.
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (ReachesNoFile(others[i]))
      continue;
    std::string other_path;
    if (const int code = Resolve(others[i], &other_path))
      return code;
    if (IsSameFile(path, other_path)) {
      *found = i;
      return 0;
    }
  }
  return 0;
}

// Files are the same when their inode numbers agree, whatever their paths; directories have no
// inode and are compared by path. If just one of the two exists, they differ.
bool MemoryFileSystem::IsSameFile(const std::string& path_a, const std::string& path_b) const {
  const bool exists_a = Exists(path_a);
  const bool exists_b = Exists(path_b);
  if (exists_a || exists_b) {
    const auto found_a = entries_.find(path_a);
    const auto found_b = entries_.find(path_b);
    return exists_a && exists_b &&
           (found_a != entries_.end() && found_b != entries_.end()
                ? found_a->second == found_b->second
                : path_a == path_b);
  }
  // Neither exists: the same file once created, as the lookup would match the last parts.
  return DirectoryExists(ParentOf(path_a)) && ParentOf(path_a) == ParentOf(path_b) &&
         Lower(LastPart(path_a)) == Lower(LastPart(path_b));
}

// The lock is a single flag for the whole file system. Its handle is not entered in `handles_`, so
// open_handles() does not count it and Unlock, not Close, releases it.
int MemoryFileSystem::LockWorkDirectory(FileHandle* handle) {
  if (locked_ || locked_elsewhere_)
    return kLockViolation;
  locked_ = true;
  *handle = next_handle_++;
  return 0;
}

void MemoryFileSystem::Unlock(FileHandle) { locked_ = false; }

int MemoryFileSystem::LockFile(FileHandle handle) {
  auto found = handles_.find(handle);
  // The machine's answer to a lock on no file (EBADF).
  if (found == handles_.end() || found->second.inode < 0)
    return 5;
  const int inode = found->second.inode;
  const auto holder = file_locks_.find(inode);
  // Locks go by inode, so one holds under any name of the file and follows a rename. The holder
  // may lock again; another handle is refused, even in this process.
  if (file_locks_elsewhere_.count(inode) > 0 ||
      (holder != file_locks_.end() && holder->second != handle)) {
    return kLockViolation;
  }
  file_locks_[inode] = handle;
  return 0;
}

void MemoryFileSystem::HoldFileLockElsewhere(const std::string& name, bool held) {
  if (held) {
    file_locks_elsewhere_.insert(InodeOf(name));
  } else {
    file_locks_elsewhere_.erase(InodeOf(name));
  }
}

bool MemoryFileSystem::FileLocked(const std::string& name) const {
  return file_locks_.count(InodeOf(name)) > 0;
}

void MemoryFileSystem::AppendElsewhere(const std::string& name, const std::string& bytes) {
  Inode& inode = inodes_.at(InodeOf(name));
  // Marked first, while data.size() is still the old end. The synced copy is untouched, so a crash
  // can lose these bytes.
  MarkDirty(inode, inode.data.size(), inode.data.size() + bytes.size());
  inode.data += bytes;
}

}  // namespace veldan
