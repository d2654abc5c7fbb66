// Fuzz target: the input is a listing, read in any layout (option /A). The reading must keep
// its promises on any bytes: every name a DOS name in upper case, every description line at
// most 50 characters, every line after an entry's first led by "|". Then the whole build with
// /A, with a file beside the listing for every other entry it found: it must end in order and
// store exactly the entries that have a size.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "database/any_layout_reader.h"
#include "database/dos_fields.h"
#include "database/records.h"
#include "fuzz_support.h"

namespace veldan {
namespace {

constexpr std::size_t kDescriptionWidth = 50;
// The listing's name is no DOS name, so that no entry can name the listing itself.
constexpr const char* kListingDirectory = "LISTS/";
constexpr const char* kListingName = "LISTS/THE.LISTING";

// Checks the reading; answers the names of the entries the build must store, those with a
// size of their own or a file beside the listing, which is made for every other name wanting
// one.
std::vector<std::string> CheckReading(const AnyLayoutListing& reading, MemoryFileSystem& memory) {
  std::set<std::string> beside;
  bool make = false;
  for (const AnyLayoutEntry& entry : reading.entries) {
    Expect(IsDosName(entry.name), "a name that is no DOS name: " + entry.name);
    Expect(entry.name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
           "a name not upper-cased: " + entry.name);
    Expect(!entry.description.empty(), "an entry without a description line");
    for (std::size_t i = 0; i < entry.description.size(); ++i) {
      Expect(entry.description[i].size() <= kDescriptionWidth,
             "a description line over 50 characters: " + entry.description[i]);
      Expect(i == 0 || entry.description[i].rfind('|', 0) == 0,
             "a continuation line not led by \"|\": " + entry.description[i]);
    }
    if (entry.size.empty() && (make = !make) && beside.insert(entry.name).second)
      memory.SetFile(std::string(kListingDirectory) + entry.name, "12345");
  }
  std::vector<std::string> stored;
  for (const AnyLayoutEntry& entry : reading.entries) {
    if (!entry.size.empty() || beside.count(entry.name) != 0)
      stored.push_back(entry.name);
  }
  return stored;
}

std::vector<std::string> StoredNames(const MemoryFileSystem& memory) {
  std::vector<std::string> names;
  const std::string dat = memory.File(kDatabaseFileName);
  Expect(dat.size() % kFileRecordSize == 0, "veldan.dat holds a torn record");
  for (std::size_t at = 0; at < dat.size(); at += kFileRecordSize)
    names.push_back(TextAt(std::string_view(dat).substr(at, kFileRecordSize), kFileNameOffset, 12));
  return names;
}

}  // namespace
}  // namespace veldan

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veldan;
  const std::string listing(reinterpret_cast<const char*>(data), size);
  const AnyLayoutListing reading = ReadAnyLayout(DosLines(listing));
  FakeRun run;
  run.memory.SetFile("V.CFG", "");
  run.memory.SetFile("CD.CFG", "FILE=" + std::string(kListingName) + ",DIR1\r\n");
  run.memory.SetFile(kListingName, listing);
  const std::vector<std::string> expected = CheckReading(reading, run.memory);
  run.Run({"/I", "/A", "/N=V.CFG", "/C=CD.CFG"});

  if (run.status == 203)
    return 0;  // more description lines than a database holds
  if (expected.empty()) {
    Expect(run.status == 211, "a build without entries was not refused with 211");
    return 0;
  }
  Expect(run.status == 0, "the build did not end in order");
  Expect(StoredNames(run.memory) == expected,
         "the build stored other entries than the reading found");
  return 0;
}
