/*
 * Converts one export file into appointments on the server, started by a button click. A run opens
 * the export, settles its encoding, logs in, folds embedded line breaks into an intermediate file
 * and posts that file line by line. Nothing is posted before the folding is done and the text
 * accepted. The files share file_result_, where their failures wait until a step takes them. An
 * exception that a step does not handle itself goes through Button1Click, which tidies up and
 * throws it on.
 */
#include "conversion_run.h"

#include <cstddef>
#include <exception>
#include <string>

#include "fields.h"
#include "fold_copy.h"
#include "intermediate_path.h"

namespace conversion {

namespace {

constexpr std::string_view kOpenFailed = "Unable to open file.";
constexpr std::string_view kLoginFailed = "Unable to access Solvane!";
constexpr std::string_view kFoldingCaption = "Removing embedded CR/LF pairs, please wait.";
constexpr std::string_view kConvertingCaption = "Converting to Solvane, please wait.";
constexpr std::string_view kIdleCaption = "&Convert";
constexpr std::string_view kNothingConverted = "No appointments were converted.";
constexpr std::string_view kNotAllConverted = "Not all appointments were converted.";

// Shorter lines are no appointments (blank lines, stray line ends) and are passed over.
constexpr std::size_t kLongestSkippedLine = 20;

std::string refusal_of_own_file(const std::string& path) {
  return "The file \"" + path +
         "\" is the converter's own intermediate file and cannot be converted. " +
         "Please choose the export file instead.";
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
    : host_(host),
      groupware_(groupware),
      files_(files),
      InFile(files, file_result_),
      OutFile(files, file_result_),
      unmarked_(unmarked) {}

ConversionRun::~ConversionRun() = default;

void ConversionRun::Button1Click() {
  if (running_) return;
  const ActiveRun active(running_);
  // ActiveRun outlives the handler below, so a click that arrives during the clean-up is still
  // ignored.
  try {
    run();
  } catch (...) {
    clean_up_after_raise();
    throw;
  }
}

const std::string& ConversionRun::ProgramDir() const { return program_dir_; }

const fieldtyp& ConversionRun::record() const { return record_; }

void ConversionRun::release() noexcept {
  program_dir_ = std::string();
  groupware_.Release();
  record_ = fieldtyp{};
}

// A step that returns false has already shown its message, so the run just ends. The mark is
// checked before CreateSession, so a UTF-16 export is refused without a session. accept_text has
// to come after DelEmbCRLF, which feeds the text check, and before the import.
void ConversionRun::run() {
  refused_export_ = false;
  if (!open_export_file()) return;
  if (!accept_mark()) return;
  groupware_.CreateSession();
  if (!log_in()) return;
  program_dir_ = folder_of(files_.program_path(), files_.path_syntax());
  groupware_.OpenCalendar();
  DelEmbCRLF();
  if (!accept_text()) return;
  ImportOutlook();
}

bool ConversionRun::open_export_file() {
  // A failure left from an earlier run would otherwise be taken below as a failure of this open.
  file_result_.clear();
  const std::string name = host_.file_name();
  if (!name.empty()) InFile.open(name);
  const bool open_failed = file_result_.take().has_value();
  // An empty name is refused without trying to open it, with the same message as a failed open.
  if (name.empty() || open_failed) {
    host_.show_error_box(std::string(kOpenFailed));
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
  // InFile must be open here: its handle, not its name, is compared with the intermediate file.
  return files_.is_same_file(*InFile.handle(), own_file);
}

bool ConversionRun::accept_mark() {
  const ExportMark mark = mark_of(InFile.first_bytes(kLongestMark));
  if (mark == ExportMark::utf16_little_endian || mark == ExportMark::utf16_big_endian) {
    InFile.close();
    refuse_export(std::string(kUtf16Refusal));
    return false;
  }
  // A UTF-8 mark decides by itself. Without one unmarked_ decides, and any value but utf8 means
  // ANSI.
  const bool utf8 = mark == ExportMark::utf8 || unmarked_ == UnmarkedExport::utf8;
  encoding_ = utf8 ? TextEncoding::utf8 : TextEncoding::ansi;
  // Reset first, as this object can run again and the findings of the last export must not carry
  // over. For ANSI without a warning it stays empty, and accept_text then passes the text
  // unexamined.
  text_check_.reset();
  if (utf8 || unmarked_ == UnmarkedExport::ansi_with_warning) text_check_.emplace();
  return true;
}

// The pre-pass has read the whole export, and nothing is posted yet.
bool ConversionRun::accept_text() {
  if (!text_check_) return true;
  // Invalid UTF-8 ends the run, although the login is already done. Text read as ANSI that looks
  // like UTF-8 brings a warning, and the run goes on.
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

// run() clears the flag at its start, so it tells of the latest run. A file that cannot be opened,
// or the converter's own file, does not set it.
void ConversionRun::refuse_export(const std::string& text) {
  refused_export_ = true;
  host_.show_error_box(text);
}

// A std::exception from Login ends here with a message and the main window closed; anything else
// thrown goes on to Button1Click.
bool ConversionRun::log_in() {
  try {
    groupware_.Login();
    return true;
  } catch (const std::exception&) {
    InFile.close();
    host_.show_error_box(std::string(kLoginFailed));
    host_.close_main_window();
    return false;
  }
}

void ConversionRun::DelEmbCRLF() {
  OutFile.create(intermediate_file_path());
  show_busy(std::string(kFoldingCaption));
  // The text check, if there is one, is fed during the copy, so accept_text needs no second read.
  // Failures are not looked at here; ImportOutlook takes them before it posts.
  copy_folded(InFile, OutFile, kFoldCopyBlockSize, text_check_ ? &*text_check_ : nullptr);
  OutFile.close();
  InFile.close();
  show_idle();
}

void ConversionRun::ImportOutlook() {
  IntermediateInFile import(files_, file_result_);
  import.open(intermediate_file_path());
  import.read_line_view();  // the export's header line
  show_busy(std::string(kConvertingCaption));
  host_.pump_events();
  // Covers the folding as well as opening the intermediate file and reading its header line, all
  // before the first post.
  if (const auto failure = file_result_.take()) {
    show_idle();
    import.close();
    report(*failure, kNothingConverted);
    return;
  }
  post_appointments(import);
  show_idle();
  // Only a failed read can be pending here. It is taken before the close: a file read to its
  // end that then fails to close has lost nothing, and that goes unreported.
  const auto lines_lost = file_result_.take();
  import.close();
  if (lines_lost) report(*lines_lost, kNotAllConverted);
}

void ConversionRun::post_appointments(IntermediateInFile& import) {
  record_.encoding = encoding_;
  // Counting starts behind the header line: with a header of 100 bytes in a file of 1000, the
  // first report says 100 of 1000.
  ImportProgress progress{.bytes_read = import.bytes_read(),
                          .bytes_total = OutFile.bytes_written()};
  host_.report_progress(progress);
  // A stop is looked at between lines, so an appointment already being posted is finished first.
  while (!import.eof() && !host_.stop_requested()) {
    const std::string_view line = import.read_line_view();
    // A line of 20 bytes is passed over; one of 21 is posted.
    if (line.size() <= kLongestSkippedLine) {
      ++progress.lines_passed_over;
    } else {
      // The same record serves line after line, so it is emptied first, or values of the line
      // before could remain.
      empty_record(record_);
      GetFields(line, record_);
      groupware_.PostToSV(record_);
      // Counted once PostToSV has returned: if it throws, no progress is reported for that
      // appointment.
      ++progress.appointments;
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

// busy_ falls last, so if a host call throws halfway, clean_up_after_raise tries the whole reset
// again.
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
  // Only a system error has a code to put into words; for other causes describe() gets an empty
  // text.
  const std::string system_text =
      failure.cause == FailureCause::system_error ? files_.error_text(failure.error) : "";
  std::string message = describe(failure, system_text);
  message += ' ';
  message += consequence;
  host_.show_error_box(message);
}

// The host is asked for the name again at each call, so it must not change between folding and
// import, or the two would use different files.
std::string ConversionRun::intermediate_file_path() {
  return intermediate_path(host_.file_name(), files_.path_syntax());
}

}  // namespace conversion
