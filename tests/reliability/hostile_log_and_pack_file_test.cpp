// Hostile files the program keeps for itself, under a move run of one entry: odd bytes already
// in veldan.log are kept and the run's lines start a line after them; a log that is a directory
// stops the run before anything else; whatever a stale veldan.tmp holds is replaced, and one
// that is a directory stops the packing with the entry delivered and its record marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/records.h"
#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"

namespace veldan {
namespace {

using namespace std::string_literals;

const std::string kStars(78, '*');

class HostileOwnFileTest : public ::testing::Test {
 protected:
  HostileOwnFileTest() {
    dat_ = RecordBytes(record_);
    msg_ = RecordBytes(line_);
    block_ = EntryBlock(record_, "01-03-95", {line_}, "");
  }

  // Fresh fakes with the one-entry database, a batch of one and `setup` applied.
  template <typename Setup>
  int Move(Setup setup) {
    memory_ = MemoryFileSystem();
    console_ = CapturedConsole();
    memory_.SetFile("V.CFG", "MAXIMUMFILESPERDAY=1\r\n");
    memory_.SetFile(kDatabaseFileName, dat_);
    memory_.SetFile(kDescriptionFileName, msg_);
    setup(memory_);
    return RunProgram(platform_, {"/N=V.CFG"});
  }

  FileRecord record_ = MakeFileRecord("GAME.ZIP", "123456", "12-30-94", "DIR1", 0, 1);
  DescriptionRecord line_{"A fine game"};
  std::string dat_;
  std::string msg_;
  std::string block_;
  MemoryFileSystem memory_;
  FrozenClock clock_;
  CapturedConsole console_;
  Platform platform_{memory_, clock_, console_};
};

TEST_F(HostileOwnFileTest, OddBytesInTheLogAreKeptAndTheRunStartsALineAfterThem) {
  std::string garbage;
  for (int i = 1; i < 256; ++i) {
    if (i != 26)
      garbage += static_cast<char>(i);
  }
  const std::string long_line(100000, 'L');
  const struct {
    const char* name;
    std::string before;
    std::string kept;  // what stays of it, line end included
  } cases[] = {
      {"empty, so it is taken as new and gets the header", "", "NEW VELDAN LOG CREATED.\r\n"},
      {"NUL bytes only", std::string(64, '\0'), std::string(64, '\0') + "\r\n"},
      {"binary garbage without a Ctrl-Z", garbage, garbage + "\r\n"},
      {"last line without its line end", "OLD LINE", "OLD LINE\r\n"},
      {"Ctrl-Z among the last 128 bytes cuts what follows", "OLD LINE\r\n\x1a\0junk"s,
       "OLD LINE\r\n"},
      {"100,000-character line without a line end", long_line, long_line + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);

    EXPECT_EQ(Move([&](MemoryFileSystem& memory) { memory.SetFile(kLogFileName, c.before); }), 0);

    const std::string log = memory_.File(kLogFileName);
    ASSERT_EQ(log.substr(0, c.kept.size()), c.kept);
    EXPECT_EQ(log.substr(c.kept.size(), kStars.size() + 2), kStars + "\r\n");
    EXPECT_NE(log.find("  \"GAME.ZIP\" moved to DIR1\r\n", c.kept.size()), std::string::npos);
    EXPECT_EQ(memory_.File("DIR1"), block_);
  }
}

TEST_F(HostileOwnFileTest, LogThatIsADirectoryStopsTheRunBeforeAnythingElse) {
  EXPECT_EQ(Move([](MemoryFileSystem& memory) { memory.AddDirectory(kLogFileName); }), 5);

  EXPECT_EQ(console_.Lines().back(), "Runtime error 005 at 0001:0003.");
  EXPECT_EQ(console_.errors(),
            "veldan: cannot open veldan.log for appending: file access denied\n");
  EXPECT_EQ(memory_.File(kDatabaseFileName), dat_);
  EXPECT_FALSE(memory_.HasFile("DIR1"));
}

TEST_F(HostileOwnFileTest, StalePackFileIsReplacedWhateverItHolds) {
  std::string garbage(1000, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 7);
  const struct {
    const char* name;
    std::string stale;
  } cases[] = {
      {"binary garbage", garbage},
      {"whole records of an earlier packing", dat_ + dat_},
      {"a torn record", dat_.substr(0, 100)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);

    EXPECT_EQ(Move([&](MemoryFileSystem& memory) { memory.SetFile(kPackFileName, c.stale); }), 0);

    EXPECT_EQ(memory_.File(kDatabaseFileName), "");
    EXPECT_FALSE(memory_.HasFile(kPackFileName));
    EXPECT_EQ(memory_.File("DIR1"), block_);
  }
}

TEST_F(HostileOwnFileTest, PackFileThatIsADirectoryStopsThePackingWithTheEntryDelivered) {
  EXPECT_EQ(Move([](MemoryFileSystem& memory) { memory.AddDirectory(kPackFileName); }), 5);

  EXPECT_EQ(console_.Lines().back(), "Runtime error 005 at 0008:000B.");
  EXPECT_EQ(memory_.File("DIR1"), block_);
  // The mark is the length byte and "*DEL*" over the name; the rest of the record stays.
  EXPECT_EQ(memory_.File(kDatabaseFileName), "\x05*DEL*" + dat_.substr(6));
  EXPECT_NE(memory_.File(kLogFileName).find("\"GAME.ZIP\" moved to DIR1"), std::string::npos);
}

}  // namespace
}  // namespace veldan
