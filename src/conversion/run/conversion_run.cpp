#include "conversion_run.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "fields.h"
#include "fold_copy.h"
#include "intermediate_path.h"
#include "ledger_questions.h"

namespace conversion {

namespace {

constexpr std::string_view kOpenFailed = "Unable to open file.";
constexpr std::string_view kLoginFailed = "Unable to access Solvane!";
constexpr std::string_view kFoldingCaption = "Removing embedded CR/LF pairs, please wait.";
constexpr std::string_view kConvertingCaption = "Converting to Solvane, please wait.";
constexpr std::string_view kIdleCaption = "&Convert";
constexpr std::string_view kNothingConverted = "No appointments were converted.";
constexpr std::string_view kNotAllConverted = "Not all appointments were converted.";

constexpr std::string_view kNoLedgerPlace =
    "The ledger of converted appointments has no place: the system names no application data "
    "folder for this user.";

// Shorter lines are no appointments (blank lines, stray line ends) and are passed over.
constexpr std::size_t kLongestSkippedLine = 20;

std::string refusal_of_own_file(const std::string& path) {
  return "The file \"" + path +
         "\" is the converter's own intermediate file and cannot be converted. " +
         "Please choose the export file instead.";
}

std::string work_file_in_use_text(const std::string& path) {
  return "Another conversion is using the work file \"" + path +
         "\". Wait until it ends, or convert from another folder.";
}

RunSettings settings_reading(UnmarkedExport unmarked) {
  RunSettings settings;
  settings.unmarked = unmarked;
  return settings;
}

// Marks a run as active for as long as it lasts, so that a click handled by the run's own
// event pump is ignored.
class ActiveRun {
 public:
  explicit ActiveRun(bool& flag) : flag_(flag) { flag_ = true; }
  ~ActiveRun() { flag_ = false; }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ConversionRun::ConversionRun(RunHost& host, Groupware& groupware, FileSystem& files,
                             UnmarkedExport unmarked)
    : ConversionRun(host, groupware, files, settings_reading(unmarked)) {}

ConversionRun::ConversionRun(RunHost& host, Groupware& groupware, FileSystem& files,
                             RunSettings settings)
    : host_(host),
      groupware_(groupware),
      files_(files),
      InFile(files, file_result_),
      OutFile(files, file_result_),
      settings_(std::move(settings)) {}

ConversionRun::~ConversionRun() = default;

void ConversionRun::Button1Click() {
  if (running_) return;
  const ActiveRun active(running_);
  try {
    run();
  } catch (...) {
    clean_up_after_raise();
    close_ledger();
    let_go_work_file();
    throw;
  }
  close_ledger();
  let_go_work_file();
}

const std::string& ConversionRun::ProgramDir() const { return program_dir_; }

const fieldtyp& ConversionRun::record() const { return record_; }

void ConversionRun::release() noexcept {
  program_dir_ = std::string();
  groupware_.Release();
  record_ = fieldtyp{};
}

void ConversionRun::run() {
  refused_export_ = false;
  outcome_ = {};
  held_.clear();
  if (!open_export_file()) return;
  if (!accept_mark()) return;
  if (!check_export()) return;
  if (!hold_work_file()) return;
  if (!open_ledger()) return;
  groupware_.CreateSession();
  if (!log_in()) return;
  program_dir_ = folder_of(files_.program_path(), files_.path_syntax());
  groupware_.OpenCalendar();
  DelEmbCRLF();
  if (!accept_text()) return;
  if (!plan_from_ledger()) return;
  ImportOutlook();
}

bool ConversionRun::check_export() {
  // Through a handle of its own: the run's own reads start at the export's first byte.
  OpenResult again = files_.open_export(InFile.path());
  if (!again.file) return true;  // the pre-pass meets the same, and the import check says so
  ExportCheck check(encoding_);
  std::vector<char> block(kFoldCopyBlockSize);
  for (;;) {
    const IoResult got = again.file->read(block);
    if (got.error != 0) return true;  // as above
    if (got.count == 0) break;
    check.add(std::string_view(block.data(), got.count));
  }
  again.file->close();
  outcome_.findings = check.finish();
  outcome_.appointments = check.appointment_lines();
  if (!outcome_.findings.any()) return true;
  if (host_.convert_despite(outcome_.findings)) {
    outcome_.export_not_whole = true;
    return true;
  }
  InFile.close();
  outcome_.declined_export = true;
  return false;
}

bool ConversionRun::hold_work_file() {
  work_file_written_ = false;
  // From the name that the open took: the file field is read where the run reads it, no more.
  const std::string path =
      usable_file_name(intermediate_path(InFile.path(), files_.path_syntax()));
  WorkFileHoldResult held = files_.hold_work_file(path);
  if (held.in_use) {
    InFile.close();
    outcome_.work_file_in_use = true;
    host_.show_error_box(work_file_in_use_text(path));
    return false;
  }
  // Not held for another reason (a folder that cannot be written): the pre-pass meets the same
  // error, and the import check reports it.
  work_hold_ = std::move(held.hold);
  work_file_made_ = held.created;
  return true;
}

void ConversionRun::let_go_work_file() noexcept {
  if (!work_hold_) return;
  // A run that ended before its pre-pass (a refusal, a failed login) leaves no file behind.
  if (work_file_made_ && !work_file_written_) work_hold_->remove_file();
  work_hold_.reset();
}

bool ConversionRun::open_ledger() {
  if (!settings_.keep_ledger) return true;
  host_.entering(RunPhase::ledger);
  ledger_.emplace(files_, settings_.ledger_path, settings_.now, settings_.wall);
  Ledger::Opening opening;
  if (settings_.ledger_path.empty()) {
    opening.message = std::string(kNoLedgerPlace);
  } else {
    opening = ledger_->open(InFile.path());
  }
  if (opening.kind == Ledger::Opening::Kind::ready) {
    if (!opening.note.empty()) host_.show_warning(opening.note);
    return true;
  }
  ledger_.reset();
  if (opening.kind == Ledger::Opening::Kind::unwritable &&
      host_.convert_without_ledger(opening.message)) {
    return true;
  }
  InFile.close();
  outcome_.ledger_refused = true;
  if (opening.kind != Ledger::Opening::Kind::unwritable) host_.show_error_box(opening.message);
  return false;
}

// The intermediate file is read once more before anything is posted, with the import's own
// rules, so that the host can be asked with the whole export known.
bool ConversionRun::plan_from_ledger() {
  if (!ledger_ || ledger_->contents().recorded() == 0) return true;
  show_busy(std::string(kFoldingCaption));
  IntermediateInFile scan(files_, file_result_);
  scan.open(intermediate_file_path());
  scan.read_line_view();  // the header line
  fieldtyp record;
  record.encoding = encoding_;
  ConvertedBefore before;
  LedgerContents& contents = ledger_->contents();
  while (!scan.eof()) {
    const std::string_view line = scan.read_line_view();
    if (line.size() <= kLongestSkippedLine) continue;
    empty_record(record);
    GetFields(line, record);
    std::uint64_t when = 0;
    const bool held =
        before.total >= settings_.skip && contents.take(fingerprints_.of(record), when);
    held_.push_back(held);
    if (held) {
      ++before.held;
      before.last_time = std::max(before.last_time, when);
    }
    ++before.total;
  }
  scan.close();
  show_idle();
  // A failed read is the import check's to report; no question is asked on half an export.
  if (file_result_.pending() || before.held == 0) {
    held_.clear();
    return true;
  }
  outcome_.before = before;
  switch (host_.choose_delta(before)) {
    case DeltaChoice::only_new:
      return true;
    case DeltaChoice::all:
      held_.clear();
      return true;
    case DeltaChoice::none:
      break;
  }
  held_.clear();
  outcome_.chose_none = true;
  return false;
}

bool ConversionRun::held_before(std::uint64_t appointment) const {
  return appointment < held_.size() && held_[appointment];
}

void ConversionRun::flush_ledger() noexcept {
  if (ledger_) ledger_->flush();
}

void ConversionRun::close_ledger() noexcept {
  if (!ledger_) return;
  if (!ledger_->close()) outcome_.ledger_lost = true;
  ledger_.reset();
}

bool ConversionRun::open_export_file() {
  file_result_.clear();
  const std::string name = host_.file_name();
  if (!name.empty()) InFile.open(name);
  const std::optional<FileFailure> failure = file_result_.take();
  if (name.empty() || failure) {
    const bool missing = failure && failure->cause == FailureCause::system_error &&
                         files_.means_missing(failure->error);
    outcome_.export_missing = missing;
    std::string details;
    if (failure) {
      details = describe(*failure, failure->cause == FailureCause::system_error
                                       ? files_.error_text(failure->error)
                                       : std::string());
    }
    host_.export_unopened(std::string(kOpenFailed), details, missing);
    return false;
  }
  if (is_own_intermediate_file(name)) {
    InFile.close();
    host_.show_error_box(refusal_of_own_file(InFile.path()));
    return false;
  }
  return true;
}

// The pre-pass would empty the intermediate file before reading it.
bool ConversionRun::is_own_intermediate_file(const std::string& export_name) {
  const std::string own_file =
      usable_file_name(intermediate_path(export_name, files_.path_syntax()));
  return files_.is_same_file(*InFile.handle(), own_file);
}

bool ConversionRun::accept_mark() {
  const ExportMark mark = mark_of(InFile.first_bytes(kLongestMark));
  if (mark == ExportMark::utf16_little_endian || mark == ExportMark::utf16_big_endian) {
    InFile.close();
    refuse_export(std::string(kUtf16Refusal));
    return false;
  }
  const bool utf8 = mark == ExportMark::utf8 || settings_.unmarked == UnmarkedExport::utf8;
  encoding_ = utf8 ? TextEncoding::utf8 : TextEncoding::ansi;
  text_check_.reset();
  if (utf8 || settings_.unmarked == UnmarkedExport::ansi_with_warning) text_check_.emplace();
  return true;
}

// The pre-pass has read the whole export, and nothing is posted yet.
bool ConversionRun::accept_text() {
  if (!text_check_) return true;
  if (encoding_ == TextEncoding::utf8) {
    if (const auto fault = text_check_->fault()) {
      refuse_export(invalid_utf8_refusal(*fault));
      return false;
    }
  } else if (text_check_->looks_like_utf8()) {
    host_.show_warning(looks_like_utf8_warning(text_check_->example()));
  }
  return true;
}

void ConversionRun::refuse_export(const std::string& text) {
  refused_export_ = true;
  host_.show_error_box(text);
}

bool ConversionRun::log_in() {
  try {
    groupware_.Login();
    return true;
  } catch (const std::exception& refusal) {
    InFile.close();
    host_.login_failed(std::string(kLoginFailed), refusal.what());
    host_.close_main_window();
    return false;
  }
}

void ConversionRun::DelEmbCRLF() {
  host_.entering(RunPhase::prepass);
  work_file_written_ = true;
  OutFile.create(intermediate_file_path());
  show_busy(std::string(kFoldingCaption));
  copy_folded(InFile, OutFile, kFoldCopyBlockSize, text_check_ ? &*text_check_ : nullptr);
  OutFile.close();
  InFile.close();
  show_idle();
}

void ConversionRun::ImportOutlook() {
  host_.entering(RunPhase::posting);
  IntermediateInFile import(files_, file_result_);
  import.open(intermediate_file_path());
  import.read_line_view();  // the export's header line
  show_busy(std::string(kConvertingCaption));
  host_.pump_events();
  if (const auto failure = file_result_.take()) {
    show_idle();
    import.close();
    report(*failure, kNothingConverted);
    return;
  }
  post_appointments(import);
  host_.entering(RunPhase::end);
  if (ledger_ && !ledger_->close()) outcome_.ledger_lost = true;
  show_idle();
  // Only a failed read can be pending here. It is taken before the close: a file read to its
  // end that then fails to close has lost nothing, and that goes unreported.
  const auto lines_lost = file_result_.take();
  import.close();
  if (lines_lost) report(*lines_lost, kNotAllConverted);
  if (outcome_.ledger_lost) {
    host_.show_error_box(ledger_->failed_before_posting()
                             ? ledger_full_text(ledger_->path(), ledger_->failure(),
                                                outcome_.created)
                             : ledger_lost_text(ledger_->path(), ledger_->failure(),
                                                outcome_.created));
  } else {
    host_.conversion_done({outcome_.created, outcome_.passed_over,
                           !lines_lost && import_complete_});
  }
  ledger_.reset();
}

void ConversionRun::post_appointments(IntermediateInFile& import) {
  record_.encoding = encoding_;
  ImportProgress progress{.bytes_read = import.bytes_read(),
                          .bytes_total = OutFile.bytes_written()};
  host_.report_progress(progress);
  std::uint64_t appointment = 0;
  import_complete_ = false;
  for (;;) {
    if (import.eof()) {
      import_complete_ = true;
      break;
    }
    if (host_.stop_requested()) break;
    const std::string_view line = import.read_line_view();
    if (line.size() <= kLongestSkippedLine) {
      ++progress.lines_passed_over;
    } else if (appointment < settings_.skip) {
      ++appointment;
      ++outcome_.skipped;
    } else if (held_before(appointment++)) {
      ++outcome_.passed_over;
    } else {
      // The entry's room first: a full disk stops the run before the posting, not after.
      if (ledger_ && !ledger_->make_room()) {
        outcome_.ledger_lost = true;
        break;
      }
      empty_record(record_);
      GetFields(line, record_);
      // Taken before the posting: the server may change the texts it is handed.
      const Fingerprint fingerprint = ledger_ ? fingerprints_.of(record_) : Fingerprint{};
      groupware_.PostToSV(record_);
      ++progress.appointments;
      ++outcome_.created;
      if (ledger_ && !ledger_->record(fingerprint)) {
        outcome_.ledger_lost = true;
        break;
      }
    }
    progress.bytes_read = import.bytes_read();
    host_.report_progress(progress);
  }
}

void ConversionRun::show_busy(const std::string& caption) {
  host_.set_form_pointer(Pointer::hourglass);
  host_.set_button_pointer(Pointer::hourglass);
  busy_ = true;
  host_.set_status_caption(caption);
}

void ConversionRun::show_idle() {
  host_.set_form_pointer(Pointer::standard);
  host_.set_status_caption(std::string(kIdleCaption));
  host_.set_button_pointer(Pointer::standard);
  busy_ = false;
}

void ConversionRun::clean_up_after_raise() noexcept {
  try {
    if (InFile.is_open()) InFile.close();
    if (OutFile.is_open()) OutFile.close();
    if (busy_) show_idle();
  } catch (...) {
    // The failure that ended the run is the one to report; this one adds nothing.
  }
}

void ConversionRun::report(const FileFailure& failure, std::string_view consequence) {
  const std::string system_text =
      failure.cause == FailureCause::system_error ? files_.error_text(failure.error) : "";
  std::string message = describe(failure, system_text);
  message += ' ';
  message += consequence;
  host_.show_error_box(message);
}

std::string ConversionRun::intermediate_file_path() {
  return intermediate_path(host_.file_name(), files_.path_syntax());
}

}  // namespace conversion
