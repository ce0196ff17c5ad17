// The Win32 side of the file system: the program as it ships.
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "file_system.h"

namespace conversion {

namespace {

// Must be called right after the call that failed, as a later Win32 call may overwrite the
// thread's error code.
OsError last_error() { return static_cast<OsError>(::GetLastError()); }

// The largest block one ReadFile or WriteFile call takes.
constexpr std::size_t kLargestTransfer = 1U << 30;

DWORD transfer_size(std::size_t wanted) {
  // The limit is applied before the cast: on a 64-bit build 4 GiB cast straight to DWORD would
  // become 0, while here it becomes 1 GiB and the caller asks again for the rest.
  return static_cast<DWORD>(std::min(wanted, kLargestTransfer));
}

// Owns its handle; INVALID_HANDLE_VALUE marks it as closed, which keeps the destructor from
// closing it again.
class Win32File final : public FileHandle {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  IoResult read(std::span<char> buffer) override {
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer.data(), transfer_size(buffer.size()), &got, nullptr)) {
      return {0, last_error()};
    }
    // A success with 0 bytes is how ReadFile reports the end of a file. The count may be smaller
    // than the buffer, as one call is made at most.
    return {got, 0};
  }

  IoResult write(std::span<const char> bytes) override {
    std::size_t written = 0;
    // Goes on until everything is taken: 2.5 GiB goes out as 1, 1 and 0.5 GiB. On a failure the
    // count tells how much was written before it.
    while (written < bytes.size()) {
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes.data() + written, transfer_size(bytes.size() - written), &put,
                       nullptr)) {
        return {written, last_error()};
      }
      // A success that wrote nothing would repeat this loop forever, so it is reported as a full
      // disk.
      if (put == 0) return {written, ERROR_DISK_FULL};
      written += put;
    }
    return {written, 0};
  }

  OsError close() override {
    const HANDLE handle = handle_;
    // Cleared before the close, so that the handle is given up even when CloseHandle fails.
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) ? 0 : last_error();
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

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

OpenResult open_file(const std::string& name, DWORD access, DWORD sharing, DWORD disposition) {
  const HANDLE handle = ::CreateFileA(name.c_str(), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA signals failure with INVALID_HANDLE_VALUE, not with null.
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, last_error()};
  return {std::make_unique<Win32File>(handle), 0};
}

// A file index is unique only within its volume, so the serial number has to be compared along
// with both halves of the index.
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

// Gives IsDBCSLeadByte the plain signature that PathSyntax points to. In a double-byte code page
// the second byte of a character can equal a backslash, so paths cannot be split without knowing
// the lead bytes.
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
    // Sharing for writing lets the export open even while another program holds it open for
    // writing.
    return open_file(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }

  OpenResult create_intermediate(const std::string& path) override {
    return open_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     CREATE_ALWAYS);
  }

  OpenResult open_intermediate(const std::string& path) override {
    // Writing is not shared, so this open fails while a handle that can write to the file is still
    // open: the one from create_intermediate() must be closed first.
    return open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }

  bool is_same_file(FileHandle& file, const std::string& path) override {
    const auto* win32_file = dynamic_cast<Win32File*>(&file);
    if (win32_file == nullptr) return false;
    // No access asked and every sharing granted: looking never disturbs another user.
    const ScopedHandle other(::CreateFileA(path.c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (!other.valid()) return false;
    FileIdentity open_identity;
    FileIdentity path_identity;
    // Both handles are still open here, which keeps the indexes comparable. False can also mean
    // that one of the files could not be identified.
    return identify(win32_file->handle(), open_identity) && identify(other.get(), path_identity) &&
           open_identity == path_identity;
  }

  std::string program_path() override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      const DWORD size = static_cast<DWORD>(buffer.size());
      const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), size);
      if (length == 0) return {};
      // A path that was cut short returns the buffer size itself, so only a smaller length is
      // complete. With MAX_PATH at 260, a path of 300 characters gives 260, the buffer grows to
      // 520, and the second call returns 300.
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

  const PathSyntax& path_syntax() const override { return syntax_; }

 private:
  PathSyntax syntax_{true, &is_lead_byte};
};

}  // namespace

std::unique_ptr<FileSystem> make_native_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace conversion
