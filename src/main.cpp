// veldan: feeds the files of a CD-ROM into a bulletin board's DIR files, a few each day.
#include <string>
#include <vector>

#include "driver/program.h"
#include "support/real_clock.h"
#include "support/real_console.h"
#include "support/real_file_system.h"

int main(int argc, char** argv) {
  veldan::RealFileSystem fs;
  veldan::RealClock clock;
  veldan::RealConsole console;
  veldan::Platform platform{fs, clock, console};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = veldan::RunProgram(platform, args);
  console.RestoreColours();
  return status;
}
