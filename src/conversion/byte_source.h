#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace conversion {

// An errno or GetLastError() code; 0 means none.
using OsError = std::uint32_t;

struct IoResult {
  std::size_t count = 0;
  OsError error = 0;
};

// Bytes read in blocks: a file, or memory in tests and tools.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to buffer.size() bytes. count 0 with no error means the end of the data.
  virtual IoResult read(std::span<char> buffer) = 0;
};

}  // namespace conversion
