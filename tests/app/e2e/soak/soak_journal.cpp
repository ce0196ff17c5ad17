#include "soak_journal.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "export_preview.h"

namespace soak {
namespace {

// A text as the program passes it (converted from the system code page) and as the
// journal writes it.
std::string journal_quoted(std::string_view bytes) {
  std::wstring wide;
  if (!bytes.empty()) {
    const int length = static_cast<int>(bytes.size());
    wide.resize(
        static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(),
                        static_cast<int>(wide.size()));
  }
  std::string out = "\"";
  for (const wchar_t unit : wide) {
    if (unit == L'"' || unit == L'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == L'\r') {
      out += "\\r";
    } else if (unit == L'\n') {
      out += "\\n";
    } else if (unit == L'\t') {
      out += "\\t";
    } else if (unit >= 0x20 && unit < 0x7f) {
      out += static_cast<char>(unit);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(unit));
      out += code;
    }
  }
  return out + '"';
}

// "Kind#serial live=N" after the line's first word.
bool read_object_line(const std::string& line, std::string& name, long& live) {
  std::istringstream words(line);
  std::string event, count;
  if (!(words >> event >> name >> count) || !count.starts_with("live=")) return false;
  live = std::stol(count.substr(5));
  return true;
}

}  // namespace

std::vector<std::string> JournalTail::new_lines() {
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line not yet ended is read next time
    offset_ += line.size() + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void LiveObjects::take(const std::vector<std::string>& lines, std::vector<std::string>& problems) {
  for (const std::string& line : lines) {
    const bool created = line.starts_with("create ");
    if (!created && !line.starts_with("release ")) continue;
    std::string name;
    long live = 0;
    if (!read_object_line(line, name, live)) {
      problems.push_back("unreadable journal line: " + line);
      continue;
    }
    if (created) {
      objects_[name] = name.substr(0, name.find('#'));
    } else if (objects_.erase(name) == 0) {
      problems.push_back("released an object that was not live: " + line);
    }
    if (live != static_cast<long>(objects_.size())) {
      problems.push_back("the stand-in counts " + std::to_string(live) + " live objects, the " +
                         "journal shows " + std::to_string(objects_.size()) + ": " + line);
    }
  }
}

std::string LiveObjects::describe() const {
  std::string text;
  for (const auto& [name, kind] : objects_) text += (text.empty() ? "" : " ") + name;
  return text.empty() ? "none" : text;
}

std::vector<std::string> predicted_appointments(std::string_view export_bytes) {
  std::vector<std::string> lines;
  for (const auto& [line, record] : preview::preview_export(export_bytes).records) {
    std::string posted = R"(class="SV.MESSAGE.APPOINTMENT" kind=3)";
    posted += " subject=BSTR:" + journal_quoted(record.subject);
    posted += " StartDate=BSTR:" + journal_quoted(record.startdate);
    posted += " EndDate=BSTR:" + journal_quoted(record.enddate);
    if (!record.bodytext.empty()) posted += " BodyText=BSTR:" + journal_quoted(record.bodytext);
    if (record.personal) posted += " Personal=BOOL:-1";
    posted += " OnCalendar=BOOL:-1";
    lines.push_back(posted);
  }
  return lines;
}

std::vector<std::string> posted_appointments(const std::vector<std::string>& lines) {
  std::vector<std::string> posted;
  for (const std::string& line : lines) {
    if (!line.starts_with("appointment ")) continue;
    const std::size_t name_end = line.find(' ', std::string_view("appointment ").size());
    posted.push_back(name_end == std::string::npos ? line : line.substr(name_end + 1));
  }
  return posted;
}

}  // namespace soak
