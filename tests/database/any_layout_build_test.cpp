// Tests of the build with option A through the whole program over in-memory fakes: each layout
// and near miss a small listing of its own, with the records and description lines stored and
// the layout the summary line names; the sizes of the files beside a listing; what is left out
// and said so; and the same database as without option A for a listing in exact DIR layout.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"

namespace veldan {
namespace {

constexpr const char* kBuildDay = "06-17-95";
// As the CD-ROM configuration names it; on the disk it is cd/area1/files.bbs.
const std::string kListing = "CD\\AREA1\\FILES.BBS";
const std::string kListingOnDisk = "cd/area1/files.bbs";

std::string Stored(std::string_view name, std::string_view size, int msg_start, int msg_count) {
  return std::string(name) + "|" + std::string(size) + "|" + kBuildDay + "|DIR1|" +
         std::to_string(msg_start) + "|" + std::to_string(msg_count);
}

class AnyLayoutBuildTest : public ::testing::Test {
 protected:
  AnyLayoutBuildTest() {
    clock_.Set({9, 5, 7, 0}, {1995, 6, 17});
    memory_.SetFile("V.CFG", "");
    memory_.SetFile("CD.CFG", DosText({"FILE=" + kListing + ",DIR1"}));
  }

  int Build(const std::vector<std::string>& lines, bool any_layout = true) {
    memory_.SetFile(kListingOnDisk, DosText(lines));
    return BuildRaw(any_layout);
  }
  int BuildRaw(bool any_layout = true) {
    console_ = CapturedConsole();
    std::vector<std::string> args = {"/I", "/N=V.CFG", "/C=CD.CFG"};
    if (any_layout)
      args.push_back("/A");
    return RunProgram(platform_, args);
  }
  // The lines on standard error that start with `prefix` ("veldan: LISTING: " and so on).
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : console_.errors()) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  std::string SummaryLine() const {
    for (const std::string& line : ErrorLines()) {
      if (line.rfind("veldan: " + kListing + ": ", 0) == 0)
        return line;
    }
    return "";
  }

  MemoryFileSystem memory_;
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{memory_, clock_, console_};
};

// --- One listing per layout --------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::vector<std::string> listing;
  std::map<std::string, std::string> beside;  // files in the listing's directory
  std::vector<std::string> records;           // as Stored gives them
  std::vector<std::string> descriptions;
  const char* read_as;  // the summary line's end
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AnyLayoutCaseTest : public AnyLayoutBuildTest,
                          public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AnyLayoutCaseTest, StoresTheseRecordsAndNamesTheLayout) {
  const LayoutCase& c = GetParam();
  for (const auto& [name, content] : c.beside) memory_.SetFile("cd/area1/" + name, content);

  ASSERT_EQ(Build(c.listing), 0) << console_.errors();

  EXPECT_EQ(Summaries(RecordsIn(memory_)), c.records);
  EXPECT_EQ(DescriptionsIn(memory_), c.descriptions);
  const std::string summary = SummaryLine();
  const std::string end = c.read_as;
  EXPECT_TRUE(summary.size() >= end.size() &&
              summary.compare(summary.size() - end.size(), end.size(), end) == 0)
      << summary;
}

const std::string k34 = std::string(34, ' ');

INSTANTIATE_TEST_SUITE_P(
    Layouts, AnyLayoutCaseTest,
    ::testing::Values(
        LayoutCase{"ExactDirLayoutStoredAsTheColumnRuleStoresIt",
                   {EntryLine("FOO.ZIP", "123,456", "Great game"), Continuation("| Second line  "),
                    Continuation("|   indented"), EntryLine("BAR.ZIP", "99", "Other")},
                   {},
                   {Stored("FOO.ZIP", "123456", 0, 3), Stored("BAR.ZIP", "99", 3, 1)},
                   {"Great game", "| Second line  ", "|   indented", "Other"},
                   "for DIR1, read as the DIR layout"},
        // One column to the right, continuation lines indented without "|": joined, wrapped.
        LayoutCase{"ShiftedOneColumnWithIndentedContinuations",
                   {"FROGJMP.ZIP      48213  08-14-93  Frog jumping game for EGA, with sound",
                    k34 + "blaster support. Shareware.",
                    "QUADRIX2.ARC    103554  11-02-92  Falling blocks"},
                   {},
                   {Stored("FROGJMP.ZIP", "48213", 0, 2), Stored("QUADRIX2.ARC", "103554", 2, 1)},
                   {"Frog jumping game for EGA, with sound blaster", "| support. Shareware.",
                    "Falling blocks"},
                   "read as the DIR layout, its dates out of column or in other forms"},
        LayoutCase{
            "DateFormsAndColumnsOff",
            {"A.ZIP          1,234  01/15/95  Slashes", "B.ZIP           1234  01.15.95  Dots",
             "C.ZIP          12345 01-15-1995  Four digits",
             "D.ZIP          12345  07-23-102  A generator's 2002",
             "E.ZIP         12345  01-15-95  Two columns to the left",
             "F.ZIP                 01-15-95  No size at all",
             "G.ZIP             12K  01-15-95  A rounded size is none"},
            {{"f.zip", "12345"}, {"g.zip", "12"}},
            {Stored("A.ZIP", "1234", 0, 1), Stored("B.ZIP", "1234", 1, 1),
             Stored("C.ZIP", "12345", 2, 1), Stored("D.ZIP", "12345", 3, 1),
             Stored("E.ZIP", "12345", 4, 1), Stored("F.ZIP", "5", 5, 1),
             Stored("G.ZIP", "2", 6, 1)},
            {"Slashes", "Dots", "Four digits", "A generator's 2002", "Two columns to the left",
             "No size at all", "A rounded size is none"},
            "its dates out of column or in other forms, sizes from the files beside it"},
        // A title, a path line, a heading row, rules (one long enough to reach column 26),
        // <DIR> rows; a title between entries ends the entry above, and the indented line
        // under it belongs to no entry.
        LayoutCase{
            "HeaderBlocksRulesAndDirRowsAreNoEntries",
            {" Games of Skill -- September 1994", " path: \\games\\skill",
             "Name          Size     Date      Description", std::string(74, '-'),
             "UTILS        <DIR>     03-01-94  Utilities",
             EntryLine("FROG.ZIP", "48213", "Frog game"), Continuation("| with sound"),
             "Arcade games of the month", "  not the frog's", std::string(40, '='),
             EntryLine("QUAD.ARC", "1,554", "Blocks"), "", EntryLine("LAST.ZIP", "7", "Last")},
            {},
            {Stored("FROG.ZIP", "48213", 0, 2), Stored("QUAD.ARC", "1554", 2, 1),
             Stored("LAST.ZIP", "7", 3, 1)},
            {"Frog game", "| with sound", "Blocks", "Last"},
            "read as the DIR layout"},
        // 120 characters on one line, and a word longer than a wrapped line.
        LayoutCase{"LongOneLineDescriptionIsWrapped",
                   {EntryLine("LONG.ZIP", "1",
                              "A description of well over fifty characters that goes on and "
                              "on about the program, " +
                                  std::string(50, 'x') + " end")},
                   {},
                   {Stored("LONG.ZIP", "1", 0, 4)},
                   {"A description of well over fifty characters",
                    "| that goes on and on about the program,", "| " + std::string(45, 'x'),
                    "| xxxxx end"},
                   "read as the DIR layout"},
        // FILES.BBS: the text at any column after spaces or a tab; sizes from the files beside
        // the listing, whose names are in another letter case.
        LayoutCase{"FilesBbsSizesFromTheFilesBeside",
                   {" Communication programs", " " + std::string(45, '-'),
                    "TERMX25.ZIP  Terminal program with ZMODEM", "MODEMCFG.ARC\tModem set-up",
                    "\t    Hayes and compatibles.", "NOTEXT.ZIP", "LATER.LZH        Far right"},
                   {{"termx25.zip", "123"},
                    {"ModemCfg.Arc", "12"},
                    {"notext.zip", ""},
                    {"LATER.lzh", "1"}},
                   {Stored("TERMX25.ZIP", "3", 0, 1), Stored("MODEMCFG.ARC", "2", 1, 1),
                    Stored("NOTEXT.ZIP", "0", 2, 1), Stored("LATER.LZH", "1", 3, 1)},
                   {"Terminal program with ZMODEM", "Modem set-up Hayes and compatibles.", "",
                    "Far right"},
                   "for DIR1, read as name + description, sizes from the files beside it"},
        // DESCRIPT.ION: one space, any letter case.
        LayoutCase{"DescriptIonNamesUpperCased",
                   {"hexview.com Tiny hex viewer", "Read.Me the notes"},
                   {{"HEXVIEW.COM", "1234"}, {"read.me", "1"}},
                   {Stored("HEXVIEW.COM", "4", 0, 1), Stored("READ.ME", "1", 1, 1)},
                   {"Tiny hex viewer", "the notes"},
                   "read as name + description, sizes from the files beside it"},
        // Night-owl style: counters, "|" in column 32 as the DIR layout has it.
        LayoutCase{"CountersDroppedAndBarLinesKept",
                   {"1WOLF3D.ZIP   [0]  Wolfenstein 3-D", Continuation("| game, with sound"),
                    "ADR11A.ZIP    [12]  Address book", "BARE.ZIP  [0]"},
                   {{"1WOLF3D.ZIP", "55"}, {"ADR11A.ZIP", "6"}, {"BARE.ZIP", "1"}},
                   {Stored("1WOLF3D.ZIP", "2", 0, 2), Stored("ADR11A.ZIP", "1", 2, 1),
                    Stored("BARE.ZIP", "1", 3, 1)},
                   {"Wolfenstein 3-D", "| game, with sound", "Address book", ""},
                   "read as name + description with download counters, sizes from the files "
                   "beside it"},
        // Gus style: tabs lead the continuation lines, a line of one space ends the entry.
        LayoutCase{"TabContinuationsAndOneSpaceSeparators",
                   {"ZONE66G.ZIP  [00] **ZONE 66**  Add-on Gravis Ultrasound",
                    "\t\t  musical sound track for Zone 66.  Requires", "\t\t  Zone 66.", " ",
                    "XWINGUPD.ZIP [00] Xwing", "\t\t  GUS Patch.", " "},
                   {{"zone66g.zip", "1"}, {"xwingupd.zip", "1"}},
                   {Stored("ZONE66G.ZIP", "1", 0, 2), Stored("XWINGUPD.ZIP", "1", 2, 1)},
                   {"**ZONE 66** Add-on Gravis Ultrasound musical",
                    "| sound track for Zone 66. Requires Zone 66.", "Xwing GUS Patch."},
                   "with download counters, sizes from the files beside it"},
        // Sizes on most lines: a plain number is the size; a K size is rounded, so the
        // file's own is taken.
        LayoutCase{"SizeTokensAndKSizes",
                   {"TERM.ZIP  12,345  Terminal", "VIEW.ZIP 502K Viewer", "MORE.ZIP 77 More"},
                   {{"view.zip", "123456"}},
                   {Stored("TERM.ZIP", "12345", 0, 1), Stored("VIEW.ZIP", "6", 1, 1),
                    Stored("MORE.ZIP", "77", 2, 1)},
                   {"Terminal", "Viewer", "More"},
                   "read as name + description with sizes, sizes from the files beside it"},
        LayoutCase{"DateTokensDropped",
                   {"CLIP.ZIP      04/28/93 Graphics of a goat", " Graphics of a goat, in full",
                    "CLIP2.ZIP  950412  Compact date"},
                   {{"clip.zip", "1"}, {"clip2.zip", "22"}},
                   {Stored("CLIP.ZIP", "1", 0, 1), Stored("CLIP2.ZIP", "2", 1, 1)},
                   {"Graphics of a goat", "Compact date"},
                   "read as name + description with dates, sizes from the files beside it"},
        // A number leads only one description in three: it is text, not a size.
        LayoutCase{"NumberLedDescriptionsKeepTheirNumber",
                   {"GAME.ZIP 350 Point game", "RAM.ZIP  256K RAM upgrade", "OTHER.ZIP Other",
                    "FOURTH.ZIP Fourth"},
                   {{"game.zip", "1"}, {"ram.zip", "1"}, {"other.zip", "1"}, {"fourth.zip", "1"}},
                   {Stored("GAME.ZIP", "1", 0, 1), Stored("RAM.ZIP", "1", 1, 1),
                    Stored("OTHER.ZIP", "1", 2, 1), Stored("FOURTH.ZIP", "1", 3, 1)},
                   {"350 Point game", "256K RAM upgrade", "Other", "Fourth"},
                   "read as name + description, sizes from the files beside it"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// --- What is left out, and said so --------------------------------------------------------

TEST_F(AnyLayoutBuildTest, NamesThatAreNoDosNamesAndEntriesWithoutSizeAreLeftOutAndCounted) {
  memory_.SetFile("cd/area1/kept.zip", "abc");
  ASSERT_EQ(Build({"LONGNAMEFORAMIGA.lha  502K  a name no DOS board can list", "\tits second line",
                   "KEPT.ZIP  Kept", "GONE.ZIP  Not on the CD", "another.guide  Amiga",
                   "TOOLONGNAME.ZIP  Nine before the dot", "THIRD.LONG  Four after it",
                   "LAST.ZIP  Missing too"}),
            0);

  EXPECT_EQ(Summaries(RecordsIn(memory_)), std::vector<std::string>{Stored("KEPT.ZIP", "3", 0, 1)});
  EXPECT_EQ(DescriptionsIn(memory_), std::vector<std::string>{"Kept"});
  const std::string at = "veldan: " + kListing;
  EXPECT_EQ(
      ErrorLines(),
      (std::vector<std::string>{
          at + ": 1 entry, 1 description line, for DIR1, read as name + description, sizes "
               "from the files beside it",
          at + ":1: warning: 4 entries are left out, their names are no DOS file names "
               "(8.3): \"LONGNAMEFORAMIGA.lha\" (line 1), \"another.guide\" (line 5), "
               "\"TOOLONGNAME.ZIP\" (line 6) and 1 more",
          at + ":4: warning: 2 entries are left out, with no size in the listing and no "
               "file of their name beside it: \"GONE.ZIP\" (line 4), \"LAST.ZIP\" (line 8)"}));
}

// The size of a file beside the listing comes from the status query of its name: a directory of
// that name is no file, and a lookup or query that fails stops the build with its code, never
// taken for "no size", the database of the build before left as it was.
TEST_F(AnyLayoutBuildTest, DirectoryBesideIsNoFileAndAFailedLookupStops) {
  memory_.SetFile("cd/area1/kept.zip", "abc");
  memory_.AddDirectory("cd/area1/folder.zip");
  const std::vector<std::string> listing = {"KEPT.ZIP  Kept", "FOLDER.ZIP  A directory",
                                            "GONE.ZIP  Gone"};
  ASSERT_EQ(Build(listing), 0);
  EXPECT_EQ(Summaries(RecordsIn(memory_)), std::vector<std::string>{Stored("KEPT.ZIP", "3", 0, 1)});
  EXPECT_EQ(ErrorLines().back(),
            "veldan: " + kListing +
                ":2: warning: 2 entries are left out, with no size in the listing and no file of "
                "their name beside it: \"FOLDER.ZIP\" (line 2), \"GONE.ZIP\" (line 3)");

  const std::string database = memory_.File(kDatabaseFileName);
  const std::string descriptions = memory_.File(kDescriptionFileName);
  const struct {
    const char* operation;
    int code;
    const char* error;
    const char* runtime_error;
  } kFaults[] = {
      {"lookup", 5, "veldan: cannot look up CD\\AREA1\\GONE.ZIP: file access denied",
       "Runtime error 005 at 0004:0010."},
      {"probe", 100, "veldan: cannot look up CD\\AREA1\\GONE.ZIP: disk read error",
       "Runtime error 100 at 0004:0010."},
  };
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.operation);
    FaultyFileSystem faulty(memory_);
    faulty.FailOn(fault.operation, "CD\\AREA1\\GONE.ZIP", fault.code);
    const ProgramRun run = RunOn(faulty, {"/I", "/N=V.CFG", "/C=CD.CFG", "/A"});
    EXPECT_EQ(run.status, fault.code);
    EXPECT_EQ(run.console.errors(), std::string(fault.error) + "\n");
    EXPECT_EQ(run.console.Lines().back(), fault.runtime_error);
    EXPECT_EQ(memory_.File(kDatabaseFileName), database);
    EXPECT_EQ(memory_.File(kDescriptionFileName), descriptions);
    EXPECT_FALSE(memory_.HasFile(kNewDatabaseFileName));
  }
}

TEST_F(AnyLayoutBuildTest, LinesTheReadingCouldNotPlaceAreReported) {
  ASSERT_EQ(Build({"   a description line with no entry above it", EntryLine("FOO.ZIP", "1", "Foo"),
                   "BAD.ZIP        12  13-45-95  a date that is none", "  under no entry",
                   EntryLine("BAR.ZIP", "2", "Bar")}),
            0);

  EXPECT_EQ(Summaries(RecordsIn(memory_)),
            (std::vector<std::string>{Stored("FOO.ZIP", "1", 0, 1), Stored("BAR.ZIP", "2", 1, 1)}));
  const std::string at = "veldan: " + kListing;
  EXPECT_EQ(
      ErrorLines(),
      (std::vector<std::string>{
          at + ": 2 entries, 2 description lines, for DIR1, read as the DIR layout",
          at + ":3: warning: 1 line looks like an entry line but is not read as one: \"BAD.ZIP "
               "       12  13-45-95  a date that is none\" (line 3)",
          at + ":1: warning: 2 description lines have no entry above them and are skipped: "
               "\"   a description line with no entry above it\" (line 1), \"  under no "
               "entry\" (line 4)"}));
}

// Junk is worse than nothing: prose stores no entry, and says why.
TEST_F(AnyLayoutBuildTest, ListingNoLayoutFitsStoresNothing) {
  const std::vector<std::string> prose = {
      "This CD holds the best shareware of the year.", "Thank you for buying it.", "",
      "Call our board at 555-1234 (c) 1995", EntryLine("FOO.ZIP", "1", "The one entry")};
  EXPECT_EQ(Build(prose), 211);
  EXPECT_EQ(ErrorLines()[1],
            "veldan: " + kListing +
                ": warning: no layout fits its first lines (1 of the 4 lines at column 1 begin "
                "with a file name): nothing of this listing is stored");

  memory_.SetFile("cd/other.lst", DosText({EntryLine("BAR.ZIP", "2", "Bar")}));
  memory_.SetFile("CD.CFG", DosText({"FILE=" + kListing + ",DIR1", "FILE=CD\\OTHER.LST,DIR1"}));
  ASSERT_EQ(BuildRaw(), 0);
  EXPECT_EQ(Summaries(RecordsIn(memory_)), std::vector<std::string>{Stored("BAR.ZIP", "2", 0, 1)});
}

// The DIR layout as the column rule reads it: option A changes not a byte of the database.
TEST_F(AnyLayoutBuildTest, ExactDirLayoutGivesTheSameDatabaseAsWithoutOptionA) {
  const std::vector<std::string> listing = {
      EntryLine("FOO.ZIP", "123,456", "Great game"),
      Continuation("| Second line  "),
      Continuation("|" + std::string(49, 'x')),
      EntryLine("BAR.ZIP", "99", ""),
      EntryLine("12345678.123", "12345678", std::string(50, 'y')),
      Continuation("|   indented"),
      EntryLine("LAST.ZIP", "234,567", "Last")};
  ASSERT_EQ(Build(listing, false), 0);
  const std::string database = memory_.File(kDatabaseFileName);
  const std::string store = memory_.File(kDescriptionFileName);
  ASSERT_EQ(RecordsIn(memory_).size(), 4u);

  ASSERT_EQ(Build(listing, true), 0);

  EXPECT_EQ(memory_.File(kDatabaseFileName), database);
  EXPECT_EQ(memory_.File(kDescriptionFileName), store);
}

// Under /A too a rebuild without /D leaves out what the DIR file lists already (names compared
// ignoring case), with its description lines; and the build preview stores nothing at all.
TEST_F(AnyLayoutBuildTest, RebuildLeavesOutListedNamesAndThePreviewChangesNothing) {
  memory_.SetFile("cd/area1/kept.zip", "abc");
  memory_.SetFile("cd/area1/gone.zip", "abcd");
  memory_.SetFile("DIR1", DosText({EntryLine("gone.zip", "4", "Delivered before")}));
  const std::vector<std::string> listing = {"KEPT.ZIP  Kept", "GONE.ZIP  Delivered",
                                            "   and its second line"};
  memory_.SetFile(kListingOnDisk, DosText(listing));
  const std::map<std::string, std::string> before = FilesOf(memory_);
  console_ = CapturedConsole();
  ASSERT_EQ(RunProgram(platform_, {"/I", "/S", "/A", "/N=V.CFG", "/C=CD.CFG"}), 0);
  EXPECT_EQ(FilesOf(memory_), before);
  EXPECT_EQ(console_.Lines().back(), "-build preview only: nothing was changed.");

  ASSERT_EQ(Build(listing), 0);

  EXPECT_EQ(Summaries(RecordsIn(memory_)), std::vector<std::string>{Stored("KEPT.ZIP", "3", 0, 1)});
  EXPECT_EQ(DescriptionsIn(memory_), std::vector<std::string>{"Kept"});
  const std::vector<std::string> errors = ErrorLines();
  ASSERT_GE(errors.size(), 2u);
  EXPECT_NE(errors[0].find(", 1 already listed in DIR1, left out"), std::string::npos) << errors[0];
  EXPECT_EQ(
      errors[1].rfind("veldan: " + kListing + ":2: warning: \"GONE.ZIP\" is already listed", 0), 0u)
      << errors[1];
}

// The store holds 32,768 description lines under /A too: the line past them stops the build
// with 203 and replaces nothing, however the lines came about (here a wrapped description).
TEST_F(AnyLayoutBuildTest, DescriptionLinesPastTheStoreStopWith203) {
  std::vector<std::string> listing;
  for (int i = 0; i < 16383; ++i)
    listing.push_back(EntryLine("F" + std::to_string(i) + ".ZIP", "1", "x"));
  // Two lines when wrapped: 16,383 + 1 entries and 16,385 lines so far, then one too many.
  listing.push_back(EntryLine("LONG.ZIP", "1", std::string(30, 'y') + " " + std::string(30, 'z')));
  ASSERT_EQ(Build(listing), 0);
  EXPECT_EQ(DescriptionsIn(memory_).size(), 16385u);

  for (int i = 0; i < 16383; ++i)
    listing.push_back(EntryLine("G" + std::to_string(i) + ".ZIP", "1", "x"));
  EXPECT_EQ(Build(listing), 0);  // 32,768 lines: full, not past
  listing.push_back(EntryLine("LAST.ZIP", "1", "one too many"));

  EXPECT_EQ(Build(listing), 203);
  EXPECT_EQ(DescriptionsIn(memory_).size(), 32768u);  // the database of the build before
}

// --- Real listings ---------------------------------------------------------------------

struct Pinned {
  std::size_t index;  // of the record
  const char* name;
  const char* size;  // "" for one from the file beside, which the test makes 1 byte long
  const char* first_words;
};

struct SampleCase {
  const char* file;
  std::size_t entries;
  const char* read_as;
  std::vector<Pinned> pinned;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

// The bytes of the sample `file`, or nothing when the samples are not there.
std::optional<std::string> SampleBytes(const std::string& file) {
  const std::string path = std::string(VELDAN_SOURCE_DIR) + "/../shared/samples/" + file;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The names a careful reader sees, read apart from the program: the first word of every line
// at column 1 that is NAME.EXT, upper-cased, in order.
std::vector<std::string> ListedNames(const std::string& bytes) {
  static const std::regex kEntry("^([A-Za-z0-9_][^ \t.]*\\.[A-Za-z0-9]{1,3})([ \t\r]|$)");
  std::vector<std::string> names;
  std::istringstream lines(bytes.substr(0, bytes.find('\x1a')));
  std::string line;
  while (std::getline(lines, line)) {  // CR LF lines: the CR stays, the pattern allows it
    std::smatch match;
    if (std::regex_search(line, match, kEntry)) {
      std::string name = match[1];
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back(name);
    }
  }
  return names;
}

class AnyLayoutSampleTest : public AnyLayoutBuildTest,
                            public ::testing::WithParamInterface<SampleCase> {};

TEST_P(AnyLayoutSampleTest, StoresEveryListedEntryAndNothingElse) {
  const SampleCase& c = GetParam();
  const std::optional<std::string> bytes = SampleBytes(c.file);
  if (!bytes)
    GTEST_SKIP() << "the sample listings are not there: " << VELDAN_SOURCE_DIR
                 << "/../shared/samples";
  memory_.SetFile(kListingOnDisk, *bytes);
  // The CD's files beside the listing, one byte each, named in lower case.
  const std::vector<std::string> names = ListedNames(*bytes);
  for (const std::string& name : names) {
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if ("cd/area1/" + lower != kListingOnDisk)  // one lists FILES.BBS, the listing itself
      memory_.SetFile("cd/area1/" + lower, "x");
  }

  ASSERT_EQ(BuildRaw(), 0) << console_.errors();

  const std::vector<FileRecord> records = RecordsIn(memory_);
  const std::vector<std::string> store = DescriptionsIn(memory_);
  EXPECT_EQ(names.size(), c.entries);
  std::vector<std::string> stored_names;
  for (const FileRecord& record : records) stored_names.push_back(record.FileName.str());
  EXPECT_EQ(stored_names, names);
  int next_line = 0;
  for (const FileRecord& record : records) {
    SCOPED_TRACE(record.FileName.str());
    ASSERT_EQ(record.MsgStart, next_line);
    next_line += record.MsgCount;
    for (int i = 1; i < record.MsgCount; ++i)
      EXPECT_EQ(store[static_cast<std::size_t>(record.MsgStart + i)].rfind("|", 0), 0u);
  }
  EXPECT_EQ(static_cast<std::size_t>(next_line), store.size());
  for (const Pinned& pin : c.pinned) {
    SCOPED_TRACE(pin.name);
    ASSERT_LT(pin.index, records.size());
    const FileRecord& record = records[pin.index];
    EXPECT_EQ(record.FileName.str(), pin.name);
    EXPECT_EQ(record.Size.str(), *pin.size == 0 ? "1" : pin.size);
    EXPECT_EQ(store[static_cast<std::size_t>(record.MsgStart)].rfind(pin.first_words, 0), 0u)
        << store[static_cast<std::size_t>(record.MsgStart)];
  }
  EXPECT_NE(SummaryLine().find(c.read_as), std::string::npos) << SummaryLine();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, AnyLayoutSampleTest,
    ::testing::Values(
        SampleCase{"files_bbs-expanding_your_bbs-david_wolfe-1995.bbs",
                   255,
                   "read as the DIR layout, its dates out of column or in other forms",
                   {{0, "1LINE14B.ZIP", "55475", "{THP}'s One Liners Door v1.4b"},
                    {4, "10CD104.ZIP", "88638", "*** VIP*10C Game Door"},
                    {254, "MW19G.ZIP", "404188", "MECHWARS v1.9G"}}},
        SampleCase{"files_bbs-night_owl_7-1992.bbs",
                   104,
                   "read as name + description with download counters, sizes from the files "
                   "beside it",
                   {{0, "1WOLF3D.ZIP", "", "Wolfenstein 3-D - Shareware demo version"},
                    {103, "ZPELR200.ZIP", "", "Zpeller 2.00 Spelling"}}},
        SampleCase{"files_bbs-unknown1.bbs",
                   70,
                   "read as name + description with dates, sizes from the files beside it",
                   {{0, "15_GOAT.ZIP", "", "PCX Graphics of A Goat Ram"},
                    {23, "CLIPS1.ZIP", "", "PCX Clip Art Collection - B&W Images"},
                    {69, "WI.ZIP", "", "Clipart Image of Wisconsin Map"}}},
        SampleCase{"files_bbs-cpm_cdrom-walnut_creek-1994.bbs",
                   246,
                   "read as name + description, sizes from the files beside it",
                   {{0, "256CRKT.UPD", "", "Corrected 256K Kaypro RAM circuit"},
                    {10, "AUTOBOOT.WS", "", ""},
                    {245, "WSKP.ARK", "", "Redefine keypad for Kaypro/WordStar"}}},
        SampleCase{"files_bbs-gus_archive-toastednet_org.bbs",
                   48,
                   "read as name + description with download counters, sizes from the files "
                   "beside it",
                   {{0, "ZONE66G.ZIP", "", "**ZONE 66** Add-on Gravis Ultrasound"},
                    {47, "AILPATCH.ZIP", "", "[SBC_GUS] Patch for new SB"}}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) {
      std::string name = info.param.file;
      name = name.substr(10, name.find('-', 10) - 10);  // after "files_bbs-"
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
          c = '_';
      }
      return name;
    });

// Without the files beside it a size-less listing can store nothing: every entry is left out
// and counted.
TEST_F(AnyLayoutBuildTest, SampleWithoutTheFilesBesideItStoresNoEntry) {
  const std::optional<std::string> bytes = SampleBytes("files_bbs-cpm_cdrom-walnut_creek-1994.bbs");
  if (!bytes)
    GTEST_SKIP() << "the sample listings are not there: " << VELDAN_SOURCE_DIR
                 << "/../shared/samples";
  memory_.SetFile(kListingOnDisk, *bytes);

  EXPECT_EQ(BuildRaw(), 211);

  EXPECT_EQ(ErrorLines()[1],
            "veldan: " + kListing +
                ":6: warning: 246 entries are left out, with no size in the listing and no file of "
                "their name beside it: \"256CRKT.UPD\" (line 6), \"256NEW.ANS\" (line 7), "
                "\"84KP256.LBR\" (line 8) and 243 more");
}

}  // namespace
}  // namespace veldan
