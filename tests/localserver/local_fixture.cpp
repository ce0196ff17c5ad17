#include "local_fixture.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "e2e_paths.h"
#include "file_system.h"
#include "ole_error.h"
#include "ole_errors.h"
#include "window_probe.h"

namespace local_test {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

}  // namespace

std::vector<DWORD> server_processes() {
  std::vector<DWORD> found;
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry{};
  // The Toolhelp calls fail unless dwSize is set before the first one.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    // szExeFile holds the bare file name, so the match ignores case and folder, and finds servers
    // whichever client caused them to start.
    if (_stricmp(entry.szExeFile, "standin_server.exe") == 0) found.push_back(entry.th32ProcessID);
  }
  return found;
}

namespace {

// Asks each server to end by a WM_CLOSE to every thread it has.
void ask_to_end(const std::vector<DWORD>& servers) {
  // A thread snapshot covers the whole system whatever process id is passed, hence the filter by
  // owner below.
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (std::find(servers.begin(), servers.end(), entry.th32OwnerProcessID) != servers.end()) {
      PostThreadMessageA(entry.th32ThreadID, WM_CLOSE, 0, 0);
    }
  }
}

}  // namespace

void stop_servers() {
  // Asked to end, a server takes back its class registration: Wine's RPCSS would hand a
  // killed server's registration to every later client ("RPC server unavailable"). A server
  // still starting (its client killed while COM launched it) has no message queue yet and
  // loses the message, so it is asked again until it ends; killed only when it never does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<DWORD> servers = server_processes();
  while (!servers.empty() && std::chrono::steady_clock::now() < deadline) {
    ask_to_end(servers);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A fresh list each round drops servers that have ended and picks up any that appeared
    // meanwhile.
    servers = server_processes();
  }
  for (const DWORD id : servers) {
    const Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    // Null when the process cannot be opened, for example because it ended after the last listing.
    if (!process) continue;
    // On the test's own output, where it falls between the lines of the run it belongs to.
    std::printf("a stand-in server (process %lu) did not end when asked: killed\n",
                static_cast<unsigned long>(id));
    std::fflush(stdout);
    TerminateProcess(process.get(), 1);
    // TerminateProcess only starts the ending; the wait, which needs the SYNCHRONIZE right, gives
    // it up to five seconds.
    WaitForSingleObject(process.get(), 5000);
  }
}

bool wait_for_no_server() {
  return e2e::wait_until([] { return server_processes().empty(); });
}

bool end_servers() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    stop_servers();
    if (wait_for_no_server()) return true;
  }
  return false;
}

void LocalServerTest::SetUp() {
  // Programs started by the test inherit this environment, so leftover values are deleted here.
  for (const char* name : {"A5_STANDIN_JOURNAL", "A5_STANDIN_FAIL", "A5_STANDIN_SETTINGS"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
  stop_servers();
  ASSERT_TRUE(server_processes().empty());
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  folder_ = e2e::windows_path(A5_LOCAL_WORK) + "\\" + test;
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  settings("journal.txt");
  com_initialised_ = SUCCEEDED(CoInitialize(nullptr));
  ASSERT_TRUE(com_initialised_);
}

void LocalServerTest::TearDown() {
  // TearDown also runs when an assertion ended SetUp early; the flag keeps CoUninitialize paired
  // with a CoInitialize that succeeded.
  if (com_initialised_) CoUninitialize();
  stop_servers();
}

void LocalServerTest::settings(const std::string& journal_name, const std::string& fail) const {
  // For "EndDate=exit@3" the second line reads "fail=EndDate=exit@3"; without rules it is just
  // "fail=".
  e2e::write_file(e2e::windows_path(A5_LOCAL_SETTINGS),
                  "journal=" + path(journal_name) + "\r\nfail=" + fail + "\r\n");
}

std::string LocalServerTest::path(const std::string& name) const { return folder_ + "\\" + name; }

std::string LocalServerTest::write(const std::string& name, const std::string& bytes) const {
  e2e::write_file(path(name), bytes);
  return path(name);
}

std::vector<std::string> LocalServerTest::journal(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(e2e::read_file(path(name)));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "boxes [";
  for (const std::string& box : outcome.boxes) out << '"' << box << "\" ";
  // Hex shows a negative HRESULT in its usual form, E_FAIL as 80004005; dec then restores the
  // stream for later output.
  return out << "] raised \"" << outcome.raised << "\" code " << std::hex << outcome.code
             << std::dec;
}

Outcome convert(const std::string& export_path, groupware::SolvaneGroupware& groupware) {
  conversion::fakes::RecordingHost host(export_path);
  const auto files = conversion::make_native_file_system();
  Outcome outcome;
  conversion::ConversionRun run(host, groupware, *files);
  try {
    run.Button1Click();
  } catch (const conversion::EOleError& error) {
    outcome.raised = error.what();
    // Only a system error carries a code; any other OLE error leaves it 0, as the "Method
    // 'Personal' not supported" case expects. Exceptions of other types pass through to the test.
    if (const auto* sys_error = dynamic_cast<const conversion::EOleSysError*>(&error)) {
      outcome.code = sys_error->ErrorCode();
    }
  }
  // Read after the catch, so boxes shown before an error are kept too.
  outcome.boxes = host.errors();
  return outcome;
}

std::string box_text(HRESULT code) {
  const std::string text = groupware::system_text(code);
  return text.ends_with('.') ? text : text + ".";
}

}  // namespace local_test
