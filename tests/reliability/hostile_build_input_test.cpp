// Hostile input to a build: binary garbage, NUL bytes, Ctrl-Z and lines of 100,000 characters in
// a listing and in the CD-ROM configuration file. Each is read without a crash, the same way
// every time, lines as their first 255 characters; a text file the build cannot read (a
// directory, a name of one NUL byte) is the I/O failure stop with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reliability/hostile_text_run.h"

namespace veldan {
namespace {

using namespace std::string_literals;

TEST(HostileListingTest, ListingIsReadWholeWithoutACrashAndTheSameWayEveryTime) {
  const std::string hidden = EntryLine("HIDDEN.ZIP", "3", "only seen if the long line is split");
  const std::string long_entry =
      PaddedTo(PaddedTo(EntryLine("LONG.ZIP", "1", ""), 255, 'x') + hidden, kLongLine, 'y');
  const std::string next = EntryLine("NEXT.ZIP", "2", "Next");
  const std::string x50(50, 'x');
  const std::string nul50(50, '\0');
  const struct {
    const char* name;
    std::string listing;
    std::vector<std::string> records;  // empty with `checked` off: only the invariants
    std::vector<std::string> descriptions;
    bool checked = true;
  } cases[] = {
      {"NUL bytes inside an entry line are kept",
       DosText({EntryLine("NUL\0.ZIP"s, "1", "Zero\0byte"s)}),
       {"NUL\0.ZIP|1|01-03-95|DIR1|0|1"s},
       {"Zero\0byte"s}},
      {"line of NUL bytes is a continuation line",
       DosText({EntryLine("A.ZIP", "1", "One"), std::string(300, '\0')}),
       {"A.ZIP|1|01-03-95|DIR1|0|2"},
       {"One", nul50}},
      {"NUL bytes only, no line end", std::string(4096, '\0'), {}, {nul50}},
      {"100,000-character line is its first 255, the rest skipped",
       DosText({long_entry, next}),
       {"LONG.ZIP|1|01-03-95|DIR1|0|1", "NEXT.ZIP|2|01-03-95|DIR1|1|1"},
       {x50, "Next"}},
      {"100,000 characters without a line end",
       PaddedTo(EntryLine("LONE.ZIP", "1", ""), kLongLine, 'z'),
       {"LONE.ZIP|1|01-03-95|DIR1|0|1"},
       {std::string(50, 'z')}},
      {"bare CR, bare LF and LF CR end lines",
       EntryLine("A.ZIP", "1", "One") + "\r" + Continuation("| a") + "\n" +
           EntryLine("B.ZIP", "2", "Two") + "\n\r" + EntryLine("C.ZIP", "3", "Three"),
       {"A.ZIP|1|01-03-95|DIR1|0|2", "B.ZIP|2|01-03-95|DIR1|2|2", "C.ZIP|3|01-03-95|DIR1|4|1"},
       {"One", "| a", "Two", "", "Three"}},
      {"Ctrl-Z ends the listing",
       DosText({EntryLine("A.ZIP", "1", "One")}) + "\x1a" + DosText({next}),
       {"A.ZIP|1|01-03-95|DIR1|0|1"},
       {"One"}},
      {"bytes above 127 are kept",
       DosText({EntryLine("\xe9T\xc9.ZIP", "1", "\xb3 \xfe")}),
       {"\xe9T\xc9.ZIP|1|01-03-95|DIR1|0|1"},
       {"\xb3 \xfe"}},
      {"binary garbage", Garbage(8192, 1), {}, {}, false},
      {"binary garbage between entries",
       DosText({EntryLine("A.ZIP", "1", "One")}) + Garbage(2048, 2) + "\r\n" + DosText({next}),
       {},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A listing of one entry after the hostile one, so that every build stores an entry and
    // replaces the database: what the hostile listing gave is then in veldan.msg.
    const auto prepare = [&](MemoryFileSystem& memory) {
      memory.SetFile("CD.CFG", "FILE=A.LST,DIR1\r\nFILE=END.LST,DIR1\r\n");
      memory.SetFile("A.LST", c.listing);
      memory.SetFile("END.LST", DosText({EntryLine("END.ZIP", "9", "End")}));
    };
    const std::vector<std::string> args = {"/I", "/N=V.CFG", "/C=CD.CFG"};

    const Outcome outcome = RunOn(args, prepare);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(WithoutWarnings(outcome.errors), "");
    EXPECT_TRUE(outcome.Shows("-program completed."));
    EXPECT_TRUE(RunOn(args, prepare) == outcome) << "a second run read the listing otherwise";
    ExpectRecordsInsideTheStore(outcome);
    for (const FileRecord& record : outcome.records) EXPECT_EQ(record.DirFile.str(), "DIR1");
    ASSERT_FALSE(outcome.records.empty());
    ASSERT_FALSE(outcome.descriptions.empty());
    EXPECT_EQ(Summary(outcome.records.back()),
              "END.ZIP|9|01-03-95|DIR1|" + std::to_string(outcome.descriptions.size() - 1) + "|1");
    EXPECT_EQ(outcome.descriptions.back(), "End");
    if (!c.checked)
      continue;
    std::vector<std::string> records = c.records;
    records.push_back(Summaries(outcome.records).back());
    std::vector<std::string> descriptions = c.descriptions;
    descriptions.push_back("End");
    EXPECT_EQ(Summaries(outcome.records), records);
    EXPECT_EQ(outcome.descriptions, descriptions);
  }
}

TEST(HostileCdromConfigurationTest, CdromConfigurationIsReadWithoutACrashAndTheSameWayEveryTime) {
  const struct {
    const char* name;
    std::string cdrom;
    std::vector<std::string> dir_files;  // of the records built, one per listing read
  } cases[] = {
      {"NUL inside the key hides the line", "FI\0LE=A.LST,DIR1\r\n"s, {}},
      {"NUL inside the DIR path refuses the line (213)", "FILE=A.LST,DIR\0X\r\n"s, {}},
      {"100,000-character line is its first 255, the rest skipped",
       PaddedTo(PaddedTo("FILE=A.LST,DIR1", 255, ' ') + "FILE=A.LST,DIR2", kLongLine, ' '),
       {"DIR1"}},
      {"line after a 100,000-character line is read",
       std::string(kLongLine, 'x') + "\r\nFILE=A.LST,DIR1\r\n",
       {"DIR1"}},
      {"Ctrl-Z ends the file", "FILE=A.LST,DIR1\r\n\x1a\r\nFILE=A.LST,DIR2\r\n", {"DIR1"}},
      {"NUL bytes only", std::string(1000, '\0'), {}},
      {"binary garbage", Garbage(8192, 4), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto prepare = [&](MemoryFileSystem& memory) {
      memory.SetFile("CD.CFG", c.cdrom);
      memory.SetFile("A.LST", DosText({EntryLine("ONE.ZIP", "1", "One")}));
    };
    const std::vector<std::string> args = {"/I", "/N=V.CFG", "/C=CD.CFG"};

    const Outcome outcome = RunOn(args, prepare);

    // Without a listing read, no entry is stored and nothing replaced (error 211).
    EXPECT_EQ(outcome.status, c.dir_files.empty() ? 211 : 0);
    EXPECT_EQ(WithoutWarnings(outcome.errors), "");
    EXPECT_TRUE(RunOn(args, prepare) == outcome) << "a second run read it otherwise";
    std::vector<std::string> dir_files;
    for (const FileRecord& record : outcome.records) dir_files.push_back(record.DirFile.str());
    EXPECT_EQ(dir_files, c.dir_files);
    EXPECT_EQ(outcome.LinesStarting("-reading contents of ").size(), c.dir_files.size());
  }
}

// A FILE= line whose DIR file is one of veldan's own files is refused (error 209) before option
// D could empty it: the build goes on with the next line and ends with status 202.
TEST(HostileCdromConfigurationTest, FileLineNamingOneOfVeldansOwnFilesIsRefused) {
  const std::string old_log = kNewLogHeader;
  for (const char* dir : {"VELDAN.LOG", "VELDAN.DAT", ".\\VELDAN.MSG", "VELDAN.TMP"}) {
    SCOPED_TRACE(dir);
    MemoryFileSystem memory;
    memory.SetFile("V.CFG", "");
    memory.SetFile("veldan.log", old_log);
    memory.SetFile("CD.CFG", "FILE=A.LST," + std::string(dir) + "\r\nFILE=A.LST,DIR1\r\n");
    memory.SetFile("A.LST", DosText({EntryLine("ONE.ZIP", "1", "One")}));
    FrozenClock clock;
    CapturedConsole console;
    Platform platform{memory, clock, console};

    EXPECT_EQ(RunProgram(platform, {"/I", "/D", "/N=V.CFG", "/C=CD.CFG"}), 202);

    EXPECT_TRUE(Shows(console, "-ERROR:  - (209) dir file is one of veldan's own files"));
    // Names are looked up without regard to case: "VELDAN.LOG" reaches the log, and nothing is
    // created beside it.
    const std::vector<std::string> names = memory.FileNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "VELDAN.LOG"), 0);
    EXPECT_EQ(memory.File("veldan.log").rfind(old_log, 0), 0u);
    EXPECT_EQ(memory.File(kDatabaseFileName).size(), kFileRecordSize);
  }
}

// Names that lead to something that is no readable text file stop the run with the I/O
// failure stop, its code, the location of the file and a plain diagnostic.
TEST(HostileTextFileTest, TextFileThatCannotBeReadStopsTheRun) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string cdrom;
    int status;
    std::string runtime_error;
    std::string diagnostic;
  } cases[] = {
      {"configuration file that is a directory",
       {"/N=SUB"},
       "",
       5,
       "Runtime error 005 at 0002:0001.",
       "veldan: cannot open SUB for reading: not a regular file"},
      {"CD-ROM configuration file that is a directory",
       {"/I", "/N=V.CFG", "/C=SUB"},
       "",
       5,
       "Runtime error 005 at 0003:0001.",
       "veldan: cannot open SUB for reading: not a regular file"},
      {"listing that is a directory",
       {"/I", "/N=V.CFG", "/C=CD.CFG"},
       "FILE=SUB,DIR1\r\n",
       5,
       "Runtime error 005 at 0004:0001.",
       "veldan: cannot open SUB for reading: not a regular file"},
      {"listing named by a NUL byte",
       {"/I", "/N=V.CFG", "/C=CD.CFG"},
       "FILE=\0,DIR1\r\n"s,
       2,
       "Runtime error 002 at 0004:0001.",
       "veldan: cannot open \0 for reading: file not found"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);

    const Outcome outcome = RunOn(c.args, [&](MemoryFileSystem& memory) {
      memory.AddDirectory("SUB");
      memory.SetFile("CD.CFG", c.cdrom);
    });

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.output.find("\n" + c.runtime_error + "\n"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.errors, c.diagnostic + "\n");
    EXPECT_FALSE(outcome.Shows("-program completed."));
  }
}

}  // namespace
}  // namespace veldan
