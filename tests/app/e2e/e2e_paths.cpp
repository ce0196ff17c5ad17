#include "e2e_paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

std::string windows_path(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path.starts_with("\\") ? "Z:" + path : path;
}

std::string converter_path() { return windows_path(A5_CONVERT_EXE); }
std::string sample_export_path() { return windows_path(A5_SAMPLE_EXPORT); }
std::string screenshot_path() { return windows_path(A5_SCREENSHOT); }

std::string fresh_work_folder(const std::string& test_name) {
  const std::filesystem::path folder = std::filesystem::path(windows_path(A5_E2E_WORK)) / test_name;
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

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace e2e
