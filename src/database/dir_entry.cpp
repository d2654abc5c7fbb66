// DIR entry layout.
#include "database/dir_entry.h"

#include "database/listing_layout.h"
#include "support/text_file.h"
#include "support/text_helpers.h"

namespace veldan {

Line EntryLine(const FileRecord& record, std::string_view date, std::string_view description) {
  Line line = Blanks();
  // The texts go in from left to right: an insertion moves only what is behind it, so the columns
  // already filled stay put.
  line.Insert(record.FileName.view(), kWrittenNameColumn);
  // The board reads the size from its size field: a longer size must still end at its last
  // column.
  const int size_length = static_cast<int>(record.Size.size());
  // With columns 16 and 21, a size of 3 characters starts at min(16, 19) = 16, and one of 8 at
  // min(16, 14) = 14, ending at 21.
  const int size_column = std::min(kWrittenSizeColumn, kWrittenSizeLastColumn + 1 - size_length);
  line.Insert(record.Size.view(), size_column);
  line.Insert(date, kWrittenDateColumn);
  line.Insert(description, kWrittenDescriptionColumn);
  TrimLeading(line);
  TrimTrailing(line);
  return line;
}

Line ContinuationLine(std::string_view text) {
  Line line = Blanks();
  line.Insert(text, kWrittenContinuationColumn);
  // Only the end is trimmed: the leading spaces are what keeps the text in its column.
  TrimTrailing(line);
  return line;
}

Line UploadLine(std::string_view upload_text) {
  return ContinuationLine(std::string("| ").append(upload_text));
}

std::string EntryBlock(const FileRecord& record, std::string_view date,
                       const std::vector<DescriptionRecord>& descriptions,
                       std::string_view upload_text) {
  // An entry without descriptions still gets its entry line, with an empty text.
  const std::string_view first =
      descriptions.empty() ? std::string_view() : descriptions[0].Text.view();
  std::string block = EntryLine(record, date, first).str();
  block += kLineEnd;
  // The first description is already on the entry line. Three descriptions and an upload text make
  // four lines.
  for (std::size_t i = 1; i < descriptions.size(); ++i) {
    block += ContinuationLine(descriptions[i].Text.view()).str();
    block += kLineEnd;
  }
  // Without this check an empty upload text would still add a line holding just "|".
  if (!upload_text.empty()) {
    block += UploadLine(upload_text).str();
    block += kLineEnd;
  }
  return block;
}

}  // namespace veldan
