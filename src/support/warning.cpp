// Warnings and near misses of keys.
#include "support/warning.h"

#include <cstddef>

#include "support/text_helpers.h"

namespace veldan {
namespace {

// Builds warning texts and works out why a line that resembles "KEY=value" was not read as one.
// FindUnreadKey drops a leading byte-order mark, has Fold reduce the text before the first "=" to
// bare letters plus flags, and lets Matches compare those letters with the candidate keys in turn.
// The flags of the folded text then select the reason. Nothing here prints or keeps state between
// calls.
constexpr std::size_t kShownLength = 60;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The parameter is unsigned so that bytes from 0x80 up cannot compare as negative and pass for
// control characters.
bool IsSeparator(unsigned char c) { return c < 0x20 || c == ' ' || c == '_' || c == '-'; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the text before "=" reads as: the letters upper-cased, '?' for each character outside
// ASCII (a UTF-8 sequence counts as one), separators left out.
struct FoldedKey {
  std::string letters;
  int foreign = 0;             // characters outside ASCII
  bool control_first = false;  // a tab or control character before the first letter
  bool split = false;          // a separator between two letters, or "_" or "-" in front
  bool space_last = false;     // a separator right before "="
};

std::optional<FoldedKey> Fold(std::string_view head) {
  FoldedKey folded;
  bool separator_pending = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (IsSeparator(c)) {
      if (folded.letters.empty() && c < 0x20)
        folded.control_first = true;
      if (folded.letters.empty() && (c == '_' || c == '-'))
        folded.split = true;
      separator_pending = true;
      continue;
    }
    if (IsAsciiLetter(c)) {
      folded.letters += AsciiUpper(static_cast<char>(c));
    } else if (c >= 0x80) {
      // '?' is free to serve as the marker, since a literal one in the text makes Fold give up.
      folded.letters += '?';
      ++folded.foreign;
      // The continuation bytes of a UTF-8 sequence belong to the same character.
      while (c >= 0xC0 && i + 1 < head.size() &&
             (static_cast<unsigned char>(head[i + 1]) & 0xC0) == 0x80) {
        ++i;
      }
    } else {
      return std::nullopt;
    }
    // The current letter is already appended, so a size above 1 means another came before the
    // separator: "FI LE" is split at the L, " FILE" is not.
    if (separator_pending && folded.letters.size() > 1)
      folded.split = true;
    separator_pending = false;
  }
  folded.space_last = separator_pending;
  return folded;
}

bool Matches(const FoldedKey& folded, std::string_view key) {
  // Foreign characters must stay under half the key's length: a four-letter key allows one, a
  // five-letter key two, a two-letter key none.
  if (folded.letters.size() != key.size() || folded.foreign > 2 ||
      folded.foreign * 2 >= static_cast<int>(key.size())) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (folded.letters[i] != '?' && folded.letters[i] != key[i])
      return false;
  }
  return true;
}

}  // namespace

std::string Warning(std::string_view text) { return "veldan: warning: " + std::string(text); }

std::string Warning(std::string_view file, int line, std::string_view text) {
  std::string place = file.empty() ? std::string("standard input") : std::string(file);
  if (line > 0)
    place += ":" + std::to_string(line);
  return "veldan: " + place + ": warning: " + std::string(text);
}

// The limit counts bytes of the input, so 60 tabs come out as 120 characters.
std::string Shown(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      // Flipping this bit gives the caret form: 9 becomes 0x49, "I", and 0x7F becomes 0x3F, "?".
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (text.size() > kShownLength)
    shown += "...";
  return shown;
}

std::optional<UnreadKey> FindUnreadKey(const Line& line,
                                       std::initializer_list<std::string_view> keys) {
  std::string_view text = line.view();
  const bool marked = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (marked)
    text.remove_prefix(kByteOrderMark.size());
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    return std::nullopt;
  const std::optional<FoldedKey> folded = Fold(text.substr(0, equals));
  if (!folded)
    return std::nullopt;
  for (const std::string_view key : keys) {
    if (!Matches(*folded, key))
      continue;
    // The first match in list order wins. Its key is stored as a view, so the caller's key text
    // must outlive the result.
    UnreadKey unread{key, Shown(text), {}};
    // Several faults can hold at once; only the first in this order is reported.
    if (marked) {
      unread.reason = "it starts with a UTF-8 byte-order mark (save the file without it)";
    } else if (folded->foreign > 0) {
      unread.reason = "its key holds a letter outside A to Z";
    } else if (folded->control_first) {
      unread.reason = "a tab or control character comes before the key";
    } else if (folded->split) {
      unread.reason = "its key holds spaces or other characters";
    } else if (folded->space_last) {
      unread.reason = "a space or tab comes before \"=\"";
    }
    return unread;
  }
  return std::nullopt;
}

}  // namespace veldan
