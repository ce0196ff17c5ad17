#pragma once

#include <cstdint>
#include <string>

#include "export_check.h"

namespace conversion {

enum class Pointer { standard, hourglass };

// How far the import has come.
struct ImportProgress {
  std::uint64_t bytes_read = 0;         // of the intermediate file, its header line included
  std::uint64_t bytes_total = 0;        // what the pre-pass wrote into it
  std::uint64_t appointments = 0;       // handed to the server and accepted
  std::uint64_t lines_passed_over = 0;  // of 20 characters or fewer, after the header

  friend bool operator==(const ImportProgress&, const ImportProgress&) = default;
};

// What the ledger holds of the export: known after the pre-pass, before anything is posted.
struct ConvertedBefore {
  std::uint64_t held = 0;        // appointments of the export that were converted before
  std::uint64_t total = 0;       // appointments in the export
  std::uint64_t last_time = 0;   // the latest of their entries: seconds since 1970 (UTC)
};

// Which of the export's appointments a run creates.
enum class DeltaChoice { only_new, all, none };

// How a run with a ledger ended, once it posted or chose not to.
struct RunSummary {
  std::uint64_t created = 0;  // appointments posted by this run
  std::uint64_t before = 0;   // appointments passed over as converted before
  bool complete = false;      // the whole export was gone through, nothing failed or stopped
};

// Where a run is, for whoever watches it from outside (the kill tests).
enum class RunPhase { ledger, prepass, posting, end };

// What a conversion run needs of the window. The window implements it; tests record it.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // The text of the file field as it stands now.
  virtual std::string file_name() = 0;
  // The pointer over the window's background (and its label), and over the Convert button.
  virtual void set_form_pointer(Pointer pointer) = 0;
  virtual void set_button_pointer(Pointer pointer) = 0;
  // The Convert button's caption; '&' marks the access key.
  virtual void set_status_caption(const std::string& caption) = 0;
  // A modal error box with one OK; returns once it is dismissed.
  virtual void show_error_box(const std::string& text) = 0;
  // The export cannot be opened: `text` is the window's box; `details` names the file and
  // the system's reason (empty when no name was given); `missing` when there is no such
  // file. A host that can say more says it; the window keeps its box.
  virtual void export_unopened(const std::string& text, const std::string& /*details*/,
                               bool /*missing*/) {
    show_error_box(text);
  }
  // The login failed: `text` is the window's box, `reason` the server's own words (empty
  // when it gave none).
  virtual void login_failed(const std::string& text, const std::string& /*reason*/) {
    show_error_box(text);
  }
  // A word about the export that does not stop the run, as UTF-8 text. Only a run told to
  // warn gives one; the window never is.
  virtual void show_warning(const std::string& /*text*/) {}
  // Asks the program to end once the running command has returned.
  virtual void close_main_window() = 0;
  // Handles the window events that are waiting, then returns; never waits.
  virtual void pump_events() = 0;

  // Told once when the import starts reading and again after every line. The window shows
  // none of it.
  virtual void report_progress(const ImportProgress& /*progress*/) {}
  // Asked before every further line of the import; true ends the import there, as at the
  // end of the file. The window never asks a run to stop.
  virtual bool stop_requested() { return false; }

  // The export will not be read whole, or not as meant: whether to convert it all the same,
  // as the reader reads it. Asked before the session is opened; `describe(findings)` says
  // what was found.
  virtual bool convert_despite(const ExportFindings& /*findings*/) { return true; }

  // Some or all of the export's appointments were converted before: which to create. Asked
  // only when the ledger holds one or more of them.
  virtual DeltaChoice choose_delta(const ConvertedBefore& /*before*/) {
    return DeltaChoice::only_new;
  }
  // The ledger cannot be written (`why`, a full sentence): whether to convert without it.
  virtual bool convert_without_ledger(const std::string& /*why*/) { return false; }
  // A run with a ledger has gone through the export (or stopped) and posted: how it ended.
  virtual void conversion_done(const RunSummary& /*summary*/) {}
  // The run enters a phase.
  virtual void entering(RunPhase /*phase*/) {}
};

}  // namespace conversion
