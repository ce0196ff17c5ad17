/*
 * Writes big exports for the tests and works out what a conversion of each should post. One maker
 * builds the text in memory from a seeded generator and has the preview count it; the other
 * streams one long line in blocks and gets its figures by arithmetic.
 */
#include "export_maker.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "export_generator.h"
#include "export_preview.h"

namespace e2e {
namespace {

constexpr std::size_t block_size = 1 << 20;
constexpr std::uint64_t date_length = 16;  // MM/DD/YYYY HH:MM, as the server receives a date

void write_bytes(std::ofstream& out, const std::string& bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::ofstream open_for_writing(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

// An earlier failed write leaves the stream's error state set and closing flushes the rest, so
// this one check covers every write before it.
void finish(std::ofstream& out, const std::string& path) {
  out.close();
  if (!out) throw std::runtime_error("cannot finish " + path);
}

}  // namespace

MadeExport make_export(const std::string& path, std::uint64_t size, std::uint64_t seed) {
  std::string bytes = testdata::ExportGenerator::header();
  // The loop overshoots size by up to one appointment; the extra block leaves room for that.
  bytes.reserve(static_cast<std::size_t>(size) + block_size);
  testdata::ExportGenerator generator(seed);
  while (bytes.size() < size) generator.append_appointment(bytes);
  std::ofstream out = open_for_writing(path);
  write_bytes(out, bytes);
  finish(out, path);

  MadeExport made;
  made.bytes = bytes.size();
  const preview::Preview predicted = preview::preview_export(bytes);
  made.appointments = predicted.records.size();
  for (const preview::PreviewRecord& record : predicted.records) {
    const conversion::fieldtyp& fields = record.record;
    made.characters += fields.subject.size() + fields.startdate.size() + fields.enddate.size() +
                       fields.bodytext.size();
  }
  return made;
}

MadeExport make_one_line_export(const std::string& path, std::uint64_t text_size) {
  std::ofstream out = open_for_writing(path);
  const std::string header = testdata::ExportGenerator::header();
  const std::string before = "0,\"long\",\"2026-03-02 09:00\",\"2026-03-02 10:00\",\"";
  const std::string after = "\",\"there\",\"\",0\r\n";
  write_bytes(out, header + before);
  const std::string piece = "a very long appointment text, ";
  std::string block;
  while (block.size() < block_size) block += piece;
  // The 30-byte piece makes a block of 1048590 bytes, so a text_size of 2000000 goes out as
  // 1048590 and then 951410.
  for (std::uint64_t left = text_size; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
  write_bytes(out, after);
  finish(out, path);

  MadeExport made;
  made.bytes = header.size() + before.size() + text_size + after.size();
  made.appointments = 1;
  // The text is ASCII, so a byte is one character: a text_size of 100 gives 132 with the two
  // dates.
  made.characters = text_size + 2 * date_length;
  return made;
}

std::uint64_t file_digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  std::vector<char> block(block_size);
  // The last read usually comes up short and fails, yet gcount still holds its bytes; without that
  // test the file's tail would be left out of the hash.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) *
             0x100000001B3ULL;
    }
  }
  return hash;
}

}  // namespace e2e
