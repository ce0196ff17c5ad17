#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "file_system.h"
#include "fingerprint.h"
#include "ledger_contents.h"

namespace conversion {

// The system's clock in seconds since 1970 (UTC), for the ledger's entries. Read as time_t
// where that has 64 bits: the system clock's nanoseconds end in the year 2262.
std::uint64_t wall_clock_seconds();

// The appointments posted into one user's calendar, by either program and any run, kept in
// one file: a head line, then one entry of fixed length per appointment whose posting ended,
// each with its checksum, only ever appended. A run holds the file from its open to its end,
// so that there is never a second writer.
class Ledger {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using WallClock = std::function<std::uint64_t()>;  // seconds since 1970 (UTC)
  // A power cut loses at most the entries of this long; a killed program loses none.
  static constexpr std::chrono::seconds kFlushInterval{2};

  Ledger(FileSystem& files, std::string path, Clock now, WallClock wall,
         std::chrono::steady_clock::duration flush_interval = kFlushInterval);
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  struct Opening {
    enum class Kind {
      ready,       // held and read; `note` may say that a torn last entry was dropped
      in_use,      // another conversion holds it
      damaged,     // not a ledger, or spoilt before its last entry: nothing is written
      unreadable,  // the system refused to read it
      unwritable,  // it cannot be made or opened for writing
      run_file,    // it is the export or the run's intermediate file
    };
    Kind kind = Kind::unwritable;
    std::string message;  // !ready: what the user is told, a full sentence or more
    std::string note;     // ready: said once, not an error
  };
  // Makes the ledger when there is none (never replacing a file), or opens the one there,
  // holds it against other writers and reads it. `export_path` is the run's export: the
  // ledger can be neither it nor its intermediate file.
  Opening open(const std::string& export_path);

  const LedgerContents& contents() const noexcept { return contents_; }
  LedgerContents& contents() noexcept { return contents_; }

  // After an appointment's posting ended: its entry, written at once; flushed when the last
  // flush is kFlushInterval old. False once a write failed: the ledger then no longer tells
  // what was posted, and the run must stop.
  bool record(const Fingerprint& fingerprint);
  // Before a posting: the disk space for its entry is taken now. False (and failed()) when it
  // cannot be had: the run must stop before the posting, with every appointment recorded.
  bool make_room();
  // Whether the last failure was make_room()'s: nothing posted is unrecorded.
  bool failed_before_posting() const noexcept { return failed_before_posting_; }
  // What was written goes to the disk now. False if that failed.
  bool flush();
  // The run's end: what was written goes to the disk and the file is let go.
  bool close();

  bool failed() const noexcept { return !failure_.empty(); }
  // Why the last write failed, as the system says it.
  const std::string& failure() const noexcept { return failure_; }
  const std::string& path() const noexcept { return path_; }
  std::uint64_t recorded_by_this_run() const noexcept { return written_; }

 private:
  FileSystem& files_;
  std::string path_;
  Clock now_;
  WallClock wall_;
  std::chrono::steady_clock::duration flush_interval_;
  std::unique_ptr<LedgerHandle> file_;
  LedgerContents contents_;
  std::chrono::steady_clock::time_point flushed_at_{};
  std::uint64_t written_ = 0;
  bool unflushed_ = false;  // written since the last flush
  bool failed_before_posting_ = false;
  std::string failure_;

  void fail(OsError error);
};

}  // namespace conversion
