#include "ledger.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "file_names.h"
#include "intermediate_path.h"
#include "ledger_format.h"
#include "ledger_texts.h"

namespace conversion {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case does not count: on Windows the two names would be one file.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

using Kind = Ledger::Opening::Kind;

// A ledger that this open made and then refused is not left behind: a refusal writes nothing.
class MadeLedgerGuard {
 public:
  MadeLedgerGuard(FileSystem& files, LedgerOpenResult& opened, const std::string& path)
      : files_(files), opened_(opened), path_(path) {}
  ~MadeLedgerGuard() {
    if (opened_.created && opened_.file) files_.discard_made_ledger(std::move(opened_.file), path_);
  }
  MadeLedgerGuard(const MadeLedgerGuard&) = delete;
  MadeLedgerGuard& operator=(const MadeLedgerGuard&) = delete;

 private:
  FileSystem& files_;
  LedgerOpenResult& opened_;
  const std::string& path_;
};

Ledger::Opening refused(Kind kind, std::string message) { return {kind, std::move(message), {}}; }

}  // namespace

std::uint64_t wall_clock_seconds() {
  if constexpr (sizeof(std::time_t) >= 8) {
    const std::time_t now = std::time(nullptr);
    return now > 0 ? static_cast<std::uint64_t>(now) : 0;
  } else {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  }
}

Ledger::Ledger(FileSystem& files, std::string path, Clock now, WallClock wall,
               std::chrono::steady_clock::duration flush_interval)
    : files_(files),
      path_(std::move(path)),
      now_(std::move(now)),
      wall_(std::move(wall)),
      flush_interval_(flush_interval) {}

// The handle is let go without a flush: what was written is the system's already.
Ledger::~Ledger() = default;

Ledger::Opening Ledger::open(const std::string& export_path) {
  file_.reset();
  failure_.clear();
  failed_before_posting_ = false;
  written_ = 0;
  unflushed_ = false;
  const std::string export_name = usable_file_name(export_path);
  const std::string intermediate =
      usable_file_name(intermediate_path(export_path, files_.path_syntax()));
  // By name before the open, which would make a file that is not there.
  if (same_name(path_, export_name))
    return refused(Kind::run_file, ledger_texts::is_the_export(path_));
  if (same_name(path_, intermediate)) {
    return refused(Kind::run_file, ledger_texts::is_the_intermediate_file(path_));
  }

  LedgerOpenResult opened = files_.open_ledger(path_);
  const MadeLedgerGuard guard(files_, opened, path_);
  if (opened.in_use) return refused(Kind::in_use, ledger_texts::in_use(path_));
  if (opened.held_elsewhere) {
    return refused(Kind::in_use,
                   ledger_texts::held_elsewhere(path_, files_.error_text(opened.error)));
  }
  if (!opened.file) {
    return refused(Kind::unwritable,
                   ledger_texts::unwritable(path_, files_.error_text(opened.error)));
  }
  // By identity after it: another name of the same file. Nothing has been written.
  if (files_.is_same_file(*opened.file, export_name)) {
    return refused(Kind::run_file, ledger_texts::is_the_export(path_));
  }
  if (files_.is_same_file(*opened.file, intermediate)) {
    return refused(Kind::run_file, ledger_texts::is_the_intermediate_file(path_));
  }

  const LedgerContents::Loaded loaded = contents_.load(*opened.file, opened.size);
  if (loaded.read_error != 0) {
    return refused(Kind::unreadable,
                   ledger_texts::unreadable(path_, files_.error_text(loaded.read_error)));
  }
  if (!loaded.ok) {
    return refused(Kind::damaged, ledger_texts::damaged(path_, loaded.bad_line, loaded.problem));
  }

  // A file whose head was never whole is taken over only as a killed run of this program
  // leaves it: empty, or the start of the head and NULs within its first chunk. Anything
  // else (a file of NULs of any size, a few bytes of text) is some other file of the user's.
  if (!opened.created && loaded.valid_size < ledger_format::kHead.size() && opened.size > 0 &&
      (!loaded.nuls_after_head || opened.size > LedgerHandle::kChunk)) {
    return refused(Kind::damaged, ledger_texts::damaged(path_, 0, ledger_texts::not_a_ledger()));
  }
  Opening ready{Kind::ready, {}, {}};
  LedgerHandle& file = *opened.file;
  if (loaded.valid_size < ledger_format::kHead.size()) {
    // New, or its making was cut short: the head, whole and on the disk before any entry.
    OsError error = loaded.torn_tail ? file.truncate(0) : 0;
    if (error == 0) {
      const IoResult put = file.write(ledger_format::kHead);
      error = put.error;
      if (error == 0 && put.count != ledger_format::kHead.size()) {
        return refused(Kind::unwritable,
                       ledger_texts::unwritable(path_, ledger_texts::written_in_part()));
      }
    }
    if (error == 0) error = file.flush();
    if (error != 0) {
      return refused(Kind::unwritable, ledger_texts::unwritable(path_, files_.error_text(error)));
    }
  } else if (loaded.valid_size != opened.size) {
    // What follows the last good entry is cut away before anything is appended: NULs that a
    // killed program left (not worth a word), or what was written last, not whole.
    if (const OsError error = file.truncate(loaded.valid_size); error != 0) {
      return refused(Kind::unwritable, ledger_texts::unwritable(path_, files_.error_text(error)));
    }
  }
  if (loaded.dropped > 0) {
    ready.note = ledger_texts::entries_dropped(
        path_, {loaded.dropped, loaded.places, loaded.dropped_places, loaded.hole});
  }
  // The first entry's room, before the session: a full disk refuses the run here.
  if (const OsError error = file.reserve(ledger_format::kEntrySize); error != 0) {
    return refused(Kind::unwritable, ledger_texts::unwritable(path_, files_.error_text(error)));
  }
  file_ = std::move(opened.file);
  flushed_at_ = now_();
  return ready;
}

bool Ledger::make_room() {
  if (failed()) return false;
  if (!file_) return true;  // record() says it is not open
  if (const OsError error = file_->reserve(ledger_format::kEntrySize); error != 0) {
    fail(error);
    failed_before_posting_ = true;
    return false;
  }
  return true;
}

bool Ledger::record(const Fingerprint& fingerprint) {
  if (failed()) return false;
  if (!file_) {
    failure_ = ledger_texts::not_open();
    return false;
  }
  ledger_format::EntryLine line;
  ledger_format::make_entry(fingerprint, wall_(), line);
  const IoResult put = file_->write(line);
  if (put.error != 0 || put.count != line.size()) {
    fail(put.error);
    return false;
  }
  ++written_;
  unflushed_ = true;
  if (now_() - flushed_at_ >= flush_interval_) return flush();
  return true;
}

bool Ledger::close() {
  if (!file_) return !failed();
  bool ok = !failed() && (!unflushed_ || flush());
  const OsError error = file_->close();
  file_.reset();
  if (ok && error != 0) {
    fail(error);
    ok = false;
  }
  return ok;
}

bool Ledger::flush() {
  if (!file_) return !failed();
  const OsError error = file_->flush();
  flushed_at_ = now_();
  unflushed_ = false;
  if (error != 0) {
    fail(error);
    return false;
  }
  return true;
}

void Ledger::fail(OsError error) {
  failure_ = error != 0 ? ledger_texts::as_sentence(files_.error_text(error))
                        : ledger_texts::written_in_part();
}

}  // namespace conversion
