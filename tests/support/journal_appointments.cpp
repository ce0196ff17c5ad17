/*
 * Reads a journal of invocations, one per line, and gathers from it the appointments that were
 * added and the calls made on each. Each line is split into object, member, flags, arguments and
 * answer, and lines that don't fit are passed over. A successful Add on a Messages# object starts
 * an appointment under the name in its result; later lines find it by that name. Lines must
 * therefore come in journal order, as a call that precedes its Add is dropped.
 */
#include "journal_appointments.h"

namespace test_support {
namespace {

// The field after `line`'s first `count` spaces, up to the next space.
std::string_view field(std::string_view line, int count) {
  std::size_t start = 0;
  for (int i = 0; i < count; ++i) {
    start = line.find(' ', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  // At the last field find() gives npos, and the huge count that results is clipped by substr() to
  // the rest of the line.
  return line.substr(start, line.find(' ', start) - start);
}

// Where the "]" that closes a list beginning at `from` is: texts in it are quoted, with `\"`
// and `\\` inside, and may hold "]" or " -> " themselves.
std::size_t list_end(std::string_view line, std::size_t from) {
  bool in_text = false;
  for (std::size_t i = from; i < line.size(); ++i) {
    // Skips the escaped character, so that `\"` doesn't end the text.
    if (in_text && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      in_text = !in_text;
    } else if (!in_text && line[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The text of a journaled value BSTR:"..." or BYREF|BSTR:"...", still escaped; empty for any
// other value.
std::string text_value(std::string_view value) {
  if (value.starts_with("BYREF|")) value.remove_prefix(6);
  if (!value.starts_with("BSTR:\"")) return {};
  value.remove_prefix(6);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == '"') {
      return std::string(value.substr(0, i));
    }
  }
  return {};
}

bool succeeded(const JournalInvocation& call) {
  // The space keeps out a longer code that merely begins with S_OK.
  return call.answer == "S_OK" || call.answer.starts_with("S_OK ");
}

}  // namespace

JournalInvocation parse_invocation(std::string_view line) {
  JournalInvocation call;
  if (!line.starts_with("invoke ")) return call;
  call.object = field(line, 1);
  call.member = field(line, 2);
  const std::size_t flags = line.find(" flags=");
  const std::size_t args = line.find(" args=[");
  // Fields may be partly filled on this return; `valid` stays unset and is what callers must
  // check.
  if (call.object.empty() || call.member.empty() || flags == std::string_view::npos ||
      args == std::string_view::npos) {
    return call;
  }
  call.flags = field(line.substr(flags + 1), 0).substr(6);
  const std::size_t args_end = list_end(line, args + 7);
  // The arrow is looked for only right after the list's end, since an argument's text may hold one
  // too.
  if (args_end == std::string_view::npos || line.substr(args_end + 1, 4) != " -> ") return call;
  call.args = line.substr(args + 7, args_end - (args + 7));
  call.answer = line.substr(args_end + 5);
  call.valid = !call.answer.empty();
  return call;
}

void JournalAppointments::take(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const JournalInvocation call = parse_invocation(line);
  if (!call.valid) return;
  if (call.object.starts_with("Messages#") && call.member == "Add") {
    const std::string_view result = " result=DISPATCH:";
    const std::size_t at = call.answer.find(result);
    if (!succeeded(call) || at == std::string::npos) return;
    const std::size_t name = at + result.size();
    JournalAppointment appointment;
    appointment.object = call.answer.substr(name, call.answer.find(' ', name) - name);
    if (!appointment.object.starts_with("Appointment#")) return;
    appointment.calls.emplace_back(line);
    // An index, because push_back may move the elements. If a name is used again, later calls go
    // to the newer appointment.
    by_object_[appointment.object] = appointments_.size();
    appointments_.push_back(std::move(appointment));
    return;
  }
  const auto found = by_object_.find(call.object);
  if (found == by_object_.end()) return;
  JournalAppointment& appointment = appointments_[found->second];
  // Failed calls are kept as well; only successful puts change the state below.
  appointment.calls.emplace_back(line);
  const bool put = call.flags.find("PROPERTYPUT") != std::string::npos;
  if (!put || !succeeded(call)) return;
  if (call.member == "subject") appointment.subject = text_value(call.args);
  // Counts an appointment once, however often OnCalendar is put.
  if (call.member == "OnCalendar" && !appointment.whole) {
    appointment.whole = true;
    ++whole_;
  }
}

void JournalAppointments::take_all(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    take(text.substr(0, end));
    // A last line without a line end is still taken, and then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

}  // namespace test_support
