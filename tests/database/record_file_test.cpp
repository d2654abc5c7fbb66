// RecordFile: create, open, count, read, write, append, mark, stray bytes past the last record,
// and LiveCount as the true record count; a refused or failing operation is the I/O failure stop.
#include "database/record_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/io_failure.h"

namespace veldan {
namespace {

using namespace std::string_literals;

// Runs the record file over an in-memory file system and checks both what it answers and the raw
// bytes it leaves behind. Most tests seed or create veldan.dat, work through a FileDatabase, close
// it so that collected records reach the file, then compare bytes with encoded records. The fault
// tests put a FaultyFileSystem over the same storage: its call counter picks the later call that
// fails or kills the process, and Crash then cuts the stored file down to what a power loss keeps.
// Refusals are caught with FailureOf and checked by code, role and operation.
const std::string kSampleBytes = RecordBytes(SampleFileRecord());

// Varies just the name and MsgStart, so a test can tell records apart by either one; the other
// fields keep the sample's values.
FileRecord NamedRecord(const std::string& name, std::int16_t msg_start) {
  FileRecord record = SampleFileRecord();
  record.FileName = name;
  record.MsgStart = msg_start;
  return record;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty file system and no
// veldan.dat.
class RecordFileTest : public testing::Test {
 protected:
  // CreateRecordFile empties a file that already exists, unlike FileDatabase::CreateNew, which
  // refuses with code 5.
  FileDatabase CreateDatabase() {
    return CreateRecordFile<FileRecord>(fs_, kDatabaseFileName, FileRole::kDatabase);
  }
  // Opens an existing file and does not create one: without veldan.dat it stops with code 2.
  FileDatabase OpenDatabase(RecordAccess access = RecordAccess::kReadWrite) {
    return FileDatabase::Open(fs_, kDatabaseFileName, FileRole::kDatabase, access);
  }
  // The database file holding `count` records named N0, N1, ... with MsgStart 0, 1, ...
  void SetDatabase(int count) {
    // The bytes are encoded here and stored directly, so tests of reading and marking do not
    // depend on the append path. MsgStart equals the index only while the count stays within 16
    // signed bits.
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      bytes += RecordBytes(NamedRecord("N" + std::to_string(i), static_cast<std::int16_t>(i)));
    }
    fs_.SetFile(kDatabaseFileName, bytes);
  }

  MemoryFileSystem fs_;
};

TEST_F(RecordFileTest, FreshDatabaseHasNoRecordsAndLiveCountZero) {
  FileDatabase database = CreateDatabase();
  EXPECT_EQ(database.Count(), 0);
  EXPECT_EQ(LiveCount(database), 0);
  database.Close();
  EXPECT_TRUE(fs_.HasFile(kDatabaseFileName));
  // There is no header: a database without records is a file of zero bytes.
  EXPECT_EQ(fs_.File(kDatabaseFileName), "");
}

TEST_F(RecordFileTest, LiveCountIsTheTrueRecordCount) {
  FileDatabase database = CreateDatabase();
  // Writing at the index equal to the count appends; a lower index replaces.
  WriteRecord(database, 0, SampleFileRecord());
  EXPECT_EQ(LiveCount(database), 1);
  database.Close();
  EXPECT_EQ(fs_.File(kDatabaseFileName), kSampleBytes);

  SetDatabase(3);
  FileDatabase opened = OpenDatabase();
  EXPECT_EQ(LiveCount(opened), 3);
  // A moved record still counts until the database is packed.
  FileRecord moved = opened.Read(2);
  moved.FileName = DELETED_MARK;
  // Index 2 is below the count of 3, so the record is replaced in place and the count cannot grow.
  WriteRecord(opened, 2, moved);
  EXPECT_EQ(LiveCount(opened), 3);
  opened.Close();
}

TEST_F(RecordFileTest, CreateReplacesAnExistingFile) {
  SetDatabase(3);
  FileDatabase database = CreateDatabase();
  // The count is already zero before Close, so the three old records go at creation.
  EXPECT_EQ(database.Count(), 0);
  database.Close();
  EXPECT_EQ(fs_.File(kDatabaseFileName), "");
}

TEST_F(RecordFileTest, AppendedRecordsReadBackInOrder) {
  FileDatabase database = CreateDatabase();
  // More than one read window and more than one block of collected records.
  const int kRecords = 1000;
  for (int i = 0; i < kRecords; ++i) {
    // Count has to include records still being collected. If it lagged behind, the same index
    // would come up again and a new record would replace the previous one instead of following it.
    WriteRecord(database, database.Count(),
                NamedRecord("N" + std::to_string(i), static_cast<std::int16_t>(i)));
  }
  EXPECT_EQ(database.Count(), kRecords);
  database.Close();
  // 1000 records of 172 bytes make 172,000 bytes; a shorter file would mean that Close had left
  // collected records behind.
  ASSERT_EQ(fs_.File(kDatabaseFileName).size(), kRecords * kFileRecordSize);

  FileDatabase opened = OpenDatabase(RecordAccess::kReadOnly);
  ASSERT_EQ(opened.Count(), kRecords);
  for (int i = 0; i < kRecords; ++i) {
    const FileRecord record = opened.Read(i);
    ASSERT_EQ(record.FileName.view(), "N" + std::to_string(i));
    ASSERT_EQ(record.MsgStart, i);
  }
  // Goes backwards through 999, 992 and so on down to 5. The forward pass ended at the last
  // record, so these reads must load earlier parts of the file again instead of relying on moving
  // ahead.
  for (int i = kRecords - 1; i >= 0; i -= 7) {
    ASSERT_EQ(opened.Read(i).MsgStart, i);
  }
  opened.Close();
}

TEST_F(RecordFileTest, WriteReplacesOnlyItsRecord) {
  SetDatabase(5);
  const std::string before = fs_.File(kDatabaseFileName);
  FileDatabase database = OpenDatabase();
  EXPECT_EQ(database.Read(2).FileName.view(), "N2");  // loads a read window
  FileRecord record = SampleFileRecord();
  record.FileName = DELETED_MARK;
  WriteRecord(database, 2, record);
  // The record just written reads back as written, not as it was in the window.
  EXPECT_TRUE(IsMoved(database.Read(2)));
  EXPECT_EQ(database.Read(3).FileName.view(), "N3");
  database.Close();

  // The file is compared in three slices: bytes 0 to 343 hold records 0 and 1, bytes 344 to 515
  // the replaced record 2, and the rest from 516 on must be as before.
  const std::string after = fs_.File(kDatabaseFileName);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 2 * kFileRecordSize), before.substr(0, 2 * kFileRecordSize));
  EXPECT_EQ(after.substr(2 * kFileRecordSize, kFileRecordSize), RecordBytes(record));
  EXPECT_EQ(after.substr(3 * kFileRecordSize), before.substr(3 * kFileRecordSize));
}

// A mark is the length byte and "*DEL*" over the name, six bytes, the rest of the record kept.
// Record 125 starts 4 bytes before a sector boundary (125 * 172 = 41 * 512 + 508): there the
// star is written and synced alone first, so that a power cut that keeps only the second
// sector of the mark still leaves a name that begins with it.
TEST_F(RecordFileTest, MarkWritesSixBytesAndWhereTheyCrossASectorTheStarFirst) {
  const struct {
    // Record 3 starts at byte 516, so its mark covers 516 to 521 inside one sector and takes one
    // write. Record 125 starts at 21,500 and the next sector at 21,504: the length byte and "*DE"
    // fall before the boundary, "L*" after it.
    std::int32_t index;
    std::vector<std::string> calls;
  } kCases[] = {
      {3, {"write veldan.dat", "sync veldan.dat"}},
      {125, {"write veldan.dat", "sync veldan.dat", "write veldan.dat", "sync veldan.dat"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("record " + std::to_string(c.index));
    SetDatabase(130);
    const std::string before = fs_.File(kDatabaseFileName);
    const std::size_t at = static_cast<std::size_t>(c.index) * kFileRecordSize;
    FaultyFileSystem faulty(fs_);
    FileDatabase database = FileDatabase::Open(faulty, kDatabaseFileName, FileRole::kDatabase,
                                               RecordAccess::kReadWrite);
    EXPECT_FALSE(IsMoved(database.Read(c.index)));  // loads a read window
    // The open and the read above are already counted, so the trace from this position on holds
    // just the calls of the mark. It ends with a sync, which means a caller of MarkMoved needs no
    // Sync of its own.
    const int opened = faulty.calls();

    MarkMoved(database, c.index);

    const std::vector<std::string> trace = faulty.TraceLines();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + opened, trace.end()), c.calls);
    const FileRecord marked = database.Read(c.index);  // from the window, as written
    EXPECT_EQ(marked.FileName.view(), DELETED_MARK);
    // SetDatabase gave each record its index as MsgStart, so this shows that the mark left the
    // fields after the name alone.
    EXPECT_EQ(marked.MsgStart, c.index);
    database.Close();
    std::string expected = before;
    expected.replace(at, 6, "\x05*DEL*");
    EXPECT_EQ(fs_.File(kDatabaseFileName), expected);
    if (c.calls.size() == 4) {
      // The process dies before the second write: the star alone is durable.
      SetDatabase(130);
      FaultyFileSystem dying(fs_);
      FileDatabase again = FileDatabase::Open(dying, kDatabaseFileName, FileRole::kDatabase,
                                              RecordAccess::kReadWrite);
      // Counted from here, call 1 writes the star, call 2 syncs it and call 3 would write the
      // whole mark. Dying at call 3 therefore leaves the star synced and nothing else changed.
      dying.FailCall(dying.calls() + 3, 0, FaultKind::kDeath);
      EXPECT_THROW(MarkMoved(again, c.index), ProcessDeath);
      fs_.Crash(CrashKind::kDropUnsynced);
      std::string starred = before;
      // The length byte stays 4, so the name N125 now reads as "*125". It begins with a star and
      // so already counts as moved.
      starred[at + 1] = '*';
      EXPECT_EQ(fs_.File(kDatabaseFileName), starred);
    }
  }
}

// Records 119, 122 and 125 start 12, 8 and 4 bytes before a sector boundary, so their names
// cross it. Whatever set of sectors a power cut keeps, wherever the process died in the mark, a
// marked record reads as it was or as moved: never as a waiting entry under a torn name. The
// same cuts do tear a whole-record rewrite, as the marks of the first round were written.
TEST_F(RecordFileTest, NoPowerCutTearsAMarkIntoAWaitingName) {
  const CrashKind kCrashes[] = {CrashKind::kDropUnsynced, CrashKind::kTornAppend,
                                CrashKind::kZeroFilledTail, CrashKind::kSectorSubset};
  // Names of all 12 characters, so that a torn byte anywhere in the name shows.
  std::string before;
  for (int i = 0; i < 130; ++i) {
    // Adding 1000 and dropping the first digit pads the number with zeros: 7 gives 1007, then
    // "007", and the name ENTRY007.ZIP.
    std::string name = "ENTRY" + std::to_string(1000 + i).substr(1) + ".ZIP";
    before += RecordBytes(NamedRecord(name, static_cast<std::int16_t>(i)));
  }
  // Counts the rewrites that end with a name neither old nor moved. This is the control: if the
  // simulated cuts could not tear even a whole-record rewrite, the checks on MarkMoved would prove
  // nothing.
  int torn_rewrites = 0;
  for (const std::int32_t index : {3, 119, 122, 125}) {
    // The longest mark makes four calls, so deaths 1 to 4 reach each of them; a later death falls
    // after the mark is complete, which must then hold as well.
    for (int death = 1; death <= 5; ++death) {
      for (const CrashKind crash : kCrashes) {
        for (std::uint32_t seed = 1; seed <= 16; ++seed) {
          SCOPED_TRACE("record " + std::to_string(index) + ", death at call " +
                       std::to_string(death) + " of the mark, crash kind " +
                       std::to_string(static_cast<int>(crash)) + ", seed " + std::to_string(seed));
          for (const bool whole_record : {false, true}) {
            // Each round starts from the unmarked bytes with a new fault wrapper, because the
            // round before may have left the record marked or torn.
            fs_.SetFile(kDatabaseFileName, before);
            FaultyFileSystem faulty(fs_);
            FileDatabase database = FileDatabase::Open(
                faulty, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadWrite);
            const FileRecord waiting = database.Read(index);
            // The death is set relative to the calls made so far, so it cannot hit the open or the
            // first read.
            faulty.FailCall(faulty.calls() + death, 0, FaultKind::kDeath);
            try {
              if (whole_record) {
                FileRecord marked = waiting;
                marked.FileName = DELETED_MARK;
                WriteRecord(database, index, marked);
                // MarkMoved syncs by itself, while the plain rewrite needs this call to become
                // durable.
                database.Sync();
              } else {
                MarkMoved(database, index);
              }
              // Close stays inside the try because the death may fall on it. No throw is demanded,
              // since a late death may come after the last call.
              database.Close();
            } catch (const ProcessDeath&) {
            }
            fs_.Crash(crash, seed);
            const std::string after = fs_.File(kDatabaseFileName);
            // Decode gets a bare pointer, so the size must be right before a record is read at
            // this offset. A mark or a rewrite replaces bytes in place and must not change the
            // file's length.
            ASSERT_EQ(after.size(), before.size());
            const std::size_t at = static_cast<std::size_t>(index) * kFileRecordSize;
            FileRecord record;
            Decode(after.data() + at, &record);
            const bool unchanged = record.FileName == waiting.FileName;
            if (whole_record) {
              // Take record 119, whose last name character lies in the next sector. If only that
              // sector is kept, the length stays 12 and the name ends in a zero byte instead of
              // "P": not the old name and not a mark.
              torn_rewrites += !unchanged && !IsMoved(record);
              continue;
            }
            EXPECT_TRUE(unchanged || IsMoved(record)) << record.FileName.str();
            // Outside the six bytes of the mark nothing may differ, whichever cut was made.
            EXPECT_EQ(after.substr(0, at), before.substr(0, at));
            EXPECT_EQ(after.substr(at + 6), before.substr(at + 6));
          }
        }
      }
    }
  }
  EXPECT_GT(torn_rewrites, 0) << "the power cuts never tore a whole-record rewrite";
}

TEST_F(RecordFileTest, RecordsStillCollectedCanBeReadAndReplaced) {
  FileDatabase database = CreateDatabase();
  // Records 0 to 2 are still collected, not yet handed to the file system.
  for (int i = 0; i < 3; ++i) WriteRecord(database, i, NamedRecord("N" + std::to_string(i), 0));
  // Record 1 is replaced while still collected; the write at index 3 then equals the count and
  // appends behind it.
  WriteRecord(database, 1, NamedRecord("CHANGED", 0));
  WriteRecord(database, 3, NamedRecord("N3", 0));
  EXPECT_EQ(database.Read(1).FileName.view(), "CHANGED");
  EXPECT_EQ(database.Read(3).FileName.view(), "N3");
  database.Close();

  // Opened again so that the order and the replacement are read from the stored file, not from
  // collected records.
  FileDatabase opened = OpenDatabase(RecordAccess::kReadOnly);
  ASSERT_EQ(opened.Count(), 4);
  EXPECT_EQ(opened.Read(0).FileName.view(), "N0");
  EXPECT_EQ(opened.Read(1).FileName.view(), "CHANGED");
  EXPECT_EQ(opened.Read(2).FileName.view(), "N2");
  EXPECT_EQ(opened.Read(3).FileName.view(), "N3");
  opened.Close();
}

TEST_F(RecordFileTest, SyncMakesCollectedAndReplacedRecordsDurable) {
  SetDatabase(2);
  const std::string before = fs_.File(kDatabaseFileName);
  FileDatabase database = OpenDatabase();
  WriteRecord(database, 2, SampleFileRecord());
  FileRecord moved = database.Read(0);
  moved.FileName = DELETED_MARK;
  WriteRecord(database, 0, moved);
  // One Sync has to cover both the appended record 2 and the replaced record 0. The crash follows
  // without a Close, so nothing else can have made them durable.
  database.Sync();
  fs_.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(fs_.File(kDatabaseFileName),
            RecordBytes(moved) + before.substr(kFileRecordSize) + kSampleBytes);
}

TEST_F(RecordFileTest, PartialRecordIsStrayBytesNotARecord) {
  // 2 * 172 + 10 is 354 bytes: two whole records and a remainder of ten, which is reported and not
  // counted.
  fs_.SetFile(kDatabaseFileName, kSampleBytes + kSampleBytes + "ten bytes!");
  FileDatabase database = OpenDatabase(RecordAccess::kReadOnly);
  EXPECT_EQ(database.Count(), 2);
  EXPECT_EQ(LiveCount(database), 2);
  EXPECT_EQ(database.StrayBytes(), 10u);
  database.Close();
}

TEST_F(RecordFileTest, DescriptionStoreUsesFiftyOneByteRecords) {
  DescriptionStore store =
      CreateRecordFile<DescriptionRecord>(fs_, kDescriptionFileName, FileRole::kDescriptions);
  for (const char* text : {"first line", "", "| third line"}) {
    DescriptionRecord record;
    record.Text = text;
    WriteRecord(store, store.Count(), record);
  }
  store.Close();
  const std::string bytes = fs_.File(kDescriptionFileName);
  ASSERT_EQ(bytes.size(), 3 * kDescriptionRecordSize);
  // Record 1 starts at byte 51. The empty line still takes a full record, a zero length byte and
  // 50 zeros, so later lines keep their index.
  EXPECT_EQ(bytes.substr(51, 51), "\x00"s + std::string(50, '\0'));
  EXPECT_EQ(bytes.substr(102, 13), "\x0C"s + "| third line");

  DescriptionStore opened = DescriptionStore::Open(
      fs_, kDescriptionFileName, FileRole::kDescriptions, RecordAccess::kReadOnly);
  ASSERT_EQ(opened.Count(), 3);
  EXPECT_EQ(opened.Read(0).Text.view(), "first line");
  EXPECT_EQ(opened.Read(2).Text.view(), "| third line");
  opened.Close();
}

TEST_F(RecordFileTest, RefusedOperationsAreTheFailureStop) {
  const IoFailure missing = FailureOf([&] { OpenDatabase(); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.role, FileRole::kDatabase);
  // The operation follows the access asked for: read and write by default here, read only for the
  // description store below.
  EXPECT_EQ(missing.operation, Operation::kOpenUpdate);
  EXPECT_EQ(missing.file, kDatabaseFileName);

  const IoFailure missing_store = FailureOf([&] {
    DescriptionStore::Open(fs_, kDescriptionFileName, FileRole::kDescriptions,
                           RecordAccess::kReadOnly);
  });
  EXPECT_EQ(missing_store.code, 2);
  EXPECT_EQ(missing_store.role, FileRole::kDescriptions);
  EXPECT_EQ(missing_store.operation, Operation::kOpenRead);

  SetDatabase(2);
  // The reported role is the one the caller passed, here the pack file, even though the name is
  // that of the database.
  const IoFailure exists =
      FailureOf([&] { FileDatabase::CreateNew(fs_, kDatabaseFileName, FileRole::kPackFile); });
  EXPECT_EQ(exists.code, 5);
  EXPECT_EQ(exists.role, FileRole::kPackFile);
  EXPECT_EQ(exists.operation, Operation::kCreate);

  FileDatabase database = OpenDatabase();
  // With two records, index 2 is the first past the end.
  const IoFailure beyond = FailureOf([&] { database.Read(2); });
  EXPECT_EQ(beyond.code, 100);
  EXPECT_EQ(beyond.operation, Operation::kRead);
  EXPECT_EQ(FailureOf([&] { database.Read(-1); }).code, 100);
  // Index 2 would append, but index 3 would leave a gap, so the write is refused and the count
  // stays at 2.
  const IoFailure gap = FailureOf([&] { WriteRecord(database, 3, SampleFileRecord()); });
  EXPECT_EQ(gap.code, 101);
  EXPECT_EQ(gap.operation, Operation::kWrite);
  EXPECT_EQ(database.Count(), 2);
  database.Close();

  FileDatabase read_only = OpenDatabase(RecordAccess::kReadOnly);
  // Record 0 exists, so the refusal comes from the read-only access and not from the index.
  const IoFailure refused = FailureOf([&] { WriteRecord(read_only, 0, SampleFileRecord()); });
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(refused.operation, Operation::kWrite);
  read_only.Close();
}

TEST_F(RecordFileTest, FailingReadIsTheFailureStop) {
  SetDatabase(2);
  FaultyFileSystem faulty(fs_);
  FileDatabase database =
      FileDatabase::Open(faulty, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadOnly);
  // Set after Open, so the open succeeds and the next call, the one that reads record 0, fails.
  faulty.FailCall(faulty.calls() + 1, 100);
  const IoFailure failure = FailureOf([&] { database.Read(0); });
  EXPECT_EQ(failure.code, 100);
  EXPECT_EQ(failure.role, FileRole::kDatabase);
  EXPECT_EQ(failure.operation, Operation::kRead);
  EXPECT_EQ(failure.file, kDatabaseFileName);
}

}  // namespace
}  // namespace veldan
