#pragma once

#include <string>

namespace preview {

struct InputFile {
  std::string bytes;
  std::string error;  // why the file could not be read; empty when it was
};

// The whole file, read only: nothing is written next to it.
InputFile read_input_file(const std::string& name);

}  // namespace preview
