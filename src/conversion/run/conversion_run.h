#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_check.h"
#include "export_encoding.h"
#include "fieldtyp.h"
#include "file_system.h"
#include "fingerprint.h"
#include "groupware.h"
#include "ledger.h"
#include "run_files.h"
#include "run_host.h"
#include "sticky_file_result.h"
#include "text_encoding.h"
#include "utf8_check.h"

namespace conversion {

// How a program runs its conversions.
struct RunSettings {
  // How an export without a byte-order mark is read; a mark decides alone.
  UnmarkedExport unmarked = UnmarkedExport::ansi;
  // Whether a ledger of what was posted is kept, and where; an empty path is one that the
  // system could not name, which the run treats as a ledger that cannot be written.
  bool keep_ledger = false;
  std::string ledger_path;
  // Appointments of the export passed over from its start, unposted and unrecorded.
  std::uint64_t skip = 0;
  Ledger::Clock now = std::chrono::steady_clock::now;
  Ledger::WallClock wall = wall_clock_seconds;
};

// How the last run went, for a program's summary and exit code.
struct RunOutcome {
  bool ledger_refused = false;  // the ledger stopped the run before anything was posted
  bool export_missing = false;  // there is no export file of the name given
  bool work_file_in_use = false;  // another run holds the work file: nothing was done
  // The check of the export found what the reader leaves out or reads as something else
  // (`findings`); the host declined to convert it, or the run went on with it regardless, so
  // that even a run that went through cannot be a whole one.
  bool declined_export = false;
  bool export_not_whole = false;
  ExportFindings findings;
  bool ledger_lost = false;     // a write to the ledger failed: the run stopped there
  bool chose_none = false;      // every appointment was there before, and none was created
  ConvertedBefore before;       // what the ledger held of the export
  // The appointments of the export, as the check before the session counted them (0 when it
  // could not read the export).
  std::uint64_t appointments = 0;
  std::uint64_t created = 0;    // appointments posted by this run
  std::uint64_t passed_over = 0;  // appointments not posted: converted before
  std::uint64_t skipped = 0;      // appointments not posted: the first ones, as asked
};

// The Convert command and the module state it keeps between runs (the export and
// intermediate files, the appointment record, ProgramDir; the groupware keeps the
// session references). One per program, living as long as the window.
class ConversionRun {
 public:
  // `unmarked` says how an export without a byte-order mark is read; a mark decides alone.
  ConversionRun(RunHost& host, Groupware& groupware, FileSystem& files,
                UnmarkedExport unmarked = UnmarkedExport::ansi);
  ConversionRun(RunHost& host, Groupware& groupware, FileSystem& files, RunSettings settings);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // One conversion, from the click to the last appointment. Automation failures other than
  // the login's leave it (after the window's idle look is restored) for the default error box.
  // A click that arrives while a run is active is ignored.
  void Button1Click();

  // The folder of the program's own file once a run got past the login; else empty.
  const std::string& ProgramDir() const;
  const fieldtyp& record() const;
  // Whether the last run refused the export for its encoding (with an error box).
  bool refused_export() const { return refused_export_; }
  const RunOutcome& outcome() const { return outcome_; }

  // The session is ending: what the ledger holds goes to the disk now, as the program may
  // be ended at any moment from here.
  void flush_ledger() noexcept;

  // Releases the module state at program end: ProgramDir, then the session references
  // (CalendarObj, AccountObj, SessionObj), then the record.
  void release() noexcept;

 private:
  void run();
  // Run step 1 with the open check, and the refusal of the converter's own file.
  bool open_export_file();
  bool is_own_intermediate_file(const std::string& export_name);
  // Refuses a UTF-16 export before any session is opened; else decides the texts' encoding.
  bool accept_mark();
  // After the pre-pass: refuses an export read as UTF-8 that is not, or warns of one read as
  // ANSI that looks like UTF-8.
  bool accept_text();
  void refuse_export(const std::string& text);
  bool log_in();
  // Reads the export once before the session is opened, for what the reader will not read
  // whole; the host decides whether to go on. False ends the run.
  bool check_export();
  // Holds the intermediate file against other runs before the session is opened; false ends
  // the run: another run in the same folder is converting.
  bool hold_work_file();
  // At the run's end: the hold is let go, and a file that it made and nobody wrote removed.
  void let_go_work_file() noexcept;
  // Holds and reads the ledger before the session is opened; false ends the run.
  bool open_ledger();
  // After the pre-pass: which of the export's appointments the ledger holds, and what the
  // host makes of it. False: nothing is to be posted.
  bool plan_from_ledger();
  bool held_before(std::uint64_t appointment) const;
  void close_ledger() noexcept;
  // The pre-pass: the export file folded into the intermediate file.
  void DelEmbCRLF();
  // The import pass: one appointment per line of the intermediate file.
  void ImportOutlook();
  void post_appointments(IntermediateInFile& import);

  void show_busy(const std::string& caption);
  void show_idle();
  // A raised failure ends the run: release what the run holds and put the window back.
  void clean_up_after_raise() noexcept;
  void report(const FileFailure& failure, std::string_view consequence);
  std::string intermediate_file_path();

  RunHost& host_;
  Groupware& groupware_;
  FileSystem& files_;
  StickyFileResult file_result_;
  ExportFile InFile;
  IntermediateOutFile OutFile;
  fieldtyp record_;
  std::string program_dir_;
  TextEncoding encoding_ = TextEncoding::ansi;
  // Sees the export's bytes in the pre-pass, when they are to be read as UTF-8 or a warning
  // may be due.
  std::optional<Utf8Check> text_check_;
  RunSettings settings_;
  std::optional<Ledger> ledger_;
  std::unique_ptr<WorkFileHold> work_hold_;
  bool work_file_made_ = false;     // the hold made the file: nothing was there
  bool work_file_written_ = false;  // the pre-pass has written it
  FingerprintMaker fingerprints_;
  // One bit an appointment of the export: converted before, to be passed over.
  std::vector<bool> held_;
  RunOutcome outcome_;
  bool refused_export_ = false;
  bool import_complete_ = false;
  bool running_ = false;
  bool busy_ = false;
};

}  // namespace conversion
