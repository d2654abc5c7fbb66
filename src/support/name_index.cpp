// The index of one directory's names: open addressing over the folded hash, linear probing.
#include "support/name_index.h"

#include <cstring>
#include <utility>

#include "support/text_helpers.h"

namespace veldan {

namespace {

// The eight bytes of `word` with the ASCII capitals A to Z made small letters, all at once: a
// byte's top bit is set in `from_a` when its low seven bits are at least 'A' and in `past_z`
// when they are above 'Z'; bytes with the top bit set are no letters.
std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kTop = 0x8080808080808080ULL;
  const std::uint64_t low = word & kLow7;
  const std::uint64_t from_a = low + 0x3f3f3f3f3f3f3f3fULL;  // 0x80 - 'A' in each byte
  const std::uint64_t past_z = low + 0x2525252525252525ULL;  // 0x80 - 'Z' - 1
  const std::uint64_t capitals = from_a & ~past_z & ~word & kTop;
  return word | (capitals >> 2);  // 0x80 >> 2 is the case bit 0x20
}

}  // namespace

// Eight bytes at a time, folded; names that differ only in letter case hash alike. The index
// is rebuilt from the directory at every read, so the function may change between versions.
std::uint32_t NameIndex::Hash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  std::uint64_t hash = name.size();
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    hash = (hash ^ FoldWord(word)) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (at < name.size()) {
    std::uint64_t word = 0;  // the last bytes, one by one: a call to copy them costs more
    for (std::size_t i = at; i < name.size(); ++i)
      word = (word << 8) | static_cast<unsigned char>(name[i]);
    hash = (hash ^ FoldWord(word)) * kMultiplier;
    hash ^= hash >> 29;
  }
  hash *= kMultiplier;
  return static_cast<std::uint32_t>(hash >> 32);
}

std::string_view NameIndex::NameAt(const Slot& slot) const {
  const char* name = names_.data() + (slot.at - 1);
  return std::string_view(name, std::strlen(name));
}

void NameIndex::Insert(std::uint32_t at, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i].at == 0) {
      slots_[i] = {at, hash};
      ++taken_;
      return;
    }
  }
}

// At most three quarters of the slots taken, so that a probe meets a free one soon and a
// directory of thousands of names keeps a table of twice as many slots at most.
void NameIndex::Grow() {
  if (4 * (taken_ + 1) <= 3 * slots_.size())
    return;
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 4 : 2 * old.size(), Slot());
  taken_ = 0;
  for (const Slot& slot : old) {
    if (slot.at != 0 && slot.at != kRemoved)
      Insert(slot.at, slot.hash);
  }
}

void NameIndex::AddNew(std::string_view name) {
  if (name == "." || name == "..")
    return;
  Grow();
  const auto at = static_cast<std::uint32_t>(names_.size() + 1);
  names_.append(name.data(), name.size());
  names_.push_back('\0');
  Insert(at, Hash(name));
}

void NameIndex::Assign(std::string names, std::size_t count) {
  names_ = std::move(names);
  std::size_t size = 4;
  while (3 * size < 4 * (count + 1)) size *= 2;
  slots_.assign(size, Slot());
  taken_ = 0;
  for (std::size_t at = 0; at < names_.size();) {
    const std::size_t length = std::strlen(names_.data() + at);
    Insert(static_cast<std::uint32_t>(at + 1), Hash(std::string_view(names_.data() + at, length)));
    at += length + 1;
  }
}

void NameIndex::Add(std::string_view name) {
  if (slots_.empty()) {
    AddNew(name);
    return;
  }
  const std::uint32_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].at != 0; i = (i + 1) & mask) {
    if (slots_[i].at != kRemoved && slots_[i].hash == hash && NameAt(slots_[i]) == name)
      return;
  }
  AddNew(name);
}

void NameIndex::Remove(std::string_view name) {
  if (slots_.empty())
    return;
  const std::uint32_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].at != 0; i = (i + 1) & mask) {
    if (slots_[i].at != kRemoved && slots_[i].hash == hash && NameAt(slots_[i]) == name) {
      slots_[i].at = kRemoved;  // its bytes stay in names_ until the directory is read again
      return;
    }
  }
}

std::string_view NameIndex::FirstMatch(std::string_view part) const {
  std::string_view first;
  bool found = false;
  if (slots_.empty())
    return {};
  const std::uint32_t hash = Hash(part);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].at != 0; i = (i + 1) & mask) {
    if (slots_[i].at == kRemoved || slots_[i].hash != hash)
      continue;
    const std::string_view name = NameAt(slots_[i]);
    if (SameIgnoringAsciiCase(name, part) && (!found || name < first)) {
      first = name;
      found = true;
    }
  }
  return first;
}

}  // namespace veldan
