#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The few file operations that the report folder needs, with a Win32 side (the Windows
// programs) and a POSIX side (the native tests and tools). Names are the system's 8-bit text
// (the ANSI code page on Windows), as the command line gives them; error texts are the
// system's own, in the same code page.
class ReportFiles {
 public:
  struct Outcome {
    enum class Status { ok, exists, failed } status = Status::ok;
    std::string error;  // the system's text, when not ok
    bool ok() const { return status == Status::ok; }
  };
  struct Contents {
    bool exists = false;
    bool too_large = false;  // more than the limit asked for; `bytes` then holds the limit
    std::string bytes;
    std::string error;  // other than a missing file
  };
  struct Item {
    std::string name;
    bool folder = false;
  };
  struct Listing {
    std::vector<Item> items;  // every entry but "." and ".."
    std::string error;        // the folder cannot be read
  };

  virtual ~ReportFiles() = default;

  // Makes `path` as a new file, never over anything that is there (exists then), writes the
  // bytes, puts them on the disk and closes it. After a failure the file may be there in
  // part: it is the caller's to remove.
  virtual Outcome create_new(const std::string& path, std::string_view bytes) = 0;
  // Gives the file `from` the name `to`: over a file of that name when `replace`, else only
  // while there is none (exists otherwise). Either way it is the whole old file or the whole
  // new one under that name, never a mixture.
  virtual Outcome rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual void remove(const std::string& path) = 0;
  // At most `limit` bytes of a file.
  virtual Contents read(const std::string& path, std::size_t limit) = 0;
  virtual Listing list(const std::string& folder) = 0;

  // `name` inside `folder`.
  virtual std::string join(const std::string& folder, const std::string& name) const = 0;
  // The full name of `path` (from the current folder when relative), to tell a user where a
  // file went; as given when the system cannot make one.
  virtual std::string full_name(const std::string& path) const { return path; }
  virtual std::uint64_t process_id() const = 0;
  // A name or error text of this system as UTF-8.
  virtual std::string to_utf8(const std::string& text) const = 0;
};

std::unique_ptr<ReportFiles> make_native_report_files();

// Who runs this program, and where, as the system names them (UTF-8); empty when the system
// does not say.
struct Identity {
  std::string user, machine;
};
Identity system_identity();

// UTF-8 text to standard output or standard error: on a Windows console as its characters,
// whatever the console's code page; elsewhere (a file, a pipe, POSIX) as the UTF-8 bytes.
void print_utf8(bool to_error, std::string_view text);

}  // namespace report
