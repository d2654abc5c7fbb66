// The command line: which words are options and what each one sets in RunSettings. An option
// word is exact: "/" or "-" and one letter with nothing after it (C and N: any one character,
// normally "=", then the value, or nothing), or one of the long forms; any other word is none.
#pragma once

#include <string>
#include <vector>

#include "driver/run_settings.h"
#include "support/console.h"

namespace veldan {

enum class OptionResult { kGoOn, kHelp, kVersion, kUnknown };

// Acts on every argument, first to last; stops at a help or version request, and at an
// argument that is no option word (kUnknown, with the argument as given in `*unknown`). An
// argument that is empty once trimmed is passed over. /L says on the console that the log will
// not be written.
OptionResult InterpretArguments(const std::vector<std::string>& args, RunSettings& settings,
                                Console& console, std::string* unknown);

// Options that only a build reads do nothing in another run: said on standard error.
void WarnOfBuildOptions(const RunSettings& settings, Console& console);

}  // namespace veldan
