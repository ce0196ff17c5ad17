#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text_encoding.h"

namespace groupware {

// One argument of an automation call, in one of the four kinds the calls use.
class CallArgument {
 public:
  enum class Kind { string_value, string_reference, integer, boolean_true };

  // A new BSTR of the text, passed by value.
  static CallArgument string_value(std::string_view text) {
    return CallArgument(Kind::string_value, text, nullptr, 0);
  }
  // A new BSTR of the variable's text, passed by reference; after a successful call the
  // variable receives the text that the callee left in it, in the same encoding.
  static CallArgument string_reference(
      std::string& variable, conversion::TextEncoding encoding = conversion::TextEncoding::ansi) {
    CallArgument argument(Kind::string_reference, variable, &variable, 0);
    argument.encoding_ = encoding;
    return argument;
  }
  static CallArgument integer(std::int32_t value) {
    return CallArgument(Kind::integer, {}, nullptr, value);
  }
  // VARIANT_TRUE; false is never passed.
  static CallArgument boolean_true() { return CallArgument(Kind::boolean_true, {}, nullptr, 0); }

  Kind kind() const noexcept { return kind_; }
  std::string_view text() const noexcept { return text_; }
  std::string* variable() const noexcept { return variable_; }
  std::int32_t integer_value() const noexcept { return integer_; }
  conversion::TextEncoding encoding() const noexcept { return encoding_; }

 private:
  CallArgument(Kind kind, std::string_view text, std::string* variable, std::int32_t integer)
      : kind_(kind), text_(text), variable_(variable), integer_(integer) {}

  Kind kind_;
  std::string_view text_;
  std::string* variable_;
  std::int32_t integer_;
  conversion::TextEncoding encoding_ = conversion::TextEncoding::ansi;
};

}  // namespace groupware
