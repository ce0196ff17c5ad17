#pragma once

#include <cstdint>
#include <string>

namespace e2e {

// What a made-up export holds, and what the server is to receive from it.
struct MadeExport {
  std::uint64_t bytes = 0;
  std::uint64_t appointments = 0;
  // UTF-16 units of the text properties put on the appointments (subject, the two dates, the
  // body where there is one), as the stand-in's tally counts them.
  std::uint64_t characters = 0;
};

// A realistic export of at least `size` bytes from the seeded generator, and what the preview
// predicts a conversion of it posts.
MadeExport make_export(const std::string& path, std::uint64_t size, std::uint64_t seed);

// A header line and one appointment whose text is `text_size` bytes with no line break: the
// whole export is one long line after the header.
MadeExport make_one_line_export(const std::string& path, std::uint64_t text_size);

// FNV-1a of a file's bytes, to tell that a large file is unchanged.
std::uint64_t file_digest(const std::string& path);

}  // namespace e2e
