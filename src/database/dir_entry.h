// The lines of one entry as the move run appends it to a DIR file. Each is laid out on a line
// of 255 spaces by inserting texts at fixed columns, which pushes the spaces behind them right.
#pragma once

#include <string>
#include <vector>

#include "database/records.h"
#include "support/bounded_text.h"

namespace veldan {

// Name at 1, size flush right in columns 14 to 21 (from column 16 when it has at most 6
// characters), date at 24 and the first description line at 34; both ends trimmed.
Line EntryLine(const FileRecord& record, std::string_view date, std::string_view description);
// A further description line at column 32; trailing spaces trimmed.
Line ContinuationLine(std::string_view text);
// "| " and the upload text at column 32; trailing spaces trimmed.
Line UploadLine(std::string_view upload_text);

// The whole block of an entry, every line ending in CR LF; `descriptions` holds all of the
// entry's description lines, the first one included.
std::string EntryBlock(const FileRecord& record, std::string_view date,
                       const std::vector<DescriptionRecord>& descriptions,
                       std::string_view upload_text);

}  // namespace veldan
