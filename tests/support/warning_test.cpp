// The warning lines and the near misses of "KEY=value" lines: which lines look like a key
// that is not read, and why.
#include "support/warning.h"

#include <gtest/gtest.h>

#include <string>

namespace veldan {
namespace {

// The line number and the file name each have a special value: 0 drops the number and its colon,
// and an empty name is printed as "standard input".
TEST(WarningTest, LinesAreInGnuStyle) {
  EXPECT_EQ(Warning("text"), "veldan: warning: text");
  EXPECT_EQ(Warning("V.CFG", 3, "text"), "veldan: V.CFG:3: warning: text");
  EXPECT_EQ(Warning("A.LST", 0, "text"), "veldan: A.LST: warning: text");
  EXPECT_EQ(Warning("", 2, "text"), "veldan: standard input:2: warning: text");
}

TEST(WarningTest, ShownTextHasNoControlCharactersAndIsCut) {
  EXPECT_EQ(Shown("plain"), "plain");
  // The explicit length of 5 keeps the NUL in the middle from ending the string. Each control byte
  // becomes a caret and the byte with bit 64 flipped: tab 9 gives 73, "I", and 127 gives 63, "?".
  EXPECT_EQ(Shown(std::string("\tA\0B\x7f", 5)), "^IA^@B^?");
  // The limit counts the text without its dots: 61 characters become 60 plus "...", 63 in all.
  EXPECT_EQ(Shown(std::string(61, 'x')), std::string(60, 'x') + "...");
  EXPECT_EQ(Shown("\xE9t\xE9"), "\xE9t\xE9");
}

// The expected key is the listed spelling, not the line's own, so "upload" yields "UPLOAD". The
// byte-order mark literal before FILE is split because F is a hex digit and would otherwise extend
// the \xBF escape.
TEST(FindUnreadKeyTest, TellsWhyALineThatLooksLikeAKeyIsNotRead) {
  const struct {
    const char* line;
    const char* key;  // nullptr: does not look like a key
    // An empty reason still means a match: RANDOM=YES is well formed, so the key is returned with
    // nothing to explain.
    const char* reason;
  } kCases[] = {
      {"MAXIMUMFILESPERDAY = 2", "MAXIMUMFILESPERDAY", "a space or tab comes before \"=\""},
      {"upload\t=Fresh", "UPLOAD", "a space or tab comes before \"=\""},
      {"\xEF\xBB\xBFMAXIMUMFILESPERDAY=2", "MAXIMUMFILESPERDAY",
       "it starts with a UTF-8 byte-order mark (save the file without it)"},
      {"\xEF\xBB\xBF"
       "FILE = A,B",
       "FILE", "it starts with a UTF-8 byte-order mark (save the file without it)"},
      {"\tMAXIMUMFILESPERDAY=2", "MAXIMUMFILESPERDAY",
       "a tab or control character comes before the key"},
      {"MAXIMUM FILES PER DAY=3", "MAXIMUMFILESPERDAY", "its key holds spaces or other characters"},
      {"maximum_files_per_day=3", "MAXIMUMFILESPERDAY", "its key holds spaces or other characters"},
      // The dotless i of UTF-8, which upper-casing a to z leaves alone.
      {"maxımumfilesperday=3", "MAXIMUMFILESPERDAY", "its key holds a letter outside A to Z"},
      {"M\xC1XIMUMFILESPERDAY=3", "MAXIMUMFILESPERDAY", "its key holds a letter outside A to Z"},
      {"RANDOM=YES", "RANDOM", ""},
      {"MAXIMUM=3", nullptr, nullptr},
      {"MAXIMUMFILESPERDAYS=3", nullptr, nullptr},
      {"; MAXIMUMFILESPERDAY=3", nullptr, nullptr},
      {"#UPLOAD=x", nullptr, nullptr},
      {"MAXIMUMFILESPERDAY 3", nullptr, nullptr},
      {"M\xC1XIMUMFILESP\xC9RD\xC1Y=3", nullptr, nullptr},  // three letters outside A to Z
      {"\xC1\xC1\xC1\xC1\xC1\xC1=3", nullptr, nullptr},     // RANDOM's length, no letter of it
      {"", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::optional<UnreadKey> unread =
        FindUnreadKey(Line(c.line), {"MAXIMUMFILESPERDAY", "UPLOAD", "RANDOM", "FILE"});
    if (c.key == nullptr) {
      // The streamed message is evaluated only when the check fails, which is when a value exists
      // to dereference.
      EXPECT_FALSE(unread.has_value()) << unread->key;
      continue;
    }
    // ASSERT leaves the test at once, so the lines below never dereference an empty optional; the
    // remaining cases are then not run.
    ASSERT_TRUE(unread.has_value());
    EXPECT_EQ(unread->key, c.key);
    EXPECT_EQ(unread->reason, c.reason);
  }
}

TEST(FindUnreadKeyTest, NulBeforeTheKeyIsAControlCharacter) {
  // Length 9 counts the leading NUL; without it the string would end there and be empty.
  const std::optional<UnreadKey> unread =
      FindUnreadKey(Line(std::string("\0UPLOAD=x", 9)), {"UPLOAD"});
  ASSERT_TRUE(unread.has_value());
  EXPECT_EQ(unread->reason, "a tab or control character comes before the key");
  EXPECT_EQ(unread->shown, "^@UPLOAD=x");
}

TEST(FindUnreadKeyTest, ShowsTheLineWithoutItsByteOrderMark) {
  const std::optional<UnreadKey> unread =
      FindUnreadKey(Line("\xEF\xBB\xBFUPLOAD =\tx"), {"UPLOAD"});
  ASSERT_TRUE(unread.has_value());
  // The three mark bytes are gone, the space before "=" stays, and the tab shows as ^I.
  EXPECT_EQ(unread->shown, "UPLOAD =^Ix");
}

}  // namespace
}  // namespace veldan
