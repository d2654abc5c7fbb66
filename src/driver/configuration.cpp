// The configuration file.
#include "driver/configuration.h"

#include <optional>
#include <string>

#include "support/text_file.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

constexpr std::string_view kMinimumKey = "MINIMUMFILESPERDAY=";
constexpr std::string_view kMaximumKey = "MAXIMUMFILESPERDAY=";
constexpr std::string_view kUploadKey = "UPLOAD=";
constexpr std::string_view kRandomKey = "RANDOM";
// The lines of kRandomKey that are read (and ignored).
const std::string kRandomTrue = std::string(kRandomKey) + "=TRUE";
const std::string kRandomFalse = std::string(kRandomKey) + "=FALSE";

// A key's name without its "=", as FindUnreadKey looks for it.
constexpr std::string_view NameOf(std::string_view key) { return key.substr(0, key.size() - 1); }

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

// The digits' value; kNotANumber when a character is no digit, kTooLarge when the value does
// not fit.
NumberReading ParseDigits(std::string_view digits, bool hex, std::uint32_t* value) {
  if (digits.empty())
    return NumberReading::kNotANumber;
  std::uint64_t total = 0;
  for (const char c : digits) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0)
      return NumberReading::kNotANumber;
    total = total * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (total > (hex ? 0xFFFFFFFFull : 2147483647ull))
      return NumberReading::kTooLarge;
  }
  *value = static_cast<std::uint32_t>(total);
  return NumberReading::kExact;
}

// A value of `line` read after `key`; a value the setting does not take as written is warned
// of.
std::int16_t NumberValue(Platform& platform, const std::string& config_name, int number,
                         const Line& line, std::string_view key) {
  std::int16_t value = 0;
  const NumberReading reading = ReadNumber(ValueAfter(line, key).view(), &value);
  const std::string setting(key.substr(0, key.size() - 1));
  const char* kWhy[] = {"", "is not a number", "is too large", "does not fit in 16 bits"};
  if (reading != NumberReading::kExact) {
    platform.console.WriteDiagnostic(Warning(config_name, number,
                                             "the value of " + setting + " " +
                                                 kWhy[static_cast<int>(reading)] +
                                                 "; it counts as " + std::to_string(value)));
  }
  return value;
}

// Warns of a line that looks like a line of a known key and is not read as one.
void WarnIfUnread(Platform& platform, const std::string& config_name, int number, const Line& raw) {
  const std::optional<UnreadKey> unread = FindUnreadKey(
      raw, {NameOf(kMaximumKey), NameOf(kMinimumKey), NameOf(kUploadKey), kRandomKey});
  if (!unread)
    return;
  std::string reason = unread->reason;
  if (reason.empty() && unread->key == kRandomKey)
    reason = "RANDOM takes TRUE or FALSE (every draw is random)";
  if (reason.empty())
    return;
  platform.console.WriteDiagnostic(Warning(
      config_name, number,
      "\"" + unread->shown + "\" is not read as " + std::string(unread->key) + ": " + reason));
}

}  // namespace

NumberReading ReadNumber(std::string_view text, std::int16_t* value) {
  *value = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex)
    text.remove_prefix(1);
  std::uint32_t digits = 0;
  const NumberReading reading = ParseDigits(text, hex, &digits);
  if (reading != NumberReading::kExact)
    return reading;
  const bool fits = hex ? digits <= 0xFFFFu : digits <= (negative ? 32768u : 32767u);
  if (negative)
    digits = 0u - digits;
  const auto low = static_cast<std::uint16_t>(digits & 0xFFFFu);
  *value = static_cast<std::int16_t>(low >= 0x8000u ? static_cast<int>(low) - 0x10000 : low);
  return fits ? NumberReading::kExact : NumberReading::kCut;
}

void ReadConfiguration(Platform& platform, RunSettings& settings) {
  Console& console = platform.console;
  console.WriteLine("-configure program... reading " + settings.ConfigName.str());
  settings.MaxPerDay = kDefaultFilesPerDay;
  settings.MinPerDay = kDefaultFilesPerDay;
  settings.UploadText = "";

  const std::string name = settings.ConfigName.str();
  TextReader reader(platform.fs, name, FileRole::kConfiguration);
  Line line;
  int number = 0;
  while (reader.ReadLine(line)) {
    ++number;
    Line raw = line;
    NormalizeLine(line);
    if (line == kRandomTrue || line == kRandomFalse)
      continue;  // every draw is random
    if (line.StartsWith(kMinimumKey)) {
      settings.MinPerDay = NumberValue(platform, name, number, line, kMinimumKey);
      console.WriteLine("-miniumum files per day " + std::to_string(settings.MinPerDay));
    } else if (line.StartsWith(kUploadKey)) {
      // Counted from the key itself, so spaces before the key do not leak into the value.
      TrimLeading(raw);
      settings.UploadText = ValueAfter(raw, kUploadKey);
    } else if (line.StartsWith(kMaximumKey)) {
      settings.MaxPerDay = NumberValue(platform, name, number, line, kMaximumKey);
      console.WriteLine("-maximum files per day " + std::to_string(settings.MaxPerDay));
    } else {
      WarnIfUnread(platform, name, number, raw);
    }
  }
  reader.Close();
}

}  // namespace veldan
