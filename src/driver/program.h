// The program's entry: banner, command line, the run's opening log lines, then the chosen
// working mode. Every way out of a run comes back here as an exit status.
#pragma once

#include <string>
#include <vector>

#include "support/platform.h"

namespace veldan {

// Runs the whole program on `args` (the command-line words after the program's name) and
// answers the exit status: 0 for every orderly end, the failure code after an I/O failure
// stop, 255 after a user break.
int RunProgram(Platform& platform, const std::vector<std::string>& args);

}  // namespace veldan
