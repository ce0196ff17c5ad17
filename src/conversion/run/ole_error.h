#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace conversion {

// The failures of the groupware's automation calls. Portable so that the run, and its
// tests, can tell them apart without knowing COM.
class EOleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed HRESULT.
class EOleSysError : public EOleError {
 public:
  EOleSysError(const std::string& message, std::int32_t error_code)
      : EOleError(message), error_code_(error_code) {}
  std::int32_t ErrorCode() const noexcept { return error_code_; }

 private:
  std::int32_t error_code_;
};

// An exception that the server reported; ErrorCode() is its scode.
class EOleException : public EOleSysError {
 public:
  EOleException(const std::string& message, std::int32_t scode, std::string source,
                std::string help_file, std::uint32_t help_context)
      : EOleSysError(message, scode),
        source_(std::move(source)),
        help_file_(std::move(help_file)),
        help_context_(help_context) {}
  const std::string& Source() const noexcept { return source_; }
  const std::string& HelpFile() const noexcept { return help_file_; }
  std::uint32_t HelpContext() const noexcept { return help_context_; }

 private:
  std::string source_;
  std::string help_file_;
  std::uint32_t help_context_;
};

}  // namespace conversion
