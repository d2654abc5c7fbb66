// Record codecs.
#include "database/records.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/activity_log.h"
#include "support/disk_file.h"

namespace veldan {
namespace {

// Converts records to and from their fixed byte layout, and checks whether a name leads to one of
// the program's own files. Encode and Decode must use the same offsets and capacities, or stored
// databases become unreadable. Reading clamps the length byte as an unsigned value, so 200 in a
// field of 12 gives 12 characters instead of a negative length.
template <std::size_t N>
BoundedText<N> GetText(const char* at) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(at[0]), N);
  return BoundedText<N>(std::string_view(at + 1, length));
}

}  // namespace

void Encode(const FileRecord& record, char* bytes) {
  // "README.TXT" becomes the length byte 10, its ten characters and two zero bytes.
  PutTextField<12>(record.FileName.view(), bytes + kFileNameOffset);
  PutTextField<12>(record.Size.view(), bytes + kSizeOffset);
  PutTextField<12>(record.Date.view(), bytes + kDateOffset);
  PutTextField<128>(record.DirFile.view(), bytes + kDirFileOffset);
  PutInt16Field(record.MsgStart, bytes + kMsgStartOffset);
  PutInt16Field(record.MsgCount, bytes + kMsgCountOffset);
}

void Encode(const DescriptionRecord& record, char* bytes) {
  PutTextField<50>(record.Text.view(), bytes);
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

bool IsOwnFile(FileSystem& fs, const std::string& name, FileRole role) {
  static const std::vector<std::string> kOwnFiles = {kDatabaseFileName,    kDescriptionFileName,
                                                     kPackFileName,        kLogFileName,
                                                     kNewDatabaseFileName, kNewDescriptionFileName};
  // The result is used as a position in the list; one at or past the end means that no own file
  // matched.
  return FindSameFile(fs, name, kOwnFiles, role) < kOwnFiles.size();
}

}  // namespace veldan
