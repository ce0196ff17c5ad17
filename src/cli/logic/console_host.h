#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "console_run.h"
#include "run_host.h"

namespace cli {

// The window's run host operations on a console:
// - file name: the export file named on the command line, the same at every call;
// - busy pointer on and off: the status line is shown while busy and removed after;
// - status caption: the text of the status line (without the access key's '&');
// - error box: its text on standard error; nobody has to dismiss it;
// - close main window: nothing to close, the run ends by itself right after; the failed
//   login it follows decides the exit code;
// - event pump: nothing waits to be dispatched; Ctrl+C arrives on a thread of its own and
//   is taken up by the stop request before every line of the import.
// The progress takes the status line on a console and a plain line every few seconds
// elsewhere; --quiet shows neither. Nobody is asked anything: the appointments converted
// before are passed over unless --again, and a ledger that cannot be written is refused.
class ConsoleHost : public conversion::RunHost {
 public:
  ConsoleHost(const Options& options, const ConsoleWorld& world);

  std::string file_name() override { return export_file_; }
  void set_form_pointer(conversion::Pointer pointer) override;
  void set_button_pointer(conversion::Pointer) override {}
  void set_status_caption(const std::string& caption) override;
  void show_error_box(const std::string& text) override;
  // The window's "Unable to open file." says neither which file nor why: here the export is
  // named, with the system's reason, and a missing one is no failure of the run but an
  // export not made yet.
  void export_unopened(const std::string& text, const std::string& details,
                       bool missing) override;
  // The window's "Unable to access Solvane!", and the server's own reason on a line of its own.
  void login_failed(const std::string& text, const std::string& reason) override;
  void show_warning(const std::string& text) override;
  void close_main_window() override {}
  void pump_events() override {}
  void report_progress(const conversion::ImportProgress& progress) override;
  bool stop_requested() override;
  conversion::DeltaChoice choose_delta(const conversion::ConvertedBefore& before) override;
  bool convert_without_ledger(const std::string& why) override;
  // Each finding is a warning; --strict refuses the export.
  bool convert_despite(const conversion::ExportFindings& findings) override;
  void entering(conversion::RunPhase phase) override;

  // A failure that left the run, with the text of the window's default error box.
  void show_raised(const std::exception& error);

  bool failed() const noexcept { return failed_; }
  // The text of the last error shown, for the run's report; empty when none.
  const std::string& last_error() const noexcept { return last_error_; }
  bool stopped() const noexcept { return stopped_; }
  // The export named does not exist.
  bool export_missing() const noexcept { return export_missing_; }
  // The import's last report; all zero when it never started.
  const conversion::ImportProgress& progress() const noexcept { return progress_; }

 private:
  bool shows_status() const;

  std::string export_file_;
  bool quiet_;
  bool again_;
  bool strict_;
  const ConsoleWorld& world_;
  bool busy_ = false;
  bool failed_ = false;
  std::string last_error_;
  bool stopped_ = false;
  bool export_missing_ = false;
  conversion::ImportProgress progress_;
  std::optional<conversion::ImportProgress> import_start_;
  std::chrono::steady_clock::time_point started_at_;
  std::chrono::steady_clock::time_point shown_at_;
};

}  // namespace cli
