// The contract of FileSystem, one table of cases over every call, run on the machine's file system
// in a scratch directory, on the in-memory file system, and on both through the fault wrapper
// with no fault. The machine's answers are the truth: every case expects them, and every other
// file system must answer the same and leave the same files behind.
//
// Not in the table, because the program never does it and the answers cannot matter:
// - calls on a handle that was closed or never opened (the fake answers 6, "invalid handle";
//   the machine may reach another file that took the number);
// - renaming or removing a directory (the program renames and removes files only; the fake
//   keeps directories apart from files and answers as for a missing file);
// - standard input (a terminal or pipe on the machine, a text in the fake).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/faulty_file_system.h"
#include "fakes/memory_file_system.h"
#include "fakes/work_directory.h"
#include "reliability/ordinary_user.h"
#include "support/real_file_system.h"

namespace veldan {
namespace {

namespace stdfs = std::filesystem;

// The length is given because a string built from the bare literal would stop at the NUL and hold
// only "pl". The ten characters count the NUL itself, so a file system that cuts the name short is
// asked about a different name than one that sees it whole.
const std::string kNul("pl\0ain.txt", 10);

// The layout every case starts from.
const std::map<std::string, std::string> kFiles = {
    {"plain.txt", "keep"}, {"Mixed.TXT", "mixed"}, {"sub/Inner.txt", "inner"}};

// The answer of a call that may hand out a handle; the handle is closed at once.
std::string Opened(FileSystem& fs, const std::string& name, OpenMode mode) {
  // The handle is closed only after code 0, as a failed open leaves nothing to close. A file that
  // the open created or emptied stays behind and shows up when the files are compared, which is
  // how "New.Txt" is checked to keep its spelling although the answer is just "0".
  FileHandle handle = -1;
  const int code = fs.Open(name, mode, &handle);
  if (code == 0)
    fs.Close(handle);
  return std::to_string(code);
}

// `name` opened with `mode`, then `call` on its handle; the answer of the first that fails.
std::string OnHandle(FileSystem& fs, const std::string& name, OpenMode mode,
                     const std::function<std::string(FileHandle)>& call) {
  FileHandle handle = -1;
  // A failed open is answered as "open 2" rather than "2", so it can't pass for the same code
  // coming from the call on the handle.
  if (const int code = fs.Open(name, mode, &handle))
    return "open " + std::to_string(code);
  // The answer is taken while the handle is open and the handle is closed before returning, so the
  // files are compared later with no handle of this helper left open.
  const std::string answer = call(handle);
  fs.Close(handle);
  return answer;
}

std::string Read(FileSystem& fs, const std::string& name) {
  return OnHandle(fs, name, OpenMode::kRead, [&fs](FileHandle handle) {
    // One read from offset 0 into 64 bytes, so a longer file would be answered cut short; the
    // longest in kFiles has five. Only the first `got` bytes go into the answer, which keeps the
    // zero filling out of it: "plain.txt" gives "0 keep".
    std::string buffer(64, '\0');
    std::size_t got = 0;
    const int code = fs.Read(handle, 0, buffer.data(), buffer.size(), &got);
    return code != 0 ? std::to_string(code) : "0 " + buffer.substr(0, got);
  });
}

// Indexed by the numeric value of EntryKind, so the order here must follow the enumerators. A kind
// added to the enumeration needs its word here, or the lookup runs past the end.
const char* const kKinds[] = {"none", "file", "directory", "other"};

std::string Probed(FileSystem& fs, const std::string& name) {
  // Starts as a kind that no case expects, so a Probe that returns 0 without storing a kind
  // answers "0 other" and fails, instead of passing as "0 none".
  EntryKind kind = EntryKind::kOther;
  const int code = fs.Probe(name, &kind);
  return std::to_string(code) + " " + kKinds[static_cast<int>(kind)];
}

std::string Stated(FileSystem& fs, const std::string& name) {
  // Both fields start with values that no case expects. The cases for missing names expect "0 none
  // 0", so they also check that Status stores a kind and a size when there is no entry.
  EntryStatus status{EntryKind::kOther, 99};
  const int code = fs.Status(name, &status);
  return std::to_string(code) + " " + kKinds[static_cast<int>(status.kind)] + " " +
         std::to_string(status.size);
}

std::string Same(FileSystem& fs, const std::string& name, const std::vector<std::string>& others) {
  // The cases expect the index of the first match, or the length of the list when nothing matches.
  // So "0 1" means the second name in a list of two, but no match in a list of one. The starting
  // 99 shows up if the call stores nothing.
  std::size_t found = 99;
  const int code = fs.FindSameFile(name, others, &found);
  return std::to_string(code) + " " + std::to_string(found);
}

std::string Permissions(FileSystem& fs, const std::string& model) {
  // "new.txt" isn't in kFiles, so the exclusive create succeeds and the answer is that of
  // CopyPermissions alone. The new file stays behind even when the model is missing, and each file
  // system must then show it, empty, among its files.
  return OnHandle(fs, "new.txt", OpenMode::kCreateNew, [&](FileHandle handle) {
    return std::to_string(fs.CopyPermissions(model, handle));
  });
}

// One row of the table. The call gets a freshly laid out file system and must give back the
// handles and locks it takes; what it leaves in the files is part of the result, compared along
// with the answer.
struct Case {
  const char* name;
  // The same callable runs on four file systems in turn, so it must reach files only through its
  // argument and keep nothing from one run to the next.
  std::function<std::string(FileSystem&)> call;
  std::string answer;  // as the machine's file system gives it
};

const std::vector<Case>& Cases() {
  using M = OpenMode;
  using F = FileSystem;
  // For most calls the code tells which part of the name failed: 2 when the last part is missing
  // ("missing.txt"), 3 when the directory before it is missing or is a file ("nodir/x",
  // "plain.txt/x"). Renaming into a missing directory and copying permissions from one answer 2
  // instead. A directory opened for reading gives 1000, but 5 in the modes that may write.
  static const std::vector<Case> kCases = {
      // Open, each mode.
      {"read a file under another case", [](F& fs) { return Read(fs, "PLAIN.TXT"); }, "0 keep"},
      {"read a file in a directory under another case",
       [](F& fs) { return Read(fs, "SUB\\inner.TXT"); }, "0 inner"},
      {"read a missing file", [](F& fs) { return Opened(fs, "missing.txt", M::kRead); }, "2"},
      {"read in a missing directory", [](F& fs) { return Opened(fs, "nodir/x", M::kRead); }, "3"},
      {"read a directory", [](F& fs) { return Opened(fs, "sub", M::kRead); }, "1000"},
      {"read .", [](F& fs) { return Opened(fs, ".", M::kRead); }, "1000"},
      {"read an empty name", [](F& fs) { return Opened(fs, "", M::kRead); }, "2"},
      {"read a name with a NUL", [](F& fs) { return Opened(fs, kNul, M::kRead); }, "2"},
      {"read through a file", [](F& fs) { return Opened(fs, "plain.txt/x", M::kRead); }, "3"},
      {"update a missing file", [](F& fs) { return Opened(fs, "missing.txt", M::kReadWrite); },
       "2"},
      {"update a directory", [](F& fs) { return Opened(fs, "SUB", M::kReadWrite); }, "5"},
      {"update .", [](F& fs) { return Opened(fs, ".", M::kReadWrite); }, "5"},
      {"update an empty name", [](F& fs) { return Opened(fs, "", M::kReadWrite); }, "2"},
      {"create in a missing directory", [](F& fs) { return Opened(fs, "nodir/x", M::kCreate); },
       "3"},
      {"create over a directory", [](F& fs) { return Opened(fs, "sub", M::kCreate); }, "5"},
      {"create .", [](F& fs) { return Opened(fs, ".", M::kCreate); }, "5"},
      {"create an empty name", [](F& fs) { return Opened(fs, "", M::kCreate); }, "2"},
      {"create a name with a NUL", [](F& fs) { return Opened(fs, kNul, M::kCreate); }, "2"},
      {"create over a file under another case",
       [](F& fs) { return Opened(fs, "MIXED.txt", M::kCreate); }, "0"},
      {"create a new file as written", [](F& fs) { return Opened(fs, "New.Txt", M::kCreate); },
       "0"},
      {"create exclusively over a file under another case",
       [](F& fs) { return Opened(fs, "PLAIN.TXT", M::kCreateNew); }, "5"},
      {"create exclusively over a directory",
       [](F& fs) { return Opened(fs, "sub", M::kCreateNew); }, "5"},
      {"create exclusively in a missing directory",
       [](F& fs) { return Opened(fs, "nodir/x", M::kCreateNew); }, "3"},
      {"open or create in a missing directory",
       [](F& fs) { return Opened(fs, "nodir/x", M::kOpenOrCreate); }, "3"},
      {"open or create a directory", [](F& fs) { return Opened(fs, "Sub", M::kOpenOrCreate); },
       "5"},
      {"open or create an existing file keeps it",
       [](F& fs) { return Opened(fs, "mixed.txt", M::kOpenOrCreate); }, "0"},
      {"open or create an empty name", [](F& fs) { return Opened(fs, "", M::kOpenOrCreate); }, "2"},
      // Calls on a handle.
      {"write to a file opened for reading",
       [](F& fs) {
         // Besides the code 5, the comparison of files checks that "plain.txt" is the same as on
         // the machine after the refused write.
         return OnHandle(fs, "plain.txt", M::kRead,
                         [&fs](FileHandle h) { return std::to_string(fs.Write(h, 0, "x", 1)); });
       },
       "5"},
      {"cut a file opened for reading",
       [](F& fs) {
         // A cut through a read-only handle answers 101 where a write answers 5, so the two
         // refusals can't share one code.
         return OnHandle(fs, "plain.txt", M::kRead,
                         [&fs](FileHandle h) { return std::to_string(fs.Truncate(h, 0)); });
       },
       "101"},
      {"sync a file opened for reading",
       [](F& fs) {
         // Unlike a write or a cut, a sync needs no right to write, so it succeeds on this handle.
         return OnHandle(fs, "plain.txt", M::kRead,
                         [&fs](FileHandle h) { return std::to_string(fs.Sync(h)); });
       },
       "0"},
      {"read past the end",
       [](F& fs) {
         // Offset 10 lies beyond the four bytes of "keep". Reading there is no error: the code is
         // 0 and the count must be set to 0, which the starting 9 makes visible.
         return OnHandle(fs, "plain.txt", M::kRead, [&fs](FileHandle h) {
           char byte = 0;
           std::size_t got = 9;
           const int code = fs.Read(h, 10, &byte, 1, &got);
           return std::to_string(code) + " " + std::to_string(got);
         });
       },
       "0 0"},
      {"write past the end, cut, size",
       [](F& fs) {
         // "mixed" has five bytes; one byte written at offset 7 makes the size 8, and the cut to 3
         // leaves "mix" for the comparison of files. The four codes are added up, so the leading
         // "0" stands for four successes.
         return OnHandle(fs, "Mixed.TXT", M::kReadWrite, [&fs](FileHandle h) {
           std::uint64_t size = 0;
           const int write = fs.Write(h, 7, "!", 1);
           const int first = fs.Size(h, &size);
           // Kept as text before the second Size call overwrites `size`; otherwise both numbers in
           // the answer would be 3.
           const std::string grown = std::to_string(size);
           const int cut = fs.Truncate(h, 3);
           const int second = fs.Size(h, &size);
           return std::to_string(write + first + cut + second) + " " + grown + " " +
                  std::to_string(size);
         });
       },
       "0 8 3"},
      // Remove.
      {"remove a file under another case",
       [](F& fs) { return std::to_string(fs.Remove("PLAIN.txt")); }, "0"},
      {"remove a missing file", [](F& fs) { return std::to_string(fs.Remove("missing.txt")); },
       "2"},
      {"remove in a missing directory", [](F& fs) { return std::to_string(fs.Remove("nodir/x")); },
       "3"},
      {"remove a directory", [](F& fs) { return std::to_string(fs.Remove("sub")); }, "5"},
      {"remove .", [](F& fs) { return std::to_string(fs.Remove(".")); }, "5"},
      {"remove an empty name", [](F& fs) { return std::to_string(fs.Remove("")); }, "2"},
      {"remove a name with a NUL", [](F& fs) { return std::to_string(fs.Remove(kNul)); }, "2"},
      // Rename.
      {"rename over a file under another case",
       [](F& fs) { return std::to_string(fs.Rename("PLAIN.TXT", "MIXED.txt")); }, "0"},
      {"rename into a directory under another case",
       [](F& fs) { return std::to_string(fs.Rename("plain.txt", "SUB/Moved.txt")); }, "0"},
      {"rename a missing file", [](F& fs) { return std::to_string(fs.Rename("missing.txt", "x")); },
       "2"},
      {"rename from a missing directory",
       [](F& fs) { return std::to_string(fs.Rename("nodir/x", "y")); }, "3"},
      {"rename into a missing directory",
       [](F& fs) { return std::to_string(fs.Rename("plain.txt", "nodir/x")); }, "2"},
      {"rename over a directory",
       [](F& fs) { return std::to_string(fs.Rename("plain.txt", "sub")); }, "5"},
      {"rename an empty name", [](F& fs) { return std::to_string(fs.Rename("", "x")); }, "2"},
      {"rename onto an empty name",
       [](F& fs) { return std::to_string(fs.Rename("plain.txt", "")); }, "2"},
      {"rename a name with a NUL", [](F& fs) { return std::to_string(fs.Rename(kNul, "x")); }, "2"},
      {"rename onto a name with a NUL",
       [](F& fs) { return std::to_string(fs.Rename("plain.txt", kNul)); }, "2"},
      // SyncDirectory.
      {"sync the directory of a file",
       [](F& fs) { return std::to_string(fs.SyncDirectory("SUB/inner.txt")); }, "0"},
      {"sync the directory of a missing file",
       [](F& fs) { return std::to_string(fs.SyncDirectory("sub/missing.txt")); }, "0"},
      {"sync a missing directory",
       [](F& fs) { return std::to_string(fs.SyncDirectory("nodir/x")); }, "3"},
      {"sync the directory of .", [](F& fs) { return std::to_string(fs.SyncDirectory(".")); }, "0"},
      {"sync the directory of an empty name",
       [](F& fs) { return std::to_string(fs.SyncDirectory("")); }, "0"},
      {"sync the directory of a name with a NUL",
       [](F& fs) { return std::to_string(fs.SyncDirectory(std::string("sub/x\0/y/z", 10))); }, "2"},
      {"sync the directory of a plain name with a NUL",
       [](F& fs) { return std::to_string(fs.SyncDirectory(kNul)); }, "2"},
      // CopyPermissions.
      {"permissions from a file under another case",
       [](F& fs) { return Permissions(fs, "PLAIN.TXT"); }, "0"},
      {"permissions from a missing file", [](F& fs) { return Permissions(fs, "missing.txt"); },
       "2"},
      {"permissions from a missing file in a missing directory",
       [](F& fs) { return Permissions(fs, "nodir/missing.txt"); }, "2"},
      {"permissions from a directory", [](F& fs) { return Permissions(fs, "SUB"); }, "0"},
      {"permissions from an empty name", [](F& fs) { return Permissions(fs, ""); }, "2"},
      {"permissions from a name with a NUL", [](F& fs) { return Permissions(fs, kNul); }, "2"},
      {"permissions from a name that holds an existing name before its NUL",
       [](F& fs) { return Permissions(fs, std::string("plain.txt\0x", 11)); }, "2"},
      // Probe.
      {"probe a file under another case", [](F& fs) { return Probed(fs, "PLAIN.TXT"); }, "0 file"},
      {"probe a directory under another case", [](F& fs) { return Probed(fs, "SUB"); },
       "0 directory"},
      {"probe .", [](F& fs) { return Probed(fs, "."); }, "0 directory"},
      {"probe a missing file", [](F& fs) { return Probed(fs, "missing.txt"); }, "0 none"},
      {"probe in a missing directory", [](F& fs) { return Probed(fs, "nodir/x"); }, "0 none"},
      {"probe through a file", [](F& fs) { return Probed(fs, "plain.txt/x"); }, "0 none"},
      {"probe an empty name", [](F& fs) { return Probed(fs, ""); }, "0 none"},
      {"probe a name with a NUL", [](F& fs) { return Probed(fs, kNul); }, "0 none"},
      // Status.
      {"status of a file under another case", [](F& fs) { return Stated(fs, "PLAIN.TXT"); },
       "0 file 4"},
      {"status of a file in a directory under another case",
       [](F& fs) { return Stated(fs, "SUB\\inner.TXT"); }, "0 file 5"},
      {"status of a file as written through a handle still open",
       [](F& fs) {
         // The size must count the byte just written, 7 + 1 = 8, before the handle is closed.
         // Nothing cuts the file afterwards, so the two bytes skipped at offsets 5 and 6 are
         // compared as well: a file system must fill that gap as the machine does.
         return OnHandle(fs, "Mixed.TXT", M::kReadWrite, [&fs](FileHandle h) {
           const int write = fs.Write(h, 7, "!", 1);
           return std::to_string(write) + " " + Stated(fs, "mixed.txt");
         });
       },
       "0 0 file 8"},
      {"status of a directory under another case", [](F& fs) { return Stated(fs, "SUB"); },
       "0 directory 0"},
      {"status of .", [](F& fs) { return Stated(fs, "."); }, "0 directory 0"},
      {"status of a missing file", [](F& fs) { return Stated(fs, "missing.txt"); }, "0 none 0"},
      {"status in a missing directory", [](F& fs) { return Stated(fs, "nodir/x"); }, "0 none 0"},
      {"status through a file", [](F& fs) { return Stated(fs, "plain.txt/x"); }, "0 none 0"},
      {"status of an empty name", [](F& fs) { return Stated(fs, ""); }, "0 none 0"},
      {"status of a name with a NUL", [](F& fs) { return Stated(fs, kNul); }, "0 none 0"},
      // FindSameFile.
      {"same file under another case and route",
       [](F& fs) {
         // The first name is missing and must be passed over; the second reaches the same file by
         // way of "sub", so the answer is index 1. Comparing the names as text, even without
         // regard to case, wouldn't find it.
         return Same(fs, "PLAIN.TXT", {"missing.txt", "sub/../plain.txt"});
       },
       "0 1"},
      {"same missing file under another case",
       [](F& fs) {
         // None of these files exists, so they can be matched only by directory and name.
         // "sub/new.txt" has the right name in the wrong directory, which leaves "NEW.TXT" at
         // index 1.
         return Same(fs, "new.txt", {"sub/new.txt", "NEW.TXT"});
       },
       "0 1"},
      {"missing files in a missing directory",
       [](F& fs) { return Same(fs, "nodir/a", {"NODIR/A"}); }, "0 1"},
      {"a directory under another case", [](F& fs) { return Same(fs, "sub", {"SUB"}); }, "0 0"},
      {". and a route to it", [](F& fs) { return Same(fs, ".", {"sub/.."}); }, "0 0"},
      {"an empty name",
       [](F& fs) {
         // An empty name is the same file as nothing, not even another empty name, so the answer
         // is the length of the list, 2.
         return Same(fs, "", {"", "plain.txt"});
       },
       "0 2"},
      {"a list with an empty name", [](F& fs) { return Same(fs, ".", {""}); }, "0 1"},
      {"a name with a NUL", [](F& fs) { return Same(fs, kNul, {"plain.txt"}); }, "0 1"},
      {"a list with a name with a NUL",
       [](F& fs) {
         // The name with the NUL must neither match nor end the search with an error; the search
         // goes on to "Plain.txt" at index 1.
         return Same(fs, "plain.txt", {kNul, "Plain.txt"});
       },
       "0 1"},
      // LockWorkDirectory.
      {"lock twice",
       [](F& fs) {
         // The second lock is asked for while the first is still held and must be refused with 33,
         // even though the same file system object asks. Only the first handle is given back,
         // since the second was never granted.
         FileHandle first = -1;
         FileHandle second = -1;
         const int code = fs.LockWorkDirectory(&first);
         const int again = fs.LockWorkDirectory(&second);
         fs.Unlock(first);
         return std::to_string(code) + " " + std::to_string(again);
       },
       "0 33"},
  };
  return kCases;
}

// One file system laid out as kFiles says, and the files it holds afterwards.
class Subject {
 public:
  virtual ~Subject() = default;
  // Virtual so that Wrapped can put its fault wrapper in front of the same stored files while
  // Files() goes on reading them directly.
  virtual FileSystem& fs() = 0;
  // Keys are names relative to the top of the layout, with forward slashes and the letter case as
  // stored. Both kinds of subject must build them alike, because the maps are compared whole.
  virtual std::map<std::string, std::string> Files() = 0;
};

// Files are laid out and calls are made by relative name, while Files() walks the path of `work_`.
// Both must mean the same place, so the scratch directory has to be the current one for as long as
// the subject lives.
class MachineSubject : public Subject {
 public:
  MachineSubject() {
    for (const auto& [name, bytes] : kFiles) {
      // "plain.txt" has an empty parent path, which names no directory to create, so "." takes its
      // place; for "sub/Inner.txt" the parent is "sub". The directory must exist before the file
      // is put into it.
      stdfs::create_directories(stdfs::path(name).parent_path().empty()
                                    ? stdfs::path(".")
                                    : stdfs::path(name).parent_path());
      PutDiskFile(name, bytes);
    }
  }
  FileSystem& fs() override { return fs_; }
  std::map<std::string, std::string> Files() override {
    std::map<std::string, std::string> files;
    // Directories are walked but not recorded, so one left behind empty would go unnoticed here.
    // The path is made relative and written with forward slashes to give keys such as
    // "sub/Inner.txt", which match those of the in-memory subject.
    for (const auto& entry : stdfs::recursive_directory_iterator(work_.path())) {
      if (entry.is_regular_file())
        files[stdfs::relative(entry.path(), work_.path()).generic_string()] =
            DiskFileBytes(entry.path());
    }
    return files;
  }
  bool made() const { return work_.made(); }

 private:
  // Declared before `fs_`, and so made before it and before the constructor body writes the files,
  // and removed only after `fs_` is gone.
  TemporaryWorkDirectory work_{"veldan-contract"};
  RealFileSystem fs_;
};

class MemorySubject : public Subject {
 public:
  // No directory is created here: the cases that expect "sub" to be a directory rely on it coming
  // into being with "sub/Inner.txt".
  MemorySubject() {
    for (const auto& [name, bytes] : kFiles) memory_.SetFile(name, bytes);
  }
  FileSystem& fs() override { return memory_; }
  std::map<std::string, std::string> Files() override {
    std::map<std::string, std::string> files;
    for (const std::string& name : memory_.FileNames()) files[name] = memory_.File(name);
    return files;
  }

 protected:
  MemoryFileSystem memory_;
};

// A subject seen through the fault wrapper with no fault.
template <typename Inner>
class Wrapped : public Inner {
 public:
  // The call under test goes through the wrapper, but Files() is inherited and reads the inner
  // storage, so a wrapper that lost or changed a write would be seen in the files.
  FileSystem& fs() override { return faulty_; }

 private:
  // The qualified call matters: a plain fs() would pick the override above and hand the wrapper a
  // reference to itself. The base is built before this member, so the inner file system exists and
  // is laid out by now.
  FaultyFileSystem faulty_{Inner::fs()};
};

// Holds copies, not references, because it outlives the subject it was taken from.
struct Outcome {
  std::string answer;
  std::map<std::string, std::string> files;
};

template <typename S>
Outcome RunOn(const Case& c) {
  // A new subject for each run, so a case that removes or renames a file can't affect the next. It
  // is destroyed on return, so two machine subjects never exist at once and don't compete for the
  // current directory.
  S subject;
  Outcome outcome;
  outcome.answer = c.call(subject.fs());
  // Read after the call, to show its effects, and before the subject and its storage go away.
  outcome.files = subject.Files();
  return outcome;
}

TEST(FileSystemContractTest, EveryFileSystemAnswersAsTheMachinesDoes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome truth = RunOn<MachineSubject>(c);
    // Not fatal on purpose: if the table and the machine disagree, the other three are still run.
    // They are compared with the machine's outcome rather than the table, so a wrong row is
    // reported once and not four times.
    EXPECT_EQ(truth.answer, c.answer) << "the machine's file system";
    const struct {
      const char* name;
      Outcome outcome;
    } kOthers[] = {
        {"through the fault wrapper", RunOn<Wrapped<MachineSubject>>(c)},
        {"in memory", RunOn<MemorySubject>(c)},
        {"in memory through the fault wrapper", RunOn<Wrapped<MemorySubject>>(c)},
    };
    for (const auto& other : kOthers) {
      EXPECT_EQ(other.outcome.answer, truth.answer) << other.name;
      // Equal codes aren't enough. A rename that answers 0 but leaves the old name, or stores the
      // new one in the wrong letter case, is caught only here.
      EXPECT_EQ(other.outcome.files, truth.files) << other.name;
    }
  }
}

// Names behind a directory that can be searched but not read: one reached by its exact name
// is answered, one that needs the directory's entries to be matched without regard to case
// fails with the code of that read (5), never as missing; the same on the machine (as an
// ordinary user: the superuser reads any directory), in memory, and through the fault wrapper.
const std::vector<std::pair<std::string, std::string>> kBehindUnreadable = {
    {"sub/Inner.txt", "0 file 5"},
    {"SUB/inner.txt", "5 none 0"},
    {"sub/missing.txt", "5 none 0"},
    {"Sub", "0 directory 0"},
};

// The answers of `fs` to kBehindUnreadable, or the table's own when `fs` is null, each line led
// by `lead`.
std::vector<std::string> StatusesBehindUnreadable(FileSystem* fs, const std::string& lead = "") {
  std::vector<std::string> answers;
  answers.reserve(kBehindUnreadable.size());
  // Both the expected and the actual lists are made by this loop, so they agree in order and form,
  // such as "sub/Inner.txt: 0 file 5". A row added to the table is covered on both sides without
  // further change.
  for (const auto& [name, answer] : kBehindUnreadable)
    answers.push_back(lead + name + ": " + (fs != nullptr ? Stated(*fs, name) : answer));
  return answers;
}

TEST(FileSystemContractTest, StatusBehindADirectoryThatCannotBeReadAnswersAsTheMachinesDoes) {
  const std::vector<std::string> expected = StatusesBehindUnreadable(nullptr);

  MemoryFileSystem memory;
  for (const auto& [name, bytes] : kFiles) memory.SetFile(name, bytes);
  // Done after the files are laid out. The wrapper below sits on this same object, so the one
  // setting holds for both checks; asking for a status changes nothing, so the first check can't
  // disturb the second.
  memory.SetDirectoryReadable("sub", false);
  FaultyFileSystem wrapped_memory(memory);
  EXPECT_EQ(StatusesBehindUnreadable(&memory), expected) << "in memory";
  EXPECT_EQ(StatusesBehindUnreadable(&wrapped_memory), expected)
      << "in memory through the fault wrapper";

  TemporaryWorkDirectory work("veldan-contract");
  ASSERT_TRUE(work.made());
  // The questions are asked later as another user, who must be able to search the scratch
  // directory itself; otherwise the names would fail there and not at "sub".
  stdfs::permissions(work.path(), stdfs::perms::all);
  stdfs::create_directory("sub");
  for (const auto& [name, bytes] : kFiles) PutDiskFile(name, bytes);
  // Search permission only: a known name inside can be reached, but the entries can't be listed.
  // This has to come after the files are written, since it also takes away the right to create
  // them.
  stdfs::permissions(
      "sub", stdfs::perms::owner_exec | stdfs::perms::group_exec | stdfs::perms::others_exec);
  // The work yields plain strings and the comparison is made outside, after the rights have been
  // dropped and the answers handed back. Both the bare and the wrapped file system are asked in
  // one go, and the lead "wrapped " tells their lines apart in a failure message.
  const auto machine = AsOrdinaryUser([] {
    RealFileSystem fs;
    std::vector<std::string> answers = StatusesBehindUnreadable(&fs);
    // A second instance lies under the wrapper, so its answers can't depend on anything the first
    // one kept from its own questions.
    RealFileSystem inner;
    FaultyFileSystem wrapped(inner);
    const std::vector<std::string> through = StatusesBehindUnreadable(&wrapped, "wrapped ");
    answers.insert(answers.end(), through.begin(), through.end());
    return answers;
  });
  // Must come before the skip below, which leaves the test: the owner needs to list and change
  // "sub" again for the scratch directory to be emptied.
  stdfs::permissions("sub", stdfs::perms::owner_all);
  // An empty result means the questions were not asked as an ordinary user, so there is nothing to
  // compare. The in-memory checks above have already run by then and count either way.
  if (!machine)
    GTEST_SKIP() << "the superuser's rights cannot be given up here";
  // The four expected lines, then the same four with the lead, in the order in which the answers
  // were collected: eight lines in all.
  std::vector<std::string> both = expected;
  const std::vector<std::string> through = StatusesBehindUnreadable(nullptr, "wrapped ");
  both.insert(both.end(), through.begin(), through.end());
  EXPECT_EQ(*machine, both) << "on the machine, then through the fault wrapper";
}

}  // namespace
}  // namespace veldan
