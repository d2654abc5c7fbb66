// The field checks. A listing line has at most 255 characters, so a name is counted in one
// pass with eight bits per class of character.
#include "database/dos_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/text_helpers.h"

namespace veldan {
namespace {

// What a character is to a DOS file name.
// A small letter is counted as a letter and once more as kSmallLetter.
enum NameClass : unsigned {
  kNotAllowed,
  kLetterOrDigit,
  kPunctuation,
  kSpace,
  kWildcard,
  kDot,
  kSmallLetter = 7
};

// Per character, a count of one in the eight bits of its class: summed over a name, they count
// its characters of each class. A name comes from a line, so it has at most 255 characters and
// no count overflows.
constexpr std::uint64_t One(NameClass name_class) { return std::uint64_t{1} << (8 * name_class); }
constexpr unsigned CountOf(std::uint64_t counts, NameClass name_class) {
  return static_cast<unsigned>(counts >> (8 * name_class)) & 255u;
}

constexpr std::array<std::uint64_t, 256> MakeNameClasses() {
  std::array<std::uint64_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter_or_digit =
        c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    classes[static_cast<std::size_t>(c)] = One(letter_or_digit ? kLetterOrDigit : kNotAllowed);
  }
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] += One(kSmallLetter);
  for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
    classes[static_cast<unsigned char>(c)] = One(kPunctuation);
  classes[' '] = One(kSpace);
  classes['*'] = One(kWildcard);
  classes['?'] = One(kWildcard);
  classes['.'] = One(kDot);
  return classes;
}

constexpr std::array<std::uint64_t, 256> kNameClasses = MakeNameClasses();

bool IsDateSeparator(char c) { return c == '-' || c == '/' || c == '.'; }

// Two digits at `at` as a number, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1]))
    return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool IsMonthAndDay(int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

const char* const kBadCharacter = "holds the character";

const char* NameProblem(std::string_view name, char* bad) {
  if (name.empty())
    return "is missing";
  // One pass that counts the characters of each class, then the faults in the order they are
  // told.
  std::uint64_t counts = 0;
  for (const char c : name) counts += kNameClasses[static_cast<unsigned char>(c)];
  if (CountOf(counts, kSpace) != 0)
    return "holds a space";
  if (CountOf(counts, kWildcard) != 0)
    return "holds a wildcard";
  if (CountOf(counts, kNotAllowed) != 0) {
    *bad = *std::find_if(name.begin(), name.end(), [](char c) {
      return kNameClasses[static_cast<unsigned char>(c)] == One(kNotAllowed);
    });
    return kBadCharacter;
  }
  if (CountOf(counts, kLetterOrDigit) == 0)
    return "has no letter or digit";
  const unsigned dots = CountOf(counts, kDot);
  if (dots > 1)
    return "has more than one dot";
  if (dots == 0)
    return name.size() > 8 ? "is not 8.3" : nullptr;
  // The one dot must have 1 to 8 characters before it and at most 3 after it (looked for from
  // the end, where it is near).
  std::size_t dot = name.size() - 1;
  while (name[dot] != '.') --dot;
  return dot == 0 || dot > 8 || name.size() - dot - 1 > 3 ? "is not 8.3" : nullptr;
}

namespace {

// IsDosName's one pass, with no branch per character: the classes are counted as in
// NameProblem. `*lower` tells whether the name has small letters.
bool CheckDosName(std::string_view name, bool* lower) {
  const std::size_t size = name.size();
  if (size == 0 || size > 12)
    return false;
  std::uint64_t counts = 0;
  for (std::size_t i = 0; i < size; ++i)
    counts += kNameClasses[static_cast<unsigned char>(name[i])];
  *lower = CountOf(counts, kSmallLetter) != 0;
  constexpr std::uint64_t kAllowed =
      (std::uint64_t{255} << (8 * kLetterOrDigit)) | (std::uint64_t{255} << (8 * kPunctuation)) |
      (std::uint64_t{255} << (8 * kDot)) | (std::uint64_t{255} << (8 * kSmallLetter));
  if ((counts & ~kAllowed) != 0 || CountOf(counts, kLetterOrDigit) == 0)
    return false;
  const unsigned dots = CountOf(counts, kDot);
  if (dots == 0)
    return size <= 8;
  if (dots > 1)
    return false;
  std::size_t dot = size - 1;
  while (name[dot] != '.') --dot;
  return dot != 0 && dot <= 8 && size - dot - 1 <= 3;
}

}  // namespace

bool IsDosName(std::string_view name) {
  bool lower = false;
  return CheckDosName(name, &lower);
}

bool UpperCasedDosName(std::string_view name, char* buffer, std::string_view* upper) {
  bool lower = false;
  if (!CheckDosName(name, &lower))
    return false;
  if (!lower) {
    *upper = name;
    return true;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    buffer[i] = AsciiUpper(name[i]);
  }
  *upper = std::string_view(buffer, name.size());
  return true;
}

std::size_t ListingDateAt(std::string_view text, std::size_t at) {
  if (at > text.size() || text.size() - at < 8)
    return 0;
  const char separator = text[at + 2];
  if (!IsDateSeparator(separator) || text[at + 5] != separator ||
      !IsMonthAndDay(TwoDigits(text, at), TwoDigits(text, at + 3))) {
    return 0;
  }
  std::size_t end = at + 6;
  while (end < text.size() && end < at + 10 && IsDigit(text[end])) ++end;
  if (end - (at + 6) < 2)
    return 0;
  if (end < text.size() && text[end] != ' ' && text[end] != '\t')
    return 0;
  return end - at;
}

bool IsCompactDate(std::string_view word) {
  return word.size() == 6 && TwoDigits(word, 0) >= 0 &&
         IsMonthAndDay(TwoDigits(word, 2), TwoDigits(word, 4));
}

}  // namespace veldan
