// The in-memory file system.
#include "fakes/memory_file_system.h"

#include <algorithm>

namespace veldan {

std::string MemoryFileSystem::Normal(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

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

std::string MemoryFileSystem::ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool MemoryFileSystem::DirectoryExists(const std::string& path) const {
  return path.empty() || directories_.count(path) > 0;
}

int MemoryFileSystem::MissingCode(const std::string& path) const {
  return DirectoryExists(ParentOf(path)) ? 2 : 3;
}

int MemoryFileSystem::NewInode() {
  inodes_[next_inode_] = Inode{};
  return next_inode_++;
}

void MemoryFileSystem::AddDirectory(const std::string& name) {
  std::string path = Normal(name);
  while (!path.empty()) {
    directories_.insert(path);
    path = ParentOf(path);
  }
}

void MemoryFileSystem::SetFile(const std::string& name, const std::string& content) {
  const std::string path = Normal(name);
  AddDirectory(ParentOf(path));
  auto found = entries_.find(path);
  const int inode = found != entries_.end() ? found->second : NewInode();
  inodes_[inode].data = content;
  inodes_[inode].durable = content;
  entries_[path] = inode;
  durable_entries_[path] = inode;
}

bool MemoryFileSystem::HasFile(const std::string& name) const {
  return entries_.count(Normal(name)) > 0;
}

std::string MemoryFileSystem::File(const std::string& name) const {
  auto found = entries_.find(Normal(name));
  return found == entries_.end() ? std::string() : inodes_.at(found->second).data;
}

std::vector<std::string> MemoryFileSystem::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

unsigned MemoryFileSystem::Permissions(const std::string& name) const {
  return inodes_.at(entries_.at(Normal(name))).mode;
}

void MemoryFileSystem::SetPermissions(const std::string& name, unsigned mode) {
  inodes_.at(entries_.at(Normal(name))).mode = mode;
}

void MemoryFileSystem::Crash(CrashKind kind, std::uint32_t seed) {
  std::mt19937 random(seed);
  handles_.clear();
  locked_ = false;
  entries_ = durable_entries_;
  for (auto& [number, inode] : inodes_) {
    const std::string& seen = inode.data;
    std::string kept = inode.durable;
    const bool appended = seen.size() > kept.size() && seen.compare(0, kept.size(), kept) == 0;
    if (kind == CrashKind::kTornAppend && appended) {
      const std::size_t extra = seen.size() - kept.size();
      kept = seen.substr(0, kept.size() + random() % (extra + 1));
    } else if (kind == CrashKind::kZeroFilledTail && seen.size() > kept.size()) {
      kept.resize(seen.size(), '\0');
    }
    inode.data = kept;
    inode.durable = kept;
  }
}

int MemoryFileSystem::Open(const std::string& name, OpenMode mode, FileHandle* handle) {
  const std::string path = Normal(name);
  if (path.empty() || directories_.count(path) > 0)
    return 5;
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
      if (!DirectoryExists(ParentOf(path)))
        return 3;
      if (!exists) {
        inode = NewInode();
        entries_[path] = inode;
      } else if (mode == OpenMode::kCreate) {
        inodes_[inode].data.clear();
      }
      break;
  }
  *handle = next_handle_++;
  handles_[*handle] = OpenFile{inode, mode != OpenMode::kRead};
  return 0;
}

int MemoryFileSystem::OpenStandardInput(FileHandle* handle) {
  *handle = next_handle_++;
  handles_[*handle] = OpenFile{-1, false};
  return 0;
}

int MemoryFileSystem::Read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                           std::size_t* got) {
  auto found = handles_.find(handle);
  if (found == handles_.end())
    return 6;
  const std::string& data = found->second.inode < 0 ? stdin_ : inodes_[found->second.inode].data;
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
    return 5;
  std::string& content = inodes_[found->second.inode].data;
  const auto end = static_cast<std::size_t>(offset) + size;
  if (content.size() < end)
    content.resize(end, '\0');
  std::copy_n(data, size, content.begin() + static_cast<std::ptrdiff_t>(offset));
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
    return 5;
  inodes_[found->second.inode].data.resize(static_cast<std::size_t>(size));
  return 0;
}

int MemoryFileSystem::Sync(FileHandle handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  Inode& inode = inodes_[found->second.inode];
  inode.durable = inode.data;
  return 0;
}

int MemoryFileSystem::Close(FileHandle handle) { return handles_.erase(handle) == 1 ? 0 : 6; }

int MemoryFileSystem::Remove(const std::string& name) {
  const std::string path = Normal(name);
  if (directories_.count(path) > 0)
    return 5;
  if (entries_.erase(path) == 0)
    return MissingCode(path);
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  auto found = entries_.find(source);
  if (found == entries_.end())
    return MissingCode(source);
  if (!DirectoryExists(ParentOf(target)) || directories_.count(target) > 0)
    return 5;
  const int inode = found->second;
  entries_.erase(found);
  entries_[target] = inode;
  return 0;
}

int MemoryFileSystem::SyncDirectory(const std::string& name) {
  const std::string directory = ParentOf(Normal(name));
  if (!DirectoryExists(directory))
    return 3;
  auto in_directory = [&](const std::string& path) { return ParentOf(path) == directory; };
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
  auto model_entry = entries_.find(Normal(model));
  auto found = handles_.find(handle);
  if (model_entry == entries_.end())
    return MissingCode(Normal(model));
  if (found == handles_.end() || found->second.inode < 0)
    return 6;
  inodes_[found->second.inode].mode = inodes_[model_entry->second].mode;
  return 0;
}

int MemoryFileSystem::Probe(const std::string& name, EntryKind* kind) {
  const std::string path = Normal(name);
  if (path.empty()) {
    *kind = EntryKind::kNone;
  } else if (directories_.count(path) > 0) {
    *kind = EntryKind::kDirectory;
  } else {
    *kind = entries_.count(path) > 0 ? EntryKind::kFile : EntryKind::kNone;
  }
  return 0;
}

int MemoryFileSystem::SameFile(const std::string& a, const std::string& b, bool* same) {
  const std::string path_a = Canonical(a);
  const std::string path_b = Canonical(b);
  auto found_a = entries_.find(path_a);
  auto found_b = entries_.find(path_b);
  if (found_a != entries_.end() && found_b != entries_.end() &&
      found_a->second == found_b->second) {
    *same = true;
    return 0;
  }
  // The machine's lookup matches names without regard to case: so does this answer.
  auto lower = [](std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  *same = !path_a.empty() && lower(path_a) == lower(path_b);
  return 0;
}

int MemoryFileSystem::LockWorkDirectory(FileHandle* handle) {
  if (locked_ || locked_elsewhere_)
    return kLockViolation;
  locked_ = true;
  *handle = next_handle_++;
  return 0;
}

void MemoryFileSystem::Unlock(FileHandle) { locked_ = false; }

}  // namespace veldan
