/*
 * Keeps the count of posted appointments on disk, so that a later run over the same unchanged
 * export goes on where the last one ended. identify_export() fingerprints the export; begin()
 * checks it against the progress file and makes the file, takes it up or refuses. begin() must
 * come first, since it sets the writer, head size and last entry that record(), finish() and
 * close() work from. After a failed write or flush those three do nothing but return false.
 */
#include "progress_keeper.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "full_stop.h"
#include "run_files.h"

namespace cli {
namespace {

// Windows compares file names without regard to case.
bool same_path(const std::string& a, const std::string& b) {
  // The four-iterator form compares lengths too, so a path never equals a longer one that begins
  // with it. std::tolower needs the cast, as negative values other than EOF are undefined for it.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string counted(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " appointment" : " appointments");
}

}  // namespace

std::optional<ExportIdentity> identify_export(const std::string& path,
                                              conversion::FileSystem& files, ProgressStore& store,
                                              conversion::OsError& error) {
  const ProgressStore::Stamp stamp = store.stamp(path);
  error = stamp.error;
  if (error != 0) return std::nullopt;
  conversion::OpenResult opened = files.open_export(path);
  error = opened.error;
  if (!opened.file) return std::nullopt;
  // The size is counted from the bytes read below, not taken from the stamp, so that size and hash
  // describe the same bytes.
  ExportIdentity identity{path, 0, stamp.last_write, 0};
  ByteHash hash;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const conversion::IoResult read = opened.file->read(buffer);
    if (read.error != 0) {
      error = read.error;
      return std::nullopt;
    }
    if (read.count == 0) break;
    hash.add({buffer.data(), read.count});
    identity.size += read.count;
  }
  identity.hash = hash.value();
  return identity;
}

ProgressKeeper::ProgressKeeper(ProgressStore& store, std::string path,
                               conversion::FileSystem& files, Clock now,
                               std::chrono::steady_clock::duration flush_interval)
    : store_(store),
      path_(std::move(path)),
      files_(files),
      now_(std::move(now)),
      flush_interval_(flush_interval) {}

ProgressKeeper::Start ProgressKeeper::refuse(const std::string& why) const {
  return {Start::Kind::refused, 0,
          "The progress file " + quoted(path_) + " " + why + " Nothing was posted."};
}

// The run reads the export and rewrites its intermediate file beside it: a progress file in
// either place would spoil the one or be spoilt by the other. An existing file is compared
// by identity, whatever name it goes by; one still to be made only by its name.
std::string ProgressKeeper::run_file_taken(const std::string& export_path) {
  const std::string intermediate = conversion::usable_file_name(
      conversion::intermediate_path(export_path, files_.path_syntax()));
  // An open that fails leaves `file` null and is treated as a file still to be made, so only the
  // names are compared then.
  const conversion::OpenResult progress = files_.open_export(path_);
  if (progress.file && files_.is_same_file(*progress.file, export_path)) {
    return "is the export file itself.";
  }
  if (progress.file ? files_.is_same_file(*progress.file, intermediate)
                    : same_path(path_, intermediate)) {
    return "is the intermediate file that the run writes beside the export.";
  }
  return {};
}

ProgressKeeper::Start ProgressKeeper::begin(const ExportIdentity& identity, std::uint64_t skip) {
  if (const std::string taken = run_file_taken(identity.path); !taken.empty()) {
    return refuse(taken);
  }
  const ProgressStore::Contents contents = store_.read(path_);
  if (contents.error != 0) {
    return refuse("cannot be read: " + app::with_full_stop(files_.error_text(contents.error)));
  }
  if (!contents.exists) {
    const std::string head = progress_file::head(identity);
    // Both places hold an entry from the start; the second is the newer.
    last_ = {skip, 1, 0};
    // The two entries stand in slot order, so the first record() writes sequence 2 over sequence
    // 0. With a skip of 40 both say 40, and either one alone gives the right start.
    ProgressStore::Opened opened = store_.create(
        path_, head + progress_file::entry({skip, 0, 0}) + progress_file::entry(last_));
    if (!opened.writer) {
      return refuse("cannot be written: " + app::with_full_stop(files_.error_text(opened.error)));
    }
    writer_ = std::move(opened.writer);
    head_size_ = head.size();
    flushed_at_ = now_();
    return {Start::Kind::go_on, skip, {}};
  }
  if (skip > 0) {
    return refuse("exists already and tells where to go on: --skip is for a new one only.");
  }
  const auto parsed = progress_file::parse(contents.bytes);
  if (!parsed) {
    return refuse("is damaged: it is cut short or fails its checksum.");
  }
  if (!same_path(parsed->identity.path, identity.path)) {
    return refuse("belongs to another export, " + quoted(parsed->identity.path) + ".");
  }
  // The stored path goes into both sides because operator== minds case, and the paths were already
  // compared without it. Only size, time and hash decide here.
  if (parsed->identity !=
      ExportIdentity{parsed->identity.path, identity.size, identity.last_write, identity.hash}) {
    return refuse("belongs to the export as it was: the export " + quoted(identity.path) +
                  " has changed since.");
  }
  // Decided before the file is opened for writing, so the record of a finished conversion stays
  // untouched.
  if (parsed->latest.finished_at != 0) {
    return {Start::Kind::already_converted, parsed->latest.posted,
            "The export " + quoted(identity.path) + " was already converted on " +
                utc_text(parsed->latest.finished_at) + ": " + counted(parsed->latest.posted) +
                ". Nothing was posted."};
  }
  ProgressStore::Opened opened = store_.open(path_);
  if (!opened.writer) {
    return refuse("cannot be written: " + app::with_full_stop(files_.error_text(opened.error)));
  }
  writer_ = std::move(opened.writer);
  head_size_ = parsed->head_size;
  flushed_at_ = now_();
  // Written once before anything is posted: a file that takes no writes is refused now.
  last_ = parsed->latest;
  // The same count under the next sequence number replaces the older entry: with 7 as the latest,
  // 8 goes into slot 0 and 7 stays in slot 1.
  if (!write({last_.posted, last_.sequence + 1, 0}, false)) {
    return refuse("cannot be written: " + failure_);
  }
  return {Start::Kind::go_on, last_.posted, {}};
}

bool ProgressKeeper::record(std::uint64_t posted) {
  // A count that has not grown costs no write, and a missing writer alone is not reported as a
  // failure.
  if (failed() || !writer_ || posted <= last_.posted) return !failed();
  return write({posted, last_.sequence + 1, 0}, now_() - flushed_at_ >= flush_interval_);
}

bool ProgressKeeper::finish(std::uint64_t posted, std::uint64_t seconds_since_1970) {
  if (failed() || !writer_) return !failed();
  // A stored time of 0 means unfinished, so the least written is 1. An unchanged count is written
  // too, because begin() looks for the time.
  return write({posted, last_.sequence + 1, std::max<std::uint64_t>(seconds_since_1970, 1)}, true);
}

bool ProgressKeeper::close() {
  if (failed() || !writer_) return !failed();
  const conversion::OsError error = writer_->flush();
  return error == 0 || note_failure(error);
}

bool ProgressKeeper::write(const ProgressEntry& entry, bool flush) {
  const progress_file::EntryLine line = progress_file::entry_line(entry);
  conversion::OsError error =
      writer_->write_at(progress_file::entry_offset(head_size_, entry.sequence),
                        std::string_view(line.data(), line.size()));
  if (error == 0 && flush) {
    // Entries written without a flush leave `flushed_at_` alone, so the interval runs from the
    // last flush, not from the last entry.
    error = writer_->flush();
    flushed_at_ = now_();
  }
  if (error != 0) return note_failure(error);
  last_ = entry;
  return true;
}

bool ProgressKeeper::note_failure(conversion::OsError error) {
  // failed() only asks whether this text is empty, so it is also the flag that stops later writes.
  failure_ = app::with_full_stop(files_.error_text(error));
  return false;
}

}  // namespace cli
