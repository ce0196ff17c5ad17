#pragma once

#include <windows.h>

#include <string>

#include "terminal.h"

namespace cli {

// Standard output and standard error of this process. On a console the texts are shown as
// Windows text (ANSI) and the status line is rewritten in place; a file or a pipe gets the
// bytes of the lines as they are, each ended by CR LF, and never a status line.
class Win32Terminal : public Terminal {
 public:
  Win32Terminal();
  ~Win32Terminal() override;
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  bool is_console() const override { return output_is_console_; }
  void show_status(const std::string& full_text) override;
  void print(const std::string& line) override;
  void print_error(const std::string& line) override;

 private:
  void write(HANDLE stream, bool console, const std::string& text);
  void remove_status();

  HANDLE output_;
  HANDLE error_;
  bool output_is_console_;
  bool error_is_console_;
  std::size_t status_length_ = 0;
};

}  // namespace cli
