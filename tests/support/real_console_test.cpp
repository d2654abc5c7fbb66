// The terminal adapter as the built program uses it: colours on a terminal (a pseudo-terminal
// here), none when standard output is redirected, NO_COLOR is set to anything or TERM is dumb.
#include "support/real_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace veldan {
namespace {

// Runs the program with "/V" and only `environment`, its standard output on a new
// pseudo-terminal (or on a pipe when `terminal` is false); answers what it wrote there.
std::string VersionScreen(const std::vector<std::string>& environment, bool terminal) {
  int reader = -1;
  int writer = -1;
  if (terminal) {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0)
      return "(no pseudo-terminal)";
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    if (writer < 0)
      return "(no pseudo-terminal)";
  } else {
    int ends[2];
    if (pipe(ends) != 0)
      return "(no pipe)";
    reader = ends[0];
    writer = ends[1];
  }
  std::vector<char*> envp;
  std::vector<std::string> copies = environment;
  for (std::string& entry : copies) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = VELDAN_BINARY;
  std::string option = "/V";
  char* argv[] = {binary.data(), option.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(writer, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(writer);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  close(reader);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "(exit status " + std::to_string(status) + ")";
  return output;
}

// Whether a pseudo-terminal can be opened here (a container without devpts has none).
bool PseudoTerminalAvailable() {
  const int reader = posix_openpt(O_RDWR | O_NOCTTY);
  if (reader < 0)
    return false;
  bool available = grantpt(reader) == 0 && unlockpt(reader) == 0;
  if (available) {
    const int writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    available = writer >= 0;
    if (writer >= 0)
      close(writer);
  }
  close(reader);
  return available;
}

TEST(RealConsoleTest, ColoursOnlyOnATerminalThatWantsThem) {
  if (!PseudoTerminalAvailable())
    GTEST_SKIP() << "no pseudo-terminal can be opened here (is devpts mounted?)";
  const struct {
    const char* name;
    std::vector<std::string> environment;
    bool terminal;
    bool colours;
  } kCases[] = {
      {"a terminal", {"TERM=xterm"}, true, true},
      {"a terminal without TERM", {}, true, true},
      {"NO_COLOR set", {"TERM=xterm", "NO_COLOR=1"}, true, false},
      {"NO_COLOR set to nothing", {"TERM=xterm", "NO_COLOR="}, true, false},
      {"TERM=dumb", {"TERM=dumb"}, true, false},
      {"a pipe", {"TERM=xterm"}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string screen = VersionScreen(c.environment, c.terminal);
    ASSERT_NE(screen.find("VELDAN v1.0 - Release # 95RO201524"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\x1b[") != std::string::npos, c.colours) << screen;
  }
}

}  // namespace
}  // namespace veldan
