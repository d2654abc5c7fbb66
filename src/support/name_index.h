// The names of one directory, found without regard to the case of ASCII letters by hashing: the
// index of name_lookup.h. All names sit in one block of memory and the table holds only their
// places, so that a directory of many thousand names costs two allocations, not two per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldan {

class NameIndex {
 public:
  // Adds `name` unless it is held already ("." and ".." never are).
  void Add(std::string_view name);
  // Adds `name`, known not to be held yet.
  void AddNew(std::string_view name);
  // Takes the `count` names of one read of a directory, each followed by a NUL in `names`, in
  // place of all it held: the table sized once for them.
  void Assign(std::string names, std::size_t count);
  void Remove(std::string_view name);
  // The bytes the names take, for a read of the same directory to reserve.
  std::size_t bytes() const { return names_.size(); }
  // The first in sorted order of the names that fold like `part`; empty when none does. It
  // stays valid until the next Add or Assign.
  std::string_view FirstMatch(std::string_view part) const;

 private:
  struct Slot {
    std::uint32_t at = 0;  // the name's offset in names_ plus one; 0 free, kRemoved removed
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kRemoved = UINT32_MAX;

  static std::uint32_t Hash(std::string_view name);
  std::string_view NameAt(const Slot& slot) const;
  void Insert(std::uint32_t at, std::uint32_t hash);
  void Grow();

  std::string names_;  // every name followed by a NUL, which no name holds
  std::vector<Slot> slots_;
  std::size_t taken_ = 0;  // slots not free
};

}  // namespace veldan
