// Record files.
#include "database/record_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace veldan {
namespace {

// Keeps a file of equal-sized records behind two buffers: added records collect in added_ and go
// out in blocks, while reads are served from window_. Reads and WritePart flush first, because
// they address records by file offset and a collected record is not there yet. count_ covers both
// written and collected records, so an index is valid as soon as its record is added. MarkMoved
// builds on WritePart and Sync to change a name in place.
constexpr std::int32_t kWindowRecords = 256;

}  // namespace

template <typename Record>
RecordFile<Record>::RecordFile(DiskFile file) : file_(std::move(file)) {
  const std::uint64_t size = file_.Size();
  // Only whole records count: a file of 400 bytes with records of 172 gives count_ 2,
  // written_bytes_ 344 and stray_bytes_ 56.
  count_ = static_cast<std::int32_t>(std::min<std::uint64_t>(size / kRecordSize, INT32_MAX));
  written_bytes_ = static_cast<std::uint64_t>(count_) * kRecordSize;
  stray_bytes_ = size % kRecordSize;
}

template <typename Record>
RecordFile<Record> RecordFile<Record>::CreateNew(FileSystem& fs, const std::string& name,
                                                 FileRole role) {
  return RecordFile(DiskFile(fs, name, role, OpenMode::kCreateNew));
}

template <typename Record>
RecordFile<Record> RecordFile<Record>::Open(FileSystem& fs, const std::string& name, FileRole role,
                                            RecordAccess access) {
  const OpenMode mode = access == RecordAccess::kReadOnly ? OpenMode::kRead : OpenMode::kReadWrite;
  return RecordFile(DiskFile(fs, name, role, mode));
}

template <typename Record>
void RecordFile<Record>::Flush() {
  if (added_size_ == 0)
    return;
  file_.WriteAt(written_bytes_, std::string_view(added_.data(), added_size_));
  written_bytes_ += added_size_;
  added_size_ = 0;
}

template <typename Record>
void RecordFile<Record>::HandOnWholeBlocks() {
  if (added_size_ < kAddedBlockBytes)
    return;
  // Up to a block boundary of the file, so that the writes stay aligned to the blocks.
  const std::uint64_t end = (written_bytes_ + added_size_) / kAddedBlockBytes * kAddedBlockBytes;
  // Never zero, since at least one full block is collected here. With 1000 bytes written and 65600
  // collected, end is 65536, so 64536 bytes go out and 1064 move to the front.
  const auto length = static_cast<std::size_t>(end - written_bytes_);
  file_.WriteAt(written_bytes_, std::string_view(added_.data(), length));
  written_bytes_ = end;
  added_size_ -= length;
  std::memmove(added_.data(), added_.data() + length, added_size_);
}

template <typename Record>
char* RecordFile<Record>::AddedRoom(std::size_t size) {
  // Growing may move the buffer, so an earlier pointer from here is void. The caller raises
  // added_size_ itself once the bytes are in place.
  if (added_.size() < added_size_ + size)
    added_.resize(std::max(added_size_ + size, 2 * added_.size()));
  return added_.data() + added_size_;
}

template <typename Record>
std::string_view RecordFile<Record>::ReadBytes(std::int32_t index) {
  if (index < 0 || index >= count_) {
    ThrowIoFailure(kDiskReadError, file_.role(), Operation::kRead, file_.name());
  }
  Flush();
  if (index < window_first_ || index >= window_first_ + window_count_) {
    // The first read, or one just past the window, counts as a pass and loads 256 records. After a
    // lone read of record 500, reading 501 starts reading ahead again.
    const bool in_order = window_count_ == 0 || index == window_first_ + window_count_;
    LoadWindow(index, in_order ? kWindowRecords : 1);
  }
  return std::string_view{window_}.substr(
      static_cast<std::size_t>(index - window_first_) * kRecordSize, kRecordSize);
}

template <typename Record>
std::string_view RecordFile<Record>::ReadRun(std::int32_t first) {
  if (first < 0 || first >= count_) {
    ThrowIoFailure(kDiskReadError, file_.role(), Operation::kRead, file_.name());
  }
  Flush();
  // A start inside the window gets only what remains of it, perhaps a single record, so a caller
  // must advance by the length returned.
  if (first < window_first_ || first >= window_first_ + window_count_) {
    LoadWindow(first, kWindowRecords);
  }
  return std::string_view{window_}.substr(static_cast<std::size_t>(first - window_first_) *
                                          kRecordSize);
}

template <typename Record>
void RecordFile<Record>::LoadWindow(std::int32_t first, std::int32_t most) {
  const std::int32_t count = std::min(most, count_ - first);
  window_.resize(static_cast<std::size_t>(count) * kRecordSize);
  file_.ReadExactly(static_cast<std::uint64_t>(first) * kRecordSize, window_.data(),
                    window_.size());
  window_first_ = first;
  window_count_ = count;
}

template <typename Record>
Record RecordFile<Record>::Read(std::int32_t index) {
  Record record;
  Decode(ReadBytes(index).data(), &record);
  return record;
}

template <typename Record>
std::int32_t RecordFile<Record>::AppendKeptRecordsOf(RecordFile& source,
                                                     bool (*keep)(const char* bytes)) {
  // The loop reads the source's file directly, past its window, so its collected records must be
  // in the file first.
  source.Flush();
  std::int32_t left_out = 0;
  for (std::int32_t next = 0; next < source.count_;) {
    // Enough records to fill the collected ones up to the next block of this file.
    const std::uint64_t room = kAddedBlockBytes - (written_bytes_ + added_size_) % kAddedBlockBytes;
    // Rounded up so that the block is filled: from an empty file, 65536 / 172 gives 382 records,
    // or 65704 bytes. If all are kept, one block goes out and 168 bytes stay.
    const auto count = static_cast<std::int32_t>(std::min<std::uint64_t>(
        (room + kRecordSize - 1) / kRecordSize, static_cast<std::uint64_t>(source.count_ - next)));
    const std::size_t size = static_cast<std::size_t>(count) * kRecordSize;
    char* const first = AddedRoom(size);
    source.file_.ReadExactly(static_cast<std::uint64_t>(next) * kRecordSize, first, size);
    char* kept_end = first;
    for (const char* record = first; record != first + size; record += kRecordSize) {
      if (!keep(record)) {
        ++left_out;
        continue;
      }
      // Closes the gaps left by dropped records. Until the first drop both pointers are equal and
      // nothing is copied; afterwards they are at least one record apart, so the ranges never
      // overlap.
      if (kept_end != record)
        std::memmove(kept_end, record, kRecordSize);
      kept_end += kRecordSize;
    }
    const auto kept = static_cast<std::size_t>(kept_end - first);
    // Counted only after the read and the filtering, so a failing read adds no records.
    added_size_ += kept;
    count_ += static_cast<std::int32_t>(kept / kRecordSize);
    next += count;
    HandOnWholeBlocks();
  }
  return left_out;
}

template <typename Record>
void RecordFile<Record>::WritePart(std::int32_t index, std::size_t offset, std::string_view bytes) {
  if (index < 0 || index >= count_ || offset + bytes.size() > kRecordSize) {
    ThrowIoFailure(kDiskWriteError, file_.role(), Operation::kWrite, file_.name());
  }
  // Otherwise a record still collected would be written out later with its old bytes, over this
  // change.
  Flush();
  file_.WriteAt(static_cast<std::uint64_t>(index) * kRecordSize + offset, bytes);
  // Keeps the window equal to the file, so a later read from it sees the new bytes.
  if (index >= window_first_ && index < window_first_ + window_count_) {
    std::copy(bytes.begin(), bytes.end(),
              window_.begin() +
                  static_cast<std::ptrdiff_t>(
                      static_cast<std::size_t>(index - window_first_) * kRecordSize + offset));
  }
}

template <typename Record>
void RecordFile<Record>::Sync() {
  Flush();
  file_.Sync();
}

template <typename Record>
void RecordFile<Record>::Close() {
  Flush();
  file_.Close();
}

// The member definitions are in this source file, so another record type needs its own line here
// to link.
template class RecordFile<FileRecord>;
template class RecordFile<DescriptionRecord>;

void MarkMoved(FileDatabase& database, std::int32_t index) {
  const std::string mark = static_cast<char>(DELETED_MARK.size()) + std::string(DELETED_MARK);
  const std::uint64_t start = static_cast<std::uint64_t>(index) * kFileRecordSize + kFileNameOffset;
  // Record 125 starts at byte 21500, which is 508 into its sector: the length byte and "*DE" fit
  // there, "L*" falls into the next.
  if (start / kSectorSize != (start + mark.size() - 1) / kSectorSize) {
    // The old length byte stays for now; with a name that is not empty, the "*" alone already
    // makes the record read as moved.
    database.WritePart(index, kFileNameOffset + 1, mark.substr(1, 1));
    database.Sync();
  }
  database.WritePart(index, kFileNameOffset, mark);
  database.Sync();
}

}  // namespace veldan
