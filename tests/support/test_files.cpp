/*
 * Prepares paths and folders for tests and moves whole files as raw bytes, without line-end
 * translation.
 */
#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

std::string windows_path(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // A leading backslash marks an absolute Unix path: "/tmp/a" becomes "Z:\tmp\a", while "C:/a"
  // becomes only "C:\a".
  return path.starts_with("\\") ? "Z:" + path : path;
}

std::string fresh_work_folder(const std::string& root, const std::string& test_name) {
  const std::filesystem::path folder = std::filesystem::path(windows_path(root)) / test_name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace test_support
