#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run_host.h"

namespace conversion {

// For the failure messages of tests that compare progress reports.
inline void PrintTo(const ImportProgress& progress, std::ostream* out) {
  *out << "{bytes_read " << progress.bytes_read << ", bytes_total " << progress.bytes_total
       << ", appointments " << progress.appointments << ", lines_passed_over "
       << progress.lines_passed_over << "}";
}

}  // namespace conversion

namespace conversion::fakes {

// A window that writes down what a run does to it, one string per call, in order:
// "form:hourglass", "button:default", "caption:<text>", "error:<text>", "warning:<text>",
// "close", "pump".
// Reading the file field is counted, not logged.
class RecordingHost : public RunHost {
 public:
  explicit RecordingHost(std::string field_text = {}) : file_field(std::move(field_text)) {}

  std::string file_name() override {
    ++file_name_reads;
    return file_field;
  }
  void set_form_pointer(Pointer pointer) override { calls.push_back("form:" + name(pointer)); }
  void set_button_pointer(Pointer pointer) override { calls.push_back("button:" + name(pointer)); }
  void set_status_caption(const std::string& caption) override {
    calls.push_back("caption:" + caption);
  }
  void show_error_box(const std::string& text) override { calls.push_back("error:" + text); }
  void show_warning(const std::string& text) override { calls.push_back("warning:" + text); }
  void close_main_window() override { calls.push_back("close"); }
  void pump_events() override {
    calls.push_back("pump");
    if (on_pump) on_pump();
  }
  void report_progress(const ImportProgress& reported) override { progress.push_back(reported); }
  bool stop_requested() override { return stop_after_appointments == progress.back().appointments; }
  DeltaChoice choose_delta(const ConvertedBefore& before) override {
    asked.push_back(before);
    return answer;
  }
  bool convert_without_ledger(const std::string& why) override {
    calls.push_back("without ledger?:" + why);
    return without_ledger;
  }
  bool convert_despite(const ExportFindings& findings) override {
    export_findings.push_back(findings);
    return convert_anyway;
  }
  void conversion_done(const RunSummary& summary) override { done.push_back(summary); }
  void entering(RunPhase phase) override { phases.push_back(phase); }

  // The error boxes shown, in order.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const std::string& call : calls) {
      if (call.starts_with("error:")) texts.push_back(call.substr(6));
    }
    return texts;
  }

  std::string file_field;
  std::vector<std::string> calls;
  int file_name_reads = 0;
  // Runs inside the event pump: a click or a change of the file field that was waiting.
  std::function<void()> on_pump;
  // The import's progress reports, in order; the import is asked to stop once this many
  // appointments are posted.
  std::vector<ImportProgress> progress;
  std::optional<std::uint64_t> stop_after_appointments;
  // The ledger's questions and what they are answered.
  std::vector<ConvertedBefore> asked;
  DeltaChoice answer = DeltaChoice::only_new;
  bool without_ledger = false;
  // What the check of the export found, each time it found anything, and the answer.
  std::vector<ExportFindings> export_findings;
  bool convert_anyway = true;
  std::vector<RunSummary> done;
  std::vector<RunPhase> phases;

 private:
  static std::string name(Pointer pointer) {
    return pointer == Pointer::hourglass ? "hourglass" : "default";
  }
};

}  // namespace conversion::fakes
