/*
 * Opening faults are decided by the file system itself, before the wrapped one is asked. Later
 * faults are decided inside the handles, because a successful open returns the real handle wrapped
 * in one that consults the plan on its calls. The wrappers hold references to the plan and the
 * counters, so a fault can be injected before or after a file is opened, and the file system must
 * outlive the handles it gave out. Calls that take a handle back unwrap it first, since the
 * wrapped file system must see its own handle.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_system.h"

namespace conversion::fakes {

// The operation a FaultFileSystem fails.
enum class Fault {
  none,
  open_export,
  create_intermediate,
  open_intermediate,
  read_export,         // after `after_bytes` bytes
  write_intermediate,  // after `after_bytes` bytes
  read_intermediate,   // after `after_bytes` bytes
  close_export,
  close_written_intermediate,
  close_read_intermediate,
  open_ledger,
  write_ledger,  // after `after_bytes` bytes
  full_ledger,   // no room past `after_bytes` bytes: a reserve beyond them fails
  flush_ledger,
  truncate_ledger,
};

// A code the system knows a text for on both sides (EIO, ERROR_ACCESS_DENIED).
inline constexpr OsError kInjectedError = 5;

// Wraps a real file system, writes down every open ("open_export:<name>",
// "create_intermediate:<path>", "open_intermediate:<path>", "open_ledger:<path>") and fails the
// one operation it is told to fail. Counts the files it has open, and the ledger's flushes.
class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& inner) : inner_(inner) {}

  // Replaces the whole plan, so one fault is active at a time and injecting Fault::none lifts it.
  // The byte counts kept by files already open are not reset.
  void inject(Fault fault, std::size_t after_bytes = 0, OsError error = kInjectedError) {
    plan_ = {fault, after_bytes, error};
  }

  OpenResult open_export(const std::string& name) override {
    // Logged before the fault is tried, so `opens` also holds the attempts that failed.
    opens.push_back("open_export:" + name);
    if (plan_.fault == Fault::open_export) return {nullptr, plan_.error};
    return wrap(inner_.open_export(name), Role::export_file);
  }
  OpenResult create_intermediate(const std::string& path) override {
    opens.push_back("create_intermediate:" + path);
    if (plan_.fault == Fault::create_intermediate) return {nullptr, plan_.error};
    return wrap(inner_.create_intermediate(path), Role::written_intermediate);
  }
  OpenResult open_intermediate(const std::string& path) override {
    opens.push_back("open_intermediate:" + path);
    if (plan_.fault == Fault::open_intermediate) return {nullptr, plan_.error};
    return wrap(inner_.open_intermediate(path), Role::read_intermediate);
  }

  LedgerOpenResult open_ledger(const std::string& path) override {
    opens.push_back("open_ledger:" + path);
    if (plan_.fault == Fault::open_ledger) return {nullptr, plan_.error, false, false, 0};
    LedgerOpenResult opened = inner_.open_ledger(path);
    // Only the handle is exchanged; the other fields reach the caller as the wrapped file system
    // set them.
    if (opened.file) {
      opened.file = std::make_unique<FaultyLedgerFile>(std::move(opened.file), plan_, open_files,
                                                       ledger_flushes);
    }
    return opened;
  }
  void discard_made_ledger(std::unique_ptr<LedgerHandle> file, const std::string& path) override {
    auto* faulty = dynamic_cast<FaultyLedgerFile*>(file.get());
    // A handle that was not wrapped here is passed on as it is.
    if (faulty == nullptr) return inner_.discard_made_ledger(std::move(file), path);
    // The real handle moves on while the emptied wrapper is destroyed with `file`, which lowers
    // `open_files` if the ledger was never closed.
    inner_.discard_made_ledger(faulty->take_inner(), path);
  }
  // Not written down in `opens`: the hold opens nothing that is read or written.
  WorkFileHoldResult hold_work_file(const std::string& path) override {
    return inner_.hold_work_file(path);
  }
  std::string roaming_data_folder() override { return inner_.roaming_data_folder(); }

  bool is_same_file(FileHandle& file, const std::string& path) override {
    if (auto* faulty = dynamic_cast<FaultyFile*>(&file)) {
      return inner_.is_same_file(faulty->inner(), path);
    }
    // A handle that is neither kind of wrapper counts as a different file, without asking the
    // wrapped file system.
    auto* ledger = dynamic_cast<FaultyLedgerFile*>(&file);
    return ledger != nullptr && inner_.is_same_file(ledger->inner(), path);
  }
  std::string program_path() override {
    return program_path_override ? *program_path_override : inner_.program_path();
  }
  std::string error_text(OsError error) override { return inner_.error_text(error); }
  const PathSyntax& path_syntax() const override { return inner_.path_syntax(); }

  std::vector<std::string> opens;
  std::optional<std::string> program_path_override;
  // Raised and lowered by the wrappers; zero once every opened file is closed or destroyed.
  int open_files = 0;
  int ledger_flushes = 0;

 private:
  // One wrapper class serves three kinds of file, so the role tells which faults concern a given
  // handle.
  enum class Role { export_file, written_intermediate, read_intermediate };

  struct Plan {
    Fault fault = Fault::none;
    std::size_t after_bytes = 0;
    OsError error = 0;
  };

  class FaultyFile : public FileHandle {
   public:
    FaultyFile(std::unique_ptr<FileHandle> inner, Role role, const Plan& plan, int& open_files)
        : inner_(std::move(inner)), role_(role), plan_(plan), open_files_(open_files) {
      ++open_files_;
    }
    ~FaultyFile() override {
      if (!closed_) --open_files_;
    }
    FaultyFile(const FaultyFile&) = delete;
    FaultyFile& operator=(const FaultyFile&) = delete;

    IoResult read(std::span<char> buffer) override {
      if (!fails(Fault::read_export) && !fails(Fault::read_intermediate)) {
        return inner_->read(buffer);
      }
      // The inner min keeps the unsigned subtraction from wrapping when a later plan sets a limit
      // below what is already done.
      const std::size_t room = plan_.after_bytes - std::min(done_, plan_.after_bytes);
      // The error comes alone, on the call after the allowed bytes are used up. With `after_bytes`
      // 10 and 8 done, a read of 4 gets 2 bytes and no error, and the next one fails.
      if (room == 0) return {0, plan_.error};
      const IoResult got = inner_->read(buffer.first(std::min(buffer.size(), room)));
      done_ += got.count;
      return got;
    }
    IoResult write(std::span<const char> bytes) override {
      if (!fails(Fault::write_intermediate)) {
        return inner_->write(bytes);
      }
      const std::size_t room = plan_.after_bytes - std::min(done_, plan_.after_bytes);
      if (bytes.size() <= room) {
        done_ += bytes.size();
        return inner_->write(bytes);
      }
      // Unlike a read, the write that crosses the limit reports its partial count and the error
      // together: with `after_bytes` 10 and 8 done, writing 5 bytes puts 2 into the real file and
      // returns 2 with the error. A write that ends exactly at the limit succeeds.
      const IoResult put = inner_->write(bytes.first(room));
      done_ += put.count;
      return {put.count, plan_.error};
    }
    OsError close() override {
      // Keeps the destructor from lowering the count a second time. Close itself has no such
      // check, so it is to be called once per file.
      closed_ = true;
      --open_files_;
      // The real file is closed even when a failure is then reported, so no handle stays open
      // behind the injected error.
      const OsError error = inner_->close();
      const bool fail = fails(Fault::close_export) || fails(Fault::close_written_intermediate) ||
                        fails(Fault::close_read_intermediate);
      return fail ? plan_.error : error;
    }
    FileHandle& inner() { return *inner_; }

   private:
    bool fails(Fault fault) const { return plan_.fault == fault && applies(fault, role_); }

    static bool applies(Fault fault, Role role) {
      switch (fault) {
        case Fault::read_export:
        case Fault::close_export:
          return role == Role::export_file;
        case Fault::write_intermediate:
        case Fault::close_written_intermediate:
          return role == Role::written_intermediate;
        case Fault::read_intermediate:
        case Fault::close_read_intermediate:
          return role == Role::read_intermediate;
        default:
          return false;
      }
    }

    std::unique_ptr<FileHandle> inner_;
    Role role_;
    const Plan& plan_;
    int& open_files_;
    // Counts bytes only while a byte-limited fault for this role is planned; what passed before
    // the injection is not included.
    std::size_t done_ = 0;
    bool closed_ = false;
  };

  // The ledger's file: writes may fail after some bytes, flushes and cuts at once.
  class FaultyLedgerFile : public LedgerHandle {
   public:
    FaultyLedgerFile(std::unique_ptr<LedgerHandle> inner, const Plan& plan, int& open_files,
                     int& flushes)
        : inner_(std::move(inner)), plan_(plan), open_files_(open_files), flushes_(flushes) {
      ++open_files_;
    }
    ~FaultyLedgerFile() override {
      if (!closed_) --open_files_;
    }
    FaultyLedgerFile(const FaultyLedgerFile&) = delete;
    FaultyLedgerFile& operator=(const FaultyLedgerFile&) = delete;

    IoResult read(std::span<char> buffer) override { return inner_->read(buffer); }
    IoResult write(std::span<const char> bytes) override {
      // A full ledger does not fail the write itself; the bytes are only counted, for `reserve` to
      // judge.
      if (plan_.fault == Fault::full_ledger) done_ += bytes.size();
      if (plan_.fault != Fault::write_ledger) return inner_->write(bytes);
      const std::size_t room = plan_.after_bytes - std::min(done_, plan_.after_bytes);
      if (bytes.size() <= room) {
        done_ += bytes.size();
        return inner_->write(bytes);
      }
      const IoResult put = inner_->write(bytes.first(room));
      done_ += put.count;
      return {put.count, plan_.error};
    }
    OsError close() override {
      closed_ = true;
      --open_files_;
      return inner_->close();
    }
    OsError reserve(std::uint64_t bytes) override {
      // With `after_bytes` 100 and 60 written, reserving 40 still fits and reserving 41 fails.
      if (plan_.fault == Fault::full_ledger && done_ + bytes > plan_.after_bytes) {
        return plan_.error;
      }
      return inner_->reserve(bytes);
    }
    OsError truncate(std::uint64_t size) override {
      // The real file keeps its size when the cut fails.
      if (plan_.fault == Fault::truncate_ledger) return plan_.error;
      return inner_->truncate(size);
    }
    OsError flush() override {
      // Counted before the fault is tried, so failed flushes count too.
      ++flushes_;
      if (plan_.fault == Fault::flush_ledger) return plan_.error;
      return inner_->flush();
    }
    LedgerHandle& inner() { return *inner_; }
    // Leaves the wrapper without a file: afterwards it may only be destroyed, as its other calls
    // go through `inner_`.
    std::unique_ptr<LedgerHandle> take_inner() { return std::move(inner_); }

   private:
    std::unique_ptr<LedgerHandle> inner_;
    const Plan& plan_;
    int& open_files_;
    int& flushes_;
    std::size_t done_ = 0;
    bool closed_ = false;
  };

  OpenResult wrap(OpenResult opened, Role role) {
    // A failed open keeps its own error and is not counted as an open file.
    if (!opened.file) return opened;
    return {std::make_unique<FaultyFile>(std::move(opened.file), role, plan_, open_files), 0};
  }

  FileSystem& inner_;
  Plan plan_;
};

}  // namespace conversion::fakes
