// Tests of the DIR entry layout: the entry line's fixed columns (sizes of 7 and 8 characters end
// at column 21), the continuation and upload lines at column 32, and the CR LF block of an entry.
// Every expected line is spelled out with its spaces counted by hand from the column rules.
#include "database/dir_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/test_util.h"

namespace veldan {
namespace {

// Eight characters wide, so in the expected lines it fills columns 24 to 31 exactly.
constexpr std::string_view kToday = "01-03-95";

// Padding up to column N after n characters is Spaces(N - 1 - n): ABC.ZIP has 7 characters, so a
// size at column 16 needs Spaces(8).
std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// A record whose own build date differs from today, so that a line dated from the record
// instead of from today shows.
FileRecord Record(std::string_view name, std::string_view size) {
  return MakeFileRecord(name, size, "12-31-94", "C:/BBS/DIRS/GAMES.DIR", 4, 1);
}

// Text is the one member set here, so an expected line must not depend on anything else in the
// record.
DescriptionRecord Description(std::string_view text) {
  DescriptionRecord record;
  record.Text = text;
  return record;
}

// The last two fields are strings because some cases build them at run time; a const char* into
// such a temporary would dangle before the loop reads it.
struct EntryLineCase {
  const char* label;
  const char* file_name;
  const char* size;
  std::string description;
  std::string expected;
};

// A size of up to six characters starts at column 16 and is padded on its right; one of 7 or 8
// grows to the left and still ends at column 21. After A.ZIP, size 7 has 10 spaces before it and 7
// after, while 12345678 has 8 before and 2 after, so the date starts at column 24 in both.
TEST(EntryLineTest, PutsNameSizeDateAndDescriptionInTheirColumns) {
  // Placed at column 34, these 50 characters run to column 83, so a cut at 80 columns would fail
  // the case.
  const std::string fifty(50, 'd');
  const EntryLineCase cases[] = {
      // name in 1-7, size in 16-21, date in 24-31, description from 34
      {"seven-character name and six-character size", "ABC.ZIP", "123456", "A fine game",
       "ABC.ZIP" + Spaces(8) + "123456" + Spaces(2) + "01-03-95" + Spaces(2) + "A fine game"},
      {"one-character size starts at column 16", "A.ZIP", "7", "Tiny",
       "A.ZIP" + Spaces(10) + "7" + Spaces(7) + "01-03-95" + Spaces(2) + "Tiny"},
      {"five-character size starts at column 16", "A.ZIP", "12345", "Small",
       "A.ZIP" + Spaces(10) + "12345" + Spaces(3) + "01-03-95" + Spaces(2) + "Small"},
      {"six-character size fills columns 16 to 21", "A.ZIP", "123456", "Six",
       "A.ZIP" + Spaces(10) + "123456" + Spaces(2) + "01-03-95" + Spaces(2) + "Six"},
      {"seven-character size fills columns 15 to 21", "A.ZIP", "1234567", "Seven",
       "A.ZIP" + Spaces(9) + "1234567" + Spaces(2) + "01-03-95" + Spaces(2) + "Seven"},
      {"eight-character size fills columns 14 to 21", "A.ZIP", "12345678", "Eight",
       "A.ZIP" + Spaces(8) + "12345678" + Spaces(2) + "01-03-95" + Spaces(2) + "Eight"},
      {"twelve-character name keeps a space before an eight-character size", "ABCDEFGH.ZIP",
       "12345678", "Widest",
       "ABCDEFGH.ZIP" + Spaces(1) + "12345678" + Spaces(2) + "01-03-95" + Spaces(2) + "Widest"},
      {"empty first description ends the line right after the date", "A.ZIP", "123456", "",
       "A.ZIP" + Spaces(10) + "123456" + Spaces(2) + "01-03-95"},
      {"blank first description ends the line right after the date", "A.ZIP", "123456", "    ",
       "A.ZIP" + Spaces(10) + "123456" + Spaces(2) + "01-03-95"},
      {"description keeps its leading spaces and loses its trailing ones", "A.ZIP", "123456",
       "  indented   ",
       "A.ZIP" + Spaces(10) + "123456" + Spaces(2) + "01-03-95" + Spaces(4) + "indented"},
      {"fifty-character description is kept whole", "A.ZIP", "123456", fifty,
       "A.ZIP" + Spaces(10) + "123456" + Spaces(2) + "01-03-95" + Spaces(2) + fifty},
  };
  for (const EntryLineCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EntryLine(Record(c.file_name, c.size), kToday, c.description).str(), c.expected);
  }
}

// Column 32 means 31 spaces before the text, and the text's own leading spaces add to them: two
// give the 33 of the nested case. Empty text gets no indentation, so it never leaves a line of
// bare spaces.
TEST(ContinuationLineTest, PutsTheTextAtColumn32AndTrimsTheEnd) {
  const std::string fifty = "|" + std::string(49, 'c');
  const struct {
    const char* label;
    std::string text;
    std::string expected;
  } cases[] = {
      {"listing bar and text", "| with levels", Spaces(31) + "| with levels"},
      {"trailing spaces go", "| and sound   ", Spaces(31) + "| and sound"},
      {"leading spaces stay", "  | nested", Spaces(33) + "| nested"},
      {"fifty characters kept whole", fifty, Spaces(31) + fifty},
      {"empty text gives an empty line", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ContinuationLine(c.text).str(), c.expected);
  }
}

// A continuation text brings its own bar, but the upload text comes bare and UploadLine adds "| ",
// so its first word stands at column 34.
TEST(UploadLineTest, PutsABarAndTheUploadTextAtColumn32) {
  const std::string longest(128, 'u');
  const struct {
    const char* label;
    std::string upload;
    std::string expected;
  } cases[] = {
      {"plain text", "Fresh from CD", Spaces(31) + "| Fresh from CD"},
      {"trailing spaces go", "Fresh   ", Spaces(31) + "| Fresh"},
      {"longest upload text kept whole", longest, Spaces(31) + "| " + longest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(UploadLine(c.upload).str(), c.expected);
  }
}

// The block ends with CR LF even when it is a single line, so whatever is appended after it starts
// on a new line.
TEST(EntryBlockTest, SingleDescriptionWithoutUploadTextIsOneLine) {
  const std::vector<DescriptionRecord> lines = {Description("Only line")};
  EXPECT_EQ(EntryBlock(Record("A.ZIP", "100"), kToday, lines, ""),
            "A.ZIP" + Spaces(10) + "100" + Spaces(5) + "01-03-95" + Spaces(2) + "Only line\r\n");
}

// The entry line uses up the first record, so three records give two continuation lines. Their
// order in the vector decides which text stands beside the date.
TEST(EntryBlockTest, ContinuationLinesFollowInOrderAndTheUploadLineComesLast) {
  const std::vector<DescriptionRecord> lines = {
      Description("A fine game"), Description("| with levels"), Description("| and sound")};
  const std::string expected = "GAME.ZIP" + Spaces(7) + "123456" + Spaces(2) + "01-03-95" +
                               Spaces(2) + "A fine game\r\n" + Spaces(31) + "| with levels\r\n" +
                               Spaces(31) + "| and sound\r\n" + Spaces(31) + "| Fresh from CD\r\n";
  EXPECT_EQ(EntryBlock(Record("GAME.ZIP", "123456"), kToday, lines, "Fresh from CD"), expected);
}

// With no upload text the whole line must go, bar included; otherwise a lone bar would end the
// description. Two records therefore give exactly two lines.
TEST(EntryBlockTest, EmptyUploadTextAddsNoUploadLine) {
  const std::vector<DescriptionRecord> lines = {Description("Disk tool"),
                                                Description("| for floppies")};
  EXPECT_EQ(EntryBlock(Record("TOOL.ARJ", "1234567"), kToday, lines, ""),
            "TOOL.ARJ" + Spaces(6) + "1234567" + Spaces(2) + "01-03-95" + Spaces(2) +
                "Disk tool\r\n" + Spaces(31) + "| for floppies\r\n");
}

}  // namespace
}  // namespace veldan
