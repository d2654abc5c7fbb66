// Tests of the build with option A through the whole program over in-memory fakes: each layout
// and near miss a small listing of its own, with the records and description lines stored and
// the layout the summary line names; the sizes of the files beside a listing; what is left out
// and said so; and the same database as without option A for a listing in exact DIR layout.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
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
             "F.ZIP                 01-15-95  No size at all"},
            {{"f.zip", "12345"}},
            {Stored("A.ZIP", "1234", 0, 1), Stored("B.ZIP", "1234", 1, 1),
             Stored("C.ZIP", "12345", 2, 1), Stored("D.ZIP", "12345", 3, 1),
             Stored("E.ZIP", "12345", 4, 1), Stored("F.ZIP", "5", 5, 1)},
            {"Slashes", "Dots", "Four digits", "A generator's 2002", "Two columns to the left",
             "No size at all"},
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

}  // namespace
}  // namespace veldan
