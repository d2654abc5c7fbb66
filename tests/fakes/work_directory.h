// For tests on the machine's own file system: a fresh temporary directory, also made the current
// one for as long as it lives, and files there read and written whole. Nothing here depends on the
// test framework.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

namespace veldan {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string DiskFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file at `path` hold `bytes`, replacing what it held.
inline void PutDiskFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh temporary directory named after `prefix` in `root`, removed at the end with all it
// holds. Its path is empty when it could not be made (errno says why).
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(
      const std::string& prefix,
      const std::filesystem::path& root = std::filesystem::temp_directory_path()) {
    std::string pattern = (root / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // Whether the directory could be made.
  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes a fresh temporary directory, named after `prefix`, the current one; at the end goes
// back to the directory that was current before and removes it with all it holds.
class TemporaryWorkDirectory {
 public:
  explicit TemporaryWorkDirectory(const std::string& prefix)
      : previous_(std::filesystem::current_path()), directory_(prefix) {
    if (directory_.made())
      std::filesystem::current_path(directory_.path());
  }
  // The directory itself is removed after this, as the member it is.
  ~TemporaryWorkDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  TemporaryWorkDirectory(const TemporaryWorkDirectory&) = delete;
  TemporaryWorkDirectory& operator=(const TemporaryWorkDirectory&) = delete;

  // Whether the directory could be made (and is the current one).
  bool made() const { return directory_.made(); }
  const std::filesystem::path& path() const { return directory_.path(); }
  // The names in the directory `below` (relative to this one).
  std::set<std::string> Entries(const std::string& below = ".") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path() / below)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path previous_;
  TemporaryDirectory directory_;
};

}  // namespace veldan
