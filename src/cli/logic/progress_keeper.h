#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "file_system.h"
#include "progress_record.h"
#include "progress_store.h"

namespace cli {

// The export's identity as the progress file keeps it: its size and last-write time from the
// system, and the hash of its bytes as they read now. Nothing, with `error` set, when the
// file cannot be read.
std::optional<ExportIdentity> identify_export(const std::string& path,
                                              conversion::FileSystem& files, ProgressStore& store,
                                              conversion::OsError& error);

// The progress file of one run: where the run starts, and an entry after every appointment.
// A power cut may lose the entries written since the last flush; flushes come at most
// `flush_interval` apart, and at the end.
class ProgressKeeper {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kFlushInterval{2};

  ProgressKeeper(ProgressStore& store, std::string path, conversion::FileSystem& files, Clock now,
                 std::chrono::steady_clock::duration flush_interval = kFlushInterval);

  struct Start {
    enum class Kind { go_on, already_converted, refused };
    Kind kind = Kind::refused;
    std::uint64_t posted = 0;  // go_on: where to go on; already_converted: how many there are
    std::string message;       // the refusal, or what the converted export gets
  };
  // Reads the progress file, or makes it when there is none (starting at `skip`); refuses a
  // file of another export, of an export changed since, a spoilt one, one that cannot be
  // written, and one in the place of the export or of the run's intermediate file.
  Start begin(const ExportIdentity& identity, std::uint64_t skip);

  // After an appointment: writes the count when it grew. False once a write failed; the
  // run should then stop, as the file no longer tells where to go on.
  bool record(std::uint64_t posted);
  // Every appointment is posted: the final entry, with the time, flushed.
  bool finish(std::uint64_t posted, std::uint64_t seconds_since_1970);
  // The run ends early: what was written is flushed.
  bool close();

  bool failed() const noexcept { return !failure_.empty(); }
  const std::string& failure() const noexcept { return failure_; }
  const std::string& path() const noexcept { return path_; }

 private:
  bool write(const ProgressEntry& entry, bool flush);
  bool note_failure(conversion::OsError error);
  Start refuse(const std::string& why) const;
  std::string run_file_taken(const std::string& export_path);

  ProgressStore& store_;
  std::string path_;
  conversion::FileSystem& files_;
  Clock now_;
  std::chrono::steady_clock::duration flush_interval_;
  std::unique_ptr<ProgressStore::Writer> writer_;
  std::size_t head_size_ = 0;
  ProgressEntry last_;
  std::chrono::steady_clock::time_point flushed_at_;
  std::string failure_;
};

}  // namespace cli
