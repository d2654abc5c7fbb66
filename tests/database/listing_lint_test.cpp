// The build's lint, through whole builds on the in-memory file system: the report and the
// warnings each listing draws on standard error, with the records and description lines the
// build stores unchanged by them; the three real sample listings; the warnings of FILE= lines.
#include "database/listing_lint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "database/cdrom_configuration.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"

namespace veldan {
namespace {

using Lines = std::vector<std::string>;

// "veldan: A.LST:LINE: warning: TEXT", without ":LINE" for line 0.
std::string Warned(int line, std::string_view text) {
  return "veldan: A.LST" + (line > 0 ? ":" + std::to_string(line) : std::string()) +
         ": warning: " + std::string(text);
}

// Expected once per listing, after its warnings, when a line looks like an entry but is not read
// as one, or when the listing is empty. Entries that are merely doubtful and text that is cut or
// dropped do not draw it.
const std::string kLayoutNote =
    "veldan: A.LST: note: an entry line has its name in columns 1-13, its size in 14-21 and its "
    "date MM-DD-YY in columns 24-31 (the first \"-\" in column 26)";

// The last line for a listing that the build with option A reads in another layout.
std::string ReadWithA(const std::string& layout) {
  return "veldan: A.LST: note: build with /A to read it as " + layout;
}
// Expected for the dates with slashes and for the first sample. One good entry followed by lines
// shifted one column to the right draws no such hint.
const std::string kShiftedDir = "the DIR layout, its dates out of column or in other forms";

// What one build of a listing A.LST for DIR1 left: standard error, the records and the store
// (nothing when the build found no entry and replaced nothing, error 211).
struct Built {
  int status = 0;
  Lines errors;
  // The fields are name, size, date, DIR file, index of the first description line in store (from
  // 0) and number of lines. With FOO.ZIP ending in 0|3 and BAR in 3|1, store elements 0 to 2
  // belong to FOO.ZIP and element 3 to BAR.
  Lines records;  // Summaries, stamped with the frozen clock's day 01-03-95
  Lines store;
};

// getline drops the newline and adds no empty element after the last one, so empty text gives an
// empty vector. A blank line in the middle stays as an empty string.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the whole program, not the lint alone, so a test sees the warnings together with what was
// stored. Each call has its own file system, clock and console, so no database carries over
// between cases. Other CD.CFG text may be passed, but A.LST is the one listing it can name.
Built Build(const std::string& listing, const std::string& cdrom = "FILE=A.LST,DIR1\r\n") {
  MemoryFileSystem fs;
  fs.SetFile("V.CFG", "");
  fs.SetFile("CD.CFG", cdrom);
  fs.SetFile("A.LST", listing);
  FrozenClock clock;
  CapturedConsole console;
  Platform platform{fs, clock, console};
  Built built;
  built.status = RunProgram(platform, {"/I", "/N=V.CFG", "/C=CD.CFG"});
  built.errors = SplitLines(console.errors());
  built.records = Summaries(RecordsIn(fs));
  built.store = DescriptionsIn(fs);
  return built;
}

// A line is read as an entry when column 26 holds a hyphen; otherwise it is a description line,
// taken from column 32. In the 15_GOAT.ZIP line the date fills columns 15-22 and column 26 holds
// the X of PCX, so it is no entry, and what is stored begins inside "Graphics": "hics of A Goat
// Ram".
TEST(ListingLintTest, WarnsOfLinesTheColumnRuleMisreadsAndStoresThemAsBefore) {
  const std::string good = EntryLine("GOOD.ZIP", "1", "Good");
  // The hyphen falls in column 26, so this prose passes for an entry: columns 1-13 give the name
  // "PCX Clip Art", 14-21 the size "Collect", 24-31 "n - B&W " where a date belongs, and "Images
  // for use" starts at column 32.
  const std::string clip_art = " PCX Clip Art Collection - B&W Images for use";
  const struct {
    const char* name;
    Lines listing;
    Lines warnings;  // standard error after the report line
    // Stored fields can differ from what the listing or the warning shows: LONGNAME1.ZIP is warned
    // of with 13 characters but stored with 12, and the size 1,234 loses its comma. The date is
    // the build's, not the listing's.
    Lines records;
    // Text is cut to 50 characters. An entry's description loses the spaces before it, while a
    // description line keeps them: the 79 hyphens leave 79 - 31 = 48, and a missed entry line is
    // stored as "  Text" with both spaces.
    Lines store;
  } kCases[] = {
      {"a listing in DIR layout draws only its report",
       {EntryLine("FOO.ZIP", "1,234", "Game"), Continuation("| more"),
        Continuation("| Needs 03-14-94 or later"), EntryLine("BAR", "5", "Tool")},
       {},
       {"FOO.ZIP|1234|01-03-95|DIR1|0|3", "BAR|5|01-03-95|DIR1|3|1"},
       {"Game", "| more", "| Needs 03-14-94 or later", "Tool"}},
      {"an entry one column to the right",
       {good, " " + EntryLine("FOO.ZIP", "123", "Text")},
       {Warned(2,
               "looks like an entry line, but its date 01-15-95 starts in column 25, one column "
               "to the right of 24; stored as a description line"),
        kLayoutNote},
       {"GOOD.ZIP|1|01-03-95|DIR1|0|2"},
       {"Good", "5  Text"}},
      {"dates with slashes",
       {good, EntryLine("FOO.ZIP", "123", "Text", "01/15/95"),
        "15_GOAT.ZIP   04/28/93 PCX Graphics of A Goat Ram"},
       {Warned(2,
               "looks like an entry line, but its date 01/15/95 is written with slashes; stored "
               "as a description line"),
        Warned(3,
               "looks like an entry line, but its date 04/28/93 starts in column 15, 9 columns to "
               "the left of 24, and is written with slashes; stored as a description line"),
        kLayoutNote, ReadWithA(kShiftedDir)},
       {"GOOD.ZIP|1|01-03-95|DIR1|0|3"},
       {"Good", "  Text", "hics of A Goat Ram"}},
      {"no date",
       {"1WOLF3D.ZIP   [0]  Wolfenstein 3-D - Shareware demo",
        Continuation("| game with 3-D \"fast\" play")},
       {Warned(0,
               "no entry line: all its 2 lines are stored as description lines with no entry, "
               "and nothing of this listing will be moved"),
        Warned(1,
               "looks like an entry line for \"1WOLF3D.ZIP\", but has no date; stored as a "
               "description line"),
        kLayoutNote, ReadWithA("name + description with download counters")},
       {},
       {}},  // without an entry the build replaces nothing (error 211)
      {"a rule of hyphens",
       {std::string(79, '-'), good},
       {Warned(1,
               "a rule of hyphens reaches column 26 and is stored as an entry named "
               "\"------------\"")},
       {"------------|--------|01-03-95|DIR1|0|1", "GOOD.ZIP|1|01-03-95|DIR1|1|1"},
       {std::string(48, '-'), "Good"}},
      {"a name with a space, a wildcard, beyond 8.3",
       {EntryLine("MY GAME.ZIP", "12", "Game"), EntryLine("*.ZIP", "1", "All"),
        EntryLine("LONGNAME1.ZIP", "55475", "Long")},
       {Warned(1, "doubtful entry: the name \"MY GAME.ZIP\" holds a space"),
        Warned(2,
               "doubtful entry: the name \"*.ZIP\" holds a wildcard; it begins with \"*\", "
               "which marks a moved entry: it will never be moved"),
        Warned(3, "doubtful entry: the name \"LONGNAME1.ZIP\" is not 8.3")},
       {"MY GAME.ZIP|12|01-03-95|DIR1|0|1", "*.ZIP|1|01-03-95|DIR1|1|1",
        "LONGNAME1.ZI|55475|01-03-95|DIR1|2|1"},
       {"Game", "All", "Long"}},
      {"a size Collect, and a size that is no number",
       {clip_art, EntryLine("FOO.ZIP", "12a", "Twelve")},
       {Warned(1,
               "doubtful entry: the name \"PCX Clip Art\" holds a space; the size \"Collect\" is "
               "not a number; columns 24-31 hold \"n - B&W \", not a date"),
        Warned(2, "doubtful entry: the size \"12a\" is not a number"),
        ReadWithA("name + description")},
       {"PCX Clip Art|Collect|01-03-95|DIR1|0|1", "FOO.ZIP|12a|01-03-95|DIR1|1|1"},
       {"Images for use", "Twelve"}},
      {"lines before the first entry",
       {"Games for DOS - demo CD volume 1", "", good},
       {Warned(1,
               "lines 1-2 come before the first entry and are stored with no entry, using up 2 "
               "description lines of the 32768 a database holds")},
       {"GOOD.ZIP|1|01-03-95|DIR1|2|1"},
       {"1", "", "Good"}},
      {"60-character descriptions",
       {EntryLine("FOO.ZIP", "1", std::string(60, 'd')), Continuation("| " + std::string(58, 'e')),
        Continuation(std::string(50, 'f') + std::string(10, ' '))},
       {Warned(1,
               "2 description lines are longer than 50 characters and cut to 50 (the first is "
               "line 1)")},
       {"FOO.ZIP|1|01-03-95|DIR1|0|3"},
       {std::string(50, 'd'), "| " + std::string(48, 'e'), std::string(50, 'f')}},
      {"text before column 32",
       {good, " more about it here", Continuation("| and here")},
       {Warned(2,
               "a description line is read from column 32: the text before it, \"more about it "
               "here\", is dropped")},
       {"GOOD.ZIP|1|01-03-95|DIR1|0|3"},
       {"Good", "", "| and here"}},
      {"an empty listing", {}, {Warned(0, "the listing is empty"), kLayoutNote}, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Built built = Build(DosText(c.listing));
    // A listing without entries is reported all the same; the build then stores nothing (211).
    ASSERT_EQ(built.status, c.records.empty() ? 211 : 0);
    // Must stop the test on failure: errors[0] and begin() + 1 below are undefined for an empty
    // vector.
    ASSERT_FALSE(built.errors.empty());
    // The counts come from the table, singular for exactly 1 and plural for 0. A listing without
    // entries still has its lines counted although nothing is stored: the case with no date
    // reports 0 entries and 2 description lines.
    EXPECT_EQ(
        built.errors[0],
        "veldan: A.LST: " + std::to_string(c.records.size()) +
            (c.records.size() == 1 ? " entry, " : " entries, ") + std::to_string(c.listing.size()) +
            (c.listing.size() == 1 ? " description line" : " description lines") + ", for DIR1");
    EXPECT_EQ(Lines(built.errors.begin() + 1, built.errors.end()), c.warnings);
    EXPECT_EQ(built.records, c.records);
    EXPECT_EQ(built.store, c.store);
  }
}

TEST(ListingLintTest, ShowsAFewWarningsOfAKindThenCountsTheRest) {
  Lines listing = {EntryLine("GOOD.ZIP", "1", "Good")};
  for (int n = 1; n <= 6; ++n) {
    // The extra leading space puts the date at column 25 and its first hyphen at 27, so the line
    // is not read as an entry.
    listing.push_back(" " + EntryLine("F" + std::to_string(n) + ".ZIP", "1", "Late"));
  }
  const Built built = Build(DosText(listing));
  ASSERT_EQ(built.status, 0);
  const std::string late =
      "looks like an entry line, but its date 01-15-95 starts in column 25, one column to the "
      "right of 24; stored as a description line";
  EXPECT_EQ(built.errors,
            (Lines{"veldan: A.LST: 1 entry, 7 description lines, for DIR1", Warned(2, late),
                   Warned(3, late), Warned(4, late),
                   Warned(5,
                          "3 more lines look like entry lines with the date out of place (not "
                          "shown)"),
                   kLayoutNote}));
  EXPECT_EQ(built.records, Lines{"GOOD.ZIP|1|01-03-95|DIR1|0|7"});
}

// Reads the same listing for two DIR files, so counts left over from the first reading would show
// up in the second report.
TEST(ListingLintTest, EachListingHasItsOwnReport) {
  const Built built = Build(DosText({EntryLine("GOOD.ZIP", "1", "Good")}),
                            "FILE=A.LST,DIR1\r\nFILE=A.LST,DIR2\r\n");
  EXPECT_EQ(built.errors, (Lines{"veldan: A.LST: 1 entry, 1 description line, for DIR1",
                                 "veldan: A.LST: 1 entry, 1 description line, for DIR2"}));
}

// --- The three real listings -------------------------------------------------------------------

TEST(ListingLintTest, EachSampleListingDrawsWarningsThatTellWhatWentWrong) {
  const struct {
    const char* file;
    Lines errors;
    // The third sample's 4 records are the rule of hyphens and the three "PCX Clip Art" lines, so
    // each of them also appears in a warning.
    std::size_t records;
  } kCases[] = {
      {"files_bbs-expanding_your_bbs-david_wolfe-1995.bbs",
       {"veldan: A.LST: 0 entries, 1246 description lines, for DIR1",
        Warned(0,
               "no entry line: all its 1246 lines are stored as description lines with no "
               "entry, and nothing of this listing will be moved"),
        Warned(1,
               "looks like an entry line, but its date 03-27-92 starts in column 25, one column "
               "to the right of 24; stored as a description line"),
        Warned(6,
               "looks like an entry line, but its date 12-05-93 starts in column 25, one column "
               "to the right of 24; stored as a description line"),
        Warned(10,
               "looks like an entry line, but its date 12-20-92 starts in column 25, one column "
               "to the right of 24; stored as a description line"),
        Warned(13, "252 more lines look like entry lines with the date out of place (not shown)"),
        kLayoutNote, ReadWithA(kShiftedDir)},
       0},
      {"files_bbs-night_owl_7-1992.bbs",
       {"veldan: A.LST: 0 entries, 667 description lines, for DIR1",
        Warned(0,
               "no entry line: all its 667 lines are stored as description lines with no "
               "entry, and nothing of this listing will be moved"),
        Warned(1,
               "looks like an entry line for \"1WOLF3D.ZIP\", but has no date; stored as a "
               "description line"),
        Warned(5,
               "looks like an entry line for \"ADR11A.ZIP\", but has no date; stored as a "
               "description line"),
        Warned(7,
               "looks like an entry line for \"AEROSOFT.ZIP\", but has no date; stored as a "
               "description line"),
        Warned(12, "101 more lines look like entry lines without a date (not shown)"), kLayoutNote,
        ReadWithA("name + description with download counters")},
       0},
      {"files_bbs-unknown1.bbs",
       {"veldan: A.LST: 4 entries, 181 description lines, for DIR1",
        Warned(1,
               "line 1 comes before the first entry and is stored with no entry, using up 1 "
               "description line of the 32768 a database holds"),
        Warned(3,
               "looks like an entry line, but its date 04/28/93 starts in column 15, 9 columns to "
               "the left of 24, and is written with slashes; stored as a description line"),
        Warned(5,
               "looks like an entry line, but its date 03/24/92 starts in column 15, 9 columns to "
               "the left of 24, and is written with slashes; stored as a description line"),
        Warned(7,
               "looks like an entry line, but its date 03/02/93 starts in column 15, 9 columns to "
               "the left of 24, and is written with slashes; stored as a description line"),
        Warned(9, "67 more lines look like entry lines with the date out of place (not shown)"),
        Warned(2,
               "a rule of hyphens reaches column 26 and is stored as an entry named "
               "\"------------\""),
        Warned(59,
               "doubtful entry: the name \"PCX Clip Art\" holds a space; the size \"Collect\" is "
               "not a number; columns 24-31 hold \"n - B&W \", not a date"),
        Warned(74,
               "doubtful entry: the name \"PCX Clip Art\" holds a space; the size \"Collect\" is "
               "not a number; columns 24-31 hold \"n - B&W \", not a date"),
        Warned(81,
               "doubtful entry: the name \"PCX Clip Art\" holds a space; the size \"Collect\" is "
               "not a number; columns 24-31 hold \"n - B&W \", not a date"),
        Warned(4,
               "a description line is read from column 32: the text before it, \"PCX Graphics of "
               "A Goat Ram\", is dropped"),
        Warned(6,
               "a description line is read from column 32: the text before it, \"1950's Clipart "
               "Images, Jukebox\", is dropped"),
        Warned(8,
               "a description line is read from column 32: the text before it, \"2 Images, PCX "
               "and BMP of two k\", is dropped"),
        Warned(10, "102 more description lines lose text before column 32 (not shown)"),
        kLayoutNote, ReadWithA("name + description with dates")},
       4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(VELDAN_SOURCE_DIR) + "/../shared/samples/" + c.file;
    // Binary mode hands the build the sample's line ends and high bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    // GTEST_SKIP returns from the whole test, not just from this turn of the loop, so the samples
    // after a missing one are not tried and the test counts as skipped, not failed.
    if (!in)
      GTEST_SKIP() << "the sample listings are not there: " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();

    const Built built = Build(bytes.str());

    ASSERT_EQ(built.status, c.records == 0 ? 211 : 0);
    EXPECT_EQ(built.errors, c.errors);
    EXPECT_EQ(built.records.size(), c.records);
  }
}

// --- FILE= lines -------------------------------------------------------------------------------

TEST(FileLineWarningTest, WarnsOfFileLinesMisreadOrNotRead) {
  const struct {
    // The byte-order mark stands in a literal of its own because the hex escape \xBF would
    // otherwise take in the F of FILE. The warning quotes that line without the mark, and quotes a
    // tab as ^I.
    const char* line;
    // A space draws a warning beside the comma, where it becomes part of a name, and before the
    // "=", where the key is no longer recognised. Spaces inside a name or around the whole line
    // draw none, nor does a comment line or another key.
    const char* warning;  // nullptr: none
  } kCases[] = {
      {"FILE=A.LST,DIR1", nullptr},
      {"  file=a.lst,dir1  ", nullptr},
      {"FILE=CD\\MY FILES.LST,BOARD\\MY DIR", nullptr},
      {"; FILE=A.LST, DIR1", nullptr},
      {"LIST=A.LST,DIR1", nullptr},
      {"FILE=A.LST", nullptr},
      {"FILE=x, DIR11",
       "veldan: CD.CFG:7: warning: a space beside the comma of \"FILE=x, DIR11\": the listing is "
       "read as \"X\" and the DIR file as \" DIR11\""},
      {"FILE=A.LST ,DIR1",
       "veldan: CD.CFG:7: warning: a space beside the comma of \"FILE=A.LST ,DIR1\": the listing "
       "is read as \"A.LST \" and the DIR file as \"DIR1\""},
      {"FILE = A.LST,DIR1",
       "veldan: CD.CFG:7: warning: \"FILE = A.LST,DIR1\" is not read as a FILE= line: a space or "
       "tab comes before \"=\""},
      {"\xEF\xBB\xBF"
       "FILE=A.LST,DIR1",
       "veldan: CD.CFG:7: warning: \"FILE=A.LST,DIR1\" is not read as a FILE= line: it starts "
       "with a UTF-8 byte-order mark (save the file without it)"},
      {"\tFILE=A.LST,DIR1",
       "veldan: CD.CFG:7: warning: \"^IFILE=A.LST,DIR1\" is not read as a FILE= line: a tab or "
       "control character comes before the key"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::optional<std::string> warning = FileLineWarning("CD.CFG", 7, Line(c.line));
    if (c.warning == nullptr) {
      // The streamed part is evaluated only when the check fails, and then warning holds a value,
      // so the dereference is valid.
      EXPECT_FALSE(warning.has_value()) << *warning;
    } else {
      EXPECT_EQ(warning.value_or("(none)"), c.warning);
    }
  }
}

// The space stays in the DIR name, hence two spaces in "for  DIR1" and the " DIR1" in the record.
// The comment line is counted, which makes the FILE= line number 2. Its warning is printed before
// the listing's report, so errors[0] is not the report here.
TEST(FileLineWarningTest, BuildWarnsOnStandardErrorAndReadsTheLineAsBefore) {
  const Built built =
      Build(DosText({EntryLine("GOOD.ZIP", "1", "Good")}), "; area one\r\nFILE=A.LST, DIR1\r\n");
  ASSERT_EQ(built.status, 0);
  EXPECT_EQ(built.errors,
            (Lines{"veldan: CD.CFG:2: warning: a space beside the comma of \"FILE=A.LST, DIR1\": "
                   "the listing is read as \"A.LST\" and the DIR file as \" DIR1\"",
                   "veldan: A.LST: 1 entry, 1 description line, for  DIR1"}));
  EXPECT_EQ(built.records, Lines{"GOOD.ZIP|1|01-03-95| DIR1|0|1"});
}

}  // namespace
}  // namespace veldan
