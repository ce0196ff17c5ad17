#include "preview_ledger.h"

#include <cerrno>
#include <span>

#include "ledger_place.h"

namespace preview {

namespace {

// A name that leads nowhere: the file, or the folder it would stand in, is not there.
bool is_missing(conversion::OsError error) {
#ifdef _WIN32
  constexpr conversion::OsError kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
  constexpr conversion::OsError kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
  return error == kFileNotFound || error == kPathNotFound;
#else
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
  return {conversion::ledger_path(files, named), !named.empty()};
}

LedgerReading read_ledger(conversion::FileSystem& files, const std::string& path,
                          conversion::LedgerContents& contents) {
  LedgerReading reading;
  const conversion::OpenResult opened = files.open_export(path);
  if (!opened.file) {
    if (is_missing(opened.error)) {
      reading.kind = LedgerReading::Kind::missing;
    } else {
      reading.message = "The ledger cannot be opened for reading: " + files.error_text(opened.error);
    }
    return reading;
  }
  WatchedSource source(*opened.file);
  const conversion::LedgerContents::Loaded loaded = contents.load(source);
  opened.file->close();
  if (source.error() != 0) {
    // What was read before the failure says nothing of the rest.
    contents = conversion::LedgerContents();
    reading.message = "The ledger cannot be read: " + files.error_text(source.error());
    return reading;
  }
  if (!loaded.ok) {
    reading.kind = LedgerReading::Kind::damaged;
    reading.message = "This is not a ledger of converted appointments, or it is damaged";
    if (loaded.bad_line != 0) reading.message += " at line " + std::to_string(loaded.bad_line);
    reading.message += ": " + loaded.problem;
    return reading;
  }
  reading.kind = LedgerReading::Kind::loaded;
  if (loaded.torn_tail) {
    reading.warning = "the last entry of the ledger \"" + path +
                      "\" is cut short and is left out (a conversion may be writing it now, or "
                      "was cut off while it wrote it): its appointment shows as new";
  }
  return reading;
}

void LedgerMarking::record(const PreviewRecord& record) {
  marked_ = record;
  std::uint64_t when = 0;
  marked_.ledger = contents_.take(fingerprints_.of(record.record), when)
                       ? LedgerMark::converted_before
                       : LedgerMark::fresh;
  next_.record(marked_);
}

}  // namespace preview
