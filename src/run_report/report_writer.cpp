#include "report_writer.h"

#include <algorithm>
#include <exception>

#include "report_name.h"

namespace report {
namespace {

// A temporary name is taken only when it is free; one left by a process of the same number
// that ended before renaming it is passed over for the next.
constexpr int kTemporaryNames = 16;

// A run report is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kLargestReport = 1U << 20;

// Whether these bytes are a report of this program's, which its user's next run may replace:
// one it can read, or one of another version.
bool is_run_report(const ReportFiles::Contents& there) {
  if (there.too_large) return false;
  const ReadReport read = from_json(there.bytes);
  return read.report.has_value() || read.error.starts_with("a run report of version");
}

}  // namespace

std::string write_whole_file(ReportFiles& files, const std::string& path,
                             const std::string& temporary_base, std::string_view bytes,
                             bool replace) {
  std::string error;
  for (int attempt = 1; attempt <= kTemporaryNames; ++attempt) {
    const std::string temporary = temporary_name(temporary_base, files.process_id(), attempt);
    const ReportFiles::Outcome created = files.create_new(temporary, bytes);
    if (created.status == ReportFiles::Outcome::Status::exists) {
      error = created.error;  // not ours: left as it is
      continue;
    }
    if (!created.ok()) {
      files.remove(temporary);
      return created.error;
    }
    const ReportFiles::Outcome renamed = files.rename(temporary, path, replace);
    if (!renamed.ok()) {
      files.remove(temporary);
      return renamed.error;
    }
    return {};
  }
  return error;
}

std::string temporary_name(const std::string& base, std::uint64_t process_id, int attempt) {
  return base + "." + std::to_string(process_id) + "-" + std::to_string(attempt) + ".tmp";
}

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view kExtension = ".tmp";
  if (!name.ends_with(kExtension)) return false;
  const std::string_view rest = name.substr(0, name.size() - kExtension.size());
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view numbers = rest.substr(dot + 1);
  const std::size_t dash = numbers.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(numbers.substr(0, dash)) &&
         digits(numbers.substr(dash + 1));
}

std::string write_report(const std::string& folder, const RunReport& report, ReportFiles& files) {
  const std::string name = report_file_name(report.machine, report.user);
  const std::string stem = name.substr(0, name.size() - std::string_view(".json").size());
  const std::string path = files.join(folder, name);
  // The folder is shared: a file of that name that the converter did not write stays.
  const ReportFiles::Contents there = files.read(path, kLargestReport);
  if (!there.error.empty()) return there.error;
  if (there.exists && !is_run_report(there)) {
    return "a file named \"" + name +
           "\" is there that is not a run report, and it was left as it is";
  }
  return write_whole_file(files, path, files.join(folder, stem), to_json(report), true);
}

std::string publish_run_report(const std::string& folder, const RunReport& report,
                               ReportFiles& files) noexcept {
  try {
    const std::string error = write_report(folder, report, files);
    if (error.empty()) return {};
    std::string text =
        "The report of this run could not be written into \"" + folder + "\": " + error;
    if (!text.ends_with('.')) text += '.';
    return text;
  } catch (const std::exception& failure) {
    try {
      return std::string("The report of this run could not be written: ") + failure.what() + ".";
    } catch (...) {
    }
  } catch (...) {
  }
  return "The report of this run could not be written.";
}

}  // namespace report
