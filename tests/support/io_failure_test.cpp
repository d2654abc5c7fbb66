// The texts of the I/O failure stop: the "Runtime error" line with its location, and the
// diagnostic naming the file, the operation and the failure (the text of the code, or the
// reason given with it).
#include "support/io_failure.h"

#include <gtest/gtest.h>

namespace veldan {
namespace {

TEST(IoFailureTest, TextsNameTheCodeTheRoleAndTheOperation) {
  const struct {
    IoFailure failure;
    const char* line;
    const char* diagnostic;
  } kCases[] = {
      {{2, FileRole::kConfiguration, Operation::kOpenRead, "X.CFG"},
       "Runtime error 002 at 0002:0001.",
       "veldan: cannot open X.CFG for reading: file not found"},
      {{5, FileRole::kLog, Operation::kOpenAppend, "veldan.log"},
       "Runtime error 005 at 0001:0003.",
       "veldan: cannot open veldan.log for appending: file access denied"},
      {{101, FileRole::kDirFile, Operation::kClose, "BOARD\\DIR1"},
       "Runtime error 101 at 0005:000A.",
       "veldan: cannot close BOARD\\DIR1: disk write error"},
      {{105, FileRole::kDirFile, Operation::kTruncate, "DIR1"},
       "Runtime error 105 at 0005:0008.",
       "veldan: cannot cut DIR1: file not open for output"},
      {{150, FileRole::kPackFile, Operation::kSyncDirectory, "veldan.tmp"},
       "Runtime error 150 at 0008:000D.",
       "veldan: cannot sync the directory of veldan.tmp to disk: disk is write protected"},
      {{100, FileRole::kCdromConfiguration, Operation::kRead, ""},
       "Runtime error 100 at 0003:0005.",
       "veldan: cannot read standard input: disk read error"},
      {{4, FileRole::kWorkDirectory, Operation::kLock, "."},
       "Runtime error 004 at 0009:000F.",
       "veldan: cannot lock .: too many open files"},
      {{5, FileRole::kListing, Operation::kOpenRead, "SUB", "not a regular file"},
       "Runtime error 005 at 0004:0001.",
       "veldan: cannot open SUB for reading: not a regular file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.failure.RuntimeErrorLine(), c.line);
    EXPECT_EQ(c.failure.Diagnostic(), c.diagnostic);
    EXPECT_EQ("veldan: " + c.failure.Reason(), c.diagnostic);
  }
}

}  // namespace
}  // namespace veldan
