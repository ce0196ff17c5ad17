#include "fold_copy.h"

#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "fold.h"

namespace conversion {

namespace {

// Folding drops bytes, so a block's folded bytes rarely fill whole pages. The writes are
// kept to whole pages of the file (the rest waits for the next block): a write that ends
// inside a page costs the system more than the fold itself.
constexpr std::size_t kPageSize = 4096;

}  // namespace

// Each block is folded where it was read: one buffer, which stays in the fastest cache.
void copy_folded(ExportFile& in, IntermediateOutFile& out, std::size_t block_size,
                 Utf8Check* check) {
  // The folded bytes held back from the last write, then the block read.
  std::vector<char> buffer(kPageSize + block_size);
  std::size_t held = 0;
  FoldState state;
  while (const std::size_t count = in.read(std::span<char>(buffer.data() + held, block_size))) {
    char* const block = buffer.data() + held;
    if (check != nullptr) check->add(std::string_view(block, count));
    const std::size_t ready = held + fold_line_breaks(std::string_view(block, count), block, state);
    const std::size_t whole_pages = ready - ready % kPageSize;
    if (whole_pages != 0) {
      out.write(std::span<const char>(buffer.data(), whole_pages));
      std::memcpy(buffer.data(), buffer.data() + whole_pages, ready - whole_pages);
    }
    held = ready - whole_pages;
  }
  if (held != 0) out.write(std::span<const char>(buffer.data(), held));
  if (check != nullptr) check->finish();
}

}  // namespace conversion
