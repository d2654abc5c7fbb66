// NormalizeLine, the space trimmers and the Blanks layout line.
// Only the letters a to z change case and only the space character is trimmed.
#include "support/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldan {
namespace {

TEST(NormalizeLineTest, UpperCasesLettersAndTrimsSpaces) {
  const struct {
    const char* name;
    std::string line;
    std::string expected;
  } kCases[] = {
      {"a FILE= line", "  file=x.lst,c:\\pcb\\dir1  ", "FILE=X.LST,C:\\PCB\\DIR1"},
      {"bytes above 127 keep their case", "\x84\x94\x81 abc \xE1", "\x84\x94\x81 ABC \xE1"},
      {"neighbours of a to z stay", "`az{@AZ[~", "`AZ{@AZ[~"},
      {"digits and signs stay", "  /n=123,.\\-+$  ", "/N=123,.\\-+$"},
      {"spaces only", "      ", ""},
      {"empty", "", ""},
      {"a line of 255 spaces", std::string(255, ' '), ""},
      {"tabs stop the trimming", "\tabc\t", "\tABC\t"},
      {"spaces outside tabs go", " \t x \t ", "\t X \t"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line line(c.line);
    NormalizeLine(line);
    EXPECT_EQ(line.view(), c.expected);
  }
}

TEST(TrimTest, OnlyTheSpaceCharacterIsTrimmedAtItsOwnEnd) {
  enum class End { kLeading, kTrailing };
  const struct {
    const char* name;
    End end;
    const char* text;
    const char* expected;
  } kCases[] = {
      {"leading keeps trailing spaces", End::kLeading, "   ABC  ", "ABC  "},
      {"trailing keeps leading spaces", End::kTrailing, "   ABC  ", "   ABC"},
      {"leading stops at a tab", End::kLeading, " \t ABC", "\t ABC"},
      {"trailing stops at a tab", End::kTrailing, "ABC \t ", "ABC \t"},
      {"leading stops at a non-breaking space (255)", End::kLeading, " \xFFX", "\xFFX"},
      {"trailing stops at a line end", End::kTrailing, "ABC\r\n ", "ABC\r\n"},
      {"leading on spaces only", End::kLeading, "    ", ""},
      {"trailing on spaces only", End::kTrailing, "    ", ""},
      {"leading on empty text", End::kLeading, "", ""},
      {"trailing on empty text", End::kTrailing, "", ""},
      {"leading with nothing to trim", End::kLeading, "A B", "A B"},
      {"trailing with nothing to trim", End::kTrailing, "A B", "A B"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Line line(c.text);
    BoundedText<12> small(c.text);
    if (c.end == End::kLeading) {
      TrimLeading(line);
      TrimLeading(small);
    } else {
      TrimTrailing(line);
      TrimTrailing(small);
    }
    EXPECT_EQ(line.view(), c.expected);
    EXPECT_EQ(small.view(), c.expected);
  }
}

// Both forms of each scan: the one the program uses on this machine and the word-at-a-time one
// every machine can use (and this one uses for the last bytes of a line).
struct HoldsForm {
  const char* name;
  bool (*holds)(const char*, std::size_t);
};
constexpr HoldsForm kHoldsForms[] = {{"padded", HoldsLineStopPadded},
                                     {"by words", HoldsLineStopByWords}};
struct FindForm {
  const char* name;
  std::size_t (*find)(const char*, std::size_t);
};
constexpr FindForm kFindForms[] = {{"find", FindLineStop}, {"by words", FindLineStopByWords}};

// Step at a time with an overlapping last step and a short text as one step: a stop at any
// place of any length (up to three steps of sixteen) is found, and a stop just past the text
// never counts.
TEST(HoldsLineStopPaddedTest, FindsEveryStopWithinTheTextAndNoneAfterIt) {
  for (const HoldsForm& form : kHoldsForms) {
    SCOPED_TRACE(form.name);
    for (const char stop : {'\r', '\n', kCtrlZ}) {
      for (std::size_t size = 0; size <= 48; ++size) {
        std::string field(size + 16, 'A');
        field[size] = stop;  // past the text
        SCOPED_TRACE("size " + std::to_string(size) + ", stop " + std::to_string(stop));
        EXPECT_FALSE(form.holds(field.data(), size));
        for (std::size_t at = 0; at < size; ++at) {
          std::string marked = field;
          marked[at] = stop;
          SCOPED_TRACE("at " + std::to_string(at));
          EXPECT_TRUE(form.holds(marked.data(), size));
        }
      }
    }
    const std::string other_controls =
        "\t\x0B\x0C\x1B\x1C\x1F\x7F\x8D\x8A\x9A\xFF " + std::string(16, '\0');
    EXPECT_FALSE(form.holds(other_controls.data(), other_controls.size()));
    EXPECT_FALSE(form.holds(other_controls.data(), 5));
  }
}

// The first stop at any place, whatever bytes surround it: bytes one above a stop, controls and
// high bytes are where a word-at-a-time test marks wrongly, and a second stop never hides the
// first.
TEST(FindLineStopTest, FindsTheFirstStopWhateverSurroundsIt) {
  for (const FindForm& form : kFindForms) {
    for (const char stop : {'\r', '\n', kCtrlZ}) {
      for (const char around : {'A', ' ', '\x01', '\x0B', '\x0E', '\x1B', '\x1F', '\x80', '\xFF'}) {
        for (std::size_t size = 1; size <= 40; ++size) {
          const std::string plain(size, around);
          EXPECT_EQ(form.find(plain.data(), size), around == stop ? 0u : size) << form.name;
          for (std::size_t at = 0; at < size; ++at) {
            std::string text = plain;
            text[at] = stop;
            if (at + 3 < size)
              text[at + 3] = '\n';  // a later stop
            SCOPED_TRACE(std::string(form.name) + ", stop " + std::to_string(stop) + ", around " +
                         std::to_string(around) + ", size " + std::to_string(size) + ", at " +
                         std::to_string(at));
            EXPECT_EQ(form.find(text.data(), size), at);
          }
        }
      }
    }
  }
}

TEST(BlanksTest, InsertingAtItsStartKeeps255Characters) {
  ASSERT_EQ(Blanks().view(), std::string(255, ' '));
  Line line = Blanks();
  line.Insert("ABC.ZIP", 1);
  EXPECT_EQ(line.view(), "ABC.ZIP" + std::string(248, ' '));
  EXPECT_EQ(Blanks().view(), std::string(255, ' '));
}

}  // namespace
}  // namespace veldan
