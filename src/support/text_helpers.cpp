// Line normaliser and the layout line of spaces.
#include "support/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldan {

void NormalizeLine(Line& line) {
  std::array<char, Line::kCapacity> upper{};
  const std::string_view text = line.view();
  std::transform(text.begin(), text.end(), upper.begin(), AsciiUpper);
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

// (x - n...) & ~x & 0x80... marks each byte of x below n (n at most 128) with its high bit. Only
// the lowest mark is sure: a mark above a true one may come from the borrow alone.
std::uint64_t BytesBelow(std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighs; }

// Not zero exactly when a byte of `word` is a CR, LF or Ctrl-Z. All three are below 32, so a word
// with no byte below 32 (nearly every word of text) takes one test; otherwise a byte equal to b
// makes (x ^ b...) have a zero byte.
std::uint64_t LineStopBits(std::uint64_t word) {
  if (BytesBelow(word, 32) == 0)
    return 0;
  return BytesBelow(word ^ (kOnes * '\r'), 1) | BytesBelow(word ^ (kOnes * '\n'), 1) |
         BytesBelow(word ^ (kOnes * kCtrlZ), 1);
}

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The index of the lowest set bit of `bits` (not zero).
std::size_t LowestSetBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<std::size_t>(__builtin_ctzll(bits));
#else
  std::size_t bit = 0;
  while ((bits & 1u) == 0) {
    bits >>= 1;
    ++bit;
  }
  return bit;
#endif
}

// The index of the lowest byte marked in `bits` (not zero), bytes counted from the lowest.
std::size_t LowestMarkedByte(std::uint64_t bits) { return LowestSetBit(bits) / 8; }

#if defined(__SSE2__)
// With the processor's byte compares: bit i set when byte i of the sixteen at `bytes` is a CR,
// LF or Ctrl-Z.
unsigned LineStopMarks16(const char* bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
                                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kCtrlZ)));
  return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
#endif

}  // namespace

// Eight bytes at a time, the rest one by one; the lowest mark of a word's test is its first stop.
std::size_t FindLineStopByWords(const char* bytes, std::size_t size) {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    if (const std::uint64_t bits = LineStopBits(LoadWord(bytes + at)))
      return at + LowestMarkedByte(bits);
  }
  for (; at < size; ++at) {
    if (IsLineStop(bytes[at]))
      return at;
  }
  return size;
}

// The last eight of the text are tested as one word (overlapping the word before it); a text
// shorter than eight is one word with the bytes past it taken as spaces.
bool HoldsLineStopByWords(const char* bytes, std::size_t size) {
  if (size < 8) {
    const std::uint64_t kept = (std::uint64_t{1} << (8 * size)) - 1;
    return LineStopBits((LoadWord(bytes) & kept) | (kOnes * ' ' & ~kept)) != 0;
  }
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (LineStopBits(LoadWord(bytes + at)) != 0)
      return true;
  }
  return LineStopBits(LoadWord(bytes + size - 8)) != 0;
}

// Where the processor compares sixteen bytes at once, that many a step, the rest a word at a
// time.
std::size_t FindLineStop(const char* bytes, std::size_t size) {
#if defined(__SSE2__)
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16) {
    if (const unsigned marks = LineStopMarks16(bytes + at))
      return at + LowestSetBit(marks);
  }
  return at + FindLineStopByWords(bytes + at, size - at);
#else
  return FindLineStopByWords(bytes, size);
#endif
}

// Where the processor compares sixteen bytes at once, that many a step: the last step of the
// text overlaps the one before it, and a text shorter than one step is one step with the marks
// past it left out.
bool HoldsLineStopPadded(const char* bytes, std::size_t size) {
#if defined(__SSE2__)
  if (size < 16)
    return (LineStopMarks16(bytes) & ((1u << size) - 1)) != 0;
  for (std::size_t at = 0; at + 16 < size; at += 16) {
    if (LineStopMarks16(bytes + at) != 0)
      return true;
  }
  return LineStopMarks16(bytes + size - 16) != 0;
#else
  return HoldsLineStopByWords(bytes, size);
#endif
}

const Line& Blanks() {
  static const Line blanks(std::string(255, ' '));
  return blanks;
}

std::string DirectoryPartOf(const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator == std::string::npos)
    return {};
  return separator == 0 ? name.substr(0, 1) : name.substr(0, separator);
}

}  // namespace veldan
