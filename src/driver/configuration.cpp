// The configuration file.
#include "driver/configuration.h"

#include <string>

#include "support/text_file.h"
#include "support/text_helpers.h"

namespace veldan {
namespace {

constexpr std::string_view kMinimumKey = "MINIMUMFILESPERDAY=";
constexpr std::string_view kMaximumKey = "MAXIMUMFILESPERDAY=";
constexpr std::string_view kUploadKey = "UPLOAD=";

// The text of `line` after `key`, which the line begins with.
Line ValueAfter(const Line& line, std::string_view key) {
  return line.CopyFrom(static_cast<int>(key.size()) + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The digits' value, or false when a character is no digit or the value does not fit.
bool ParseDigits(std::string_view digits, bool hex, std::uint32_t* value) {
  if (digits.empty())
    return false;
  std::uint64_t total = 0;
  for (const char c : digits) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0)
      return false;
    total = total * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (total > (hex ? 0xFFFFFFFFull : 2147483647ull))
      return false;
  }
  *value = static_cast<std::uint32_t>(total);
  return true;
}

}  // namespace

std::int16_t ParseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex)
    text.remove_prefix(1);
  std::uint32_t value = 0;
  if (!ParseDigits(text, hex, &value))
    return 0;
  if (negative)
    value = 0u - value;
  const auto low = static_cast<std::uint16_t>(value & 0xFFFFu);
  return static_cast<std::int16_t>(low >= 0x8000u ? static_cast<int>(low) - 0x10000 : low);
}

void ReadConfiguration(Platform& platform, RunSettings& settings) {
  Console& console = platform.console;
  console.WriteLine("-configure program... reading " + settings.ConfigName.str());
  settings.MaxPerDay = 10;
  settings.MinPerDay = 10;
  settings.UploadText = "";

  TextReader reader(platform.fs, settings.ConfigName.str(), FileRole::kConfiguration);
  Line line;
  while (reader.ReadLine(line)) {
    Line raw = line;
    NormalizeLine(line);
    if (line == "RANDOM=TRUE" || line == "RANDOM=FALSE")
      continue;  // every draw is random
    if (line.StartsWith(kMinimumKey)) {
      settings.MinPerDay = ParseNumber(ValueAfter(line, kMinimumKey).view());
      console.WriteLine("-miniumum files per day " + std::to_string(settings.MinPerDay));
    } else if (line.StartsWith(kUploadKey)) {
      // Counted from the key itself, so spaces before the key do not leak into the value.
      TrimLeading(raw);
      settings.UploadText = ValueAfter(raw, kUploadKey);
    } else if (line.StartsWith(kMaximumKey)) {
      settings.MaxPerDay = ParseNumber(ValueAfter(line, kMaximumKey).view());
      console.WriteLine("-maximum files per day " + std::to_string(settings.MaxPerDay));
    }
  }
  reader.Close();
}

}  // namespace veldan
