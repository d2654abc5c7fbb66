// Record codecs.
#include "database/records.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/activity_log.h"
#include "support/disk_file.h"

namespace veldan {
namespace {

// Into a field already zeroed: the length byte and the characters.
template <std::size_t N>
void PutText(const BoundedText<N>& text, char* at) {
  at[0] = static_cast<char>(text.size());
  std::copy_n(text.view().data(), text.size(), at + 1);
}

template <std::size_t N>
BoundedText<N> GetText(const char* at) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(at[0]), N);
  return BoundedText<N>(std::string_view(at + 1, length));
}

void PutInt16(std::int16_t value, char* at) {
  const auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<char>(bits & 0xFFu);
  at[1] = static_cast<char>(bits >> 8);
}

// No DOS file name begins with the mark's "*": any name that does counts as moved.
bool IsMovedName(std::string_view name) {
  return !name.empty() && name.front() == DELETED_MARK.front();
}

}  // namespace

// The record is zeroed whole first (one fixed-size fill), then its fields are put in.
void Encode(const FileRecord& record, char* bytes) {
  std::fill_n(bytes, kFileRecordSize, '\0');
  PutText(record.FileName, bytes + kFileNameOffset);
  PutText(record.Size, bytes + kSizeOffset);
  PutText(record.Date, bytes + kDateOffset);
  PutText(record.DirFile, bytes + kDirFileOffset);
  PutInt16(record.MsgStart, bytes + kMsgStartOffset);
  PutInt16(record.MsgCount, bytes + kMsgCountOffset);
}

void Encode(const DescriptionRecord& record, char* bytes) {
  std::fill_n(bytes, kDescriptionRecordSize, '\0');
  PutText(record.Text, bytes);
}

void Decode(const char* bytes, FileRecord* record) {
  record->FileName = GetText<12>(bytes + kFileNameOffset);
  record->Size = GetText<12>(bytes + kSizeOffset);
  record->Date = GetText<12>(bytes + kDateOffset);
  record->DirFile = GetText<128>(bytes + kDirFileOffset);
  record->MsgStart = record_bytes::GetInt16(bytes + kMsgStartOffset);
  record->MsgCount = record_bytes::GetInt16(bytes + kMsgCountOffset);
}

void Decode(const char* bytes, DescriptionRecord* record) { record->Text = GetText<50>(bytes); }

bool IsMoved(const FileRecord& record) { return IsMovedName(record.FileName.view()); }

bool IsOwnFile(FileSystem& fs, const std::string& name, FileRole role) {
  static const std::vector<std::string> kOwnFiles = {kDatabaseFileName,    kDescriptionFileName,
                                                     kPackFileName,        kLogFileName,
                                                     kNewDatabaseFileName, kNewDescriptionFileName};
  return FindSameFile(fs, name, kOwnFiles, role) < kOwnFiles.size();
}

}  // namespace veldan
