// Fuzz target: the input is a listing, built into a database with /I through the whole program.
// The build must end in order and store exactly what a reference reading of the listing's lines
// says; then a move run over the database it built must accept it and move a full batch (less
// only when entries listed under a name that begins with "*", which reads as moved, take up the
// draws).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/records.h"
#include "fuzz_support.h"

namespace veldan {
namespace {

constexpr std::size_t kMaxLines = 32768;
constexpr int kDefaultBatch = 10;

struct Expected {
  std::vector<std::string> records;  // "name|size|MsgStart|MsgCount"
  std::vector<std::string> store;
  std::size_t marked = 0;  // records whose name begins with "*"
};

// The records and description lines the listing must give, line by line.
Expected Reference(const std::vector<std::string>& lines) {
  Expected expected;
  std::vector<int> counts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() >= 26 && line[25] == '-') {
      std::string size;
      for (const char c : Part(line, 13, 8)) {
        if (c != ',')
          size += c;
      }
      const std::string name = TrimSpaces(Part(line, 0, 13)).substr(0, 12);
      if (name.rfind('*', 0) == 0)
        ++expected.marked;
      expected.records.push_back(name + "|" + TrimSpaces(size) + "|" + std::to_string(i));
      counts.push_back(1);
      expected.store.push_back(TrimSpaces(Part(line, 31, 255)).substr(0, 50));
    } else {
      if (!counts.empty())
        ++counts.back();
      expected.store.push_back(Part(line, 31, 255).substr(0, 50));
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    expected.records[i] += "|" + std::to_string(counts[i]);
  }
  return expected;
}

// What the build wrote, read from the bytes.
Expected Stored(const MemoryFileSystem& memory) {
  Expected stored;
  const std::string dat = memory.File(kDatabaseFileName);
  const std::string msg = memory.File(kDescriptionFileName);
  Expect(dat.size() % kFileRecordSize == 0, "veldan.dat holds a torn record");
  Expect(msg.size() % kDescriptionRecordSize == 0, "veldan.msg holds a torn line");
  for (std::size_t at = 0; at < dat.size(); at += kFileRecordSize) {
    const std::string_view record(dat.data() + at, kFileRecordSize);
    Expect(TextAt(record, kDirFileOffset, 128) == "DIR1", "a record lost its DIR file");
    Expect(TextAt(record, kDateOffset, 12) == "01-03-95", "a record is not stamped today");
    stored.records.push_back(TextAt(record, kFileNameOffset, 12) + "|" +
                             TextAt(record, kSizeOffset, 12) + "|" +
                             std::to_string(Int16At(record, kMsgStartOffset)) + "|" +
                             std::to_string(Int16At(record, kMsgCountOffset)));
  }
  const std::string_view lines = msg;
  for (std::size_t at = 0; at < lines.size(); at += kDescriptionRecordSize) {
    stored.store.push_back(TextAt(lines.substr(at), 0, 50));
  }
  return stored;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A move run over the database just built: nothing in it may count as damage. An entry listed
// under a name that begins with "*" reads as moved, so it is never drawn and packing drops it.
void MoveWhatWasBuilt(FakeRun& run, const Expected& built) {
  const std::string msg = run.memory.File(kDescriptionFileName);
  const std::size_t marked = built.marked;
  const std::size_t records = built.records.size();
  Expect(run.Run({"/N=V.CFG"}) == 0, "the move run refused what the build wrote");
  const int batch = static_cast<int>(std::min<std::size_t>(records, kDefaultBatch));
  if (batch == 0) {
    Expect(run.Shows("-database empty, no new files to move."), "no empty-database line");
    return;
  }
  int moved = -1;
  for (const std::string& line : run.LinesStarting("-total of ")) {
    if (line.find(" file(s) processed") != std::string::npos)
      moved = std::stoi(line.substr(10));
  }
  // Draws that land on marked records may end the batch early, but only then.
  Expect(moved == batch || (marked > 0 && moved >= 0 && moved < batch),
         "the batch was not moved whole");
  Expect(static_cast<std::size_t>(moved) <= records - marked, "a marked entry was moved");
  Expect(Count(run.memory.File("veldan.log"), "\" moved to DIR1") == moved,
         "moves and log lines differ");
  Expect(run.memory.File(kDatabaseFileName).size() ==
             (records - marked - static_cast<std::size_t>(moved)) * kFileRecordSize,
         "packing left the wrong number of records");
  Expect(run.memory.File(kDescriptionFileName) == msg, "the move run changed veldan.msg");
}

}  // namespace
}  // namespace veldan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veldan;
  const std::string listing(reinterpret_cast<const char*>(data), size);
  FakeRun run;
  run.memory.SetFile("V.CFG", "");
  run.memory.SetFile("CD.CFG", "FILE=A.LST,DIR1\r\n");
  run.memory.SetFile("A.LST", listing);
  run.Run({"/I", "/N=V.CFG", "/C=CD.CFG"});

  const std::vector<std::string> lines = DosLines(listing);
  if (lines.size() >= kMaxLines) {
    // Only a line beyond the store's last index must be refused; a store that is just full
    // holds a database only when one of its lines is an entry line.
    const int full_status = Reference(lines).records.empty() ? 211 : 0;
    Expect(run.status == 203 || (lines.size() == kMaxLines && run.status == full_status),
           "a full description store was not reported");
    return 0;
  }
  const Expected expected = Reference(lines);
  if (expected.records.empty()) {
    // A build without entries replaces nothing.
    Expect(run.status == 211, "a build without entries was not refused with 211");
    Expect(!run.memory.HasFile(kDatabaseFileName) && !run.memory.HasFile(kDescriptionFileName) &&
               !run.memory.HasFile(kNewDatabaseFileName) &&
               !run.memory.HasFile(kNewDescriptionFileName),
           "a build without entries left database files");
    return 0;
  }
  Expect(run.status == 0, "the build did not end in order");
  Expect(run.console.Diagnostics().empty(), "the build wrote a diagnostic but warnings");
  const Expected stored = Stored(run.memory);
  Expect(stored.store == expected.store, "veldan.msg differs from the listing's lines");
  Expect(stored.records == expected.records, "veldan.dat differs from the listing's entries");
  Expect(
      run.Shows("-total files inserted into database " + std::to_string(expected.records.size())),
      "wrong total");
  MoveWhatWasBuilt(run, expected);
  return 0;
}
