// RunProgram in-process on the fakes: banner and echo, the options, the run's opening log lines,
// error 200, and the two stops (I/O failure and user break) with their exit statuses.
#include "driver/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"
#include "support/file_system.h"

namespace veldan {
namespace {

using Args = std::vector<std::string>;

// The line of 78 stars that separates a run's entries from those of the run before it in the same
// log.
const std::string kStars(78, '*');
// Date and time are those the frozen clock gives, which makes whole log texts comparable. The
// spelling of "initalized" is part of the comparison.
const std::string kStartEntry =
    "01-03-95 @ 09:05:07  VELDAN v1.0 - Release # 95RO201524 - initalized.\r\n";
// The log form of error 200 carries date and time in place of the console's "-ERROR:" prefix,
// hence the two constants.
const std::string kError200Entry =
    "01-03-95 @ 09:05:07   - (200) configuration file not specified.\r\n";
const std::string kError200Line = "-ERROR:  - (200) configuration file not specified.";
// The whole log after one run without a configuration name in a fresh directory.
const std::string kFirstRunLog = kNewLogHeader + kStartEntry + kError200Entry;

// The fakes live as long as one test, so files, trace and console text add up over several Run
// calls in it. Tests that loop over cases build fresh fakes for each case instead.
class ProgramTest : public testing::Test {
 protected:
  int Run(const Args& args) { return RunProgram(platform_, args); }

  // A configuration file and an empty database: the move run ends in order at once.
  void AddEmptyDatabase(const std::string& config_name) {
    fs_.SetFile(config_name, "MAXIMUMFILESPERDAY=3\r\n");
    fs_.SetFile("veldan.dat", "");
    fs_.SetFile("veldan.msg", "");
  }

  std::string LastLine() const {
    const std::vector<std::string> lines = console_.Lines();
    // Calling back() on an empty vector is undefined, so a silent run gives an empty string and
    // fails the comparison in the ordinary way.
    return lines.empty() ? std::string() : lines.back();
  }
  // A run of its own on an empty file system: its status, its console and its file calls.
  struct EmptyRun {
    int status = 0;
    CapturedConsole console;
    // Zero means that the run did not reach the file system at all, which also rules out opening
    // the log or probing for a file.
    int calls = 0;
  };
  // Shares just the clock with the fixture. The result carries its own console, so a caller can
  // inspect the output after the local file system and platform are gone.
  EmptyRun RunOnEmpty(const Args& args) {
    MemoryFileSystem fs;
    FaultyFileSystem faulty(fs);
    EmptyRun run;
    Platform platform{faulty, clock_, run.console};
    run.status = RunProgram(platform, args);
    run.calls = faulty.calls();
    return run;
  }
  bool LogWasTouched() const {
    // Searches the trace for the name in any kind of call. This is stricter than comparing the
    // log's bytes, since merely opening or probing it counts as well.
    for (const auto& call : faulty_.trace()) {
      if (call.name == kLogFileName)
        return true;
    }
    return false;
  }

  MemoryFileSystem fs_;
  // The program's calls go through this wrapper and are recorded, while the tests prepare and
  // inspect files on fs_ directly, so that setup does not appear in the trace.
  FaultyFileSystem faulty_{fs_};
  FrozenClock clock_;
  CapturedConsole console_;
  // Declared last because it is built from the members above it, and members are initialised in
  // the order of declaration.
  Platform platform_{faulty_, clock_, console_};
};

TEST_F(ProgramTest, NoArgumentsReportsError200AndLogsIt) {
  // The exit status is the error number itself, 200.
  EXPECT_EQ(Run({}), 200);
  EXPECT_TRUE(Shows(console_, "-init paramcount... 0 parameters."));
  EXPECT_EQ(LastLine(), kError200Line);
  EXPECT_EQ(fs_.File(kLogFileName), kFirstRunLog);
  // Error 200 is shown on the console; standard error stays empty, unlike after an I/O failure,
  // whose reason goes there.
  EXPECT_TRUE(console_.errors().empty());
}

TEST_F(ProgramTest, SecondRunOpensWithASeparator) {
  ASSERT_EQ(Run({}), 200);
  ASSERT_EQ(Run({}), 200);
  // The header is written just once, when the log is created. The second run adds a line of stars
  // ahead of its own start entry.
  EXPECT_EQ(fs_.File(kLogFileName), kFirstRunLog + kStars + "\r\n" + kStartEntry + kError200Entry);
}

TEST_F(ProgramTest, BannerPiecesHaveTheirColours) {
  Run({});
  const std::vector<std::string> lines = console_.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");

  const auto& pieces = console_.pieces();
  const auto first = std::find_if(pieces.begin(), pieces.end(),
                                  [](const auto& piece) { return piece.text == " VELDAN v1.0 "; });
  // Needs the five banner pieces and at least one after them. It also stops the test when the
  // title was not found, because the distance is then 0, before the iterator is dereferenced
  // below.
  ASSERT_GE(pieces.end() - first, 6);
  const CapturedConsole::Piece* banner = &*first;
  const struct {
    int foreground;
    // A null text marks the bar, whose bytes may take either of two forms and are checked
    // separately.
    const char* text;
  } kExpected[] = {
      {kWhite, " VELDAN v1.0 "},
      {kBlack, nullptr},  // the vertical bar, code page 437 character 179
      {kLightGreen, " CDROM DISK FILE TOSSER UTILITY "},
      {kBlack, nullptr},
      {kYellow, " FOR PCBOARD 15.2 SOFTWARE "},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(banner[i].foreground, kExpected[i].foreground);
    EXPECT_EQ(banner[i].background, kBlue);
    if (kExpected[i].text != nullptr) {
      EXPECT_EQ(banner[i].text, kExpected[i].text);
    } else {
      // Accepts the bar as the single code page 437 byte or as the three-byte UTF-8 encoding of
      // the same character.
      EXPECT_TRUE(banner[i].text == "\xB3" || banner[i].text == "\xE2\x94\x82") << banner[i].text;
    }
  }
  // The line ends on black, and the banner is the third line of the screen.
  for (auto piece = first + 5; piece != pieces.end(); ++piece) {
    // Checks the pieces up to and including the one with the newline, so the blue must have been
    // switched off before the line ends.
    EXPECT_EQ(piece->background, kBlack);
    if (piece->text.find('\n') != std::string::npos)
      break;
  }
  // Takes the bar from what was printed, so both forms pass, but the two bars have to be alike.
  EXPECT_EQ(lines[2], " VELDAN v1.0 " + banner[1].text + " CDROM DISK FILE TOSSER UTILITY " +
                          banner[1].text + " FOR PCBOARD 15.2 SOFTWARE ");

  // Every later message is light grey on black.
  const auto echo = std::find_if(pieces.begin(), pieces.end(), [](const auto& piece) {
    return piece.text == "-init paramcount... 0 parameters.\n";
  });
  ASSERT_NE(echo, pieces.end());
  // The banner takes positions 0 to 4 from first, and position 5 belongs to the end of its line,
  // so the echo can come no earlier than 6.
  EXPECT_GT(echo - first, 5);
  // Runs to the last piece, which takes in the error 200 message: errors have no colour of their
  // own.
  for (auto piece = echo; piece != pieces.end(); ++piece) {
    SCOPED_TRACE(piece->text);
    EXPECT_EQ(piece->foreground, kLightGrey);
    EXPECT_EQ(piece->background, kBlack);
  }
}

TEST_F(ProgramTest, ArgumentsAreEchoedUnchanged) {
  // The echo shows the words as given, before trimming and upper-casing. "/Q" is no option and
  // will end this run, but the words after it are still echoed, since the echo comes before the
  // options are examined.
  Run({"-n=my.cfg", "/Q", "a word", ""});
  const std::vector<std::string> lines = console_.Lines();
  const auto echo = std::find(lines.begin(), lines.end(), "-init paramcount... 4 parameters.");
  ASSERT_NE(echo, lines.end());
  // One line for the count and four for the words; without them the range echo + 1 to echo + 5
  // below would leave the vector.
  ASSERT_GE(lines.end() - echo, 5);
  // Numbering starts at 1, and an empty argument is counted and echoed like the others.
  EXPECT_EQ(Args(echo + 1, echo + 5), (Args{"-paramstr[1]=-n=my.cfg", "-paramstr[2]=/Q",
                                            "-paramstr[3]=a word", "-paramstr[4]="}));
}

TEST_F(ProgramTest, HelpScreenEndsTheRunBeforeAnyFile) {
  const struct {
    const char* name;
    Args args;
  } kCases[] = {
      {"/h", {"/h"}},
      {"-H", {"-H"}},
      {"/?", {"/?"}},
      {"/l then /h", {"/l", "/h"}},
      {"later options are not examined", {"/H", "/V", "/N=X.CFG"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const EmptyRun run = RunOnEmpty(c.args);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.console.Lines();
    const auto help = std::find(lines.begin(), lines.end(), "-help");
    ASSERT_NE(help, lines.end());
    EXPECT_NE(std::find(help, lines.end(), "usage: veldan.exe [options including filename]"),
              lines.end());
    EXPECT_NE(std::find(help, lines.end(), "  /h = help (this help screen)"), lines.end());
    // In the last row /V follows /H, so a version notice here would mean that options after the
    // help option were still being examined.
    EXPECT_FALSE(Shows(run.console, "-version"));
    // Not even the log is opened, so asking for help leaves an empty directory empty.
    EXPECT_EQ(run.calls, 0);
  }
}

TEST_F(ProgramTest, VersionNoticeEndsTheRunBeforeAnyFile) {
  // The third list is the mirror image of the help test's last row: whichever of /V and /H comes
  // first decides the screen.
  for (const Args& args : {Args{"/V"}, Args{"-v"}, Args{"/V", "/H"}}) {
    SCOPED_TRACE(args[0] + " of " + std::to_string(args.size()));
    const EmptyRun run = RunOnEmpty(args);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.console.Lines();
    const auto version = std::find(lines.begin(), lines.end(), "-version");
    ASSERT_NE(version, lines.end());
    // The search starts at the "-version" line because the banner above it contains "v1.0" too and
    // would satisfy the check by itself.
    EXPECT_TRUE(std::any_of(version, lines.end(), [](const std::string& line) {
      return line.find("v1.0") != std::string::npos;
    }));
    EXPECT_FALSE(Shows(run.console, "-help"));
    EXPECT_EQ(run.calls, 0);
  }
}

TEST_F(ProgramTest, HelpScreenListsTheStatusOptionAfterTheOthers) {
  ASSERT_EQ(Run({"/H"}), 0);
  const std::vector<std::string> lines = console_.Lines();
  const auto help = std::find(lines.begin(), lines.end(), "  /h = help (this help screen)");
  ASSERT_NE(help, lines.end());
  // The lines up to help[3] are read below, so four must remain from the /h line on.
  ASSERT_GE(lines.end() - help, 4);
  EXPECT_EQ(help[1], "  /s = show the status of the database (changes no file)");
  EXPECT_EQ(help[2], "  /a = with /i: read listings in any common layout, not only the DIR layout");
  // The blank line closes the list. An option line added after /a makes this fail, so this test
  // has to be extended along with the help screen.
  EXPECT_EQ(help[3], "");
}

TEST_F(ProgramTest, LongHelpAndVersionActAsOptionsHAndV) {
  const struct {
    // The long forms are matched in any case, and the first screen option wins here too. In the
    // last row X.CFG is named but never opened, as the call count of 0 shows.
    Args args;
    const char* screen;
  } kCases[] = {
      {{"--help"}, "-help"},
      {{"--HELP", "/V"}, "-help"},
      {{"--version"}, "-version"},
      {{"/N=X.CFG", "--Version"}, "-version"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const EmptyRun run = RunOnEmpty(c.args);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = run.console.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.screen), lines.end());
    EXPECT_EQ(run.calls, 0);
    EXPECT_EQ(run.console.errors(), "");
  }
}

// Each argument word that is no option (after trimming and upper-casing) ends the run at its
// place with error 212, after the echo lines and before any file call: in an empty directory
// nothing is created, in a full one nothing changes, not even the log. Options before it have
// acted.
TEST_F(ProgramTest, ArgumentThatIsNoOptionWordEndsTheRunWith212BeforeAnyFile) {
  const struct {
    const char* name;
    Args args;
    // The message quotes the word untrimmed: " - " is judged as "-" but shown with its spaces.
    const char* unknown;  // as given
  } kCases[] = {
      {"a dry run with one hyphen", {"/I", "/N=X.CFG", "-dry-run"}, "-dry-run"},
      {"a known letter with more after it", {"/Debug", "/I"}, "/Debug"},
      {"a long form of a letter", {"/Later"}, "/Later"},
      {"an unknown letter", {"/X"}, "/X"},
      {"an unknown letter in lower case", {"-q"}, "-q"},
      {"a plain word", {"/N=X.CFG", "VELDAN.CFG"}, "VELDAN.CFG"},
      {"a name without the option sign", {"N=X.CFG"}, "N=X.CFG"},
      {"a lone slash", {"/"}, "/"},
      {"a lone hyphen", {" - "}, " - "},
      {"a letter twice", {"/II"}, "/II"},
      {"an unknown long option", {"--dry"}, "--dry"},
      {"a long option with one hyphen", {"-help"}, "-help"},
      {"a word with a space", {"a word"}, "a word"},
      {"the first of two", {"/L", "/Q", "/Z"}, "/Q"},
      {"after an empty word", {"", "  ", "/X"}, "/X"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string error =
        std::string("-ERROR:  - (212) unknown option or argument: ") + c.unknown;
    // First half of the check: with no files at all, the run must fail with 212 and not with some
    // complaint about a missing file.
    const EmptyRun empty = RunOnEmpty(c.args);
    EXPECT_EQ(empty.status, 212);
    EXPECT_EQ(empty.console.Lines().back(), error);
    EXPECT_TRUE(Shows(empty.console,
                      "-init paramcount... " + std::to_string(c.args.size()) + " parameters."));
    EXPECT_EQ(empty.calls, 0);
    // True for the one row that starts with /L: that option has already acted when /Q ends the
    // run. In the other rows the message must be absent.
    EXPECT_EQ(Shows(empty.console, "-log file will not be written"), c.args[0] == "/L");

    MemoryFileSystem fs;
    fs.SetFile("X.CFG", "MAXIMUMFILESPERDAY=3\r\n");
    fs.SetFile("VELDAN.CFG", "MAXIMUMFILESPERDAY=3\r\n");
    fs.SetFile("veldan.dat", "");
    fs.SetFile("veldan.msg", "");
    // With a log and a usable configuration in place, a run that went on past the bad word would
    // have something to change, and the comparison with the snapshot would show it.
    fs.SetFile(kLogFileName, kFirstRunLog);
    const std::map<std::string, std::string> before = FilesOf(fs);
    FaultyFileSystem faulty(fs);
    CapturedConsole console;
    Platform platform{faulty, clock_, console};
    EXPECT_EQ(RunProgram(platform, c.args), 212);
    // Stronger than the unchanged files below, since it also excludes reads and probes.
    EXPECT_EQ(faulty.calls(), 0);
    EXPECT_EQ(FilesOf(fs), before);
    EXPECT_EQ(console.errors(), "");
  }
}

// Each valid form acts as the option does: a run in a directory with an empty database ends as
// the option says, with nothing on standard error but the warnings of build options in a run
// that builds nothing.
TEST_F(ProgramTest, EachValidOptionWordActsAsItsOption) {
  // These warnings can be decided only after all words are read: in the last row /D and /C= stand
  // before /I, and no warning is expected.
  const std::string no_effect_c = "veldan: warning: /C= has no effect without /I and is ignored\n";
  const std::string no_effect_d =
      "veldan: warning: /D has no effect without /I: no DIR file is emptied\n";
  const struct {
    const char* name;
    Args args;
    int status;
    const char* shown;  // a console line the run shows
    // The whole of standard error. The /C= warning comes before the /D one even in the status row,
    // where /D is given first.
    std::string errors;
  } kCases[] = {
      {"known options and empty words",
       {"/l", "-L", "", "  ", "/N=X.CFG"},
       0,
       "-log file will not be written",
       ""},
      {"the any-layout option is accepted",
       {"/a", "-A", "/N=X.CFG"},
       0,
       "-database empty, no new files to move.",
       ""},
      {"a dry run with two hyphens is the status report",
       {"--dry-run", "/N=X.CFG"},
       0,
       "-status of the database:",
       ""},
      {"the status report", {"-s", "/N=X.CFG"}, 0, "-status of the database:", ""},
      {"/N without a value", {"/N"}, 200, "-ERROR:  - (200) configuration file not specified.", ""},
      {"/C without a value", {"/C", "/N=X.CFG"}, 0, "-database empty, no new files to move.", ""},
      {"/C= in a move run",
       {"/C=CD.CFG", "/N=X.CFG"},
       0,
       "-database empty, no new files to move.",
       no_effect_c},
      {"/D in a move run",
       {"-d", "/N=X.CFG"},
       0,
       "-database empty, no new files to move.",
       no_effect_d},
      {"/C= and /D in a status run",
       {"/N=X.CFG", "/S", "/D", "/C:CD.CFG"},
       0,
       "-damage check: no damage found",
       no_effect_c + no_effect_d},
      {"/D before /I in a build",
       {"/D", "/C=CD.CFG", "/N=X.CFG", "/I"},
       211,
       "-ERROR:  - (211) no entries found - database not replaced",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.SetFile("X.CFG", "MAXIMUMFILESPERDAY=3\r\n");
    // A build configuration that names no listing, so the build row finds no entries and ends with
    // 211.
    fs.SetFile("CD.CFG", "");
    fs.SetFile("veldan.dat", "");
    fs.SetFile("veldan.msg", "");
    CapturedConsole console;
    Platform platform{fs, clock_, console};
    EXPECT_EQ(RunProgram(platform, c.args), c.status);
    EXPECT_TRUE(Shows(console, c.shown)) << console.Text();
    EXPECT_EQ(console.errors(), c.errors);
  }
}

TEST_F(ProgramTest, LogOptionAfterTheNameSuppressesEveryLogLine) {
  AddEmptyDatabase("X.CFG");
  fs_.SetFile(kLogFileName, "OLD\r\n");
  // /L stands after /N= and still suppresses the run's first log line, so the options have all
  // been read by the time the log would be opened.
  EXPECT_EQ(Run({"/N=X.CFG", "/L"}), 0);
  EXPECT_TRUE(Shows(console_, "-log file will not be written"));
  EXPECT_TRUE(Shows(console_, "-configure program... reading X.CFG"));
  EXPECT_EQ(fs_.File(kLogFileName), "OLD\r\n");
  // The unchanged text alone would not show whether the log had been opened, so the trace is
  // searched as well.
  EXPECT_FALSE(LogWasTouched());
}

TEST_F(ProgramTest, LogOptionStillShowsError200) {
  EXPECT_EQ(Run({"-l"}), 200);
  EXPECT_EQ(LastLine(), kError200Line);
  EXPECT_FALSE(LogWasTouched());
  // Without the log, a run that ends with error 200 leaves nothing behind in the directory.
  EXPECT_TRUE(fs_.FileNames().empty());
}

TEST_F(ProgramTest, ConfigurationNameComesFromOptionN) {
  // Exceeds the 128 characters that the configuration name holds.
  const std::string long_name(200, 'L');
  const struct {
    const char* name;
    Args args;
    // The name starts at the fourth character of the trimmed, upper-cased word, whatever the third
    // one is. "/N=MY.CFG" gives "MY.CFG", and "/NX.CFG" loses its X and gives ".CFG".
    std::string config;
  } kCases[] = {
      {"lower case with a hyphen", {"-n=my.cfg"}, "MY.CFG"},
      {"upper case with a slash", {"/N=MY.CFG"}, "MY.CFG"},
      {"spaces around the word", {"  /n=my.cfg  "}, "MY.CFG"},
      {"the third character is dropped whatever it is", {"/NX.CFG"}, ".CFG"},
      {"a colon for the equals sign", {"/N:MY.CFG"}, "MY.CFG"},
      {"the last occurrence wins", {"/I", "/N=A.CFG", "/N=B.CFG"}, "B.CFG"},
      {"other options around it", {"/L", "/N=A.CFG", "", "/D"}, "A.CFG"},
      {"a name cut to 128 characters", {"/N=" + long_name}, std::string(128, 'L')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The echo line suffices, because it is printed before the file is opened. On this empty file
    // system the run then stops for want of the file.
    EXPECT_TRUE(Shows(RunOnEmpty(c.args).console, "-configure program... reading " + c.config));
  }
}

TEST_F(ProgramTest, NoUsableNameOptionIsError200) {
  const struct {
    const char* name;
    Args args;
  } kCases[] = {
      {"no arguments", {}},
      {"an empty value", {"/N="}},
      {"/N without a value", {"/N"}},
      {"only the CD-ROM configuration", {"/C=X.CFG"}},
      {"a name emptied by a later option", {"/N=X.CFG", "/N="}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    // X.CFG exists, so the status 200 must come from the absent name; a missing file would give 2.
    fs.SetFile("X.CFG", "");
    CapturedConsole console;
    Platform platform{fs, clock_, console};
    EXPECT_EQ(RunProgram(platform, c.args), 200);
    const std::vector<std::string> lines = console.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kError200Line);
    EXPECT_EQ(fs.File(kLogFileName), kFirstRunLog);
  }
}

TEST_F(ProgramTest, MissingConfigurationFileStopsWithCode2) {
  EXPECT_EQ(Run({"/N=X.CFG"}), 2);
  EXPECT_EQ(LastLine(), "Runtime error 002 at 0002:0001.");
  // The reason goes to standard error and to the log, while the console shows just the numbered
  // line; the next check confirms that the two outputs are not mixed.
  EXPECT_EQ(console_.errors(), "veldan: cannot open X.CFG for reading: file not found\n");
  EXPECT_EQ(console_.Text().find("veldan: cannot"), std::string::npos);
  // The run was opened in the log before the configuration was read; the log tells why the
  // run ended there.
  EXPECT_EQ(fs_.File(kLogFileName),
            kNewLogHeader + kStartEntry +
                "01-03-95 @ 09:05:07  Runtime error 002 at 0002:0001.\r\n" +
                "01-03-95 @ 09:05:07  cannot open X.CFG for reading: file not found\r\n");
}

// A configuration that is no ordinary file: the log gives the same reason as standard error.
TEST_F(ProgramTest, ConfigurationThatIsADirectoryStopsWithCode5AndItsReasonLogged) {
  fs_.AddDirectory("SUB");
  // A directory in place of the file gives 5, whereas a name that does not exist gives 2.
  EXPECT_EQ(Run({"/N=SUB"}), 5);
  EXPECT_EQ(LastLine(), "Runtime error 005 at 0002:0001.");
  EXPECT_EQ(console_.errors(), "veldan: cannot open SUB for reading: not a regular file\n");
  EXPECT_EQ(fs_.File(kLogFileName),
            kNewLogHeader + kStartEntry +
                "01-03-95 @ 09:05:07  Runtime error 005 at 0002:0001.\r\n" +
                "01-03-95 @ 09:05:07  cannot open SUB for reading: not a regular file\r\n");
}

// The line that logs a stop may fail too: the run still ends with the first failure's code and
// diagnostic.
TEST_F(ProgramTest, StopThatCannotBeLoggedKeepsItsCode) {
  MemoryFileSystem fs;
  fs.SetFile("X.CFG", "MAXIMUMFILESPERDAY=3\r\n");
  FaultyFileSystem faulty(fs);
  // With kFromThenOn the calls after the failing open fail too, so the attempt to log the stop
  // fails as well. The log below therefore ends with its start entry.
  faulty.FailOn("open-read", "X.CFG", 5, FaultKind::kFromThenOn);
  CapturedConsole console;
  Platform platform{faulty, clock_, console};

  EXPECT_EQ(RunProgram(platform, {"/N=X.CFG"}), 5);

  EXPECT_EQ(console.Lines().back(), "Runtime error 005 at 0002:0001.");
  EXPECT_EQ(console.errors(), "veldan: cannot open X.CFG for reading: file access denied\n");
  EXPECT_EQ(fs.File(kLogFileName), kNewLogHeader + kStartEntry);
}

// A Ctrl-C at any console output: once the run is opened in the log, the log ends with the
// break, and that nothing was changed; before that, and with option L, the break leaves no line.
TEST_F(ProgramTest, UserBreakIsTheLastLineOfTheRunsLog) {
  const std::string kBreakEntry =
      "01-03-95 @ 09:05:07  Ctrl-C - run broken off by the user, nothing was changed\r\n";
  // The second round, with /L, has to go through the same breaks without leaving any log text.
  for (const bool logging : {true, false}) {
    bool logged_a_break = false;
    // Moves the break one output later in each pass. The loop ends when the run gets through with
    // another status, meaning the break was set beyond its last output.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(logging ? "" : "/L, ") + "output " + std::to_string(n));
      // Keeps the loop from running forever if each run were to end with 255.
      ASSERT_LT(n, 200);
      MemoryFileSystem fs;
      fs.SetFile("X.CFG", "MAXIMUMFILESPERDAY=3\r\n");
      fs.SetFile("veldan.dat", "");
      fs.SetFile("veldan.msg", "");
      CapturedConsole console;
      console.BreakAtOutput(n);
      Platform platform{fs, clock_, console};
      const int status = RunProgram(platform, logging ? Args{"/N=X.CFG"} : Args{"/N=X.CFG", "/L"});
      if (status != 255)
        break;
      const std::string log = fs.File(kLogFileName);
      // With logging on, an empty log means that the break came before the run was opened in it,
      // during the banner or the echo lines.
      if (!logging || log.empty()) {
        EXPECT_EQ(log, "");
        continue;
      }
      ASSERT_GE(log.size(), kBreakEntry.size());
      EXPECT_EQ(log.substr(log.size() - kBreakEntry.size()), kBreakEntry);
      // The first occurrence is also the one at the very end, so the break was logged exactly
      // once.
      EXPECT_EQ(log.find(kBreakEntry), log.size() - kBreakEntry.size());
      logged_a_break = true;
    }
    // Keeps the test from passing idly: with logging on, at least one break must have reached the
    // log, and with /L none may.
    EXPECT_EQ(logged_a_break, logging);
  }
}

TEST_F(ProgramTest, UnreadableLogStopsWithCode5AndIsNeverRecreated) {
  // A directory under the log's name cannot be opened for appending. The run must stop there and
  // not replace it by a new log.
  fs_.AddDirectory(kLogFileName);
  AddEmptyDatabase("X.CFG");
  const std::vector<std::string> before = fs_.FileNames();
  EXPECT_EQ(Run({"/N=X.CFG"}), 5);
  EXPECT_EQ(LastLine(), "Runtime error 005 at 0001:0003.");
  EXPECT_EQ(console_.errors(),
            "veldan: cannot open veldan.log for appending: file access denied\n");
  EXPECT_EQ(fs_.FileNames(), before);
  EXPECT_EQ(fs_.File("veldan.dat"), "");
  // The log is opened before the configuration is read, so the failure leaves no trace of the
  // later step.
  EXPECT_FALSE(Shows(console_, "-configure program... reading X.CFG"));
}

TEST_F(ProgramTest, FailureLocationIsRoleAndOperationInUpperCaseHex) {
  MemoryFileSystem fs;
  fs.SetFile("X.CFG", "MAXIMUMFILESPERDAY=3\r\n");
  fs.SetFile("veldan.dat", "");
  fs.SetFile("veldan.msg", "");
  FaultyFileSystem faulty(fs);
  // Closing is picked because its operation number is 10: it prints as 000A, which distinguishes
  // upper-case hex from decimal (0010) and from lower case (000a).
  faulty.FailOn("close", "X.CFG", 101);
  CapturedConsole console;
  Platform platform{faulty, clock_, console};
  EXPECT_EQ(RunProgram(platform, {"/N=X.CFG"}), 101);
  EXPECT_EQ(console.Lines().back(), "Runtime error 101 at 0002:000A.");
  EXPECT_EQ(console.errors(), "veldan: cannot close X.CFG: disk write error\n");
}

// Every call of a run that opens an existing log fails in turn: the run stops with the code
// or, where the call cannot fail (a probe), ends in order; the old log is never emptied.
TEST_F(ProgramTest, NoFailingCallEmptiesAnExistingLog) {
  const std::string old = kFirstRunLog;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    MemoryFileSystem fs;
    fs.SetFile(kLogFileName, old);
    FaultyFileSystem faulty(fs);
    // Call k fails with 101, and kHalfWrite makes it a partial write where that call writes. As k
    // rises, each call of the run takes its turn.
    faulty.FailCall(k, 101, FaultKind::kHalfWrite);
    CapturedConsole console;
    Platform platform{faulty, clock_, console};
    const int status = RunProgram(platform, {});
    // Compares just the old part, since a run may have appended lines before the failing call.
    EXPECT_EQ(fs.File(kLogFileName).substr(0, old.size()), old);
    // Fewer than k calls were made, so the failure never struck: this was an undisturbed run, and
    // all its calls have been covered.
    if (faulty.calls() < k) {
      EXPECT_EQ(status, 200);
      break;
    }
    // Calls are numbered from 1 and the trace from 0, so call k is entry k - 1.
    if (faulty.trace()[k - 1].operation == "probe")
      continue;
    EXPECT_EQ(status, 101);
    // The 22 characters stop after the location's first zero, because role and operation differ
    // from call to call.
    EXPECT_EQ(console.Lines().back().substr(0, 22), "Runtime error 101 at 0");
  }
}

// A break becomes pending before each console output in turn: the run ends with "^C" as its
// last line and status 255, until the break comes after the last output.
TEST_F(ProgramTest, UserBreakEndsWithCaretCAndStatus255) {
  // Declared outside the loop because the final check needs the number at which it ended.
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("output " + std::to_string(n));
    ASSERT_LT(n, 200);
    MemoryFileSystem fs;
    CapturedConsole console;
    console.BreakAtOutput(n);
    Platform platform{fs, clock_, console};
    const int status = RunProgram(platform, {});
    if (status != 255) {
      EXPECT_EQ(status, 200);
      EXPECT_EQ(console.Lines().back(), kError200Line);
      break;
    }
    EXPECT_EQ(console.Lines().back(), "^C");
    // The "^C" is followed by a line end, and those three characters are the last that the run
    // prints.
    EXPECT_EQ(console.Text().substr(console.Text().size() - 3), "^C\n");
  }
  // At least ten outputs were each broken off with 255 before a run got through, so the loop
  // cannot have ended on its first passes unnoticed.
  EXPECT_GT(n, 10);
}

TEST_F(ProgramTest, AnotherCopyInTheDirectoryLeavesTheLogAlone) {
  fs_.HoldLockElsewhere(true);
  fs_.SetFile(kLogFileName, "OLD\r\n");
  // X.CFG does not exist here, so reading it would end with 2. The lock status shows that the lock
  // is taken before the configuration is read.
  EXPECT_EQ(Run({"/N=X.CFG"}), kLockViolation);
  // A copy that cannot get the lock must not write to the log, which may be in use by the run that
  // holds it.
  EXPECT_EQ(fs_.File(kLogFileName), "OLD\r\n");
  EXPECT_FALSE(Shows(console_, "-configure program... reading X.CFG"));
}

}  // namespace
}  // namespace veldan
