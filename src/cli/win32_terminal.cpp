#include "win32_terminal.h"

#include <vector>

namespace cli {
namespace {

// Each line end as CR LF, whichever way it was written.
std::string with_crlf(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

bool is_console_handle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

Win32Terminal::Win32Terminal()
    : output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      error_(GetStdHandle(STD_ERROR_HANDLE)),
      output_is_console_(is_console_handle(output_)),
      error_is_console_(is_console_handle(error_)) {}

Win32Terminal::~Win32Terminal() { remove_status(); }

void Win32Terminal::show_status(const std::string& full_text) {
  if (!output_is_console_) return;
  // A line as wide as the console would wrap, and the next one would not return onto it.
  std::string text = full_text;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(output_, &screen) && screen.dwSize.X > 1) {
    text = text.substr(0, static_cast<std::size_t>(screen.dwSize.X - 1));
  }
  // Blanks over what is left of a longer line before.
  std::string line = "\r" + text;
  if (text.size() < status_length_) line += std::string(status_length_ - text.size(), ' ');
  line += '\r';
  write(output_, true, line);
  status_length_ = text.size();
}

void Win32Terminal::print(const std::string& line) {
  remove_status();
  write(output_, output_is_console_, with_crlf(line + "\n"));
}

void Win32Terminal::print_error(const std::string& line) {
  remove_status();
  write(error_, error_is_console_, with_crlf(line + "\n"));
}

void Win32Terminal::remove_status() {
  if (status_length_ == 0) return;
  write(output_, true, "\r" + std::string(status_length_, ' ') + "\r");
  status_length_ = 0;
}

// A console shows its own code page; the texts are in the Windows code page, so they go to a
// console as UTF-16.
void Win32Terminal::write(HANDLE stream, bool console, const std::string& text) {
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE || text.empty()) return;
  if (console) {
    const int size = static_cast<int>(text.size());
    std::vector<wchar_t> wide(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    DWORD written = 0;
    WriteConsoleW(stream, wide.data(), static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(text.size() - done);
    if (!WriteFile(stream, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

}  // namespace cli
