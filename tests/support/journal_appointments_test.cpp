// The appointments of a stand-in journal told by their calls: whole, or left in part by a
// client killed between two calls. Natively and under Wine.
#include "journal_appointments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {
namespace {

// Binary mode keeps the bytes as they are on disk, so CR LF reaches take_all unchanged under Wine
// too. A file that cannot be opened gives an empty string, not an error; a caller has to look for
// that itself.
std::string read_journal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hands over the text in one take_all call; the last test feeds the same kind of text through
// take, line by line.
JournalAppointments appointments_of(const std::string& text) {
  JournalAppointments appointments;
  appointments.take_all(text);
  return appointments;
}

// What the tables compare: the calls only by their number, so a row stays short. Comparing vectors
// of these checks the order of the appointments as well.
struct Summary {
  std::string object;
  std::string subject;
  std::size_t calls;
  bool whole;
  bool operator==(const Summary&) const = default;
};

std::vector<Summary> summaries(const JournalAppointments& appointments) {
  std::vector<Summary> found;
  for (const JournalAppointment& made : appointments.appointments()) {
    // The Add counts among the calls, so an appointment with a subject put and an OnCalendar put
    // has 3.
    found.push_back({made.object, made.subject, made.calls.size(), made.whole});
  }
  return found;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Summary;
// a mismatch then reads like: Appointment#9 "Appointment 3" calls=3, with " whole" added only for
// a whole one.
void PrintTo(const Summary& s, std::ostream* out) {
  *out << s.object << " \"" << s.subject << "\" calls=" << s.calls << (s.whole ? " whole" : "");
}

// Journals the stand-in wrote: two runs of the command-line converter killed without warning
// (the first during the third appointment's EndDate put, the second right after the second
// appointment's OnCalendar put, before the appointment was released), and the worked example
// in process and through the local server.
TEST(JournalAppointments, JournalsOfKilledAndWholeRuns) {
  const std::string journals = A5_SUPPORT_JOURNALS;
  struct Case {
    std::string file;
    std::vector<Summary> expected;
  };
  // The third appointment of the first journal counts 3 calls, its Add, subject and StartDate: the
  // EndDate put under way at the kill never returned, so it left no line. In the second journal
  // the last OnCalendar put had returned, so both appointments are whole although the client was
  // killed.
  const Case cases[] = {
      {journals + "/killed-in-part.txt",
       {{"Appointment#5", "Appointment 1", 5, true},
        {"Appointment#7", "Appointment 2", 5, true},
        {"Appointment#9", "Appointment 3", 3, false}}},
      {journals + "/killed-after-last-call.txt",
       {{"Appointment#5", "Appointment 1", 5, true}, {"Appointment#7", "Appointment 2", 5, true}}},
      {A5_WORKED_EXAMPLE_JOURNAL, {{"Appointment#5", "Budget review", 7, true}}},
      {std::string(A5_LOCAL_JOURNALS) + "/worked-example.txt",
       {{"Appointment#5", "Budget review", 7, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = read_journal(c.file);
    // Tells a missing journal from one without appointments. ASSERT leaves the whole test, so the
    // cases after it are not run.
    ASSERT_FALSE(text.empty());
    const JournalAppointments appointments = appointments_of(text);
    EXPECT_EQ(summaries(appointments), c.expected);
    int whole = 0;
    // The two counters are checked against the table's own rows: the first journal has 3 rows with
    // 2 whole, so in_part() must be 3 - 2 = 1.
    for (const Summary& s : c.expected) whole += s.whole ? 1 : 0;
    EXPECT_EQ(appointments.whole(), whole);
    EXPECT_EQ(appointments.in_part(), static_cast<int>(c.expected.size()) - whole);
  }
}

TEST(JournalAppointments, AnAppointmentLeftInPartKeepsItsCallsInOrder) {
  const JournalAppointments appointments =
      appointments_of(read_journal(std::string(A5_SUPPORT_JOURNALS) + "/killed-in-part.txt"));
  // An ASSERT, as the next line indexes the third appointment; the size of its calls is asserted
  // for the same reason.
  ASSERT_EQ(appointments.appointments().size(), 3u);
  const std::vector<std::string>& calls = appointments.appointments()[2].calls;
  ASSERT_EQ(calls.size(), 3u);
  // The first call is on the Messages object, not on the appointment, because the Add that made it
  // is kept as its first call. The space ending each prefix makes the member name match in full.
  EXPECT_TRUE(calls[0].starts_with("invoke Messages#8 Add ")) << calls[0];
  EXPECT_TRUE(calls[1].starts_with("invoke Appointment#9 subject ")) << calls[1];
  EXPECT_TRUE(calls[2].starts_with("invoke Appointment#9 StartDate ")) << calls[2];
}

// Lines as the stand-in writes them, a few at a time.
TEST(JournalAppointments, WhatBeginsAnAppointmentAndWhatMakesItWhole) {
  // The Add's line up to its answer; each case appends the answer and the line end, since the
  // answer decides whether an appointment begins.
  const std::string add =
      "invoke Messages#4 Add dispid=1 lcid=0 flags=METHOD argc=2 named=[] "
      "args=[BSTR:\"SV.MESSAGE.APPOINTMENT\",I4:3] -> ";
  // Builds one put line with its "\n". The dispid is 1 whatever the member, so the expected
  // results hold only if members are told apart by name.
  const auto put = [](const std::string& object, const std::string& member,
                      const std::string& value, const std::string& answer) {
    return "invoke " + object + " " + member + " dispid=1 lcid=0 flags=PROPERTYPUT argc=1 " +
           "named=[-3] args=[" + value + "] -> " + answer + "\n";
  };
  // The expected subject is Budget alone: the type before the colon and the outer quotes are taken
  // off, while escapes inside are kept.
  const std::string subject = put("Appointment#5", "subject", "BYREF|BSTR:\"Budget\"", "S_OK");
  // Both puts name Appointment#5, so in the cases where the Add answers anything else they are
  // calls on an object no Add made, and must yield nothing.
  const std::string on_calendar = put("Appointment#5", "OnCalendar", "BOOL:-1", "S_OK");
  struct Case {
    const char* what;
    std::string journal;
    std::vector<Summary> expected;
  };
  // A put that failed or ended the server, and a get, still count as calls but do not make the
  // appointment whole: Add, subject and OnCalendar give 3, false. A line cut short is no call,
  // which leaves 2. In the last case the first Add and the Budget put give 2 calls; after the
  // second Add takes the name, the Again put and the OnCalendar put go to the new appointment,
  // which reaches 3 and is whole, while the older one stays at 2 in part.
  const Case cases[] = {
      {"whole, as in process",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject + on_calendar,
       {{"Appointment#5", "Budget", 3, true}}},
      {"whole, as across processes, lines ending in CR LF",
       add + "S_OK result=DISPATCH:Appointment#5\r\n" +
           put("Appointment#5", "subject", "BYREF|BSTR:\"Budget\"", "S_OK result=EMPTY") +
           put("Appointment#5", "OnCalendar", "BOOL:-1", "S_OK result=EMPTY"),
       {{"Appointment#5", "Budget", 3, true}}},
      {"an Add that failed", add + "0x8ABCDEF0\n" + subject + on_calendar, {}},
      {"an Add that answered no object", add + "S_OK result=DISPATCH:null\n" + subject, {}},
      {"an Add that answered a number", add + "S_OK result=I4:42\n" + subject, {}},
      {"an Add that ended the server", add + "exit\n", {}},
      {"an OnCalendar put that failed",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject +
           put("Appointment#5", "OnCalendar", "BOOL:-1", "0x8ABCDEF0"),
       {{"Appointment#5", "Budget", 3, false}}},
      {"an OnCalendar put that ended the server",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject +
           put("Appointment#5", "OnCalendar", "BOOL:-1", "exit"),
       {{"Appointment#5", "Budget", 3, false}}},
      {"an OnCalendar got, not put",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject +
           "invoke Appointment#5 OnCalendar dispid=6 lcid=0 flags=PROPERTYGET argc=0 named=[] "
           "args=[] -> S_OK result=BOOL:-1\n",
       {{"Appointment#5", "Budget", 3, false}}},
      {"a subject holding a bracket, an arrow and quotes",
       add + "S_OK result=DISPATCH:Appointment#5\n" +
           put("Appointment#5", "subject", R"(BYREF|BSTR:"a] -> \"b\" \\")", "S_OK") + on_calendar,
       {{"Appointment#5", R"(a] -> \"b\" \\)", 3, true}}},
      {"lookups, releases and the line at release are not calls",
       add + "S_OK result=DISPATCH:Appointment#5\n" +
           "lookup Appointment#5 \"OnCalendar\" lcid=1033 names=1 -> S_OK dispid=6\n" +
           "appointment Appointment#5 class=\"X\" kind=3 OnCalendar=BOOL:-1\n" +
           "release Appointment#5 live=3\n",
       {{"Appointment#5", "", 1, false}}},
      {"calls on an object no Add made", subject + on_calendar, {}},
      {"a line cut short as it is written",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject +
           "invoke Appointment#5 OnCalendar dispid=6 lcid=0 flags=PROPERTYPUT argc=1 named=[-3] "
           "args=[BOOL:-1] -",
       {{"Appointment#5", "Budget", 2, false}}},
      {"a server started again gives the name to a new appointment",
       add + "S_OK result=DISPATCH:Appointment#5\n" + subject + "exit live=5 locks=0 asked\n" +
           add + "S_OK result=DISPATCH:Appointment#5\n" +
           put("Appointment#5", "subject", "BYREF|BSTR:\"Again\"", "S_OK") + on_calendar,
       {{"Appointment#5", "Budget", 2, false}, {"Appointment#5", "Again", 3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT, so one failing case does not hide the others; the trace names it.
    EXPECT_EQ(summaries(appointments_of(c.journal)), c.expected);
  }
}

// A journal read while it grows, line by line, counts as it does read whole.
TEST(JournalAppointments, ReadLineByLineAsTheJournalGrows) {
  const std::string text = read_journal(std::string(A5_SUPPORT_JOURNALS) + "/killed-in-part.txt");
  JournalAppointments growing;
  std::istringstream lines(text);
  // Pairs of whole and in part, in the order they appeared.
  std::vector<std::pair<int, int>> counts;
  // getline takes off the "\n" and also yields a last line that has none.
  for (std::string line; std::getline(lines, line);) {
    growing.take(line);
    // Records a pair only when it differs from the last, so lines that change neither count leave
    // no trace. The test for empty comes first because back() needs an element.
    if (counts.empty() || counts.back() != std::pair(growing.whole(), growing.in_part())) {
      counts.emplace_back(growing.whole(), growing.in_part());
    }
  }
  // Each Add raises the second number and each OnCalendar put moves one to the first: {0, 1}
  // becomes {1, 0}, then {1, 1}, then {2, 0}. The journal ends at {2, 1}, with the third
  // appointment still open.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0},
                                                     {1, 1}, {2, 0}, {2, 1}};
  EXPECT_EQ(counts, expected);
}

}  // namespace
}  // namespace test_support
