#include "run_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <utility>

#include "utf8_text.h"

namespace report {
namespace {

void append_unsigned(std::string& out, std::uint64_t value, std::size_t width = 0) {
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  if (length < width) out.append(width - length, '0');
  out.append(digits.data(), length);
}

// ---- Writing ----

// The text with every byte that is not part of valid UTF-8 (an ANSI name, a cut text) as
// U+FFFD: a mark that it was there, never the raw byte, which would make the file invalid.
std::string well_formed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = next_utf8_char(text);
    if (c.length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, c.length));
      text.remove_prefix(c.length);
    }
  }
  return out;
}

// The library writes every valid character but the ASCII controls as it is. Escaped here as
// well: DEL and the C1 controls, which are invisible; U+2028 and U+2029, which end lines in
// some readers of JSON; and U+FFFD, so that a replaced byte shows as such. Outside the texts
// the document is ASCII, and the text is valid UTF-8, so a lead byte is never mistaken.
std::string escape_invisible(std::string_view json) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  const auto escape = [](std::string& out, std::uint32_t code_point) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xf];
  };
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const std::string_view rest = json.substr(i);
    const auto byte = static_cast<unsigned char>(rest[0]);
    const auto second = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0u;
    if (byte == 0x7f) {
      escape(out, 0x7f);
      i += 1;
    } else if (byte == 0xc2 && second >= 0x80 && second <= 0x9f) {
      escape(out, second);
      i += 2;
    } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      escape(out, rest[2] == '\xA8' ? 0x2028 : 0x2029);
      i += 3;
    } else if (rest.starts_with("\xEF\xBF\xBD")) {
      escape(out, 0xfffd);
      i += 3;
    } else {
      out += rest[0];
      i += 1;
    }
  }
  return out;
}

// ---- Reading ----

// The bytes of the file, walked by the library one at a time: `furthest` is how far it has
// read, so that a fault, or a value, can be named by its line and column.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char* begin, std::size_t* furthest)
      : at_(at), begin_(begin), furthest_(furthest) {}

  reference operator*() const {
    const auto offset = static_cast<std::size_t>(at_ - begin_) + 1;
    if (offset > *furthest_) *furthest_ = offset;
    return *at_;
  }
  CountingIterator& operator++() {
    ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++at_;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }

 private:
  const char* at_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* furthest_ = nullptr;
};

// A value of one of the keys that the reader knows, as found in the file.
struct Value {
  enum class Kind { string, unsigned_number, signed_number, other } kind = Kind::other;
  std::string text;             // a string's text
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  std::size_t offset = 0;       // where it starts
};

using Found = std::map<std::string, Value, std::less<>>;

// The keys the reader takes; which of them a report must have, the reading below says.
const std::set<std::string_view>& known_keys() {
  static const std::set<std::string_view> keys = {
      "format",  "version", "user",   "machine",   "export_path", "export_size", "started",
      "ended",   "created", "before", "exit_code", "state",       "message",     "appointments",
  };
  return keys;
}

// "line L, column C" of the byte at `offset`, both counted from 1.
std::string line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::string out = "line ";
  append_unsigned(out, line);
  out += ", column ";
  append_unsigned(out, column);
  return out;
}

// The library's events for one report: the top object's members whose keys are known, each
// at most once; any other value passed over, nested at most 64 deep below its key.
class ReportEvents : public nlohmann::json_sax<nlohmann::json> {
 public:
  ReportEvents(std::string_view text, const std::size_t& furthest)
      : text_(text), furthest_(furthest) {}

  bool null() override { return scalar(Value::Kind::other); }
  bool boolean(bool) override { return scalar(Value::Kind::other); }
  bool number_integer(number_integer_t value) override {
    Value v;
    v.kind = Value::Kind::signed_number;
    v.signed_value = value;
    return scalar(std::move(v));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Value v;
    v.kind = Value::Kind::unsigned_number;
    v.unsigned_value = value;
    return scalar(std::move(v));
  }
  // A fraction, an exponent, or a whole number past 64 bits: never one of the report's.
  bool number_float(number_float_t, const string_t&) override {
    return scalar(Value::Kind::other);
  }
  bool string(string_t& value) override {
    Value v;
    v.kind = Value::Kind::string;
    v.text = std::move(value);
    return scalar(std::move(v));
  }
  bool binary(binary_t&) override { return scalar(Value::Kind::other); }

  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    current_.clear();
    if (!known_keys().contains(key)) return true;
    if (found_.contains(key)) {
      error_ = "the key \"" + printable(key) + "\" appears twice";
      return false;
    }
    current_ = key;
    value_offset_ = skip_to_value(furthest_);
    return true;
  }

  // `position` counts the bytes the library read: the fault is at the last of them, in the
  // token that is wrong or cannot stand where it is; or at the end of the file.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& fault) override {
    const std::string_view what = fault.what();
    std::size_t offset = position == 0 ? 0 : position - 1;
    if (what.find("unexpected end of input") != std::string_view::npos) offset = text_.size();
    offset = std::min(offset, text_.size());
    std::string words = our_words(what);
    if (offset == text_.size()) words += ", found the end of the file";
    error_ = malformed(offset, words);
    return false;
  }

  Found& found() { return found_; }
  const std::string& error() const { return error_; }
  // When the parse stopped for a reason of this reader's own.
  bool stopped_here() const { return !error_.empty(); }

 private:
  static constexpr int kDeepest = 64;

  bool open() {
    ++depth_;
    // The top object is depth 1; a value below a key is nested from depth 2 on.
    if (depth_ - 2 > kDeepest) {
      error_ = malformed(furthest_ - 1, "nested more than 64 deep");
      return false;
    }
    if (depth_ == 2) container_key_ = std::exchange(current_, {});
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1 && !container_key_.empty()) {
      // An object or an array as the value of a known key: of the wrong kind.
      record(std::exchange(container_key_, {}), Value{});
    }
    return true;
  }
  bool scalar(Value::Kind kind) {
    Value v;
    v.kind = kind;
    return scalar(std::move(v));
  }
  bool scalar(Value value) {
    if (depth_ == 1 && !current_.empty()) record(std::exchange(current_, {}), std::move(value));
    return true;
  }
  void record(std::string key, Value value) {
    value.offset = value_offset_;
    found_.emplace(std::move(key), std::move(value));
  }

  // After a key's closing quote: past the colon and the space around it.
  std::size_t skip_to_value(std::size_t at) const {
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' ||
                                 text_[at] == '\r' || text_[at] == ':')) {
      ++at;
    }
    return at;
  }

  std::string malformed(std::size_t offset, const std::string& what) const {
    return "malformed JSON at " + line_and_column(text_, offset) + ": " + what;
  }

  // The library's explanation of a fault, in the words this program has always used: first
  // the faults inside a token, then those of a token in the wrong place.
  static std::string our_words(std::string_view what) {
    static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
        {"ill-formed UTF-8 byte", "invalid UTF-8"},
        {"control character", "a control character must be escaped inside a text"},
        {"forbidden character after backslash", "an unknown escape after a backslash"},
        {"'\\u' must be followed by 4 hex digits", "expected four hex digits after \\u"},
        {"surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF",
         "a \\u escape of a high surrogate without its low one"},
        {"surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF",
         "a \\u escape of a low surrogate without its high one"},
        {"missing closing quote", "a text has no closing quote"},
        {"invalid number", "expected a digit"},
        {"parsing object key - ", "expected a key in double quotes"},
        {"invalid literal", "expected a value"},
        {"; expected end of input", "more after the end of the object"},
        {"expected ':'", "expected ':' after the key"},
        {"parsing object - ", "expected ',' or '}'"},
        {"parsing array - ", "expected ',' or ']'"},
        {"parsing value - ", "expected a value"},
    };
    for (const auto& [theirs, ours] : kWords) {
      if (what.find(theirs) != std::string_view::npos) return std::string(ours);
    }
    // Anything else: the library's own words, without its prefix.
    const std::size_t colon = what.find(": ");
    return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
  }

  std::string_view text_;
  const std::size_t& furthest_;
  int depth_ = 0;
  std::string current_;        // the known key whose value comes next, at depth 1
  std::string container_key_;  // the known key whose value is the container now open
  std::size_t value_offset_ = 0;
  Found found_;
  std::string error_;
};

// Reads the members that the parse found; the first fault in the order of the keys.
class Members {
 public:
  Members(std::string_view text, const Found& found) : text_(text), found_(found) {}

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
    if (value->kind != Value::Kind::unsigned_number) {
      return wrong(key, *value, "a whole number from 0 to 18446744073709551615");
    }
    out = value->unsigned_value;
    return true;
  }

  bool signed_whole(std::string_view key, int& out) {
    const Value* value = get(key);
    if (value == nullptr) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (value->kind == Value::Kind::unsigned_number && value->unsigned_value <= kMax) {
      out = static_cast<int>(value->unsigned_value);
      return true;
    }
    if (value->kind == Value::Kind::signed_number &&
        value->signed_value >= std::numeric_limits<int>::min() &&
        value->signed_value <= std::numeric_limits<int>::max()) {
      out = static_cast<int>(value->signed_value);
      return true;
    }
    return wrong(key, *value, "a whole number from -2147483648 to 2147483647");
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
    error_ = "the key \"" + std::string(key) + "\" must be " + std::string(what) + " (" +
             line_and_column(text_, value.offset) + ")";
    return false;
  }

  std::string_view text_;
  const Found& found_;
  std::string error_;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
  nlohmann::ordered_json json;
  json["format"] = kReportFormat;
  json["version"] = kReportVersion;
  json["user"] = well_formed(report.user);
  json["machine"] = well_formed(report.machine);
  json["export_path"] = well_formed(report.export_path);
  json["export_size"] = report.export_size;
  json["started"] = report.started;
  json["started_utc"] = iso_utc(report.started);
  json["ended"] = report.ended;
  json["ended_utc"] = iso_utc(report.ended);
  json["created"] = report.created;
  json["before"] = report.before;
  json["appointments"] = report.appointments;
  json["exit_code"] = report.exit_code;
  json["state"] = well_formed(report.state);
  json["message"] = well_formed(report.message);
  // One key to a line, as the administrators' own scripts have read it from the start.
  return escape_invisible(json.dump(2)) + "\n";
}

ReadReport from_json(std::string_view bytes) {
  // A file saved again by an editor may have gained a byte-order mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::size_t first = 0;
  while (first < bytes.size() && is_space(bytes[first])) ++first;
  if (first == bytes.size()) return {std::nullopt, "the file is empty, not a run report"};
  if (bytes[first] != '{') return {std::nullopt, "not a run report: not a JSON object"};

  std::size_t furthest = 0;
  ReportEvents events(bytes, furthest);
  const CountingIterator begin(bytes.data(), bytes.data(), &furthest);
  const CountingIterator end(bytes.data() + bytes.size(), bytes.data(), &furthest);
  if (!nlohmann::json::sax_parse(begin, end, &events, nlohmann::json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false)) {
    return {std::nullopt, events.error()};
  }
  const Found& found = events.found();

  Members members(bytes, found);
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
  if (found.contains("appointments") && !members.whole("appointments", report.appointments)) {
    return {std::nullopt, members.error()};
  }
  if (report.state != kDone && report.state != kNotWhole && report.state != kNoExport &&
      report.state != kStopped && report.state != kFailed) {
    return {std::nullopt, "the key \"state\" must be \"done\", \"not-whole\", \"no-export\", "
                          "\"stopped\" or \"failed\", not \"" +
                              printable(report.state) + "\""};
  }
  return {std::move(report), {}};
}

}  // namespace report
