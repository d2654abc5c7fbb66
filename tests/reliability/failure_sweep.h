// The failures that the sweeps of this folder play at every file call of a run, the lookups of
// names included (a call refused once, half done or from then on, or the death of the process,
// with or without one of four power cuts after it) and the in-process run of the program under
// one of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fakes/captured_console.h"
#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "fakes/test_util.h"
#include "support/clock.h"

namespace veldan {

struct SweepFailure {
  std::string label;
  FaultKind kind;
  int code;                        // meaningless for a death
  std::optional<CrashKind> crash;  // a power cut after the run
};

// Every failure a sweep plays at each call number.
inline std::vector<SweepFailure> SweepFailures() {
  std::vector<SweepFailure> failures = {
      {"refused once (101)", FaultKind::kOnce, 101, std::nullopt},
      {"refused once (100)", FaultKind::kOnce, 100, std::nullopt},
      {"half a write, then refused (101)", FaultKind::kHalfWrite, 101, std::nullopt},
  };
  const std::pair<FaultKind, std::string> lasting[] = {
      {FaultKind::kFromThenOn, "refused from then on (101)"}, {FaultKind::kDeath, "death"}};
  const std::pair<CrashKind, std::string> crashes[] = {
      {CrashKind::kDropUnsynced, "unsynced bytes dropped"},
      {CrashKind::kTornAppend, "torn append"},
      {CrashKind::kZeroFilledTail, "zero-filled tail"},
      {CrashKind::kSectorSubset, "a random set of sectors kept"}};
  for (const auto& [kind, name] : lasting) {
    failures.push_back({name, kind, 101, std::nullopt});
    for (const auto& [crash, crash_name] : crashes) {
      failures.push_back({name + ", then a power cut: " + crash_name, kind, 101, crash});
    }
  }
  return failures;
}

struct SweepRun {
  int status = 0;  // meaningless after a death
  bool died = false;
  int failures = 0;           // calls that answered a failure code
  std::string first_failure;  // "operation name" of the first of them
  int calls = 0;
  int calls_after_death = 0;
  std::vector<std::string> trace;
  std::string output;  // standard output
};

// Runs the program on `fs` through a fault wrapper that fails call `k` as `failure` says (k 0:
// a clean run); a death is caught here. The power cut is left to the caller.
inline SweepRun RunSwept(MemoryFileSystem& fs, Clock& clock, const std::vector<std::string>& args,
                         int k = 0, const SweepFailure& failure = {}) {
  FaultyFileSystem faulty(fs);
  faulty.FailCall(k, failure.code, failure.kind);
  CapturedConsole console;
  Platform platform{faulty, clock, console};
  SweepRun run;
  try {
    run.status = RunProgram(platform, args);
  } catch (const ProcessDeath&) {
    run.died = true;
  }
  run.failures = faulty.failures();
  if (faulty.first_failure() > 0) {
    run.first_failure = faulty.TraceLines()[static_cast<std::size_t>(faulty.first_failure() - 1)];
  }
  run.calls = faulty.calls();
  run.calls_after_death = faulty.calls_after_death();
  run.trace = faulty.TraceLines();
  run.output = console.Text();
  return run;
}

// The status of a build over the board's DIR files (BOARD\...) that met `failure` at call `k`
// of `reference`: a DIR file that cannot be emptied (its create fails, or the lookup of its
// name right before the create) is reported (error 201) and stops the run with 105; when every
// later call fails too, the report itself stops the run first with the injected code.
inline int BuildStopStatus(const SweepRun& reference, int k, const SweepRun& run,
                           const SweepFailure& failure) {
  if (run.first_failure.empty())
    return failure.code;
  const std::vector<std::string>& trace = reference.trace;
  const std::string& failed = trace[static_cast<std::size_t>(k - 1)];
  const std::string next =
      static_cast<std::size_t>(k) < trace.size() ? trace[static_cast<std::size_t>(k)] : "";
  const bool dir_file_create =
      failed.rfind("create BOARD\\", 0) == 0 ||
      (failed.rfind("lookup BOARD\\", 0) == 0 && next.rfind("create BOARD\\", 0) == 0);
  return dir_file_create && failure.kind != FaultKind::kFromThenOn ? 105 : failure.code;
}

// What must hold of a run that met a failure, before any power cut: a dead process made no
// further call; otherwise every file is closed, the lock released, and the run either stopped
// with the I/O failure stop and `expected_status` (the injected code, or the status of a
// failure the program reports itself) or, when no call was refused, equals the reference.
// Problems are appended to `problems`.
inline void CheckStop(const SweepRun& run, int expected_status, const MemoryFileSystem& fs,
                      const SweepRun& reference,
                      const std::map<std::string, std::string>& reference_files,
                      std::vector<std::string>& problems) {
  if (run.died) {
    if (run.calls_after_death != 0) {
      problems.push_back(std::to_string(run.calls_after_death) + " file calls after the death");
    }
    return;
  }
  if (fs.open_handles() != 0) {
    problems.push_back(std::to_string(fs.open_handles()) + " files left open after the run");
  }
  if (fs.locked())
    problems.push_back("the run lock was not released");
  if (run.failures == 0) {
    if (run.status != reference.status) {
      problems.push_back("no call was refused, yet the status is " + std::to_string(run.status));
    }
    if (run.output != reference.output)
      problems.push_back("the output differs from the reference");
    if (FilesOf(fs) != reference_files)
      problems.push_back("the files differ from the reference");
    return;
  }
  if (run.output.find("-program completed.") != std::string::npos) {
    problems.push_back("\"-program completed.\" after a refused call");
  }
  std::string last_line = run.output.substr(0, run.output.find_last_not_of('\n') + 1);
  last_line.erase(0, last_line.find_last_of('\n') + 1);
  std::string code = std::to_string(expected_status);
  code.insert(0, code.size() < 3 ? 3 - code.size() : 0, '0');
  if (last_line.rfind("Runtime error " + code + " at ", 0) != 0) {
    problems.push_back("the run ended with \"" + last_line + "\", not \"Runtime error " + code +
                       " at ...\"");
  }
  if (run.status != expected_status) {
    problems.push_back("exit status " + std::to_string(run.status) + ", not " +
                       std::to_string(expected_status));
  }
}

// How many cases of a sweep held.
struct SweepTally {
  int cases = 0;
  int good = 0;
};

// Plays every failure of SweepFailures() at every call of `reference`; `play` answers the
// problems of one case. The first `most_reported` failing cases become test failures, each
// named by `label`, the call and the failure.
template <typename Play>
SweepTally SweepEveryCall(const std::string& label, const SweepRun& reference, int most_reported,
                          Play play) {
  SweepTally tally;
  for (int k = 1; k <= reference.calls; ++k) {
    for (const SweepFailure& failure : SweepFailures()) {
      ++tally.cases;
      const std::vector<std::string> problems = play(k, failure);
      if (problems.empty()) {
        ++tally.good;
        continue;
      }
      if (tally.cases - tally.good > most_reported)
        continue;
      std::string text;
      for (const std::string& problem : problems) text += "\n  " + problem;
      ADD_FAILURE() << label << ", call " << k << " ("
                    << reference.trace[static_cast<std::size_t>(k - 1)] << "), " << failure.label
                    << ":" << text;
    }
  }
  return tally;
}

}  // namespace veldan
