// Paths on this machine, with "/" between their parts, as the real adapters pass them to the
// system once a name is looked up.
#pragma once

#include <cstddef>
#include <string>

namespace veldan {

// The directory that holds `path`: "." for a path of one part, "/" for one right under the
// root.
inline std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// The last part of `path`, the whole path when it has one part.
inline std::string LastPartOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace veldan
