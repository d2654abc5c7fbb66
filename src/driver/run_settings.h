// The settings of the run: the only state shared between the parts of the program. The
// command line and the configuration file write it; the working modes read it.
#pragma once

#include <cstdint>

#include "support/activity_log.h"
#include "support/bounded_text.h"
#include "support/platform.h"

namespace veldan {

struct RunSettings {
  BoundedText<128> ConfigName;
  BoundedText<128> CdromConfigName;
  bool InitMode = false;
  bool RecreateDirs = false;
  bool LogEnabled = true;
  std::int16_t MaxPerDay = 10;
  std::int16_t MinPerDay = 10;
  BoundedText<128> UploadText;
};

// What every working step is handed: the platform, the settings and the open log.
struct RunContext {
  Platform& platform;
  RunSettings& settings;
  ActivityLog& log;
};

}  // namespace veldan
