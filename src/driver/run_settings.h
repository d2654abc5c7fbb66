// The settings of the run. The command line and the configuration file write it; the driver
// hands the working modes the options they declare (BuildOptions, MoveOptions).
#pragma once

#include <cstdint>

#include "database/move_run.h"
#include "support/bounded_text.h"

namespace veldan {

struct RunSettings {
  BoundedText<128> ConfigName;
  BoundedText<128> CdromConfigName;
  bool InitMode = false;
  bool RecreateDirs = false;
  bool AnyLayout = false;  // option A: listings read in the layout found from their first lines
  bool LogEnabled = true;
  bool StatusMode = false;  // option S: the status report, which changes no file
  std::int16_t MaxPerDay = kDefaultFilesPerDay;
  std::int16_t MinPerDay = kDefaultFilesPerDay;
  BoundedText<128> UploadText;
};

}  // namespace veldan
