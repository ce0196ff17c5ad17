#pragma once

#include <string>

namespace e2e {

// Where things are in the build: Unix paths, seen through Wine's drive Z:.
std::string converter_path();
// A Unix path as Wine's drive Z: shows it; a Windows path stays as it is.
std::string windows_path(std::string path);
std::string sample_export_path();
// A fresh, empty folder for one test, in the build tree.
std::string fresh_work_folder(const std::string& test_name);
// Where the screenshot goes.
std::string screenshot_path();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

}  // namespace e2e
