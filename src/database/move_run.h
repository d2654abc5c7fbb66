// The move run: up to a daily maximum of entries drawn at random go to their DIR files as new
// entries dated today; then the database is packed. An entry is marked moved only once its
// lines are synced to its DIR file and the move is logged, so a failure at any point loses no
// entry (at worst the entry of that moment is moved again by a later run).
#pragma once

#include <cstdint>
#include <string>

#include "database/selection.h"
#include "support/activity_log.h"
#include "support/platform.h"

namespace veldan {

// The entries a day, most and least, when the configuration sets none.
inline constexpr std::int16_t kDefaultFilesPerDay = 10;

struct MoveOptions {
  std::int16_t max_per_day = kDefaultFilesPerDay;  // MAXIMUMFILESPERDAY
  std::string upload_text;  // UPLOAD: a line under every moved entry when not empty
};

struct MoveResult {
  // 0, or the error code of a damaged database, which is reported before anything is written.
  int status = 0;
  // A batch was drawn, moved and packed (not so for an empty database or a damaged one).
  bool batch_done = false;
  // The daily maximum, lowered to the number of waiting entries when there are fewer.
  std::int16_t batch_size = 0;
  std::int32_t moved = 0;
  std::int32_t left = 0;  // entries still waiting after the pack
};

// Moves the batch, packs and writes the move run's closing report up to "-total of ... file(s)
// processed"; the driver writes the lines that end every run. A refused operation is the I/O
// failure stop.
MoveResult MoveFiles(Platform& platform, ActivityLog& log, const MoveOptions& options,
                     SelectionGenerator& generator);

}  // namespace veldan
