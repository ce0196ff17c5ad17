// The run's posting loop (PostToSV, record after record) against a bare loop that makes the
// same COM calls with the same arguments: each member looked up by name, then invoked.
// Windows x86_64, under Wine with the stand-in server registered and its journal off
// (bench/posting-compare.sh).
//
//   posting_benchmark [APPOINTMENTS [ROUNDS [JOURNAL]]]
// Prints the median time of each loop over the rounds, which alternate the order, and the
// median of the run's time over the bare loop's. With JOURNAL (a file name), it times the
// run's posting loop instead with the stand-in's journal on (written to JOURNAL, emptied
// before each round) and off, each round in a session of its own, as the stand-in takes its
// journal file at each new session.
#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_source.h"
#include "export_generator.h"
#include "fields.h"
#include "fold.h"
#include "line_reader.h"
#include "solvane_groupware.h"

namespace {

using conversion::fieldtyp;

std::vector<fieldtyp> records_of(std::size_t appointments) {
  const std::string bytes = testdata::generate_export(1, appointments);
  std::string folded(bytes.size(), '\0');
  conversion::FoldState state;
  folded.resize(conversion::fold_line_breaks(bytes, folded.data(), state));
  conversion::MemoryByteSource source(folded);
  conversion::LineReader reader(source);
  reader.read_line();
  std::vector<fieldtyp> records;
  while (!reader.eof()) {
    std::string line = reader.read_line();
    if (line.size() <= 20) continue;
    records.emplace_back();
    conversion::GetFields(line, records.back());
  }
  return records;
}

[[noreturn]] void fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
  std::exit(1);
}

// The bare loop: no wrapper, no error texts, nothing kept between calls.
class BareCalls {
 public:
  static void call(IDispatch* object, const wchar_t* name, WORD flags, VARIANTARG* arguments,
                   UINT count, bool put, VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &id);
    if (FAILED(hr)) fail("GetIDsOfNames", hr);
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments, put ? &put_id : nullptr, count, put ? 1U : 0U};
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, &exception, nullptr);
    if (hr != S_OK) fail("Invoke", hr);
  }

  static BSTR bstr(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, made, wide);
    return made;
  }

  static void put_text(IDispatch* appointment, const wchar_t* name, const std::string& text) {
    BSTR value = bstr(text);
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR | VT_BYREF;
    argument.pbstrVal = &value;
    call(appointment, name, DISPATCH_PROPERTYPUT, &argument, 1, true, nullptr);
    SysFreeString(value);
  }

  static void put_true(IDispatch* appointment, const wchar_t* name) {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BOOL;
    argument.boolVal = VARIANT_TRUE;
    call(appointment, name, DISPATCH_PROPERTYPUT, &argument, 1, true, nullptr);
  }

  static void post(IDispatch* calendar, const fieldtyp& record) {
    VARIANT messages;
    VariantInit(&messages);
    call(calendar, L"Messages", DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, 0, false,
         &messages);
    VARIANTARG add[2];  // last argument first
    VariantInit(&add[0]);
    add[0].vt = VT_I4;
    add[0].lVal = 3;
    VariantInit(&add[1]);
    add[1].vt = VT_BSTR;
    add[1].bstrVal = bstr("SV.MESSAGE.APPOINTMENT");
    VARIANT appointment;
    VariantInit(&appointment);
    call(messages.pdispVal, L"Add", DISPATCH_METHOD, add, 2, false, &appointment);
    SysFreeString(add[1].bstrVal);
    put_text(appointment.pdispVal, L"subject", record.subject);
    put_text(appointment.pdispVal, L"StartDate", record.startdate);
    put_text(appointment.pdispVal, L"EndDate", record.enddate);
    if (!record.bodytext.empty()) put_text(appointment.pdispVal, L"BodyText", record.bodytext);
    if (record.personal) put_true(appointment.pdispVal, L"Personal");
    put_true(appointment.pdispVal, L"OnCalendar");
    VariantClear(&messages);
    VariantClear(&appointment);
  }
};

double now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The run's posting loop in a fresh session, the stand-in journaling to `journal` (none when
// empty); the session's making is not timed.
double journaled_loop(std::vector<fieldtyp>& records, const std::string& journal) {
  if (!journal.empty()) DeleteFileA(journal.c_str());
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", journal.empty() ? nullptr : journal.c_str());
  groupware::SolvaneGroupware groupware;
  groupware.CreateSession();
  groupware.Login();
  groupware.OpenCalendar();
  const double start = now();
  for (fieldtyp& record : records) groupware.PostToSV(record);
  return now() - start;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t appointments = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string journal = argc > 3 ? argv[3] : "";
  if (FAILED(CoInitialize(nullptr))) fail("CoInitialize", E_FAIL);
  if (!journal.empty()) {
    std::vector<fieldtyp> records = records_of(appointments);
    journaled_loop(records, journal);  // both paths warm
    journaled_loop(records, {});
    std::vector<double> on_times, off_times, ratios;
    for (int round = 0; round < rounds; ++round) {
      double on = 0, off = 0;
      if (round % 2 == 0) {
        on = journaled_loop(records, journal);
        off = journaled_loop(records, {});
      } else {
        off = journaled_loop(records, {});
        on = journaled_loop(records, journal);
      }
      on_times.push_back(on);
      off_times.push_back(off);
      ratios.push_back(on / off);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("appointments=%zu rounds=%d\n", records.size(), rounds);
    std::printf("journal_on=%.4f journal_off=%.4f\n", median(on_times), median(off_times));
    std::printf("ratio=%.3f lowest=%.3f highest=%.3f\n", median(ratios), ratios.front(),
                ratios.back());
  } else {
    std::vector<fieldtyp> records = records_of(appointments);
    groupware::SolvaneGroupware groupware;
    groupware.CreateSession();
    groupware.Login();
    groupware.OpenCalendar();
    IDispatch* const calendar = groupware.calendar_obj().object();

    const auto run_loop = [&] {
      const double start = now();
      for (fieldtyp& record : records) groupware.PostToSV(record);
      return now() - start;
    };
    const auto bare_loop = [&] {
      const double start = now();
      for (const fieldtyp& record : records) BareCalls::post(calendar, record);
      return now() - start;
    };
    run_loop();  // both paths warm
    bare_loop();
    std::vector<double> run_times, bare_times, ratios;
    for (int round = 0; round < rounds; ++round) {
      double run = 0, bare = 0;
      if (round % 2 == 0) {
        run = run_loop();
        bare = bare_loop();
      } else {
        bare = bare_loop();
        run = run_loop();
      }
      run_times.push_back(run);
      bare_times.push_back(bare);
      ratios.push_back(run / bare);
    }
    std::printf("appointments=%zu rounds=%d\n", records.size(), rounds);
    std::printf("run_loop=%.4f bare_loop=%.4f\n", median(run_times), median(bare_times));
    std::printf("ratio=%.3f\n", median(ratios));
  }
  CoUninitialize();
  return 0;
}
