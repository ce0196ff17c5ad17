// The Win32 side of the file system: the program as it ships.
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_append.h"
#include "file_system.h"

namespace conversion {

namespace {

OsError last_error() { return static_cast<OsError>(::GetLastError()); }

// The largest block one ReadFile or WriteFile call takes.
constexpr std::size_t kLargestTransfer = 1U << 30;

DWORD transfer_size(std::size_t wanted) {
  return static_cast<DWORD>(std::min(wanted, kLargestTransfer));
}

// ReadFile, WriteFile and CloseHandle, for a file of any kind.
template <typename Handle>
class Win32FileOf : public Handle {
 public:
  explicit Win32FileOf(HANDLE handle) : handle_(handle) {}
  ~Win32FileOf() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Win32FileOf(const Win32FileOf&) = delete;
  Win32FileOf& operator=(const Win32FileOf&) = delete;

  IoResult read(std::span<char> buffer) override {
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer.data(), transfer_size(buffer.size()), &got, nullptr)) {
      return {0, last_error()};
    }
    return {got, 0};
  }

  IoResult write(std::span<const char> bytes) override {
    std::size_t written = 0;
    while (written < bytes.size()) {
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes.data() + written, transfer_size(bytes.size() - written), &put,
                       nullptr)) {
        return {written, last_error()};
      }
      if (put == 0) return {written, ERROR_DISK_FULL};
      written += put;
    }
    return {written, 0};
  }

  OsError close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) ? 0 : last_error();
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

using Win32File = Win32FileOf<FileHandle>;

// A 64-bit offset as the two DWORDs that the mapping calls take.
DWORD high_part(std::uint64_t value) { return static_cast<DWORD>(value >> 32); }
DWORD low_part(std::uint64_t value) { return static_cast<DWORD>(value & 0xFFFFFFFFU); }

// A file mapping object's handle, closed on destruction. A view keeps its mapping alive, so
// the handle is needed only until the view is made.
class MappingHandle {
 public:
  explicit MappingHandle(HANDLE handle) : handle_(handle) {}
  ~MappingHandle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  MappingHandle(const MappingHandle&) = delete;
  MappingHandle& operator=(const MappingHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;  // null when CreateFileMapping failed
};

// A mapped view, unmapped on destruction or by reset().
class MappedView {
 public:
  MappedView() = default;
  ~MappedView() { reset(); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  char* get() const { return static_cast<char*>(address_); }
  void reset(void* address = nullptr) {
    // The view's pages stay the file's, dirty in the cache until written: nothing is lost.
    if (address_ != nullptr) ::UnmapViewOfFile(address_);
    address_ = address;
  }

 private:
  void* address_ = nullptr;
};

// The ledger's file. Appends go through a view of the chunk that holds the logical end.
class Win32LedgerFile final : public Win32FileOf<LedgerHandle> {
 public:
  using Win32FileOf::Win32FileOf;
  ~Win32LedgerFile() override {
    if (handle() != INVALID_HANDLE_VALUE) let_go();
  }
  Win32LedgerFile(const Win32LedgerFile&) = delete;
  Win32LedgerFile& operator=(const Win32LedgerFile&) = delete;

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
    // Windows refuses to cut a file while a view of it is mapped.
    view_.reset();
    if (const OsError error = set_size(size); error != 0) return error;
    end_ = size;
    return 0;
  }

  OsError flush() override {
    // The view's pages to the file, then the file (and any page of an earlier view) to the disk.
    if (view_.get() != nullptr && !::FlushViewOfFile(view_.get(), 0)) return last_error();
    return ::FlushFileBuffers(handle()) ? 0 : last_error();
  }

  OsError close() override {
    const OsError error = let_go();
    const OsError closed = Win32FileOf::close();
    return error != 0 ? error : closed;
  }

 private:
  // Lets the view go and cuts the NULs after the logical end away.
  OsError let_go() {
    view_.reset();
    return file_size_ == end_ ? 0 : set_size(end_);
  }

  OsError set_size(std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle(), position, nullptr, FILE_BEGIN)) return last_error();
    if (!::SetEndOfFile(handle())) return last_error();
    file_size_ = size;
    return 0;
  }

  // Grows the file to `size` by writing zeros: every file system (a sparse or compressed file,
  // a share, Wine's files) then takes the space now, so that a full disk is this error and
  // not a fault at the first touch of a mapped page.
  OsError grow_to(std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(file_size_);
    if (!::SetFilePointerEx(handle(), position, nullptr, FILE_BEGIN)) return last_error();
    // From one small block of zeros, made once: a fresh megabyte for every chunk cost more
    // to clear than to write.
    if (zeros_.empty()) zeros_.resize(kZerosBlock);
    while (file_size_ < size) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - file_size_, kZerosBlock));
      const IoResult put = Win32FileOf::write(std::span<const char>(zeros_.data(), count));
      file_size_ += put.count;  // what was grown in part is cut away with the rest at the end
      if (put.error != 0) return put.error;
    }
    return 0;
  }

  // Maps the chunk that holds the logical end, growing the file to its end first.
  OsError map_chunk_at_end() {
    view_.reset();
    const std::uint64_t chunk_at = end_ - end_ % kChunk;
    if (file_size_ < chunk_at + kChunk) {
      if (const OsError error = grow_to(chunk_at + kChunk); error != 0) return error;
    }
    const MappingHandle mapping(
        ::CreateFileMappingA(handle(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
    if (mapping.get() == nullptr) return last_error();
    void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, high_part(chunk_at),
                                 low_part(chunk_at), static_cast<SIZE_T>(kChunk));
    if (view == nullptr) return last_error();
    view_.reset(view);
    view_at_ = chunk_at;
    return 0;
  }

  static constexpr std::size_t kZerosBlock = 64 * 1024;
  std::vector<char> zeros_;
  MappedView view_;
  std::uint64_t view_at_ = 0;
  std::uint64_t end_ = 0;        // the logical end: where the next write goes
  std::uint64_t file_size_ = 0;  // at least end_; more once a chunk was mapped
};

// The handle of a file this side opened; INVALID_HANDLE_VALUE for another.
HANDLE handle_of(FileHandle& file) {
  if (const auto* plain = dynamic_cast<Win32File*>(&file)) return plain->handle();
  if (const auto* ledger = dynamic_cast<Win32LedgerFile*>(&file)) return ledger->handle();
  return INVALID_HANDLE_VALUE;
}

// Closes a handle that is only looked at, never read or written.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A mark of a file held by a conversion (its work file, its ledger): one byte locked far past
// any data the file will ever hold. A lock on Windows is mandatory for the bytes it covers, so
// reads and writes of the file through other handles, the run's own included, never meet it,
// while a second conversion's mark fails.
constexpr DWORD kMarkOffsetHigh = 0x7FFFFFFF;

bool lock_mark(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = kMarkOffsetHigh;
  return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != FALSE;
}

void unlock_mark(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = kMarkOffsetHigh;
  ::UnlockFileEx(handle, 0, 1, 0, &at);
}

// A ledger that cannot be opened for a sharing conflict: held by a conversion (its mark is
// locked), or by some other program.
bool held_by_a_conversion(const std::string& path) {
  const ScopedHandle look(::CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  // A conversion lets others read its ledger: a holder that does not is another program.
  if (!look.valid()) return false;
  if (!lock_mark(look.get())) return true;
  unlock_mark(look.get());
  return false;
}

// The hold on a work file: its mark, locked until the handle is closed.
class Win32WorkFileHold final : public WorkFileHold {
 public:
  Win32WorkFileHold(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32WorkFileHold() override {
    // Closing the handle lets the lock go.
    ::CloseHandle(handle_);
  }
  Win32WorkFileHold(const Win32WorkFileHold&) = delete;
  Win32WorkFileHold& operator=(const Win32WorkFileHold&) = delete;

  void remove_file() override {
    // The handle shares deletion: the file goes when the handle is closed, still locked until
    // then. A file that another program has written meanwhile is left alone.
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_, &size) && size.QuadPart == 0) ::DeleteFileA(path_.c_str());
  }

 private:
  HANDLE handle_;
  std::string path_;
};

OpenResult open_file(const std::string& name, DWORD access, DWORD sharing, DWORD disposition) {
  const HANDLE handle = ::CreateFileA(name.c_str(), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, last_error()};
  return {std::make_unique<Win32File>(handle), 0};
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

// The folder a file name lies in. Windows takes '/' between folders as well as '\\', and '/'
// is never the trail byte of a double-byte character.
std::string parent_folder(const std::string& path, const PathSyntax& syntax) {
  std::string folder = folder_of(path, syntax);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > folder.size()) folder = path.substr(0, slash);
  return folder;
}

bool is_lead_byte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

class Win32FileSystem final : public FileSystem {
 public:
  OpenResult open_export(const std::string& name) override {
    return open_file(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }

  OpenResult create_intermediate(const std::string& path) override {
    return open_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     CREATE_ALWAYS);
  }

  OpenResult open_intermediate(const std::string& path) override {
    return open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }

  LedgerOpenResult open_ledger(const std::string& path) override {
    // Others may read it, never write it: there is one writer.
    const auto create = [&](DWORD disposition) {
      return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    LedgerOpenResult result;
    HANDLE handle = create(CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
      // The folder is made, not the folders above it: a missing one is a mistyped name.
      const std::string folder = parent_folder(path, syntax_);
      if (!folder.empty() && ::CreateDirectoryA(folder.c_str(), nullptr))
        handle = create(CREATE_NEW);
    }
    result.created = handle != INVALID_HANDLE_VALUE;
    if (!result.created && ::GetLastError() == ERROR_FILE_EXISTS) handle = create(OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      result.error = last_error();
      if (result.error == ERROR_SHARING_VIOLATION) {
        result.in_use = held_by_a_conversion(path);
        result.held_elsewhere = !result.in_use;
      }
      return result;
    }
    auto file = std::make_unique<Win32LedgerFile>(handle);
    if (!lock_mark(handle)) {
      result.error = last_error();
      return result;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
      result.error = last_error();
      return result;
    }
    result.size = static_cast<std::uint64_t>(size.QuadPart);
    file->held_at_size(result.size);
    result.file = std::move(file);
    return result;
  }

  void discard_made_ledger(std::unique_ptr<LedgerHandle> file, const std::string& path) override {
    // The handle shares no deletion, so it goes first; a conversion that opened the file in
    // between holds it without sharing deletion too, and the removal then fails harmlessly.
    file.reset();
    ::DeleteFileA(path.c_str());
  }

  WorkFileHoldResult hold_work_file(const std::string& path) override {
    // Read access alone, every sharing granted: the run's own opens (and an older program's)
    // meet no sharing conflict with the hold.
    WorkFileHoldResult result;
    const HANDLE handle = ::CreateFileA(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      result.error = last_error();
      return result;
    }
    result.created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    auto hold = std::make_unique<Win32WorkFileHold>(handle, path);
    if (!lock_mark(handle)) {
      result.error = last_error();
      result.in_use =
          result.error == ERROR_LOCK_VIOLATION || result.error == ERROR_SHARING_VIOLATION;
      result.created = false;  // another run's file now, even if this open made it
      return result;
    }
    result.hold = std::move(hold);
    return result;
  }

  std::string roaming_data_folder() override {
    std::array<char, MAX_PATH> folder{};
    if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                     folder.data()))) {
      return folder.data();
    }
    // Where the shell has no answer (a service's account), the logon's variable may have one.
    const DWORD length = ::GetEnvironmentVariableA("APPDATA", folder.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(folder.data(), length);
  }

  bool is_same_file(FileHandle& file, const std::string& path) override {
    const HANDLE handle = handle_of(file);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // No access asked and every sharing granted: looking never disturbs another user.
    const ScopedHandle other(::CreateFileA(path.c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (!other.valid()) return false;
    FileIdentity open_identity;
    FileIdentity path_identity;
    return identify(handle, open_identity) && identify(other.get(), path_identity) &&
           open_identity == path_identity;
  }

  std::string program_path() override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      const DWORD size = static_cast<DWORD>(buffer.size());
      const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), size);
      if (length == 0) return {};
      if (length < size) return std::string(buffer.data(), length);
      buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
  }

  std::string error_text(OsError error) override {
    std::array<char, 512> buffer{};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr);
    if (length == 0) return "System error " + std::to_string(error);
    return without_line_end(std::string(buffer.data(), length));
  }
  bool means_missing(OsError error) const override {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }

  const PathSyntax& path_syntax() const override { return syntax_; }

 private:
  PathSyntax syntax_{true, &is_lead_byte};
};

}  // namespace

std::unique_ptr<FileSystem> make_native_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace conversion
