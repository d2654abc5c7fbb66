// Tests of packing: the marked records leave veldan.dat, the others stay in order with every
// field unchanged, and whatever call fails or wherever the power goes, a whole veldan.dat exists
// (the old one or the packed one) and the next packing finishes the job.
#include "database/packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/records.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/io_failure.h"

namespace veldan {
namespace {

// Record `i` of a test database: every field differs from record to record.
FileRecord Numbered(int i, bool marked) {
  return MakeFileRecord(marked ? std::string(DELETED_MARK) : "FILE" + std::to_string(i) + ".ZIP",
                        std::to_string(1000 + i * 37), "12-0" + std::to_string(i % 10) + "-94",
                        "C:/BBS/DIRS/AREA" + std::to_string(i) + ".DIR",
                        static_cast<std::int16_t>(3 * i + 1), static_cast<std::int16_t>(1 + i % 3));
}

class PackingTest : public ::testing::Test {
 protected:
  // Writes veldan.dat with one record per flag, marked where the flag is set, and keeps in
  // `original_` and `packed_` the bytes of the file before and after a correct packing.
  void SetDatabase(const std::vector<bool>& marks) {
    original_.clear();
    packed_.clear();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const std::string bytes = RecordBytes(Numbered(static_cast<int>(i), marks[i]));
      original_ += bytes;
      if (!marks[i])
        packed_ += bytes;
    }
    fs_.SetFile(kDatabaseFileName, original_);
  }

  // Packs through a fault wrapper that fails call `fail_at` as `kind` says (0: none).
  void Pack(int fail_at = 0, int code = 0, FaultKind kind = FaultKind::kOnce) {
    FaultyFileSystem faulty(fs_);
    faulty.FailCall(fail_at, code, kind);
    // The trace is kept whether the packing ends normally or not.
    const KeepTrace keep{faulty, trace_};
    PackDatabase(faulty, console_);
  }

  MemoryFileSystem fs_;
  FrozenClock clock_;
  CapturedConsole console_;
  std::string original_;
  std::string packed_;
  std::vector<std::string> trace_;  // the calls of the last packing
};

TEST_F(PackingTest, MarkedRecordsLeaveAndTheOthersStayInOrderUnchanged) {
  // More than two blocks of the packed file, read in several pieces, with marks on and around
  // the records that cross the ends of the first blocks (bytes 65,536 and 131,072).
  std::vector<bool> long_marks(1000, false);
  int long_marked = 0;
  for (int i = 0; i < 1000; ++i) {
    long_marks[static_cast<std::size_t>(i)] = i % 97 == 5 || i == 380 || i == 381 || i == 762;
    long_marked += long_marks[static_cast<std::size_t>(i)] ? 1 : 0;
  }
  const struct {
    const char* label;
    std::vector<bool> marks;
    int packed_out;
    int left;
  } cases[] = {
      {"no marked records: copied whole", {false, false, false}, 0, 3},
      {"two of five marked", {false, true, false, true, false}, 2, 3},
      {"first and last marked", {true, false, false, false, true}, 2, 3},
      {"last record alone waiting", {true, true, false}, 2, 1},
      {"every record marked", {true, true, true}, 3, 0},
      {"empty database", {}, 0, 0},
      {"a thousand records", long_marks, long_marked, 1000 - long_marked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs_ = MemoryFileSystem();
    console_ = CapturedConsole();
    SetDatabase(c.marks);
    Pack();
    EXPECT_EQ(fs_.File(kDatabaseFileName), packed_);
    EXPECT_FALSE(fs_.HasFile(kPackFileName));
    EXPECT_EQ(console_.Lines(),
              (std::vector<std::string>{
                  "-packing database", "-packed out " + std::to_string(c.packed_out) + " files",
                  "-total of " + std::to_string(c.left) + " files left to move"}));
    EXPECT_EQ(fs_.open_handles(), 0);
  }
}

TEST_F(PackingTest, PackedDatabaseKeepsThePermissionsOfTheOldOne) {
  for (const unsigned mode : {0600u, 0640u, 0664u}) {
    SCOPED_TRACE(mode);
    fs_ = MemoryFileSystem();
    SetDatabase({false, true, false});
    fs_.SetPermissions(kDatabaseFileName, mode);
    Pack();
    EXPECT_EQ(fs_.Permissions(kDatabaseFileName), mode);
  }
}

TEST_F(PackingTest, StalePackFileIsReplaced) {
  SetDatabase({true, false, false, true});
  // Left by an interrupted packing: more records than the new one, and a torn last one.
  fs_.SetFile(kPackFileName, original_ + original_ + "torn");
  fs_.SetPermissions(kPackFileName, 0666);
  fs_.SetPermissions(kDatabaseFileName, 0600);
  Pack();
  EXPECT_EQ(fs_.File(kDatabaseFileName), packed_);
  EXPECT_EQ(fs_.Permissions(kDatabaseFileName), 0600u);
  EXPECT_FALSE(fs_.HasFile(kPackFileName));
}

TEST_F(PackingTest, PackedDatabaseSurvivesAPowerCutRightAfterPacking) {
  SetDatabase({false, true, false, true, false});
  Pack();
  fs_.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(fs_.File(kDatabaseFileName), packed_);
}

TEST_F(PackingTest, MissingDatabaseStopsWithCodeTwo) {
  const IoFailure failure = FailureOf([&] { Pack(); });
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.role, FileRole::kDatabase);
  EXPECT_FALSE(fs_.HasFile(kPackFileName));
}

// A failed call ends the packing; whichever it was, veldan.dat is whole, either as it was or
// packed, and a clean packing afterwards leaves exactly the packed database.
TEST_F(PackingTest, EveryFailedCallLeavesAWholeDatabaseAndTheNextPackingFinishes) {
  SetDatabase({false, true, false, true, false});
  fs_.SetPermissions(kDatabaseFileName, 0640);
  fs_.SetFile(kPackFileName, "stale");
  const MemoryFileSystem pristine = fs_;
  Pack();
  const std::vector<std::string> calls = trace_;
  ASSERT_GT(calls.size(), 5u);

  for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
    const std::string& call = calls[static_cast<std::size_t>(k - 1)];
    SCOPED_TRACE("failed call " + std::to_string(k) + ": " + call);
    fs_ = pristine;
    if (call.rfind("probe ", 0) == 0) {
      EXPECT_NO_THROW(Pack(k, 5));  // a probe answers, it never fails
    } else {
      EXPECT_THROW(Pack(k, 5), IoFailure);
    }
    const std::string after = fs_.File(kDatabaseFileName);
    EXPECT_TRUE(after == original_ || after == packed_);
    Pack();
    EXPECT_EQ(fs_.File(kDatabaseFileName), packed_);
    EXPECT_EQ(fs_.Permissions(kDatabaseFileName), 0640u);
    EXPECT_FALSE(fs_.HasFile(kPackFileName));
  }
}

// The process dies at call k and the power goes: what the disk keeps holds a whole veldan.dat.
TEST_F(PackingTest, PowerCutAtAnyCallLeavesAWholeDatabase) {
  SetDatabase({true, false, false, true, false});
  const MemoryFileSystem pristine = fs_;
  Pack();
  const int calls = static_cast<int>(trace_.size());

  for (const CrashKind kind : {CrashKind::kDropUnsynced, CrashKind::kTornAppend,
                               CrashKind::kZeroFilledTail, CrashKind::kSectorSubset}) {
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("crash kind " + std::to_string(static_cast<int>(kind)) + ", death at call " +
                   std::to_string(k));
      fs_ = pristine;
      EXPECT_THROW(Pack(k, 0, FaultKind::kDeath), ProcessDeath);
      fs_.Crash(kind, static_cast<std::uint32_t>(k));
      const std::string after = fs_.File(kDatabaseFileName);
      EXPECT_TRUE(after == original_ || after == packed_);
      Pack();
      EXPECT_EQ(fs_.File(kDatabaseFileName), packed_);
      EXPECT_FALSE(fs_.HasFile(kPackFileName));
    }
  }
}

}  // namespace
}  // namespace veldan
