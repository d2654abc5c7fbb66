// The database of the move-run sweeps: five waiting entries for two DIR files, one of which
// exists with an older entry and one of which is still missing; one entry has three
// description lines, and the configuration adds an upload line. With it, the clean reference
// runs of the sweep's batches (two batch sizes, and surroundings that make the appends work:
// a DIR file that ends in a Ctrl-Z, one whose last line has no line end, DIR files and a log
// in other letter cases than the names the run uses, a log that ends in a Ctrl-Z after a line
// without its line end) and the exact bytes appended to the DIR files for each entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/records.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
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

// The old line of BOARD\DIR1 and the old log, as the plain batches have them.
inline const std::string kMoveSweepOldDirLine =
    "OLDFILE.ZIP      1000  12-30-94  Already on the board\r\n";
inline const std::string kMoveSweepOldLog =
    kNewLogHeader + "12-30-94 @ 08:00:00  VELDAN completed\r\n";

// One clean reference run of the sweep: its MAXIMUMFILESPERDAY and what the DIR file that
// exists and the log are called on disk and hold before it.
struct MoveSweepBatch {
  std::string label;
  bool moves_all;
  MemoryFileSystem base;
  SweepRun reference;
  MemoryFileSystem after_reference;
  // The names a run may create: BOARD\DIR2 as the lookup makes it, and veldan.tmp.
  std::vector<std::string> created;
};

struct MoveSweepFixture {
  std::vector<std::string> waiting;     // the bytes of each entry's record as it waits
  std::string padding;                  // a record moved by an earlier run, not yet packed
  std::string descriptions;             // veldan.msg
  MemoryFileSystem base;                // veldan.msg only
  std::vector<MoveSweepBatch> batches;  // the first moves every entry over plain files
  std::vector<std::string> blocks;      // per entry, the bytes a run appends for it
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
    fixture.descriptions += RecordBytes(DescriptionRecord{text});
  };
  // A line before the first entry of a listing stays in the store, pointed to by no record.
  add_line("Files of the CD");
  for (const MoveSweepEntry& entry : kMoveSweepEntries) {
    const FileRecord record = MakeFileRecord(
        entry.FileName, entry.Size, "12-30-94", entry.DirFile,
        static_cast<std::int16_t>(fixture.descriptions.size() / kDescriptionRecordSize),
        static_cast<std::int16_t>(entry.lines.size()));
    for (const char* line : entry.lines) add_line(line);
    fixture.waiting.push_back(RecordBytes(record));
  }
  fixture.padding = RecordBytes(MakeFileRecord(DELETED_MARK, "1", "12-30-94", "BOARD\\DIR1"));
  fixture.base.SetFile(kDescriptionFileName, fixture.descriptions);
}

// veldan.dat: `padding` records moved by an earlier run, then the five entries.
inline std::string MoveSweepDatabase(const MoveSweepFixture& fixture, std::size_t padding) {
  std::string database;
  for (std::size_t i = 0; i < padding; ++i) database += fixture.padding;
  for (const std::string& record : fixture.waiting) database += record;
  return database;
}

// Cuts what the run that moved every entry appended to `dir` into entry blocks: each starts
// with an entry line, the only kind of line that does not start with a space.
inline void CutMoveSweepBlocks(MoveSweepFixture& fixture, const std::string& dir) {
  const MoveSweepBatch& batch = fixture.batches[0];
  const std::string appended = batch.after_reference.File(dir).substr(batch.base.File(dir).size());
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

// The batches: a label, MAXIMUMFILESPERDAY, the names on disk of BOARD\DIR1, of the directory
// a new BOARD\DIR2 goes to and of the log, what DIR1 and the log hold, and how many moved
// records come before the entries in veldan.dat.
struct MoveSweepShape {
  const char* label;
  const char* maximum;
  const char* dir1;
  const char* dir2;
  const char* log;
  std::string dir1_text;
  std::string log_text;
  std::size_t padding = 0;
};

inline std::vector<MoveSweepShape> MoveSweepShapes() {
  // Nine old lines, so that the Ctrl-Z or the open last line sits a few bytes before the first
  // sector boundary and an append reaches into the next sector.
  std::string nine_lines;
  for (int i = 0; i < 9; ++i) nine_lines += kMoveSweepOldDirLine;
  const std::string open_lines = nine_lines.substr(0, nine_lines.size() - 2);
  std::string long_log = kMoveSweepOldLog;
  for (int i = 0; i < 9; ++i) long_log += "12-30-94 @ 08:00:00  VELDAN completed\r\n";
  const std::string open_log = long_log.substr(0, long_log.size() - 2);
  return {
      {"all five moved", "20", "BOARD/DIR1", "BOARD/DIR2", kLogFileName, kMoveSweepOldDirLine,
       kMoveSweepOldLog},
      {"three of five moved", "3", "BOARD/DIR1", "BOARD/DIR2", kLogFileName, kMoveSweepOldDirLine,
       kMoveSweepOldLog},
      {"a DIR file that ends in a Ctrl-Z", "20", "BOARD/DIR1", "BOARD/DIR2", kLogFileName,
       nine_lines + "\x1a", kMoveSweepOldLog},
      {"a DIR file whose last line has no line end", "20", "BOARD/DIR1", "BOARD/DIR2", kLogFileName,
       open_lines, kMoveSweepOldLog},
      {"DIR files and the log in other letter cases", "20", "Board/dir1", "Board/DIR2",
       "VELDAN.LOG", kMoveSweepOldDirLine, kMoveSweepOldLog},
      {"a log that ends in a Ctrl-Z after a line without its line end", "20", "BOARD/DIR1",
       "BOARD/DIR2", kLogFileName, kMoveSweepOldDirLine, open_log + "\x1a\x1a junk"},
      // 125 * 172 = 41 * 512 + 508: the first entry's mark crosses a sector boundary, and so
      // does the name of the third (122 * 172 = 40 * 512 + 504).
      {"entries whose names cross a sector boundary", "20", "BOARD/DIR1", "BOARD/DIR2",
       kLogFileName, kMoveSweepOldDirLine, kMoveSweepOldLog, 125},
  };
}

inline MoveSweepFixture MakeMoveSweepFixture() {
  MoveSweepFixture fixture;
  SetMoveSweepDatabase(fixture);
  for (const MoveSweepShape& shape : MoveSweepShapes()) {
    MoveSweepBatch made{shape.label, std::string(shape.maximum) == "20", fixture.base, {},
                        {},          {shape.dir2, kPackFileName}};
    made.base.SetFile(kDatabaseFileName, MoveSweepDatabase(fixture, shape.padding));
    made.base.SetFile(shape.dir1, shape.dir1_text);
    made.base.SetFile(shape.log, shape.log_text);
    made.base.SetFile("VELDAN.CFG", std::string("RANDOM=TRUE\r\nMINIMUMFILESPERDAY=2\r\n") +
                                        "MAXIMUMFILESPERDAY=" + shape.maximum +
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
