// The record layouts of the database files, encoded field by field at fixed offsets. Texts take
// a length byte plus their full capacity (bytes past the length are written as zero), integers
// are 16-bit little-endian. A length byte above a field's capacity reads as the capacity.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/bounded_text.h"
#include "support/file_system.h"
#include "support/io_failure.h"

namespace veldan {

// The FileName a mark gives a record whose entry has been moved. Any FileName that begins with
// "*" counts as moved (no DOS file name holds one), so that a mark torn after its first
// character can never read as a waiting entry under another name.
inline constexpr std::string_view DELETED_MARK = "*DEL*";

// Record indices and MsgCount are 16-bit signed in the file: either file holds at most this
// many records that can be pointed to.
inline constexpr std::int32_t kMaxRecords = 32768;

inline constexpr const char* kDatabaseFileName = "veldan.dat";
inline constexpr const char* kDescriptionFileName = "veldan.msg";
inline constexpr const char* kPackFileName = "veldan.tmp";
// The build writes the new database under these names and puts them in place at its end.
inline constexpr const char* kNewDatabaseFileName = "veldan.dat.new";
inline constexpr const char* kNewDescriptionFileName = "veldan.msg.new";

struct FileRecord {
  BoundedText<12> FileName;
  BoundedText<12> Size;       // the listed size, commas removed
  BoundedText<12> Date;       // the build day, MM-DD-YY; never read back
  BoundedText<128> DirFile;   // the DIR file that is to receive the entry
  std::int16_t MsgStart = 0;  // first description line in veldan.msg
  std::int16_t MsgCount = 1;  // number of description lines, at least 1
};

struct DescriptionRecord {
  BoundedText<50> Text;
};

// FileRecord: 172 bytes.
//   0  13  FileName   length byte + 12
//  13  13  Size       length byte + 12
//  26  13  Date       length byte + 12
//  39 129  DirFile    length byte + 128
// 168   2  MsgStart   int16 little-endian
// 170   2  MsgCount   int16 little-endian
inline constexpr std::size_t kFileNameOffset = 0;
inline constexpr std::size_t kSizeOffset = 13;
inline constexpr std::size_t kDateOffset = 26;
inline constexpr std::size_t kDirFileOffset = 39;
inline constexpr std::size_t kMsgStartOffset = 168;
inline constexpr std::size_t kMsgCountOffset = 170;
inline constexpr std::size_t kFileRecordSize = 172;

// DescriptionRecord: 51 bytes.
//   0  51  Text       length byte + 50
inline constexpr std::size_t kDescriptionRecordSize = 51;

static_assert(kMsgCountOffset + 2 == kFileRecordSize, "FileRecord is 172 bytes");
static_assert(1 + BoundedText<50>::kCapacity == kDescriptionRecordSize,
              "DescriptionRecord is 51 bytes");

using FileRecordBytes = std::array<char, kFileRecordSize>;
using DescriptionRecordBytes = std::array<char, kDescriptionRecordSize>;

void Encode(const FileRecord& record, char* bytes);
void Encode(const DescriptionRecord& record, char* bytes);

// One field at a time, for a writer that keeps a record's bytes and changes only some of its
// fields from one record to the next: the text field of capacity N at `field` (a length byte,
// then what fits of `text`, the rest zero), and a 16-bit integer field.
template <std::size_t N>
void PutTextField(std::string_view text, char* field);
void PutInt16Field(std::int16_t value, char* field);
void Decode(const char* bytes, FileRecord* record);
void Decode(const char* bytes, DescriptionRecord* record);

// The one rule of what is moved: no DOS file name begins with the mark's "*", so any name that
// does counts as moved, whether it is the whole mark or not.
inline bool IsMovedName(std::string_view name) {
  return !name.empty() && name.front() == DELETED_MARK.front();
}
// The record's entry has been moved: its FileName begins with "*".
inline bool IsMoved(const FileRecord& record) { return IsMovedName(record.FileName.view()); }

// The fields of a FileRecord read in place from its bytes, for passes that only look: texts as
// views into the bytes (a length byte above a field's capacity reads as the capacity).
struct FileRecordFields {
  std::string_view FileName;
  std::string_view Size;
  std::string_view DirFile;
  std::int16_t MsgStart;
  std::int16_t MsgCount;
  bool moved;  // FileName begins with "*"
};
inline FileRecordFields FieldsOf(const char* bytes);
// The text of a DescriptionRecord, in place.
inline std::string_view DescriptionTextOf(const char* bytes);

// Whether `name` reaches one of the program's own files of the current directory (veldan.dat,
// veldan.msg, veldan.tmp, veldan.log and the build's two new files) by any route: letter case,
// "." and ".." parts, an absolute path, a symbolic link. A DIR file that is one of them would
// take entries into the database or the log. A failing lookup is the I/O failure stop.
bool IsOwnFile(FileSystem& fs, const std::string& name, FileRole role);

namespace record_bytes {

// A text field in place: its characters after the length byte.
inline std::string_view TextAt(const char* at, std::size_t capacity) {
  const std::size_t length = static_cast<unsigned char>(at[0]);
  return {at + 1, length < capacity ? length : capacity};
}

inline std::int16_t GetInt16(const char* at) {
  const auto bits = static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                               static_cast<unsigned char>(at[1]) << 8);
  return static_cast<std::int16_t>(bits >= 0x8000u ? static_cast<int>(bits) - 0x10000 : bits);
}

}  // namespace record_bytes

// In the header, so that the zeroing of a field of known size is done in place.
template <std::size_t N>
void PutTextField(std::string_view text, char* field) {
  const std::size_t length = text.size() < N ? text.size() : N;
  std::fill_n(field, N + 1, '\0');
  field[0] = static_cast<char>(length);
  std::copy_n(text.data(), length, field + 1);
}

inline void PutInt16Field(std::int16_t value, char* field) {
  const auto bits = static_cast<std::uint16_t>(value);
  field[0] = static_cast<char>(bits & 0xFFu);
  field[1] = static_cast<char>(bits >> 8);
}

// In the header, so that passes over every record read only the fields they use.
inline FileRecordFields FieldsOf(const char* bytes) {
  const std::string_view name = record_bytes::TextAt(bytes + kFileNameOffset, 12);
  return {name,
          record_bytes::TextAt(bytes + kSizeOffset, 12),
          record_bytes::TextAt(bytes + kDirFileOffset, 128),
          record_bytes::GetInt16(bytes + kMsgStartOffset),
          record_bytes::GetInt16(bytes + kMsgCountOffset),
          IsMovedName(name)};
}

inline std::string_view DescriptionTextOf(const char* bytes) {
  return record_bytes::TextAt(bytes, 50);
}

template <typename Record>
struct RecordSize;
template <>
struct RecordSize<FileRecord> {
  static constexpr std::size_t value = kFileRecordSize;
};
template <>
struct RecordSize<DescriptionRecord> {
  static constexpr std::size_t value = kDescriptionRecordSize;
};

}  // namespace veldan
