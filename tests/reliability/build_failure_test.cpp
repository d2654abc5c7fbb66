// The database build under failure. At every file call of a clean reference build a call is
// refused or the process dies, with and without a power cut after it: the CD's files are never
// changed, and a clean build afterwards gives exactly the reference database.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "database/records.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "reliability/failure_sweep.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

const std::vector<std::string> kArgs = {"/I", "/D", "/N=VELDAN.CFG", "/C=CDROM.CFG"};
constexpr int kMostCasesReported = 20;

// The CD's files, which a build only reads.
const std::map<std::string, std::string> kCdFiles = {
    {"VELDAN.CFG", "MAXIMUMFILESPERDAY=3\r\nUPLOAD=From the test CD\r\n"},
    {"CDROM.CFG",
     "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS\\FILES.LST,BOARD\\DIR2\r\n"},
    {"CD/GAMES/FILES.LST",
     "Games of the test CD\r\n"
     "STARLANE.ZIP  123,456  03-14-94  Starlane: trade and fight between the stars\r\n"
     "                               | Up to four players on one board\r\n"
     "                               | Needs ANSI\r\n"
     "MAZE.ZIP        9,999  03-15-94  A maze\r\n"},
    {"CD/TOOLS/FILES.LST", "PACKER.ARJ    1000000  01-02-94  Packs files\r\n"},
};

struct Fixture {
  MemoryFileSystem base;
  SweepRun reference;
  std::map<std::string, std::string> reference_files;
};

Fixture MakeFixture() {
  Fixture fixture;
  for (const auto& [name, content] : kCdFiles) fixture.base.SetFile(name, content);
  // /D empties the DIR file that exists and creates the one that does not.
  fixture.base.SetFile("BOARD/DIR1", "OLDFILE.ZIP      1000  12-30-94  Already on the board\r\n");
  MemoryFileSystem after = fixture.base;
  FrozenClock clock;
  fixture.reference = RunSwept(after, clock, kArgs);
  fixture.reference_files = FilesOf(after);
  return fixture;
}

const Fixture& TheFixture() {
  static const Fixture fixture = MakeFixture();
  return fixture;
}

// The files a build must leave the same every time: all but the log.
std::map<std::string, std::string> BuiltFiles(std::map<std::string, std::string> files) {
  files.erase(kLogFileName);
  return files;
}

std::vector<std::string> PlayCase(int k, const SweepFailure& failure) {
  const Fixture& fixture = TheFixture();
  MemoryFileSystem fs = fixture.base;
  FrozenClock clock;
  const SweepRun run = RunSwept(fs, clock, kArgs, k, failure);
  std::vector<std::string> problems;
  const int expected_status = BuildStopStatus(fixture.reference, k, run, failure);
  CheckStop(run, expected_status, fs, fixture.reference, fixture.reference_files, problems);
  if (expected_status == 105 &&
      run.output.find("(201) unable to delete dir file specified") == std::string::npos) {
    problems.push_back("the DIR file that could not be emptied was not reported (201)");
  }
  if (failure.crash)
    fs.Crash(*failure.crash, static_cast<std::uint32_t>(k));
  for (const auto& [name, content] : kCdFiles) {
    if (fs.File(name) != content)
      problems.push_back("the build changed " + name);
  }
  const SweepRun rerun = RunSwept(fs, clock, kArgs);
  if (rerun.status != 0) {
    problems.push_back("the clean build ended with status " + std::to_string(rerun.status));
  }
  const std::map<std::string, std::string> built = BuiltFiles(FilesOf(fs));
  const std::map<std::string, std::string> expected = BuiltFiles(fixture.reference_files);
  for (const auto& [name, content] : expected) {
    if (!built.count(name) || built.at(name) != content) {
      problems.push_back("after a clean build " + name + " differs from the reference");
    }
  }
  if (built.size() != expected.size())
    problems.push_back("the clean build left other files");
  return problems;
}

TEST(BuildUnderFailureTest, ReferenceBuildStoresEveryListedEntry) {
  const Fixture& fixture = TheFixture();
  ASSERT_EQ(fixture.reference.status, 0) << fixture.reference.output;
  const std::map<std::string, std::string>& files = fixture.reference_files;
  EXPECT_EQ(files.at(kDatabaseFileName).size(), 3 * kFileRecordSize);
  // The heading, the three lines of the first entry, one each for the other two.
  EXPECT_EQ(files.at(kDescriptionFileName).size(), 6 * kDescriptionRecordSize);
  EXPECT_EQ(files.at("BOARD/DIR1"), "");
  EXPECT_EQ(files.at("BOARD/DIR2"), "");
}

// The move run then accepts only a whole database: no power cut leaves part of one.
TEST(BuildUnderFailureTest, PowerCutAfterABuildLeavesEachDatabaseFileWholeOrAbsent) {
  const Fixture& fixture = TheFixture();
  for (const CrashKind crash : {CrashKind::kDropUnsynced, CrashKind::kTornAppend,
                                CrashKind::kZeroFilledTail, CrashKind::kSectorSubset}) {
    MemoryFileSystem cut = fixture.base;
    FrozenClock clock;
    ASSERT_EQ(RunSwept(cut, clock, kArgs).status, 0);
    cut.Crash(crash, 7);
    for (const char* name : {kDatabaseFileName, kDescriptionFileName}) {
      EXPECT_TRUE(!cut.HasFile(name) || cut.File(name) == fixture.reference_files.at(name))
          << name << " is partial after a power cut of kind " << static_cast<int>(crash);
    }
  }
}

TEST(BuildUnderFailureTest, AfterAFailureAtAnyCallACleanBuildGivesTheReferenceDatabase) {
  const Fixture& fixture = TheFixture();
  ASSERT_EQ(fixture.reference.status, 0);
  const int calls = fixture.reference.calls;
  const SweepTally tally =
      SweepEveryCall("build", fixture.reference, kMostCasesReported,
                     [](int k, const SweepFailure& failure) { return PlayCase(k, failure); });
  EXPECT_EQ(tally.good, tally.cases) << "only the first " << kMostCasesReported << " are shown";
  std::cout << "build: " << calls << " file calls; " << calls << " x " << SweepFailures().size()
            << " fault cases: " << tally.good << " of " << tally.cases
            << " rebuilt the reference database\n";
}

}  // namespace
}  // namespace veldan
