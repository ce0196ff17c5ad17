#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_source.h"

namespace cli {

// The few file operations the progress file needs beyond the conversion's own.
class ProgressStore {
 public:
  struct Stamp {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;  // the system's file time
    conversion::OsError error = 0;
  };
  struct Contents {
    bool exists = false;
    std::string bytes;
    conversion::OsError error = 0;  // other than a missing file
  };
  // An open progress file: its entries are rewritten in place.
  class Writer {
   public:
    virtual ~Writer() = default;
    virtual conversion::OsError write_at(std::uint64_t offset, std::string_view bytes) = 0;
    // Until this returns, the writes may still be only in the system's memory.
    virtual conversion::OsError flush() = 0;
  };
  struct Opened {
    std::unique_ptr<Writer> writer;  // null on failure
    conversion::OsError error = 0;
  };

  virtual ~ProgressStore() = default;

  virtual Stamp stamp(const std::string& path) = 0;
  virtual Contents read(const std::string& path) = 0;
  // A new file of these bytes, written whole beside `path` and flushed before it takes the
  // name, so that it never exists in part; then open for writing.
  virtual Opened create(const std::string& path, std::string_view bytes) = 0;
  // An existing file, for writing.
  virtual Opened open(const std::string& path) = 0;
};

}  // namespace cli
