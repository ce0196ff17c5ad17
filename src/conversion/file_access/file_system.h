#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "byte_source.h"
#include "file_names.h"

namespace conversion {

// An open operating-system file. Closed on destruction if not closed before.
class FileHandle : public ByteSource {
 public:
  // Writes the bytes at the current position; count < bytes.size() only with an error.
  virtual IoResult write(std::span<const char> bytes) = 0;
  // Closes the file; the handle is unusable afterwards. Returns 0 or the OS error.
  virtual OsError close() = 0;
};

struct OpenResult {
  std::unique_ptr<FileHandle> file;  // null when the open failed
  OsError error = 0;
};

// The ledger's file, held by one writer: read from the start (read()), then appended to
// (write()) through a view of the file mapped into memory, so that an append is a copy, not a
// call into the system, and a killed program loses nothing appended: the pages are the system's
// file cache, not the program's. The view is one chunk at the logical end; the file grows a
// chunk at a time and, while it is held, runs on in NUL bytes to the end of that chunk, which
// close() cuts away and a killed program leaves (the ledger's reader takes them as unused).
class LedgerHandle : public FileHandle {
 public:
  // What the file grows by, and the view's size: a multiple of 64 KiB, Windows' allocation
  // granularity, at whose multiples alone it maps views. Moving the view costs several calls
  // into the system (about half a millisecond under Wine, as much as 10,000 appends); a chunk
  // of 1 MiB moves once every 16,912 entries, and a killed program leaves at most that much
  // in NULs.
  static constexpr std::uint64_t kChunk = 1024 * 1024;

  // Cuts the file to `size` bytes, its new logical end; the next write goes there.
  virtual OsError truncate(std::uint64_t size) = 0;
  // Takes the disk space for `bytes` more after the logical end now (a chunk at a time), so
  // that a full disk is found before the appointment whose entry would not fit is posted.
  virtual OsError reserve(std::uint64_t /*bytes*/) { return 0; }
  // Puts what was written on the disk; until then a power cut may lose it, in any order (a
  // killed program does not: the system has it).
  virtual OsError flush() = 0;
};

struct LedgerOpenResult {
  std::unique_ptr<LedgerHandle> file;  // null when the open failed
  OsError error = 0;
  bool in_use = false;     // another conversion holds it for writing
  bool created = false;    // there was none: it was made new, and is empty
  std::uint64_t size = 0;  // its size when opened, the logical end until truncate(); reading it
                           // can take its memory at once
  bool held_elsewhere = false;  // another program (a backup, a scanner) holds it: `error`
};

// A run's hold on its work file (the intermediate file), from before the session is opened to
// the end of the import, so that no other run in the same folder writes it meanwhile. It is a
// lock beside the file's bytes, not a sharing mode: the run's own opens of the file go on as
// before, and only another hold is refused. Let go on destruction.
class WorkFileHold {
 public:
  virtual ~WorkFileHold() = default;
  // Removes the file while it is still held, so that no other run's file is removed; only for
  // a file that the hold made and nothing has written.
  virtual void remove_file() = 0;
};

struct WorkFileHoldResult {
  std::unique_ptr<WorkFileHold> hold;  // null when not held
  bool in_use = false;                 // another run holds it
  bool created = false;                // there was no file: the hold made it, empty
  OsError error = 0;                   // why it is not held, when not in use
};

// The operating system's files, as the conversion uses them. Names are 8-bit ANSI text,
// passed as given (callers apply the length cut).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing file, for reading only; other programs may read and write it meanwhile.
  virtual OpenResult open_export(const std::string& name) = 0;
  // Creates the file, or empties an existing one, for reading and writing; others may read
  // and write it meanwhile.
  virtual OpenResult create_intermediate(const std::string& path) = 0;
  // An existing file, for reading only; others may read it meanwhile but not write it.
  virtual OpenResult open_intermediate(const std::string& path) = 0;

  // The ledger at `path`: made new when there is none (never replacing a file), its folder
  // too if that is missing; else the file that is there, for reading and writing, letting
  // others read it but not write it, so that there is never a second writer.
  virtual LedgerOpenResult open_ledger(const std::string& path) = 0;
  // Holds the work file at `path` against other runs, making it (empty) when there is none.
  // A file that cannot be made or opened is not held, with the system's error: the run then
  // meets the same error when it writes the file, and says so there.
  virtual WorkFileHoldResult hold_work_file(const std::string& path) = 0;

  // Removes a ledger that open_ledger() just made, and lets it go: a refused ledger leaves no
  // file behind. Removed while still held where the system allows it, so that it is never
  // another conversion's file that goes.
  virtual void discard_made_ledger(std::unique_ptr<LedgerHandle> file, const std::string& path) {
    (void)path;
    file.reset();
  }

  // The folder that roams with the user (%APPDATA% on Windows); empty when there is none.
  virtual std::string roaming_data_folder() = 0;

  // Whether `path` names the very file that `file` has open (by identity, not by name).
  virtual bool is_same_file(FileHandle& file, const std::string& path) = 0;
  // The full path of the running program's own file.
  virtual std::string program_path() = 0;
  // The system's text for an error code, without a trailing line end.
  virtual std::string error_text(OsError error) = 0;
  // Whether an open failed with `error` because there is no such file (or folder).
  virtual bool means_missing(OsError /*error*/) const { return false; }
  // How this system's path names are written.
  virtual const PathSyntax& path_syntax() const = 0;
};

// This platform's file system: the Win32 side on Windows, the POSIX side elsewhere.
std::unique_ptr<FileSystem> make_native_file_system();

}  // namespace conversion
