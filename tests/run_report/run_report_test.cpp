// The run report: its JSON written and read back, what the reader refuses, and the times.
#include "run_report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report {
namespace {

// The counts agree with each other: 2650 created and 3 before make 2653, and the run took 69
// seconds. The tests of the reader's messages edit the JSON of this report and expect exact lines
// and columns, so a change to a value here, or a new key, can move the positions expected there.
RunReport sample() {
  RunReport r;
  r.user = "Ann";
  r.machine = "PC-042";
  r.export_path = "C:\\Users\\Ann\\Documents\\appointments.txt";
  r.export_size = 123456;
  r.started = 1765791000;
  r.ended = 1765791069;
  r.created = 2650;
  r.before = 3;
  r.appointments = 2653;
  r.exit_code = 0;
  r.state = "done";
  r.message = "";
  return r;
}

// The format as an administrator's own script would read it: pinned here once.
TEST(RunReportJson, TheWrittenFormat) {
  // The two _utc keys have no field in RunReport: the writer derives them from `started` and
  // `ended`. The path shows four backslashes for each one in the value, doubled once by JSON and
  // once more by the C++ literal.
  EXPECT_EQ(to_json(sample()),
            "{\n"
            "  \"format\": \"agendra5-run-report\",\n"
            "  \"version\": 1,\n"
            "  \"user\": \"Ann\",\n"
            "  \"machine\": \"PC-042\",\n"
            "  \"export_path\": \"C:\\\\Users\\\\Ann\\\\Documents\\\\appointments.txt\",\n"
            "  \"export_size\": 123456,\n"
            "  \"started\": 1765791000,\n"
            "  \"started_utc\": \"2025-12-15T09:30:00Z\",\n"
            "  \"ended\": 1765791069,\n"
            "  \"ended_utc\": \"2025-12-15T09:31:09Z\",\n"
            "  \"created\": 2650,\n"
            "  \"before\": 3,\n"
            "  \"appointments\": 2653,\n"
            "  \"exit_code\": 0,\n"
            "  \"state\": \"done\",\n"
            "  \"message\": \"\"\n"
            "}\n");
}

// One text put through the writer and the reader. `read_back` differs from `text` only where the
// bytes are not valid UTF-8, since the writer has to replace those and the original can't be
// recovered.
struct TrickyText {
  const char* what;
  std::string text;
  std::string read_back;     // what the reader gives after the writer
  std::string_view written;  // how the writer puts it, inside the quotes; empty: not checked
};

// Invalid input costs one U+FFFD for each bad byte, not one for each sequence: the cut-off E2 82
// gives two, the surrogate ED A0 80 three, and F4 90 80 80 four. The writer also escapes DEL, C1
// controls and the two line separators, which JSON would allow as they are. Some literals are
// split because a hex escape takes every hex digit that follows, so "\x85b" would be read as one
// number. The NUL row gives its length, or the string would end at the NUL.
std::vector<TrickyText> tricky_texts() {
  std::string all_controls;
  // Built byte by byte, as it starts with a NUL that would end a C string at once. With DEL it
  // holds 33 bytes.
  for (int byte = 0; byte < 0x20; ++byte) all_controls += static_cast<char>(byte);
  all_controls += '\x7f';
  return {
      {"empty", "", "", ""},
      {"quotes", "say \"hi\"", "say \"hi\"", R"(say \"hi\")"},
      {"backslashes", "C:\\a\\\\b\\", "C:\\a\\\\b\\", R"(C:\\a\\\\b\\)"},
      {"a slash", "a/b", "a/b", "a/b"},
      {"line ends and tabs", "one\r\ntwo\tthree\n", "one\r\ntwo\tthree\n",
       R"(one\r\ntwo\tthree\n)"},
      {"every control byte and DEL", all_controls, all_controls,
       R"(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
       R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
       R"(\u001d\u001e\u001f\u007f)"},
      {"Latin-1 letters as UTF-8", "J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrgen M\xC3\xBCller",
       "J\xC3\xBCrgen M\xC3\xBCller"},
      {"CJK and a character past U+FFFF", "\xE7\x94\xB0\xE4\xB8\xAD \xF0\x9F\x93\x85",
       "\xE7\x94\xB0\xE4\xB8\xAD \xF0\x9F\x93\x85", "\xE7\x94\xB0\xE4\xB8\xAD \xF0\x9F\x93\x85"},
      {"a C1 control and the line separators",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9",
       R"(a\u0085b\u2028c\u2029)"},
      {"an ANSI name (not UTF-8)", "M\xFCller", "M\xEF\xBF\xBDller", R"(M\ufffdller)"},
      {"a lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz", R"(a\ufffdz)"},
      {"a sequence cut short at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD",
       R"(ab\ufffd\ufffd)"},
      {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", R"(\ufffd\ufffd)"},
      {"a surrogate written as UTF-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       R"(\ufffd\ufffd\ufffd)"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"0xFE and 0xFF", "\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD", R"(\ufffd\ufffd)"},
      {"a NUL inside", std::string("a\0b", 3), std::string("a\0b", 3), R"(a\u0000b)"},
  };
}

TEST(RunReportJson, TrickyTextsInEveryTextKeyComeBack) {
  for (const TrickyText& tricky : tricky_texts()) {
    SCOPED_TRACE(tricky.what);
    // Pointers to members let one body test all four text keys, so a key that is written without
    // the escaping would be found. `state` is left out because the reader takes only a fixed set
    // of words there.
    for (std::string RunReport::*key :
         {&RunReport::user, &RunReport::machine, &RunReport::export_path, &RunReport::message}) {
      RunReport report = sample();
      report.*key = tricky.text;
      const std::string json = to_json(report);
      if (!tricky.written.empty()) {
        // The search includes both quotes, so the escaped form must be a whole value and not just
        // a part of a longer one.
        EXPECT_NE(json.find("\"" + std::string(tricky.written) + "\""), std::string::npos) << json;
      }
      // Whatever the texts, the file is valid UTF-8 with no control byte but its line ends.
      for (std::size_t i = 0; i < json.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the
        // comparison with 0x20.
        const auto byte = static_cast<unsigned char>(json[i]);
        EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "byte " << i << " of " << json;
      }
      const ReadReport read = from_json(json);
      ASSERT_TRUE(read.report.has_value()) << read.error << "\n" << json;
      // The whole report is compared, so a tricky text that spilled into another key would show as
      // well.
      RunReport expected = sample();
      expected.*key = tricky.read_back;
      EXPECT_EQ(*read.report, expected);
    }
  }
}

TEST(RunReportJson, NumbersAtTheirLimitsComeBack) {
  // The sizes are 0, the largest 64-bit number and 2^32, which would turn into 0 if it were cut to
  // 32 bits. The last exit code is worked out as 3221225786 - 4294967296 = -1073741510, the same
  // 32 bits read as a signed int.
  for (const auto& [size, exit_code] :
       {std::pair{std::uint64_t{0}, 0}, std::pair{~std::uint64_t{0}, INT_MAX},
        std::pair{std::uint64_t{1} << 32, INT_MIN},
        // 0xC000013A, a second Ctrl+C, as Windows gives the code to a C++ program.
        std::pair{std::uint64_t{4294967296}, static_cast<int>(0xC000013Au - 0x100000000ull)}}) {
    RunReport report = sample();
    // All six counts and times take the value at once. A reader that went through a double would
    // fail on 18446744073709551615, which a double can only round to 2^64.
    report.export_size = report.started = report.ended = report.created = report.before =
        report.appointments = size;
    report.exit_code = exit_code;
    report.state = "stopped";
    const ReadReport read = from_json(to_json(report));
    ASSERT_TRUE(read.report.has_value()) << read.error;
    EXPECT_EQ(*read.report, report);
  }
}

// The times sit on the edges of the calendar: the last second of 29 February 2000, a leap day
// because 2000 divides by 400; the first second past a signed 32-bit count; and 1 March 2100, a
// year without a leap day. After the year 9999 the year simply grows longer, up to the largest
// 64-bit number of seconds.
TEST(RunReportJson, IsoTimes) {
  for (const auto& [seconds, text] : {
           std::pair<std::uint64_t, const char*>{0, "1970-01-01T00:00:00Z"},
           {951868799, "2000-02-29T23:59:59Z"},
           {1765791000, "2025-12-15T09:30:00Z"},
           {2147483648, "2038-01-19T03:14:08Z"},
           {4107542400, "2100-03-01T00:00:00Z"},
           {253402300799, "9999-12-31T23:59:59Z"},
           {~std::uint64_t{0}, "584554051223-11-09T07:00:15Z"},
       }) {
    EXPECT_EQ(iso_utc(seconds), text) << seconds;
  }
}

// Written by other programs or by hand: what the reader takes besides its own output.
TEST(RunReportJson, TheReaderTakesWhatJsonAllows) {
  // The members come without their braces, so that each case can put a mark, spaces or further
  // keys around them. The _utc keys are missing as well, and the reader does without them.
  const std::string members =
      R"("format":"agendra5-run-report","version":1,"user":"Ann","machine":"PC-042",)"
      R"("export_path":"C:\\Users\\Ann\\Documents\\appointments.txt","export_size":123456,)"
      R"("started":1765791000,"ended":1765791069,"created":2650,"before":3,"exit_code":0,)"
      R"("state":"done","message":"")";
  // Without "appointments", as reports were written before it was kept: 0, not counted.
  RunReport without_count = sample();
  without_count.appointments = 0;
  // Unknown keys are passed over whatever they hold, and may even appear twice, while a known key
  // given twice is refused. "started_utc" counts as unknown here: its text need not be a time, as
  // the report goes by the number in "started".
  for (const std::string& text : {
           "{" + members + "}",
           "\xEF\xBB\xBF{" + members + "}",      // a byte-order mark
           " \r\n\t{ " + members + " }\r\n \t",  // space of every kind
           "{\"extra\": {\"a\": [1, -2.5e+3, true, false, null, \"x\", {}, []]}, " + members + "}",
           "{" + members + ", \"started_utc\": \"never mind\", \"extra\": 1, \"extra\": 2}",
       }) {
    const ReadReport read = from_json(text);
    ASSERT_TRUE(read.report.has_value()) << read.error << "\n" << text;
    EXPECT_EQ(*read.report, without_count) << text;
  }
  // Escapes that this writer never makes.
  std::string other = "{" + members + "}";
  // The five characters of "Ann" with its quotes are replaced. The pair D83D DCC5 stands for one
  // character: 0x10000 + 0x3D * 0x400 + 0xC5 = 0x1F4C5, which is F0 9F 93 85 in UTF-8. The raw
  // string keeps the backslashes for the JSON reader.
  other.replace(other.find("\"Ann\""), 5, R"("\/\u00e9\u65e5\uD83D\uDCC5\u0041")");
  const ReadReport read = from_json(other);
  ASSERT_TRUE(read.report.has_value()) << read.error;
  // The "A" has a literal of its own, or it would be taken as a further digit of \x85.
  EXPECT_EQ(read.report->user,
            "/\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\x85"
            "A");
}

// Most cases make a single change to a valid report, so the reason can only come from that change.
// They also fix what is judged first: broken JSON before a missing "format", and a foreign format
// or version before the other keys.
TEST(RunReportJson, TheReaderRefusesWithAReason) {
  const std::string good = to_json(sample());
  // Gives a copy of the good report with the first occurrence of `from` replaced; `good` itself
  // stays as it is for the next case.
  const auto with = [&good](std::string_view from, std::string_view to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    // If the writer's format changes and `from` is no longer found, this names the text before
    // replace() throws std::out_of_range for the position npos.
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return text;
  };
  // The 70 lists are all closed again, so their depth is the only thing wrong with the JSON.
  const std::string deep = "{\"x\": " + std::string(70, '[') + std::string(70, ']') + "}";
  // `reason` need only be a part of the message, which is why some are cut short or leave out the
  // position.
  struct Case {
    std::string text;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"", "the file is empty, not a run report"},
           {" \n", "the file is empty, not a run report"},
           {"[1, 2]", "not a run report: not a JSON object"},
           {"hello", "not a run report: not a JSON object"},
           {"{\"a\": 1}", "not a run report: it has no \"format\" key"},
           {"{}", "not a run report: it has no \"format\" key"},
           {with("agendra5-run-report", "agendra5-progress"),
            "not a run report: its format is \"agendra5-progress\", not \"agendra5-run-report\""},
           {with("\"version\": 1", "\"version\": 2"),
            "a run report of version 2, which this program does not read (it reads version 1)"},
           {with("\"version\": 1", "\"version\": \"1\""),
            "the key \"version\" must be a whole number from 0 to 18446744073709551615 (line 3, "
            "column 14)"},
           {with("  \"user\": \"Ann\",\n", ""),
            "not a complete run report: the key \"user\" is missing"},
           {with("  \"message\": \"\"\n", "  \"x\": 0\n"),
            "not a complete run report: the key \"message\" is missing"},
           {with("\"user\": \"Ann\"", "\"user\": \"Ann\", \"user\": \"Bob\""),
            "the key \"user\" appears twice"},
           {with("\"user\": \"Ann\"", "\"user\": null"),
            "the key \"user\" must be a text in double quotes (line 4, column 11)"},
           {with("\"created\": 2650", "\"created\": -1"),
            "the key \"created\" must be a whole number from 0 to 18446744073709551615"},
           {with("\"created\": 2650", "\"created\": 2650.0"),
            "the key \"created\" must be a whole"},
           {with("\"created\": 2650", "\"created\": 2e3"), "the key \"created\" must be a whole"},
           {with("\"export_size\": 123456", "\"export_size\": 18446744073709551616"),
            "the key \"export_size\" must be a whole number from 0 to 18446744073709551615"},
           {with("\"appointments\": 2653", "\"appointments\": \"2653\""),
            "the key \"appointments\" must be a whole number from 0 to 18446744073709551615"},
           {with("\"exit_code\": 0", "\"exit_code\": 2147483648"),
            "the key \"exit_code\" must be a whole number from -2147483648 to 2147483647"},
           {with("\"exit_code\": 0", "\"exit_code\": -2147483649"),
            "the key \"exit_code\" must be a whole number from -2147483648"},
           {with("\"state\": \"done\"", "\"state\": \"Done\""),
            "the key \"state\" must be \"done\", \"not-whole\", \"no-export\", \"stopped\" or \"failed\", not \"Done\""},
           {with("\"state\": \"done\"", "\"state\": \"running\\n\""),
            "the key \"state\" must be \"done\", \"not-whole\", \"no-export\", \"stopped\" or \"failed\", not \"running\\n\""},
           // Not JSON: the line and column of the last byte read, where the fault showed.
           {good.substr(0, good.size() - 3),
            "malformed JSON at line 17, column 16: expected ',' or '}', found the end of the file"},
           {good + "{}", "malformed JSON at line 19, column 1: more after the end of the object"},
           {with("\"created\": 2650", "\"created\": 02650"),
            "malformed JSON at line 12, column 18: expected ',' or '}'"},
           {with("\"created\": 2650,", "\"created\": 2650"),
            "malformed JSON at line 13, column 10: expected ',' or '}'"},
           {with("\"created\"", "created"),
            "malformed JSON at line 12, column 3: expected a key in double quotes"},
           {with("\"created\": 2650", "\"created\" 2650"),
            "malformed JSON at line 12, column 16: expected ':' after the key"},
           {with("\"Ann\"", "'Ann'"), "malformed JSON at line 4, column 11: expected a value"},
           {with("\"Ann\"", "\"A\tnn\""),
            "malformed JSON at line 4, column 13: a control character must be escaped"},
           {with("\"Ann\"", "\"A\\x41\""),
            "malformed JSON at line 4, column 14: an unknown escape after a backslash"},
           {with("\"Ann\"", "\"A\\u00G1\""),
            "malformed JSON at line 4, column 17: expected four hex digits after \\u"},
           {with("\"Ann\"", "\"\\uD83D\""),
            "malformed JSON at line 4, column 18: a \\u escape of a high surrogate without its "
            "low one"},
           {with("\"Ann\"", "\"\\uD83D\\u0041\""), "a high surrogate without its low one"},
           {with("\"Ann\"", "\"\\uDCC5\""),
            "malformed JSON at line 4, column 17: a \\u escape of a low surrogate without its "
            "high one"},
           {with("\"Ann\"", "\"M\xFCller\""), "malformed JSON at line 4, column 13: invalid UTF-8"},
           {with("\"Ann\"", "\"\xC0\xAF\""), "malformed JSON at line 4, column 12: invalid UTF-8"},
           {with("\"Ann\"", "\"Ann"),
            "malformed JSON at line 4, column 16: a control character must be escaped"},
           {"{\"format\": \"agendra5-run-report", "a text has no closing quote, found the end"},
           {with("\"created\": 2650", "\"created\": tru"), "line 12, column 17: expected a value"},
           {with("\"created\": 2650", "\"created\": -"), "line 12, column 15: expected a digit"},
           {with("\"created\": 2650", "\"extra\": [1 2]"),
            "line 12, column 15: expected ',' or ']'"},
           {deep, "malformed JSON at line 1, column 72: nested more than 64 deep"},
       }) {
    const ReadReport read = from_json(c.text);
    EXPECT_FALSE(read.report.has_value()) << c.text;
    // A search and not a comparison, as `reason` may be only a part of the message.
    EXPECT_NE(read.error.find(c.reason), std::string::npos)
        << "got:      " << read.error << "\nexpected: " << c.reason << "\nin:\n"
        << c.text;
  }
}

}  // namespace
}  // namespace report
