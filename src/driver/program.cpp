// The program driver.
#include "driver/program.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "database/build.h"
#include "database/move_run.h"
#include "database/selection.h"
#include "database/status_report.h"
#include "driver/configuration.h"
#include "driver/options.h"
#include "driver/run_settings.h"
#include "support/activity_log.h"
#include "support/disk_file.h"
#include "support/error_reporter.h"
#include "support/file_probe.h"
#include "support/io_failure.h"
#include "support/text_helpers.h"
#include "support/warning.h"

namespace veldan {
namespace {

// The build passes VELDAN_VERSION_TEXT ("1.0"), made from project(... VERSION) in CMakeLists.txt.
#ifndef VELDAN_VERSION_TEXT
#error "VELDAN_VERSION_TEXT must be set by the build"
#endif
constexpr std::string_view kVersion = "v" VELDAN_VERSION_TEXT;
constexpr std::string_view kStartMessage =
    "VELDAN v" VELDAN_VERSION_TEXT " - Release # 95RO201524 - initalized.";
// The last console line of a build preview, however it ends.
constexpr std::string_view kPreviewEnd = "-build preview only: nothing was changed.";
// Code page 437's vertical bar (179), as the terminal shows it.
constexpr std::string_view kBar = "\xE2\x94\x82";

void PaintBanner(Console& console) {
  console.WriteLine();
  console.WriteLine();
  console.SetBackground(kBlue);
  const std::pair<int, std::string> pieces[] = {
      {kWhite, " VELDAN " + std::string(kVersion) + " "}, {kBlack, std::string(kBar)},
      {kLightGreen, " CDROM DISK FILE TOSSER UTILITY "},  {kBlack, std::string(kBar)},
      {kYellow, " FOR PCBOARD 15.2 SOFTWARE "},
  };
  for (const auto& [colour, text] : pieces) {
    console.SetForeground(colour);
    console.Write(text);
  }
  console.SetBackground(kBlack);
  console.WriteLine();
  console.WriteLine();
  console.SetForeground(kWhite);
  console.WriteLine("Feeds the files of a CD-ROM into the board's file areas, a few each day.");
  console.WriteLine("Run it once with /I to build its database, then once a day to move files.");
  console.WriteLine("For the list of options, run it with /H.");
  console.SetForeground(kLightGrey);
  console.WriteLine();
}

void EchoArguments(Console& console, const std::vector<std::string>& args) {
  console.WriteLine("-init paramcount... " + std::to_string(args.size()) + " parameters.");
  for (std::size_t i = 0; i < args.size(); ++i) {
    console.WriteLine("-paramstr[" + std::to_string(i + 1) + "]=" + args[i]);
  }
}

// The working mode the settings ask for; answers the exit status. `completed` tells whether the
// run ends with the closing lines. /S alone is the status report, /S with /I the build preview:
// both change no file.
int RunMode(Platform& platform, ActivityLog& log, const RunSettings& settings,
            SelectionGenerator& generator, bool* completed) {
  if (settings.StatusMode && !settings.InitMode) {
    const int status = ReportStatus(platform, log, {settings.MaxPerDay});
    *completed = status == 0;
    return status;
  }
  if (settings.InitMode) {
    const BuildResult result = BuildDatabase(platform, log,
                                             {settings.CdromConfigName.str(), settings.RecreateDirs,
                                              settings.AnyLayout, settings.StatusMode});
    if (settings.StatusMode)
      platform.console.WriteLine(kPreviewEnd);
    *completed = result.completed;
    return result.status;
  }
  const MoveResult result =
      MoveFiles(platform, log, {settings.MaxPerDay, settings.UploadText.str()}, generator);
  *completed = result.batch_done;
  return result.status;
}

// For a database that is not there: the working directory it was looked for in, which is
// the one veldan was started in (a daily job started elsewhere finds none).
std::string WhereTheDatabaseWasLookedFor(FileSystem& fs, const IoFailure& failure) {
  if (failure.code != 2 || failure.role != FileRole::kDatabase)
    return {};
  const std::string directory = fs.WorkingDirectory();
  return directory.empty() ? std::string() : " (in the working directory " + directory + ")";
}

// What a run has opened, kept outside the block that the stops break off: a stop still adds its
// reason to the run's log, while the directory is still locked.
struct OpenRun {
  std::optional<WorkDirectoryLock> lock;
  std::optional<ActivityLog> log;
};

// Logs the reason of a stop after the run's last event, so that a log read without the
// console shows why the run ended there.
void LogTheStop(OpenRun& run, std::initializer_list<std::string_view> messages) {
  if (!run.log)
    return;
  // The one catch of the I/O failure stop besides RunProgram's: the run is ending with its own
  // code already, and a log that refuses these lines loses nothing it held.
  try {
    for (const std::string_view message : messages) run.log->WriteLog(message);
  } catch (const IoFailure&) {
  }
}

// The run after the command line has been read: the run lock, the opening log lines, the
// configuration, the working mode and the closing lines.
int RunWithSettings(Platform& platform, RunSettings& settings, SelectionGenerator& generator,
                    OpenRun& run) {
  // Two copies at once would share veldan.tmp and the DIR files; the second one does nothing.
  std::optional<WorkDirectoryLock> lock = WorkDirectoryLock::Take(platform.fs);
  if (!lock) {
    platform.console.WriteLine(
        "-another copy of VELDAN is running in this directory; nothing was done.");
    return kLockViolation;
  }
  run.lock.emplace(std::move(*lock));
  // The status report writes no log line.
  const bool logging = settings.LogEnabled && !settings.StatusMode;
  ActivityLog& log = run.log.emplace(platform, logging);
  log.WriteLogAfterSeparator(kStartMessage);

  if (settings.ConfigName.empty()) {
    ReportError(platform.console, log, kErrorNoConfiguration);
    return kErrorNoConfiguration;
  }
  ReadConfiguration(platform, settings);
  bool completed = false;
  const int status = RunMode(platform, log, settings, generator, &completed);
  if (completed) {
    // Logged first, so that a run whose last log line fails never shows "-program completed.".
    log.WriteLog("VELDAN completed");
    platform.console.WriteLine("-program completed.");
  }
  return status;
}

void ShowHelp(Console& console) {
  console.WriteLine();
  console.SetForeground(kWhite);
  console.WriteLine("-help");
  console.SetForeground(kLightGrey);
  console.WriteLine();
  static constexpr std::string_view kLines[] = {
      "usage: veldan.exe [options including filename]",
      "",
      "  /n = config file     (ie. VELDAN /N=VELDAN.INI)",
      "  /c = cdrom config file     (ie. VELDAN /C=VELDAN.DAT)",
      "  /i = initalize veldan database   ** ONLY TO START NEW **",
      "  /l = do not write log file",
      "  /d = delete and re-create dir files upon initialization",
      "  /h = help (this help screen)",
      "  /s = show the status of the database (changes no file)",
      "  /a = with /i: read listings in any common layout, not only the DIR layout",
      "",
      "To obtain the latest copy of VELDAN:",
      "",
      "  ask the operator of the board where you found this copy,",
      "  or see the README.md file that came with it.",
  };
  for (const std::string_view line : kLines) console.WriteLine(line);
}

void ShowVersion(Console& console) {
  console.WriteLine();
  console.SetForeground(kWhite);
  console.WriteLine("-version");
  console.SetForeground(kLightGrey);
  console.WriteLine("VELDAN " + std::string(kVersion) + " - Release # 95RO201524");
}

}  // namespace

int RunProgram(Platform& platform, const std::vector<std::string>& args) {
  Console& console = platform.console;
  OpenRun run;
  RunSettings settings;
  try {
    // The seed comes first, so that it differs from run to run.
    SelectionGenerator generator = SelectionGenerator::FromTime(platform.clock.Time());
    PaintBanner(console);
    EchoArguments(console, args);
    std::string unknown;
    switch (InterpretArguments(args, settings, console, &unknown)) {
      case OptionResult::kHelp: ShowHelp(console); return 0;
      case OptionResult::kVersion: ShowVersion(console); return 0;
      case OptionResult::kUnknown:
        // Before any file is opened: a slip of the keyboard changes nothing, not even the log.
        ReportErrorOnConsole(console, kErrorUnknownArgument, unknown);
        return kErrorUnknownArgument;
      case OptionResult::kGoOn: break;
    }
    WarnOfBuildOptions(settings, console);
    return RunWithSettings(platform, settings, generator, run);
  } catch (const IoFailure& failure) {
    console.WriteFinalLine(failure.RuntimeErrorLine());
    console.WriteDiagnostic(failure.Diagnostic() +
                            WhereTheDatabaseWasLookedFor(platform.fs, failure));
    if (failure.role != FileRole::kLog)
      LogTheStop(run, {failure.RuntimeErrorLine(), failure.Reason()});
    if (settings.InitMode && settings.StatusMode)
      console.WriteFinalLine(kPreviewEnd);
    return failure.code;
  } catch (const UserBreak& user_break) {
    console.WriteFinalLine("^C");
    LogTheStop(run, {"Ctrl-C - run broken off by the user, " + user_break.outcome});
    return 255;
  }
}

}  // namespace veldan
