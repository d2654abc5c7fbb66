// The three doors to the operating system, handed down together from RunProgram.
#pragma once

#include "support/clock.h"
#include "support/console.h"
#include "support/file_system.h"

namespace veldan {

struct Platform {
  FileSystem& fs;
  Clock& clock;
  Console& console;
};

}  // namespace veldan
