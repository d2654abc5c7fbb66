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

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The eight bytes at `bytes` as a number, the first byte lowest, on any machine.
std::uint64_t LoadWord(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
         std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
         std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

// Not zero exactly when a byte of `word` is a CR, LF or Ctrl-Z. (x - n...) & ~x & 0x80... marks a
// byte below n (n at most 128) that way: all three are below 32, so a word with no byte below 32
// (nearly every word of text) takes one test; otherwise a byte equal to b makes (x ^ b...) have
// a zero byte.
std::uint64_t LineStopBits(std::uint64_t word) {
  const auto bytes_below = [](std::uint64_t x, std::uint64_t n) {
    return (x - kOnes * n) & ~x & kHighs;
  };
  if (bytes_below(word, 32) == 0)
    return 0;
  return bytes_below(word ^ (kOnes * '\r'), 1) | bytes_below(word ^ (kOnes * '\n'), 1) |
         bytes_below(word ^ (kOnes * kCtrlZ), 1);
}

bool WordHoldsLineStop(const char* bytes) { return LineStopBits(LoadWord(bytes)) != 0; }

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

// The position of the first CR, LF or Ctrl-Z among the `size` bytes at `bytes`, or `size`.
// Eight bytes are tested at a time, the rest one by one.
std::size_t FindLineStop(const char* bytes, std::size_t size) {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    if (WordHoldsLineStop(bytes + at))
      break;
  }
  for (; at < size; ++at) {
    if (IsLineStop(bytes[at]))
      return at;
  }
  return size;
}

// Eight bytes at a time; the last eight of the text are tested as one word (overlapping the
// word before it). A text shorter than eight is one word with the bytes past it taken as
// spaces.
bool HoldsLineStopPadded(const char* bytes, std::size_t size) {
  if (size < 8) {
    const std::uint64_t kept = (std::uint64_t{1} << (8 * size)) - 1;
    return LineStopBits((LoadWord(bytes) & kept) | (kOnes * ' ' & ~kept)) != 0;
  }
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (WordHoldsLineStop(bytes + at))
      return true;
  }
  return WordHoldsLineStop(bytes + size - 8);
}

const Line& Blanks() {
  static const Line blanks(std::string(255, ' '));
  return blanks;
}

}  // namespace veldan
