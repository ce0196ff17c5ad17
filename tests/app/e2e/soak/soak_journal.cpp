#include "soak_journal.h"

#include <fstream>
#include <sstream>

#include "journal_quoting.h"
#include "soak_calls.h"

namespace soak {
namespace {

// A text as the program passes it and as the journal writes it.
std::string journal_quoted(std::string_view bytes) {
  return standin::quoted(from_system_code_page(bytes));
}

// "Kind#serial live=N" after the line's first word.
bool read_object_line(const std::string& line, std::string& name, long& live) {
  // "create Session#12 live=3" gives the name "Session#12" and the count 3; words after the count
  // are ignored.
  std::istringstream words(line);
  std::string event, count;
  if (!(words >> event >> name >> count) || !count.starts_with("live=")) return false;
  live = std::stol(count.substr(5));
  return true;
}

}  // namespace

std::vector<std::string> JournalTail::new_lines() {
  // Binary mode keeps offset_ in file bytes; text mode would fold "\r\n" on Windows and the sum
  // below would fall short.
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line not yet ended is read next time
    // Counted before the '\r' is dropped: "abc\r\n" moves the offset by 4 + 1 = 5.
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
    // The line's own event is already applied to the map here. A second "create" of the same name
    // leaves the map's size unchanged, so it shows up as a differing count.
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

std::vector<std::string> predicted_appointments(const std::vector<conversion::fieldtyp>& records) {
  std::vector<std::string> lines;
  for (const conversion::fieldtyp& record : records) {
    std::string posted = R"(class="SV.MESSAGE.APPOINTMENT" kind=3)";
    posted += " subject=BSTR:" + journal_quoted(record.subject);
    posted += " StartDate=BSTR:" + journal_quoted(record.startdate);
    posted += " EndDate=BSTR:" + journal_quoted(record.enddate);
    if (!record.bodytext.empty()) posted += " BodyText=BSTR:" + journal_quoted(record.bodytext);
    // A true VARIANT_BOOL is -1. Like an empty body, a false value leaves the whole field out.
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
    // The search starts behind the first word, so it finds the space that ends the object's name.
    const std::size_t name_end = line.find(' ', std::string_view("appointment ").size());
    posted.push_back(name_end == std::string::npos ? line : line.substr(name_end + 1));
  }
  return posted;
}

std::vector<JournalCall> calls_in(const std::vector<std::string>& lines) {
  std::vector<JournalCall> calls;
  for (const std::string& line : lines) {
    const bool lookup = line.starts_with("lookup ");
    if (!lookup && !line.starts_with("invoke ")) continue;
    JournalCall call{lookup, {}, {}};
    // Start of the third word: in "invoke Session#1 Logon ..." the second space is at 16, so the
    // member starts at 17.
    const std::size_t member = line.find(' ', line.find(' ') + 1) + 1;
    // The last arrow counts, so one inside an argument does not cut the line early.
    const std::size_t answer = line.rfind(" -> ");
    if (lookup) {
      // lookup OBJ "NAME" ... -> HR dispid=D: the names the program sends are plain ASCII.
      const std::size_t name_end = line.find('"', member + 1);
      call.member = line.substr(member + 1, name_end - member - 1);
      call.answer = line.substr(answer + 4, line.rfind(" dispid=") - answer - 4);
    } else {
      // invoke OBJ MEMBER dispid=... -> HR [exception="..."] [result=VALUE]
      call.member = line.substr(member, line.find(' ', member) - member);
      call.answer = line.substr(answer + 4);
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace soak
