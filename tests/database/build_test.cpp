// Tests of the database build run through the whole program over in-memory fakes: the column-26
// rule on listing lines, the records and description lines it stores, the FILE= lines, option D,
// the refusals and stops, and the 16-bit limits of the record files.
#include "database/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/error_reporter.h"

namespace veldan {
namespace {

// The frozen clock's day as DateStr; listing lines carry other dates on purpose.
constexpr CalendarDate kBuildDate{1995, 6, 17};
// Has to be kBuildDate written as MM-DD-YY: month 6, day 17 and year 1995 give 06-17-95. Built
// puts it into the summaries it makes, so changing one of the two constants alone makes the record
// tests fail.
constexpr const char* kBuildDay = "06-17-95";

// The most records and description lines that 16-bit indices can reach.
constexpr int kMaxLines = 32768;

// V.CFG is put in place by the Fakes constructor, but CD.CFG has to be set by the test before the
// run. Option /D is left out here, so tests that want DIR files emptied add it themselves.
const std::vector<std::string> kBuildArgs = {"/I", "/N=V.CFG", "/C=CD.CFG"};

// The Summary of a record stamped with the build day.
std::string Built(std::string_view name, std::string_view size, std::string_view dir_file,
                  int msg_start, int msg_count) {
  // The order and the bars have to match what Summaries makes of a stored record. Built("FOO.ZIP",
  // "123456", "DIR1", 0, 1) gives "FOO.ZIP|123456|06-17-95|DIR1|0|1".
  return std::string(name) + "|" + std::string(size) + "|" + kBuildDay + "|" +
         std::string(dir_file) + "|" + std::to_string(msg_start) + "|" + std::to_string(msg_count);
}

// The description lines `record` points to; empty when it points outside the store.
std::vector<std::string> LinesOf(const FileRecord& record, const std::vector<std::string>& store) {
  // The sum is formed in the type that iterator arithmetic uses, so a record starting at 32767
  // with one line has the end 32768 and not a value wrapped to 16 bits.
  const std::ptrdiff_t first = record.MsgStart;
  const std::ptrdiff_t end = first + record.MsgCount;
  // This has to come before the iterators are formed, because a range outside the vector is
  // undefined behaviour. A record with start 3 and count 1 in a store of four lines passes, since
  // its end 4 equals the size. A bad record gives an empty list, which then fails the caller's
  // comparison instead of crashing it.
  if (first < 0 || record.MsgCount < 1 || end > static_cast<std::ptrdiff_t>(store.size())) {
    return {};
  }
  return {store.begin() + first, store.begin() + end};
}

// Every record names at least one description line, all of them inside the store.
void ExpectRecordsInsideStore(const std::vector<FileRecord>& records, std::size_t store_size) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int first = records[i].MsgStart;
    const int count = records[i].MsgCount;
    // An ASSERT leaves just this helper, at the first bad record, and the calling test goes on.
    // That form of check is also why the helper returns void.
    ASSERT_TRUE(first >= 0 && count >= 1 && first + count <= static_cast<int>(store_size))
        << "record " << i << " points to lines " << first << " + " << count << " of " << store_size;
  }
}

bool Contains(const std::string& text, std::string_view part) {
  // find gives npos when the part is absent; a match at position 0 counts as found, so the result
  // must not be tested as a truth value.
  return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, std::string_view end) {
  // The size test comes first because the subtraction is unsigned: with a text shorter than `end`
  // it would wrap to a huge position and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The bytes of a database of one entry, from an earlier build.
std::string OldDatabase() {
  // Name, date and dir file differ from what the test listings give, so comparing the bytes tells
  // an untouched database from a rebuilt one.
  return RecordBytes(MakeFileRecord("OLD.ZIP", "1", "01-01-95", "OLDDIR"));
}

std::string OldStore() { return DescriptionBytes({"Old entry"}); }

// Works on a bare file system rather than on the fixture, so that a test which prepares two
// separate sets of fakes can give both the same starting files.
void SetOldDatabaseIn(MemoryFileSystem& memory) {
  memory.SetFile(kDatabaseFileName, OldDatabase());
  memory.SetFile(kDescriptionFileName, OldStore());
}

// One set of fakes behind a Platform, with an empty configuration file V.CFG.
struct Fakes {
  Fakes() {
    // The date set here is the one that ends up in the built records, which is why the expected
    // summaries can hold a constant day.
    clock.Set({9, 5, 7, 0}, kBuildDate);
    memory.SetFile("V.CFG", "");
  }

  // Members are constructed in the order they are declared. The faulty file system is handed
  // `memory`, and the platform is handed the three fakes before it, so this order must be kept.
  // Tests fill and inspect `memory` directly, while the program goes through `fs`, which counts
  // calls and can make them fail.
  MemoryFileSystem memory;
  FaultyFileSystem fs{memory};
  FrozenClock clock;
  CapturedConsole console;
  Platform platform{fs, clock, console};
};

class BuildTest : public ::testing::Test {
 protected:
  // Writes the file that /C=CD.CFG names. A later call replaces the content, which lets one test
  // run a second build with other FILE= lines.
  void SetCdrom(const std::vector<std::string>& lines) {
    memory_.SetFile("CD.CFG", DosText(lines));
  }
  void SetListing(const std::string& name, const std::vector<std::string>& lines) {
    memory_.SetFile(name, DosText(lines));
  }

  // Runs the program in initialisation mode with /C=CD.CFG and `more` options.
  int Build(const std::vector<std::string>& more = {}) {
    // Works on a copy, so the options of one test do not stay in the shared list. The extra
    // options come last.
    std::vector<std::string> args = kBuildArgs;
    args.insert(args.end(), more.begin(), more.end());
    // The result is the exit status the tests compare: 0 after a good build, a code such as 202 or
    // 211 for a refusal, or the number of the runtime error that stopped the run.
    return RunProgram(platform_, args);
  }

  // A database of an earlier build, which a build that stops must leave as it is.
  void SetOldDatabase() { SetOldDatabaseIn(memory_); }
  // Needs SetOldDatabase or SetOldDatabaseIn to have run before the build, since it compares with
  // exactly those bytes. The two checks for the new files make sure that a stopped build also
  // removes what it had begun to write.
  void ExpectOldDatabaseAndNoNewFiles() const {
    EXPECT_EQ(memory_.File(kDatabaseFileName), OldDatabase());
    EXPECT_EQ(memory_.File(kDescriptionFileName), OldStore());
    EXPECT_FALSE(memory_.HasFile(kNewDatabaseFileName));
    EXPECT_FALSE(memory_.HasFile(kNewDescriptionFileName));
  }

  // Decodes the files anew at each call, so it shows the state after the latest build and not a
  // saved copy.
  std::vector<FileRecord> Records() const { return RecordsIn(memory_); }
  std::vector<std::string> Descriptions() const { return DescriptionsIn(memory_); }
  std::string Log() const { return memory_.File("veldan.log"); }

  // The console lines from "-initalize database" to the end.
  std::vector<std::string> BuildLines() const {
    // The lines are kept in a local so that both iterators below belong to the same vector. When
    // the start line is missing, find returns the end and the result is empty, which makes the
    // comparison in the test fail.
    const std::vector<std::string> lines = console_.Lines();
    return {std::find(lines.begin(), lines.end(), "-initalize database"), lines.end()};
  }

  // Has to stay above the four references, which are bound to its members when the fixture is
  // constructed.
  Fakes fakes_;
  MemoryFileSystem& memory_ = fakes_.memory;
  FaultyFileSystem& fs_ = fakes_.fs;
  CapturedConsole& console_ = fakes_.console;
  Platform& platform_ = fakes_.platform;
};

// --- Listing lines -------------------------------------------------------------------------

// One listing read into records and description lines, each case a listing of its own.
struct ListingCase {
  // Also becomes the end of the test's name through the lambda at the instantiation, so it must be
  // unique and made of letters, digits and underscores; GoogleTest accepts nothing else there.
  const char* name;
  std::vector<std::string> listing;
  std::vector<std::string> records;  // as Built gives them
  std::vector<std::string> descriptions;
};

// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class BuildOneListingTest : public BuildTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(BuildOneListingTest, GivesTheseRecordsAndDescriptionLines) {
  const ListingCase& c = GetParam();
  SetCdrom({"FILE=A.LST,DIR1"});
  // Every case is built for DIR1 alone, which does not exist at that point, so no entry can be
  // left out as already listed there.
  SetListing("A.LST", c.listing);

  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(Summaries(Records()), c.records);
  EXPECT_EQ(Descriptions(), c.descriptions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildOneListingTest,
    ::testing::Values(
        ListingCase{"EntryLineGivesNameSizeDescriptionAndTheBuildDay",
                    {EntryLine("FOO.ZIP", "123,456", "Great game")},
                    {Built("FOO.ZIP", "123456", "DIR1", 0, 1)},
                    {"Great game"}},
        ListingCase{
            "HeadingOfHyphensBecomesARecordOfHyphens",
            {std::string(40, '-'), EntryLine("FOO.ZIP", "1", "Game")},
            {Built("------------", "--------", "DIR1", 0, 1), Built("FOO.ZIP", "1", "DIR1", 1, 1)},
            {"---------", "Game"}},
        ListingCase{
            "ContinuationLinesJoinTheEntryAboveUntrimmed",
            {EntryLine("FOO.ZIP", "123,456", "Great game"), Continuation("| Second line  "),
             Continuation("|   indented"), Continuation("   no bar, indented"),
             EntryLine("BAR.ZIP", "99", "Other")},
            {Built("FOO.ZIP", "123456", "DIR1", 0, 4), Built("BAR.ZIP", "99", "DIR1", 4, 1)},
            {"Great game", "| Second line  ", "|   indented", "   no bar, indented", "Other"}},
        ListingCase{"EmptyAndShortLinesAreEmptyDescriptionLinesOfTheEntryAbove",
                    {EntryLine("FOO.ZIP", "1", "Game"), "", "  short, before column 32",
                     EntryLine("BAR.ZIP", "2", "Tool")},
                    {Built("FOO.ZIP", "1", "DIR1", 0, 3), Built("BAR.ZIP", "2", "DIR1", 3, 1)},
                    {"Game", "", "", "Tool"}},
        ListingCase{"ContinuationLineIsCutTo50Characters",
                    {EntryLine("FOO.ZIP", "1", "Game"), Continuation("| " + std::string(60, 'x'))},
                    {Built("FOO.ZIP", "1", "DIR1", 0, 2)},
                    {"Game", "| " + std::string(48, 'x')}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

TEST_F(BuildTest, EntryFieldsAreCutFromTheirColumnsAndTrimmed) {
  struct Case {
    const char* name;
    std::string line;
    const char* file_name;
    const char* size;
    const char* description;
  };
  // Six characters more than a description line keeps, so the cut at 50 shows.
  const std::string fifty_six(56, 'd');
  // The date fills columns 24 to 31, which puts its first hyphen in column 26 and the description
  // in column 32. That is why substr(0, 31) leaves a line ending right after its date, and why
  // text appended to it starts exactly where the description does.
  const Case cases[] = {
      {"thirteen-character name keeps its first twelve",
       EntryLine("LONGNAME1.ZIP", "55475", "Long name"), "LONGNAME1.ZI", "55475", "Long name"},
      {"every comma of the size goes", EntryLine("A.ZIP", "1,2,3,4", "Commas"), "A.ZIP", "1234",
       "Commas"},
      {"spaces around name and description go", EntryLine("  B.ZIP", "7", "Spaced out    "),
       "B.ZIP", "7", "Spaced out"},
      {"description from column 32 with no gap",
       EntryLine("C.ZIP", "8", "").substr(0, 31) + "Tight", "C.ZIP", "8", "Tight"},
      {"entry line that ends with its date", EntryLine("D.ZIP", "9", "").substr(0, 31), "D.ZIP",
       "9", ""},
      {"description cut to 50 characters", EntryLine("E.ZIP", "10", fifty_six), "E.ZIP", "10",
       "dddddddddddddddddddddddddddddddddddddddddddddddddd"},
  };
  SetCdrom({"FILE=A.LST,DIR1"});
  // All cases share one file system. Each build replaces the database of the case before it, so
  // one record is expected every time and not a growing number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetListing("A.LST", {c.line});

    ASSERT_EQ(Build(), 0);

    const std::vector<FileRecord> records = Records();
    // Has to be fatal, because the checks below read records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].FileName.str(), c.file_name);
    EXPECT_EQ(records[0].Size.str(), c.size);
    EXPECT_EQ(records[0].Date.str(), kBuildDay);
    // Goes through the record's own start and count rather than the whole store, so a wrong
    // pointer fails too. An entry without description still owns one line, an empty one; LinesOf
    // would give no lines at all for a count of 0.
    EXPECT_EQ(LinesOf(records[0], Descriptions()), std::vector<std::string>{c.description});
  }
}

TEST_F(BuildTest, ColumnTwentySixAloneDecidesTheLineKind) {
  struct Case {
    const char* name;
    std::string line;
    bool entry;
  };
  // Its date has the hyphen in column 26. Moved one to the right, that column holds the second
  // digit of the month; moved one to the left, the first digit of the day. Both moved lines
  // therefore count as description lines although they look like entries.
  const std::string listed = EntryLine("FOO.ZIP", "123", "Text");
  const Case cases[] = {
      {"heading of hyphens reaching column 26", std::string(26, '-'), true},
      {"heading of hyphens ending at column 25", std::string(25, '-'), false},
      {"lone hyphen in column 26", std::string(25, ' ') + "-", true},
      {"entry one column to the right", " " + listed, false},
      {"entry one column to the left", listed.substr(1), false},
      {"date written with slashes", EntryLine("FOO.ZIP", "123", "Text", "01/15/95"), false},
      {"empty line", "", false},
  };
  SetCdrom({"FILE=A.LST,DIR1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An entry above: a line that is no entry line becomes its second description line.
    SetListing("A.LST", {EntryLine("FIRST.ZIP", "1", "First"), c.line});

    ASSERT_EQ(Build(), 0);

    const std::vector<FileRecord> records = Records();
    // Two lines are stored either way; what differs is who owns them. An entry line gives two
    // records of one line each, and another line gives one record of two lines.
    ASSERT_EQ(records.size(), c.entry ? 2u : 1u);
    EXPECT_EQ(records[0].MsgCount, c.entry ? 1 : 2);
    EXPECT_EQ(Descriptions().size(), 2u);
  }
}

TEST_F(BuildTest, LinesWithoutAnEntryAboveAddDescriptionLinesButNoRecords) {
  SetCdrom({"FILE=A.LST,DIR1", "FILE=B.LST,DIR2"});
  SetListing("A.LST", {Continuation("| no entry above"), Continuation("| nor here")});
  SetListing("B.LST", {Continuation("| orphan of B"), EntryLine("FOO.ZIP", "1", "Game")});

  ASSERT_EQ(Build(), 0);

  const std::vector<FileRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].MsgStart, 3);
  EXPECT_EQ(LinesOf(records[0], Descriptions()), std::vector<std::string>{"Game"});
  EXPECT_EQ(Descriptions().size(), 4u);
  EXPECT_TRUE(Shows(console_, "-total files inserted into database 1"));
}

// --- FILE= lines and the run around them -----------------------------------------------------

TEST_F(BuildTest, ConsoleShowsEachStepAndTheTrueTotal) {
  SetCdrom({"FILE=A.LST,DIR1", "FILE=B.LST,DIR2"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One"), EntryLine("A2.ZIP", "2", "Two")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "3", "Three")});

  ASSERT_EQ(Build(), 0);

  // Compares everything from the start line to the end, so an extra message or a changed order
  // fails as well as a missing one. The total 3 is the two entries of A.LST and the one of B.LST.
  EXPECT_EQ(BuildLines(), (std::vector<std::string>{
                              "-initalize database",
                              "-compiling directories:",
                              "-reading contents of A.LST",
                              "-reading contents of B.LST",
                              "-total files inserted into database 3",
                              "-program completed.",
                          }));
  EXPECT_EQ(Records().size(), 3u);
  // The log is checked at its very end, so nothing may be written after the closing line of a good
  // run.
  EXPECT_TRUE(EndsWith(Log(), "  VELDAN completed\r\n")) << Log();
}

TEST_F(BuildTest, EachListingsRecordsCarryItsOwnDirFileInListingOrder) {
  memory_.AddDirectory("DIRS");
  // The key is found in either case and with spaces around the line, while the comment and the
  // LIST= line are passed over. Only the first comma separates: "dirs\dir2,old" stays one dir file
  // name and is stored in upper case.
  SetCdrom({"; the CD-ROM of the month", "file=a.lst,dirs\\dir1", "LIST=C.LST,DIRS\\DIR3",
            "  File=B.LST,dirs\\dir2,old  "});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One"), Continuation("| more of one"),
                       EntryLine("A2.ZIP", "2", "Two"), Continuation("| more of two")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "3", "Three")});
  // Present on purpose: if the LIST= line were taken as a FILE= line, C1.ZIP would appear as a
  // record and name the cause, instead of the run stopping at a missing file.
  SetListing("C.LST", {EntryLine("C1.ZIP", "4", "Never read")});

  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(Summaries(Records()), (std::vector<std::string>{
                                      Built("A1.ZIP", "1", "DIRS\\DIR1", 0, 2),
                                      Built("A2.ZIP", "2", "DIRS\\DIR1", 2, 2),
                                      Built("B1.ZIP", "3", "DIRS\\DIR2,OLD", 4, 1),
                                  }));
  EXPECT_EQ(Descriptions(),
            (std::vector<std::string>{"One", "| more of one", "Two", "| more of two", "Three"}));
}

TEST_F(BuildTest, FileLinesComeFromStandardInputWithoutOptionC) {
  memory_.SetStandardInput(DosText({"file=a.lst,dir1", "FILE=B.LST,DIR2"}));
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "2", "Two")});

  // Calls the program directly because Build would add /C=, and then standard input would not be
  // the source of the lines.
  ASSERT_EQ(RunProgram(platform_, {"/I", "/N=V.CFG"}), 0);

  EXPECT_EQ(Summaries(Records()), (std::vector<std::string>{Built("A1.ZIP", "1", "DIR1", 0, 1),
                                                            Built("B1.ZIP", "2", "DIR2", 1, 1)}));
  EXPECT_TRUE(Shows(console_, "-total files inserted into database 2"));
}

TEST_F(BuildTest, EarlierDatabaseIsReplaced) {
  // The old files are longer than the new ones, three records and five lines against one and one.
  // If the build wrote over them in place, the tail would show up as extra records and lines.
  memory_.SetFile(kDatabaseFileName, std::string(3 * kFileRecordSize, 'x'));
  memory_.SetFile(kDescriptionFileName, std::string(5 * kDescriptionRecordSize, 'y'));
  SetCdrom({"FILE=A.LST,DIR1"});
  SetListing("A.LST", {EntryLine("FOO.ZIP", "1", "Game")});

  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(Summaries(Records()), std::vector<std::string>{Built("FOO.ZIP", "1", "DIR1", 0, 1)});
  EXPECT_EQ(Descriptions(), std::vector<std::string>{"Game"});
}

TEST_F(BuildTest, TerminalOnStandardInputIsToldHowToEndTheFileLines) {
  const std::string notice =
      "veldan: waiting for FILE=listing,dir file lines; end them with Ctrl-D at the start of a "
      "line\n";
  // The notice needs both conditions, a terminal and no /C=. The other two rows each take one of
  // them away.
  const struct {
    const char* name;
    bool terminal;
    std::vector<std::string> args;
    std::string errors;
  } cases[] = {
      {"terminal, no /C=", true, {"/I", "/N=V.CFG"}, notice},
      {"terminal, with /C=", true, kBuildArgs, ""},
      {"redirected, no /C=", false, {"/I", "/N=V.CFG"}, ""},
  };
  SetCdrom({"FILE=A.LST,DIR1"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again in each round, so a run gets the whole input however much of it the run before has
    // read.
    memory_.SetStandardInput(DosText({"FILE=A.LST,DIR1"}));
    // A console of its own for each case keeps the messages and the terminal setting of one round
    // out of the next. The file system and the clock stay those of the fixture.
    CapturedConsole console;
    console.SetStandardInputIsTerminal(c.terminal);
    Platform platform{fs_, fakes_.clock, console};

    ASSERT_EQ(RunProgram(platform, c.args), 0);

    EXPECT_EQ(console.Diagnostics(), c.errors);
    // Checked in all three cases, so the notice comes in addition to reading the lines and does
    // not take its place.
    EXPECT_EQ(RecordsIn(memory_).size(), 1u);
  }
}

// Nothing is created and nothing replaced; the log tells what happened.
TEST_F(BuildTest, CdromConfigurationThatIsOneOfVeldansOwnFilesIsRefusedWith210) {
  for (const char* name : {"VELDAN.DAT", "CD\\..\\VELDAN.DAT", ".\\veldan.msg", "VELDAN.LOG",
                           "VELDAN.TMP", "VELDAN.DAT.NEW"}) {
    SCOPED_TRACE(name);
    // New fakes for each name, so the log and the console hold the output of one run and the list
    // of files starts out the same.
    Fakes fakes;
    MemoryFileSystem& memory = fakes.memory;
    // Both of these files hold a usable FILE= line. Taken as the configuration, either would give
    // a build of A.LST and, with /D, an emptied DIR1, so the refusal has to come from the name and
    // not from unusable content.
    memory.SetFile(kDatabaseFileName, "FILE=A.LST,DIR1\r\n");
    memory.SetFile(kDescriptionFileName, "FILE=A.LST,DIR1\r\n");
    memory.SetFile("A.LST", DosText({EntryLine("A1.ZIP", "1", "One")}));
    memory.SetFile("DIR1", DosText({"OLD1.ZIP entry"}));
    // Makes "CD\..\VELDAN.DAT" a path through an existing directory, so the name has to be
    // resolved before it is compared.
    memory.AddDirectory("CD");
    const std::vector<std::string> before = memory.FileNames();
    const std::string dir1 = memory.File("DIR1");

    EXPECT_EQ(RunProgram(fakes.platform, {"/I", "/D", "/N=V.CFG", std::string("/C=") + name}), 210);

    const std::vector<std::string> lines = fakes.console.Lines();
    // Fatal, because lines.size() - 2 is unsigned and would wrap if there were fewer than two
    // lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "-initalize database");
    EXPECT_EQ(lines.back(),
              "-ERROR:  - (210) cd-rom configuration file is one of veldan's own files");
    EXPECT_TRUE(Contains(memory.File(kLogFileName), " - (210) cd-rom configuration file is one"));
    EXPECT_FALSE(Contains(memory.File(kLogFileName), "VELDAN completed"));
    std::vector<std::string> after = memory.FileNames();
    // The log is the one file the run may add, so it is taken out before the two lists of names
    // are compared.
    after.erase(std::remove(after.begin(), after.end(), kLogFileName), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(memory.File(kDatabaseFileName), "FILE=A.LST,DIR1\r\n");
    EXPECT_EQ(memory.File(kDescriptionFileName), "FILE=A.LST,DIR1\r\n");
    EXPECT_EQ(memory.File("DIR1"), dir1);
    for (const FaultyFileSystem::Call& call : fakes.fs.trace()) {
      // Holds when the operation does not begin with "create" or when the file is the log. This
      // also catches a file that was created and removed again, which the comparison of names
      // before and after cannot see.
      EXPECT_TRUE(call.operation.rfind("create", 0) != 0 || call.name == kLogFileName)
          << call.operation << " " << call.name;
    }
  }
}

// A build that stores no entry replaces nothing and empties no DIR file, whatever the reason.
TEST_F(BuildTest, BuildWithoutEntriesIsError211AndReplacesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> cdrom;  // empty: the lines come from standard input
    std::string standard_input;
    std::vector<std::string> errors;  // the console lines of the refusals, then of 211
  } cases[] = {
      {"no FILE= line", {"; nothing but a comment", "LIST=A.LST,DIR1"}, "", {}},
      {"empty standard input", {}, "", {}},
      {"every FILE= line refused",
       {"FILE=A.LST", "FILE=A.LST,VELDAN.LOG"},
       "",
       {"-ERROR:  - (202) FILE= line needs a listing and a dir file",
        "-ERROR:  - (209) dir file is one of veldan's own files"}},
      {"listings without an entry line", {"FILE=NOTES.LST,DIR1", "FILE=EMPTY.LST,DIR1"}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes fakes;
    MemoryFileSystem& memory = fakes.memory;
    // Filler of exactly one record, and one description line below. The bytes are just compared
    // afterwards, so they need not make sense as an entry.
    memory.SetFile(kDatabaseFileName, std::string(kFileRecordSize, 'd'));
    memory.SetFile(kDescriptionFileName, std::string(kDescriptionRecordSize, 'm'));
    // A listing with a real entry, so a build that wrongly took up the LIST= line or one of the
    // refused lines would store something and not end with 211.
    memory.SetFile("A.LST", DosText({EntryLine("A1.ZIP", "1", "One")}));
    // Neither line counts as an entry: the first has 23 characters and does not reach column 26,
    // and the second is a continuation line.
    memory.SetFile("NOTES.LST", DosText({"The listings of this CD", Continuation("| no entry")}));
    memory.SetFile("EMPTY.LST", "");
    memory.SetFile("DIR1", DosText({"OLD1.ZIP entry"}));
    memory.SetStandardInput(c.standard_input);
    std::vector<std::string> args = {"/I", "/D", "/N=V.CFG"};
    // Without lines for CD.CFG the option is left out as well, so the program turns to standard
    // input, which is empty in that case.
    if (!c.cdrom.empty()) {
      memory.SetFile("CD.CFG", DosText(c.cdrom));
      args.push_back("/C=CD.CFG");
    }
    // Holds the names with their contents, so a DIR1 emptied by /D would show just like a replaced
    // database.
    const std::map<std::string, std::string> before = FilesOf(memory);

    // Expected in the case with refused lines too: when nothing is stored, 211 is the status, and
    // not the 202 that refused lines give beside a good one.
    EXPECT_EQ(RunProgram(fakes.platform, args), 211);

    std::vector<std::string> lines = fakes.console.Lines();
    lines.erase(lines.begin(),
                std::find(lines.begin(), lines.end(), "-compiling directories:") + 1);
    // How many listings are read differs from case to case. With those lines gone, what remains is
    // the refusals in their order and then the error 211.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                 return line.rfind("-reading contents of ", 0) == 0;
                               }),
                lines.end());
    std::vector<std::string> expected = c.errors;
    expected.push_back("-ERROR:  - (211) no entries found - database not replaced");
    EXPECT_EQ(lines, expected);
    const std::string log = memory.File(kLogFileName);
    EXPECT_TRUE(Contains(log, " - (211) no entries found - database not replaced"));
    EXPECT_FALSE(Contains(log, "VELDAN completed"));
    std::map<std::string, std::string> after = FilesOf(memory);
    after.erase(kLogFileName);
    EXPECT_EQ(after, before);
  }
}

// --- Option D ------------------------------------------------------------------------------

TEST_F(BuildTest, OptionDEmptiesEachDirFileOnceAfterTheNewDatabaseIsInPlace) {
  // The fake is given the path with a slash while the FILE= lines use a backslash, and both have
  // to reach the same file.
  memory_.SetFile("DIRS/DIR1", DosText({"OLD1.ZIP entry"}));
  memory_.SetFile("DIRS/DIR2", DosText({"OLD2.ZIP entry"}));
  // DIR2 is named before and after DIR1. The expected trace therefore shows both rules at once: a
  // DIR file is emptied at its first mention in order, and the second mention adds no further
  // create.
  SetCdrom({"FILE=A.LST,DIRS\\DIR2", "FILE=B.LST,DIRS\\DIR1", "FILE=C.LST,DIRS\\DIR2"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "2", "Two")});
  SetListing("C.LST", {EntryLine("C1.ZIP", "3", "Three")});

  ASSERT_EQ(Build({"/D"}), 0);

  EXPECT_EQ(memory_.File("DIRS/DIR1"), "");
  EXPECT_EQ(memory_.File("DIRS/DIR2"), "");
  EXPECT_EQ(Records().size(), 3u);
  std::vector<std::string> steps;
  for (const std::string& line : fs_.TraceLines()) {
    // Keeps the opens for reading, the creates under DIRS and the one rename that puts the
    // database in place. If a DIR file were opened for reading in this run, it would appear here
    // too and break the comparison.
    if (line.rfind("open-read ", 0) == 0 || line.rfind("create DIRS", 0) == 0 ||
        line == "rename veldan.dat.new veldan.dat") {
      steps.push_back(line);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"open-read V.CFG", "open-read CD.CFG",
                                             "open-read A.LST", "open-read B.LST",
                                             "open-read C.LST", "rename veldan.dat.new veldan.dat",
                                             "create DIRS\\DIR2", "create DIRS\\DIR1"}));
}

// A board directory that can be written but not read: the DIR files named as they are on disk
// are emptied all the same, and one warning says that their directory is not synced.
TEST_F(BuildTest, OptionDInADirectoryThatCannotBeReadEmptiesTheFilesAndWarnsOnce) {
  memory_.SetFile("DIRS/DIR1", DosText({"OLD1.ZIP entry"}));
  memory_.SetFile("DIRS/DIR2", DosText({"OLD2.ZIP entry"}));
  // Applies to the directory and not to the files in it, so DIR1 and DIR2 can still be created
  // anew.
  memory_.SetDirectoryReadable("DIRS", false);
  SetCdrom({"FILE=A.LST,DIRS\\DIR1", "FILE=B.LST,DIRS\\DIR2"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "2", "Two")});

  ASSERT_EQ(Build({"/D"}), 0);

  EXPECT_EQ(memory_.File("DIRS/DIR1"), "");
  EXPECT_EQ(memory_.File("DIRS/DIR2"), "");
  const std::string warning =
      "veldan: warning: the directory of DIRS\\DIR1 cannot be opened for reading, so new names "
      "in it are not synced to disk\n";
  const std::string& errors = console_.errors();
  EXPECT_NE(errors.find(warning), std::string::npos) << errors;
  // The first and the last position are equal when the text occurs once, but also when it is
  // absent, so the check above for the warning itself is needed as well.
  EXPECT_EQ(errors.find(": warning: "), errors.rfind(": warning: ")) << "warned more than once";
  // Diagnostics() is empty although errors() holds the warning, so a test that compares
  // Diagnostics() does not see this warning.
  EXPECT_EQ(console_.Diagnostics(), "");
  EXPECT_TRUE(Shows(console_, "-program completed."));
}

TEST_F(BuildTest, WithoutOptionDDirFilesAreLeftAlone) {
  memory_.SetFile("DIRS/DIR1", DosText({"OLD1.ZIP entry"}));
  // The directory exists but DIR2 in it does not. A build without /D accepts such a dir file and
  // stores its entry, which the count of two records shows.
  memory_.AddDirectory("ELSEWHERE");
  SetCdrom({"FILE=A.LST,DIRS\\DIR1", "FILE=B.LST,ELSEWHERE\\DIR2"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "2", "Two")});

  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(memory_.File("DIRS/DIR1"), DosText({"OLD1.ZIP entry"}));
  EXPECT_EQ(Records().size(), 2u);
}

// The new database is in place by then, and the total says so; the DIR files after the one
// that could not be emptied are left as they are.
TEST_F(BuildTest, DirFileThatCannotBeEmptiedGivesError201ThenStops105) {
  memory_.SetFile("DIR3", DosText({"OLD3.ZIP entry"}));
  SetCdrom({"FILE=A.LST,DIR1", "FILE=B.LST,DIR2", "FILE=C.LST,DIR3"});
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One")});
  SetListing("B.LST", {EntryLine("B1.ZIP", "2", "Two")});
  SetListing("C.LST", {EntryLine("C1.ZIP", "3", "Three")});
  // DIR2 passes the build's check and then refuses to be created, as a read-only one does.
  Fakes clean;
  // Copies the files and leaves clean.fs working on the copy. It has to come after the listings
  // are set, or the trial run would make other calls than the real one.
  clean.memory = memory_;
  ASSERT_EQ(RunProgram(clean.platform, {"/I", "/N=V.CFG", "/C=CD.CFG", "/D"}), 0);
  // The same files and arguments give the same sequence of calls, so the number found in the trial
  // run points to the create of DIR2 here as well. The call fails with code 5, and the program
  // then ends with runtime error 105.
  fs_.FailCall(CallNumber(clean.fs, "create", "DIR2", 1), 5);

  EXPECT_EQ(Build({"/D"}), 105);

  EXPECT_EQ(BuildLines(), (std::vector<std::string>{
                              "-initalize database",
                              "-compiling directories:",
                              "-reading contents of A.LST",
                              "-reading contents of B.LST",
                              "-reading contents of C.LST",
                              "-total files inserted into database 3",
                              "-ERROR:  - (201) unable to delete dir file specified",
                              "Runtime error 105 at 0005:0002.",
                          }));
  EXPECT_TRUE(Contains(Log(), " - (201) unable to delete dir file specified"));
  EXPECT_FALSE(Contains(Log(), "VELDAN completed"));
  EXPECT_EQ(Records().size(), 3u);
  EXPECT_EQ(memory_.File("DIR1"), "");
  EXPECT_EQ(memory_.File("DIR3"), DosText({"OLD3.ZIP entry"}));
}

// --- FILE= lines without a usable pair ----------------------------------------------------------

struct RefusedLine {
  // Becomes part of the test's name, so the limits on characters and uniqueness given at
  // ListingCase hold here too.
  const char* name;
  const char* line;
  int code;
};

void PrintTo(const RefusedLine& c, std::ostream* os) { *os << c.name; }

class BuildRefusedFileLineTest : public BuildTest,
                                 public ::testing::WithParamInterface<RefusedLine> {};

// The rest is built and the run ends with its closing lines, but not with status 0.
TEST_P(BuildRefusedFileLineTest, IsReportedAndSkippedAndTheBuildEndsWith202) {
  const std::string old_entry = DosText({"OLD.ZIP entry"});
  const std::string x_listing = DosText({EntryLine("X.ZIP", "1", "From X")});
  // The listing of most refused lines exists and has an entry, so leaving it out is due to the
  // refusal and not to a missing file. X.ZIP in the records would show that it was read after all.
  memory_.SetFile("X.LST", x_listing);
  memory_.SetFile("DIR1", old_entry);
  memory_.SetFile("DIR2", old_entry);
  memory_.AddDirectory("SUB");
  // An empty listing name, as in "FILE=,DIR1", could end up reading standard input. The entry
  // placed there would then appear as STDIN.ZIP in the records.
  memory_.SetStandardInput(DosText({EntryLine("STDIN.ZIP", "1", "From standard input")}));
  // The refused line comes first, so the good line behind it proves that the build carries on.
  SetCdrom({GetParam().line, "FILE=GOOD.LST,DIR2"});
  SetListing("GOOD.LST", {EntryLine("GOOD.ZIP", "5", "Good")});

  // The status is 202 for all cases, also when the reported error is 208 or 209; the code of the
  // case appears just in the message.
  ASSERT_EQ(Build({"/D"}), 202);

  // The text is taken from ErrorText, so rewording a message needs no change here, while the
  // number comes from the case and stays checked.
  const std::string error =
      " - (" + std::to_string(GetParam().code) + ") " + std::string(ErrorText(GetParam().code));
  EXPECT_EQ(BuildLines(), (std::vector<std::string>{
                              "-initalize database",
                              "-compiling directories:",
                              "-ERROR: " + error,
                              "-reading contents of GOOD.LST",
                              "-total files inserted into database 1",
                              "-program completed.",
                          }));
  EXPECT_TRUE(Contains(Log(), error));
  EXPECT_TRUE(EndsWith(Log(), "  VELDAN completed\r\n")) << Log();
  // Nothing of the refused line was emptied or read: not the DIR file, not the listing named as
  // a DIR file, not standard input.
  EXPECT_EQ(memory_.File("DIR1"), old_entry);
  EXPECT_EQ(memory_.File("X.LST"), x_listing);
  // The good line's DIR file is emptied, which shows that /D was in force and that DIR1 kept its
  // entry because of the refusal.
  EXPECT_EQ(memory_.File("DIR2"), "");
  EXPECT_EQ(Summaries(Records()), std::vector<std::string>{Built("GOOD.ZIP", "5", "DIR2", 0, 1)});
  EXPECT_EQ(Descriptions(), std::vector<std::string>{"Good"});
}

// Code 202 stands for a pair with a missing half, also when the half is nothing but spaces; 208
// for a dir file name too long for a record; 209 for one of the program's own files, found even
// through "SUB\..", ".\" or lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildRefusedFileLineTest,
    ::testing::Values(
        RefusedLine{"NoComma", "FILE=X.LST", 202}, RefusedLine{"NoListing", "FILE=,DIR1", 202},
        RefusedLine{"NoDirFile", "FILE=X.LST,", 202},
        RefusedLine{"NoDirFileAfterNormalising", "  file=x.lst,   ", 202},
        RefusedLine{"NothingAfterTheKey", "FILE=", 202}, RefusedLine{"OnlyAComma", "FILE=,", 202},
        // 129 characters: a record keeps 128, so the entries would go elsewhere.
        RefusedLine{"DirFileLongerThanARecordHolds",
                    "FILE=X.LST,"
                    "DIR1AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                    208},
        RefusedLine{"DirFileIsTheDatabaseThroughADirectory", "FILE=X.LST,SUB\\..\\VELDAN.DAT", 209},
        RefusedLine{"DirFileIsTheLog", "FILE=X.LST,VELDAN.LOG", 209},
        RefusedLine{"DirFileIsTheStoreInLowerCase", "FILE=X.LST,.\\veldan.msg", 209},
        RefusedLine{"DirFileIsThePackFile", "FILE=X.LST,VELDAN.TMP", 209},
        RefusedLine{"DirFileIsTheNewDatabase", "FILE=X.LST,VELDAN.DAT.NEW", 209}),
    [](const ::testing::TestParamInfo<RefusedLine>& info) { return info.param.name; });

// --- Stops -------------------------------------------------------------------------------------

TEST_F(BuildTest, MissingListingStopsWithCode2AndReplacesNothing) {
  SetOldDatabase();
  SetCdrom({"FILE=A.LST,DIR1", "FILE=MISSING.LST,DIR2", "FILE=C.LST,DIR3"});
  // Gives the build two entries and three description lines before it meets the missing file, so
  // the stop comes with entries at hand and the old database still has to survive.
  SetListing("A.LST", {EntryLine("A1.ZIP", "1", "One"), Continuation("| more"),
                       EntryLine("A2.ZIP", "2", "Two")});
  SetListing("C.LST", {EntryLine("C1.ZIP", "3", "Three")});

  EXPECT_EQ(Build(), 2);

  const std::vector<std::string> lines = BuildLines();
  ASSERT_GE(lines.size(), 2u);
  // The name is shown before the file is opened, so the last step on the console tells which
  // listing stopped the build.
  EXPECT_EQ(lines[lines.size() - 2], "-reading contents of MISSING.LST");
  EXPECT_EQ(lines.back(), "Runtime error 002 at 0004:0001.");
  EXPECT_FALSE(Shows(console_, "-reading contents of C.LST"));
  ExpectOldDatabaseAndNoNewFiles();
}

// A build whose k-th file call fails, for every k and two kinds of failure, never leaves a
// record in veldan.dat that points past what veldan.msg holds; when the run still ends in
// order, the database is whole.
TEST(BuildFailureSweep, NoFailureLeavesARecordPointingPastTheStore) {
  const auto prepare = [](MemoryFileSystem& memory) {
    memory.SetFile("CD.CFG", DosText({"FILE=A.LST,DIR1", "FILE=B.LST,DIR2"}));
    memory.SetFile("A.LST", DosText({EntryLine("A1.ZIP", "1", "One"), Continuation("| more"),
                                     EntryLine("A2.ZIP", "2", "Two")}));
    memory.SetFile("B.LST", DosText({EntryLine("B1.ZIP", "3", "Three")}));
  };
  // A run without failures gives the number of file calls, which is the upper bound of the sweep.
  // If the program later makes more or fewer calls, the range follows by itself.
  Fakes clean;
  prepare(clean.memory);
  ASSERT_EQ(RunProgram(clean.platform, kBuildArgs), 0);
  for (const FaultKind kind : {FaultKind::kOnce, FaultKind::kHalfWrite}) {
    for (int k = 1; k <= clean.fs.calls(); ++k) {
      SCOPED_TRACE(std::string(kind == FaultKind::kOnce ? "once" : "half write") + ", call " +
                   std::to_string(k));
      // Each failure gets its own fakes, as a broken run may leave files behind that would change
      // the calls of the next.
      Fakes fakes;
      prepare(fakes.memory);
      fakes.fs.FailCall(k, 101, kind);

      const int status = RunProgram(fakes.platform, kBuildArgs);

      const std::vector<FileRecord> records = RecordsIn(fakes.memory);
      ExpectRecordsInsideStore(records, DescriptionsIn(fakes.memory).size());
      // A failed call need not end the run with an error. If the program gets past it and reports
      // success, all three records have to be there; otherwise the last console line has to be a
      // runtime error.
      if (status == 0) {
        EXPECT_EQ(records.size(), 3u);
      } else {
        const std::string last = fakes.console.Lines().back();
        EXPECT_EQ(last.rfind("Runtime error ", 0), 0u) << last;
      }
    }
  }
}

// A listing larger than one read block fails on its second block, when both new files have
// already handed blocks to the file system.
TEST_F(BuildTest, ReadErrorInsideALargeListingReplacesNothing) {
  // Used for the trial run and the real one, so both start from the same files and the order of
  // calls found in the first holds for the second.
  const auto prepare = [](MemoryFileSystem& memory) {
    memory.SetFile("CD.CFG", DosText({"FILE=BIG.LST,DIR1"}));
    std::string listing;
    for (int n = 1; n <= 1000; ++n) {
      // Each line is 31 columns up to the date, 126 letters and a line end of two bytes, 159 bytes
      // in all, which makes a listing of 159,000 bytes.
      listing += EntryLine("F" + std::to_string(n) + ".ZIP", "1", std::string(126, 'd')) + "\r\n";
    }
    memory.SetFile("BIG.LST", listing);
    SetOldDatabaseIn(memory);
  };
  Fakes clean;
  prepare(clean.memory);
  ASSERT_EQ(RunProgram(clean.platform, kBuildArgs), 0);
  // Guards the point of the test: the first write to the new database has to come before the
  // second read of the listing. With other block sizes the failure could come before anything was
  // written, and the test would then prove little.
  ASSERT_LT(CallNumber(clean.fs, "write", kNewDatabaseFileName, 1),
            CallNumber(clean.fs, "read", "BIG.LST", 2));
  prepare(memory_);
  // Makes the second read of BIG.LST fail once with code 100, which is also the status the run
  // ends with.
  fs_.FailOn("read", "BIG.LST", 100, FaultKind::kOnce, 2);

  EXPECT_EQ(Build(), 100);

  EXPECT_EQ(console_.Lines().back(), "Runtime error 100 at 0004:0005.");
  ExpectOldDatabaseAndNoNewFiles();
}

// --- The 16-bit limits ---------------------------------------------------------------------

std::string NumberedName(int n) {
  // Room for the ten characters of a name such as F00001.ZIP and the closing null. Five digits are
  // enough for 32768, and the name stays below the twelve characters a record keeps.
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.ZIP", n);
  return name;
}

// `count` entries of one line each, named F00001.ZIP on.
std::string OneLineEntries(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    // One entry line gives one record and one description line, so both counts equal `count`, and
    // the last entry has the start count - 1.
    text += EntryLine(NumberedName(n), "1", "Entry " + std::to_string(n)) + "\r\n";
  }
  return text;
}

std::string ContinuationLines(int count) {
  std::string text;
  // Built once outside the loop, since the tests ask for up to 32,766 copies.
  const std::string line = Continuation("| more") + "\r\n";
  for (int n = 0; n < count; ++n) {
    text += line;
  }
  return text;
}

// A listing that just fits the 16-bit limits, and the lines that take it one line beyond them.
struct FullCase {
  const char* name;
  // Functions rather than strings, so the very large texts are made when a test runs and not when
  // the cases are registered. The lambdas below convert to these pointers because they capture
  // nothing.
  std::string (*fits)();
  std::string (*beyond)();
  std::size_t records;
  std::size_t lines;
  const char* last_name;
  // Start and count of the last record, where an index that overflows 16 bits would show first.
  int last_start;
  int last_count;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class BuildDatabaseFullTest : public BuildTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(BuildDatabaseFullTest, ListingThatJustFitsIsBuiltWhole) {
  const FullCase& c = GetParam();
  SetCdrom({"FILE=BIG.LST,DIR1"});
  memory_.SetFile("BIG.LST", c.fits());

  ASSERT_EQ(Build(), 0);

  const std::vector<FileRecord> records = Records();
  const std::vector<std::string> store = Descriptions();
  ASSERT_EQ(records.size(), c.records);
  EXPECT_EQ(store.size(), c.lines);
  // Goes over all records, while the checks below look at the last one alone.
  ExpectRecordsInsideStore(records, store.size());
  EXPECT_EQ(records.back().FileName.str(), c.last_name);
  EXPECT_EQ(records.back().MsgStart, c.last_start);
  EXPECT_EQ(records.back().MsgCount, c.last_count);
  EXPECT_EQ(records.back().DirFile.str(), "DIR1");
}

TEST_P(BuildDatabaseFullTest, OneLineMoreStopsWith203AndReplacesNothing) {
  const FullCase& c = GetParam();
  SetOldDatabase();
  SetCdrom({"FILE=BIG.LST,DIR1", "FILE=NEXT.LST,DIR2"});
  // The part that fits is the same text the other test builds whole, so the stop can only come
  // from the lines added to it.
  memory_.SetFile("BIG.LST", c.fits() + c.beyond());
  SetListing("NEXT.LST", {EntryLine("NEXT.ZIP", "1", "Never read")});

  EXPECT_EQ(Build(), 203);

  ExpectOldDatabaseAndNoNewFiles();
  const std::vector<std::string> lines = BuildLines();
  const std::string error = "-ERROR:  - (203) database full - too many description lines";
  const auto at = std::find(lines.begin(), lines.end(), error);
  // Fatal, because the loop below starts one past the found line.
  ASSERT_NE(at, lines.end());
  bool advises_split = false;
  for (auto line = at + 1; line != lines.end(); ++line) {
    // Looks just for the word, after the error line, so the advice may be reworded as long as it
    // still speaks of splitting.
    advises_split |= Contains(*line, "split");
  }
  EXPECT_TRUE(advises_split);
  EXPECT_FALSE(Shows(console_, "-reading contents of NEXT.LST"));
  EXPECT_EQ(LinesStarting(console_, "-total files inserted"), std::vector<std::string>{});
  EXPECT_FALSE(Shows(console_, "-program completed."));
  EXPECT_TRUE(Contains(Log(), " - (203) database full - too many description lines"));
  EXPECT_FALSE(Contains(Log(), "VELDAN completed"));
}

// A 16-bit signed index or count ends at 32767. The first case fills the store with 32,768
// entries, the last at index 32767. The second has one entry and 32,766 continuation lines, a
// count of 32,767; one more would still fit the store but not the count. All three end with the
// same error 203.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildDatabaseFullTest,
    ::testing::Values(
        // Entry 32,769 arrives while the store holds 32,768 lines.
        FullCase{"EntryArrivesAtAFullStore", [] { return OneLineEntries(kMaxLines); },
                 [] { return EntryLine("MORE.ZIP", "1", "More") + "\r\n"; }, kMaxLines, kMaxLines,
                 "F32768.ZIP", kMaxLines - 1, 1},
        // The 32,767th continuation line would make MsgCount 32,768.
        FullCase{
            "MsgCountWouldReach32768",
            [] { return OneLineEntries(1) + ContinuationLines(kMaxLines - 2); },
            [] { return ContinuationLines(1) + EntryLine("AFTER.ZIP", "1", "After") + "\r\n"; }, 1,
            kMaxLines - 1, "F00001.ZIP", 0, kMaxLines - 1},
        // A continuation line would be line 32,769, which no record can point to.
        FullCase{"ContinuationArrivesAtAFullStore",
                 [] {
                   // One entry and 32,766 continuation lines make 32,767 lines, and LAST.ZIP takes
                   // the last one at index 32767 with a count of 1. Its count has room left, so
                   // the next continuation line fails on the size of the store alone.
                   return OneLineEntries(1) + ContinuationLines(kMaxLines - 2) +
                          EntryLine("LAST.ZIP", "1", "Last") + "\r\n";
                 },
                 [] { return ContinuationLines(2); }, 2, kMaxLines, "LAST.ZIP", kMaxLines - 1, 1}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

TEST_F(BuildTest, StoreOfExactly32768LinesStillBuilds) {
  SetCdrom({"FILE=BIG.LST,DIR1"});
  memory_.SetFile("BIG.LST", OneLineEntries(kMaxLines));

  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(Records().size(), static_cast<std::size_t>(kMaxLines));
  EXPECT_EQ(Records().back().MsgStart, kMaxLines - 1);
  // The total is one more than a signed 16-bit number can hold, so a narrow counter would show
  // here as a wrong figure even though each stored index is still in range.
  EXPECT_TRUE(Shows(console_, "-total files inserted into database 32768"));
}

// --- Real listings -------------------------------------------------------------------------

struct SampleCase {
  const char* name;
  const char* file;
  // The number of description lines the sample has to give, which is also the start of the entry
  // that follows it in the second build.
  std::size_t lines;
  const char* last_line;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class BuildSampleListingTest : public BuildTest,
                               public ::testing::WithParamInterface<SampleCase> {};

TEST_P(BuildSampleListingTest, ListingOffTheColumnRuleGivesOnlyDescriptionLines) {
  // VELDAN_SOURCE_DIR is a string macro that has to be defined when this test is compiled.
  const std::string path = std::string(VELDAN_SOURCE_DIR) + "/../shared/samples/" + GetParam().file;
  // Binary mode keeps the line ends and the Ctrl-Z as they are in the file; in text mode some
  // platforms change them, and the program would see another listing.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Ends the test as skipped rather than failed, so a source tree without the samples can still
    // run the rest.
    GTEST_SKIP() << "the sample listings are not there: " << path;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  memory_.SetFile("SAMPLE.LST", bytes.str());
  SetListing("END.LST", {EntryLine("END.ZIP", "1", "End")});
  // Alone, the listing gives no entry, and a build without entries replaces nothing.
  SetCdrom({"FILE=SAMPLE.LST,DIR1"});

  ASSERT_EQ(Build(), 211);

  // There was no database before, so a refused build must not leave a new one either.
  EXPECT_FALSE(memory_.HasFile(kDatabaseFileName));
  EXPECT_FALSE(memory_.HasFile(kDescriptionFileName));
  SetCdrom({"FILE=SAMPLE.LST,DIR1", "FILE=END.LST,DIR1"});

  ASSERT_EQ(Build(), 0);

  const std::vector<std::string> store = Descriptions();
  const std::size_t lines = GetParam().lines;
  // END.ZIP comes second and is the sole record. Its start equals the number of sample lines, for
  // example 667, so one line too many or too few in the sample moves it.
  EXPECT_EQ(Summaries(Records()),
            std::vector<std::string>{Built("END.ZIP", "1", "DIR1", static_cast<int>(lines), 1)});
  // Fatal, because the next check indexes the store at lines - 1.
  ASSERT_EQ(store.size(), lines + 1);
  EXPECT_EQ(store[lines - 1], GetParam().last_line);
  for (const std::string& text : store) {
    ASSERT_EQ(text.find('\x1a'), std::string::npos) << text;
  }
  EXPECT_TRUE(Shows(console_, "-total files inserted into database 1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildSampleListingTest,
    ::testing::Values(
        // Every entry line sits one column to the right: column 26 holds a digit.
        SampleCase{"OneColumnToTheRight", "files_bbs-expanding_your_bbs-david_wolfe-1995.bbs", 1246,
                   "   support. * Multitasker aware."},
        // No size or date columns; 667 lines, then the Ctrl-Z that ends the file.
        SampleCase{"EndsAtItsCtrlZ", "files_bbs-night_owl_7-1992.bbs", 667,
                   "| words that are constantly missed.  <ASP>"}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return info.param.name; });

// --- A rebuild over DIR files that have received entries ----------------------------------------

// The names of the entry lines of the DOS text `dir`, in their order.
std::vector<std::string> ListedNamesOf(const std::string& dir) {
  std::vector<std::string> names;
  std::istringstream in(dir);
  for (std::string line; std::getline(in, line);) {
    // The same rule the build uses: index 25 is column 26. The size test comes first so that
    // shorter lines are not read past their end. The name runs to the first space and keeps its
    // case, and the carriage return that getline leaves at the end of the line does no harm.
    if (line.size() >= 26 && line[25] == '-')
      names.push_back(line.substr(0, line.find(' ')));
  }
  return names;
}

// A build, two daily runs of five, and a second build: without /D the second build leaves out
// what the DIR files already list (counted on standard error), so that once the database is
// empty no name is in a DIR file twice; with /D every entry is queued again.
TEST(RebuildTest, WithoutOptionDNothingTheDirFilesListIsQueuedAgain) {
  for (const bool recreate : {false, true}) {
    SCOPED_TRACE(recreate ? "/D" : "without /D");
    MemoryFileSystem fs;
    FrozenClock clock;
    // Five entries a day, so two daily runs deliver ten of the fifteen stored and leave some in
    // the database when the second build begins.
    fs.SetFile("V.CFG", "MAXIMUMFILESPERDAY=5\r\n");
    fs.SetFile("CD.CFG", "FILE=A.LST,DIR1\r\nFILE=B.LST,BOARD\\DIR2\r\n");
    fs.AddDirectory("BOARD");
    std::vector<std::string> a_lines;
    std::vector<std::string> b_lines;
    for (int n = 1; n <= 8; ++n) {
      a_lines.push_back(EntryLine("A" + std::to_string(n) + ".ZIP", "1", "One of A"));
      a_lines.push_back(Continuation("| more of A"));
      b_lines.push_back(EntryLine("b" + std::to_string(n) + ".zip", "1", "One of B"));
    }
    fs.SetFile("A.LST", DosText(a_lines));
    fs.SetFile("B.LST", DosText(b_lines));
    // The board's own entry for A8.ZIP, in another case: it is never queued.
    fs.SetFile("DIR1", DosText({EntryLine("a8.zip", "9", "The board's own")}));
    // All runs share the file system and the clock, so what a daily run puts into the DIR files is
    // there for the next build. The console is the caller's, which lets each run be checked by
    // itself.
    const auto run = [&](const std::vector<std::string>& args, CapturedConsole& console) {
      Platform platform{fs, clock, console};
      return RunProgram(platform, args);
    };
    CapturedConsole first;
    ASSERT_EQ(run({"/I", "/N=V.CFG", "/C=CD.CFG"}, first), 0);
    // Eight entries of A and eight of B make 16, less A8.ZIP, which DIR1 lists as a8.zip. Names
    // are therefore compared without regard to case.
    EXPECT_TRUE(Shows(first, "-total files inserted into database 15"));
    for (int day = 0; day < 2; ++day) {
      CapturedConsole daily;
      ASSERT_EQ(run({"/N=V.CFG"}, daily), 0);
    }
    // One is taken off for the board's own entry, which was in DIR1 from the start and did not
    // come from a daily run.
    const std::size_t delivered =
        ListedNamesOf(fs.File("DIR1")).size() - 1 + ListedNamesOf(fs.File("BOARD/DIR2")).size();
    ASSERT_EQ(delivered, 10u);

    CapturedConsole second;
    ASSERT_EQ(run({"/I", "/N=V.CFG", "/C=CD.CFG", recreate ? "/D" : "/L"}, second), 0);

    // With /D all 16 entries are stored again. Without it the board's own entry and the ten
    // delivered ones are left out, and 16 - 1 - 10 gives 5.
    const std::size_t stored = recreate ? 16 : 16 - 1 - delivered;
    EXPECT_TRUE(Shows(second, "-total files inserted into database " + std::to_string(stored)))
        << second.Text();
    EXPECT_EQ(second.errors().find("already listed") != std::string::npos, !recreate)
        << second.errors();
    if (!recreate) {
      // Counted after the second build, which does not change DIR1 without /D. The board's own
      // entry is included, since A8.ZIP is left out because of it.
      const std::size_t dir1_before = ListedNamesOf(fs.File("DIR1")).size();
      EXPECT_NE(second.errors().find("for DIR1, " + std::to_string(dir1_before) +
                                     " already listed in DIR1, left out\n"),
                std::string::npos)
          << second.errors();
      // The message names one entry and counts the others, hence one less than the total for DIR1.
      EXPECT_NE(second.errors().find("\" is already listed in DIR1 and is left out with its "
                                     "description lines, and " +
                                     std::to_string(dir1_before - 1) + " more"),
                std::string::npos)
          << second.errors();
    }
    // At most 16 entries at five a day take four runs, so ten are plenty. The fixed bound keeps
    // the test from looping for ever if the database never empties.
    for (int day = 0; day < 10; ++day) {
      CapturedConsole daily;
      ASSERT_EQ(run({"/N=V.CFG"}, daily), 0);
      if (Shows(daily, "-database empty, no new files to move."))
        break;
    }
    for (const char* dir : {"DIR1", "BOARD/DIR2"}) {
      std::vector<std::string> names = ListedNamesOf(fs.File(dir));
      for (std::string& name : names) {
        // Names that differ in case alone are the same file here, so they are put in upper case
        // before they are compared. The cast to unsigned char is needed because toupper is
        // undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      std::sort(names.begin(), names.end());
      // adjacent_find sees just neighbours, so it depends on the sort above to bring equal names
      // together.
      const bool twice = std::adjacent_find(names.begin(), names.end()) != names.end();
      EXPECT_FALSE(twice) << dir << ": " << fs.File(dir);
    }
  }
}

// A DIR file is read once per build for the names it lists, however many lines name it; an
// empty or missing one lists nothing and is not opened at all (a board of a thousand areas
// would open a thousand empty files for nothing).
TEST(RebuildTest, EachDirFileWithEntriesIsReadOnceAndAnEmptyOneNotAtAll) {
  MemoryFileSystem fs;
  FrozenClock clock;
  CapturedConsole console;
  fs.SetFile("V.CFG", "");
  // DIR1 is named by the first and the last line with other dir files between them, so remembering
  // just the latest one would read it twice.
  fs.SetFile("CD.CFG",
             "FILE=A.LST,DIR1\r\nFILE=B.LST,DIR2\r\nFILE=C.LST,BOARD\\DIR3\r\nFILE=D.LST,DIR1\r\n");
  fs.AddDirectory("BOARD");
  // The first letter of the listing's name makes the entry's name, so A.LST gives A1.ZIP and D.LST
  // gives D1.ZIP.
  for (const char* listing : {"A.LST", "B.LST", "C.LST", "D.LST"})
    fs.SetFile(listing, DosText({EntryLine(std::string(listing, 1) + "1.ZIP", "1", "An entry")}));
  fs.SetFile("DIR1", DosText({EntryLine("A1.ZIP", "1", "Listed already")}));
  fs.SetFile("DIR2", "");
  // No failure is set; the wrapper serves here to record the calls that are checked below.
  FaultyFileSystem faulty(fs);
  Platform platform{faulty, clock, console};
  ASSERT_EQ(RunProgram(platform, {"/I", "/N=V.CFG", "/C=CD.CFG"}), 0) << console.errors();
  // Four listings give four entries. A1.ZIP is already in DIR1 and is left out, while D1.ZIP,
  // meant for the same DIR file, is not listed there and stays.
  EXPECT_TRUE(Shows(console, "-total files inserted into database 3")) << console.Text();
  // CallNumber gives 0 when there is no such call, so this line says that DIR1 was opened and the
  // next that it was not opened a second time.
  EXPECT_NE(CallNumber(faulty, "open-read", "DIR1"), 0);
  EXPECT_EQ(CallNumber(faulty, "open-read", "DIR1", 2), 0);
  EXPECT_EQ(CallNumber(faulty, "open-read", "DIR2"), 0);
  // Looked up with the backslash, as the FILE= line spells it, because the trace keeps the names
  // the program used.
  EXPECT_EQ(CallNumber(faulty, "open-read", "BOARD\\DIR3"), 0);
}

}  // namespace
}  // namespace veldan
