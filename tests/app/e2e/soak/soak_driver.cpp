// The soak: one converter process under Wine, driven through its window, converts small
// exports over and over against the in-process stand-in, with a fault injected in about one
// run in five. It checks every run, samples the process's counters ten times after a warm-up,
// and at the end prints the figures and exits 0 only when everything held.
//
//   soak_driver [--runs N] [--seed S] [--fault-rate F] [--faults all|member|missing|blocked]
//               [--work FOLDER]
//
// Defaults: 1,000 runs, a seed from the clock, faults of every kind in 0.2 of the runs, a
// fresh folder in the build tree.
//
// Every random choice comes from the seed, which is printed, and the sampling from the
// number of runs: the same runs and seed replay the soak.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "export_preview.h"
#include "soak_calls.h"
#include "soak_exports.h"
#include "soak_faults.h"
#include "soak_journal.h"
#include "soak_resources.h"
#include "window_probe.h"

namespace soak {
namespace {

using e2e::AppProcess;

struct Options {
  int runs = 1000;
  std::uint64_t seed = 0;
  double fault_rate = 0.2;
  std::string faults = "all";
  std::string work;
};

constexpr int kGeneratedExports = 6;
constexpr std::size_t kProblemsShown = 30;
// The samples after the warm-up, whatever the number of runs.
constexpr int kSamples = 10;
constexpr char kProgramTitle[] = "Agendra 5 Converter";
// How far the counters may rise above the baseline and still count as flat. Handles and
// windows are exact counts that hold still once warm, so a few cover a system library that a
// rare error loads late, and a leak of one per run, or per faulted run, still shows. Wine's
// private figure moves by whole 4 KiB pages: eight pages for that and the heap's own movement,
// and 256 bytes for each faulted run (and each run whose export was warned of), which under
// Wine adds about 230 bytes (a member fault; a box of the run's own about 45) that scripts/soak-rise.sh traces to the program's window
// path under Wine, not to the calls, the stand-in or the box itself (see docs/testing.md).
constexpr Tolerance kTolerance{.handles = 4,
                               .gdi_objects = 4,
                               .user_objects = 2,
                               .private_bytes = 32 * 1024,
                               .private_bytes_per_faulted_run = 256};

// One export the soak converts, with the bytes it must still hold at the end, the
// appointments it posts and the member calls of its run.
struct Export {
  std::string path;
  std::string bytes;
  std::vector<std::string> predicted;
  RunCalls calls;
};

struct BoxSeen {
  std::string caption;
  std::string text;
};

struct RunOutcome {
  bool returned = false;  // the Convert command returned
  std::vector<BoxSeen> boxes;
};

// What the soak counts, for the figures at the end.
struct Tally {
  int clean_runs = 0;
  int member_faults = 0;
  int member_faults_fired = 0;  // seen in the journal failing the call they were set on
  int missing_exports = 0;
  int blocked_intermediates = 0;
  // Runs whose export the window warned of before the session (answered Yes): a box of the
  // run's own, which rises the private figure as a missing export's does.
  int warned_exports = 0;
  int default_error_boxes = 0;
  int appointments_checked = 0;
  std::map<std::string, int> pairs_fired;  // "Member kind" of the member faults that fired
};

Options parse_options(int argc, char** argv) {
  Options options;
  options.seed =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runs") {
      options.runs = std::stoi(value);
    } else if (name == "--seed") {
      options.seed = std::stoull(value);
    } else if (name == "--faults") {
      options.faults = value;
    } else if (name == "--fault-rate") {
      options.fault_rate = std::stod(value);
    } else if (name == "--work") {
      options.work = e2e::windows_path(value);
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  if (argc % 2 == 0) throw std::invalid_argument("an option without its value");
  if (options.runs < 1 || options.fault_rate < 0 || options.fault_rate > 1) {
    throw std::invalid_argument("a count or rate out of range");
  }
  return options;
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

// The runs after which the counters are sampled: the last of the warm-up, whose sample is the
// baseline, then ten spread evenly over the runs after it; fewer when there are not enough
// runs. The first runs load what the program keeps for the rest of its life (the stand-in's
// DLL, the boxes' resources, the heap's first blocks, which still grow by a few pages between
// runs 10 and 20): the warm-up is a tenth of the runs, at least twenty.
std::vector<int> sampled_runs(int runs) {
  const int warm_up = std::min(runs, std::max(20, runs / 10));
  std::vector<int> sampled{warm_up};
  for (int i = 1; i <= kSamples; ++i) {
    const int run = warm_up + (i * (runs - warm_up) + kSamples - 1) / kSamples;
    if (run > sampled.back()) sampled.push_back(run);
  }
  return sampled;
}

// Writes the exports into folders of their own (each gets its own intermediate file):
// generated ones, and the two samples of the repository.
std::vector<Export> write_exports(const std::string& work, std::mt19937_64& random) {
  std::vector<std::string> contents;
  for (int i = 0; i < kGeneratedExports; ++i) contents.push_back(generate_export(random, i == 0));
  contents.push_back(e2e::read_file(e2e::sample_export_path()));
  contents.push_back(e2e::read_file(e2e::windows_path(A5_WORKED_EXAMPLE)));
  make_folder(work + "\\exports");
  std::vector<Export> exports;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string folder = work + "\\exports\\" + std::to_string(i);
    make_folder(folder);
    std::vector<conversion::fieldtyp> records;
    for (const auto& previewed : preview::preview_export(contents[i]).records) {
      records.push_back(previewed.record);
    }
    Export made{folder + "\\export.txt", contents[i], predicted_appointments(records),
                run_calls(records)};
    e2e::write_file(made.path, made.bytes);
    exports.push_back(std::move(made));
  }
  return exports;
}

// The stand-in reads its failure rules from this file whenever a session is made.
void write_settings(const std::string& path, const std::string& rules) {
  e2e::write_file(path, "fail=" + rules + "\r\n");
}

// Presses Convert and answers every box the run shows, until the command returns.
RunOutcome convert(const AppProcess& app) {
  RunOutcome outcome;
  e2e::Press press(app.window().Button1);
  while (!press.done()) {
    const HWND box = e2e::find_window(app.id(), "#32770");
    const auto texts = box == nullptr ? std::nullopt : e2e::texts_of_box(box);
    // The end box and the ledger's questions are AppProcess's to answer.
    if (!texts || e2e::run_box_kind(texts->caption, texts->text) != e2e::RunBoxKind::other) {
      Sleep(10);
      continue;
    }
    outcome.boxes.push_back({texts->caption, texts->text});
    e2e::press_ok(box);
    e2e::wait_until([&] { return !IsWindow(box) || !IsWindowVisible(box); });
  }
  outcome.returned = press.finished();
  return outcome;
}

std::string describe_boxes(const std::vector<BoxSeen>& boxes) {
  std::string text;
  for (const auto& box : boxes) text += " [" + box.caption + ": " + box.text + "]";
  return text.empty() ? " no box" : text;
}

class Soak {
 public:
  explicit Soak(const Options& options)
      : options_(options), random_(options.seed), sampled_runs_(sampled_runs(options.runs)) {}

  int run();

 private:
  void check_settings_are_read(AppProcess& app);
  void one_run(AppProcess& app, int run);
  void check_run(int run, const Fault& fault, const Export& chosen, const RunOutcome& outcome,
                 const std::vector<std::string>& lines, const LiveObjects& before);
  void check_member_fault(int run, const Fault& fault, const Export& chosen,
                          const RunOutcome& outcome, const std::vector<std::string>& lines);
  void take_sample(const ProcessCounters& counters, int run);
  void check_idle(const AppProcess& app, int run);
  void check_end(AppProcess& app);
  void check_exports();
  bool check_flat();
  void print_figures(double seconds);
  void problem(int run, const std::string& text);

  Options options_;
  std::mt19937_64 random_;
  std::vector<int> sampled_runs_;
  std::unique_ptr<FaultPlan> faults_;
  std::vector<Export> exports_;
  std::string blocked_export_;
  std::string missing_export_;
  std::string settings_;
  std::unique_ptr<JournalTail> journal_;
  LiveObjects live_;
  std::vector<ResourceSample> samples_;
  Tally tally_;
  std::vector<std::string> problems_;
};

void Soak::problem(int run, const std::string& text) {
  problems_.push_back("run " + std::to_string(run) + ": " + text);
}

int Soak::run() {
  std::cout << "soak: " << options_.runs << " runs, seed " << options_.seed
            << ", counters sampled after runs 0";
  for (const int run : sampled_runs_) std::cout << ", " << run;
  std::cout << " (the first after the warm-up is the baseline)" << std::endl;
  // A flat line needs enough samples after the baseline to be told from a rise.
  if (static_cast<int>(sampled_runs_.size()) - 1 < kSamples) {
    std::cout << "soak FAILED: too few samples to judge flatness: " << options_.runs
              << " runs give " << sampled_runs_.size() - 1 << " samples after the warm-up of "
              << sampled_runs_.front() << " runs, " << kSamples << " are needed (at least "
              << 20 + kSamples << " runs)" << std::endl;
    return 1;
  }
  const std::string work = options_.work.empty() ? e2e::fresh_work_folder("soak") : options_.work;
  make_folder(work);
  exports_ = write_exports(work, random_);
  std::vector<RunCalls> calls;
  for (const Export& made : exports_) calls.push_back(made.calls);
  faults_ =
      std::make_unique<FaultPlan>(random_, options_.fault_rate, std::move(calls), options_.faults);
  // An export beside a folder of the intermediate file's name: the file cannot be created.
  make_folder(work + "\\blocked");
  make_folder(work + "\\blocked\\svcnvt.cvt");
  blocked_export_ = work + "\\blocked\\export.txt";
  e2e::write_file(blocked_export_, exports_.front().bytes);
  missing_export_ = work + "\\exports\\not there.txt";
  settings_ = work + "\\standin-settings.txt";
  const std::string journal_path = work + "\\journal.txt";
  DeleteFileA(journal_path.c_str());
  journal_ = std::make_unique<JournalTail>(journal_path);
  write_settings(settings_, "");
  SetEnvironmentVariableA("A5_STANDIN_SETTINGS", settings_.c_str());

  const auto start = std::chrono::steady_clock::now();
  {
    // Every run converts its export in full: the ledger's questions are answered so.
    const std::string ledger_path = journal_path + ".ledger";
    DeleteFileA(ledger_path.c_str());
    AppProcess app(journal_path, {}, std::nullopt, ledger_path);
    app.create_all_again_always();
    const ProcessCounters counters(app.id());
    take_sample(counters, 0);
    check_settings_are_read(app);
    for (int run = 1; run <= options_.runs && app.running(); ++run) {
      one_run(app, run);
      if (std::find(sampled_runs_.begin(), sampled_runs_.end(), run) != sampled_runs_.end()) {
        take_sample(counters, run);
      }
    }
    check_end(app);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  check_exports();
  const bool flat = check_flat();
  print_figures(elapsed.count());
  for (std::size_t i = 0; i < problems_.size() && i < kProblemsShown; ++i) {
    std::cout << "PROBLEM " << problems_[i] << "\n";
  }
  const bool passed = problems_.empty() && flat;
  std::cout << (passed ? "soak passed" : "soak FAILED") << " (seed " << options_.seed << ")"
            << std::endl;
  return passed ? 0 : 1;
}

void Soak::take_sample(const ProcessCounters& counters, int run) {
  samples_.push_back(counters.sample(run));
  samples_.back().faulted_runs = tally_.member_faults + tally_.missing_exports +
                                 tally_.blocked_intermediates + tally_.warned_exports;
  const ResourceSample& s = samples_.back();
  for (const std::string& text : unreadable_counters(s)) problem(run, text);
  std::cout << "after run " << run << ": handles " << describe(s.handles) << ", GDI "
            << describe(s.gdi_objects) << ", USER " << describe(s.user_objects)
            << ", private bytes " << describe(s.private_bytes) << ", problems " << problems_.size()
            << std::endl;
}

// The soak's faults reach the stand-in only through its settings file: shown once here.
void Soak::check_settings_are_read(AppProcess& app) {
  write_settings(settings_, "Add=exception:Settings read@1");
  e2e::set_text(app.window().Edit1, exports_.front().path);
  const RunOutcome outcome = convert(app);
  live_.take(journal_->new_lines(), problems_);
  if (outcome.boxes.size() != 1 || outcome.boxes[0].text != "Settings read.") {
    problem(0,
            "the stand-in did not fail as its settings file says:" + describe_boxes(outcome.boxes));
  }
}

void Soak::one_run(AppProcess& app, int run) {
  const Fault fault = faults_->next();
  const Export& chosen = exports_[fault.export_index];
  std::string path = chosen.path;
  if (fault.kind == Fault::Kind::missing_export) path = missing_export_;
  if (fault.kind == Fault::Kind::blocked_intermediate) path = blocked_export_;
  write_settings(settings_, fault.rules);
  e2e::set_text(app.window().Edit1, path);

  const LiveObjects before = live_;
  const std::size_t warnings_before = app.export_warning_texts().size();
  const RunOutcome outcome = convert(app);
  if (app.export_warning_texts().size() > warnings_before) ++tally_.warned_exports;
  if (!outcome.returned) {
    problem(run, "the Convert command did not return (" + fault.rules + ")");
    return;
  }
  const std::vector<std::string> lines = journal_->new_lines();
  live_.take(lines, problems_);
  check_run(run, fault, chosen, outcome, lines, before);
  if (app.running()) check_idle(app, run);
}

void Soak::check_run(int run, const Fault& fault, const Export& chosen, const RunOutcome& outcome,
                     const std::vector<std::string>& lines, const LiveObjects& before) {
  for (const std::string& line : lines) {
    if (line.starts_with("bad-failure-rule")) problem(run, line);
  }
  // Between runs the stand-in holds what the program keeps: at most the session, its
  // account and its calendar, and no message collection or appointment.
  std::map<std::string, int> kinds;
  for (const auto& [name, kind] : live_.objects()) ++kinds[kind];
  for (const auto& [kind, count] : kinds) {
    if (count > 1 || (kind != "Session" && kind != "Account" && kind != "Calendar")) {
      problem(run, "live after the run: " + live_.describe() + " (" + fault.rules + ")");
      break;
    }
  }
  switch (fault.kind) {
    case Fault::Kind::none: {
      ++tally_.clean_runs;
      if (!outcome.boxes.empty())
        problem(run, "a clean run showed" + describe_boxes(outcome.boxes));
      const std::vector<std::string> posted = posted_appointments(lines);
      tally_.appointments_checked += static_cast<int>(posted.size());
      if (posted != chosen.predicted) {
        problem(run, "posted " + std::to_string(posted.size()) + " appointments, the preview " +
                         "predicts " + std::to_string(chosen.predicted.size()) + " for " +
                         chosen.path);
      }
      if (live_.objects().size() != 3) {
        problem(run, "after a clean run the stand-in holds " + live_.describe());
      }
      break;
    }
    case Fault::Kind::member:
      check_member_fault(run, fault, chosen, outcome, lines);
      break;
    case Fault::Kind::missing_export:
      ++tally_.missing_exports;
      if (outcome.boxes.size() != 1 || outcome.boxes[0].text != "Unable to open file.") {
        problem(run, "a missing export:" + describe_boxes(outcome.boxes));
      }
      if (live_.objects() != before.objects()) problem(run, "a missing export opened a session");
      break;
    case Fault::Kind::blocked_intermediate:
      ++tally_.blocked_intermediates;
      if (outcome.boxes.size() != 1 || outcome.boxes[0].caption != "Error" ||
          !outcome.boxes[0].text.ends_with("No appointments were converted.")) {
        problem(run, "an intermediate file that cannot be made:" + describe_boxes(outcome.boxes));
      }
      if (!posted_appointments(lines).empty()) problem(run, "posted without an intermediate file");
      break;
  }
}

// A member fault fails the call it was set on, as the run's last call; the failure shows in
// the default error box; and the appointments before the failing one are posted whole, the
// failing one in part at most (the properties put before the failing put), none after it.
void Soak::check_member_fault(int run, const Fault& fault, const Export& chosen,
                              const RunOutcome& outcome, const std::vector<std::string>& lines) {
  ++tally_.member_faults;
  const auto same_member = [&](const std::string& member) {
    return member.size() == fault.member.size() &&
           std::equal(member.begin(), member.end(), fault.member.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  const std::vector<JournalCall> calls = calls_in(lines);
  const int lookups =
      static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
        return c.lookup && same_member(c.member);
      }));
  const bool fired = !calls.empty() && calls.back().lookup == fault.at_lookup &&
                     same_member(calls.back().member) && lookups == fault.call &&
                     (fault.answer_begins ? calls.back().answer.starts_with(fault.answer)
                                          : calls.back().answer == fault.answer);
  if (fired) {
    ++tally_.member_faults_fired;
    ++tally_.pairs_fired[fault.member + " " + fault.switch_kind];
  } else {
    problem(run, fault.rules + " did not fail call " + std::to_string(fault.call) + " of " +
                     fault.member + " as the run's last call: the journal's last call is " +
                     (calls.empty() ? std::string("none")
                                    : (calls.back().lookup ? "a lookup of " : "an invocation of ") +
                                          calls.back().member + " -> " + calls.back().answer) +
                     ", after " + std::to_string(lookups) + " lookups of " + fault.member);
  }

  if (outcome.boxes.size() != 1 || outcome.boxes[0].caption != kProgramTitle ||
      outcome.boxes[0].text.empty()) {
    problem(run,
            fault.rules + " did not show the default error box:" + describe_boxes(outcome.boxes));
  } else {
    ++tally_.default_error_boxes;
  }

  const std::size_t whole = static_cast<std::size_t>(std::max(fault.appointment, 0));
  std::vector<std::string> expected(chosen.predicted.begin(),
                                    chosen.predicted.begin() + static_cast<std::ptrdiff_t>(whole));
  if (fault.on_put) {
    const std::string& failing = chosen.predicted[whole];
    expected.push_back(failing.substr(0, failing.find(" " + fault.member + "=")));
  }
  const std::vector<std::string> posted = posted_appointments(lines);
  if (posted != expected) {
    problem(run, fault.rules + " on " + chosen.path + " posted " + std::to_string(posted.size()) +
                     " appointments, not the " + std::to_string(whole) +
                     " before the failing one whole" +
                     (fault.on_put ? " and the failing one up to " + fault.member : ""));
  }
}

// After every run the window is back at rest: no box, enabled, an idle caption.
void Soak::check_idle(const AppProcess& app, int run) {
  const std::string caption = e2e::text_of(app.window().Button1);
  if (e2e::find_window(app.id(), "#32770") != nullptr) problem(run, "a box stayed open");
  if (!IsWindowEnabled(app.window().form)) problem(run, "the window stayed disabled");
  if (caption != "&Convert" && caption != "&Convert File") {
    problem(run, "the button reads \"" + caption + "\" after the run");
  }
}

void Soak::check_end(AppProcess& app) {
  if (!app.running()) {
    problem(options_.runs, "the program ended during the soak");
    return;
  }
  if (app.close() != std::optional<DWORD>(0)) problem(options_.runs, "the program did not end");
  const std::vector<std::string> lines = journal_->new_lines();
  live_.take(lines, problems_);
  if (!live_.objects().empty()) problem(options_.runs, "live at the end: " + live_.describe());
  if (lines.empty() || lines.back() != "detach live=0") {
    problem(options_.runs, "the journal does not end with \"detach live=0\"");
  }
}

void Soak::check_exports() {
  for (const Export& made : exports_) {
    if (e2e::read_file(made.path) != made.bytes) problem(options_.runs, made.path + " changed");
  }
  if (e2e::read_file(blocked_export_) != exports_.front().bytes) {
    problem(options_.runs, blocked_export_ + " changed");
  }
}

bool Soak::check_flat() {
  const ResourceSample* baseline = nullptr;
  int after_baseline = 0;
  for (const ResourceSample& sample : samples_) {
    if (sample.after_runs == sampled_runs_.front()) baseline = &sample;
    if (sample.after_runs > sampled_runs_.front()) ++after_baseline;
  }
  if (baseline == nullptr || after_baseline < kSamples) {
    std::cout << "NOT FLAT: too few samples to judge flatness (" << after_baseline
              << " after the warm-up, " << kSamples << " needed)\n";
    return false;
  }
  const std::vector<std::string> growth = growth_beyond(samples_, *baseline, kTolerance);
  for (const std::string& text : growth) std::cout << "NOT FLAT " << text << "\n";
  return growth.empty();
}

void Soak::print_figures(double seconds) {
  const int faults = tally_.member_faults + tally_.missing_exports + tally_.blocked_intermediates;
  std::cout << "\nruns " << options_.runs << " (seed " << options_.seed << ") in " << seconds
            << " s\n"
            << "  clean " << tally_.clean_runs << ", appointments checked against the preview "
            << tally_.appointments_checked << "\n"
            << "  faults injected " << faults << ": member switches " << tally_.member_faults
            << ", of which fired " << tally_.member_faults_fired << " ("
            << tally_.pairs_fired.size() << " of " << faults_->pair_count()
            << " member and kind pairs, " << tally_.default_error_boxes
            << " default error boxes), missing exports " << tally_.missing_exports
            << ", intermediate files that cannot be made " << tally_.blocked_intermediates
            << ", exports warned of " << tally_.warned_exports << "\n";
  for (const std::string& pair : faults_->pairs_never_drawn()) {
    std::cout << "  no export of this soak can fail " << pair << "\n";
  }
  if (samples_.empty()) return;
  const auto baseline = std::find_if(samples_.begin(), samples_.end(), [&](const auto& sample) {
    return sample.after_runs == sampled_runs_.front();
  });
  const ResourceSample& end = samples_.back();
  if (baseline != samples_.end() && end.after_runs > baseline->after_runs &&
      baseline->private_bytes.state == Reading::State::read &&
      end.private_bytes.state == Reading::State::read) {
    const double rise = static_cast<double>(end.private_bytes.value) -
                        static_cast<double>(baseline->private_bytes.value);
    std::cout << "  private bytes after the warm-up: " << rise << " over "
              << end.after_runs - baseline->after_runs << " runs, "
              << rise / (end.after_runs - baseline->after_runs) << " a run\n";
  }
  const ResourceSample& first = samples_.front();
  const ResourceSample& last = samples_.back();
  std::cout << "  before (run 0) and after (run " << last.after_runs << "): handles "
            << describe(first.handles) << " -> " << describe(last.handles) << ", GDI objects "
            << describe(first.gdi_objects) << " -> " << describe(last.gdi_objects)
            << ", USER objects " << describe(first.user_objects) << " -> "
            << describe(last.user_objects) << ", private bytes " << describe(first.private_bytes)
            << " -> " << describe(last.private_bytes) << std::endl;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  try {
    return soak::Soak(soak::parse_options(argc, argv)).run();
  } catch (const std::exception& error) {
    std::cerr << "soak_driver: " << error.what() << "\n";
    return 2;
  }
}
