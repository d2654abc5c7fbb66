// Fuzz target: a move run over a fuzzed database. The input is a batch size, a seed byte, the
// length of veldan.dat and then the bytes of veldan.dat followed by those of veldan.msg. A
// damaged database must be refused with 204 to 207 and nothing but the log written; any other
// must lose no entry: each one waiting before is still waiting or is in its DIR file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/dir_entry.h"
#include "database/records.h"
#include "fuzz_support.h"

namespace veldan {
namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kMaxRecords = 32768;
constexpr const char* kToday = "01-03-95";

// A mark, whole or torn after its first character: a name that begins with "*".
bool IsMoved(std::string_view record) {
  return TextAt(record, kFileNameOffset, 12).rfind('*', 0) == 0;
}

// A record's fields as one text: what packing must keep, whatever lay past a text's length.
std::string Fields(std::string_view record) {
  std::string fields;
  for (const auto& [offset, capacity] : {std::pair<std::size_t, std::size_t>{kFileNameOffset, 12},
                                         {kSizeOffset, 12},
                                         {kDateOffset, 12},
                                         {kDirFileOffset, 128}}) {
    const std::string text = TextAt(record, offset, capacity);
    fields += static_cast<char>(text.size());
    fields += text;
  }
  return fields + std::string(record.substr(kMsgStartOffset, 4));
}

std::vector<std::string_view> Records(std::string_view dat) {
  std::vector<std::string_view> records;
  for (std::size_t at = 0; at + kFileRecordSize <= dat.size(); at += kFileRecordSize) {
    records.push_back(dat.substr(at, kFileRecordSize));
  }
  return records;
}

bool HoldsLineControl(const std::string& text) {
  return text.find_first_of("\r\n\x1a") != text.npos;
}

// A DIR file that is one of the program's own files: in any case, after "." and empty parts.
bool OwnFile(std::string name) {
  for (char& c : name) {
    if (c == '\\')
      c = '/';
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (!name.empty() && name[0] == '/')
    return false;
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".")
      parts.push_back(part);
    start = end + 1;
  }
  return parts.size() == 1 && (parts[0] == "veldan.dat" || parts[0] == "veldan.msg" ||
                               parts[0] == "veldan.tmp" || parts[0] == "veldan.log");
}

// The refusal a database must meet, from the rules alone: 204 for a size that is no whole
// number of records or beyond 16-bit indices; 205 for a waiting record pointing outside
// veldan.msg; 206 for one naming no DIR file or one of veldan's own; 207 for one whose texts or
// lines hold a line end or a Ctrl-Z. Any of them is right when several occur.
std::vector<int> Refusals(std::string_view dat, std::string_view msg) {
  if (dat.size() % kFileRecordSize != 0 || msg.size() % kDescriptionRecordSize != 0 ||
      dat.size() / kFileRecordSize > kMaxRecords ||
      msg.size() / kDescriptionRecordSize > kMaxRecords) {
    return {204};
  }
  const int lines = static_cast<int>(msg.size() / kDescriptionRecordSize);
  bool outside = false;
  bool nameless = false;
  bool control = false;
  for (const std::string_view record : Records(dat)) {
    if (IsMoved(record))
      continue;
    const int start = Int16At(record, kMsgStartOffset);
    const int count = Int16At(record, kMsgCountOffset);
    if (start < 0 || count < 1 || start + count > lines) {
      outside = true;
      continue;
    }
    const std::string dir = TextAt(record, kDirFileOffset, 128);
    nameless = nameless || dir.empty() || OwnFile(dir);
    for (const auto& [offset, capacity] : {std::pair<std::size_t, std::size_t>{kFileNameOffset, 12},
                                           {kSizeOffset, 12},
                                           {kDirFileOffset, 128}}) {
      control = control || HoldsLineControl(TextAt(record, offset, capacity));
    }
    for (int i = start; i < start + count; ++i) {
      control = control || HoldsLineControl(TextAt(
                               msg, static_cast<std::size_t>(i) * kDescriptionRecordSize, 50));
    }
  }
  std::vector<int> codes;
  if (outside)
    codes.push_back(205);
  if (nameless)
    codes.push_back(206);
  if (control)
    codes.push_back(207);
  return codes;
}

// The lines a waiting record's entry adds to its DIR file today.
std::string Block(std::string_view record_bytes, std::string_view msg) {
  FileRecord record;
  Decode(record_bytes.data(), &record);
  std::vector<DescriptionRecord> lines(static_cast<std::size_t>(record.MsgCount));
  for (int i = 0; i < record.MsgCount; ++i) {
    Decode(msg.data() + static_cast<std::size_t>(record.MsgStart + i) * kDescriptionRecordSize,
           &lines[static_cast<std::size_t>(i)]);
  }
  return EntryBlock(record, kToday, lines, "");
}

std::map<std::string, std::string> FilesButTheLog(const MemoryFileSystem& memory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : memory.FileNames()) {
    if (name != "veldan.log")
      files[name] = memory.File(name);
  }
  return files;
}

// Every entry waiting before is waiting still or delivered: per DIR file and block, the
// records no longer waiting are at most as many as the copies of the block in the DIR file.
void ExpectNothingLost(const FakeRun& run, std::string_view dat, std::string_view msg) {
  std::map<std::string, int> waiting_after;
  const std::string after = run.memory.File(kDatabaseFileName);
  for (const std::string_view record : Records(after)) {
    if (!IsMoved(record))
      ++waiting_after[Fields(record)];
  }
  std::map<std::pair<std::string, std::string>, int> to_deliver;
  for (const std::string_view record : Records(dat)) {
    if (IsMoved(record))
      continue;
    int& still = waiting_after[Fields(record)];
    if (still > 0) {
      --still;
      continue;
    }
    ++to_deliver[{TextAt(record, kDirFileOffset, 128), Block(record, msg)}];
  }
  for (const auto& [where, count] : to_deliver) {
    Expect(Occurrences(run.memory.File(where.first), where.second) >= count,
           "an entry is neither waiting nor in its DIR file " + where.first);
  }
}

// The log lines of moved entries: right after the 19 characters of their stamp and two
// spaces, their message starts with the quoted name.
int MovedInTheLog(const std::string& log) {
  int moved = 0;
  for (std::size_t at = log.find("  \""); at != std::string::npos; at = log.find("  \"", at + 1)) {
    if (at == 19 || (at > 19 && log[at - 20] == '\n'))
      ++moved;
  }
  return moved;
}

// After a run that ended in order: the records left are the waiting ones not moved, in order.
void ExpectPacked(const FakeRun& run, std::string_view dat, int batch) {
  const std::string after = run.memory.File(kDatabaseFileName);
  if (run.Shows("-database empty, no new files to move.") ||
      run.Shows("-maximum files per day is 0, no files moved.")) {
    Expect(after == dat, "an empty batch changed veldan.dat");
    Expect(MovedInTheLog(run.memory.File("veldan.log")) == 0, "an empty batch moved something");
    return;
  }
  int moved = -1;
  for (const std::string& line : run.LinesStarting("-total of ")) {
    if (line.find(" file(s) processed") != std::string::npos)
      moved = std::stoi(line.substr(10));
  }
  Expect(moved >= 0, "no total of the run");
  Expect(moved <= batch, "more entries moved than the batch");
  Expect(MovedInTheLog(run.memory.File("veldan.log")) == moved, "moves and log lines differ");
  Expect(!run.memory.HasFile(kPackFileName), "veldan.tmp left behind");
  const std::vector<std::string_view> left = Records(after);
  std::size_t waiting = 0;
  std::size_t kept = 0;
  for (const std::string_view record : Records(dat)) {
    if (IsMoved(record))
      continue;
    ++waiting;
    if (kept < left.size() && Fields(left[kept]) == Fields(record))
      ++kept;
  }
  Expect(kept == left.size(), "veldan.dat is not the waiting records in their order");
  Expect(left.size() + static_cast<std::size_t>(moved) == waiting,
         "the records left and the moved do not add up");
}

}  // namespace
}  // namespace veldan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veldan;
  if (size < kHeader)
    return 0;
  const int batch = data[0];
  const std::size_t dat_size = std::min<std::size_t>(data[2] | data[3] << 8, size - kHeader);
  const std::string dat(reinterpret_cast<const char*>(data) + kHeader, dat_size);
  const std::string msg(reinterpret_cast<const char*>(data) + kHeader + dat_size,
                        size - kHeader - dat_size);
  FakeRun run;
  run.clock.Set({5, 30, data[1] % 60, data[1] / 60}, {1995, 1, 3});
  run.memory.SetFile("V.CFG", "MAXIMUMFILESPERDAY=" + std::to_string(batch) + "\r\n");
  run.memory.SetFile(kDatabaseFileName, dat);
  run.memory.SetFile(kDescriptionFileName, msg);
  const std::map<std::string, std::string> before = FilesButTheLog(run.memory);
  run.Run({"/N=V.CFG"});

  const std::vector<int> refusals = Refusals(dat, msg);
  if (!refusals.empty()) {
    bool expected = false;
    for (const int code : refusals) expected = expected || run.status == code;
    Expect(expected, "a damaged database was not refused with its code");
    Expect(run.LinesStarting("-ERROR:  - (" + std::to_string(run.status) + ") ").size() == 1,
           "the refusal was not reported");
    Expect(FilesButTheLog(run.memory) == before, "a refused run wrote something");
    return 0;
  }
  // A DIR path whose directory does not exist is 3; one that holds a NUL reaches no file, 2;
  // one that names a directory (".") cannot be opened for appending, 5, as on DOS.
  bool directory_named = false;
  for (const std::string_view record : Records(dat)) {
    EntryKind kind = EntryKind::kNone;
    const std::string dir_file = TextAt(record, kDirFileOffset, 128);
    directory_named = directory_named ||
                      (!IsMoved(record) && !dir_file.empty() &&
                       run.memory.Probe(dir_file, &kind) == 0 && kind == EntryKind::kDirectory);
  }
  const bool path_stop = run.status == 3 || run.status == 2 || (run.status == 5 && directory_named);
  Expect(run.status == 0 || (path_stop && run.StoppedOnIoFailure()),
         "the run neither ended in order nor stopped on a path that does not exist or is a "
         "directory");
  Expect(run.memory.File(kDescriptionFileName) == msg, "the move run changed veldan.msg");
  Expect(run.memory.File(kDatabaseFileName).size() % kFileRecordSize == 0,
         "veldan.dat holds a torn record");
  ExpectNothingLost(run, dat, msg);
  if (run.status == 0) {
    ExpectPacked(run, dat, batch);
  } else {
    Expect(!run.memory.HasFile(kPackFileName), "veldan.tmp left by a stop before packing");
  }
  return 0;
}
