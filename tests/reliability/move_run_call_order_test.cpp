// The order of the file calls of a clean move run that keeps its entries safe: each entry is
// durable in its DIR file and logged before its record is marked, the first append to each
// DIR file syncs its directory before the entry, a Ctrl-Z cut is synced before the new bytes,
// and the pack puts a synced "veldan.tmp" in place of "veldan.dat" by a rename, never by a
// delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reliability/move_sweep_fixture.h"

namespace veldan {
namespace {

using Trace = std::vector<std::string>;

// The position of the first `call` in [from, to) of `trace`, or `to` when there is none.
std::size_t Find(const Trace& trace, const std::string& call, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::find(trace.begin() + static_cast<std::ptrdiff_t>(from),
                                            trace.begin() + static_cast<std::ptrdiff_t>(to), call) -
                                  trace.begin());
}

std::size_t Count(const Trace& trace, const std::string& call, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::count(trace.begin() + static_cast<std::ptrdiff_t>(from),
                                             trace.begin() + static_cast<std::ptrdiff_t>(to),
                                             call));
}

// Checks that each call of `steps` occurs in [from, to) as often as in `steps`, its n-th time
// after the step before it; a failure names the pair that broke.
void ExpectInOrder(const Trace& trace, const std::vector<std::string>& steps, std::size_t from,
                   std::size_t to, const std::string& what) {
  std::size_t previous = from;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto nth = static_cast<std::size_t>(
        std::count(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(s), steps[s]));
    std::size_t at = Find(trace, steps[s], from, to);
    for (std::size_t n = 0; n < nth && at < to; ++n) at = Find(trace, steps[s], at + 1, to);
    if (at == to) {
      ADD_FAILURE() << what << ": \"" << steps[s] << "\" is missing";
      return;
    }
    if (s > 0 && at < previous) {
      ADD_FAILURE() << what << ": \"" << steps[s - 1] << "\" (call " << previous + 1
                    << ") must come before \"" << steps[s] << "\" (call " << at + 1 << ")";
    }
    EXPECT_EQ(Count(trace, steps[s], from, to),
              static_cast<std::size_t>(std::count(steps.begin(), steps.end(), steps[s])))
        << what << ": \"" << steps[s] << "\"";
    previous = at;
  }
}

// The position of the last `call` in [from, to), or `to` when there is none.
std::size_t FindLast(const Trace& trace, const std::string& call, std::size_t from,
                     std::size_t to) {
  for (std::size_t i = to; i > from; --i) {
    if (trace[i - 1] == call)
      return i - 1;
  }
  return to;
}

TEST(MoveRunCallOrderTest, EntryIsSyncedAndLoggedBeforeItIsMarkedAndThePackIsARename) {
  for (const MoveSweepBatch& batch : TheMoveSweepFixture().batches) {
    SCOPED_TRACE(batch.label);
    const Trace& trace = batch.reference.trace;
    const std::size_t opened = Find(trace, "open-update veldan.dat", 0, trace.size());
    const std::size_t pack = Find(trace, "create-new veldan.tmp", opened, trace.size());
    ASSERT_LT(pack, trace.size());
    // Each entry ends with the sync of its marked record; its calls lie between that sync and
    // the one of the entry before (or the opening of the database). A mark that crosses a
    // sector boundary has its star written and synced first, right before it.
    std::vector<std::size_t> ends;
    for (std::size_t i = opened; i < pack; ++i) {
      if (trace[i] == "sync veldan.dat" && trace[i + 1] != "write veldan.dat")
        ends.push_back(i + 1);
    }
    const std::size_t moved = batch.moves_all ? 5 : 3;
    ASSERT_EQ(ends.size(), moved) << "every marked record is synced at once";
    EXPECT_EQ(Count(trace, "write veldan.dat", 0, trace.size()),
              Count(trace, "write veldan.dat", opened, ends.back()))
        << "veldan.dat is written outside the marks";
    for (std::size_t e = 0; e < moved; ++e) {
      const std::size_t from = e == 0 ? opened : ends[e - 1];
      std::string what = "entry ";
      what += std::to_string(e + 1);
      std::string dir;
      for (std::size_t i = from; i < ends[e] && dir.empty(); ++i) {
        for (const std::string& name : kMoveSweepDirFiles) {
          if (trace[i] == "write " + name)
            dir = name;
        }
      }
      if (dir.empty()) {
        ADD_FAILURE() << what << ": its record is marked and synced (call " << ends[e]
                      << ") with no write to a DIR file before it";
        continue;
      }
      what.append(" (").append(dir).append(")");
      std::vector<std::string> steps = {"write " + dir, "sync " + dir, "close " + dir,
                                        "write veldan.log"};
      const std::size_t marks = Count(trace, "write veldan.dat", from, ends[e]);
      EXPECT_TRUE(marks == 1 || marks == 2) << what << ": " << marks << " writes of its mark";
      for (std::size_t n = marks; n > 0; --n) {
        steps.insert(steps.end(), {"write veldan.dat", "sync veldan.dat"});
      }
      // A Ctrl-Z cut is synced before the new bytes are written.
      if (Find(trace, "truncate " + dir, from, ends[e]) < ends[e])
        steps.insert(steps.begin(), {"truncate " + dir, "sync " + dir});
      ExpectInOrder(trace, steps, from, ends[e], what);
      // The first append to a DIR file of a directory in the run syncs that directory before
      // the entry: a directory whose sync keeps failing then stops every run before the entry,
      // not after. (Both DIR files share BOARD.)
      if (e == 0) {
        ExpectInOrder(trace, {"open-append " + dir, "sync-directory " + dir, "write " + dir}, from,
                      ends[e], what + ", the first append to it");
      }
    }
    // One directory sync for BOARD and the run, one more only for a DIR file the run creates.
    std::size_t dir_syncs = 0;
    for (const std::string& name : kMoveSweepDirFiles)
      dir_syncs += Count(trace, "sync-directory " + name, opened, pack);
    const std::size_t created = static_cast<std::size_t>(
        std::count_if(kMoveSweepDirFiles.begin(), kMoveSweepDirFiles.end(),
                      [&](const std::string& name) { return !batch.base.HasFile(name); }));
    EXPECT_LE(dir_syncs, 1 + created) << "the board's directory is synced again for a DIR file "
                                         "that existed";
    ExpectInOrder(trace,
                  {"sync veldan.tmp", "close veldan.tmp", "rename veldan.tmp veldan.dat",
                   "sync-directory veldan.dat"},
                  pack, trace.size(), "pack");
    if (!batch.moves_all) {
      const std::size_t written = FindLast(trace, "write veldan.tmp", pack, trace.size());
      const std::size_t synced = Find(trace, "sync veldan.tmp", pack, trace.size());
      EXPECT_LT(written, synced) << "pack: \"write veldan.tmp\" (call " << written + 1
                                 << ") must come before \"sync veldan.tmp\" (call " << synced + 1
                                 << ")";
    }
    EXPECT_EQ(Count(trace, "remove veldan.dat", 0, trace.size()), 0u) << "veldan.dat is removed";
  }
}

}  // namespace
}  // namespace veldan
