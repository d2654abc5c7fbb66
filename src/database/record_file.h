// A file of fixed-size records with no header: record i starts at byte i * record size. Every
// operation goes through the checked file layer, so a refused one is the I/O failure stop.
// Records added at the end are collected and handed to the file system in blocks; they reach
// the file at the latest on Sync or Close (a file dropped without Close loses them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/records.h"
#include "support/disk_file.h"

namespace veldan {

// Records added at the end are handed to the file system in whole blocks of this many bytes of
// the file (a record may be cut at a block's end), the rest on Flush, Sync or Close.
inline constexpr std::size_t kAddedBlockBytes = std::size_t{64} * 1024;

enum class RecordAccess { kReadOnly, kReadWrite };

template <typename Record>
class RecordFile {
 public:
  static constexpr std::size_t kRecordSize = RecordSize<Record>::value;

  // Makes `name` new and empty; an existing file is a failure.
  static RecordFile CreateNew(FileSystem& fs, const std::string& name, FileRole role);
  // Opens an existing file; a missing one is failure 2.
  static RecordFile Open(FileSystem& fs, const std::string& name, FileRole role,
                         RecordAccess access);

  // The number of whole records.
  std::int32_t Count() const { return count_; }
  // Bytes past the last whole record (a damaged file); 0 normally.
  std::uint64_t StrayBytes() const { return stray_bytes_; }

  // Record `index` (0 to Count() - 1); beyond the end is a read error (100).
  Record Read(std::int32_t index);
  // The bytes of records `first` onward, undecoded, as many whole records as one read-ahead
  // holds (at least one), for passes from first to last that take a run of records at a time;
  // valid until the next call on this file.
  std::string_view ReadRun(std::int32_t first);
  // Adds the records of `source` that `keep` accepts (given a record's bytes) at the end, in
  // their order and unchanged, read from the source straight into the records collected here;
  // returns the number left out. `source` is read from its first record to its last.
  std::int32_t AppendKeptRecordsOf(RecordFile& source, bool (*keep)(const char* bytes));
  // Adds a record at the end whose kRecordSize bytes `encode(char* bytes)` puts in, every one of
  // them, straight into the records collected here: for a writer that encodes field by field
  // (PutTextField), or copies a record's bytes it keeps and changes a few fields of from one
  // record to the next.
  template <typename Encoder>
  void AppendWith(const Encoder& encode) {
    encode(AddedRoom(kRecordSize));
    added_size_ += kRecordSize;
    ++count_;
    HandOnWholeBlocks();
  }
  // Overwrites `bytes` at `offset` within record `index` (0 to Count() - 1) and leaves the rest
  // of the record as it is.
  void WritePart(std::int32_t index, std::size_t offset, std::string_view bytes);
  // Hands the records collected for the end of the file to the file system.
  void Flush();
  void Sync();
  void Close();
  DiskFile& file() { return file_; }

 private:
  explicit RecordFile(DiskFile file);
  // The bytes of record `index`, undecoded; valid until the next call on this file.
  std::string_view ReadBytes(std::int32_t index);
  // Hands on the collected records up to the last whole block of the file, when there is one.
  void HandOnWholeBlocks();
  // Room for `size` more bytes after the collected records, where they are to be put.
  char* AddedRoom(std::size_t size);
  // Reads records `first` onward, at most `most` of them, into the window.
  void LoadWindow(std::int32_t first, std::int32_t most);

  DiskFile file_;
  std::int32_t count_ = 0;           // records in the file plus those still collected
  std::uint64_t written_bytes_ = 0;  // bytes the file system has
  std::uint64_t stray_bytes_ = 0;
  // Records collected for the end of the file: the first added_size_ bytes of added_, which
  // only grows, so that its bytes are set once, by the records put there.
  std::vector<char> added_;
  std::size_t added_size_ = 0;
  // A window of records read ahead for passes from first to last; a read out of that order
  // reads its record alone.
  std::int32_t window_first_ = 0;
  std::int32_t window_count_ = 0;
  std::string window_;
};

using FileDatabase = RecordFile<FileRecord>;
using DescriptionStore = RecordFile<DescriptionRecord>;

// The size of the pieces of a file that a power cut keeps or loses whole.
inline constexpr std::uint64_t kSectorSize = 512;

// Marks record `index` moved and syncs the file database. Only the FileName's length byte and
// DELETED_MARK are written (6 bytes), so that neither a process killed in the middle (pages
// reach the file in order) nor a power cut that keeps any set of sectors leaves a name that
// reads as waiting: records start at multiples of 4, so the length byte and the first "*"
// share a sector, and where the 6 bytes cross into the next sector the "*" is written and
// synced alone first.
void MarkMoved(FileDatabase& database, std::int32_t index);

// The number of entries in the file database: its record count. Every report, the move run's
// ceiling and its draw use it.
inline std::int32_t LiveCount(const FileDatabase& database) { return database.Count(); }

}  // namespace veldan
