#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "byte_source.h"

namespace preview {

// The export file, opened for reading only (nothing is written next to it) and read in
// blocks as they are asked for.
class InputFile : public conversion::ByteSource {
 public:
  explicit InputFile(const std::string& name);

  // Why the file cannot be read; empty when it is open.
  const std::string& error() const { return error_; }
  conversion::IoResult read(std::span<char> buffer) override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string error_;
};

}  // namespace preview
