// The command line's option words: a table of letter and handler, and the long forms.
#include "driver/options.h"

#include <string_view>
#include <utility>

#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

using OptionHandler = OptionResult (*)(const Line& word, RunSettings& settings, Console& console);

struct Option {
  char letter;
  bool takes_value;  // C and N: any one character (normally "="), then the value, or nothing
  OptionHandler handler;
};

// For C and N the third character (normally "=") is skipped whatever it is.
constexpr int kValueStart = 4;

OptionResult Help(const Line&, RunSettings&, Console&) { return OptionResult::kHelp; }
OptionResult Version(const Line&, RunSettings&, Console&) { return OptionResult::kVersion; }
OptionResult Status(const Line&, RunSettings& settings, Console&) {
  settings.StatusMode = true;
  return OptionResult::kGoOn;
}

constexpr Option kOptions[] = {
    {'?', false, Help},
    {'H', false, Help},
    {'A', false,
     [](const Line&, RunSettings& settings, Console&) {
       settings.AnyLayout = true;
       return OptionResult::kGoOn;
     }},
    {'C', true,
     [](const Line& word, RunSettings& settings, Console&) {
       settings.CdromConfigName = word.CopyFrom(kValueStart);
       return OptionResult::kGoOn;
     }},
    {'D', false,
     [](const Line&, RunSettings& settings, Console&) {
       settings.RecreateDirs = true;
       return OptionResult::kGoOn;
     }},
    {'I', false,
     [](const Line&, RunSettings& settings, Console&) {
       settings.InitMode = true;
       return OptionResult::kGoOn;
     }},
    {'L', false,
     [](const Line&, RunSettings& settings, Console& console) {
       settings.LogEnabled = false;
       console.WriteLine("-log file will not be written");
       return OptionResult::kGoOn;
     }},
    {'N', true,
     [](const Line& word, RunSettings& settings, Console&) {
       settings.ConfigName = word.CopyFrom(kValueStart);
       return OptionResult::kGoOn;
     }},
    {'S', false, Status},
    {'V', false, Version},
};

// The long forms of other programs' conventions, as the whole (normalised) word.
constexpr std::pair<std::string_view, OptionHandler> kLongOptions[] = {
    {"--HELP", Help},
    {"--VERSION", Version},
    {"--DRY-RUN", Status},
};

// The handler of the normalised, non-empty `word`, or nullptr when it is no option word: "/" or
// "-", a letter and nothing after it (C and N: any value after it), or one of the long forms.
OptionHandler FindOption(const Line& word) {
  for (const auto& [long_form, handler] : kLongOptions) {
    if (word == long_form)
      return handler;
  }
  if (word.size() < 2 || (word.CharAt(1) != '/' && word.CharAt(1) != '-'))
    return nullptr;
  for (const Option& option : kOptions) {
    if (option.letter == word.CharAt(2) && (option.takes_value || word.size() == 2))
      return option.handler;
  }
  return nullptr;
}

}  // namespace

OptionResult InterpretArguments(const std::vector<std::string>& args, RunSettings& settings,
                                Console& console, std::string* unknown) {
  for (const std::string& arg : args) {
    Line word(arg);
    NormalizeLine(word);
    if (word.empty())
      continue;
    const OptionHandler handler = FindOption(word);
    if (handler == nullptr) {
      *unknown = arg;
      return OptionResult::kUnknown;
    }
    const OptionResult result = handler(word, settings, console);
    if (result != OptionResult::kGoOn)
      return result;
  }
  return OptionResult::kGoOn;
}

void WarnOfBuildOptions(const RunSettings& settings, Console& console) {
  if (settings.InitMode)
    return;
  if (!settings.CdromConfigName.empty())
    console.WriteDiagnostic(Warning("/C= has no effect without /I and is ignored"));
  if (settings.RecreateDirs)
    console.WriteDiagnostic(Warning("/D has no effect without /I: no DIR file is emptied"));
}

}  // namespace veldan
