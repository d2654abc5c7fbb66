// What the fair floors share besides floor_io.h: names looked up ignoring case with at most one
// read of each directory per run, and the identities of the program's own files, taken once
// and compared by device and inode. Failures end the floor as in floor_io.h.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "floor_io.h"

namespace floor_names {

inline std::string Fold(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// The directories read so far, each once: its names, and per folded name the first of them in
// sorted order.
class NameIndex {
 public:
  // The path of `dos_path` (parts split at "\" or "/", relative to the working directory), each
  // part found in its directory: the exact name first, else the first name in sorted order that
  // folds alike. `found` false: a part is missing; the path then keeps the missing parts as
  // written.
  std::string Resolve(const std::string& dos_path, bool* found) {
    std::string path;
    *found = true;
    std::size_t from = 0;
    while (from <= dos_path.size()) {
      std::size_t to = dos_path.find_first_of("\\/", from);
      if (to == std::string::npos)
        to = dos_path.size();
      const std::string part = dos_path.substr(from, to - from);
      from = to + 1;
      if (part.empty() || part == ".")
        continue;
      std::string name = part;
      const std::string directory = path.empty() ? "." : path;
      if (*found && part != ".." && !Exists(directory, part)) {
        const auto& first = Read(directory).first;
        const auto match = first.find(Fold(part));
        if (match == first.end())
          *found = false;
        else
          name = match->second;
      }
      path += (path.empty() ? "" : "/") + name;
    }
    return path.empty() ? "." : path;
  }

  // The names of the directory `path` (resolved), read on first use.
  const std::unordered_set<std::string>& Names(const std::string& path) { return Read(path).names; }
  int reads() const { return reads_; }

 private:
  struct Directory {
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> first;
  };

  // The exact name first: from the directory's names once they are read, else by one status
  // query, so that a directory whose names are all found as written is never read.
  bool Exists(const std::string& directory, const std::string& name) {
    const auto known = directories_.find(directory);
    if (known != directories_.end())
      return known->second.names.count(name) > 0;
    struct stat status {};
    return ::lstat((directory + "/" + name).c_str(), &status) == 0;
  }

  const Directory& Read(const std::string& path) {
    const auto known = directories_.find(path);
    if (known != directories_.end())
      return known->second;
    Directory& directory = directories_[path];
    ++reads_;
    DIR* stream = ::opendir(path.c_str());
    if (stream == nullptr)
      return directory;  // not a readable directory: nothing in it is found
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      directory.names.insert(name);
      const auto [at, inserted] = directory.first.emplace(Fold(name), name);
      if (!inserted && name < at->second)
        at->second = name;
    }
    ::closedir(stream);
    return directory;
  }

  std::unordered_map<std::string, Directory> directories_;
  int reads_ = 0;
};

// The device and inode of each of the program's own files that exists in the working directory,
// looked up once; then whether another path is one of them.
class OwnFiles {
 public:
  explicit OwnFiles(NameIndex& index) {
    static const char* const kNames[] = {"veldan.dat", "veldan.msg",     "veldan.tmp",
                                         "veldan.log", "veldan.dat.new", "veldan.msg.new"};
    for (const char* name : kNames) {
      bool found = false;
      const std::string path = index.Resolve(name, &found);
      struct stat status {};
      if (found && ::stat(path.c_str(), &status) == 0)
        identities_.emplace_back(status.st_dev, status.st_ino);
    }
  }

  // Whether the existing file `path` is one of them (a missing one is not).
  bool Holds(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
      return false;
    for (const auto& [device, inode] : identities_) {
      if (device == status.st_dev && inode == status.st_ino)
        return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<dev_t, ino_t>> identities_;
};

}  // namespace floor_names
