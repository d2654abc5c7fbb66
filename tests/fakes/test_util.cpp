// The shared test helpers.
#include "fakes/test_util.h"

#include <algorithm>

#include "driver/configuration.h"
#include "driver/program.h"
#include "fakes/frozen_clock.h"

namespace veldan {

// Runs the program against test doubles and converts between records, their stored bytes and
// readable text, so that tests can set up files and check results. In one direction records pass
// through Encode into fixed-size blocks that are joined end to end. In the other, the byte strings
// are cut at the same record sizes and passed through Decode. The overloads taking a file system
// fetch the named file and hand its bytes to the string overloads. The functions share no state,
// so they can be called in any order.
ProgramRun RunOn(FileSystem& fs, const std::vector<std::string>& args) {
  FrozenClock clock;
  ProgramRun run;
  // The console belongs to the returned run, so what it captured outlives the clock and the
  // platform, which end with this call.
  Platform platform{fs, clock, run.console};
  run.status = RunProgram(platform, args);
  return run;
}

FileRecord SampleFileRecord() {
  FileRecord record;
  record.FileName = "STARLANE.ZIP";
  record.Size = "123456";
  record.Date = "01-03-95";
  record.DirFile = "C:\\PCB\\DIR1";
  // 300 is 256 + 44 and so fills both bytes of the 16-bit field; bytes written in the wrong order
  // would show.
  record.MsgStart = 300;
  record.MsgCount = 3;
  return record;
}

int Occurrences(std::string_view text, std::string_view part) {
  int count = 0;
  // The search resumes one character after the last match, not after its end: "aa" is found twice
  // in "aaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::int16_t ParseNumber(std::string_view text) {
  std::int16_t value = 0;
  ReadNumber(text, &value);
  return value;
}

FileRecord MakeFileRecord(std::string_view name, std::string_view size, std::string_view date,
                          std::string_view dir_file, std::int16_t msg_start,
                          std::int16_t msg_count) {
  FileRecord record;
  record.FileName = name;
  record.Size = size;
  record.Date = date;
  record.DirFile = dir_file;
  record.MsgStart = msg_start;
  record.MsgCount = msg_count;
  return record;
}

std::string RecordBytes(const FileRecord& record) {
  FileRecordBytes bytes{};
  Encode(record, bytes.data());
  // The explicit length keeps zero bytes inside the record, where a plain C string would end at
  // the first one.
  return std::string(bytes.data(), bytes.size());
}

std::string RecordBytes(const DescriptionRecord& record) {
  DescriptionRecordBytes bytes{};
  Encode(record, bytes.data());
  return std::string(bytes.data(), bytes.size());
}

std::string DatabaseBytes(const std::vector<FileRecord>& records) {
  std::string bytes;
  for (const FileRecord& record : records) bytes += RecordBytes(record);
  return bytes;
}

std::string DescriptionBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += RecordBytes(DescriptionRecord{line});
  return bytes;
}

std::vector<FileRecord> RecordsIn(std::string_view database_bytes) {
  // Integer division drops a partial record at the end, so the loop never decodes past the data.
  std::vector<FileRecord> records(database_bytes.size() / kFileRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Decode(database_bytes.data() + i * kFileRecordSize, &records[i]);
  }
  return records;
}

std::vector<std::string> DescriptionsIn(std::string_view description_bytes) {
  std::vector<std::string> texts;
  for (std::size_t at = 0; at + kDescriptionRecordSize <= description_bytes.size();
       at += kDescriptionRecordSize) {
    DescriptionRecord record;
    Decode(description_bytes.data() + at, &record);
    texts.push_back(record.Text.str());
  }
  return texts;
}

std::vector<FileRecord> RecordsIn(const MemoryFileSystem& fs) {
  return RecordsIn(fs.File(kDatabaseFileName));
}

std::vector<std::string> DescriptionsIn(const MemoryFileSystem& fs) {
  return DescriptionsIn(fs.File(kDescriptionFileName));
}

// The map orders files by name, so two snapshots compare equal whatever order FileNames lists them
// in.
std::map<std::string, std::string> FilesOf(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.FileNames()) files[name] = fs.File(name);
  return files;
}

std::string Summary(const FileRecord& record) {
  return record.FileName.str() + "|" + record.Size.str() + "|" + record.Date.str() + "|" +
         record.DirFile.str() + "|" + std::to_string(record.MsgStart) + "|" +
         std::to_string(record.MsgCount);
}

std::vector<std::string> Summaries(const std::vector<FileRecord>& records) {
  std::vector<std::string> summaries;
  summaries.reserve(records.size());
  for (const FileRecord& record : records) summaries.push_back(Summary(record));
  return summaries;
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string EntryLine(std::string_view name, std::string_view size, std::string_view description,
                      std::string_view date) {
  std::string line(name);
  // The sizes are unsigned, so without this check a name longer than 13 would wrap the subtraction
  // to a huge count. Such a name is kept whole and shifts the later columns right.
  if (line.size() < 13)
    line.append(13 - line.size(), ' ');
  // The padding goes before the size to align it right: "1000" gets four spaces and ends in column
  // 21.
  if (size.size() < 8)
    line.append(8 - size.size(), ' ');
  return line.append(size).append("  ").append(date).append("  ").append(description);
}

std::string Continuation(std::string_view text) { return std::string(31, ' ').append(text); }

bool Shows(const CapturedConsole& console, std::string_view line) {
  const std::vector<std::string> lines = console.Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> LinesStarting(const CapturedConsole& console, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : console.Lines()) {
    // compare clamps to the line's length, so a line shorter than the prefix simply does not
    // match.
    if (line.compare(0, prefix.size(), prefix) == 0)
      found.push_back(line);
  }
  return found;
}

}  // namespace veldan
