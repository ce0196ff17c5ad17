/*
 * Tells the end-to-end tests where things are: build-time paths put through windows_path, and a
 * work folder per test under A5_E2E_WORK.
 */
#include "e2e_paths.h"

#include <filesystem>

namespace e2e {

std::string converter_path() { return windows_path(A5_CONVERT_EXE); }
std::string sample_export_path() { return windows_path(A5_SAMPLE_EXPORT); }
std::string screenshot_path() { return windows_path(A5_SCREENSHOT); }

std::string fresh_work_folder(const std::string& test_name) {
  return test_support::fresh_work_folder(A5_E2E_WORK, test_name);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace e2e
