// The report file's name: safe on Windows and POSIX for any user and machine names, and never
// the same for two different pairs of names, even where upper and lower case are one.
#include "report_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace report {
namespace {

TEST(ReportName, ExamplesOfTheRule) {
  struct Case {
    std::string machine, user, file;
  };
  for (const Case& c : std::vector<Case>{
           {"pc042", "ann", "pc042--ann.json"},
           {"PC-042", "Bob", "%50%43-042--%42ob.json"},
           {"pc-042", "bob", "pc-042--bob.json"},
           {"pc", "john.smith", "pc--john.smith.json"},
           {"pc", "j_smith", "pc--j_smith.json"},
           // Marks at an end, or side by side, are encoded: no "--", "..", "__", no leading
           // '-' or '.', and no dot before ".json".
           {"pc", "..", "pc--%2E%2E.json"},
           {"..", "..", "%2E%2E--%2E%2E.json"},
           {"pc", ".hidden", "pc--%2Ehidden.json"},
           {"pc", "ann.", "pc--ann%2E.json"},
           {"-pc-", "a--b", "%2Dpc%2D--a%2D%2Db.json"},
           {"pc", "a__b", "pc--a%5F%5Fb.json"},
           {"pc", "a.-b", "pc--a%2E%2Db.json"},
           // Separators, spaces and characters that Windows forbids in a name.
           {"pc", "a/b", "pc--a%2Fb.json"},
           {"pc", "a\\b", "pc--a%5Cb.json"},
           {"pc", "DOMAIN\\ann", "pc--%44%4F%4D%41%49%4E%5Cann.json"},
           {"pc", "a:b*c?d\"e<f>g|h", "pc--a%3Ab%2Ac%3Fd%22e%3Cf%3Eg%7Ch.json"},
           {"pc", " ann ", "pc--%20ann%20.json"},
           {"pc", "100%", "pc--100%25.json"},
           {"pc", std::string("a\0b", 3), "pc--a%00b.json"},
           {"pc", "J\xC3\xBCrgen", "pc--%4A%C3%BCrgen.json"},
           // Device names: the part before the first '.' is what Windows looks at.
           {"con", "ann", "con--ann.json"},
           {"CON", "ann", "%43%4F%4E--ann.json"},
           {"con.example.org", "ann", "%63on.example.org--ann.json"},
           {"nul.x", "ann", "%6Eul.x--ann.json"},
           {"com1.x", "ann", "%63om1.x--ann.json"},
           {"lpt9.x", "ann", "%6Cpt9.x--ann.json"},
           {"aux.x", "ann", "%61ux.x--ann.json"},
           {"prn.x", "ann", "%70rn.x--ann.json"},
           {"com.x", "ann", "com.x--ann.json"},
           {"console.x", "ann", "console.x--ann.json"},
           {"pc", "con", "pc--con.json"},
           // Empty names.
           {"", "", "%--%.json"},
           {"pc", "", "pc--%.json"},
       }) {
    EXPECT_EQ(report_file_name(c.machine, c.user), c.file) << c.machine << " / " << c.user;
  }
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_device_name(std::string base) {
  base = lower(base);
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

// Names built from pieces that the rule treats differently; every pair of them.
std::vector<std::string> tricky_names() {
  const std::vector<std::string> pieces = {"",   "a",  "A", "-",    ".",   "_",    "%",
                                           "%2", "\\", " ", "\xFC", "con", "nul.", "%2D"};
  std::set<std::string> names;
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      names.insert(first + second);
      names.insert(first + "-" + second);
    }
  }
  return {names.begin(), names.end()};
}

TEST(ReportName, AnyNamesGiveASafeAndDistinctFileName) {
  const std::vector<std::string> names = tricky_names();
  std::set<std::string> files;  // lower-cased, as Windows compares them
  std::size_t pairs = 0;
  for (const std::string& machine : names) {
    for (const std::string& user : names) {
      const std::string file = report_file_name(machine, user);
      ++pairs;
      ASSERT_TRUE(files.insert(lower(file)).second)
          << "\"" << machine << "\" / \"" << user << "\" gives " << file << " again";
      ASSERT_TRUE(file.ends_with(".json")) << file;
      for (const char c : file) {
        ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '%')
            << file;
      }
      const std::string stem = file.substr(0, file.size() - 5);
      EXPECT_EQ(stem.find(".."), std::string::npos) << file;
      EXPECT_FALSE(stem.starts_with('.') || stem.starts_with('-') || stem.ends_with('.')) << file;
      EXPECT_FALSE(is_device_name(stem.substr(0, stem.find('.')))) << file;
      EXPECT_LE(file.size(), kLongestReportStem + 5) << file;
    }
  }
  EXPECT_EQ(files.size(), pairs);
}

TEST(ReportName, LongNamesAreCutAndKeptApartByAHash) {
  const std::string long_user(300, 'u');
  const std::string upper_user(300, 'U');  // every letter encoded: 900 characters
  std::set<std::string> files;
  for (const std::string& user :
       {long_user, long_user + "x", long_user + "X", upper_user, upper_user + "A",
        std::string(40, 'U'), std::string(41, 'U'), std::string(96, 'u'), std::string(97, 'u')}) {
    for (const std::string& machine : {std::string("pc"), std::string("pc1")}) {
      const std::string file = report_file_name(machine, user);
      SCOPED_TRACE(file);
      EXPECT_LE(file.size(), kLongestReportStem + 5);
      EXPECT_TRUE(files.insert(lower(file)).second);
      // A cut never splits a %XX: every '%' has its two hex digits.
      for (std::size_t at = file.find('%'); at != std::string::npos; at = file.find('%', at + 1)) {
        ASSERT_LE(at + 3, file.size() - 5);
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(file[at + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(file[at + 2])));
      }
      const bool cut = file.find("__") != std::string::npos;
      // A stem of 100 characters fits; one of 101 is cut.
      EXPECT_EQ(cut, machine.size() + 2 + (user[0] == 'U' ? 3 : 1) * user.size() > 100);
      if (cut) {
        EXPECT_TRUE(file.starts_with(machine + "--"));
        const std::string tail = file.substr(file.size() - 5 - 18, 18);
        EXPECT_EQ(tail.substr(0, 2), "__");
        EXPECT_EQ(tail.find_first_not_of("0123456789abcdef", 2), std::string::npos) << tail;
      }
    }
  }
  // The length at the limit, to the character: 2 + 2 + 32 * 3 = 100.
  EXPECT_EQ(report_file_name("pc", std::string(32, 'U')).size(), 105u);
  EXPECT_EQ(report_file_name("pc", std::string(32, 'U')).find("__"), std::string::npos);
  EXPECT_NE(report_file_name("pc", std::string(33, 'U')).find("__"), std::string::npos);
}

}  // namespace
}  // namespace report
