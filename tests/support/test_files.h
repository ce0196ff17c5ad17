#pragma once

#include <string>

namespace test_support {

// A Unix path of the build as Wine's drive Z: shows it; a Windows path stays as it is.
std::string windows_path(std::string path);
// A fresh, empty folder for one test: `test_name` inside `root` (a path of the build tree).
std::string fresh_work_folder(const std::string& root, const std::string& test_name);
// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace test_support
