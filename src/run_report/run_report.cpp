#include "run_report.h"

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <tuple>

#include "utf8_text.h"

namespace report {
namespace {

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_unsigned(std::string& out, std::uint64_t value, std::size_t width = 0) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  if (length < width) out.append(width - length, '0');
  out.append(digits.data(), length);
}

void append_escape(std::string& out, std::uint32_t code_point) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xf];
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      text.remove_prefix(1);
      switch (byte) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            append_escape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      continue;
    }
    const Utf8Char c = next_utf8_char(text);
    if (c.length == 0) {
      // Not UTF-8 (an ANSI name, a cut text): a mark that it was there, never the raw byte.
      append_escape(out, 0xfffd);
      text.remove_prefix(1);
      continue;
    }
    // The C1 controls are invisible, and U+2028/U+2029 end lines in some readers of JSON.
    if (c.code_point < 0xa0 || c.code_point == 0x2028 || c.code_point == 0x2029) {
      append_escape(out, c.code_point);
    } else {
      out.append(text.substr(0, c.length));
    }
    text.remove_prefix(c.length);
  }
  out += '"';
}

// A member of the object: `"key": `, the value's text following.
void append_key(std::string& out, std::string_view key, bool first = false) {
  out += first ? "{\n  \"" : ",\n  \"";
  out += key;
  out += "\": ";
}

void append_text_member(std::string& out, std::string_view key, std::string_view value) {
  append_key(out, key);
  append_json_string(out, value);
}

void append_number_member(std::string& out, std::string_view key, std::uint64_t value) {
  append_key(out, key);
  append_unsigned(out, value);
}

// ---- Reading ----

// A value of one of the keys that the reader knows, as found in the file.
struct Value {
  enum class Kind { string, number, other } kind = Kind::other;
  std::string text;  // a string's text, or a number's as written
  std::size_t line = 0, column = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The members whose keys are in `wanted`, or false and error().
  bool parse_object(std::map<std::string, Value, std::less<>>& found,
                    const std::map<std::string_view, bool>& wanted) {
    skip_space();
    if (at_ == text_.size()) return fail_plain("the file is empty, not a run report");
    if (text_[at_] != '{') return fail_plain("not a run report: not a JSON object");
    ++at_;
    skip_space();
    if (peek() == '}') {
      ++at_;
      return finish();
    }
    for (;;) {
      skip_space();
      if (peek() != '"') return fail("expected a key in double quotes");
      std::string key;
      if (!parse_string(key)) return false;
      skip_space();
      if (peek() != ':') return fail("expected ':' after the key");
      ++at_;
      skip_space();
      if (wanted.contains(key)) {
        if (found.contains(key)) {
          return fail_plain("the key \"" + printable(key) + "\" appears twice");
        }
        Value value;
        if (!parse_known_value(value)) return false;
        found.emplace(std::move(key), std::move(value));
      } else if (!skip_value(0)) {
        return false;
      }
      skip_space();
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == '}') {
        ++at_;
        return finish();
      }
      return fail("expected ',' or '}'");
    }
  }

  const std::string& error() const { return error_; }
  std::pair<std::size_t, std::size_t> position() const { return position_of(at_); }

 private:
  static constexpr int kDeepest = 64;

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const { return at_ >= text_.size(); }

  std::pair<std::size_t, std::size_t> position_of(std::size_t offset) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return {line, column};
  }

  bool fail(const std::string& what) {
    const auto [line, column] = position_of(at_);
    std::string where = "malformed JSON at line ";
    append_unsigned(where, line);
    where += ", column ";
    append_unsigned(where, column);
    error_ = where + ": " + (at_end() ? what + ", found the end of the file" : what);
    return false;
  }
  bool fail_plain(const std::string& what) {
    error_ = what;
    return false;
  }

  bool finish() {
    skip_space();
    return at_end() ? true : fail("more after the end of the object");
  }

  void skip_space() {
    while (!at_end() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool expect_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("expected a value");
    at_ += word.size();
    return true;
  }

  // Four hex digits after "\u".
  bool hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("expected four hex digits after \\u");
      }
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++at_;
    }
    return true;
  }

  bool parse_string(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_end()) return fail("a text has no closing quote");
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte < 0x20) return fail("a control character must be escaped inside a text");
      if (byte >= 0x80) {
        const Utf8Char c = next_utf8_char(text_.substr(at_));
        if (c.length == 0) return fail("invalid UTF-8");
        out.append(text_.substr(at_, c.length));
        at_ += c.length;
        continue;
      }
      ++at_;
      if (byte != '\\') {
        out += static_cast<char>(byte);
        continue;
      }
      const char escape = peek();
      ++at_;
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xdc00 && unit <= 0xdfff) {
            return fail("a \\u escape of a low surrogate without its high one");
          }
          if (unit >= 0xd800 && unit <= 0xdbff) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") {
              return fail("a \\u escape of a high surrogate without its low one");
            }
            at_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xdc00 || low > 0xdfff) {
              return fail("a \\u escape of a high surrogate without its low one");
            }
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
          }
          append_utf8(out, unit);
          break;
        }
        default:
          --at_;
          return fail("an unknown escape after a backslash");
      }
    }
  }

  // A number as JSON writes it; its text in `out`.
  bool parse_number(std::string& out) {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at_;
    } else {
      return fail("expected a digit");
    }
    if (peek() == '.') {
      ++at_;
      if (!(peek() >= '0' && peek() <= '9')) return fail("expected a digit after '.'");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!(peek() >= '0' && peek() <= '9')) return fail("expected a digit in the exponent");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    out.assign(text_.substr(start, at_ - start));
    return true;
  }

  bool parse_known_value(Value& value) {
    std::tie(value.line, value.column) = position_of(at_);
    if (peek() == '"') {
      value.kind = Value::Kind::string;
      return parse_string(value.text);
    }
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
      value.kind = Value::Kind::number;
      return parse_number(value.text);
    }
    value.kind = Value::Kind::other;
    return skip_value(0);
  }

  bool skip_value(int depth) {
    if (depth > kDeepest) return fail("nested more than 64 deep");
    std::string ignored;
    switch (peek()) {
      case '"':
        return parse_string(ignored);
      case 't':
        return expect_word("true");
      case 'f':
        return expect_word("false");
      case 'n':
        return expect_word("null");
      case '[':
      case '{': {
        const bool object = peek() == '{';
        const char close = object ? '}' : ']';
        ++at_;
        skip_space();
        if (peek() == close) {
          ++at_;
          return true;
        }
        for (;;) {
          skip_space();
          if (object) {
            if (peek() != '"') return fail("expected a key in double quotes");
            if (!parse_string(ignored)) return false;
            skip_space();
            if (peek() != ':') return fail("expected ':' after the key");
            ++at_;
            skip_space();
          }
          if (!skip_value(depth + 1)) return false;
          skip_space();
          if (peek() == ',') {
            ++at_;
            continue;
          }
          if (peek() == close) {
            ++at_;
            return true;
          }
          return fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
        }
      }
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(ignored);
        return fail("expected a value");
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

// The keys, and whether a report must have each.
const std::map<std::string_view, bool>& known_keys() {
  static const std::map<std::string_view, bool> keys = {
      {"format", true},      {"version", true},     {"user", true},      {"machine", true},
      {"export_path", true}, {"export_size", true}, {"started", true},   {"ended", true},
      {"created", true},     {"before", true},      {"exit_code", true}, {"state", true},
      {"message", true},
  };
  return keys;
}

using Found = std::map<std::string, Value, std::less<>>;

std::string where(const Value& value) {
  std::string text = " (line ";
  append_unsigned(text, value.line);
  text += ", column ";
  append_unsigned(text, value.column);
  return text + ")";
}

// Reads the members that the parse found; the first fault in the order of the keys.
class Members {
 public:
  explicit Members(const Found& found) : found_(found) {}

  bool text(std::string_view key, std::string& out) {
    const Value* value = get(key);
    if (value == nullptr) return false;
    if (value->kind != Value::Kind::string) return wrong(key, *value, "a text in double quotes");
    out = value->text;
    return true;
  }

  bool whole(std::string_view key, std::uint64_t& out) {
    const Value* value = get(key);
    if (value == nullptr) return false;
    const std::string& t = value->text;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (value->kind != Value::Kind::number || error != std::errc() || end != t.data() + t.size()) {
      return wrong(key, *value, "a whole number from 0 to 18446744073709551615");
    }
    return true;
  }

  bool signed_whole(std::string_view key, int& out) {
    const Value* value = get(key);
    if (value == nullptr) return false;
    const std::string& t = value->text;
    long long wide = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), wide);
    if (value->kind != Value::Kind::number || error != std::errc() || end != t.data() + t.size() ||
        wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
      return wrong(key, *value, "a whole number from -2147483648 to 2147483647");
    }
    out = static_cast<int>(wide);
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  const Value* get(std::string_view key) {
    const auto it = found_.find(key);
    if (it == found_.end()) {
      error_ = "not a complete run report: the key \"" + std::string(key) + "\" is missing";
      return nullptr;
    }
    return &it->second;
  }
  bool wrong(std::string_view key, const Value& value, std::string_view what) {
    error_ = "the key \"" + std::string(key) + "\" must be " + std::string(what) + where(value);
    return false;
  }

  const Found& found_;
  std::string error_;
};

}  // namespace

std::string iso_utc(std::uint64_t seconds) {
  // Days to a date in the proleptic Gregorian calendar (the "civil from days" method, in
  // unsigned arithmetic: every count here is from 1970 on).
  const std::uint64_t z = seconds / 86400 + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t day_of_era = z - era * 146097;
  const std::uint64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::uint64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::uint64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  const std::uint64_t in_day = seconds % 86400;

  std::string text;
  append_unsigned(text, year, 4);
  text += '-';
  append_unsigned(text, month, 2);
  text += '-';
  append_unsigned(text, day, 2);
  text += 'T';
  append_unsigned(text, in_day / 3600, 2);
  text += ':';
  append_unsigned(text, in_day / 60 % 60, 2);
  text += ':';
  append_unsigned(text, in_day % 60, 2);
  text += 'Z';
  return text;
}

std::string to_json(const RunReport& report) {
  std::string out;
  append_key(out, "format", true);
  append_json_string(out, kReportFormat);
  append_number_member(out, "version", static_cast<std::uint64_t>(kReportVersion));
  append_text_member(out, "user", report.user);
  append_text_member(out, "machine", report.machine);
  append_text_member(out, "export_path", report.export_path);
  append_number_member(out, "export_size", report.export_size);
  append_number_member(out, "started", report.started);
  append_text_member(out, "started_utc", iso_utc(report.started));
  append_number_member(out, "ended", report.ended);
  append_text_member(out, "ended_utc", iso_utc(report.ended));
  append_number_member(out, "created", report.created);
  append_number_member(out, "before", report.before);
  append_key(out, "exit_code");
  if (report.exit_code < 0) {
    out += '-';
    append_unsigned(out,
                    0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(report.exit_code)));
  } else {
    append_unsigned(out, static_cast<std::uint64_t>(report.exit_code));
  }
  append_text_member(out, "state", report.state);
  append_text_member(out, "message", report.message);
  out += "\n}\n";
  return out;
}

ReadReport from_json(std::string_view bytes) {
  // A file saved again by an editor may have gained a byte-order mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Found found;
  Parser parser(bytes);
  if (!parser.parse_object(found, known_keys())) return {std::nullopt, parser.error()};

  Members members(found);
  std::string format;
  if (!found.contains("format"))
    return {std::nullopt, "not a run report: it has no \"format\" key"};
  if (!members.text("format", format)) return {std::nullopt, members.error()};
  if (format != kReportFormat) {
    return {std::nullopt, "not a run report: its format is \"" + printable(format) + "\", not \"" +
                              std::string(kReportFormat) + "\""};
  }
  std::uint64_t version = 0;
  if (!members.whole("version", version)) return {std::nullopt, members.error()};
  if (version != static_cast<std::uint64_t>(kReportVersion)) {
    std::string why = "a run report of version ";
    append_unsigned(why, version);
    why += ", which this program does not read (it reads version ";
    append_unsigned(why, static_cast<std::uint64_t>(kReportVersion));
    return {std::nullopt, why + ")"};
  }

  RunReport report;
  if (!members.text("user", report.user) || !members.text("machine", report.machine) ||
      !members.text("export_path", report.export_path) ||
      !members.whole("export_size", report.export_size) ||
      !members.whole("started", report.started) || !members.whole("ended", report.ended) ||
      !members.whole("created", report.created) || !members.whole("before", report.before) ||
      !members.signed_whole("exit_code", report.exit_code) ||
      !members.text("state", report.state) || !members.text("message", report.message)) {
    return {std::nullopt, members.error()};
  }
  if (report.state != kDone && report.state != kNotWhole && report.state != kStopped &&
      report.state != kFailed) {
    return {std::nullopt, "the key \"state\" must be \"done\", \"not-whole\", \"stopped\" or "
                          "\"failed\", not \"" +
                              printable(report.state) + "\""};
  }
  return {std::move(report), {}};
}

}  // namespace report
