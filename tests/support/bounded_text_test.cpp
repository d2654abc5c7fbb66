// BoundedText: truncating assignment, 1-based copy, insert, delete and find, byte-exact
// equality and concatenation cut to 255 characters.
#include "support/bounded_text.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/test_util.h"

namespace veldan {
namespace {

// Twenty characters, each one different, so that a wrong position shows in the result.
const Line kTwenty("ABCDEFGHIJKLMNOPQRST");

// The capacity is the template argument, and text over it is dropped from the right without an
// error: 12 characters of the 16 in "STARLANE.ZIP.BAK" stay. The 300 characters cut to 255 show
// that Line holds 255.
TEST(BoundedTextTest, AssignmentKeepsTheFirstCapacityCharacters) {
  EXPECT_EQ(BoundedText<12>("STARLANE.ZIP.BAK").view(), "STARLANE.ZIP");
  EXPECT_EQ(BoundedText<1>("XYZ").view(), "X");
  EXPECT_EQ(Line(std::string(300, 'x')).size(), 255u);

  // From a wider bounded text too, and a shorter value leaves nothing of the longer one.
  BoundedText<12> name = kTwenty;
  EXPECT_EQ(name.view(), "ABCDEFGHIJKL");
  // The shorter value has to reset the length as well as the bytes; if only the bytes were
  // overwritten, "ABCDEFGHIJKL" would become "ABCDEFGHIJKL" again with its old tail C to L still
  // in view.
  name = "AB";
  EXPECT_EQ(name.view(), "AB");
  EXPECT_EQ(name.size(), 2u);
}

TEST(BoundedTextTest, KeepsEveryByteValue) {
  std::string all;
  // Starting at 1 gives exactly 255 bytes, which just fill a Line; with 0 included there would be
  // 256 and the last would be cut. The zero byte has its own check below.
  for (int c = 1; c <= 255; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(Line(all).view(), all);

  // The explicit length 3 is needed: built from the literal alone, the string would end at the
  // zero byte and hold only "A".
  const std::string with_nul("A\0\xB3", 3);
  const BoundedText<4> text(with_nul);
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text.CharAt(2), '\0');
  EXPECT_EQ(text.CharAt(3), '\xB3');
}

// Positions count from 1, so in the twenty letters 18 is "R" and 21 is just past the end. A
// position below 1 is raised to 1 without shortening the count: -5 with count 2 still gives "AB".
TEST(BoundedTextTest, CopyTakesOnlyTheCharactersThatExist) {
  const struct {
    const char* name;
    int position;
    int count;
    const char* expected;
  } kCases[] = {
      {"position beyond the length", 26, 1, ""},
      {"position just past the end", 21, 1, ""},
      {"the last character", 20, 1, "T"},
      {"a large count takes the rest", 18, 100, "RST"},
      {"a count up to the end exactly", 18, 3, "RST"},
      {"inside the text", 5, 3, "EFG"},
      {"the whole text", 1, 20, "ABCDEFGHIJKLMNOPQRST"},
      {"count 0", 1, 0, ""},
      {"a negative count", 3, -4, ""},
      {"position 0 counts as 1", 0, 3, "ABC"},
      {"a negative position counts as 1", -5, 2, "AB"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kTwenty.Copy(c.position, c.count).view(), c.expected);
  }
  EXPECT_TRUE(Line().Copy(1, 5).empty());
}

TEST(BoundedTextTest, CopyFromTakesTheRestOfEvenTheLongestLine) {
  EXPECT_EQ(Line("-N=X.CFG").CopyFrom(4).view(), "X.CFG");
  // Position 4 is one past the three characters of "-N=", so an option without a value yields
  // empty text.
  EXPECT_TRUE(Line("-N=").CopyFrom(4).empty());
  const Line full(std::string(254, 'a') + "Z");
  EXPECT_EQ(full.CopyFrom(1).view(), full.view());
  EXPECT_EQ(full.CopyFrom(255).view(), "Z");
}

// A position past the end is brought back to length + 1, so 50 acts like 7 and no filler appears
// between the old text and the new.
TEST(BoundedTextTest, InsertPutsTheTextBeforeThePosition) {
  const struct {
    const char* name;
    int position;
    const char* expected;
  } kCases[] = {
      {"at the start", 1, "XYABCDEF"},
      {"inside", 3, "ABXYCDEF"},
      {"before the last character", 6, "ABCDEXYF"},
      {"just past the end appends", 7, "ABCDEFXY"},
      {"far beyond the end appends", 50, "ABCDEFXY"},
      {"position 0 counts as 1", 0, "XYABCDEF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line text("ABCDEF");
    text.Insert("XY", c.position);
    EXPECT_EQ(text.view(), c.expected);
  }
}

TEST(BoundedTextTest, InsertTruncatesToTheCapacity) {
  BoundedText<8> text("ABCDEF");
  // The full result "AXYZBCDEF" has nine characters; the ninth, "F", is pushed out of the old
  // text's tail.
  text.Insert("XYZ", 2);
  EXPECT_EQ(text.view(), "AXYZBCDE");

  BoundedText<8> full("ABCDEFGH");
  full.Insert("XYZ", 9);
  EXPECT_EQ(full.view(), "ABCDEFGH");

  BoundedText<8> front("ABCDEFGH");
  // Here the inserted text alone exceeds the capacity: its first eight characters fill it and
  // nothing of the old text remains.
  front.Insert("0123456789", 1);
  EXPECT_EQ(front.view(), "01234567");
}

// The count is limited to what follows the position: from 5 in "ABCDEF" a count of 10 removes just
// "EF". A position past the end or a count below 1 leaves the text as it was.
TEST(BoundedTextTest, DeleteRemovesOnlyCharactersThatExist) {
  const struct {
    const char* name;
    int position;
    int count;
    const char* expected;
  } kCases[] = {
      {"inside", 2, 3, "AEF"},
      {"a count past the end removes the rest", 5, 10, "ABCD"},
      {"the last character", 6, 1, "ABCDE"},
      {"everything", 1, 6, ""},
      {"position beyond the length", 7, 1, "ABCDEF"},
      {"count 0", 3, 0, "ABCDEF"},
      {"a negative count", 3, -1, "ABCDEF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line text("ABCDEF");
    text.Delete(c.position, c.count);
    EXPECT_EQ(text.view(), c.expected);
  }
}

// Since positions start at 1, 0 is free to mean not found. A needle longer than the text gives 0
// too, and case matters.
TEST(BoundedTextTest, FindGivesTheFirstOccurrenceOrZero) {
  const Line text("ABCABC");
  const struct {
    const char* needle;
    int expected;
  } kCases[] = {
      {"ABC", 1}, {"BC", 2}, {"CA", 3}, {"C", 3}, {"X", 0}, {"ABCABCA", 0}, {"abc", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.needle);
    EXPECT_EQ(text.Find(c.needle), c.expected);
  }
  EXPECT_EQ(Line().Find(","), 0);
  EXPECT_EQ(Line("X.LST,C:\\DIR1").Find(","), 6);
}

TEST(BoundedTextTest, EqualityIsSameLengthAndSameBytes) {
  EXPECT_TRUE(BoundedText<12>("ABC") == Line("ABC"));
  EXPECT_TRUE(BoundedText<3>("ABCDEF") == "ABC");
  EXPECT_TRUE(Line("ABC") != Line("abc"));
  EXPECT_TRUE(Line("ABC") != Line("ABCD"));
  EXPECT_TRUE(Line("ABCD") != "ABC");
  // The texts differ only after a zero byte, so a comparison that stopped there, as C strings do,
  // would wrongly call them equal.
  EXPECT_TRUE(Line(std::string("A\0B", 3)) != Line(std::string("A\0C", 3)));
  EXPECT_TRUE(Line(std::string("A\0", 2)) != Line("A"));
  EXPECT_TRUE(Line() == "");
}

TEST(BoundedTextTest, StartsWithNeedsTheWholePrefix) {
  EXPECT_TRUE(Line("UPLOAD=ABC").StartsWith("UPLOAD="));
  EXPECT_TRUE(Line("UPLOAD=").StartsWith("UPLOAD="));
  EXPECT_FALSE(Line("UPLOAD").StartsWith("UPLOAD="));
  EXPECT_FALSE(Line("upload=ABC").StartsWith("UPLOAD="));
}

// The sum is a Line whatever its operands are: two 12-character names give all 24 characters,
// while 200 + 100 keeps just 55 of the second operand.
TEST(BoundedTextTest, ConcatenationIsCutAt255NotAtTheOperandsCapacity) {
  const BoundedText<12> name("STARLANE.ZIP");
  const Line joined = name + name;
  EXPECT_EQ(joined.view(), "STARLANE.ZIPSTARLANE.ZIP");

  const Line long_line(std::string(200, 'a'));
  const Line cut = long_line + std::string(100, 'b');
  EXPECT_EQ(cut.view(), std::string(200, 'a') + std::string(55, 'b'));

  const Line full(std::string(255, 'c'));
  EXPECT_EQ((full + "X").view(), full.view());
  EXPECT_EQ((Line("ABC") + Line()).view(), "ABC");
}

}  // namespace
}  // namespace veldan
