/*
 * Opens the export in the constructor and hands out its bytes through read; a name that cannot be
 * opened leaves a text in error_ and no file.
 */
#include "input_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace preview {

InputFile::InputFile(const std::string& name) {
  std::error_code ignored;
  // On Linux fopen opens a folder for reading and only the read fails.
  if (std::filesystem::is_directory(name, ignored)) {
    error_ = "is a folder, not an export file";
    return;
  }
  file_.reset(std::fopen(name.c_str(), "rb"));
  if (!file_) {
    error_ =
        std::filesystem::exists(name, ignored) ? "cannot be opened for reading" : "no such file";
    return;
  }
  // Reads go straight into the caller's block.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

conversion::IoResult InputFile::read(std::span<char> buffer) {
  if (!file_) return {0, EBADF};
  const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file_.get());
  // A short count without ferror is just the end of the file.
  if (count < buffer.size() && std::ferror(file_.get())) {
    return {count, errno != 0 ? static_cast<conversion::OsError>(errno) : EIO};
  }
  return {count, 0};
}

}  // namespace preview
