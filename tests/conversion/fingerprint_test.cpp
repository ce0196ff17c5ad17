#include "fingerprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ansi_text.h"

namespace conversion {
namespace {

using namespace std::string_literals;

fieldtyp appointment(TextEncoding encoding = TextEncoding::ansi) {
  fieldtyp record;
  record.personal = true;
  record.text2 = "alpha";
  record.startdate = "06/04/2001 14:00";
  record.enddate = "06/04/2001 15:30";
  record.subject = "Budget review";
  record.bodytext = "Room 4\r\nBring the figures";
  record.text6 = "beta";
  record.text7 = "gamma";
  record.flag8 = true;
  record.encoding = encoding;
  return record;
}

// Both sides map the same bytes alike: the POSIX side by its table, Windows (and Wine) through
// code page 1252, the system code page of the machines the converter runs on.
TEST(AnsiText, WindowsCodePage1252BecomesUtf8) {
  struct Case {
    std::string ansi;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "plain ASCII"},
      {"M\xfcnchen", "M\xc3\xbcnchen"},
      {"\x80 \x8a \x9f", "\xe2\x82\xac \xc5\xa0 \xc5\xb8"},  // the euro, S caron, Y diaeresis
      {"\x91quoted\x94", "\xe2\x80\x98quoted\xe2\x80\x9d"},
      // The five bytes the code page leaves undefined stay the C1 controls of their value.
      {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\xa0\xff", "\xc2\xa0\xc3\xbf"},
      {"a\0b"s, "a\0b"s},
  };
  for (const Case& c : cases) {
    std::string out = "kept:";
    append_ansi_as_utf8(c.ansi, out);
    EXPECT_EQ(out, "kept:" + c.utf8) << c.ansi;
  }
}

TEST(AnsiText, LongTextsConvertWhole) {
  std::string ansi;
  std::string utf8;
  for (int i = 0; i < 3000; ++i) {
    ansi +=
        "\xfc"
        "ab";
    utf8 +=
        "\xc3\xbc"
        "ab";
  }
  std::string out;
  append_ansi_as_utf8(ansi, out);
  EXPECT_EQ(out, utf8);
}

TEST(Fingerprint, AnAnsiAndAUtf8ExportOfTheSameAppointmentAgree) {
  fieldtyp ansi = appointment(TextEncoding::ansi);
  ansi.subject = "Meeting in M\xfcnchen";
  ansi.bodytext = "Caf\xe9 \x80 5\r\nBring \x93this\x94";
  fieldtyp utf8 = appointment(TextEncoding::utf8);
  utf8.subject = "Meeting in M\xc3\xbcnchen";
  utf8.bodytext = "Caf\xc3\xa9 \xe2\x82\xac 5\r\nBring \xe2\x80\x9cthis\xe2\x80\x9d";
  FingerprintMaker maker;
  EXPECT_EQ(maker.of(ansi), maker.of(utf8));

  // The same bytes read as UTF-8 are other texts.
  fieldtyp same_bytes = ansi;
  same_bytes.encoding = TextEncoding::utf8;
  EXPECT_NE(maker.of(ansi), maker.of(same_bytes));
}

TEST(Fingerprint, EveryPostedValueCountsAndNothingElse) {
  struct Change {
    const char* what;
    std::function<void(fieldtyp&)> change;
    bool posted;
  };
  const std::vector<Change> changes = {
      {"subject", [](fieldtyp& r) { r.subject += "!"; }, true},
      {"bodytext", [](fieldtyp& r) { r.bodytext.clear(); }, true},
      {"startdate", [](fieldtyp& r) { r.startdate = "06/04/2001 14:01"; }, true},
      {"enddate", [](fieldtyp& r) { r.enddate = "06/05/2001 15:30"; }, true},
      {"personal", [](fieldtyp& r) { r.personal = false; }, true},
      {"NUL in subject", [](fieldtyp& r) { r.subject += "\0"s; }, true},
      {"text2", [](fieldtyp& r) { r.text2 = "other"; }, false},
      {"text6", [](fieldtyp& r) { r.text6.clear(); }, false},
      {"text7", [](fieldtyp& r) { r.text7 = "other"; }, false},
      {"flag8", [](fieldtyp& r) { r.flag8 = false; }, false},
  };
  FingerprintMaker maker;
  const Fingerprint original = maker.of(appointment());
  for (const Change& c : changes) {
    fieldtyp changed = appointment();
    c.change(changed);
    EXPECT_EQ(maker.of(changed) != original, c.posted) << c.what;
  }
}

TEST(Fingerprint, TextsKeepTheirBoundaries) {
  FingerprintMaker maker;
  fieldtyp a = appointment();
  fieldtyp b = appointment();
  a.subject = "ab";
  a.bodytext = "c";
  b.subject = "a";
  b.bodytext = "bc";
  EXPECT_NE(maker.of(a), maker.of(b));
  a = appointment();
  b = appointment();
  a.startdate = "";
  a.enddate = "x";
  b.startdate = "x";
  b.enddate = "";
  EXPECT_NE(maker.of(a), maker.of(b));
}

// A ledger outlives releases: a fingerprint made another way would post everything again. The
// values are xxhsum's (-H2) of the bytes written out by hand: each text's length as 8 bytes,
// least significant first, then the text; subject, body text, start, end; the personal flag.
TEST(Fingerprint, StaysTheSameAcrossReleases) {
  FingerprintMaker maker;
  EXPECT_EQ(maker.of(appointment()), (Fingerprint{0x7ed64d408fb78017, 0xd1f9e0db0f12e691}));
  EXPECT_EQ(maker.of(fieldtyp{}), (Fingerprint{0xb04859b19481d612, 0x94fd2298a3e11910}));
}

}  // namespace
}  // namespace conversion
