// The failure switches that make sense across processes: each row is run against the
// stand-in in process (its DLL loaded by the test) and as a local server, with the same rules
// from the same settings file, and must end the same way, with the same appointments made.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "local_fixture.h"
#include "ole_errors.h"
#include "standin_clsid.h"

namespace local_test {
namespace {

// A session of the stand-in DLL loaded into this process, as COM would make it in process.
groupware::DispatchRef in_process_session() {
  static const HMODULE dll = LoadLibraryA(e2e::windows_path(A5_STANDIN_DLL_FILE).c_str());
  const FARPROC entry = dll != nullptr ? GetProcAddress(dll, "DllGetClassObject") : nullptr;
  if (entry == nullptr) throw std::runtime_error("no stand-in DLL");
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  IClassFactory* factory = nullptr;
  if (FAILED(reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(entry))(
          standin::SessionClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    throw std::runtime_error("no class factory");
  }
  IDispatch* session = nullptr;
  const HRESULT hr =
      factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&session));
  factory->Release();
  if (FAILED(hr)) throw std::runtime_error("no session");
  return groupware::DispatchRef::adopt(session);
}

// The appointment lines, serials left out: the DLL's go on from row to row.
std::vector<std::string> appointments(const std::vector<std::string>& journal) {
  static const std::regex serial("#[0-9]+");
  std::vector<std::string> found;
  for (const std::string& line : journal) {
    if (line.starts_with("appointment ")) found.push_back(std::regex_replace(line, serial, "#"));
  }
  return found;
}

using FailureSwitches = LocalServerTest;

TEST_F(FailureSwitches, EndRunsAsTheyDoInProcess) {
  const std::string no_object = "Variant does not reference an automation object";
  const struct {
    const char* rules;
    Outcome expected;
    std::size_t appointments;
  } rows[] = {
      {"Login=exception:Wrong password.", {{"Unable to access Solvane!"}, "", 0}, 0},
      {"Add=exception:Is the calendar full?@2", {{}, "Is the calendar full?", E_FAIL}, 1},
      {"Add=exception:", {{}, groupware::system_text(E_FAIL), E_FAIL}, 0},
      {"OnCalendar=hresult:0x8ABCDEF0@3",
       {{}, "OLE error 8ABCDEF0", static_cast<long>(0x8ABCDEF0)},
       3},
      {"Messages=sfalse", {{}, groupware::system_text(S_FALSE), S_FALSE}, 0},
      {"Personal=unknown", {{}, "Method 'Personal' not supported by automation object", 0}, 3},
      {"RootAccount=i4", {{}, no_object, 0}, 0},
      {"Calendar=null", {{}, no_object, 0}, 0},
      {"Add=empty@4", {{}, no_object, 0}, 3},
  };
  const std::string export_path = write("export.txt", e2e::read_file(e2e::sample_export_path()));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rules);
    settings("in-process.txt", row.rules);
    {
      groupware::SolvaneGroupware groupware(in_process_session);
      EXPECT_EQ(row.expected, convert(export_path, groupware));
    }
    settings("local.txt", row.rules);
    {
      groupware::SolvaneGroupware groupware;
      EXPECT_EQ(row.expected, convert(export_path, groupware));
    }
    ASSERT_TRUE(wait_for_no_server());
    const std::vector<std::string> in_process = journal("in-process.txt");
    const std::vector<std::string> local = journal("local.txt");
    EXPECT_EQ(row.appointments, appointments(local).size());
    EXPECT_EQ(appointments(in_process), appointments(local));
    ASSERT_FALSE(in_process.empty());
    ASSERT_FALSE(local.empty());
    EXPECT_TRUE(in_process.back().ends_with(" live=0")) << in_process.back();
    EXPECT_EQ("exit live=0 locks=0", local.back()) << "every object released";
    std::filesystem::remove(path("in-process.txt"));
    std::filesystem::remove(path("local.txt"));
  }
}

}  // namespace
}  // namespace local_test
