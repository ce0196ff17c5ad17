/*
 * Carries one conversion from the options to the exit code. convert wraps convert_once: the inner
 * function makes the names full, runs the conversion with a ConsoleHost and a watched session,
 * prints the summary and picks the code, while the outer one turns the code and the RunNote into a
 * report if a folder was given. The code depends on how far the login got, so that is looked at
 * before any summary is printed. A run that ends earlier gets no summary, but its note still
 * reaches the report.
 */
#include "console_run.h"

#include <exception>
#include <optional>
#include <string>

#include "console_host.h"
#include "conversion_run.h"
#include "ledger_place.h"
#include "ledger_questions.h"
#include "progress_text.h"
#include "watched_groupware.h"

namespace cli {
namespace {

// Adds a plain "s" for every count but one: "0 appointments", "1 appointment", "2 appointments".
std::string counted(std::uint64_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

constexpr const char* kResumeAdvice =
    "To go on from there, run the same command again: the ledger knows what was created.";

std::string no_full_name_text(const std::string& name) {
  return "Unable to make a full name of \"" + name + "\": it is too long or not a valid name.";
}

std::string before_text(const conversion::RunOutcome& outcome) {
  // Passed over one by one, or all of them at once when none was to be created.
  const std::uint64_t before = outcome.chose_none ? outcome.before.held : outcome.passed_over;
  // The date of the last conversion is added only when something was converted before; with a
  // count of 0 there is no such time to show.
  std::string text = "Appointments converted before: " + std::to_string(before);
  if (before > 0) {
    text += " (last on " + conversion::utc_text(outcome.before.last_time) + ")";
  }
  return text;
}

}  // namespace

namespace {

// How a run went, for its report.
struct RunNote {
  // Stays at zero when convert_once returns early over a name, so a report then shows nothing
  // created.
  std::uint64_t created = 0;
  std::uint64_t before = 0;
  bool stopped = false;
  bool export_missing = false;  // there was no export of the name given: nothing to convert
  std::uint64_t appointments = 0;  // the export's, when counted
  std::string message;  // the failure's, when the run failed; what was not read, when not whole
};

// Returns the exit code and fills note on the way. The early returns set only the message, and the
// command line itself is left as it was typed, since only the copy gets full names.
int convert_once(const Options& command_line, conversion::Groupware& server,
                 conversion::FileSystem& files, const ConsoleWorld& world, RunNote& note) {
  Options options = command_line;
  if (const std::optional<std::string> full_name = world.full_name(options.export_file)) {
    options.export_file = *full_name;
  } else {
    note.message = no_full_name_text(options.export_file);
    world.terminal.print_error(note.message);
    return kBadCommandLine;
  }
  // Compared by name with the intermediate file's full name when neither exists yet.
  std::string named_ledger =
      options.ledger_file.empty() ? world.ledger_variable : options.ledger_file;
  // The option wins over the world's ledger_variable. With neither, the name stays empty and is
  // handed to ledger_path as it is, not made full.
  if (!named_ledger.empty()) {
    if (const std::optional<std::string> full_name = world.full_name(named_ledger)) {
      named_ledger = *full_name;
    } else {
      note.message = no_full_name_text(named_ledger);
      world.terminal.print_error(note.message);
      return kBadCommandLine;
    }
  }
  const auto started = world.now();
  conversion::RunSettings settings;
  settings.unmarked = options.unmarked;
  settings.keep_ledger = !options.no_ledger;
  settings.ledger_path = conversion::ledger_path(files, named_ledger);
  settings.skip = options.skip;
  settings.wall = world.wall_clock;

  // Stands between the run and the server so that the state of the login can be asked for after
  // the run, when the exit code is chosen.
  WatchedGroupware session(server);
  ConsoleHost host(options, world);
  bool raised = false;
  bool refused = false;
  conversion::RunOutcome outcome;
  {
    conversion::ConversionRun run(host, session, files, settings);
    // An exception does not end the function: it is shown and noted, and the outcome is still read
    // below, so the appointments created before it are counted in the summary and the report.
    try {
      run.Button1Click();
    } catch (const std::exception& error) {
      host.show_raised(error);
      raised = true;
    }
    // Both results are copied to variables outside the block, since run is released and destroyed
    // before the summary needs them.
    refused = run.refused_export();
    outcome = run.outcome();
    run.release();
  }
  note.created = outcome.created;
  // What --skip passed over is before too: the user said it was created earlier.
  note.before =
      (outcome.chose_none ? outcome.before.held : outcome.passed_over) + outcome.skipped;
  // A failure outranks a stop: a run with both is reported as failed.
  note.stopped = host.stopped() && !host.failed();
  note.export_missing = host.export_missing();
  note.appointments = outcome.appointments;
  note.message = host.last_error();
  // Refused for its encoding or by the ledger: nothing was posted.
  if (refused || outcome.ledger_refused) return kBadCommandLine;

  switch (session.login_state()) {
    // A run that got no further than this ends without a summary: an exception means that there
    // was no session, an error shown means a bad export or command line, and neither of them
    // counts as success.
    case WatchedGroupware::LoginState::not_tried:
      // Only the session's creation raises before the login; the boxes before it are about
      // the export file.
      if (raised) return kNoSolvane;
      return host.failed() ? kBadCommandLine : kAllPosted;
    case WatchedGroupware::LoginState::failed:
      return kNoSolvane;
    case WatchedGroupware::LoginState::succeeded:
      break;
  }

  Terminal& terminal = world.terminal;
  if (outcome.chose_none) terminal.print(conversion::nothing_to_convert_text(outcome.before));
  // The advice to run the command again relies on the ledger, so it is not given here when the
  // ledger was lost.
  if (host.failed() && !outcome.ledger_lost) {
    terminal.print_error(counted(outcome.created, "appointment") + " of this run " +
                         (outcome.created == 1 ? "was" : "were") + " created before the failure. " +
                         kResumeAdvice);
  }
  terminal.print("Appointments created: " + std::to_string(outcome.created));
  terminal.print(before_text(outcome));
  // Shown only when --skip was given, with the count the run really passed over, not the number
  // asked for.
  if (options.skip > 0) {
    terminal.print("Appointments passed over by --skip: " + std::to_string(outcome.skipped));
  }
  terminal.print("Lines passed over: " + std::to_string(host.progress().lines_passed_over));
  if (outcome.export_not_whole) {
    terminal.print("The export was not read whole: see the warnings above.");
    note.message = "The export was not read whole:";
    for (const std::string& sentence : conversion::describe(outcome.findings)) {
      note.message += " " + sentence;
    }
  }
  terminal.print("Time taken: " + duration_text(world.now() - started));
  if (host.stopped() && !host.failed()) {
    // The callback for the reason is optional; without one the stop is put down to Ctrl+C.
    const std::string reason = world.stop_reason ? world.stop_reason() : "Ctrl+C";
    note.message = "Stopped by " + reason + ". " + kResumeAdvice;
    terminal.print(note.message);
  }
  // A failure or stop is tested first, so it hides the code for an export not read whole: a
  // stopped run of such an export gives kEndedAfterLogin.
  if (host.failed() || host.stopped()) return kEndedAfterLogin;
  return outcome.export_not_whole ? kNotWhole : kAllPosted;
}

}  // namespace

int convert(const Options& options, conversion::Groupware& server, conversion::FileSystem& files,
            const ConsoleWorld& world) {
  // Refused before the run starts, so that no appointment is created by a run whose report could
  // not be delivered.
  if (!options.report_folder.empty() && !world.publish_report) {
    world.terminal.print_error("a5convert-cli: --report is not available here.");
    return kBadCommandLine;
  }
  report::RunReport facts;
  facts.started = world.wall_clock();
  RunNote note;
  const int code = convert_once(options, server, files, world, note);
  if (options.report_folder.empty()) return code;
  facts.ended = world.wall_clock();
  // If no full name can be made, the name as typed goes into the report, so even a run that failed
  // over that very name says which export it was about.
  facts.export_path = world.full_name(options.export_file).value_or(options.export_file);
  // Without a file_size callback the size is given as 0. It is asked for after the run, so it is
  // the size at that time.
  facts.export_size = world.file_size ? world.file_size(facts.export_path) : 0;
  facts.created = note.created;
  facts.before = note.before;
  facts.appointments = note.appointments;
  facts.exit_code = code;
  // The order decides: the two codes come first, then the missing export, which would otherwise
  // count as a plain failure, then the stop. Whatever is left has failed, such as a login that did
  // not succeed.
  facts.state = std::string(code == kAllPosted       ? report::kDone
                            : code == kNotWhole      ? report::kNotWhole
                            : note.export_missing    ? report::kNoExport
                            : note.stopped           ? report::kStopped
                                                     : report::kFailed);
  facts.message = code == kAllPosted ? std::string() : note.message;
  // A report that cannot be written changes nothing of the run: a warning, the same exit code.
  const std::string warning = world.publish_report(options.report_folder, facts);
  if (!warning.empty()) world.terminal.print_error("Warning: " + warning);
  return code;
}

}  // namespace cli
