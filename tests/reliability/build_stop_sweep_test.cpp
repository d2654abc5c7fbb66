// A build (/I /D, two listings) over a board with a good database, stopped at every file call:
// refused once, half done or from then on, the death of the process, each of the last two with
// or without a power cut. Any stop before the new files are put in place leaves the old
// database, the DIR files and the CD as they were, and an orderly one leaves no new file; a stop
// once the old veldan.dat is removed leaves the new database in place, or the new files under
// their new names, never neither; at no moment does the board hold old records beside new
// description lines; a daily run then works on whichever database is there, and the next build
// completes.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "database/records.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "reliability/build_safety_fixture.h"
#include "reliability/failure_sweep.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

constexpr int kMostCasesReported = 20;
const std::vector<std::string> kDailyArgs = {"/N=VELDAN.CFG"};
constexpr const char* kDailyDate = "01-03-95";

struct Fixture {
  std::map<std::string, std::string> board;
  MemoryFileSystem base;
  SweepRun reference;
  std::map<std::string, std::string> built;  // every file after the reference build
  int put_in_place = 0;                      // the call that removes the old veldan.dat
};

Fixture MakeFixture() {
  Fixture fixture;
  fixture.board = SafeBuildBoard();
  for (const auto& [name, content] : fixture.board) fixture.base.SetFile(name, content);
  MemoryFileSystem after = fixture.base;
  FrozenClock clock;
  fixture.reference = RunSwept(after, clock, kSafeBuildArgs);
  fixture.built = FilesOf(after);
  const std::vector<std::string>& trace = fixture.reference.trace;
  for (std::size_t i = 0; i < trace.size() && fixture.put_in_place == 0; ++i) {
    if (trace[i] == std::string("remove ") + kDatabaseFileName)
      fixture.put_in_place = static_cast<int>(i) + 1;
  }
  return fixture;
}

const Fixture& TheFixture() {
  static const Fixture fixture = MakeFixture();
  return fixture;
}

// Which database `fs` holds: "old", "new", "none" (no veldan.dat), or "mixed" for anything
// else, such as old records beside new description lines.
std::string Generation(const MemoryFileSystem& fs) {
  const Fixture& fixture = TheFixture();
  if (!fs.HasFile(kDatabaseFileName))
    return "none";
  const std::string dat = fs.File(kDatabaseFileName);
  const std::string msg = fs.File(kDescriptionFileName);
  if (dat == fixture.board.at(kDatabaseFileName) && msg == fixture.board.at(kDescriptionFileName))
    return "old";
  if (dat == fixture.built.at(kDatabaseFileName) && msg == fixture.built.at(kDescriptionFileName))
    return "new";
  return "mixed";
}

// What holds at every moment, after any stop, death or power cut.
void CheckBoard(const MemoryFileSystem& fs, const std::string& when,
                std::vector<std::string>& problems) {
  const Fixture& fixture = TheFixture();
  const std::string generation = Generation(fs);
  if (generation == "mixed")
    problems.push_back(when + ": veldan.dat and veldan.msg are of no one build");
  for (const auto& [name, content] : fixture.board) {
    const bool dir_file = name.rfind("BOARD/", 0) == 0;
    if (name == kLogFileName) {
      if (fs.File(name).rfind(content, 0) != 0)
        problems.push_back(when + ": the log lost lines");
    } else if (dir_file && fs.File(name) != content) {
      // Emptied under /D, which comes only once the new database is in place.
      if (fs.File(name) != "" || generation != "new")
        problems.push_back(when + ": " + name + " changed with the " + generation + " database");
    } else if (!dir_file && name != kDatabaseFileName && name != kDescriptionFileName &&
               fs.File(name) != content) {
      problems.push_back(when + ": the build changed " + name);
    }
  }
}

// A daily run on what the stop left: no veldan.dat is a stop with 002; otherwise every entry of
// the database there reaches its DIR file whole.
void CheckDailyRun(const MemoryFileSystem& stopped, std::vector<std::string>& problems) {
  MemoryFileSystem fs = stopped;
  FrozenClock clock;
  const std::string generation = Generation(fs);
  const auto blocks =
      EntryBlocksOf(fs.File(kDatabaseFileName), fs.File(kDescriptionFileName), kDailyDate);
  const SweepRun daily = RunSwept(fs, clock, kDailyArgs);
  const int expected = generation == "none" ? 2 : 0;
  if (daily.status != expected) {
    problems.push_back("the daily run on the " + generation + " database ended with status " +
                       std::to_string(daily.status));
    return;
  }
  for (const std::string& name : kSafeBuildDirFiles) {
    const std::string before = stopped.File(name);
    const std::string after = fs.File(name);
    const auto found = blocks.find(name);
    const std::vector<std::string> expected_blocks =
        found == blocks.end() ? std::vector<std::string>{} : found->second;
    if (after.rfind(before, 0) != 0 ||
        !IsEachBlockOnce(after.substr(before.size()), expected_blocks))
      problems.push_back("the daily run did not deliver the " + generation + " entries to " + name);
  }
}

std::vector<std::string> PlayCase(int k, const SweepFailure& failure) {
  const Fixture& fixture = TheFixture();
  MemoryFileSystem fs = fixture.base;
  FrozenClock clock;
  const SweepRun run = RunSwept(fs, clock, kSafeBuildArgs, k, failure);
  std::vector<std::string> problems;
  CheckStop(run, BuildStopStatus(fixture.reference, k, run, failure), fs, fixture.reference,
            fixture.built, problems);
  CheckBoard(fs, "after the stop", problems);
  if (!run.died && k <= fixture.put_in_place) {
    // A file system that refuses every call also refuses the removal of the new files.
    const bool new_files = fs.HasFile(kNewDatabaseFileName) || fs.HasFile(kNewDescriptionFileName);
    if (new_files && failure.kind != FaultKind::kFromThenOn)
      problems.push_back("the stop left a new file behind");
  }
  if (!run.died && k > fixture.put_in_place) {
    // Once the old veldan.dat is gone the commit rolls forward: the new database is in place,
    // or (a rename failed) the new files are kept under their new names.
    const std::string generation = Generation(fs);
    const bool kept = fs.HasFile(kNewDatabaseFileName) &&
                      (fs.HasFile(kNewDescriptionFileName) ||
                       fs.File(kDescriptionFileName) == fixture.built.at(kDescriptionFileName));
    if (generation != "new" && !(generation == "none" && kept))
      problems.push_back("a stop in the commit lost the new database (" + generation + ")");
    const std::string& call = fixture.reference.trace[static_cast<std::size_t>(k) - 1];
    if (failure.kind == FaultKind::kOnce && call.rfind("sync-directory ", 0) == 0 &&
        generation != "new")
      problems.push_back("a failed directory sync in the commit left the renames undone");
  }
  if (failure.crash) {
    fs.Crash(*failure.crash, static_cast<std::uint32_t>(k));
    CheckBoard(fs, "after the power cut", problems);
  }
  // Before that call the old database is all there is, and so every DIR file is as it was.
  if (k < fixture.put_in_place && Generation(fs) != "old")
    problems.push_back("a stop before the new files were put in place replaced the database");
  CheckDailyRun(fs, problems);
  const SweepRun rebuild = RunSwept(fs, clock, kSafeBuildArgs);
  if (rebuild.status != 0) {
    problems.push_back("the next build ended with status " + std::to_string(rebuild.status));
  }
  if (Generation(fs) != "new" || fs.HasFile(kNewDatabaseFileName) ||
      fs.HasFile(kNewDescriptionFileName)) {
    problems.push_back("the next build did not give the new database alone");
  }
  return problems;
}

TEST(BuildStopSweepTest, ReferenceBuildReplacesTheDatabaseAndThenEmptiesTheDirFiles) {
  const Fixture& fixture = TheFixture();
  ASSERT_EQ(fixture.reference.status, 0) << fixture.reference.output;
  ASSERT_GT(fixture.put_in_place, 0);
  EXPECT_EQ(fixture.built.at(kDatabaseFileName).size(), 3 * kFileRecordSize);
  EXPECT_NE(fixture.built.at(kDatabaseFileName), fixture.board.at(kDatabaseFileName));
  for (const std::string& name : kSafeBuildDirFiles) EXPECT_EQ(fixture.built.at(name), "");
  EXPECT_EQ(fixture.built.count(kNewDatabaseFileName), 0u);
  EXPECT_EQ(fixture.built.count(kNewDescriptionFileName), 0u);
}

TEST(BuildStopSweepTest, NoStopAtAnyCallDestroysTheBoardOrMixesTwoDatabases) {
  const Fixture& fixture = TheFixture();
  ASSERT_EQ(fixture.reference.status, 0);
  const int calls = fixture.reference.calls;
  const SweepTally tally =
      SweepEveryCall("build over a good database", fixture.reference, kMostCasesReported,
                     [](int k, const SweepFailure& failure) { return PlayCase(k, failure); });
  EXPECT_EQ(tally.good, tally.cases) << "only the first " << kMostCasesReported << " are shown";
  std::cout << "build over a good database: " << calls << " file calls (the new files are put "
            << "in place from call " << fixture.put_in_place << "); " << calls << " x "
            << SweepFailures().size() << " stops: " << tally.good << " of " << tally.cases
            << " kept the board whole\n";
}

}  // namespace
}  // namespace veldan
