// The move run under failure. At every file call of a clean reference run, lookups included, a
// call is refused or the process dies, with and without a power cut after it, for each batch
// of the sweep fixture: no waiting entry may be lost, none may follow a Ctrl-Z, no twin of a
// DIR file or of the log may appear, a failed append leaves no piece of itself, no torn mark
// reads as a waiting entry; and a clean run afterwards delivers every entry, at most one of
// them twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "database/records.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "reliability/failure_sweep.h"
#include "reliability/move_sweep_fixture.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

const std::vector<MoveSweepEntry>& kEntries = kMoveSweepEntries;
constexpr int kMostCasesReported = 20;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

const MoveSweepFixture& TheFixture() { return TheMoveSweepFixture(); }

// How a DIR file may end in a torn piece: what a power cut leaves of an entry block, or a run
// of zero bytes.
enum class Torn {
  kNever,
  kAtEnd,     // the piece ends the file
  kRepaired,  // a later append finished its line first, and more blocks may follow
};

// What appends keep of a text file that held `old`: the bytes before a Ctrl-Z among its last
// 128, then the line end that its last line lacks, in front of the first new block.
struct OldText {
  std::string kept;
  std::string repair;
};

OldText OldTextOf(const std::string& old) {
  OldText text{old, ""};
  const std::size_t ctrl_z = old.find('\x1a', old.size() - std::min<std::size_t>(old.size(), 128));
  if (ctrl_z != std::string::npos)
    text.kept.resize(ctrl_z);
  if (!text.kept.empty() && text.kept.back() != '\n')
    text.repair = text.kept.back() == '\r' ? "\n" : "\r\n";
  return text;
}

// Whether `piece` is what a power cut may leave of `text` and not all of it: fewer bytes, some
// of them zero (sectors that did not reach the disk).
bool IsTornOf(std::string_view piece, std::string_view text) {
  if (piece.size() > text.size())
    return false;
  bool whole = piece.size() == text.size();
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == text[i])
      continue;
    if (piece[i] != '\0')
      return false;
    whole = false;
  }
  return !whole;
}

// A torn piece of the block of one of `candidates` with `prefix` in front, or zero bytes.
bool IsTornPiece(std::string_view piece, const std::vector<int>& candidates,
                 std::string_view prefix) {
  if (piece.find_first_not_of('\0') == std::string_view::npos)
    return true;
  const std::vector<std::string>& blocks = TheFixture().blocks;
  return std::any_of(candidates.begin(), candidates.end(), [&](int i) {
    return IsTornOf(piece, std::string(prefix) + blocks[static_cast<std::size_t>(i)]);
  });
}

// The line end an append puts after a last line left without one.
std::string_view RepairOf(std::string_view piece) {
  if (piece.back() == '\n')
    return "";
  return piece.back() == '\r' ? "\n" : "\r\n";
}

// Splits `rest` into blocks of the entries `candidates`, the first with `prefix` in front, and
// at most one torn piece as `torn` allows; the entries found go to `found`, and `torn_pieces`
// counts the torn piece.
bool Split(std::string_view rest, const std::vector<int>& candidates, Torn torn,
           std::string_view prefix, std::vector<int>& found, int& torn_pieces) {
  if (rest.empty())
    return true;
  for (const int i : candidates) {
    const std::string& block = TheFixture().blocks[static_cast<std::size_t>(i)];
    const std::string text = std::string(prefix) + block;
    if (block.empty() || !StartsWith(rest, text))
      continue;
    found.push_back(i);
    if (Split(rest.substr(text.size()), candidates, torn, "", found, torn_pieces))
      return true;
    found.pop_back();
  }
  if (torn == Torn::kNever)
    return false;
  for (std::size_t size = 1; size <= rest.size(); ++size) {
    const std::string_view piece = rest.substr(0, size);
    if (!IsTornPiece(piece, candidates, prefix))
      break;
    std::string_view after = rest.substr(size);
    if (torn == Torn::kAtEnd) {
      if (!after.empty())
        continue;
      ++torn_pieces;
      return true;
    }
    if (!StartsWith(after, RepairOf(piece)))
      continue;
    after.remove_prefix(RepairOf(piece).size());
    ++torn_pieces;
    if (Split(after, candidates, Torn::kNever, "", found, torn_pieces))
      return true;
    --torn_pieces;
  }
  return false;
}

// What the file system holds, as the invariants see it.
struct Reading {
  std::vector<int> copies = std::vector<int>(kEntries.size(), 0);  // per entry, in its DIR file
  std::vector<bool> waiting = std::vector<bool>(kEntries.size(), false);
  int torn_pieces = 0;
};

// Whether `record` is `waiting` with a mark written over its name, whole or torn: the rest of
// the record unchanged and a name that reads as moved.
bool IsMarkOf(const std::string& record, const std::string& waiting) {
  FileRecord decoded;
  Decode(record.data(), &decoded);
  return record.compare(6, std::string::npos, waiting, 6) == 0 && IsMoved(decoded);
}

void ReadDatabase(const MemoryFileSystem& fs, Reading& reading,
                  std::vector<std::string>& problems) {
  const MoveSweepFixture& fixture = TheFixture();
  if (!fs.HasFile(kDatabaseFileName)) {
    problems.push_back("there is no veldan.dat");
    return;
  }
  const std::string bytes = fs.File(kDatabaseFileName);
  if (bytes.size() % kFileRecordSize != 0) {
    problems.push_back("veldan.dat holds " + std::to_string(bytes.size()) + " bytes");
  }
  std::size_t next = 0;  // records keep their order
  for (std::size_t at = 0; at + kFileRecordSize <= bytes.size(); at += kFileRecordSize) {
    const std::string record = bytes.substr(at, kFileRecordSize);
    if (next == 0 && record == fixture.padding)
      continue;  // moved by an earlier run, before the entries
    while (next < kEntries.size() && record != fixture.waiting[next] &&
           !IsMarkOf(record, fixture.waiting[next])) {
      ++next;
    }
    if (next == kEntries.size()) {
      problems.push_back("record " + std::to_string(at / kFileRecordSize) +
                         " of veldan.dat is neither an entry unchanged nor one marked, in its "
                         "place (a torn name would count as waiting)");
      return;
    }
    reading.waiting[next] = record == fixture.waiting[next];
    ++next;
  }
}

void ReadDirFiles(const MoveSweepBatch& batch, const MemoryFileSystem& fs, Torn torn,
                  Reading& reading, std::vector<std::string>& problems) {
  for (const std::string& dir : kMoveSweepDirFiles) {
    const std::string old = batch.base.File(dir);
    if (!fs.HasFile(dir)) {
      if (batch.base.HasFile(dir))
        problems.push_back(dir + " is gone");
      continue;
    }
    const std::string content = fs.File(dir);
    if (content == old)
      continue;
    const OldText text = OldTextOf(old);
    if (!StartsWith(content, text.kept)) {
      problems.push_back(dir + " lost some of what it held");
      continue;
    }
    const std::string_view appended = std::string_view{content}.substr(text.kept.size());
    if (appended.find('\x1a') != std::string_view::npos) {
      problems.push_back(dir + " holds new bytes after a Ctrl-Z");
      continue;
    }
    std::vector<int> candidates;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
      if (dir == kEntries[i].DirFile)
        candidates.push_back(static_cast<int>(i));
    }
    std::vector<int> found;
    if (!Split(appended, candidates, torn, text.repair, found, reading.torn_pieces)) {
      problems.push_back(dir + " holds more than its old content, whole entries and " +
                         (torn == Torn::kNever ? "nothing else" : "one torn piece"));
    }
    for (const int i : found) ++reading.copies[static_cast<std::size_t>(i)];
  }
}

// The log keeps what it held, gains no line after a Ctrl-Z and, unless a power cut tore it,
// only whole lines; every "moved to" line names an entry that is complete in the DIR file it
// names.
void CheckLog(const MoveSweepBatch& batch, const MemoryFileSystem& fs, Torn torn,
              const Reading& reading, std::vector<std::string>& problems) {
  const std::string old = batch.base.File(kLogFileName);
  const std::string log = fs.File(kLogFileName);
  if (log != old) {
    const OldText text = OldTextOf(old);
    const std::string_view added = std::string_view{log}.substr(text.kept.size());
    if (!StartsWith(log, text.kept)) {
      problems.push_back("veldan.log lost lines");
    } else if (added.find('\x1a') != std::string_view::npos) {
      problems.push_back("veldan.log holds new lines after a Ctrl-Z");
    } else if (torn == Torn::kNever && !added.empty() &&
               (!StartsWith(added, text.repair) || added.size() < 2 ||
                added.substr(added.size() - 2) != "\r\n" ||
                added.find('\0') != std::string_view::npos)) {
      problems.push_back("veldan.log ends in a piece of a line");
    }
  }
  const std::string_view key = "\" moved to ";
  for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const std::size_t open = log.rfind('"', at - 1);
    const int entry = MoveSweepEntryNamed(log.substr(open + 1, at - open - 1));
    // A line torn by a power cut ends where its bytes do.
    const std::size_t end = std::min(log.find_first_of(std::string("\r\n\0", 3), at), log.size());
    const std::string dir = log.substr(at + key.size(), end - at - key.size());
    if (entry < 0 || !StartsWith(kEntries[static_cast<std::size_t>(entry)].DirFile, dir) ||
        reading.copies[static_cast<std::size_t>(entry)] == 0) {
      problems.push_back("the log says " + log.substr(open, end - open) +
                         ", which is not complete there");
    }
  }
}

// No file but those the batch started with and those a run creates: no twin of a DIR file or
// of the log made beside it under another letter case.
void CheckNames(const MoveSweepBatch& batch, const MemoryFileSystem& fs,
                std::vector<std::string>& problems) {
  std::vector<std::string> allowed = batch.base.FileNames();
  allowed.insert(allowed.end(), batch.created.begin(), batch.created.end());
  for (const std::string& name : fs.FileNames()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      problems.push_back("a file " + name + " appeared, a twin of one the board or run uses");
  }
}

Reading Read(const MoveSweepBatch& batch, const MemoryFileSystem& fs, Torn torn,
             std::vector<std::string>& problems) {
  Reading reading;
  ReadDatabase(fs, reading, problems);
  ReadDirFiles(batch, fs, torn, reading, problems);
  CheckLog(batch, fs, torn, reading, problems);
  CheckNames(batch, fs, problems);
  if (fs.File(kDescriptionFileName) != TheFixture().descriptions) {
    problems.push_back("veldan.msg changed");
  }
  if (reading.torn_pieces > 1)
    problems.push_back("more than one torn piece");
  return reading;
}

// After a failure (and after a power cut): every entry still waits or is complete in its DIR
// file, once at most.
std::vector<std::string> ProblemsAfterFailure(const MoveSweepBatch& batch,
                                              const MemoryFileSystem& fs, bool may_tear) {
  std::vector<std::string> problems;
  const Reading reading = Read(batch, fs, may_tear ? Torn::kAtEnd : Torn::kNever, problems);
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    if (!reading.waiting[i] && reading.copies[i] == 0) {
      problems.push_back(std::string(kEntries[i].FileName) + " is LOST");
    }
    if (reading.copies[i] > 1)
      problems.push_back(std::string(kEntries[i].FileName) + " twice");
  }
  return problems;
}

// After the clean run that follows: no entry is lost, at most one is delivered twice, the
// database is packed, and so it stays after a power cut. When the batch takes every entry,
// every entry is delivered and the database is empty.
std::vector<std::string> ProblemsAfterRecovery(const MoveSweepBatch& batch,
                                               const MemoryFileSystem& fs, const SweepRun& run,
                                               bool may_tear) {
  std::vector<std::string> problems;
  if (run.status != 0 || run.output.find("Runtime error ") != std::string::npos) {
    problems.push_back("the clean run ended with status " + std::to_string(run.status));
  }
  const Torn torn = may_tear ? Torn::kRepaired : Torn::kNever;
  const Reading reading = Read(batch, fs, torn, problems);
  int twice = 0;
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    const std::string name = kEntries[i].FileName;
    if (reading.copies[i] == 0 && (batch.moves_all || !reading.waiting[i])) {
      problems.push_back(name + (reading.waiting[i] ? " is still waiting" : " is LOST"));
    }
    if (reading.copies[i] > 2)
      problems.push_back(name + " more than twice");
    if (reading.copies[i] == 2)
      ++twice;
  }
  if (twice > 1)
    problems.push_back(std::to_string(twice) + " entries twice");
  const std::string database = fs.File(kDatabaseFileName);
  if (batch.moves_all && !database.empty())
    problems.push_back("veldan.dat still holds records");
  for (std::size_t at = 0; at + kFileRecordSize <= database.size(); at += kFileRecordSize) {
    FileRecord record;
    Decode(database.data() + at, &record);
    if (IsMoved(record))
      problems.push_back("veldan.dat unpacked");
  }
  if (fs.HasFile(kPackFileName))
    problems.push_back("veldan.tmp was left");
  MemoryFileSystem cut = fs;
  cut.Crash(CrashKind::kDropUnsynced);
  std::vector<std::string> after_cut;
  const Reading survivors = Read(batch, cut, torn, after_cut);
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    if (survivors.copies[i] == 0 && !survivors.waiting[i]) {
      after_cut.push_back(std::string(kEntries[i].FileName) + " is LOST");
    }
  }
  for (const std::string& problem : after_cut) {
    problems.push_back("after a power cut that follows: " + problem);
  }
  return problems;
}

void Append(std::vector<std::string>& problems, const std::string& when,
            const std::vector<std::string>& more) {
  for (const std::string& problem : more) problems.push_back(when + problem);
}

// One case of the sweep: the failure at call `k`, the power cut, the clean run after it. A
// failed append is cut back, so only a power cut may leave a torn piece.
std::vector<std::string> PlayCase(const MoveSweepBatch& batch, int k, const SweepFailure& failure) {
  MemoryFileSystem fs = batch.base;
  FrozenClock clock;
  const SweepRun run = RunSwept(fs, clock, kMoveSweepArgs, k, failure);
  std::vector<std::string> problems;
  CheckStop(run, failure.code, fs, batch.reference, FilesOf(batch.after_reference), problems);
  Append(problems, "after the run: ", ProblemsAfterFailure(batch, fs, false));
  if (failure.crash) {
    fs.Crash(*failure.crash, static_cast<std::uint32_t>(k));
    Append(problems, "after the power cut: ", ProblemsAfterFailure(batch, fs, true));
  }
  const SweepRun recovery = RunSwept(fs, clock, kMoveSweepArgs);
  Append(problems, "after a clean run: ",
         ProblemsAfterRecovery(batch, fs, recovery, failure.crash.has_value()));
  return problems;
}

TEST(MoveRunUnderFailureTest, ReferenceRunsDeliverTheirBatchOnceAndDurably) {
  const MoveSweepFixture& fixture = TheFixture();
  EXPECT_EQ(fixture.blocks[1], "BRAVO.ARJ     1234567  01-03-95  Bravo: three lines\r\n" +
                                   std::string(31, ' ') + "| second\r\n" + std::string(31, ' ') +
                                   "| third\r\n" + std::string(31, ' ') +
                                   "| Fresh from the test CD\r\n");
  for (const MoveSweepBatch& batch : fixture.batches) {
    SCOPED_TRACE(batch.label);
    ASSERT_EQ(batch.reference.status, 0) << batch.reference.output;
    std::vector<std::string> problems =
        ProblemsAfterRecovery(batch, batch.after_reference, batch.reference, false);
    const Reading reading = Read(batch, batch.after_reference, Torn::kNever, problems);
    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_EQ(std::count(reading.copies.begin(), reading.copies.end(), 1), batch.moves_all ? 5 : 3);
    EXPECT_EQ(std::count(reading.waiting.begin(), reading.waiting.end(), true),
              batch.moves_all ? 0 : 2);
    MemoryFileSystem cut = batch.after_reference;
    cut.Crash(CrashKind::kDropUnsynced);
    EXPECT_EQ(FilesOf(cut), FilesOf(batch.after_reference))
        << "a power cut right after a completed run changes its files";
  }
}

// One test per batch of the fixture, so that the sweeps run side by side.
class MoveRunSweepTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MoveRunSweepTest, NoFailureAtAnyCallLosesAnEntryAndACleanRunDeliversThem) {
  const MoveSweepBatch& batch = TheFixture().batches[GetParam()];
  ASSERT_EQ(batch.reference.status, 0);
  const int calls = batch.reference.calls;
  const SweepTally tally = SweepEveryCall(
      batch.label, batch.reference, kMostCasesReported,
      [&batch](int k, const SweepFailure& failure) { return PlayCase(batch, k, failure); });
  EXPECT_EQ(tally.good, tally.cases)
      << batch.label << ": only the first " << kMostCasesReported << " failing cases are shown";
  std::cout << "move run, " << batch.label << ": " << calls << " file calls; " << calls << " x "
            << SweepFailures().size() << " fault cases: " << tally.good << " of " << tally.cases
            << " lost no entry and recovered\n";
}

// "a DIR file that ends in a Ctrl-Z" as "ADirFileThatEndsInACtrlZ".
std::string BatchName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  bool word_start = true;
  for (const char c : TheFixture().batches[info.param].label) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter)
      name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = !letter;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Batches, MoveRunSweepTest,
                         ::testing::Range<std::size_t>(0, MoveSweepShapes().size()), BatchName);

}  // namespace
}  // namespace veldan
