/*
 * Answers the calls of a conversion run without asking anybody: it prints through the terminal of
 * ConsoleWorld and decides from the options. Along the way it remembers what happened, namely a
 * failure with its text, a stop and the latest progress, and the caller reads these through the
 * accessors once the run is over. Captions and progress share one status line, which is removed
 * when the busy pointer ends.
 */
#include "console_host.h"

#include "full_stop.h"
#include "progress_text.h"

namespace cli {
namespace {

// A console line is rewritten often enough to look alive; a log gets a line now and then.
constexpr std::chrono::milliseconds kConsoleUpdate{250};
constexpr std::chrono::milliseconds kRedirectedUpdate{5000};

// Drops the '&' and keeps the character after it, so "&Convert" becomes "Convert" and "&&" becomes
// a single "&". An '&' at the very end has nothing to mark and stays.
std::string without_access_key(const std::string& caption) {
  std::string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

}  // namespace

// Only a reference to world is kept, so it must outlive the host; what is needed of the options is
// copied.
ConsoleHost::ConsoleHost(const Options& options, const ConsoleWorld& world)
    : export_file_(options.export_file),
      quiet_(options.quiet),
      again_(options.again),
      strict_(options.strict),
      world_(world) {}

bool ConsoleHost::shows_status() const { return !quiet_ && world_.terminal.is_console(); }

void ConsoleHost::set_form_pointer(conversion::Pointer pointer) {
  busy_ = pointer == conversion::Pointer::hourglass;
  if (!busy_ && shows_status()) world_.terminal.show_status({});
}

void ConsoleHost::set_status_caption(const std::string& caption) {
  if (busy_ && shows_status()) world_.terminal.show_status(without_access_key(caption));
}

void ConsoleHost::show_error_box(const std::string& text) {
  failed_ = true;
  last_error_ = text;
  world_.terminal.print_error(text);
}

void ConsoleHost::export_unopened(const std::string& text, const std::string& details,
                                  bool missing) {
  export_missing_ = missing;
  if (missing) {
    // Goes through show_error_box and so sets failed_ as well; export_missing_ is what tells this
    // case from other failures.
    show_error_box("There is no export \"" + export_file_ + "\" yet: nothing to convert.");
  } else {
    show_error_box(details.empty() ? text : details);
  }
}

void ConsoleHost::login_failed(const std::string& text, const std::string& reason) {
  show_error_box(reason.empty() ? text : text + "\n" + conversion::with_full_stop(reason));
}

void ConsoleHost::show_warning(const std::string& text) {
  world_.terminal.print_error("Warning: " + world_.from_utf8(text));
}

void ConsoleHost::show_raised(const std::exception& error) {
  failed_ = true;
  last_error_ = conversion::with_full_stop(error.what());
  world_.terminal.print_error(last_error_);
}

void ConsoleHost::report_progress(const conversion::ImportProgress& progress) {
  // Stored before the test for quiet, because the summary reads these counts under --quiet too.
  progress_ = progress;
  if (quiet_) return;
  const auto now = world_.now();
  const bool console = world_.terminal.is_console();
  // The first report sets the starting point for the progress and the clock. With reports at 0,
  // 100 and 260 ms a console shows the first and the third; a log stays silent until 5000 ms have
  // passed.
  if (!import_start_) {
    import_start_ = progress;
    started_at_ = now;
    shown_at_ = now;
    if (!console) return;  // a log's first line comes after the first interval
  } else if (now - shown_at_ < (console ? kConsoleUpdate : kRedirectedUpdate)) {
    return;
  }
  shown_at_ = now;
  const std::string line = progress_line({*import_start_, progress, progress.appointments, now - started_at_});
  if (console) {
    world_.terminal.show_status(line);
  } else {
    world_.terminal.print(line);
  }
}

bool ConsoleHost::stop_requested() {
  // Once seen, a stop stays: stopped_ is not set back, even if the callback should later answer
  // no.
  if (world_.stop_requested && world_.stop_requested()) stopped_ = true;
  return stopped_;
}

conversion::DeltaChoice ConsoleHost::choose_delta(const conversion::ConvertedBefore& before) {
  if (again_) return conversion::DeltaChoice::all;
  // With 40 of 40 held nothing is created; with 25 of 40 only the other 15 are.
  return before.held == before.total ? conversion::DeltaChoice::none
                                     : conversion::DeltaChoice::only_new;
}

bool ConsoleHost::convert_despite(const conversion::ExportFindings& findings) {
  // The warnings are printed in both cases, so a refusal under --strict can point to them.
  for (const std::string& sentence : conversion::describe(findings)) show_warning(sentence);
  if (!strict_) return true;
  failed_ = true;
  last_error_ = "The export is not read whole (see the warnings), and --strict converts no such "
                "export. Nothing was posted.";
  world_.terminal.print_error("a5convert-cli: " + last_error_);
  return false;
}

bool ConsoleHost::convert_without_ledger(const std::string& why) {
  failed_ = true;
  last_error_ = why + " Nothing was posted.";
  world_.terminal.print_error("a5convert-cli: " + last_error_);
  return false;
}

void ConsoleHost::entering(conversion::RunPhase phase) {
  if (world_.entering) world_.entering(phase);
}

}  // namespace cli
