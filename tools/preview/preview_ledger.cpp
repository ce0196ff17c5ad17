/*
 * Picks the ledger, loads it and marks each previewed record by it. choose_ledger settles the
 * path, read_ledger fills a LedgerContents from that file and sorts the outcome into four kinds,
 * and LedgerMarking then sits between the preview and the next sink. The marker and the loaded
 * contents share state: marking a record uses up its entry, so contents serve one pass over an
 * export.
 */
#include "preview_ledger.h"

#include <cerrno>
#include <span>
#include <string_view>

#include "ledger_place.h"
#include "ledger_texts.h"

namespace preview {

namespace {

// A name that leads nowhere: the file, or the folder it would stand in, is not there.
bool is_missing(conversion::OsError error) {
#ifdef _WIN32
  constexpr conversion::OsError kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
  constexpr conversion::OsError kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
  return error == kFileNotFound || error == kPathNotFound;
#else
  // ENOENT covers both a missing file and a missing folder on the way to it.
  return error == ENOENT;
#endif
}

// Keeps the first failed read, whatever the reader makes of it.
class WatchedSource : public conversion::ByteSource {
 public:
  explicit WatchedSource(conversion::ByteSource& bytes) : bytes_(bytes) {}

  conversion::IoResult read(std::span<char> buffer) override {
    const conversion::IoResult got = bytes_.read(buffer);
    if (error_ == 0) error_ = got.error;
    return got;
  }
  conversion::OsError error() const { return error_; }

 private:
  conversion::ByteSource& bytes_;
  conversion::OsError error_ = 0;
};

}  // namespace

LedgerChoice choose_ledger(conversion::FileSystem& files, bool off, const std::string& option,
                           const std::string& variable) {
  if (off) return {};
  const std::string& named = option.empty() ? variable : option;
  // The flag goes by the name given, not by whether the file exists: a caller can then treat a
  // missing ledger that was asked for differently from a missing default one.
  return {conversion::ledger_path(files, named), !named.empty()};
}

LedgerReading read_ledger(conversion::FileSystem& files, const std::string& path,
                          conversion::LedgerContents& contents) {
  // What a conversion would do with a ledger it cannot use: it refuses it, and posts nothing.
  static constexpr std::string_view kNothingShown = "; nothing is shown";
  // The kind starts as unreadable, so the two returns for a failed open or read set only the
  // message.
  LedgerReading reading;
  const conversion::OpenResult opened = files.open_export(path);
  if (!opened.file) {
    if (is_missing(opened.error)) {
      reading.kind = LedgerReading::Kind::missing;
    } else {
      reading.message = "the ledger cannot be opened for reading: " +
                        files.error_text(opened.error) + std::string(kNothingShown);
    }
    return reading;
  }
  WatchedSource source(*opened.file);
  const conversion::LedgerContents::Loaded loaded = contents.load(source);
  opened.file->close();
  // This comes before loaded.ok, so that a read failure is reported as such and not as damage,
  // whatever load made of the bytes it got.
  if (source.error() != 0) {
    // What was read before the failure says nothing of the rest.
    contents = conversion::LedgerContents();
    reading.message = "the ledger cannot be read: " + files.error_text(source.error()) +
                      std::string(kNothingShown);
    return reading;
  }
  if (!loaded.ok) {
    reading.kind = LedgerReading::Kind::damaged;
    reading.message = loaded.bad_line == 0
                          ? "not a ledger of converted appointments: "
                          : "the ledger is damaged at line " + std::to_string(loaded.bad_line) + ": ";
    reading.message += loaded.problem + "; a conversion would refuse it too, so nothing is shown";
    return reading;
  }
  reading.kind = LedgerReading::Kind::loaded;
  if (loaded.dropped > 0) {
    const conversion::ledger_texts::DroppedEntries dropped{loaded.dropped, loaded.places,
                                                           loaded.dropped_places, loaded.hole};
    const std::string where = " (" + conversion::ledger_texts::dropped_places(dropped) + ")";
    reading.warning =
        loaded.hole
            ? "the ledger \"" + path + "\" has lost part of its data: entries" + where +
                  " are not whole and are left out, and their appointments show as new; every "
                  "whole entry is read"
            : "the last entry or entries of the ledger \"" + path + "\"" + where +
                  " are cut short, as when the computer is switched off during a conversion (or "
                  "a conversion is writing it now): they are left out, and their appointments "
                  "show as new";
  }
  return reading;
}

void LedgerMarking::record(const PreviewRecord& record) {
  // The copy is needed because the mark is added to a const record. The next record overwrites it,
  // so a sink that wants to keep it must copy it.
  marked_ = record;
  std::uint64_t when = 0;
  // A second call for the same record would take a second entry, so each record must come through
  // here once.
  marked_.ledger = contents_.take(fingerprints_.of(record.record), when)
                       ? LedgerMark::converted_before
                       : LedgerMark::fresh;
  next_.record(marked_);
}

}  // namespace preview
