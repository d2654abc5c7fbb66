// The fault wrapper numbers the lookups the machine's file system makes, no more: a same-file
// query stops at the first match and keeps the names of its list until an entry is made or
// removed, and names that reach no file are never looked up. A fault chosen by operation and
// name fails that call wherever it falls.
#include "fakes/faulty_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/memory_file_system.h"

namespace veldan {
namespace {

class FaultyFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    memory_.SetFile("veldan.dat", "");
    memory_.SetFile("veldan.msg", "");
  }
  std::size_t Same(const std::string& name, const std::vector<std::string>& others) {
    std::size_t found = 99;
    EXPECT_EQ(faulty_.FindSameFile(name, others, &found), 0);
    return found;
  }

  MemoryFileSystem memory_;
  FaultyFileSystem faulty_{memory_};
};

TEST_F(FaultyFileSystemTest, SameFileQueryLooksUpWhatTheMachineLooksUp) {
  const std::vector<std::string> own = {"veldan.dat", "veldan.msg", "veldan.tmp"};
  EXPECT_EQ(Same("VELDAN.MSG", own), 1u);
  EXPECT_EQ(Same("DIR1", own), 3u);
  EXPECT_EQ(Same("", own), 3u);
  FileHandle handle = -1;
  ASSERT_EQ(faulty_.Open("DIR1", OpenMode::kOpenOrCreate, &handle), 0);
  faulty_.Close(handle);
  EXPECT_EQ(Same("veldan.dat", own), 0u);
  EXPECT_EQ(faulty_.TraceLines(),
            (std::vector<std::string>{
                "lookup VELDAN.MSG", "lookup veldan.dat", "lookup veldan.msg",
                "same-file VELDAN.MSG veldan.dat veldan.msg veldan.tmp", "lookup DIR1",
                "lookup veldan.tmp", "same-file DIR1 veldan.dat veldan.msg veldan.tmp",
                "same-file  veldan.dat veldan.msg veldan.tmp", "lookup DIR1", "open-or-create DIR1",
                "close DIR1", "lookup veldan.dat", "lookup veldan.dat",
                "same-file veldan.dat veldan.dat veldan.msg veldan.tmp"}));
}

TEST_F(FaultyFileSystemTest, NamesThatReachNoFileAreNotLookedUp) {
  const std::string nul("a\0b", 3);
  FileHandle handle = -1;
  EntryKind kind = EntryKind::kNone;
  EXPECT_EQ(faulty_.Open(nul, OpenMode::kRead, &handle), 2);
  EXPECT_EQ(faulty_.Remove(""), 2);
  EXPECT_EQ(faulty_.Rename("veldan.dat", nul), 2);
  EXPECT_EQ(faulty_.Probe(nul, &kind), 0);
  EXPECT_EQ(faulty_.TraceLines(),
            (std::vector<std::string>{"open-read " + nul, "remove ", "rename veldan.dat " + nul,
                                      "probe " + nul}));
}

TEST_F(FaultyFileSystemTest, FaultChosenByOperationAndNameFailsThatCall) {
  const struct {
    const char* name;
    int occurrence;
    FaultKind kind;
    std::vector<int> codes;  // of the three opens of veldan.msg and the one of veldan.dat
  } kCases[] = {
      {"the first, once", 1, FaultKind::kOnce, {5, 0, 0, 0}},
      {"the second, once", 2, FaultKind::kOnce, {0, 5, 0, 0}},
      {"the second and all after", 2, FaultKind::kFromThenOn, {0, 5, 5, 5}},
      {"one that never comes", 4, FaultKind::kOnce, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem faulty(memory_);
    faulty.FailOn("open-read", "veldan.msg", 5, c.kind, c.occurrence);
    std::vector<int> codes;
    for (const char* name : {"veldan.msg", "veldan.msg", "veldan.msg", "veldan.dat"}) {
      FileHandle handle = -1;
      codes.push_back(faulty.Open(name, OpenMode::kRead, &handle));
      if (codes.back() == 0)
        faulty.Close(handle);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

// A status query is one lookup and one "probe", as the machine makes one directory walk and one
// status query for it, whether Probe or Status asks; either can be failed by name, and a failed
// query tells nothing of the entry.
TEST_F(FaultyFileSystemTest, StatusQueryIsALookupAndAProbeEachOfThemFailable) {
  memory_.SetFile("cd/x.zip", "12345");
  faulty_.FailOn("probe", "CD\\X.ZIP", 100);
  EntryStatus status{EntryKind::kFile, 7};
  EXPECT_EQ(faulty_.Status("CD\\X.ZIP", &status), 100);
  EXPECT_EQ(status.kind, EntryKind::kNone);
  EXPECT_EQ(status.size, 0u);
  EXPECT_EQ(faulty_.Status("CD\\X.ZIP", &status), 0);
  EXPECT_EQ(status.kind, EntryKind::kFile);
  EXPECT_EQ(status.size, 5u);
  faulty_.FailOn("lookup", "cd/x.zip", 5);
  EntryKind kind = EntryKind::kFile;
  EXPECT_EQ(faulty_.Probe("cd/x.zip", &kind), 5);
  EXPECT_EQ(kind, EntryKind::kNone);
  EXPECT_EQ(faulty_.TraceLines(),
            (std::vector<std::string>{"lookup CD\\X.ZIP", "probe CD\\X.ZIP", "lookup CD\\X.ZIP",
                                      "probe CD\\X.ZIP", "lookup cd/x.zip"}));
}

}  // namespace
}  // namespace veldan
