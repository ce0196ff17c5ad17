/*
 * Turns an export's identity and the run's progress into the text of the progress file and back.
 * head() and entry_line() write the parts, each ending in a checksum of its own text, and parse()
 * accepts only what they could have written. Entries have one fixed length, so entry_offset() can
 * place them by sequence number alone and parse() can cut them apart without searching. Writer and
 * parser share these lengths and names, so a change to the format has to be made on both sides.
 */
#include "progress_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace cli {
namespace {

constexpr std::string_view kTitle = "a5convert-cli progress\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// The entry is written after every appointment: its text is put together in place, with
// std::to_chars and no allocation but the result's.
char* put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

// `value` zero-padded to exactly `width` characters, so that an entry always has one length.
char* put_padded(char* at, std::uint64_t value, int base, std::size_t width) {
  // 20 characters hold the largest 64-bit value in base 10, and 16 hold it in base 16. The value
  // must not need more than `width` digits, or the subtraction below wraps round. With width 20,
  // 42 becomes eighteen zeros and "42".
  std::array<char, 20> digits{};
  char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  std::fill(at, at + (width - length), '0');
  return std::copy(digits.data(), end, at + (width - length));
}

std::string hex(std::uint64_t value) {
  std::array<char, 16> text{};
  put_padded(text.data(), value, 16, text.size());
  return std::string(text.data(), text.size());
}

std::optional<std::uint64_t> number(std::string_view text, int base) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // The whole text has to be the number: an empty one, a sign, a trailing character or a value
  // beyond 64 bits gives nothing.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Takes "NAME=VALUE\r\n" from the front of `text`; the value, or nothing.
std::optional<std::string_view> take_line(std::string_view& text, std::string_view name) {
  const std::size_t end = text.find(kLineEnd);
  // `text` is left as it was on failure. Reading the character after the name stays in bounds
  // because the line end comes behind it. For "size=1234" the end is at 9, and the value is the 4
  // characters from 5.
  if (end == std::string_view::npos || !text.starts_with(name) || text[name.size()] != '=') {
    return std::nullopt;
  }
  const std::string_view value = text.substr(name.size() + 1, end - name.size() - 1);
  text.remove_prefix(end + kLineEnd.size());
  return value;
}

using EntryText = progress_file::EntryLine;

// The entry up to its checksum; the end of it in `text`.
char* put_entry_body(EntryText& text, const ProgressEntry& entry) {
  char* at = put(text.data(), "posted=");
  at = put_padded(at, entry.posted, 10, 20);
  at = put(at, " sequence=");
  at = put_padded(at, entry.sequence, 10, 20);
  at = put(at, " finished=");
  return put_padded(at, entry.finished_at, 10, 20);
}

// The view points into `text`, which must outlive it.
std::string_view entry_without_check(EntryText& text, const ProgressEntry& entry) {
  return {text.data(), static_cast<std::size_t>(put_entry_body(text, entry) - text.data())};
}

std::optional<ProgressEntry> parse_entry(std::string_view line) {
  if (line.size() != progress_file::kEntrySize || !line.ends_with(kLineEnd)) return std::nullopt;
  constexpr std::string_view kCheck = " check=";
  const std::size_t check_at = line.find(kCheck);
  if (check_at == std::string_view::npos) return std::nullopt;
  const std::string_view body = line.substr(0, check_at);
  const auto check =
      number(line.substr(check_at + kCheck.size(), 16), 16);  // 16 hex digits before the end
  // The checksum is tested before any field is read, so a half-written entry is dropped here.
  if (!check || *check != byte_hash(body)) return std::nullopt;
  ProgressEntry entry;
  for (const auto& [name, field] :
       {std::pair<std::string_view, std::uint64_t*>{"posted=", &entry.posted},
        {" sequence=", &entry.sequence},
        {" finished=", &entry.finished_at}}) {
    const std::size_t at = body.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    const auto value = number(body.substr(at + name.size(), 20), 10);
    if (!value) return std::nullopt;
    *field = *value;
  }
  EntryText text;
  // The fields were searched for by name, wherever they stood. Writing the entry anew and
  // comparing it refuses another order, other padding or extra text, even under a matching
  // checksum.
  if (entry_without_check(text, entry) != body) return std::nullopt;
  return entry;
}

}  // namespace

void ByteHash::add(std::string_view bytes) noexcept {
  for (const char c : bytes) {
    // Without the cast, a negative char would be sign-extended and change the upper bits too. The
    // state carries over between calls, so how the bytes are split into pieces does not matter.
    value_ ^= static_cast<unsigned char>(c);
    value_ *= 1099511628211ull;
  }
}

std::uint64_t byte_hash(std::string_view bytes) noexcept {
  ByteHash hash;
  hash.add(bytes);
  return hash.value();
}

namespace progress_file {

std::string head(const ExportIdentity& identity) {
  std::string text = std::string(kTitle) + "export=" + identity.path +
                     "\r\nsize=" + std::to_string(identity.size) +
                     "\r\nwritten=" + std::to_string(identity.last_write) +
                     "\r\nhash=" + hex(identity.hash) + "\r\n";
  return text + "check=" + hex(byte_hash(text)) + "\r\n";
}

EntryLine entry_line(const ProgressEntry& entry) {
  // Left uninitialised because every character gets written: 87 for the body, 7 for " check=", 16
  // digits and 2 for the line end make kEntrySize, 112.
  EntryText text;
  const std::string_view body = entry_without_check(text, entry);
  char* at = put(text.data() + body.size(), " check=");
  at = put_padded(at, byte_hash(body), 16, 16);
  put(at, kLineEnd);
  return text;
}

std::string entry(const ProgressEntry& entry) {
  const EntryLine line = entry_line(entry);
  return std::string(line.data(), line.size());
}

std::uint64_t entry_offset(std::size_t head_size, std::uint64_t sequence) noexcept {
  // Successive numbers alternate between the slots, so each write hits the older entry. With a
  // head of 200 bytes, sequence 5 goes to 312 and 6 to 200.
  return head_size + (sequence % 2) * kEntrySize;
}

std::optional<Parsed> parse(std::string_view bytes) {
  if (!bytes.starts_with(kTitle)) return std::nullopt;
  std::string_view rest = bytes.substr(kTitle.size());
  Parsed parsed;
  const auto path = take_line(rest, "export");
  const auto size = take_line(rest, "size");
  const auto written = take_line(rest, "written");
  const auto hash = take_line(rest, "hash");
  if (!path || !size || !written || !hash) return std::nullopt;
  // The head's checksum covers the title up to and including the hash line, but not the check line
  // itself.
  const std::size_t checked_size = bytes.size() - rest.size();
  const auto check = take_line(rest, "check");
  const auto size_value = number(*size, 10);
  const auto written_value = number(*written, 10);
  const auto hash_value = number(*hash, 16);
  if (!check || !size_value || !written_value || !hash_value ||
      number(*check, 16) != byte_hash(bytes.substr(0, checked_size))) {
    return std::nullopt;
  }
  parsed.identity = {std::string(*path), *size_value, *written_value, *hash_value};
  parsed.head_size = bytes.size() - rest.size();
  if (rest.size() != 2 * kEntrySize) return std::nullopt;
  std::optional<ProgressEntry> latest;
  for (std::size_t slot = 0; slot < 2; ++slot) {
    const auto entry = parse_entry(rest.substr(slot * kEntrySize, kEntrySize));
    // An entry is only believed in the place its sequence number gives it.
    if (!entry || entry->sequence % 2 != slot) continue;
    // With one slot spoilt the other is taken; with both good, sequence 8 in slot 0 beats 7 in
    // slot 1.
    if (!latest || entry->sequence > latest->sequence) latest = entry;
  }
  if (!latest) return std::nullopt;
  parsed.latest = *latest;
  return parsed;
}

}  // namespace progress_file

std::string utc_text(std::uint64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  // What is left after whole days is the time of day; seconds are dropped. 90061 gives "1970-01-02
  // 01:01 UTC".
  const hh_mm_ss clock{time - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02d:%02d UTC", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()));
  return text.data();
}

}  // namespace cli
