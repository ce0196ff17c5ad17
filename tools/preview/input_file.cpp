#include "input_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace preview {

InputFile read_input_file(const std::string& name) {
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) return {{}, "is a folder, not an export file"};
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    return {
        {},
        std::filesystem::exists(name, ignored) ? "cannot be opened for reading" : "no such file"};
  }
  InputFile file;
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return {{}, "cannot be read"};
  return file;
}

}  // namespace preview
