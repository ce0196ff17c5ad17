// Exports saved in other encodings (tests/encodings), converted through the real window into
// the stand-in server: a UTF-16 export gets the run's error box before any session; a UTF-8
// export with a mark posts its characters; every other export posts what it always has, since
// the window reads ANSI and never guesses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "export_encoding.h"
#include "journal.h"
#include "journal_pieces.h"
#include "window_probe.h"

namespace e2e {
namespace {

std::string fixture(const std::string& name) {
  return read_file(windows_path(std::string(A5_ENCODINGS) + "/" + name));
}

TEST(EncodingTest, ExportsSavedInOtherEncodings) {
  const encodings::JournalPieces pieces = encodings::journal_pieces();
  const std::vector<std::string>& characters = pieces.characters;
  const std::vector<std::string>& as_ansi = pieces.as_ansi;
  const std::vector<std::string>& spelled_out = pieces.spelled_out;
  struct Case {
    std::string file;
    std::vector<std::string> posted;  // pieces of the appointments' journal lines; none: refused
  };
  const std::vector<Case> cases = {
      {"utf16-le.txt", {}},
      {"utf16-be.txt", {}},
      {"utf8-marked.txt", characters},
      {"utf8-unmarked.txt", as_ansi},
      {"ansi-latin1.txt", characters},
      {"ansi-ascii.txt", spelled_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string folder = fresh_work_folder("ExportsSavedInOtherEncodings-" + c.file);
    const std::string journal = folder + "\\journal.txt";
    const std::string export_file = folder + "\\export.txt";
    const std::string bytes = fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    write_file(export_file, bytes);

    AppProcess app(journal);
    set_text(app.window().Edit1, export_file);
    Press convert(app.window().Button1);
    if (c.posted.empty()) {
      const MessageBoxSeen box = wait_for_message_box(app.id(), "Error");
      ASSERT_NE(box.window, nullptr);
      EXPECT_EQ(box.text, conversion::kUtf16Refusal);
      press_ok(box.window);
      EXPECT_TRUE(convert.finished());
      EXPECT_FALSE(file_exists(journal)) << "no session was opened";
      EXPECT_FALSE(file_exists(folder + "\\svcnvt.cvt"));
    } else {
      ASSERT_TRUE(convert.finished());
      EXPECT_EQ(find_window(app.id(), "#32770"), nullptr) << "no message of any kind";
    }
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(export_file), bytes) << "the export is never written";
    if (c.posted.empty()) continue;

    const std::vector<std::string> posted = Journal::read(journal).starting_with("appointment ");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].find(c.posted[0]), std::string::npos) << posted[0];
    EXPECT_NE(posted[0].find(c.posted[1]), std::string::npos) << posted[0];
    EXPECT_NE(posted[1].find(c.posted[2]), std::string::npos) << posted[1];
  }
}

}  // namespace
}  // namespace e2e
