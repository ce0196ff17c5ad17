// a5libcsvbench: the baseline parser, Debian's libcsv, over an export file with callbacks that
// do nothing, read in the same 64 KiB blocks as the converter reads.
//
//   a5libcsvbench EXPORTFILE
#include <csv.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Running totals, handed to the callbacks through libcsv's untyped data pointer.
struct Counts {
  std::size_t fields = 0;
  std::size_t records = 0;
  unsigned long long bytes = 0;
};

void on_field(void*, std::size_t, void* data) { ++static_cast<Counts*>(data)->fields; }
void on_record(int, void* data) { ++static_cast<Counts*>(data)->records; }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: a5libcsvbench EXPORTFILE\n", stderr);
    return 2;
  }
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(argv[1], "rb"));
  if (!file) {
    std::perror(argv[1]);
    return 2;
  }
  // Without stdio's buffer the reads go straight into the block; this must come before the first
  // read.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) return 1;
  Counts counts;
  std::vector<char> block(64 * 1024);
  // A count of zero means end of file or a read error; ferror tells them apart after the loop.
  while (const std::size_t count = std::fread(block.data(), 1, block.size(), file.get())) {
    counts.bytes += count;
    // The parser keeps its state between calls, so a field may span two blocks. A count below the
    // one given means that parsing stopped on an error.
    if (csv_parse(&parser, block.data(), count, on_field, on_record, &counts) != count) {
      std::fprintf(stderr, "a5libcsvbench: %s\n", csv_strerror(csv_error(&parser)));
      return 1;
    }
  }
  // Hands over a last record that has no line break after it, so it must run before the totals are
  // printed.
  csv_fini(&parser, on_field, on_record, &counts);
  csv_free(&parser);
  if (std::ferror(file.get())) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu records, %llu bytes read, %zu fields\n", counts.records, counts.bytes,
              counts.fields);
  return 0;
}
