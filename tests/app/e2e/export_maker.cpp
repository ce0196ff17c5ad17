#include "export_maker.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace e2e {
namespace {

constexpr std::size_t flush_size = 1 << 20;
constexpr std::uint64_t date_length = 16;  // MM/DD/YYYY HH:MM, as the server receives a date

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // splitmix64: the same numbers with every compiler.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

constexpr std::array<const char*, 24> words = {
    "budget", "review", "team",    "lunch",   "call",    "with",   "the",     "client",
    "room",   "4",      "project", "plan",    "dentist", "report", "weekly",  "meeting",
    "slides", "bring",  "notes",   "quarter", "travel",  "to",     "Hamburg", "office"};

std::string phrase(Random& random, std::size_t min_words, std::size_t max_words) {
  std::string text;
  const std::size_t count = min_words + random.below(max_words - min_words + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += words[random.below(words.size())];
  }
  return text;
}

std::string two_digits(std::size_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

std::string date(Random& random) {
  return std::to_string(1995 + random.below(30)) + "-" + two_digits(1 + random.below(12)) + "-" +
         two_digits(1 + random.below(28)) + " " + two_digits(random.below(24)) + ":" +
         two_digits(random.below(60));
}

class ExportWriter {
 public:
  explicit ExportWriter(const std::string& path) : out_(path, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot write " + path);
  }
  void add(const std::string& bytes) {
    buffer_ += bytes;
    made_.bytes += bytes.size();
    if (buffer_.size() >= flush_size) flush();
  }
  MadeExport finish() {
    flush();
    out_.close();
    if (!out_) throw std::runtime_error("cannot finish the export");
    return made_;
  }
  MadeExport& made() { return made_; }

 private:
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
  std::ofstream out_;
  std::string buffer_;
  MadeExport made_;
};

const std::string header =
    "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Location\",\"Notes\",\"Alarm\"\r\n";

}  // namespace

MadeExport make_export(const std::string& path, std::uint64_t size, std::uint64_t seed) {
  Random random(seed);
  ExportWriter writer(path);
  writer.add(header);
  while (writer.made().bytes < size) {
    std::vector<std::string> lines{phrase(random, 2, 6)};
    if (random.below(3) == 0) {
      for (std::size_t extra = 1 + random.below(3); extra > 0; --extra) {
        lines.push_back(phrase(random, 1, 8));
      }
    }
    std::string text = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) text += "\r\n" + lines[i];

    writer.add(std::string(1, random.below(4) == 0 ? '1' : '0') + ",\"" + phrase(random, 1, 2) +
               "\",\"" + date(random) + "\",\"" + date(random) + "\",\"" + text + "\",\"" +
               phrase(random, 0, 3) + "\",\"" + phrase(random, 0, 5) + "\"," +
               (random.below(2) == 0 ? '0' : '1') + "\r\n");
    MadeExport& made = writer.made();
    ++made.appointments;
    made.characters += lines.front().size() + 2 * date_length;
    // The body is the whole text, its line breaks as CR LF, when it has more than one line.
    if (lines.size() > 1) made.characters += text.size();
  }
  return writer.finish();
}

MadeExport make_one_line_export(const std::string& path, std::uint64_t text_size) {
  ExportWriter writer(path);
  writer.add(header);
  writer.add("0,\"long\",\"2026-03-02 09:00\",\"2026-03-02 10:00\",\"");
  const std::string piece = "a very long appointment text, ";
  std::uint64_t left = text_size;
  std::string chunk;
  while (left > 0) {
    chunk.clear();
    while (chunk.size() < flush_size && chunk.size() < left) chunk += piece;
    if (chunk.size() > left) chunk.resize(static_cast<std::size_t>(left));
    writer.add(chunk);
    left -= chunk.size();
  }
  writer.add("\",\"there\",\"\",0\r\n");
  MadeExport& made = writer.made();
  made.appointments = 1;
  made.characters = text_size + 2 * date_length;
  return writer.finish();
}

std::uint64_t file_digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  std::vector<char> block(flush_size);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) *
             0x100000001B3ULL;
    }
  }
  return hash;
}

}  // namespace e2e
