#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"

namespace conversion::fakes {

// Bytes made of parts, each repeated, that are never all held: a file of any size, in memory
// the size of its parts.
class RepeatedParts {
 public:
  struct Part {
    std::string bytes;
    std::uint64_t copies = 1;
  };

  explicit RepeatedParts(std::vector<Part> parts) : parts_(std::move(parts)) {
    for (const Part& part : parts_) size_ += part.bytes.size() * part.copies;
  }

  std::uint64_t size() const { return size_; }

  // A place in the bytes, moved on by each use.
  class Cursor {
   public:
    explicit Cursor(const RepeatedParts& bytes) : bytes_(bytes) {}

    std::uint64_t position() const { return position_; }

    // Copies the next bytes into `buffer`; returns how many there were.
    std::size_t copy_out(std::span<char> buffer) {
      return walk(buffer.size(), [&](std::string_view piece, std::size_t done) {
        std::memcpy(buffer.data() + done, piece.data(), piece.size());
        return true;
      });
    }

    // The index of the first of `bytes` that is not the next byte here (or lies past the
    // end); none when all of them are. Moves past those that are.
    std::optional<std::size_t> first_difference(std::span<const char> bytes) {
      std::optional<std::size_t> differs_at;
      const std::size_t same = walk(bytes.size(), [&](std::string_view piece, std::size_t done) {
        if (std::memcmp(bytes.data() + done, piece.data(), piece.size()) == 0) return true;
        const auto wrong = std::mismatch(piece.begin(), piece.end(), bytes.begin() + done).first;
        differs_at = done + static_cast<std::size_t>(wrong - piece.begin());
        return false;
      });
      if (same == bytes.size()) return std::nullopt;
      return differs_at ? differs_at : same;
    }

   private:
    // Hands the next `count` bytes to `use` piece by piece, while it returns true.
    template <typename Use>
    std::size_t walk(std::size_t count, Use use) {
      std::size_t done = 0;
      while (done < count && part_ < bytes_.parts_.size()) {
        const Part& part = bytes_.parts_[part_];
        const std::size_t length = std::min(count - done, part.bytes.size() - offset_);
        if (!use(std::string_view(part.bytes).substr(offset_, length), done)) break;
        done += length;
        offset_ += length;
        if (offset_ == part.bytes.size()) {
          offset_ = 0;
          if (++copy_ == part.copies) {
            copy_ = 0;
            ++part_;
          }
        }
      }
      position_ += done;
      return done;
    }

    const RepeatedParts& bytes_;
    std::size_t part_ = 0;
    std::uint64_t copy_ = 0;
    std::size_t offset_ = 0;
    std::uint64_t position_ = 0;
  };

 private:
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

// A file system whose export is made up as it is read, and whose intermediate file holds
// nothing: what is written into it is compared, byte for byte, with the bytes it must get, and
// reading it back gives those bytes, as far as they were written. The files have no names of
// their own: any name opens them.
class MadeUpFileSystem : public FileSystem {
 public:
  MadeUpFileSystem(RepeatedParts export_bytes, RepeatedParts intermediate_bytes)
      : export_(std::move(export_bytes)), intermediate_(std::move(intermediate_bytes)) {}

  OpenResult open_export(const std::string&) override {
    return {std::make_unique<Reader>(export_, export_read), 0};
  }
  OpenResult create_intermediate(const std::string&) override {
    intermediate_written = 0;
    first_wrong_byte.reset();
    return {std::make_unique<Checker>(*this), 0};
  }
  OpenResult open_intermediate(const std::string&) override {
    intermediate_read = 0;
    return {std::make_unique<Reader>(intermediate_, intermediate_read, intermediate_written), 0};
  }
  // The ledger is held in `ledger_bytes`, whatever its name.
  LedgerOpenResult open_ledger(const std::string&) override {
    const bool created = !ledger_exists;
    ledger_exists = true;
    return {std::make_unique<MemoryLedger>(ledger_bytes), 0, false, created, ledger_bytes.size()};
  }
  // Held at once: a made-up file has no other run.
  WorkFileHoldResult hold_work_file(const std::string&) override {
    return {std::make_unique<NoHold>(), false, false, 0};
  }
  std::string roaming_data_folder() override { return "/made-up/roaming"; }
  bool is_same_file(FileHandle&, const std::string&) override { return false; }
  std::string program_path() override { return "/made-up/a5convert"; }
  std::string error_text(OsError error) override { return "error " + std::to_string(error); }
  const PathSyntax& path_syntax() const override { return syntax_; }

  std::uint64_t export_read = 0;
  std::uint64_t intermediate_written = 0;
  // The offset of the first byte written into the intermediate file that is not the one it
  // must get (or lies past its end).
  std::optional<std::uint64_t> first_wrong_byte;
  std::uint64_t intermediate_read = 0;
  bool ledger_exists = false;
  std::string ledger_bytes;

 private:
  class NoHold : public WorkFileHold {
   public:
    void remove_file() override {}
  };

  // A ledger in memory: read from the start, then written at the end.
  class MemoryLedger : public LedgerHandle {
   public:
    explicit MemoryLedger(std::string& bytes) : bytes_(bytes) {}
    IoResult read(std::span<char> buffer) override {
      const std::size_t left = bytes_.size() - std::min(at_, bytes_.size());
      const std::size_t count = std::min(buffer.size(), left);
      std::memcpy(buffer.data(), bytes_.data() + at_, count);
      at_ += count;
      return {count, 0};
    }
    IoResult write(std::span<const char> bytes) override {
      bytes_.replace(std::min(at_, bytes_.size()), bytes.size(), bytes.data(), bytes.size());
      at_ += bytes.size();
      return {bytes.size(), 0};
    }
    OsError close() override { return 0; }
    OsError truncate(std::uint64_t size) override {
      bytes_.resize(static_cast<std::size_t>(size));
      at_ = bytes_.size();
      return 0;
    }
    OsError flush() override { return 0; }

   private:
    std::string& bytes_;
    std::size_t at_ = 0;
  };

  class Reader : public FileHandle {
   public:
    Reader(const RepeatedParts& bytes, std::uint64_t& read, std::uint64_t limit = ~std::uint64_t{0})
        : cursor_(bytes), read_(read), limit_(limit) {}
    IoResult read(std::span<char> buffer) override {
      const std::uint64_t left = limit_ - cursor_.position();
      const std::size_t count = cursor_.copy_out(
          buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left))));
      read_ += count;
      return {count, 0};
    }
    IoResult write(std::span<const char>) override { return {0, 1}; }
    OsError close() override { return 0; }

   private:
    RepeatedParts::Cursor cursor_;
    std::uint64_t& read_;
    std::uint64_t limit_;
  };

  class Checker : public FileHandle {
   public:
    explicit Checker(MadeUpFileSystem& files) : files_(files), cursor_(files.intermediate_) {}
    IoResult read(std::span<char>) override { return {0, 1}; }
    IoResult write(std::span<const char> bytes) override {
      const std::uint64_t at = files_.intermediate_written;
      if (!files_.first_wrong_byte) {
        if (const auto wrong = cursor_.first_difference(bytes))
          files_.first_wrong_byte = at + *wrong;
      }
      files_.intermediate_written = at + bytes.size();
      return {bytes.size(), 0};
    }
    OsError close() override { return 0; }

   private:
    MadeUpFileSystem& files_;
    RepeatedParts::Cursor cursor_;
  };

  RepeatedParts export_;
  RepeatedParts intermediate_;
  PathSyntax syntax_{false, nullptr};
};

}  // namespace conversion::fakes
