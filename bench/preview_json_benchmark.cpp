// What the JSON library would cost the preview's --json output: the preview of an export held
// in memory, each record written as its JSON line by the preview's own writer, and the same
// records written by nlohmann's library, in two ways: an ordered object per record, dumped;
// and the library's escape of each text alone (a one-string value, dumped), the line put
// together around them. The library takes only UTF-8, so the 8-bit texts are made UTF-8
// first. All read and parse the same export, so the ratio of their speeds is what the
// library would cost the whole preview.
//
//   build/native/bench/preview_json_benchmark --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "byte_source.h"
#include "export_generator.h"
#include "export_preview.h"
#include "record_output.h"

namespace {

const std::string& export_bytes() {
  static const std::string bytes = testdata::generate_export(1, 100000);
  return bytes;
}

// Each byte as the code point of its value, in UTF-8: what the preview's own writer does
// inside its escapes.
std::string as_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

class JsonLines : public preview::PreviewSink {
 public:
  enum class Writer { own, library_object, library_texts };
  explicit JsonLines(Writer writer) : writer_(writer) {}

  void record(const preview::PreviewRecord& record) override {
    const conversion::fieldtyp& r = record.record;
    if (writer_ == Writer::library_texts) {
      line_ = "{\"line\":" + std::to_string(record.line);
      line_ += r.personal ? ",\"personal\":true" : ",\"personal\":false";
      for (const auto& [key, text] :
           {std::pair{",\"text2\":", &r.text2}, std::pair{",\"startdate\":", &r.startdate},
            std::pair{",\"enddate\":", &r.enddate}, std::pair{",\"subject\":", &r.subject},
            std::pair{",\"bodytext\":", &r.bodytext}, std::pair{",\"text6\":", &r.text6},
            std::pair{",\"text7\":", &r.text7}}) {
        line_ += key;
        line_ += nlohmann::json(as_utf8(*text)).dump();
      }
      line_ += r.flag8 ? ",\"flag8\":true}\n" : ",\"flag8\":false}\n";
      bytes_ += line_.size();
      return;
    }
    if (writer_ == Writer::own) {
      line_.resize(preview::record_size_bound(record));
      bytes_ += static_cast<std::uint64_t>(preview::write_json_record(line_.data(), record) -
                                           line_.data());
      return;
    }
    nlohmann::ordered_json json;
    json["line"] = record.line;
    json["personal"] = r.personal;
    json["text2"] = as_utf8(r.text2);
    json["startdate"] = as_utf8(r.startdate);
    json["enddate"] = as_utf8(r.enddate);
    json["subject"] = as_utf8(r.subject);
    json["bodytext"] = as_utf8(r.bodytext);
    json["text6"] = as_utf8(r.text6);
    json["text7"] = as_utf8(r.text7);
    json["flag8"] = r.flag8;
    line_ = json.dump();
    bytes_ += line_.size() + 1;
  }
  void warning(const preview::PreviewWarning&) override {}

  std::uint64_t bytes() const { return bytes_; }

 private:
  Writer writer_;
  std::string line_;
  std::uint64_t bytes_ = 0;
};

void BM_PreviewJson(benchmark::State& state) {
  const auto writer = static_cast<JsonLines::Writer>(state.range(0));
  static const char* const kNames[] = {"the preview's own writer", "library: an object a record",
                                       "library: each text's escape"};
  state.SetLabel(kNames[state.range(0)]);
  std::uint64_t written = 0;
  for (auto _ : state) {
    conversion::MemoryByteSource source(export_bytes());
    JsonLines sink(writer);
    preview::preview_export(source, sink);
    written = sink.bytes();
    benchmark::DoNotOptimize(written);
  }
  if (written == 0) state.SkipWithError("no JSON written");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * export_bytes().size()));
}
BENCHMARK(BM_PreviewJson)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
