/*
 * Keeps the first and the latest file failure of a run and puts a failure into words. Failures
 * gather through record() until take() hands out the first and empties both, or clear() drops
 * them. describe() joins the operation, the path and the reason into one sentence; it uses the
 * system's text only for a system error.
 */
#include "sticky_file_result.h"

#include <string>
#include <utility>

namespace conversion {

void StickyFileResult::record(FileFailure failure) {
  // Copied rather than moved, as the same failure is moved into latest_ next.
  if (!first_) first_ = failure;
  latest_ = std::move(failure);
}

bool StickyFileResult::pending() const { return latest_.has_value(); }

const FileFailure* StickyFileResult::latest() const { return latest_ ? &*latest_ : nullptr; }

std::optional<FileFailure> StickyFileResult::take() {
  std::optional<FileFailure> cause = std::move(first_);
  // Moving from an optional leaves it engaged, so without this clear the next record() would not
  // store a new first failure.
  clear();
  return cause;
}

void StickyFileResult::clear() {
  first_.reset();
  latest_.reset();
}

namespace {

std::string_view what_failed(FileOperation operation) {
  switch (operation) {
    case FileOperation::open_export:
      return "Unable to open the export file";
    case FileOperation::read_export:
      return "Unable to read the export file";
    case FileOperation::close_export:
      return "Unable to close the export file";
    case FileOperation::create_intermediate:
      return "Unable to create the intermediate file";
    case FileOperation::write_intermediate:
      return "Unable to write the intermediate file";
    case FileOperation::close_written_intermediate:
      return "Unable to finish writing the intermediate file";
    case FileOperation::open_intermediate:
      return "Unable to open the intermediate file";
    case FileOperation::read_intermediate:
      return "Unable to read the intermediate file";
    case FileOperation::close_read_intermediate:
      return "Unable to close the intermediate file";
  }
  // Reached only by a value outside the enumeration; the switch names every operation and has no
  // default.
  return "Unable to use the file";
}

// System texts come with or without a closing full stop; the message adds its own.
std::string_view without_trailing_stops(std::string_view text) {
  // "Access is denied.\r\n" becomes "Access is denied". A text of nothing but stops and blanks
  // gives npos and so an empty view, which makes reason() fall back to the number.
  const auto end = text.find_last_not_of(" .\r\n\t");
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string reason(const FileFailure& failure, std::string_view system_text) {
  switch (failure.cause) {
    case FailureCause::not_open:
      return "the file is not open";
    case FailureCause::incomplete:
      return "not all bytes were written";
    case FailureCause::system_error:
      break;
  }
  const std::string_view text = without_trailing_stops(system_text);
  if (!text.empty()) return std::string(text);
  // With no usable text, error 5 reads "system error 5".
  return "system error " + std::to_string(failure.error);
}

}  // namespace

std::string describe(const FileFailure& failure, std::string_view system_text) {
  std::string message(what_failed(failure.operation));
  message += " \"";
  message += failure.path;
  message += "\": ";
  message += reason(failure, system_text);
  message += '.';
  return message;
}

}  // namespace conversion
