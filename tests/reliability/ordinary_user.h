// Tests of what permission bits do on the real file system: they do not bind the superuser, so
// a test run as root (as in CI) plays its part in a child process that has given up its rights.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace veldan {

// The user and group a superuser's child process turns into.
inline constexpr int kNobody = 65534;

// Runs `body` (answering its problems as lines) where permission bits bind: at once for an
// ordinary user; for the superuser in a child process that becomes user and group `kNobody`
// first, so the files it touches must be open to everyone. Answers the problems, or nothing
// when the rights could not be given up.
template <typename Body>
std::optional<std::vector<std::string>> AsOrdinaryUser(Body body) {
  if (geteuid() != 0)
    return body();
  int channel[2];
  if (pipe(channel) != 0)
    return std::nullopt;
  const pid_t child = fork();
  if (child < 0)
    return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(77);
    std::string text;
    for (const std::string& problem : body()) text += problem + "\n";
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(channel[1], text.data() + at, text.size() - at);
      if (n <= 0)
        _exit(1);
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child)
    return std::vector<std::string>{"the child process was lost"};
  if (!WIFEXITED(status))
    return std::vector<std::string>{"the child process died of signal " +
                                    std::to_string(WTERMSIG(status))};
  if (WEXITSTATUS(status) == 77)
    return std::nullopt;
  std::vector<std::string> problems;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    problems.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (WEXITSTATUS(status) != 0)
    problems.push_back("the child process ended with status " +
                       std::to_string(WEXITSTATUS(status)));
  return problems;
}

}  // namespace veldan
