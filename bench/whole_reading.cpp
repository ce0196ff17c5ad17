// a5readbench: the whole native reading of an export, as a conversion does it, with a
// groupware that takes every record and does nothing with it: the pre-pass to the
// intermediate file beside the export, the line reading, GetFields and fixdatetime.
//
//   a5readbench EXPORTFILE
//
// Prints the records read, the bytes read from the export and the seconds the run took; peak
// memory is measured from outside.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "conversion_run.h"
#include "file_system.h"
#include "groupware.h"
#include "run_host.h"

namespace {

using namespace conversion;

class FixedNameHost : public RunHost {
 public:
  explicit FixedNameHost(std::string name) : name_(std::move(name)) {}
  std::string file_name() override { return name_; }
  void set_form_pointer(Pointer) override {}
  void set_button_pointer(Pointer) override {}
  void set_status_caption(const std::string&) override {}
  void show_error_box(const std::string& text) override {
    std::fprintf(stderr, "a5readbench: %s\n", text.c_str());
    failed = true;
  }
  void close_main_window() override {}
  void pump_events() override {}

  bool failed = false;

 private:
  std::string name_;
};

// Looks at each record once, so that nothing of the parsing can be left out.
class CountingGroupware : public Groupware {
 public:
  void CreateSession() override {}
  void Login() override {}
  void OpenCalendar() override {}
  void PostToSV(fieldtyp& record) override {
    ++records;
    bytes += record.subject.size() + record.bodytext.size() + record.startdate.size();
  }
  void Release() noexcept override {}

  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

// The native file system, counting the bytes read from the export.
class CountingFileSystem : public FileSystem {
 public:
  explicit CountingFileSystem(FileSystem& inner) : inner_(inner) {}

  OpenResult open_export(const std::string& name) override {
    OpenResult opened = inner_.open_export(name);
    if (opened.file)
      opened.file = std::make_unique<CountedFile>(std::move(opened.file), export_read);
    return opened;
  }
  OpenResult create_intermediate(const std::string& path) override {
    return inner_.create_intermediate(path);
  }
  OpenResult open_intermediate(const std::string& path) override {
    return inner_.open_intermediate(path);
  }
  LedgerOpenResult open_ledger(const std::string& path) override {
    return inner_.open_ledger(path);
  }
  WorkFileHoldResult hold_work_file(const std::string& path) override {
    return inner_.hold_work_file(path);
  }
  std::string roaming_data_folder() override { return inner_.roaming_data_folder(); }
  bool is_same_file(FileHandle& file, const std::string& path) override {
    auto* counted = dynamic_cast<CountedFile*>(&file);
    return inner_.is_same_file(counted != nullptr ? counted->inner() : file, path);
  }
  std::string program_path() override { return inner_.program_path(); }
  std::string error_text(OsError error) override { return inner_.error_text(error); }
  const PathSyntax& path_syntax() const override { return inner_.path_syntax(); }

  std::uint64_t export_read = 0;

 private:
  class CountedFile : public FileHandle {
   public:
    CountedFile(std::unique_ptr<FileHandle> inner, std::uint64_t& count)
        : inner_(std::move(inner)), count_(count) {}
    IoResult read(std::span<char> buffer) override {
      const IoResult got = inner_->read(buffer);
      count_ += got.count;
      return got;
    }
    IoResult write(std::span<const char> bytes) override { return inner_->write(bytes); }
    OsError close() override { return inner_->close(); }
    FileHandle& inner() { return *inner_; }

   private:
    std::unique_ptr<FileHandle> inner_;
    std::uint64_t& count_;
  };

  FileSystem& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: a5readbench EXPORTFILE\n", stderr);
    return 2;
  }
  FixedNameHost host(argv[1]);
  CountingGroupware groupware;
  const auto native = make_native_file_system();
  CountingFileSystem files(*native);
  ConversionRun run(host, groupware, files);
  const auto start = std::chrono::steady_clock::now();
  run.Button1Click();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  run.release();
  std::printf("%llu records, %llu bytes read (%llu bytes of text) in %.3f s\n",
              static_cast<unsigned long long>(groupware.records),
              static_cast<unsigned long long>(files.export_read),
              static_cast<unsigned long long>(groupware.bytes), took.count());
  return host.failed ? 1 : 0;
}
