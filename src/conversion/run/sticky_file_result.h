#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "byte_source.h"

namespace conversion {

// The file operations of a run that can fail, named so that a failure can be put in words.
enum class FileOperation {
  open_export,
  read_export,
  close_export,
  create_intermediate,
  write_intermediate,
  close_written_intermediate,
  open_intermediate,
  read_intermediate,
  close_read_intermediate,
};

// Why an operation failed.
enum class FailureCause {
  system_error,  // the system refused; `error` holds its code
  not_open,      // the file was not open, so the system was never asked
  incomplete,    // the system wrote fewer bytes than asked without giving a reason
};

struct FileFailure {
  FileOperation operation = FileOperation::open_export;
  std::string path;  // the name as it was used for the open
  FailureCause cause = FailureCause::system_error;
  OsError error = 0;
};

// The run's one pending file failure. File operations never raise; each failing one records
// here, a later failure replacing the pending one, and only reading the result clears it.
// The first failure since the last reading is kept as well: the later ones (writes to a file
// that could not be created, say) are its consequences, and a report names the cause.
class StickyFileResult {
 public:
  void record(FileFailure failure);
  bool pending() const;
  // The latest failure recorded since the last reading, if any.
  const FileFailure* latest() const;
  // Reads and clears the result: the first failure since the last reading, if any.
  std::optional<FileFailure> take();
  void clear();

 private:
  std::optional<FileFailure> first_;
  std::optional<FileFailure> latest_;
};

// The failure in words, with the path and the system's text for a system error, e.g.
// `Unable to create the intermediate file "C:\Data\svcnvt.cvt": Access denied.`
std::string describe(const FileFailure& failure, std::string_view system_text);

}  // namespace conversion
