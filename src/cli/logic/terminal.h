#pragma once

#include <string>

namespace cli {

// Where the program's text goes: standard output, standard error, and on a console one
// status line that is rewritten in place.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard output is a console (and not a file or a pipe).
  virtual bool is_console() const = 0;
  // Replaces the status line on the console; an empty text removes it.
  virtual void show_status(const std::string& text) = 0;
  // One line on standard output, or on standard error; the status line goes first.
  virtual void print(const std::string& line) = 0;
  virtual void print_error(const std::string& line) = 0;
};

}  // namespace cli
