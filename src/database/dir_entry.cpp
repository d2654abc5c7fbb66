// DIR entry layout.
#include "database/dir_entry.h"

#include "support/text_file.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr int kNameColumn = 1;
constexpr int kSizeColumn = 16;
constexpr int kSizeLastColumn = 21;
constexpr int kDateColumn = 24;
constexpr int kDescriptionColumn = 34;
constexpr int kContinuationColumn = 32;

}  // namespace

Line EntryLine(const FileRecord& record, std::string_view date, std::string_view description) {
  Line line = Blanks();
  line.Insert(record.FileName.view(), kNameColumn);
  // The board reads the size from columns 14 to 21: a longer size must still end at 21.
  const int size_length = static_cast<int>(record.Size.size());
  const int size_column = std::min(kSizeColumn, kSizeLastColumn + 1 - size_length);
  line.Insert(record.Size.view(), size_column);
  line.Insert(date, kDateColumn);
  line.Insert(description, kDescriptionColumn);
  TrimLeading(line);
  TrimTrailing(line);
  return line;
}

Line ContinuationLine(std::string_view text) {
  Line line = Blanks();
  line.Insert(text, kContinuationColumn);
  TrimTrailing(line);
  return line;
}

Line UploadLine(std::string_view upload_text) {
  return ContinuationLine(std::string("| ").append(upload_text));
}

std::string EntryBlock(const FileRecord& record, std::string_view date,
                       const std::vector<DescriptionRecord>& descriptions,
                       std::string_view upload_text) {
  const std::string_view first =
      descriptions.empty() ? std::string_view() : descriptions[0].Text.view();
  std::string block = EntryLine(record, date, first).str();
  block += kLineEnd;
  for (std::size_t i = 1; i < descriptions.size(); ++i) {
    block += ContinuationLine(descriptions[i].Text.view()).str();
    block += kLineEnd;
  }
  if (!upload_text.empty()) {
    block += UploadLine(upload_text).str();
    block += kLineEnd;
  }
  return block;
}

}  // namespace veldan
