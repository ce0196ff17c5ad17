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
//
// Entries have one length, so a line is found by its number alone, whatever stands before it.
// An entry is written only after its posting ended, so a whole entry can never cause a double
// posting: every one is kept, wherever it stands. A line with NULs where an entry's bytes
// should be is one that a power cut (a lost page) or a kill (the unused rest of a chunk) left
// not whole: it is dropped, and said, unless it is NULs alone with nothing but NULs after it.
class LedgerContents::Reader {
 public:
  Reader(LedgerContents& contents, std::uint64_t expected_size)
      : contents_(contents), expected_size_(expected_size) {
    contents_.held_ = std::vector<Held>();  // not `= {}`, which keeps the memory
    contents_.recorded_ = 0;
  }

  // False once the outcome is known without the rest.
  bool feed(std::string_view bytes) {
    while (!bytes.empty() && !decided_) {
      switch (stage_) {
        case Stage::head:
          take_head(bytes);
          break;
        case Stage::entries:
          take_entries(bytes);
          break;
        case Stage::head_unwritten:
          // Anything but NULs after a head that was never whole: this is no ledger.
          if (!ledger_format::is_unused(bytes)) fail(0, ledger_texts::not_a_ledger());
          bytes = {};
          break;
      }
    }
    return !decided_;
  }

  // At the end of the bytes.
  Loaded finish() {
    if (decided_) return outcome_;
    switch (stage_) {
      case Stage::head:
        if (carried_ == 0) return settle();  // an empty file: made, nothing written yet
        judge_head();
        if (decided_) return outcome_;
        // What there is matches the head so far (or is NULs): the ledger's making was cut short.
        return written_anew();
      case Stage::head_unwritten:
        outcome_.nuls_after_head = true;
        return written_anew();
      case Stage::entries:
        break;
    }
    // The last line, perhaps not whole: what a writing cut short leaves, or NULs.
    const std::string_view rest(carry_.data(), carried_);
    if (bad_) {
      // A whole entry that fails its checksum is the last one written if the data ends there.
      if (!bad_is_torn_ || !(rest.empty() || ledger_format::is_unused(rest) ||
                             ledger_format::is_lost_entry(rest))) {
        return outcome_ = failure(bad_line_, ledger_texts::line_fault(*bad_));
      }
      lose(bad_line_, true);
    }
    if (!rest.empty() && !ledger_format::is_unused(rest)) {
      if (!ledger_format::is_lost_entry(rest) && !ledger_format::is_torn_entry(rest)) {
        ledger_format::Entry ignored;
        return outcome_ = failure(
                   line_ + 1, ledger_texts::line_fault(ledger_format::check_entry(rest, ignored)));
      }
      lose(line_ + 1, true);
    }
    // What is lost at the end, up to its last line with anything written: NULs after it are
    // the unused rest of a chunk.
    if (lost_written_ != 0) {
      outcome_.torn_tail = true;
      drop(lost_from_, lost_written_);
    }
    return settle();
  }

  Loaded read_failed(OsError error) {
    Loaded failed = failure(0, {});
    failed.read_error = error;
    return failed;
  }

 private:
  enum class Stage {
    head,
    entries,
    head_unwritten,  // the head was never whole: only NULs may follow
  };

  // The head is judged once it is whole (or the bytes end), so that the problem told is the
  // same whatever the pieces the bytes came in.
  void take_head(std::string_view& bytes) {
    const std::size_t count = std::min(kHead.size() - carried_, bytes.size());
    std::copy_n(bytes.data(), count, carry_.data() + carried_);
    carried_ += count;
    bytes.remove_prefix(count);
    if (carried_ == kHead.size()) judge_head();
  }

  void judge_head() {
    const std::string_view got(carry_.data(), carried_);
    const std::size_t nul = got.find('\0');
    if (nul != std::string_view::npos && kHead.starts_with(got.substr(0, nul)) &&
        ledger_format::is_unused(got.substr(nul))) {
      // The file was made and grown, and the program killed (or the power cut) before its head
      // was whole: made anew, if nothing but NULs follows.
      stage_ = Stage::head_unwritten;
      carried_ = 0;
      return;
    }
    if (got == kHead) {
      stage_ = Stage::entries;
      carried_ = 0;
      valid_size_ = kHead.size();
      // A ledger held by one writer is as large as it was when opened: its entries are known
      // (give or take the NULs of a chunk that a killed program left).
      if (expected_size_ > kHead.size()) {
        const std::uint64_t entries = (expected_size_ - kHead.size()) / kEntrySize;
        contents_.held_.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(entries, contents_.held_.max_size())));
      }
      return;
    }
    if (got.size() < kHead.size() && kHead.starts_with(got)) return;  // the bytes ended here
    // The same name with another number: a ledger, of a version this program does not know.
    if (got.starts_with(kHeadName)) {
      const std::string_view rest = got.substr(kHeadName.size());
      const std::string_view number = rest.substr(0, rest.find_first_not_of("0123456789"));
      const std::string_view after = rest.substr(number.size());
      if (!number.empty() && std::string_view("\r\n").starts_with(after)) {
        fail(0, ledger_texts::other_version(number));
        return;
      }
    }
    fail(0, ledger_texts::not_a_ledger());
  }

  void take_entries(std::string_view& bytes) {
    if (carried_ == 0 && bytes.size() >= kEntrySize) {
      take_line(bytes.substr(0, kEntrySize));
      bytes.remove_prefix(kEntrySize);
      return;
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

  void take_line(std::string_view line) {
    ++line_;
    if (ledger_format::is_lost_entry(line) || ledger_format::is_unused(line)) {
      // A whole entry that fails its checksum, before NULs: the last one written, torn, if
      // no whole entry follows.
      if (bad_ && !bad_is_torn_) {
        fail(bad_line_, ledger_texts::line_fault(*bad_));
        return;
      }
      if (bad_) {
        lose(bad_line_, true);
        lost_bad_ = bad_;
        lost_bad_line_ = bad_line_;
        bad_.reset();
      }
      lose(line_, !ledger_format::is_unused(line));
      return;
    }
    // A line that is not a good entry has bytes after it: it is not the last line.
    if (bad_) {
      fail(bad_line_, ledger_texts::line_fault(*bad_));
      return;
    }
    ledger_format::Entry entry;
    const ledger_format::LineCheck check = ledger_format::check_entry(line, entry);
    if (check.fault != ledger_format::LineCheck::Fault::none) {
      bad_ = check;
      bad_line_ = line_;
      bad_is_torn_ = ledger_format::is_torn_entry(line);
      return;
    }
    if (lost_from_ != 0) {
      // A torn entry is the last one written: one in the middle is damage, not a lost page.
      if (lost_bad_) {
        fail(lost_bad_line_, ledger_texts::line_fault(*lost_bad_));
        return;
      }
      outcome_.hole = true;
      drop(lost_from_, line_ - 1);
    }
    std::vector<Held>& held = contents_.held_;
    if (held.size() == held.capacity()) {
      // Half as much again, not twice: the ledger was not as large as expected, or not known.
      held.reserve(held.capacity() + held.capacity() / 2 + 256);
    }
    Held& cell = held.emplace_back();
    cell.fingerprint = entry.fingerprint;
    cell.set(1, std::min(entry.seconds, ledger_format::kLatestTime));
    ++contents_.recorded_;
    valid_size_ = kHead.size() + (line_ - 1) * kEntrySize;
  }

  // Line `line` is not whole; `written` when it holds anything but NULs.
  void lose(std::uint64_t line, bool written) {
    if (lost_from_ == 0) lost_from_ = line;
    if (written) lost_written_ = line;
  }

  // Lines `from` to `to` are dropped.
  void drop(std::uint64_t from, std::uint64_t to) {
    outcome_.dropped += to - from + 1;
    ++outcome_.dropped_places;
    if (outcome_.places.size() < Loaded::kMostPlaces) outcome_.places.emplace_back(from, to);
    lost_from_ = 0;
    lost_written_ = 0;
    lost_bad_.reset();
  }

  // A ledger: its entries up to valid_size_, and what was dropped.
  Loaded settle() {
    contents_.finish_loading();
    outcome_.ok = true;
    outcome_.valid_size = valid_size_;
    decided_ = true;
    return outcome_;
  }

  // A ledger whose head was never whole: written anew.
  Loaded written_anew() {
    outcome_.ok = true;
    outcome_.torn_tail = true;
    outcome_.valid_size = 0;
    decided_ = true;
    return outcome_;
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

  void fail(std::uint64_t line, std::string problem) {
    outcome_ = failure(line, std::move(problem));
    decided_ = true;
  }

  LedgerContents& contents_;
  std::uint64_t expected_size_;
  Stage stage_ = Stage::head;
  std::array<char, kEntrySize> carry_{};
  std::size_t carried_ = 0;
  std::uint64_t valid_size_ = 0;
  std::uint64_t line_ = 1;  // the last line taken whole; the head is line 1
  // The last line taken, when it is not a good entry and not lost: damage, unless it is the
  // last one written and torn.
  std::optional<ledger_format::LineCheck> bad_;
  std::uint64_t bad_line_ = 0;
  bool bad_is_torn_ = false;
  // The lines not whole since the last good entry: the first, the last with anything written
  // (0: none yet), and a torn entry among them.
  std::uint64_t lost_from_ = 0;
  std::uint64_t lost_written_ = 0;
  std::optional<ledger_format::LineCheck> lost_bad_;
  std::uint64_t lost_bad_line_ = 0;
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
      same.set(same.count() + next.count(), std::max(same.latest(), next.latest()));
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
  if (found == held_.end() || found->fingerprint != fingerprint || found->count() == 0) {
    return false;
  }
  when = found->latest();
  found->set(found->count() - 1, when);
  return true;
}

std::size_t LedgerContents::memory_bytes() const noexcept {
  return held_.capacity() * sizeof(Held);
}

}  // namespace conversion
