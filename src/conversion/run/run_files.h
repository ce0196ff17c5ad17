#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_names.h"
#include "file_system.h"
#include "line_reader.h"
#include "sticky_file_result.h"

namespace conversion {

// A file of the run whose operations never raise: each failure goes to the sticky file
// result. Closed on destruction (without recording) if still open.
class RunFile {
 public:
  RunFile(FileSystem& files, StickyFileResult& result, FileOperation close_operation);
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  bool is_open() const;
  // The open handle, or null.
  FileHandle* handle() const;
  const std::string& path() const;
  // Closing a file that is not open records a failure too.
  void close();

 protected:
  ~RunFile();
  void open_with(OpenResult opened, std::string path, FileOperation open_operation);
  void record(FileOperation operation, FailureCause cause, OsError error = 0);
  FileSystem& files();

 private:
  FileSystem& files_;
  StickyFileResult& result_;
  FileOperation close_operation_;
  std::unique_ptr<FileHandle> file_;
  std::string path_;
};

// InFile: the export file, read in blocks.
class ExportFile : public RunFile {
 public:
  ExportFile(FileSystem& files, StickyFileResult& result);
  // For reading only, so that a read-only export converts; nothing is ever written to it.
  void open(std::string_view name);
  // Reads up to `count` bytes ahead, before the first read, and gives them to look at; the
  // reads hand them out first all the same. Fewer at the end or after a failed read.
  std::string_view first_bytes(std::size_t count);
  // The next bytes; 0 at the end. A failed read, or a file that is not open, records the
  // failure and reads as the end, and so does every later read: nothing is read twice.
  std::size_t read(std::span<char> buffer);

 private:
  std::size_t read_file(std::span<char> buffer);

  bool ended_ = false;
  std::string ahead_;
  std::size_t ahead_taken_ = 0;
};

// OutFile: the intermediate file as the pre-pass writes it.
class IntermediateOutFile : public RunFile {
 public:
  IntermediateOutFile(FileSystem& files, StickyFileResult& result);
  // Creates the file, or empties the one that is there.
  void create(std::string_view path);
  void write(std::span<const char> bytes);
  // Bytes written since the file was created.
  std::uint64_t bytes_written() const;

 private:
  std::uint64_t written_ = 0;
};

// The intermediate file as the import reads it, line by line.
class IntermediateInFile : public RunFile {
 public:
  IntermediateInFile(FileSystem& files, StickyFileResult& result);
  void open(std::string_view path);
  // The next line without its end. A file that is not open gives an empty line; a failed
  // read ends the line as at the end of the file. Both record the failure.
  std::string read_line();
  // The same as a view, valid until the file is next used.
  std::string_view read_line_view();
  // True at the end or at a Ctrl-Z; consumes nothing. A file that is not open reports the end.
  bool eof();
  // Bytes taken from the file so far, line ends included; 0 when it is not open.
  std::uint64_t bytes_read() const;
  void close();

 private:
  void record_read_error();

  std::optional<LineReader> reader_;
};

}  // namespace conversion
