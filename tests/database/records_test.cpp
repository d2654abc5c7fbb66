// The record codecs against hand-written golden bytes, the "*DEL*" mark, and RecordFile:
// create, open, count, read, write, append, mark, and LiveCount as the true record count.
#include "database/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/record_file.h"
#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "support/io_failure.h"

namespace veldan {
namespace {

using namespace std::string_literals;

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// A FileRecord written out by hand: each text is a length byte and its full capacity, the
// integers are little-endian.
std::string GoldenFileRecordBytes() {
  std::string bytes;
  bytes += "\x0C"s + "STARLANE.ZIP";                //   0 FileName, all 12 characters used
  bytes += "\x06"s + "123456" + Zeros(6);           //  13 Size
  bytes += "\x08"s + "01-03-95" + Zeros(4);         //  26 Date
  bytes += "\x0B"s + "C:\\PCB\\DIR1" + Zeros(117);  //  39 DirFile
  bytes += "\x2C\x01"s;                             // 168 MsgStart 300
  bytes += "\x03\x00"s;                             // 170 MsgCount 3
  return bytes;
}
const std::string kGoldenFileRecord = GoldenFileRecordBytes();

FileRecord GoldenRecord() {
  FileRecord record;
  record.FileName = "STARLANE.ZIP";
  record.Size = "123456";
  record.Date = "01-03-95";
  record.DirFile = "C:\\PCB\\DIR1";
  record.MsgStart = 300;
  record.MsgCount = 3;
  return record;
}

void ExpectSameFields(const FileRecord& actual, const FileRecord& expected) {
  EXPECT_EQ(actual.FileName.view(), expected.FileName.view());
  EXPECT_EQ(actual.Size.view(), expected.Size.view());
  EXPECT_EQ(actual.Date.view(), expected.Date.view());
  EXPECT_EQ(actual.DirFile.view(), expected.DirFile.view());
  EXPECT_EQ(actual.MsgStart, expected.MsgStart);
  EXPECT_EQ(actual.MsgCount, expected.MsgCount);
}

std::string Encoded(const FileRecord& record) {
  FileRecordBytes bytes{};
  Encode(record, bytes.data());
  return std::string(bytes.data(), bytes.size());
}

FileRecord Decoded(const std::string& bytes) {
  FileRecord record;
  Decode(bytes.data(), &record);
  return record;
}

FileRecord NamedRecord(const std::string& name, std::int16_t msg_start) {
  FileRecord record = GoldenRecord();
  record.FileName = name;
  record.MsgStart = msg_start;
  return record;
}

TEST(FileRecordTest, GoldenBytesBothWays) {
  ASSERT_EQ(kGoldenFileRecord.size(), 172u);
  EXPECT_EQ(Encoded(GoldenRecord()), kGoldenFileRecord);
  ExpectSameFields(Decoded(kGoldenFileRecord), GoldenRecord());
}

TEST(FileRecordTest, EncodeWritesZerosPastEachTextWhateverWasThere) {
  FileRecordBytes bytes;
  bytes.fill('\xAA');
  Encode(GoldenRecord(), bytes.data());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), kGoldenFileRecord);
}

TEST(FileRecordTest, IntegersAreSixteenBitSignedLittleEndian) {
  const struct {
    std::int16_t value;
    std::string bytes;
  } kCases[] = {
      {0, "\x00\x00"s},     {1, "\x01\x00"s},      {256, "\x00\x01"s}, {-1, "\xFF\xFF"s},
      {32767, "\xFF\x7F"s}, {-32768, "\x00\x80"s}, {-2, "\xFE\xFF"s},  {4660, "\x34\x12"s},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    FileRecord record = GoldenRecord();
    record.MsgStart = c.value;
    record.MsgCount = c.value;
    const std::string bytes = Encoded(record);
    EXPECT_EQ(bytes.substr(kMsgStartOffset, 2), c.bytes);
    EXPECT_EQ(bytes.substr(kMsgCountOffset, 2), c.bytes);
    const FileRecord back = Decoded(bytes);
    EXPECT_EQ(back.MsgStart, c.value);
    EXPECT_EQ(back.MsgCount, c.value);
  }
}

TEST(FileRecordTest, JunkPastATextsLengthIsIgnored) {
  const struct {
    std::size_t offset;
    std::size_t length;
    std::size_t capacity;
  } kTexts[] = {{0, 12, 12}, {13, 6, 12}, {26, 8, 12}, {39, 11, 128}};
  std::string bytes = kGoldenFileRecord;
  for (const auto& text : kTexts) {
    for (std::size_t i = text.offset + 1 + text.length; i <= text.offset + text.capacity; ++i) {
      bytes[i] = '\xE5';
    }
  }
  ExpectSameFields(Decoded(bytes), GoldenRecord());
}

TEST(FileRecordTest, LengthByteAboveTheCapacityReadsAsTheCapacity) {
  std::string bytes = "\xC8"s + "ABCDEFGHIJKL" +  // FileName, length 200
                      "\x0D"s + "123456789012" +  // Size, length 13: one over
                      "\xFF"s + "XXXXXXXXXXXX" +  // Date, length 255
                      "\xFF"s + std::string(128, 'D') + "\x01\x00\x01\x00"s;
  ASSERT_EQ(bytes.size(), 172u);
  const FileRecord record = Decoded(bytes);
  EXPECT_EQ(record.FileName.view(), "ABCDEFGHIJKL");
  EXPECT_EQ(record.Size.view(), "123456789012");
  EXPECT_EQ(record.Date.view(), "XXXXXXXXXXXX");
  EXPECT_EQ(record.DirFile.view(), std::string(128, 'D'));
  EXPECT_EQ(record.MsgStart, 1);  // the next field is not read into the text
}

// No DOS file name holds a "*": a name that begins with one is a mark, whole or torn after its
// first character, and never reads as a waiting entry.
TEST(FileRecordTest, NameThatBeginsWithAStarIsMoved) {
  const struct {
    const char* name;
    std::string name_field;  // the 13 bytes of FileName
    bool moved;
  } kCases[] = {
      {"the mark", "\x05*DEL*"s + Zeros(7), true},
      {"the mark followed by junk bytes", "\x05*DEL*"s + "\xFFJUNK\x01\x1A", true},
      {"the mark followed by a name's leftovers", "\x05*DEL*"s + "ANE.ZIP", true},
      {"a longer name starting with the mark", "\x06*DEL*X"s + Zeros(6), true},
      {"the mark in lower case", "\x05*del*"s + Zeros(7), true},
      {"a shorter length", "\x04*DEL*"s + Zeros(7), true},
      {"a mark torn after its star, the old length kept", "\x0C*TARLANE.ZIP"s, true},
      {"a mark torn after three bytes", "\x05*DARLANE.ZIP"s, true},
      {"a lone star", "\x01*"s + Zeros(11), true},
      {"an ordinary name", "\x0C"s + "STARLANE.ZIP", false},
      {"a star later in the name", "\x0C"s + "STAR*ANE.ZIP", false},
      {"an empty name with a star past its length", "\x00*DEL*"s + Zeros(7), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name_field.size(), 13u);
    const std::string bytes = c.name_field + kGoldenFileRecord.substr(13);
    EXPECT_EQ(IsMoved(Decoded(bytes)), c.moved);
  }
}

TEST(DescriptionRecordTest, GoldenBytesBothWays) {
  const std::string golden = "\x25"s + "Starlane: trade and fight between the" + Zeros(13);
  ASSERT_EQ(golden.size(), 51u);
  DescriptionRecord record;
  record.Text = "Starlane: trade and fight between the";
  DescriptionRecordBytes bytes;
  bytes.fill('\xAA');
  Encode(record, bytes.data());
  EXPECT_EQ(std::string(bytes.data(), bytes.size()), golden);

  DescriptionRecord back;
  Decode(golden.data(), &back);
  EXPECT_EQ(back.Text.view(), record.Text.view());

  // Junk past the length, and a length byte above the capacity.
  std::string damaged = golden;
  for (std::size_t i = 38; i < 51; ++i) damaged[i] = 'j';
  Decode(damaged.data(), &back);
  EXPECT_EQ(back.Text.view(), record.Text.view());
  damaged[0] = '\xFF';
  Decode(damaged.data(), &back);
  EXPECT_EQ(back.Text.view(), damaged.substr(1, 50));
}

class RecordFileTest : public testing::Test {
 protected:
  FileDatabase CreateDatabase() {
    return FileDatabase::Create(fs_, kDatabaseFileName, FileRole::kDatabase);
  }
  FileDatabase OpenDatabase(RecordAccess access = RecordAccess::kReadWrite) {
    return FileDatabase::Open(fs_, kDatabaseFileName, FileRole::kDatabase, access);
  }
  // The database file holding `count` records named N0, N1, ... with MsgStart 0, 1, ...
  void SetDatabase(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      bytes += Encoded(NamedRecord("N" + std::to_string(i), static_cast<std::int16_t>(i)));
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
  EXPECT_EQ(fs_.File(kDatabaseFileName), "");
}

TEST_F(RecordFileTest, LiveCountIsTheTrueRecordCount) {
  FileDatabase database = CreateDatabase();
  database.Write(0, GoldenRecord());
  EXPECT_EQ(LiveCount(database), 1);
  database.Close();
  EXPECT_EQ(fs_.File(kDatabaseFileName), kGoldenFileRecord);

  SetDatabase(3);
  FileDatabase opened = OpenDatabase();
  EXPECT_EQ(LiveCount(opened), 3);
  // A moved record still counts until the database is packed.
  FileRecord moved = opened.Read(2);
  moved.FileName = DELETED_MARK;
  opened.Write(2, moved);
  EXPECT_EQ(LiveCount(opened), 3);
  opened.Close();
}

TEST_F(RecordFileTest, CreateReplacesAnExistingFile) {
  SetDatabase(3);
  FileDatabase database = CreateDatabase();
  EXPECT_EQ(database.Count(), 0);
  database.Close();
  EXPECT_EQ(fs_.File(kDatabaseFileName), "");
}

TEST_F(RecordFileTest, AppendedRecordsReadBackInOrder) {
  FileDatabase database = CreateDatabase();
  // More than one read window and more than one block of collected records.
  const int kRecords = 1000;
  for (int i = 0; i < kRecords; ++i) {
    database.Write(database.Count(),
                   NamedRecord("N" + std::to_string(i), static_cast<std::int16_t>(i)));
  }
  EXPECT_EQ(database.Count(), kRecords);
  database.Close();
  ASSERT_EQ(fs_.File(kDatabaseFileName).size(), kRecords * kFileRecordSize);

  FileDatabase opened = OpenDatabase(RecordAccess::kReadOnly);
  ASSERT_EQ(opened.Count(), kRecords);
  for (int i = 0; i < kRecords; ++i) {
    const FileRecord record = opened.Read(i);
    ASSERT_EQ(record.FileName.view(), "N" + std::to_string(i));
    ASSERT_EQ(record.MsgStart, i);
  }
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
  FileRecord record = GoldenRecord();
  record.FileName = DELETED_MARK;
  database.Write(2, record);
  // The record just written reads back as written, not as it was in the window.
  EXPECT_TRUE(IsMoved(database.Read(2)));
  EXPECT_EQ(database.Read(3).FileName.view(), "N3");
  database.Close();

  const std::string after = fs_.File(kDatabaseFileName);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 2 * kFileRecordSize), before.substr(0, 2 * kFileRecordSize));
  EXPECT_EQ(after.substr(2 * kFileRecordSize, kFileRecordSize), Encoded(record));
  EXPECT_EQ(after.substr(3 * kFileRecordSize), before.substr(3 * kFileRecordSize));
}

// A mark is the length byte and "*DEL*" over the name, six bytes, the rest of the record kept.
// Record 125 starts 4 bytes before a sector boundary (125 * 172 = 41 * 512 + 508): there the
// star is written and synced alone first, so that a power cut that keeps only the second
// sector of the mark still leaves a name that begins with it.
TEST_F(RecordFileTest, MarkWritesSixBytesAndWhereTheyCrossASectorTheStarFirst) {
  const struct {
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
    const int opened = faulty.calls();

    MarkMoved(database, c.index);

    const std::vector<std::string> trace = faulty.TraceLines();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + opened, trace.end()), c.calls);
    const FileRecord marked = database.Read(c.index);  // from the window, as written
    EXPECT_EQ(marked.FileName.view(), DELETED_MARK);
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
      dying.FailCall(dying.calls() + 3, 0, FaultKind::kDeath);
      EXPECT_THROW(MarkMoved(again, c.index), ProcessDeath);
      fs_.Crash(CrashKind::kDropUnsynced);
      std::string starred = before;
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
    std::string name = "ENTRY" + std::to_string(1000 + i).substr(1) + ".ZIP";
    before += Encoded(NamedRecord(name, static_cast<std::int16_t>(i)));
  }
  int torn_rewrites = 0;
  for (const std::int32_t index : {3, 119, 122, 125}) {
    for (int death = 1; death <= 5; ++death) {
      for (const CrashKind crash : kCrashes) {
        for (std::uint32_t seed = 1; seed <= 16; ++seed) {
          SCOPED_TRACE("record " + std::to_string(index) + ", death at call " +
                       std::to_string(death) + " of the mark, crash kind " +
                       std::to_string(static_cast<int>(crash)) + ", seed " + std::to_string(seed));
          for (const bool whole_record : {false, true}) {
            fs_.SetFile(kDatabaseFileName, before);
            FaultyFileSystem faulty(fs_);
            FileDatabase database = FileDatabase::Open(
                faulty, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadWrite);
            const FileRecord waiting = database.Read(index);
            faulty.FailCall(faulty.calls() + death, 0, FaultKind::kDeath);
            try {
              if (whole_record) {
                FileRecord marked = waiting;
                marked.FileName = DELETED_MARK;
                database.Write(index, marked);
                database.Sync();
              } else {
                MarkMoved(database, index);
              }
              database.Close();
            } catch (const ProcessDeath&) {
            }
            fs_.Crash(crash, seed);
            const std::string after = fs_.File(kDatabaseFileName);
            ASSERT_EQ(after.size(), before.size());
            const std::size_t at = static_cast<std::size_t>(index) * kFileRecordSize;
            FileRecord record;
            Decode(after.data() + at, &record);
            const bool unchanged = record.FileName == waiting.FileName;
            if (whole_record) {
              torn_rewrites += !unchanged && !IsMoved(record);
              continue;
            }
            EXPECT_TRUE(unchanged || IsMoved(record)) << record.FileName.str();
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
  for (int i = 0; i < 3; ++i) database.Write(i, NamedRecord("N" + std::to_string(i), 0));
  database.Write(1, NamedRecord("CHANGED", 0));
  database.Write(3, NamedRecord("N3", 0));
  EXPECT_EQ(database.Read(1).FileName.view(), "CHANGED");
  EXPECT_EQ(database.Read(3).FileName.view(), "N3");
  database.Close();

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
  database.Write(2, GoldenRecord());
  FileRecord moved = database.Read(0);
  moved.FileName = DELETED_MARK;
  database.Write(0, moved);
  database.Sync();
  fs_.Crash(CrashKind::kDropUnsynced);
  EXPECT_EQ(fs_.File(kDatabaseFileName),
            Encoded(moved) + before.substr(kFileRecordSize) + kGoldenFileRecord);
}

TEST_F(RecordFileTest, PartialRecordIsStrayBytesNotARecord) {
  fs_.SetFile(kDatabaseFileName, kGoldenFileRecord + kGoldenFileRecord + "ten bytes!");
  FileDatabase database = OpenDatabase(RecordAccess::kReadOnly);
  EXPECT_EQ(database.Count(), 2);
  EXPECT_EQ(LiveCount(database), 2);
  EXPECT_EQ(database.StrayBytes(), 10u);
  database.Close();
}

TEST_F(RecordFileTest, DescriptionStoreUsesFiftyOneByteRecords) {
  DescriptionStore store =
      DescriptionStore::Create(fs_, kDescriptionFileName, FileRole::kDescriptions);
  for (const char* text : {"first line", "", "| third line"}) {
    DescriptionRecord record;
    record.Text = text;
    store.Write(store.Count(), record);
  }
  store.Close();
  const std::string bytes = fs_.File(kDescriptionFileName);
  ASSERT_EQ(bytes.size(), 3 * kDescriptionRecordSize);
  EXPECT_EQ(bytes.substr(51, 51), "\x00"s + Zeros(50));
  EXPECT_EQ(bytes.substr(102, 13), "\x0C"s + "| third line");

  DescriptionStore opened = DescriptionStore::Open(
      fs_, kDescriptionFileName, FileRole::kDescriptions, RecordAccess::kReadOnly);
  ASSERT_EQ(opened.Count(), 3);
  EXPECT_EQ(opened.Read(0).Text.view(), "first line");
  EXPECT_EQ(opened.Read(2).Text.view(), "| third line");
  opened.Close();
}

// Calls `body` and answers the IoFailure it throws; fails the test when it throws none.
template <typename Body>
IoFailure FailureOf(Body body) {
  try {
    body();
  } catch (const IoFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no I/O failure stop";
  return {};
}

TEST_F(RecordFileTest, RefusedOperationsAreTheFailureStop) {
  const IoFailure missing = FailureOf([&] { OpenDatabase(); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.role, FileRole::kDatabase);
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
  const IoFailure exists =
      FailureOf([&] { FileDatabase::CreateNew(fs_, kDatabaseFileName, FileRole::kPackFile); });
  EXPECT_EQ(exists.code, 5);
  EXPECT_EQ(exists.role, FileRole::kPackFile);
  EXPECT_EQ(exists.operation, Operation::kCreate);

  FileDatabase database = OpenDatabase();
  const IoFailure beyond = FailureOf([&] { database.Read(2); });
  EXPECT_EQ(beyond.code, 100);
  EXPECT_EQ(beyond.operation, Operation::kRead);
  EXPECT_EQ(FailureOf([&] { database.Read(-1); }).code, 100);
  const IoFailure gap = FailureOf([&] { database.Write(3, GoldenRecord()); });
  EXPECT_EQ(gap.code, 101);
  EXPECT_EQ(gap.operation, Operation::kWrite);
  EXPECT_EQ(database.Count(), 2);
  database.Close();

  FileDatabase read_only = OpenDatabase(RecordAccess::kReadOnly);
  const IoFailure refused = FailureOf([&] { read_only.Write(0, GoldenRecord()); });
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(refused.operation, Operation::kWrite);
  read_only.Close();
}

TEST_F(RecordFileTest, FailingReadIsTheFailureStop) {
  SetDatabase(2);
  FaultyFileSystem faulty(fs_);
  FileDatabase database =
      FileDatabase::Open(faulty, kDatabaseFileName, FileRole::kDatabase, RecordAccess::kReadOnly);
  faulty.FailCall(faulty.calls() + 1, 100);
  const IoFailure failure = FailureOf([&] { database.Read(0); });
  EXPECT_EQ(failure.code, 100);
  EXPECT_EQ(failure.role, FileRole::kDatabase);
  EXPECT_EQ(failure.operation, Operation::kRead);
  EXPECT_EQ(failure.file, kDatabaseFileName);
}

}  // namespace
}  // namespace veldan
