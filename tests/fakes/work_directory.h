// For tests on the machine's own file system: a fresh temporary directory made the current one
// for as long as it lives, and files there read and written whole. Nothing here depends on the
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

// Makes a fresh temporary directory, named after `prefix`, the current one; at the end goes
// back to the directory that was current before and removes it with all it holds.
class TemporaryWorkDirectory {
 public:
  explicit TemporaryWorkDirectory(const std::string& prefix)
      : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      return;
    directory_ = pattern;
    std::filesystem::current_path(directory_);
  }
  ~TemporaryWorkDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (!directory_.empty())
      std::filesystem::remove_all(directory_, ignored);
  }
  TemporaryWorkDirectory(const TemporaryWorkDirectory&) = delete;
  TemporaryWorkDirectory& operator=(const TemporaryWorkDirectory&) = delete;

  // Whether the directory could be made (and is the current one).
  bool made() const { return !directory_.empty(); }
  const std::filesystem::path& path() const { return directory_; }
  // The names in the directory `below` (relative to this one).
  std::set<std::string> Entries(const std::string& below = ".") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_ / below)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace veldan
