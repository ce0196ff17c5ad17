// The report folder's files on POSIX systems: for the native tests and tools.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "report_files.h"

namespace report {
namespace {

std::string error_text(int error) { return std::generic_category().message(error); }

// Owns one open descriptor, so that each early return below closes it. It cannot be copied, since
// two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now, for the close's own error.
  int close() {
    const int result = ::close(fd_);
    // Cleared even when the close failed: the number may already belong to another file, which the
    // destructor would otherwise close.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A taken name has a status of its own, because write_whole_file then tries its next temporary
// name, while any other failure ends the write.
ReportFiles::Outcome failed(int error) {
  return {
      error == EEXIST ? ReportFiles::Outcome::Status::exists : ReportFiles::Outcome::Status::failed,
      error_text(error)};
}

class PosixReportFiles : public ReportFiles {
 public:
  Outcome create_new(const std::string& path, std::string_view bytes) override {
    // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
    // both get the same name.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.get() < 0) return failed(errno);
    // A write may take only part of the bytes: of 10000 with 4096 written, the last 5904 go into
    // the next round. Empty input makes an empty file.
    while (!bytes.empty()) {
      const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return failed(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The bytes must be on the disk before the caller renames the file, or a crash could leave the
    // final name on incomplete contents.
    if (::fsync(file.get()) != 0) return failed(errno);
    if (const int error = file.close(); error != 0) return failed(error);
    return {};
  }

  Outcome rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) {
      if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno);
      return {};
    }
    // link() refuses a name that is taken, where rename() would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) return failed(errno);
    ::unlink(from.c_str());
    return {};
  }

  void remove(const std::string& path) override { ::unlink(path.c_str()); }

  // A missing file gives the default Contents without an error text; other failures give one,
  // which makes write_report stop before it replaces anything.
  Contents read(const std::string& path, std::size_t limit) override {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
      if (errno == ENOENT) return {};
      return {true, false, {}, error_text(errno)};
    }
    Contents contents{true, false, {}, {}};
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return {true, false, {}, error_text(errno)};
      }
      if (count == 0) break;
      contents.bytes.append(buffer.data(), static_cast<std::size_t>(count));
      // Tested after the append, so a file of exactly `limit` bytes is not too large. With a limit
      // of 1048576, 256 full buffers still pass, and one byte more sets too_large and is cut off
      // again.
      if (contents.bytes.size() > limit) {
        contents.bytes.resize(limit);
        contents.too_large = true;
        break;
      }
    }
    return contents;
  }

  Listing list(const std::string& folder) override {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return {{}, error_text(errno)};
    Listing listing;
    for (;;) {
      // readdir() returns null both at the end and on an error, and only errno tells them apart.
      // The stat() of the round before may have set it.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) return {{}, error_text(errno)};
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat status {};
      // stat() follows symbolic links, so a link to a folder counts as a folder. A name it cannot
      // look up is still listed, as no folder.
      const bool folder_entry =
          ::stat(join(folder, name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      listing.items.push_back({name, folder_entry});
    }
    return listing;
  }

  std::string join(const std::string& folder, const std::string& name) const override {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
  }

  std::string full_name(const std::string& path) const override {
    if (path.starts_with('/')) return path;
    std::string folder(4096, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return path;
    // Cuts the buffer at the NUL that getcwd() wrote, so the zeros after it do not become part of
    // the name.
    folder.resize(folder.find('\0'));
    // In /home/x, "./a/b" becomes "/home/x/a/b"; a ".." is kept as it is.
    std::string_view rest = path;
    while (rest.starts_with("./")) rest.remove_prefix(2);
    return join(folder, std::string(rest));
  }

  std::uint64_t process_id() const override { return static_cast<std::uint64_t>(::getpid()); }

  std::string to_utf8(const std::string& text) const override { return text; }
};

}  // namespace

std::unique_ptr<ReportFiles> make_native_report_files() {
  return std::make_unique<PosixReportFiles>();
}

Identity system_identity() {
  Identity identity;
  // The login's name as the session gives it; no account lookup, which a static program
  // could not make.
  for (const char* variable : {"USER", "LOGNAME"}) {
    // A variable that is set but empty counts as not set, so the next one is tried, and after both
    // the numeric user id.
    if (const char* name = std::getenv(variable); name != nullptr && *name != '\0') {
      identity.user = name;
      break;
    }
  }
  if (identity.user.empty()) identity.user = std::to_string(::geteuid());
  // Zeroed, and one byte is kept from gethostname(), so a name that was cut short still ends in a
  // NUL.
  std::array<char, 256> host{};
  if (::gethostname(host.data(), host.size() - 1) == 0) identity.machine = host.data();
  return identity;
}

void print_utf8(bool to_error, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to_error ? stderr : stdout);
}

}  // namespace report
