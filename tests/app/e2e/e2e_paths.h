#pragma once

#include <string>

#include "test_files.h"

namespace e2e {

using test_support::read_file;
using test_support::windows_path;
using test_support::write_file;

// Where things are in the build: Unix paths, seen through Wine's drive Z:.
std::string converter_path();
std::string sample_export_path();
// A fresh, empty folder for one test, in the build tree.
std::string fresh_work_folder(const std::string& test_name);
// Where the screenshot goes.
std::string screenshot_path();

bool file_exists(const std::string& path);

}  // namespace e2e
