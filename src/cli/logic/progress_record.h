#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Which export a progress file belongs to: the same name alone could be another file by now.
struct ExportIdentity {
  std::string path;              // full path
  std::uint64_t size = 0;        // in bytes
  std::uint64_t last_write = 0;  // the system's file time, compared only for equality
  std::uint64_t hash = 0;        // of the bytes, byte_hash()

  friend bool operator==(const ExportIdentity&, const ExportIdentity&) = default;
};

// How far the conversion of the export has come.
struct ProgressEntry {
  std::uint64_t posted = 0;       // appointments from the start whose posting has ended
  std::uint64_t sequence = 0;     // grows with every entry written; the newer entry wins
  std::uint64_t finished_at = 0;  // seconds since 1970 (UTC) once every one is posted; else 0

  friend bool operator==(const ProgressEntry&, const ProgressEntry&) = default;
};

// FNV-1a, 64 bits: the export's fingerprint and the checksum of each part of the file.
class ByteHash {
 public:
  void add(std::string_view bytes) noexcept;
  std::uint64_t value() const noexcept { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};
std::uint64_t byte_hash(std::string_view bytes) noexcept;

// The progress file is text: a head naming the export, then two entry lines of fixed length
// at fixed places, each with its own checksum. An entry is rewritten in place, the older of
// the two each time, so that a write cut short spoils at most that one and the other still
// tells how far the run came.
namespace progress_file {

std::string head(const ExportIdentity& identity);
constexpr std::size_t kEntrySize = 112;
using EntryLine = std::array<char, kEntrySize>;
// The entry line, made without an allocation: it is written after every appointment.
EntryLine entry_line(const ProgressEntry& entry);
std::string entry(const ProgressEntry& entry);
// Where the entry with this sequence number goes, in a file whose head has this size.
std::uint64_t entry_offset(std::size_t head_size, std::uint64_t sequence) noexcept;

struct Parsed {
  ExportIdentity identity;
  ProgressEntry latest;  // the newer of the entries that pass their checksum
  std::size_t head_size = 0;
};
// Nothing when the head is spoilt, the length is wrong, or neither entry passes its checksum.
std::optional<Parsed> parse(std::string_view bytes);

}  // namespace progress_file

// "YYYY-MM-DD HH:MM UTC" for seconds since 1970.
std::string utc_text(std::uint64_t seconds);

}  // namespace cli
