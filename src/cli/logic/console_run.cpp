#include "console_run.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "console_host.h"
#include "conversion_run.h"
#include "full_stop.h"
#include "progress_text.h"
#include "resuming_groupware.h"

namespace cli {
namespace {

std::string counted(std::uint64_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string resume_advice(std::uint64_t skip, bool progress_file) {
  const std::string with_skip = "run again with --skip " + std::to_string(skip) + ".";
  if (!progress_file) return "To go on from there, " + with_skip;
  return "To go on from there, run the same command again; without the progress file, " + with_skip;
}

// Where a run with a progress file starts: the appointments posted before are passed over.
// Nothing when the run ends here, with its exit code in `code`.
std::optional<std::uint64_t> progress_start(const Options& options, ProgressKeeper& keeper,
                                            conversion::FileSystem& files,
                                            const ConsoleWorld& world, int& code) {
  code = kBadCommandLine;
  conversion::OsError error = 0;
  const auto identity = identify_export(options.export_file, files, *world.progress_store, error);
  if (!identity) {
    world.terminal.print_error(
        "a5convert-cli: the export file \"" + options.export_file + "\" cannot be read: " +
        app::with_full_stop(files.error_text(error)) + " Nothing was posted.");
    return std::nullopt;
  }
  const ProgressKeeper::Start start = keeper.begin(*identity, options.skip);
  switch (start.kind) {
    case ProgressKeeper::Start::Kind::refused:
      world.terminal.print_error("a5convert-cli: " + start.message);
      return std::nullopt;
    case ProgressKeeper::Start::Kind::already_converted:
      world.terminal.print(start.message);
      code = kAllPosted;
      return std::nullopt;
    case ProgressKeeper::Start::Kind::go_on:
      break;
  }
  return start.posted;
}

std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point time) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string no_full_name_text(const std::string& name) {
  return "Unable to make a full name of \"" + name + "\": it is too long or not a valid name.";
}

}  // namespace

int convert(const Options& command_line, conversion::Groupware& server,
            conversion::FileSystem& files, const ConsoleWorld& world) {
  Options options = command_line;
  if (const std::optional<std::string> full_name = world.full_name(options.export_file)) {
    options.export_file = *full_name;
  } else {
    world.terminal.print_error(no_full_name_text(options.export_file));
    return kBadCommandLine;
  }
  if (!options.progress_file.empty()) {
    // Compared by name with the intermediate file's full name when neither exists yet.
    if (const std::optional<std::string> full_name = world.full_name(options.progress_file)) {
      options.progress_file = *full_name;
    } else {
      world.terminal.print_error(no_full_name_text(options.progress_file));
      return kBadCommandLine;
    }
  }
  const auto started = world.now();
  std::optional<ProgressKeeper> keeper;
  std::uint64_t skip = options.skip;
  bool resumed_by_file = false;
  if (!options.progress_file.empty()) {
    if (!world.progress_store) {
      world.terminal.print_error("a5convert-cli: --progress is not available here.");
      return kBadCommandLine;
    }
    keeper.emplace(*world.progress_store, options.progress_file, files, world.now);
    int code = kAllPosted;
    const auto start = progress_start(options, *keeper, files, world, code);
    if (!start) return code;
    resumed_by_file = options.skip == 0 && *start > 0;
    skip = *start;
  }

  ResumingGroupware session(server, skip);
  ConsoleHost host(options, world, session, keeper ? &*keeper : nullptr);
  bool raised = false;
  bool refused = false;
  {
    conversion::ConversionRun run(host, session, files, options.unmarked);
    try {
      run.Button1Click();
    } catch (const std::exception& error) {
      host.show_raised(error);
      raised = true;
    }
    refused = run.refused_export();
    run.release();
  }
  const conversion::ImportProgress& progress = host.progress();
  const bool logged_in = session.login_state() == ResumingGroupware::LoginState::succeeded;
  if (keeper) {
    if (logged_in && !refused && !host.failed() && !host.stopped()) {
      keeper->finish(progress.appointments, seconds_since_1970(world.wall_clock()));
    } else {
      keeper->close();
    }
  }
  // Refused for its encoding (after the login when only the pre-pass finds it): nothing was
  // posted, and nothing is to be resumed.
  if (refused) return kBadCommandLine;

  switch (session.login_state()) {
    case ResumingGroupware::LoginState::not_tried:
      // Only the session's creation raises before the login; the boxes before it are about
      // the export file.
      if (raised) return kNoSolvane;
      return host.failed() ? kBadCommandLine : kAllPosted;
    case ResumingGroupware::LoginState::failed:
      return kNoSolvane;
    case ResumingGroupware::LoginState::succeeded:
      break;
  }

  // Every appointment before the next one to post was posted, by this run or an earlier one.
  const std::uint64_t resume_at = std::max(skip, progress.appointments);
  const std::uint64_t posted = progress.appointments - session.skipped();
  const bool progress_lost = keeper && keeper->failed();
  Terminal& terminal = world.terminal;
  if (progress_lost) {
    terminal.print_error("a5convert-cli: the progress file \"" + keeper->path() +
                         "\" cannot be written: " + keeper->failure() + " The run ends here.");
  }
  if (host.failed() || progress_lost) {
    terminal.print_error(counted(posted, "appointment") + " of this run " +
                         (posted == 1 ? "was" : "were") + " posted before the failure. " +
                         resume_advice(resume_at, keeper && !progress_lost));
  }
  terminal.print("Appointments posted: " + std::to_string(posted));
  if (options.skip > 0) {
    terminal.print("Appointments passed over by --skip: " + std::to_string(session.skipped()));
  }
  if (resumed_by_file) {
    terminal.print("Appointments passed over as posted before: " +
                   std::to_string(session.skipped()));
  }
  terminal.print("Lines passed over: " + std::to_string(progress.lines_passed_over));
  terminal.print("Time taken: " + duration_text(world.now() - started));
  if (host.stopped() && !progress_lost) {
    const std::string reason = world.stop_reason ? world.stop_reason() : "Ctrl+C";
    terminal.print("Stopped by " + reason + ". " + resume_advice(resume_at, keeper.has_value()));
  }
  return host.failed() || host.stopped() ? kEndedAfterLogin : kAllPosted;
}

}  // namespace cli
