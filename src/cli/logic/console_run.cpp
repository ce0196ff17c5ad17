#include "console_run.h"

#include <algorithm>
#include <exception>
#include <string>

#include "console_host.h"
#include "conversion_run.h"
#include "progress_text.h"
#include "resuming_groupware.h"

namespace cli {
namespace {

std::string counted(std::uint64_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string resume_advice(std::uint64_t skip) {
  return "To go on from there, run again with --skip " + std::to_string(skip) + ".";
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
  const auto started = world.now();
  ResumingGroupware session(server, options.skip);
  ConsoleHost host(options, world, session);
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
  const conversion::ImportProgress& progress = host.progress();
  const std::uint64_t resume_at = std::max(options.skip, progress.appointments);
  const std::uint64_t posted = progress.appointments - session.skipped();
  Terminal& terminal = world.terminal;
  if (host.failed()) {
    terminal.print_error(counted(posted, "appointment") + " of this run " +
                         (posted == 1 ? "was" : "were") + " posted before the failure. " +
                         resume_advice(resume_at));
  }
  terminal.print("Appointments posted: " + std::to_string(posted));
  if (options.skip > 0) {
    terminal.print("Appointments passed over by --skip: " + std::to_string(session.skipped()));
  }
  terminal.print("Lines passed over: " + std::to_string(progress.lines_passed_over));
  terminal.print("Time taken: " + duration_text(world.now() - started));
  if (host.stopped()) terminal.print("Stopped by Ctrl+C. " + resume_advice(resume_at));
  return host.failed() || host.stopped() ? kEndedAfterLogin : kAllPosted;
}

}  // namespace cli
