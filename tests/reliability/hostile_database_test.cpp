// Hostile veldan.dat and veldan.msg bytes under a move run: a damaged database is refused with
// 204 to 207 before a single byte of anything but the log is written, damage the run never uses
// is let through, and length bytes above a field's capacity read as the capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

constexpr int kRecordLimit = 32768;  // records and lines a 16-bit index can reach

FileRecord Waiting(const char* name, const char* dir, std::int16_t start, std::int16_t count) {
  return MakeFileRecord(name, "1000", "12-30-94", dir, start, count);
}

// Three waiting entries over four description lines, two DIR files (DIR1 exists, DIR2 not yet)
// and a batch that would take all three: any refusal must leave every one of them untouched.
class HostileDatabaseTest : public ::testing::Test {
 protected:
  HostileDatabaseTest() { Reset(); }

  // Fresh fakes holding the configuration and the DIR file, with no database yet.
  void Reset() {
    memory_ = MemoryFileSystem();
    console_ = CapturedConsole();
    memory_.SetFile("V.CFG", "MAXIMUMFILESPERDAY=3\r\n");
    memory_.SetFile("DIR1", "OLD.ZIP         10  12-01-94  Already on the board\r\n");
  }

  int Move(const std::string& dat, const std::string& msg) {
    memory_.SetFile(kDatabaseFileName, dat);
    memory_.SetFile(kDescriptionFileName, msg);
    calls_before_ = fs_.trace().size();
    return RunProgram(platform_, {"/N=V.CFG"});
  }

  // Every call of the last run that could change a file other than the log.
  std::vector<std::string> ChangesOutsideTheLog() const {
    std::vector<std::string> changes;
    for (std::size_t i = calls_before_; i < fs_.trace().size(); ++i) {
      const FaultyFileSystem::Call& call = fs_.trace()[i];
      const bool changing = call.operation == "write" || call.operation == "truncate" ||
                            call.operation.rfind("create", 0) == 0 ||
                            call.operation == "open-append" || call.operation == "remove" ||
                            call.operation == "rename" || call.operation == "permissions";
      if (changing && call.name != kLogFileName)
        changes.push_back(call.operation + " " + call.name);
    }
    return changes;
  }

  // The names the log shows as moved, sorted.
  std::vector<std::string> MovedNames() const {
    std::vector<std::string> names;
    const std::string log = memory_.File(kLogFileName);
    for (std::size_t at = log.find("  \""); at != std::string::npos;
         at = log.find("  \"", at + 1)) {
      names.push_back(log.substr(at + 3, log.find('"', at + 3) - at - 3));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::vector<FileRecord> records_ = {Waiting("ONE.ZIP", "DIR1", 0, 2),
                                            Waiting("TWO.ZIP", "DIR2", 2, 1),
                                            Waiting("THREE.ZIP", "DIR1", 3, 1)};
  const std::vector<std::string> lines_ = {"First one", "| more of one", "Second", "Third"};

  MemoryFileSystem memory_;
  FaultyFileSystem fs_{memory_};
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{fs_, clock_, console_};
  std::size_t calls_before_ = 0;
};

TEST_F(HostileDatabaseTest, DamagedDatabaseIsRefusedBeforeAnythingButTheLogIsWritten) {
  using Change = std::function<void(std::vector<FileRecord>&)>;
  const auto with = [&](const Change& change) {
    std::vector<FileRecord> records = records_;
    change(records);
    return DatabaseBytes(records);
  };
  const std::string dat = DatabaseBytes(records_);
  const std::string msg = DescriptionBytes(lines_);
  std::string too_many_records = dat;
  while (too_many_records.size() < (kRecordLimit + 1) * kFileRecordSize) {
    too_many_records += RecordBytes(records_[2]);
  }
  const std::string too_many_lines =
      msg + std::string((kRecordLimit + 1 - lines_.size()) * kDescriptionRecordSize, '\0');
  const struct {
    const char* name;
    std::string dat;
    std::string msg;
    int code;
  } cases[] = {
      {"veldan.dat one byte short", dat.substr(0, dat.size() - 1), msg, 204},
      {"veldan.dat one byte long", dat + '\0', msg, 204},
      {"veldan.dat shorter than one record", dat.substr(0, kFileRecordSize - 1), msg, 204},
      {"veldan.dat of 32,769 records", too_many_records, msg, 204},
      {"veldan.msg one byte short", dat, msg.substr(0, msg.size() - 1), 204},
      {"veldan.msg one byte long", dat, msg + 'x', 204},
      {"veldan.msg of 32,769 lines", dat, too_many_lines, 204},
      {"MsgStart negative", with([](auto& r) { r[1].MsgStart = -1; }), msg, 205},
      {"MsgStart at the end of veldan.msg", with([](auto& r) { r[1].MsgStart = 4; }), msg, 205},
      {"last line one past the end", with([](auto& r) { r[0].MsgStart = 3; }), msg, 205},
      {"both indices at their largest",
       with([](auto& r) { r[1].MsgStart = r[1].MsgCount = INT16_MAX; }), msg, 205},
      {"MsgStart and MsgCount both negative",
       with([](auto& r) { r[1].MsgStart = r[1].MsgCount = INT16_MIN; }), msg, 205},
      {"MsgCount 0", with([](auto& r) { r[1].MsgCount = 0; }), msg, 205},
      {"MsgCount negative", with([](auto& r) { r[1].MsgCount = -3; }), msg, 205},
      {"damage in the last record", with([](auto& r) { r[2].MsgCount = 0; }), msg, 205},
      {"empty DirFile", with([](auto& r) { r[1].DirFile = ""; }), msg, 206},
      {"empty DirFile in the last record", with([](auto& r) { r[2].DirFile = ""; }), msg, 206},
      {"DirFile veldan.tmp, which packing replaces",
       with([](auto& r) { r[1].DirFile = "veldan.tmp"; }), msg, 206},
      {"DirFile VELDAN.DAT in upper case", with([](auto& r) { r[1].DirFile = "VELDAN.DAT"; }), msg,
       206},
      {"DirFile veldan.msg behind \".\\\"", with([](auto& r) { r[1].DirFile = ".\\veldan.msg"; }),
       msg, 206},
      {"DirFile veldan.log behind \"./\" twice",
       with([](auto& r) { r[1].DirFile = "././/Veldan.Log"; }), msg, 206},
      {"veldan.msg empty", dat, "", 205},
      {"Ctrl-Z in a FileName", with([](auto& r) { r[0].FileName = "ONE\x1a.ZIP"; }), msg, 207},
      {"CR in a Size", with([](auto& r) { r[1].Size = "20\r0"; }), msg, 207},
      {"LF in a DirFile", with([](auto& r) { r[2].DirFile = "DIR\n1"; }), msg, 207},
      {"Ctrl-Z in a description line", dat,
       DescriptionBytes({"First one", "| more \x1a of one", "Second", "Third"}), 207},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    memory_.SetFile(kDatabaseFileName, c.dat);
    memory_.SetFile(kDescriptionFileName, c.msg);
    std::map<std::string, std::string> before = FilesOf(memory_);

    EXPECT_EQ(Move(c.dat, c.msg), c.code);

    const std::string report = " - (" + std::to_string(c.code) + ") damaged database - ";
    const std::vector<std::string> lines = console_.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("-ERROR: " + report, 0), 0u) << lines.back();
    EXPECT_EQ(console_.errors(), "");
    EXPECT_NE(memory_.File(kLogFileName).find(report), std::string::npos);
    EXPECT_EQ(ChangesOutsideTheLog(), std::vector<std::string>{});
    std::map<std::string, std::string> after = FilesOf(memory_);
    before.erase(kLogFileName);
    after.erase(kLogFileName);
    EXPECT_TRUE(after == before) << "a file other than the log changed";
  }
}

// What the damage checks must let through: damage in records that are never used again, and
// sizes and indices right at their limits.
TEST_F(HostileDatabaseTest, DamageTheRunNeverUsesIsNoDamage) {
  const FileRecord moved_with_nothing = Waiting("*DEL*", "", -7, 0);
  const FileRecord edge = Waiting("EDGE.ZIP", "DIR1", 1, 3);  // its last line ends veldan.msg
  std::string largest;
  while (largest.size() < kRecordLimit * kFileRecordSize) largest += RecordBytes(edge);
  const std::string msg = DescriptionBytes(lines_);
  const struct {
    const char* name;
    std::string dat;
    std::string msg;
    std::vector<std::string> moved;
    std::size_t left;
  } cases[] = {
      {"moved record pointing nowhere and naming no DIR file",
       DatabaseBytes({records_[0], moved_with_nothing, records_[2]}),
       msg,
       {"ONE.ZIP", "THREE.ZIP"},
       0},
      {"last line of the entry is the last line of veldan.msg",
       RecordBytes(edge),
       msg,
       {"EDGE.ZIP"},
       0},
      {"veldan.dat of 32,768 records",
       largest,
       msg,
       {"EDGE.ZIP", "EDGE.ZIP", "EDGE.ZIP"},
       kRecordLimit - 3},
      {"veldan.dat empty", "", msg, {}, 0},
      {"DirFile that only begins like one of veldan's own files",
       DatabaseBytes({Waiting("TMP.ZIP", "veldan.tmp.dir", 2, 1)}),
       msg,
       {"TMP.ZIP"},
       0},
      {"Ctrl-Z in a moved record and in a line no waiting record uses",
       DatabaseBytes({Waiting("*DEL*", "DIR\x1a", 0, 1), records_[1]}),
       DescriptionBytes({"First \x1a one", "| more \x1a", "Second", "Third \x1a"}),
       {"TWO.ZIP"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();

    EXPECT_EQ(Move(c.dat, c.msg), 0);

    EXPECT_EQ(MovedNames(), c.moved);
    EXPECT_EQ(memory_.File(kDatabaseFileName).size(), c.left * kFileRecordSize);
    EXPECT_FALSE(memory_.HasFile(kPackFileName));
  }
}

// A length byte that says more than its field holds is read as the field's capacity: the
// entry goes out with the whole field and nothing of the bytes behind it.
TEST_F(HostileDatabaseTest, LengthByteAboveTheCapacityReadsAsTheCapacity) {
  const auto overlong = [](std::string bytes, std::size_t offset, std::size_t capacity, char fill) {
    bytes[offset] = static_cast<char>(0xFF);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1, capacity, fill);
    return bytes;
  };
  const auto spaces = [](std::size_t n) { return std::string(n, ' '); };
  const std::string record = RecordBytes(Waiting("A.ZIP", "DIR1", 0, 1));
  const std::string line = DescriptionBytes({"Plain"});
  const std::string dir_128(128, 'D');
  // Name in columns 1 to 5, size in 16 to 19, date at 24, description at 34.
  const std::string plain = "A.ZIP" + spaces(10) + "1000" + spaces(4) + "01-03-95" + spaces(2);
  const struct {
    const char* field;
    std::string dat;
    std::string msg;
    std::string dir;
    std::string entry;
  } cases[] = {
      {"FileName", overlong(record, kFileNameOffset, 12, 'N'), line, "DIR1",
       "NNNNNNNNNNNN" + spaces(3) + "1000" + spaces(4) + "01-03-95" + spaces(2) + "Plain\r\n"},
      // Twelve digits cannot start at column 16 and still end at 21: they start at 10.
      {"Size", overlong(record, kSizeOffset, 12, '9'), line, "DIR1",
       "A.ZIP" + spaces(4) + "999999999999" + spaces(2) + "01-03-95" + spaces(2) + "Plain\r\n"},
      {"Date, which is never read", overlong(record, kDateOffset, 12, '?'), line, "DIR1",
       plain + "Plain\r\n"},
      {"DirFile", overlong(record, kDirFileOffset, 128, 'D'), line, dir_128, plain + "Plain\r\n"},
      {"Text", record, overlong(line, 0, 50, 't'), "DIR1", plain + std::string(50, 't') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Reset();
    memory_.SetFile("DIR1", "");

    EXPECT_EQ(Move(c.dat, c.msg), 0);

    EXPECT_EQ(memory_.File(c.dir), c.entry);
    EXPECT_EQ(memory_.File(kDatabaseFileName), "");
  }
}

}  // namespace
}  // namespace veldan
