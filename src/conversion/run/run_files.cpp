/*
 * Wraps the export and the intermediate file so that callers get plain values back while failures
 * go to a shared StickyFileResult. RunFile holds the handle, the path and the code that records;
 * the derived classes open through the FileSystem, hand the outcome to open_with and add their own
 * reading or writing. Each open must come before the reads or writes, since an operation on a file
 * that is not open is recorded and gives an empty result.
 */
#include "run_files.h"

#include <algorithm>
#include <utility>

namespace conversion {

RunFile::RunFile(FileSystem& files, StickyFileResult& result, FileOperation close_operation)
    : files_(files), result_(result), close_operation_(close_operation) {}

RunFile::~RunFile() = default;

bool RunFile::is_open() const { return file_ != nullptr; }

FileHandle* RunFile::handle() const { return file_.get(); }

const std::string& RunFile::path() const { return path_; }

void RunFile::close() {
  if (!file_) {
    record(close_operation_, FailureCause::not_open);
    return;
  }
  const OsError error = file_->close();
  // The handle is dropped even when closing failed, so a second close() records not_open instead
  // of closing the same handle again.
  file_.reset();
  if (error != 0) record(close_operation_, FailureCause::system_error, error);
}

void RunFile::open_with(OpenResult opened, std::string path, FileOperation open_operation) {
  file_ = std::move(opened.file);
  // Set before the failure is recorded, because record() takes the path from path_.
  path_ = std::move(path);
  if (!file_) record(open_operation, FailureCause::system_error, opened.error);
}

void RunFile::record(FileOperation operation, FailureCause cause, OsError error) {
  result_.record({operation, path_, cause, error});
}

FileSystem& RunFile::files() { return files_; }

ExportFile::ExportFile(FileSystem& files, StickyFileResult& result)
    : RunFile(files, result, FileOperation::close_export) {}

void ExportFile::open(std::string_view name) {
  std::string usable = usable_file_name(name);
  ended_ = false;
  // Bytes read ahead from an earlier file must not be handed out as the start of this one.
  ahead_.clear();
  ahead_taken_ = 0;
  OpenResult opened = files().open_export(usable);
  open_with(std::move(opened), std::move(usable), FileOperation::open_export);
}

std::string_view ExportFile::first_bytes(std::size_t count) {
  ahead_.resize(count);
  std::size_t got = 0;
  // One read may give fewer bytes than asked, so it goes on until count is reached or a read gives
  // 0. With count 4 and a file of 3 bytes, got becomes 3, the next read gives 0, and the view
  // holds 3 bytes.
  while (got < count) {
    const std::size_t more = read_file(std::span<char>(ahead_.data() + got, count - got));
    if (more == 0) break;
    got += more;
  }
  ahead_.resize(got);
  ahead_taken_ = 0;
  return ahead_;
}

std::size_t ExportFile::read(std::span<char> buffer) {
  // One call serves either the bytes ahead or the file, not both: with 3 bytes ahead and a buffer
  // of 2, the calls give 2, then 1, and only then read the file. After a close, bytes left over
  // are withheld and read_file() records not_open.
  if (is_open() && ahead_taken_ < ahead_.size()) {
    const std::size_t count = std::min(buffer.size(), ahead_.size() - ahead_taken_);
    std::copy_n(ahead_.data() + ahead_taken_, count, buffer.data());
    ahead_taken_ += count;
    return count;
  }
  return read_file(buffer);
}

std::size_t ExportFile::read_file(std::span<char> buffer) {
  if (!is_open()) {
    record(FileOperation::read_export, FailureCause::not_open);
    return 0;
  }
  // Once the end or an error was met the handle is not asked again, so a failed read is recorded a
  // single time.
  if (ended_) return 0;
  const IoResult got = handle()->read(buffer);
  if (got.error != 0) {
    ended_ = true;
    record(FileOperation::read_export, FailureCause::system_error, got.error);
  } else if (got.count == 0) {
    ended_ = true;
  }
  return got.count;
}

IntermediateOutFile::IntermediateOutFile(FileSystem& files, StickyFileResult& result)
    : RunFile(files, result, FileOperation::close_written_intermediate) {}

void IntermediateOutFile::create(std::string_view path) {
  std::string usable = usable_file_name(path);
  OpenResult opened = files().create_intermediate(usable);
  open_with(std::move(opened), std::move(usable), FileOperation::create_intermediate);
  written_ = 0;
}

void IntermediateOutFile::write(std::span<const char> bytes) {
  if (!is_open()) {
    record(FileOperation::write_intermediate, FailureCause::not_open);
    return;
  }
  const IoResult put = handle()->write(bytes);
  // Counted before the error is looked at, so that the part of a failed write that was taken is
  // included.
  written_ += put.count;
  if (put.error != 0) {
    record(FileOperation::write_intermediate, FailureCause::system_error, put.error);
  } else if (put.count < bytes.size()) {
    record(FileOperation::write_intermediate, FailureCause::incomplete);
  }
}

std::uint64_t IntermediateOutFile::bytes_written() const { return written_; }

IntermediateInFile::IntermediateInFile(FileSystem& files, StickyFileResult& result)
    : RunFile(files, result, FileOperation::close_read_intermediate) {}

void IntermediateInFile::open(std::string_view path) {
  // The reader works on the handle that open_with() replaces, so it goes first; a failed open then
  // leaves no reader behind.
  reader_.reset();
  std::string usable = usable_file_name(path);
  OpenResult opened = files().open_intermediate(usable);
  open_with(std::move(opened), std::move(usable), FileOperation::open_intermediate);
  if (is_open()) reader_.emplace(*handle());
}

std::string IntermediateInFile::read_line() { return std::string(read_line_view()); }

std::string_view IntermediateInFile::read_line_view() {
  if (!reader_ || !is_open()) {
    record(FileOperation::read_intermediate, FailureCause::not_open);
    return {};
  }
  const std::string_view line = reader_->read_line_view();
  record_read_error();
  return line;
}

bool IntermediateInFile::eof() {
  if (!reader_ || !is_open()) {
    record(FileOperation::read_intermediate, FailureCause::not_open);
    // Reporting the end lets a loop that reads until eof() finish.
    return true;
  }
  const bool at_end = reader_->eof();
  record_read_error();
  return at_end;
}

std::uint64_t IntermediateInFile::bytes_read() const {
  return reader_ ? reader_->bytes_consumed() : 0;
}

void IntermediateInFile::close() {
  // RunFile::close() is not virtual: called through a RunFile reference it would leave reader_
  // set, and the is_open() tests in the reading methods catch that case.
  reader_.reset();
  RunFile::close();
}

// Needs a reader_; its callers have checked for one. The reader's calls return only a line or a
// flag, so the error is fetched separately after each.
void IntermediateInFile::record_read_error() {
  if (const OsError error = reader_->take_error(); error != 0) {
    record(FileOperation::read_intermediate, FailureCause::system_error, error);
  }
}

}  // namespace conversion
