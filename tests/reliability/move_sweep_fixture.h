// The database of the move-run sweeps: five waiting entries for two DIR files, one of which
// exists with an older entry and one of which is still missing; one entry has three
// description lines, and the configuration adds an upload line. With it, the clean reference
// runs for two batch sizes and the exact bytes appended to the DIR files for each entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/records.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "reliability/failure_sweep.h"
#include "support/activity_log.h"

namespace veldan {

struct MoveSweepEntry {
  const char* FileName;
  const char* Size;
  const char* DirFile;
  std::vector<const char*> lines;  // the description lines, the first one included
};

// BOARD\DIR1 exists with an older entry; BOARD\DIR2 does not exist yet.
inline const std::vector<MoveSweepEntry> kMoveSweepEntries = {
    {"ALPHA.ZIP", "12345", "BOARD\\DIR1", {"Alpha: the first of five"}},
    {"BRAVO.ARJ", "1234567", "BOARD\\DIR2", {"Bravo: three lines", "| second", "| third"}},
    {"CHARLIE.ZIP", "77", "BOARD\\DIR1", {"Charlie"}},
    {"DELTA.LZH", "4096", "BOARD\\DIR2", {""}},
    {"ECHO.ZIP", "100000", "BOARD\\DIR1", {"Echo: the last record"}},
};
inline const std::vector<std::string> kMoveSweepDirFiles = {"BOARD\\DIR1", "BOARD\\DIR2"};
inline const std::vector<std::string> kMoveSweepArgs = {"/N=VELDAN.CFG"};

// The reference run for one MAXIMUMFILESPERDAY.
struct MoveSweepBatch {
  std::string label;
  bool moves_all;
  MemoryFileSystem base;
  SweepRun reference;
  MemoryFileSystem after_reference;
};

struct MoveSweepFixture {
  std::vector<std::string> waiting;  // the bytes of each entry's record as it waits
  std::vector<std::string> marked;   // and once it is marked: "*DEL*" over the name
  std::string descriptions;          // veldan.msg
  std::string old_log;
  MemoryFileSystem base;                // everything but the configuration
  std::vector<MoveSweepBatch> batches;  // the first moves every entry
  std::vector<std::string> blocks;      // per entry, the bytes a run appends for it

  std::string OldDir(const std::string& dir) const { return base.File(dir); }
};

inline int MoveSweepEntryNamed(std::string_view name) {
  for (std::size_t i = 0; i < kMoveSweepEntries.size(); ++i) {
    if (name == kMoveSweepEntries[i].FileName)
      return static_cast<int>(i);
  }
  return -1;
}

inline void SetMoveSweepDatabase(MoveSweepFixture& fixture) {
  auto add_line = [&fixture](const char* text) {
    DescriptionRecordBytes bytes{};
    Encode(DescriptionRecord{text}, bytes.data());
    fixture.descriptions.append(bytes.data(), bytes.size());
  };
  auto encoded = [](const FileRecord& record) {
    FileRecordBytes bytes{};
    Encode(record, bytes.data());
    return std::string(bytes.data(), bytes.size());
  };
  // A line before the first entry of a listing stays in the store, pointed to by no record.
  add_line("Files of the CD");
  std::string database;
  for (const MoveSweepEntry& entry : kMoveSweepEntries) {
    FileRecord record;
    record.FileName = entry.FileName;
    record.Size = entry.Size;
    record.Date = "12-30-94";
    record.DirFile = entry.DirFile;
    record.MsgStart =
        static_cast<std::int16_t>(fixture.descriptions.size() / kDescriptionRecordSize);
    record.MsgCount = static_cast<std::int16_t>(entry.lines.size());
    for (const char* line : entry.lines) add_line(line);
    fixture.waiting.push_back(encoded(record));
    fixture.marked.push_back("\x05*DEL*" + fixture.waiting.back().substr(6));
    database += fixture.waiting.back();
  }
  fixture.base.SetFile(kDatabaseFileName, database);
  fixture.base.SetFile(kDescriptionFileName, fixture.descriptions);
}

// Cuts what the run that moved every entry appended to `dir` into entry blocks: each starts
// with an entry line, the only kind of line that does not start with a space.
inline void CutMoveSweepBlocks(MoveSweepFixture& fixture, const std::string& dir) {
  const std::string appended =
      fixture.batches[0].after_reference.File(dir).substr(fixture.OldDir(dir).size());
  std::size_t start = 0;
  while (start < appended.size()) {
    std::size_t end = appended.find("\r\n", start);
    while (end != std::string::npos && end + 2 < appended.size() && appended[end + 2] == ' ') {
      end = appended.find("\r\n", end + 2);
    }
    end = end == std::string::npos ? appended.size() : end + 2;
    const std::string block = appended.substr(start, end - start);
    const int entry = MoveSweepEntryNamed(block.substr(0, block.find(' ')));
    if (entry >= 0)
      fixture.blocks[static_cast<std::size_t>(entry)] = block;
    start = end;
  }
}

inline MoveSweepFixture MakeMoveSweepFixture() {
  MoveSweepFixture fixture;
  SetMoveSweepDatabase(fixture);
  fixture.base.SetFile("BOARD/DIR1", "OLDFILE.ZIP      1000  12-30-94  Already on the board\r\n");
  fixture.old_log = "NEW VELDAN LOG CREATED.\r\n" + std::string(78, '*') +
                    "\r\n12-30-94 @ 08:00:00  VELDAN completed\r\n";
  fixture.base.SetFile(kLogFileName, fixture.old_log);
  const struct {
    const char* label;
    const char* maximum;
    bool moves_all;
  } kBatches[] = {{"all five moved", "20", true}, {"three of five moved", "3", false}};
  for (const auto& batch : kBatches) {
    MoveSweepBatch made{batch.label, batch.moves_all, fixture.base, {}, {}};
    made.base.SetFile("VELDAN.CFG", std::string("RANDOM=TRUE\r\nMINIMUMFILESPERDAY=2\r\n") +
                                        "MAXIMUMFILESPERDAY=" + batch.maximum +
                                        "\r\nUPLOAD=Fresh from the test CD\r\n");
    made.after_reference = made.base;
    FrozenClock clock;
    made.reference = RunSwept(made.after_reference, clock, kMoveSweepArgs);
    fixture.batches.push_back(std::move(made));
  }
  fixture.blocks.resize(kMoveSweepEntries.size());
  for (const std::string& dir : kMoveSweepDirFiles) CutMoveSweepBlocks(fixture, dir);
  return fixture;
}

inline const MoveSweepFixture& TheMoveSweepFixture() {
  static const MoveSweepFixture fixture = MakeMoveSweepFixture();
  return fixture;
}

}  // namespace veldan
