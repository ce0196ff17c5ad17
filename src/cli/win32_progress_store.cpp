#include "win32_progress_store.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace cli {
namespace {

using conversion::OsError;

// A progress file is a few hundred bytes; more than this is not one.
constexpr DWORD kLargestRead = 64 * 1024;

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const noexcept { return handle_; }

 private:
  HANDLE handle_;
};

OsError write_all(HANDLE file, std::string_view bytes, OVERLAPPED* at) {
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, at)) {
    return GetLastError();
  }
  return written == bytes.size() ? 0 : ERROR_WRITE_FAULT;
}

// The entries are written into a view of the file: a copy into memory that the system owns,
// which outlives a killed process, instead of a system call after every appointment. The
// flush puts the view and the file on the disk.
class Win32Writer : public ProgressStore::Writer {
 public:
  explicit Win32Writer(HANDLE file) : file_(file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return;
    mapping_ = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping_ == nullptr) return;
    view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    if (view_ != nullptr) view_size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  ~Win32Writer() override {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }
  Win32Writer(const Win32Writer&) = delete;
  Win32Writer& operator=(const Win32Writer&) = delete;

  OsError write_at(std::uint64_t offset, std::string_view bytes) override {
    if (view_ != nullptr && offset + bytes.size() <= view_size_) {
      std::copy(bytes.begin(), bytes.end(), view_ + offset);
      return 0;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return write_all(file_.get(), bytes, &at);
  }
  OsError flush() override {
    if (view_ != nullptr && !FlushViewOfFile(view_, 0)) return GetLastError();
    return FlushFileBuffers(file_.get()) ? 0 : GetLastError();
  }

 private:
  OwnedHandle file_;
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
  std::uint64_t view_size_ = 0;
};

}  // namespace

ProgressStore::Stamp Win32ProgressStore::stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return {0, 0, GetLastError()};
  }
  return {(std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
          (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
              data.ftLastWriteTime.dwLowDateTime,
          0};
}

ProgressStore::Contents Win32ProgressStore::read(const std::string& path) {
  const OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    // A folder that is not there: the file is new, and making it will say why it cannot be.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {false, {}, 0};
    return {false, {}, error};
  }
  Contents contents{true, {}, 0};
  std::array<char, 4096> buffer{};
  while (contents.bytes.size() < kLargestRead) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return {true, {}, GetLastError()};
    }
    if (read == 0) break;
    contents.bytes.append(buffer.data(), read);
  }
  return contents;
}

ProgressStore::Opened Win32ProgressStore::create(const std::string& path, std::string_view bytes) {
  const std::string fresh = path + ".new";
  OsError error = 0;
  {
    const OwnedHandle file(CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return {nullptr, GetLastError()};
    error = write_all(file.get(), bytes, nullptr);
    if (error == 0 && !FlushFileBuffers(file.get())) error = GetLastError();
  }
  // Never over a file of the same name that came meanwhile: that one is not ours to replace.
  if (error == 0 && !MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) {
    DeleteFileA(fresh.c_str());
    return {nullptr, error};
  }
  return open(path);
}

ProgressStore::Opened Win32ProgressStore::open(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, GetLastError()};
  return {std::make_unique<Win32Writer>(file), 0};
}

}  // namespace cli
