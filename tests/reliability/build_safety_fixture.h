// The board that the tests of a build's safety start from: a good database of an earlier build,
// DIR files with the board's own entries, a log, and a CD of two listings whose build gives a
// different database. Helpers tell which of the two databases a directory holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "database/dir_entry.h"
#include "database/records.h"
#include "fakes/test_util.h"
#include "support/activity_log.h"

namespace veldan {

inline const std::vector<std::string> kSafeBuildArgs = {"/I", "/D", "/N=VELDAN.CFG",
                                                        "/C=CDROM.CFG"};
inline const std::vector<std::string> kSafeBuildDirFiles = {"BOARD/DIR1", "BOARD/DIR2"};

inline FileRecord OldRecord(const char* name, const char* dir_file, int msg_start, int msg_count) {
  return MakeFileRecord(name, "4711", "12-01-94", dir_file, static_cast<std::int16_t>(msg_start),
                        static_cast<std::int16_t>(msg_count));
}

// Every file of the board before the build, by name with "/" between directories.
inline std::map<std::string, std::string> SafeBuildBoard() {
  return {
      {"VELDAN.CFG", "MAXIMUMFILESPERDAY=10\r\n"},
      {"CDROM.CFG",
       "FILE=CD\\GAMES\\FILES.LST,BOARD\\DIR1\r\nFILE=CD\\TOOLS\\FILES.LST,BOARD\\DIR2\r\n"},
      {"CD/GAMES/FILES.LST",
       "Games of the test CD\r\n"
       "STARLANE.ZIP  123,456  03-14-94  Starlane: trade and fight between the stars\r\n"
       "                               | Up to four players on one board\r\n"
       "MAZE.ZIP        9,999  03-15-94  A maze\r\n"},
      {"CD/TOOLS/FILES.LST", "PACKER.ARJ    1000000  01-02-94  Packs files\r\n"},
      {kDatabaseFileName, DatabaseBytes({OldRecord("OLD1.ZIP", "BOARD\\DIR1", 0, 2),
                                         OldRecord("OLD2.ZIP", "BOARD\\DIR2", 2, 1)})},
      {kDescriptionFileName, DescriptionBytes({"Old one", "| its second line", "Old two"})},
      {"BOARD/DIR1", "ONBOARD.ZIP      1000  12-30-94  The board's own entry\r\n"},
      {"BOARD/DIR2", "ALSO.ZIP         2000  12-30-94  Another of the board's own\r\n"},
      {kLogFileName,
       kNewLogHeader + "12-30-94 @ 05:30:00  VELDAN v1.0 - Release # 95RO201524 - initalized.\r\n"},
  };
}

// The entry blocks that a move run on the database `dat` + `msg` appends, by DIR file name
// with "/"; empty when a record points outside the store.
inline std::map<std::string, std::vector<std::string>> EntryBlocksOf(const std::string& dat,
                                                                     const std::string& msg,
                                                                     const std::string& date) {
  std::map<std::string, std::vector<std::string>> blocks;
  const std::vector<std::string> store = DescriptionsIn(msg);
  for (const FileRecord& record : RecordsIn(dat)) {
    std::vector<DescriptionRecord> lines;
    for (int i = record.MsgStart; i < record.MsgStart + record.MsgCount; ++i) {
      if (i < 0 || static_cast<std::size_t>(i) >= store.size())
        return {};
      lines.push_back(DescriptionRecord{store[static_cast<std::size_t>(i)]});
    }
    std::string dir_file = record.DirFile.str();
    for (char& c : dir_file) c = c == '\\' ? '/' : c;
    blocks[dir_file].push_back(EntryBlock(record, date, lines, ""));
  }
  return blocks;
}

// Whether `appended` is exactly the blocks of `blocks`, each once, in any order.
inline bool IsEachBlockOnce(std::string appended, const std::vector<std::string>& blocks) {
  for (const std::string& block : blocks) {
    const std::size_t at = appended.find(block);
    if (at == std::string::npos)
      return false;
    appended.erase(at, block.size());
  }
  return appended.empty();
}

}  // namespace veldan
