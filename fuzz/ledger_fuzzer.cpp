// Any bytes as a ledger, whole and in reads of a random size, against what the bytes that it
// took as good entries say when read back plainly, and what it left out.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ledger_contents.h"
#include "ledger_format.h"

namespace {

using conversion::Fingerprint;
using conversion::LedgerContents;
namespace format = conversion::ledger_format;

void check(bool condition) {
  if (!condition) std::abort();
}

class PieceSource : public conversion::ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  conversion::IoResult read(std::span<char> buffer) override {
    const std::size_t count = std::min({buffer.size(), piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, buffer.data());
    bytes_.remove_prefix(count);
    return {count, 0};
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

std::uint64_t hex_at(std::string_view line, std::size_t at) {
  return std::stoull(std::string(line.substr(at, 16)), nullptr, 16);
}

struct Held {
  std::uint64_t count = 0;
  std::uint64_t latest = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto piece = provider.ConsumeIntegralInRange<std::size_t>(1, 200);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  LedgerContents whole;
  const LedgerContents::Loaded loaded = whole.load(bytes);
  LedgerContents streamed;
  PieceSource source(bytes, piece);
  const LedgerContents::Loaded in_pieces = streamed.load(source);
  check(in_pieces.ok == loaded.ok && in_pieces.torn_tail == loaded.torn_tail &&
        in_pieces.bad_line == loaded.bad_line && in_pieces.problem == loaded.problem &&
        in_pieces.read_error == 0 && loaded.read_error == 0);
  check(streamed.recorded() == whole.recorded());

  if (!loaded.ok) {
    check(!loaded.problem.empty());
    check(whole.recorded() == 0 && whole.memory_bytes() == 0);
    check(loaded.valid_size <= bytes.size());
    return 0;
  }
  check(loaded.problem.empty() && loaded.bad_line == 0);
  check(in_pieces.valid_size == loaded.valid_size);
  check(loaded.valid_size <= bytes.size());
  if (loaded.valid_size == 0) {
    // Nothing at all, or a head cut short: the start of the head, then NULs or the end.
    const std::string_view written = std::string_view(bytes).substr(0, bytes.find('\0'));
    check(written.size() < format::kHead.size() && format::kHead.starts_with(written));
    check(format::is_unused(std::string_view(bytes).substr(written.size())));
    check(loaded.torn_tail == !bytes.empty() && whole.recorded() == 0);
    return 0;
  }
  check(std::string_view(bytes).starts_with(format::kHead));
  const std::size_t entries_size = loaded.valid_size - format::kHead.size();
  check(entries_size % format::kEntrySize == 0);
  // After the last good entry: nothing, or NULs alone (unused, not said), or what was written
  // last, not whole (said). No whole entry is ever lost: none stands after it.
  const std::string_view rest = std::string_view(bytes).substr(loaded.valid_size);
  check(loaded.torn_tail == !format::is_unused(rest));
  for (std::size_t at = 0; at < rest.size(); at += format::kEntrySize) {
    format::Entry ignored;
    check(format::check_entry(rest.substr(at, format::kEntrySize), ignored).fault !=
          format::LineCheck::Fault::none);
  }
  if (rest.find('\0') == std::string_view::npos) check(rest.size() <= format::kEntrySize);

  // Before it, every line is an entry that make_entry writes, byte for byte, or one lost in
  // part (a hole), which is dropped and told; the contents count each entry.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Held> model;
  std::uint64_t kept = 0;
  std::uint64_t holed = 0;
  for (std::size_t at = format::kHead.size(); at < loaded.valid_size; at += format::kEntrySize) {
    const std::string_view line = std::string_view(bytes).substr(at, format::kEntrySize);
    if (format::is_lost_entry(line) || format::is_unused(line)) {
      ++holed;
      continue;
    }
    const Fingerprint fingerprint{hex_at(line, 16), hex_at(line, 0)};
    const std::uint64_t seconds = std::stoull(std::string(line.substr(format::kTimeAt, 10)));
    format::EntryLine made;
    format::make_entry(fingerprint, seconds, made);
    check(std::string_view(made.data(), made.size()) == line);
    Held& held = model[{fingerprint.high, fingerprint.low}];
    ++held.count;
    held.latest = std::max(held.latest, seconds);
    ++kept;
  }
  check(loaded.hole == (holed > 0));
  check(loaded.dropped >= holed && (loaded.dropped > 0) == (holed > 0 || loaded.torn_tail));
  check(whole.recorded() == kept);
  // Taken at once from the file's size, of which unused NULs may be a part.
  const std::uint64_t entries_by_size = (bytes.size() - format::kHead.size()) / format::kEntrySize;
  check(whole.memory_bytes() <=
        24 * std::max<std::uint64_t>(whole.recorded() + 1, entries_by_size));
  std::uint64_t taken = 0;
  for (const auto& [key, held] : model) {
    const Fingerprint fingerprint{key.second, key.first};
    std::uint64_t when = 0;
    for (std::uint64_t i = 0; i < held.count; ++i) {
      check(whole.take(fingerprint, when));
      check(when == held.latest);
      ++taken;
    }
    check(!whole.take(fingerprint, when));
  }
  check(taken == whole.recorded());
  // What the bytes never held is never taken.
  std::uint64_t when = 0;
  check(!whole.take(Fingerprint{0x0123456789abcdefULL, 0xfedcba9876543210ULL}, when) ||
        model.count({0xfedcba9876543210ULL, 0x0123456789abcdefULL}) > 0);
  return 0;
}
