#include "standin_fixture.h"

#include <array>
#include <fstream>
#include <regex>

namespace groupware_test {

void StandInTest::SetUp() {
  com_initialised_ = SUCCEEDED(CoInitialize(nullptr));
  ASSERT_TRUE(com_initialised_);
  std::array<char, MAX_PATH + 1> folder{};
  ASSERT_NE(0u, GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()));
  std::array<char, MAX_PATH + 1> file{};
  ASSERT_NE(0u, GetTempFileNameA(folder.data(), "a5j", 0, file.data()));
  journal_path_ = file.data();
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", journal_path_.c_str());
  SetEnvironmentVariableA("A5_STANDIN_FAIL", nullptr);
}

void StandInTest::TearDown() {
  // Balances a successful CoInitialize only; after a failed one there is nothing to undo.
  if (com_initialised_) CoUninitialize();
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", nullptr);
  SetEnvironmentVariableA("A5_STANDIN_FAIL", nullptr);
  if (!journal_path_.empty()) DeleteFileA(journal_path_.c_str());
}

std::vector<std::string> StandInTest::journal() const {
  static const std::regex serial("#[0-9]+");
  std::vector<std::string> lines;
  std::ifstream in(journal_path_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(line, serial, "#"));
  }
  return lines;
}

std::vector<std::string> StandInTest::journal(const std::string& kind) const {
  std::vector<std::string> lines;
  for (const std::string& line : journal()) {
    // The space stops a longer first word from matching: "release" takes "release Session# live=0"
    // and returns "Session# live=0".
    if (line.starts_with(kind + " ")) lines.push_back(line.substr(kind.size() + 1));
  }
  return lines;
}

std::string StandInTest::last_live_count() const {
  const std::vector<std::string> lines = journal();
  if (lines.empty()) return "no journal";
  const std::size_t live = lines.back().find("live=");
  // A last line without a count comes back whole, so a failed comparison shows it.
  return live == std::string::npos ? lines.back() : lines.back().substr(live);
}

}  // namespace groupware_test
