#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "file_system.h"

namespace conversion {

// The ledger's append, the same on both sides: copies `bytes` into the mapped view of the
// chunk at the logical end `end`, and has `map_chunk_at_end` (0 or the system's error) move the
// view to the next chunk whenever there is none or it is full. `view.get()` is the view's
// address, `view_at` where in the file it starts.
template <typename View, typename MapChunk>
IoResult append_through_view(std::span<const char> bytes, const View& view,
                             const std::uint64_t& view_at, std::uint64_t& end,
                             MapChunk map_chunk_at_end) {
  constexpr std::uint64_t chunk = LedgerHandle::kChunk;
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (view.get() == nullptr || end == view_at + chunk) {
      if (const OsError error = map_chunk_at_end(); error != 0) return {written, error};
    }
    const auto room = static_cast<std::size_t>(view_at + chunk - end);
    const std::size_t count = std::min(room, bytes.size() - written);
    std::memcpy(view.get() + (end - view_at), bytes.data() + written, count);
    written += count;
    end += count;
  }
  return {written, 0};
}

// Where the file must end for `bytes` more after `end`: the end of the chunk that holds them.
inline std::uint64_t chunk_end_for(std::uint64_t end, std::uint64_t bytes) {
  const std::uint64_t needed = end + bytes;
  return needed + (LedgerHandle::kChunk - needed % LedgerHandle::kChunk) % LedgerHandle::kChunk;
}

}  // namespace conversion
