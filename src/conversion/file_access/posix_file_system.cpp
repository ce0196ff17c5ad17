// The POSIX side of the file system: native builds, tests and tools.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chunk_append.h"
#include "file_system.h"

namespace conversion {

namespace {

OsError last_error() { return static_cast<OsError>(errno); }

// Keeps a single call well inside what read() and write() take at once.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// read, write and close on a descriptor, for a file of any kind.
template <typename Handle>
class PosixFileOf : public Handle {
 public:
  explicit PosixFileOf(int descriptor) : descriptor_(descriptor) {}
  ~PosixFileOf() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  PosixFileOf(const PosixFileOf&) = delete;
  PosixFileOf& operator=(const PosixFileOf&) = delete;

  IoResult read(std::span<char> buffer) override {
    const std::size_t wanted = std::min(buffer.size(), kLargestTransfer);
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer.data(), wanted);
      if (got >= 0) return {static_cast<std::size_t>(got), 0};
      if (errno != EINTR) return {0, last_error()};
    }
  }

  IoResult write(std::span<const char> bytes) override {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const std::size_t chunk = std::min(bytes.size() - written, kLargestTransfer);
      const ssize_t put = ::write(descriptor_, bytes.data() + written, chunk);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return {written, last_error()};
      if (put == 0) return {written, static_cast<OsError>(ENOSPC)};
      written += static_cast<std::size_t>(put);
    }
    return {written, 0};
  }

  OsError close() override {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // The descriptor is gone even when close() reports an error, so it is never retried.
    return ::close(descriptor) == 0 ? 0 : last_error();
  }

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

using PosixFile = PosixFileOf<FileHandle>;

// A shared mapping of one chunk of a file, unmapped on destruction or by reset(). The pages
// stay the file's, dirty in the cache until written: nothing is lost by unmapping.
class MappedChunk {
 public:
  MappedChunk() = default;
  ~MappedChunk() { reset(); }
  MappedChunk(const MappedChunk&) = delete;
  MappedChunk& operator=(const MappedChunk&) = delete;

  char* get() const { return static_cast<char*>(address_); }
  void reset(void* address = nullptr) {
    if (address_ != nullptr) ::munmap(address_, LedgerHandle::kChunk);
    address_ = address;
  }

 private:
  void* address_ = nullptr;
};

// The ledger's file; its lock goes with the descriptor. Appends go through a shared mapping
// of the chunk that holds the logical end.
class PosixLedgerFile final : public PosixFileOf<LedgerHandle> {
 public:
  using PosixFileOf::PosixFileOf;
  ~PosixLedgerFile() override {
    if (descriptor() >= 0) let_go();
  }
  PosixLedgerFile(const PosixLedgerFile&) = delete;
  PosixLedgerFile& operator=(const PosixLedgerFile&) = delete;

  // The file's size once it is held: its logical end.
  void held_at_size(std::uint64_t size) { end_ = file_size_ = size; }

  IoResult write(std::span<const char> bytes) override {
    return append_through_view(bytes, view_, view_at_, end_, [this] { return map_chunk_at_end(); });
  }

  OsError reserve(std::uint64_t bytes) override {
    if (file_size_ >= end_ + bytes) return 0;
    return grow_to(chunk_end_for(end_, bytes));
  }

  OsError truncate(std::uint64_t size) override {
    view_.reset();
    if (::ftruncate(descriptor(), static_cast<off_t>(size)) != 0) return last_error();
    end_ = file_size_ = size;
    return 0;
  }

  OsError flush() override {
    if (view_.get() != nullptr && ::msync(view_.get(), kChunk, MS_SYNC) != 0) return last_error();
    return ::fsync(descriptor()) == 0 ? 0 : last_error();
  }

  OsError close() override {
    const OsError error = let_go();
    const OsError closed = PosixFileOf::close();
    return error != 0 ? error : closed;
  }

 private:
  // Lets the view go and cuts the NULs after the logical end away.
  OsError let_go() {
    view_.reset();
    if (file_size_ == end_) return 0;
    if (::ftruncate(descriptor(), static_cast<off_t>(end_)) != 0) return last_error();
    file_size_ = end_;
    return 0;
  }

  // Maps the chunk that holds the logical end, growing the file to its end first.
  OsError map_chunk_at_end() {
    view_.reset();
    const std::uint64_t chunk_at = end_ - end_ % kChunk;
    if (file_size_ < chunk_at + kChunk) {
      if (const OsError error = grow_to(chunk_at + kChunk); error != 0) return error;
    }
    void* view = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor(),
                        static_cast<off_t>(chunk_at));
    if (view == MAP_FAILED) return last_error();
    view_.reset(view);
    view_at_ = chunk_at;
    return 0;
  }

  // Space taken now, not at the first touch of a page: a full disk is this error, where a page
  // that cannot be had would be a signal that ends the program.
  OsError grow_to(std::uint64_t size) {
    const int error = ::posix_fallocate(descriptor(), static_cast<off_t>(file_size_),
                                        static_cast<off_t>(size - file_size_));
    if (error != 0) return static_cast<OsError>(error);
    file_size_ = size;
    return 0;
  }

  MappedChunk view_;
  std::uint64_t view_at_ = 0;
  std::uint64_t end_ = 0;        // the logical end: where the next write goes
  std::uint64_t file_size_ = 0;  // at least end_; more once a chunk was mapped
};

// The descriptor of a file this side opened; -1 for another.
int descriptor_of(FileHandle& file) {
  if (const auto* plain = dynamic_cast<PosixFile*>(&file)) return plain->descriptor();
  if (const auto* ledger = dynamic_cast<PosixLedgerFile*>(&file)) return ledger->descriptor();
  return -1;
}

OpenResult open_file(const std::string& name, int flags) {
  const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) return {nullptr, last_error()};
  auto file = std::make_unique<PosixFile>(descriptor);
  // Windows refuses to open a folder as a file; so does this side.
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    return {nullptr, static_cast<OsError>(EISDIR)};
  }
  return {std::move(file), 0};
}

// The hold on a work file: an advisory lock, which the run's own opens of the file never
// meet and a second hold does.
class PosixWorkFileHold final : public WorkFileHold {
 public:
  PosixWorkFileHold(int descriptor, std::string path)
      : descriptor_(descriptor), path_(std::move(path)) {}
  ~PosixWorkFileHold() override { ::close(descriptor_); }
  PosixWorkFileHold(const PosixWorkFileHold&) = delete;
  PosixWorkFileHold& operator=(const PosixWorkFileHold&) = delete;

  void remove_file() override {
    // Still locked: another run that opened the file meanwhile waits on this one. A file that
    // another program has written meanwhile is left alone.
    struct stat status {};
    if (::fstat(descriptor_, &status) == 0 && status.st_size == 0) ::unlink(path_.c_str());
  }

 private:
  int descriptor_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  OpenResult open_export(const std::string& name) override { return open_file(name, O_RDONLY); }

  OpenResult create_intermediate(const std::string& path) override {
    return open_file(path, O_RDWR | O_CREAT | O_TRUNC);
  }

  OpenResult open_intermediate(const std::string& path) override {
    return open_file(path, O_RDONLY);
  }

  LedgerOpenResult open_ledger(const std::string& path) override {
    constexpr int kFlags = O_RDWR | O_CLOEXEC;
    LedgerOpenResult result;
    int descriptor = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0 && errno == ENOENT) {
      // The folder is made, not the folders above it: a missing one is a mistyped name.
      const std::string folder = folder_of(path, syntax_);
      if (!folder.empty() && ::mkdir(folder.c_str(), 0777) == 0) {
        descriptor = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      }
    }
    result.created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST) descriptor = ::open(path.c_str(), kFlags);
    if (descriptor < 0) {
      result.error = last_error();
      return result;
    }
    auto file = std::make_unique<PosixLedgerFile>(descriptor);
    // One writer: the lock is held until the descriptor is closed.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      result.error = last_error();
      result.in_use = result.error == static_cast<OsError>(EWOULDBLOCK);
      return result;
    }
    // Its size once held: a writer before may have cut it at its close.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      result.error = last_error();
      return result;
    }
    result.size = static_cast<std::uint64_t>(status.st_size);
    file->held_at_size(result.size);
    result.file = std::move(file);
    return result;
  }

  void discard_made_ledger(std::unique_ptr<LedgerHandle> file, const std::string& path) override {
    // Still locked: no other conversion holds this file.
    ::unlink(path.c_str());
    file.reset();
  }

  WorkFileHoldResult hold_work_file(const std::string& path) override {
    WorkFileHoldResult result;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
    result.created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST) descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
      result.error = last_error();
      return result;
    }
    auto hold = std::make_unique<PosixWorkFileHold>(descriptor, path);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      result.error = last_error();
      result.in_use = result.error == static_cast<OsError>(EWOULDBLOCK);
      result.created = false;  // another run's file now, even if this open made it
      return result;
    }
    result.hold = std::move(hold);
    return result;
  }

  std::string roaming_data_folder() override {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return data_home;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
    return {};
  }

  bool is_same_file(FileHandle& file, const std::string& path) override {
    const int descriptor = descriptor_of(file);
    if (descriptor < 0) return false;
    struct stat open_status {};
    struct stat path_status {};
    if (::fstat(descriptor, &open_status) != 0) return false;
    if (::stat(path.c_str(), &path_status) != 0) return false;
    return open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino;
  }

  std::string program_path() override {
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (length < 0) return {};
      if (static_cast<std::size_t>(length) < buffer.size()) {
        return std::string(buffer.data(), static_cast<std::size_t>(length));
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string error_text(OsError error) override {
    return std::generic_category().message(static_cast<int>(error));
  }
  bool means_missing(OsError error) const override {
    return error == static_cast<OsError>(ENOENT) || error == static_cast<OsError>(ENOTDIR);
  }

  const PathSyntax& path_syntax() const override { return syntax_; }

 private:
  PathSyntax syntax_{false, nullptr};
};

}  // namespace

std::unique_ptr<FileSystem> make_native_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace conversion
