// The report folder's files on Windows: the ANSI functions, as the rest of the converter uses
// them, and the system's own error texts.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "report_files.h"

namespace report {
namespace {

// The system's messages end in a line break, which would split the sentence that a caller builds
// around them.
std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string error_text(DWORD error) {
  std::array<char, 512> buffer{};
  // No arguments are passed for placeholders such as %1, so they must be ignored; the message then
  // keeps them as they stand.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  // Reached when the system has no text for the number or the text does not fit the buffer, so the
  // reason is never empty.
  if (length == 0) return "System error " + std::to_string(error);
  return without_line_end(std::string(buffer.data(), length));
}

ReportFiles::Outcome failed(DWORD error) {
  // CreateFileA with CREATE_NEW reports a taken name by the first code, MoveFileExA without
  // replacing by the second.
  const bool exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return {exists ? ReportFiles::Outcome::Status::exists : ReportFiles::Outcome::Status::failed,
          error_text(error)};
}

// Owns a file handle, with INVALID_HANDLE_VALUE, which CreateFileA returns on failure, as the mark
// for none.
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
  // Closes it now, for the close's own error.
  DWORD close() noexcept {
    const BOOL closed = CloseHandle(handle_);
    // Cleared whatever the result, so the destructor does not close the handle a second time.
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

// A type apart from OwnedHandle, because a search handle must be closed with FindClose, not
// CloseHandle.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const noexcept { return handle_; }

 private:
  HANDLE handle_;
};

// Whether the last character of an ANSI text is a path separator: in a code page of two-byte
// characters a trail byte may be 0x5C without being one.
bool ends_with_separator(const std::string& text) {
  // Walks from the front, since a trail byte cannot be told from a single character when read from
  // the back. In code page 932, the pair 0x83 0x5C leaves `last` at 0x83, so its 0x5C is not taken
  // for a backslash.
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    last = i;
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) ++i;
  }
  if (text.empty()) return false;
  const char c = text[last];
  // A ':' counts as well: "C:" and "a.json" join to "C:a.json", which stays relative to the
  // current folder of that drive, where a backslash would make it the root.
  return c == '\\' || c == '/' || (c == ':' && last + 1 == text.size());
}

std::wstring wide(UINT code_page, std::string_view text) {
  // The conversion treats a size of zero as an error, so empty text is answered here. The first
  // call below only measures, and the second fills; with the size given, no NUL is counted.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, out.data(), length);
  return out;
}

// The reverse of wide(), in the same two calls. The last two arguments must be null for CP_UTF8.
std::string narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

class Win32ReportFiles : public ReportFiles {
 public:
  Outcome create_new(const std::string& path, std::string_view bytes) override {
    // The share mode of 0 keeps other programs from opening the file while it is half written.
    OwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failed(GetLastError());
    while (!bytes.empty()) {
      // WriteFile counts in 32 bits, so the size is capped before the cast; 2.5 MiB go out as 1, 1
      // and 0.5 MiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
        return failed(GetLastError());
      }
      // A success that wrote nothing would repeat this loop forever, so it becomes a failure.
      if (written == 0) return failed(ERROR_WRITE_FAULT);
      bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) return failed(GetLastError());
    // The handle must be gone before the caller renames the file, because its share mode would
    // block the rename.
    if (const DWORD error = file.close(); error != 0) return failed(error);
    return {};
  }

  Outcome rename(const std::string& from, const std::string& to, bool replace) override {
    // Write-through makes the call wait until the move is on the disk. Without the replace flag, a
    // taken target fails and comes back as `exists`.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(from.c_str(), to.c_str(), flags)) return failed(GetLastError());
    return {};
  }

  void remove(const std::string& path) override { DeleteFileA(path.c_str()); }

  Contents read(const std::string& path, std::size_t limit) override {
    // Sharing everything lets the read succeed while another program has the file open for
    // writing, and does not stop one from replacing or deleting it meanwhile.
    const OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      // A missing folder on the way counts like a missing file: nothing is there, and that is no
      // error.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      return {true, false, {}, error_text(error)};
    }
    // A name such as nul.json opens a device, not the file of that name in the folder.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
      return {true, false, {}, "the name is that of a device (NUL, CON, ...), not of a file"};
    }
    Contents contents{true, false, {}, {}};
    std::array<char, 4096> buffer{};
    for (;;) {
      DWORD count = 0;
      if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                    nullptr)) {
        return {true, false, {}, error_text(GetLastError())};
      }
      if (count == 0) break;
      contents.bytes.append(buffer.data(), count);
      // As the test follows the append, a file of exactly `limit` bytes passes; a longer one is
      // cut to `limit` and marked.
      if (contents.bytes.size() > limit) {
        contents.bytes.resize(limit);
        contents.too_large = true;
        break;
      }
    }
    return contents;
  }

  Listing list(const std::string& folder) override {
    WIN32_FIND_DATAA found{};
    // Opening the search already fills `found` with the first item, so the loop below handles an
    // item before it asks for the next.
    const FindHandle find(FindFirstFileA(join(folder, "*").c_str(), &found));
    if (find.get() == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return {};  // a drive's empty root
      return {{}, error_text(error)};
    }
    Listing listing;
    do {
      const std::string name = found.cFileName;
      // In a do-while loop, `continue` goes to the condition, so the search still moves on.
      if (name == "." || name == "..") continue;
      listing.items.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find.get(), &found));
    // FindNextFileA returns false at the end and on a fault alike. A fault discards the items
    // gathered so far, so a partial list is not taken for the whole folder.
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
      return {{}, error_text(error)};
    }
    return listing;
  }

  std::string join(const std::string& folder, const std::string& name) const override {
    if (folder.empty() || ends_with_separator(folder)) return folder + name;
    return folder + '\\' + name;
  }

  std::string full_name(const std::string& path) const override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                                            buffer.data(), nullptr);
      if (length == 0) return path;
      // On success the length leaves out the NUL; when the buffer is too small it includes it. A
      // full name of 300 characters first returns 301, the buffer grows to that, and the second
      // call returns 300.
      if (length < buffer.size()) return std::string(buffer.data(), length);
      buffer.resize(length);  // the length asked for, with its NUL
    }
  }

  std::uint64_t process_id() const override { return GetCurrentProcessId(); }

  std::string to_utf8(const std::string& text) const override {
    // Goes through UTF-16, as Windows has no direct conversion between two code pages.
    return narrow(CP_UTF8, wide(CP_ACP, text));
  }
};

}  // namespace

std::unique_ptr<ReportFiles> make_native_report_files() {
  return std::make_unique<Win32ReportFiles>();
}

Identity system_identity() {
  Identity identity;
  std::array<wchar_t, 257> user{};  // UNLEN + 1
  DWORD size = static_cast<DWORD>(user.size());
  if (GetUserNameW(user.data(), &size) && size > 0) {
    // GetUserNameW counts the NUL in the size it gives back: "Bob" gives 4, and 3 characters are
    // taken.
    identity.user = narrow(CP_UTF8, std::wstring_view(user.data(), size - 1));
  }
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> machine{};
  // Set again, because GetUserNameW changed it. On success GetComputerNameW gives the length
  // without the NUL, so nothing is subtracted below.
  size = static_cast<DWORD>(machine.size());
  if (GetComputerNameW(machine.data(), &size)) {
    identity.machine = narrow(CP_UTF8, std::wstring_view(machine.data(), size));
  }
  return identity;
}

void print_utf8(bool to_error, std::string_view text) {
  std::FILE* const stream = to_error ? stderr : stdout;
  const HANDLE handle = GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so output sent to a file or a pipe falls through
  // to the plain UTF-8 bytes at the end.
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    // A console shows characters, whatever its code page.
    std::fflush(stream);
    const std::wstring characters = wide(CP_UTF8, text);
    std::size_t at = 0;
    while (at < characters.size()) {
      // Written in pieces, to keep each console call small: 20000 units go out as 8192, 8192 and
      // 3616.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(characters.size() - at, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, characters.data() + at, chunk, &written, nullptr) ||
          written == 0) {
        break;
      }
      at += written;
    }
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace report
