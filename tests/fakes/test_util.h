// What the tests and the fuzz targets share: records as the bytes of veldan.dat and veldan.msg
// and back, a record as one line of text, record files made and written record by record,
// bounded texts joined, configuration numbers and warnings, DOS text files and listing lines,
// the lines the console showed, and the I/O failure stop a call raises. Nothing here depends
// on the test framework.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/cdrom_configuration.h"
#include "database/record_file.h"
#include "database/records.h"
#include "fakes/captured_console.h"
#include "fakes/memory_file_system.h"
#include "support/bounded_text.h"
#include "support/io_failure.h"

namespace veldan {

// --- Whole runs --------------------------------------------------------------------------------

// What one run of the program answered and showed.
struct ProgramRun {
  int status = 0;
  CapturedConsole console;
};

// One run of the program with `args` on `fs`, under a frozen clock, its console captured.
ProgramRun RunOn(FileSystem& fs, const std::vector<std::string>& args);

// --- Record bytes ------------------------------------------------------------------------------

// The bytes of one record as the program writes them.
// A record with every field in use; its bytes are the golden FileRecord of records_test.cpp.
FileRecord SampleFileRecord();

// A FileRecord of these fields.
FileRecord MakeFileRecord(std::string_view name, std::string_view size, std::string_view date,
                          std::string_view dir_file, std::int16_t msg_start = 0,
                          std::int16_t msg_count = 0);

std::string RecordBytes(const FileRecord& record);
std::string RecordBytes(const DescriptionRecord& record);
// veldan.dat holding `records`, and veldan.msg holding `lines`, in order.
std::string DatabaseBytes(const std::vector<FileRecord>& records);
std::string DescriptionBytes(const std::vector<std::string>& lines);

// The whole records of veldan.dat bytes; a torn record at the end is left out.
std::vector<FileRecord> RecordsIn(std::string_view database_bytes);
// The texts of the whole lines of veldan.msg bytes; a torn line at the end is left out.
std::vector<std::string> DescriptionsIn(std::string_view description_bytes);
// The same of veldan.dat and veldan.msg in `fs` (empty when a file is missing).
std::vector<FileRecord> RecordsIn(const MemoryFileSystem& fs);
std::vector<std::string> DescriptionsIn(const MemoryFileSystem& fs);
// Every file of `fs` with its content.
std::map<std::string, std::string> FilesOf(const MemoryFileSystem& fs);

// "FileName|Size|Date|DirFile|MsgStart|MsgCount": one field after the other, so that a
// mismatch reads plainly.
std::string Summary(const FileRecord& record);
std::vector<std::string> Summaries(const std::vector<FileRecord>& records);

// --- Record files ------------------------------------------------------------------------------

// Makes `name` new and empty as a record file, replacing an existing file.
template <typename Record>
RecordFile<Record> CreateRecordFile(FileSystem& fs, const std::string& name, FileRole role) {
  fs.Remove(name);  // a missing file is no failure here
  return RecordFile<Record>::CreateNew(fs, name, role);
}

// Replaces record `index` of `file`, or adds one when `index` equals its Count(); any other
// index is the write failure 101 of WritePart.
template <typename Record>
void WriteRecord(RecordFile<Record>& file, std::int32_t index, const Record& record) {
  if (index == file.Count()) {
    file.AppendWith([&record](char* bytes) { Encode(record, bytes); });
    return;
  }
  std::array<char, RecordFile<Record>::kRecordSize> bytes{};
  Encode(record, bytes.data());
  file.WritePart(index, 0, std::string_view(bytes.data(), bytes.size()));
}

// --- Bounded texts -----------------------------------------------------------------------------

// Concatenation, truncated to 255 characters.
template <std::size_t N>
Line operator+(const BoundedText<N>& a, std::string_view b) {
  std::string joined(a.view());
  joined.append(b);
  return Line(joined);
}
template <std::size_t N, std::size_t M>
Line operator+(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a + b.view();
}

// --- Configuration values ----------------------------------------------------------------------

// The value ReadNumber reads from `text`, however it was read.
std::int16_t ParseNumber(std::string_view text);

// The warning ReadCdromLine gives for line `number` of the CD-ROM configuration, if any.
inline std::optional<std::string> FileLineWarning(std::string_view config_name, int number,
                                                  const Line& line) {
  return ReadCdromLine(config_name, number, line).warning;
}

// --- Text files and the console ----------------------------------------------------------------

// How many times `part` stands in `text`, overlapping ones counted.
int Occurrences(std::string_view text, std::string_view part);

// A DOS text file of `lines`, each ended by CR LF.
std::string DosText(const std::vector<std::string>& lines);

// The date the listing lines below carry unless told otherwise.
inline constexpr std::string_view kListingDay = "01-15-95";
// A listing line in DIR layout: the name in columns 1 to 13, the size right-aligned in 14 to
// 21, the date in 24 to 31 and the description from column 34.
std::string EntryLine(std::string_view name, std::string_view size, std::string_view description,
                      std::string_view date = kListingDay);
// A continuation line whose text starts in column 32.
std::string Continuation(std::string_view text);

// The first two lines of a log the program creates.
inline const std::string kNewLogHeader =
    "NEW VELDAN LOG CREATED.\r\n" + std::string(78, '*') + "\r\n";

// Whether the console showed `line` as one whole line.
bool Shows(const CapturedConsole& console, std::string_view line);
// The lines the console showed that start with `prefix`, in order.
std::vector<std::string> LinesStarting(const CapturedConsole& console, std::string_view prefix);

// --- The I/O failure stop ----------------------------------------------------------------------

// Calls `body` and answers the IoFailure it throws. When it throws none, FailureOf throws a
// std::logic_error "no I/O failure stop", which fails the test that called it.
template <typename Body>
IoFailure FailureOf(Body body) {
  try {
    body();
  } catch (const IoFailure& failure) {
    return failure;
  }
  throw std::logic_error("no I/O failure stop");
}

}  // namespace veldan
