#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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

// Bytes held in memory, handed out in reads as large as the caller asks for.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view data) : data_(data) {}

  IoResult read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), data_.size());
    std::copy_n(data_.data(), count, buffer.data());
    data_.remove_prefix(count);
    return {count, 0};
  }

 private:
  std::string_view data_;
};

}  // namespace conversion
