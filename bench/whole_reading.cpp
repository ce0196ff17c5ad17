// a5readbench: the whole native reading of an export, as a conversion does it, with a
// groupware that takes every record and does nothing with it: the pre-pass to the
// intermediate file beside the export, the line reading, GetFields and fixdatetime.
//
//   a5readbench EXPORTFILE
//
// Prints the records read and the seconds the run took; peak memory is measured from outside.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: a5readbench EXPORTFILE\n", stderr);
    return 2;
  }
  FixedNameHost host(argv[1]);
  CountingGroupware groupware;
  const auto files = make_native_file_system();
  ConversionRun run(host, groupware, *files);
  const auto start = std::chrono::steady_clock::now();
  run.Button1Click();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  run.release();
  std::printf("%llu records (%llu bytes of text) in %.3f s\n",
              static_cast<unsigned long long>(groupware.records),
              static_cast<unsigned long long>(groupware.bytes), took.count());
  return host.failed ? 1 : 0;
}
