/*
 * Loads a journal into memory and picks lines out by prefix; the list of invocations builds on the
 * same filter, so both keep the file's order.
 */
#include "journal.h"

#include <sstream>

#include "e2e_paths.h"

namespace e2e {

Journal Journal::read(const std::string& path) {
  Journal journal;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    // getline removes only the newline; a carriage return left behind would end up in the last
    // word of a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    journal.lines.push_back(line);
  }
  return journal;
}

std::vector<std::string> Journal::starting_with(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

std::vector<std::string> Journal::invocations() const {
  std::vector<std::string> found;
  for (const auto& line : starting_with("invoke ")) {
    std::istringstream words(line);
    std::string invoke, object, member;
    words >> invoke >> object >> member;
    found.push_back(object + " " + member);
  }
  return found;
}

}  // namespace e2e
