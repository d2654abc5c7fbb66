// Fuzz target: the input is the configuration file of a move run over three waiting entries.
// The run must end in order; the limits it echoes, the number of entries it moves and the
// upload line under each of them must be what a reference reading of the file's lines gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/records.h"
#include "fuzz_support.h"

namespace veldan {
namespace {

constexpr int kEntries = 3;

// A number value as the configuration file holds it; 0 for anything malformed.
int ReferenceNumber(std::string text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos)
    return 0;
  const bool negative = text[at] == '-';
  if (text[at] == '+' || text[at] == '-')
    ++at;
  const bool hex = at < text.size() && text[at] == '$';
  if (hex)
    ++at;
  if (at == text.size())
    return 0;
  unsigned long long value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    const std::string digits = hex ? "0123456789ABCDEFabcdef" : "0123456789";
    const std::size_t digit = digits.find(c);
    if (digit == std::string::npos)
      return 0;
    value = value * (hex ? 16 : 10) + (digit < 16 ? digit : digit - 6);
    if (value > (hex ? 0xFFFFFFFFull : 0x7FFFFFFFull))
      return 0;
  }
  const unsigned low = static_cast<unsigned>(negative ? 0x100000000ull - value : value) & 0xFFFFu;
  return low >= 0x8000u ? static_cast<int>(low) - 0x10000 : static_cast<int>(low);
}

struct Settings {
  int max_per_day = 10;
  std::string upload;
  std::vector<std::string> echoes;
};

Settings Reference(const std::vector<std::string>& lines) {
  Settings settings;
  for (const std::string& raw : lines) {
    std::string line = raw;
    for (char& c : line) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    }
    line = TrimSpaces(line);
    if (line == "RANDOM=TRUE" || line == "RANDOM=FALSE")
      continue;
    if (line.rfind("MINIMUMFILESPERDAY=", 0) == 0) {
      settings.echoes.push_back("-miniumum files per day " +
                                std::to_string(ReferenceNumber(line.substr(19))));
    } else if (line.rfind("UPLOAD=", 0) == 0) {
      settings.upload = Part(raw.substr(raw.find_first_not_of(' ')), 7, 128);
    } else if (line.rfind("MAXIMUMFILESPERDAY=", 0) == 0) {
      settings.max_per_day = ReferenceNumber(line.substr(19));
      settings.echoes.push_back("-maximum files per day " + std::to_string(settings.max_per_day));
    }
  }
  return settings;
}

std::string Database() {
  std::string bytes;
  for (int i = 0; i < kEntries; ++i) {
    FileRecord record;
    record.FileName = "FILE" + std::to_string(i) + ".ZIP";
    record.Size = "100";
    record.DirFile = "DIR1";
    record.MsgStart = 0;
    record.MsgCount = 1;
    bytes += RecordBytes(record);
  }
  return bytes;
}

}  // namespace
}  // namespace veldan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veldan;
  const std::string config(reinterpret_cast<const char*>(data), size);
  FakeRun run;
  run.memory.SetFile("V.CFG", config);
  run.memory.SetFile(kDatabaseFileName, Database());
  run.memory.SetFile(kDescriptionFileName, RecordBytes(DescriptionRecord{"Text"}));
  run.Run({"/N=V.CFG"});

  const Settings expected = Reference(DosLines(config));
  Expect(run.status == 0, "the run did not end in order");
  Expect(run.console.Diagnostics().empty(), "the run wrote a diagnostic but warnings");
  std::vector<std::string> echoes;
  for (const std::string& shown : run.console.Lines()) {
    // The echoes of the values, not the move run's line for a maximum that moves nothing.
    if (shown.rfind("-miniumum files per day ", 0) == 0 ||
        (shown.rfind("-maximum files per day ", 0) == 0 &&
         shown.rfind("-maximum files per day is ", 0) != 0)) {
      echoes.push_back(shown);
    }
  }
  Expect(echoes == expected.echoes, "the echoed limits differ from the file");
  const int moved = expected.max_per_day <= 0 ? 0 : std::min(expected.max_per_day, kEntries);
  if (moved == 0) {
    Expect(run.Shows("-maximum files per day is " + std::to_string(expected.max_per_day) +
                     ", no files moved."),
           "no line for a daily maximum that moves nothing");
  } else {
    Expect(run.Shows("-total of " + std::to_string(moved) + " file(s) processed"),
           "the batch is not MAXIMUMFILESPERDAY");
  }
  // Each entry is its line, starting with the name, and the upload line when there is one.
  std::vector<std::string> lines;
  const std::string dir = run.memory.File("DIR1");
  for (std::size_t at = 0; at < dir.size();) {
    const std::size_t end = dir.find("\r\n", at);
    Expect(end != std::string::npos, "a DIR file line without its CR LF");
    lines.push_back(dir.substr(at, end - at));
    at = end + 2;
  }
  std::string upload_line;
  if (!expected.upload.empty()) {
    upload_line = std::string(31, ' ') + "| " + expected.upload;
    upload_line.erase(upload_line.find_last_not_of(' ') + 1);
  }
  const std::size_t per_entry = upload_line.empty() ? 1 : 2;
  Expect(lines.size() == per_entry * static_cast<std::size_t>(moved),
         "the DIR file holds another number of lines");
  for (std::size_t i = 0; i < lines.size(); i += per_entry) {
    const std::string& entry = lines[i];
    Expect(entry.rfind("FILE", 0) == 0 && entry.size() > 6 &&
               entry.compare(entry.size() - 6, 6, "  Text") == 0,
           "an entry line is not its name to its description");
    Expect(per_entry == 1 || lines[i + 1] == upload_line, "an entry lacks the upload line");
  }
  return 0;
}
