// ReadConfiguration (keys in any case, values after the key, the last value wins, the echo
// lines) and ParseNumber (sign, decimal or "$" hex, 32-bit range, low 16 bits signed).
#include "driver/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/captured_console.h"
#include "fakes/frozen_clock.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/io_failure.h"

namespace veldan {
namespace {

using Lines = std::vector<std::string>;

// One run of ReadConfiguration on a file "X.CFG", from settings that are not the defaults, so
// that the reset of step one shows.
struct ConfigurationRun {
  // Sets MaxPerDay to 99, MinPerDay to 98 and UploadText to "STALE", values that no row in the
  // tables below expects. A field that ReadConfiguration left untouched would therefore fail its
  // comparison.
  explicit ConfigurationRun(const std::string& content) {
    fs.SetFile("X.CFG", content);
    settings.ConfigName = "X.CFG";
    settings.MaxPerDay = 99;
    settings.MinPerDay = 98;
    settings.UploadText = "STALE";
  }
  // Kept apart from the constructor so that a test can still alter the settings first, as the
  // missing-file test does with ConfigName.
  void Read() { ReadConfiguration(platform, settings); }

  MemoryFileSystem fs;
  FrozenClock clock;
  CapturedConsole console;
  // Must stay below fs, clock and console: members are initialised in the order of their
  // declaration, and this one is built from those three.
  Platform platform{fs, clock, console};
  // Carries the input as well as the result: ConfigName says which file to read, and the other
  // fields receive what was found in it.
  RunSettings settings;
};

// A value of 10 in the max or min column and an empty upload text are the defaults, so rows whose
// lines are not taken as keys expect 10, 10 and "".
TEST(ReadConfigurationTest, FillsTheSettingsFromItsKeys) {
  // Longer than the 128 characters that UploadText keeps, so the row that uses it expects 128 of
  // the 200 letters.
  const std::string wide(200, 'w');
  const std::string max3 = "-maximum files per day 3\n";
  const struct {
    const char* name;
    // When adding rows with hex escapes, mind that \x takes in all hex digits that follow it.
    // "\x1AMAXIMUM" works because M is not one; a text beginning with A to F would be swallowed.
    std::string content;
    // Numbers go through a signed 16-bit value: 70000 - 65536 = 4464, and $1F is 1 * 16 + 15 = 31.
    int max;
    int min;
    std::string upload;
    // The number keys are echoed once per occurrence, so the row with the key given twice expects
    // 3 and then 7. UPLOAD and RANDOM lines leave no echo. The spelling "miniumum" is compared
    // byte for byte with the program's output.
    std::string echo;  // console text after "-configure program... reading X.CFG"
  } kCases[] = {
      {"an empty file gives the defaults", "", 10, 10, "", ""},
      {"a lower-case key", "maximumfilesperday=3\r\n", 3, 10, "", max3},
      {"the minimum", "MINIMUMFILESPERDAY=5\r\n", 10, 5, "", "-miniumum files per day 5\n"},
      {"junk is 0", "MAXIMUMFILESPERDAY=abc\r\n", 0, 10, "", "-maximum files per day 0\n"},
      {"the low 16 bits", "MAXIMUMFILESPERDAY=70000", 4464, 10, "",
       "-maximum files per day 4464\n"},
      {"hexadecimal", "MAXIMUMFILESPERDAY=$1F\r\n", 31, 10, "", "-maximum files per day 31\n"},
      {"a negative number", "MINIMUMFILESPERDAY=-3", 10, -3, "", "-miniumum files per day -3\n"},
      {"a space after the equals sign", "MAXIMUMFILESPERDAY= 3", 3, 10, "", max3},
      {"spaces around the whole line", "   MAXIMUMFILESPERDAY=3   \r\n", 3, 10, "", max3},
      {"a space before the equals sign is no key", "MAXIMUMFILESPERDAY = 5", 10, 10, "", ""},
      {"a tab before the key is no key", "\tMAXIMUMFILESPERDAY=5\r\n", 10, 10, "", ""},
      {"the upload text keeps its case", "UPLOAD=Fresh from CD\r\n", 10, 10, "Fresh from CD", ""},
      {"a lower-case upload key", "upload=Fresh from CD\r\n", 10, 10, "Fresh from CD", ""},
      {"spaces before the upload key", "  UPLOAD=ABC\r\n", 10, 10, "ABC", ""},
      {"spaces after the upload key are kept", "UPLOAD= Fresh  \r\n", 10, 10, " Fresh  ", ""},
      {"a wide upload text is cut to 128", "UPLOAD=" + wide, 10, 10, std::string(128, 'w'), ""},
      {"an empty upload text", "UPLOAD=X\r\nUPLOAD=\r\n", 10, 10, "", ""},
      {"a key twice takes the last value",
       "MAXIMUMFILESPERDAY=3\r\nUPLOAD=ONE\r\nMAXIMUMFILESPERDAY=7\r\nUPLOAD=TWO\r\n", 7, 10, "TWO",
       max3 + "-maximum files per day 7\n"},
      {"RANDOM lines are accepted", "RANDOM=TRUE\r\nrandom=false\r\nMAXIMUMFILESPERDAY=3", 3, 10,
       "", max3},
      {"other lines are ignored", "; comment\r\nMAXIMUM=3\r\nUPLOADS\r\n\r\n", 10, 10, "", ""},
      {"bare line feeds end lines", "MINIMUMFILESPERDAY=2\nMAXIMUMFILESPERDAY=3\nUPLOAD=U\n", 3, 2,
       "U", "-miniumum files per day 2\n" + max3},
      {"a Ctrl-Z ends the file", "MAXIMUMFILESPERDAY=3\r\n\x1AMAXIMUMFILESPERDAY=9\r\n", 3, 10, "",
       max3},
      {"a last line without line end", "UPLOAD=LAST", 10, 10, "LAST", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new file system, console and settings for every row, so that no echo line or value carries
    // over from the row before.
    ConfigurationRun config(c.content);
    config.Read();
    EXPECT_EQ(config.settings.MaxPerDay, c.max);
    EXPECT_EQ(config.settings.MinPerDay, c.min);
    EXPECT_EQ(config.settings.UploadText.view(), c.upload);
    // Compares the whole console text, so a surplus echo line fails the row as surely as a missing
    // one.
    EXPECT_EQ(config.console.Text(), "-configure program... reading X.CFG\n" + c.echo);
    // The file must be closed again, also in the row where a Ctrl-Z ends the reading before the
    // last byte.
    EXPECT_EQ(config.fs.open_handles(), 0);
  }
}

// Each warning goes to standard error and the value is what it was without it.
TEST(ReadConfigurationTest, WarnsOfLinesAndValuesNotReadAsWritten) {
  const std::string where = "veldan: X.CFG:1: warning: ";
  const struct {
    const char* name;
    std::string content;
    // The first row expects -1 because its last line wins over the 3 given earlier: $FFFF is
    // 65535, which read as a signed 16-bit number is -1. A line not read as its key leaves the
    // default 10, while a value that is no number counts as 0.
    int max;
    // Everything expected on standard error, in order. Quoted lines are made printable: the tab
    // appears as ^I, and the byte-order mark is left out of the quotation.
    std::string errors;
  } kCases[] = {
      {"keys as written draw nothing",
       "; daily limits\r\nRANDOM=TRUE\r\n  maximumfilesperday=3  \r\nMINIMUMFILESPERDAY=-3\r\n"
       "UPLOAD=\r\nUPLOAD=a = b\r\nMAXIMUM=9\r\nMAXIMUMFILESPERDAY=$FFFF\r\n",
       -1, ""},
      {"a space before the equals sign", "MAXIMUMFILESPERDAY = 2\r\n", 10,
       where + "\"MAXIMUMFILESPERDAY = 2\" is not read as MAXIMUMFILESPERDAY: a space or tab "
               "comes before \"=\"\n"},
      {"a byte-order mark on the first line", "\xEF\xBB\xBFMAXIMUMFILESPERDAY=2\r\n", 10,
       where + "\"MAXIMUMFILESPERDAY=2\" is not read as MAXIMUMFILESPERDAY: it starts with a "
               "UTF-8 byte-order mark (save the file without it)\n"},
      {"a tab before the key", "\tUPLOAD=Fresh\r\n", 10,
       where + "\"^IUPLOAD=Fresh\" is not read as UPLOAD: a tab or control character comes "
               "before the key\n"},
      {"a key written apart", "Maximum Files Per Day=2\r\n", 10,
       where + "\"Maximum Files Per Day=2\" is not read as MAXIMUMFILESPERDAY: its key holds "
               "spaces or other characters\n"},
      {"a lower-case key the normalisation does not fix", "maxımumfilesperday=2\r\n", 10,
       where + "\"maxımumfilesperday=2\" is not read as MAXIMUMFILESPERDAY: its key holds a "
               "letter outside A to Z\n"},
      {"RANDOM with another value", "RANDOM=YES\r\n", 10,
       where + "\"RANDOM=YES\" is not read as RANDOM: RANDOM takes TRUE or FALSE (every draw is "
               "random)\n"},
      {"a value that is not a number", "MAXIMUMFILESPERDAY=3 files\r\n", 0,
       where + "the value of MAXIMUMFILESPERDAY is not a number; it counts as 0\n"},
      {"an empty value", "MAXIMUMFILESPERDAY=\r\n", 0,
       where + "the value of MAXIMUMFILESPERDAY is not a number; it counts as 0\n"},
      {"a value beyond 16 bits", "MAXIMUMFILESPERDAY=70000\r\n", 4464,
       where + "the value of MAXIMUMFILESPERDAY does not fit in 16 bits; it counts as 4464\n"},
      {"a value beyond 32 bits", "MAXIMUMFILESPERDAY=4294967296\r\n", 0,
       where + "the value of MAXIMUMFILESPERDAY is too large; it counts as 0\n"},
      {"a minimum that is not a number", "MINIMUMFILESPERDAY=two\r\n", 10,
       where + "the value of MINIMUMFILESPERDAY is not a number; it counts as 0\n"},
      {"the line number of each",
       "RANDOM=TRUE\r\nMAXIMUMFILESPERDAY=3\r\nUPLOAD =x\r\n\r\nMAXIMUMFILESPERDAY=x\r\n", 0,
       "veldan: X.CFG:3: warning: \"UPLOAD =x\" is not read as UPLOAD: a space or tab comes "
       "before \"=\"\n"
       "veldan: X.CFG:5: warning: the value of MAXIMUMFILESPERDAY is not a number; it counts "
       "as 0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ConfigurationRun config(c.content);
    config.Read();
    EXPECT_EQ(config.console.errors(), c.errors);
    // Checks that a warning does not alter the outcome: 70000 still gives 4464 and an empty value
    // still gives 0.
    EXPECT_EQ(config.settings.MaxPerDay, c.max);
  }
}

TEST(ReadConfigurationTest, MissingFileIsTheFailureStopAfterTheEchoLine) {
  ConfigurationRun config("");
  // Points at a name the file system does not hold; the empty X.CFG made by the constructor plays
  // no part.
  config.settings.ConfigName = "NONE.CFG";
  const IoFailure failure = FailureOf([&] { config.Read(); });
  EXPECT_EQ(failure.code, 2);
  // Role and operation are what the stop message's location is made of; program_test.cpp sees this
  // same failure as "Runtime error 002 at 0002:0001."
  EXPECT_EQ(failure.role, FileRole::kConfiguration);
  EXPECT_EQ(failure.operation, Operation::kOpenRead);
  EXPECT_EQ(failure.file, "NONE.CFG");
  // The echo line comes before the attempt to open the file, so the console names the file even
  // when the run fails on it.
  EXPECT_EQ(config.console.Lines(), (Lines{"-configure program... reading NONE.CFG"}));
}

// The accepted form is leading spaces, one optional sign, an optional "$" and then digits up to
// the very end. A trailing space, a leading tab, a second sign or a sign after the "$" makes the
// whole text 0.
TEST(ParseNumberTest, ReadsSignedDecimalOrHexIntoSixteenBits) {
  const struct {
    const char* text;
    // Two limits apply in turn. A decimal magnitude above 2147483647, or hex wider than 32 bits,
    // gives 0; otherwise the low 16 bits are read as signed. So 32768 (0x8000) becomes -32768, and
    // -32769 becomes 32767.
    int expected;
  } kCases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"   7", 7},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"$aBcD", -21555},  // 0xABCD read as signed
      {"-$10", -16},
      {"+$A", 10},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"70000", 4464},
      {"-32768", -32768},
      {"-32769", 32767},
      {"2147483647", -1},  // 0x7FFFFFFF
      {"-2147483647", 1},  // 0x80000001
      {"2147483648", 0},   // beyond 2147483647
      {"2147483649", 0},   // would be 1 from its low bits
      {"4294967295", 0},   // would be -1 from its low bits
      {"-2147483648", 0},  // beyond 2147483647 with a sign
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$7FFF0005", 5},
      {"$100000000", 0},  // wider than 32 bits
      {"$100000001", 0},  // would be 1 from its low bits
      {"$1FFFFFFFF", 0},  // would be -1 from its low bits
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"abc", 0},
      {"12a", 0},
      {"1 2", 0},
      {"5 ", 0},
      {"- 5", 0},
      {"++5", 0},
      {"$-1", 0},
      {"0x1F", 0},
      {"$1G", 0},
      {"\t5", 0},
      {"1.5", 0},
  };
  for (const auto& c : kCases) {
    // The quotes make rows such as "" and "   " tell apart in a failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ParseNumber(c.text), c.expected);
  }
}

TEST(ReadNumberTest, TellsWhetherTheValueIsReadAsWritten) {
  const struct {
    const char* text;
    int value;
    // Four hex digits fit in 16 bits, so $FFFF is kExact although its value is -1, while decimal
    // 32768 is kCut because it turns into -32768. kTooLarge and kNotANumber both come with 0, and
    // just the reading distinguishes them.
    NumberReading reading;
  } kCases[] = {
      {"5", 5, NumberReading::kExact},
      {" -32768", -32768, NumberReading::kExact},
      {"32767", 32767, NumberReading::kExact},
      {"$FFFF", -1, NumberReading::kExact},
      {"-$10", -16, NumberReading::kExact},
      {"32768", -32768, NumberReading::kCut},
      {"-32769", 32767, NumberReading::kCut},
      {"$10000", 0, NumberReading::kCut},
      {"70000", 4464, NumberReading::kCut},
      {"2147483648", 0, NumberReading::kTooLarge},
      {"$100000000", 0, NumberReading::kTooLarge},
      {"", 0, NumberReading::kNotANumber},
      {"5 ", 0, NumberReading::kNotANumber},
      {"abc", 0, NumberReading::kNotANumber},
      {"$", 0, NumberReading::kNotANumber},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Starts from 99, which no row expects, so a reading that failed to store a value would show.
    std::int16_t value = 99;
    EXPECT_EQ(ReadNumber(c.text, &value), c.reading);
    EXPECT_EQ(value, c.value);
    // ParseNumber has to agree with ReadNumber on the value, whatever the reading says about it.
    EXPECT_EQ(ParseNumber(c.text), c.value);
  }
}

}  // namespace
}  // namespace veldan
