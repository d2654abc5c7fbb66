// Line normaliser and the layout line of spaces.
#include "support/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace veldan {

void NormalizeLine(Line& line) {
  std::array<char, Line::kCapacity> upper{};
  const std::string_view text = line.view();
  std::transform(text.begin(), text.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  line = Line(std::string_view(upper.data(), text.size()));
  TrimLeading(line);
  TrimTrailing(line);
}

// The position of the first CR, LF or Ctrl-Z among the `size` bytes at `bytes`, or `size`.
// Eight bytes are tested at a time: a byte equal to b makes (x ^ b...) have a zero byte.
std::size_t FindLineStop(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    if (has_zero_byte(word ^ (kOnes * '\r')) | has_zero_byte(word ^ (kOnes * '\n')) |
        has_zero_byte(word ^ (kOnes * kCtrlZ))) {
      break;
    }
  }
  for (; at < size; ++at) {
    const char c = bytes[at];
    if (c == '\r' || c == '\n' || c == kCtrlZ)
      return at;
  }
  return size;
}

const Line& Blanks() {
  static const Line blanks(std::string(255, ' '));
  return blanks;
}

}  // namespace veldan
