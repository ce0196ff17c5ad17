#include "ledger_contents.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "ledger_format.h"
#include "ledger_texts.h"

namespace conversion {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

using ledger_format::kEntrySize;
using ledger_format::kHead;
using ledger_format::kHeadName;

}  // namespace

// Takes a ledger's bytes as they come, in pieces of any size, and keeps no more of them than
// one entry: a line left unfinished at the end of a piece.
class LedgerContents::Reader {
 public:
  Reader(LedgerContents& contents, std::uint64_t expected_size)
      : contents_(contents), expected_size_(expected_size) {
    contents_.held_ = std::vector<Held>();  // not `= {}`, which keeps the memory
    contents_.recorded_ = 0;
  }

  // False once the outcome is known without the rest: something before the end is wrong.
  bool feed(std::string_view bytes) {
    while (!bytes.empty() && !decided_) {
      if (in_head_) {
        take_head(bytes);
        continue;
      }
      // A line that is not a good entry has bytes after it: it is not the last line.
      if (bad_) return fail(line_, ledger_texts::line_fault(*bad_));
      if (carried_ == 0 && bytes.size() >= kEntrySize) {
        take_line(bytes.substr(0, kEntrySize));
        bytes.remove_prefix(kEntrySize);
        continue;
      }
      const std::size_t count = std::min(kEntrySize - carried_, bytes.size());
      std::copy_n(bytes.data(), count, carry_.data() + carried_);
      carried_ += count;
      bytes.remove_prefix(count);
      if (carried_ == kEntrySize) {
        carried_ = 0;
        take_line(std::string_view(carry_.data(), kEntrySize));
      }
    }
    return !decided_;
  }

  // At the end of the bytes.
  Loaded finish() {
    if (decided_) return outcome_;
    if (in_head_) {
      if (!head_is_good()) return outcome_;
      // What there is matches the head so far: the ledger's making was cut short.
      outcome_.ok = true;
      outcome_.torn_tail = carried_ > 0;
      outcome_.valid_size = 0;
      return outcome_;
    }
    if (bad_) {
      if (!bad_is_torn_) return outcome_ = failure(line_, ledger_texts::line_fault(*bad_));
      outcome_.torn_tail = true;
    } else if (carried_ > 0) {
      const std::string_view rest(carry_.data(), carried_);
      if (!ledger_format::is_torn_entry(rest)) {
        ledger_format::Entry ignored;
        return outcome_ = failure(
                   line_ + 1, ledger_texts::line_fault(ledger_format::check_entry(rest, ignored)));
      }
      outcome_.torn_tail = true;
    }
    contents_.finish_loading();
    outcome_.ok = true;
    outcome_.valid_size = valid_size_;
    return outcome_;
  }

  Loaded read_failed(OsError error) {
    Loaded failed = failure(0, {});
    failed.read_error = error;
    return failed;
  }

 private:
  // The head is judged once it is whole (or the bytes end), so that the problem told is the
  // same whatever the pieces the bytes came in.
  void take_head(std::string_view& bytes) {
    const std::size_t count = std::min(kHead.size() - carried_, bytes.size());
    std::copy_n(bytes.data(), count, carry_.data() + carried_);
    carried_ += count;
    bytes.remove_prefix(count);
    if (carried_ < kHead.size() || !head_is_good()) return;
    in_head_ = false;
    carried_ = 0;
    valid_size_ = kHead.size();
    // A ledger held by one writer is as large as it was when opened: its entries are known.
    if (expected_size_ > kHead.size()) {
      const std::uint64_t entries = (expected_size_ - kHead.size()) / kEntrySize;
      contents_.held_.reserve(
          static_cast<std::size_t>(std::min<std::uint64_t>(entries, contents_.held_.max_size())));
    }
  }

  // Whether what is held of the head so far is the head (or its start); fails when not.
  bool head_is_good() {
    const std::string_view got(carry_.data(), carried_);
    if (got == kHead.substr(0, carried_)) return true;
    // The same name with another number: a ledger, of a version this program does not know.
    if (got.starts_with(kHeadName)) {
      const std::string_view rest = got.substr(kHeadName.size());
      const std::string_view number = rest.substr(0, rest.find_first_not_of("0123456789"));
      const std::string_view after = rest.substr(number.size());
      if (!number.empty() && std::string_view("\r\n").starts_with(after)) {
        return fail(0, ledger_texts::other_version(number));
      }
    }
    return fail(0, ledger_texts::not_a_ledger());
  }

  void take_line(std::string_view line) {
    ++line_;
    ledger_format::Entry entry;
    const ledger_format::LineCheck check = ledger_format::check_entry(line, entry);
    if (check.fault != ledger_format::LineCheck::Fault::none) {
      bad_ = check;
      bad_is_torn_ = ledger_format::is_torn_entry(line);
      return;
    }
    std::vector<Held>& held = contents_.held_;
    if (held.size() == held.capacity()) {
      // Half as much again, not twice: the ledger was not as large as expected, or not known.
      held.reserve(held.capacity() + held.capacity() / 2 + 256);
    }
    const std::uint64_t latest =
        std::min<std::uint64_t>(entry.seconds, std::numeric_limits<std::uint32_t>::max());
    held.push_back({entry.fingerprint, 1, static_cast<std::uint32_t>(latest)});
    ++contents_.recorded_;
    valid_size_ += kEntrySize;
  }

  Loaded failure(std::uint64_t line, std::string problem) {
    contents_.held_ = std::vector<Held>();  // not `= {}`, which keeps the memory
    contents_.recorded_ = 0;
    Loaded failed;
    failed.ok = false;
    failed.bad_line = line;
    failed.problem = std::move(problem);
    failed.valid_size = valid_size_;
    return failed;
  }

  bool fail(std::uint64_t line, std::string problem) {
    outcome_ = failure(line, std::move(problem));
    decided_ = true;
    return false;
  }

  LedgerContents& contents_;
  std::uint64_t expected_size_;
  bool in_head_ = true;
  std::array<char, kEntrySize> carry_{};
  std::size_t carried_ = 0;
  std::uint64_t valid_size_ = 0;
  std::uint64_t line_ = 1;                       // the last line taken whole; the head is line 1
  std::optional<ledger_format::LineCheck> bad_;  // the last line taken, when not a good entry
  bool bad_is_torn_ = false;
  bool decided_ = false;
  Loaded outcome_;
};

LedgerContents::Loaded LedgerContents::load(ByteSource& source, std::uint64_t expected_size) {
  Reader reader(*this, expected_size);
  std::vector<char> block(kBlockSize);
  for (;;) {
    const IoResult got = source.read(block);
    if (got.error != 0) return reader.read_failed(got.error);
    if (got.count == 0) break;
    if (!reader.feed(std::string_view(block.data(), got.count))) break;
  }
  return reader.finish();
}

LedgerContents::Loaded LedgerContents::load(std::string_view bytes) {
  Reader reader(*this, bytes.size());
  reader.feed(bytes);
  return reader.finish();
}

void LedgerContents::finish_loading() {
  static_assert(sizeof(Held) == 24);
  std::sort(held_.begin(), held_.end(),
            [](const Held& a, const Held& b) { return a.fingerprint < b.fingerprint; });
  // Identical appointments become one, counted.
  std::size_t kept = 0;
  for (const Held& next : held_) {
    if (kept > 0 && held_[kept - 1].fingerprint == next.fingerprint) {
      Held& same = held_[kept - 1];
      same.count = next.count > std::numeric_limits<std::uint32_t>::max() - same.count
                       ? std::numeric_limits<std::uint32_t>::max()
                       : same.count + next.count;
      same.latest = std::max(same.latest, next.latest);
    } else {
      held_[kept++] = next;
    }
  }
  held_.resize(kept);
  // Given back only when little is kept, so that the copy fits in what the entries took.
  if (held_.size() <= held_.capacity() / 4) held_.shrink_to_fit();
}

bool LedgerContents::take(const Fingerprint& fingerprint, std::uint64_t& when) {
  const auto found = std::lower_bound(
      held_.begin(), held_.end(), fingerprint,
      [](const Held& held, const Fingerprint& wanted) { return held.fingerprint < wanted; });
  if (found == held_.end() || found->fingerprint != fingerprint || found->count == 0) {
    return false;
  }
  --found->count;
  when = found->latest;
  return true;
}

std::size_t LedgerContents::memory_bytes() const noexcept {
  return held_.capacity() * sizeof(Held);
}

}  // namespace conversion
