// Warnings on standard error, in GNU style: "veldan: FILE:LINE: warning: text". They tell the
// operator what the program read otherwise than written, or did not read; they never change
// what a run does. Also the near misses of "KEY=value" lines that the configuration readers
// warn of.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/bounded_text.h"

namespace veldan {

// "veldan: warning: text".
std::string Warning(std::string_view text);
// "veldan: FILE:LINE: warning: text", or "veldan: FILE: warning: text" for line 0. An empty
// file name stands for standard input.
std::string Warning(std::string_view file, int line, std::string_view text);

// `text` fit for a message: control characters in caret notation (a tab is "^I"), and cut
// to its first 60 characters with "..." after them.
std::string Shown(std::string_view text);

struct UnreadKey {
  std::string_view key;  // the key the line looks like
  std::string shown;     // the line for a message (Shown), without its byte-order mark
  // Why it is not read: "a space comes before \"=\"" and the like; empty when the key itself
  // is written as it should be (the fault is elsewhere, in the value).
  std::string reason;
};

// For a line (as read, before normalising) that is not read as "KEY=value": whether it looks
// like a line of one of `keys` all the same, and why it is not read. A line looks like one
// when the text before its first "=" is the key once letter case, spaces, tabs, control
// characters, "_" and "-" are set aside and any letter outside a to z is taken for the one the
// key has there (at most two of them); a UTF-8 byte-order mark in front is set aside too.
// Nothing when there is no "=", or when other characters (";", "#", digits) come before it.
std::optional<UnreadKey> FindUnreadKey(const Line& line,
                                       std::initializer_list<std::string_view> keys);

}  // namespace veldan
