/*
 * Keeps whole files as strings in a map, so a test can plant, damage and compare them directly,
 * and hands out writers that patch those strings in place. A create stores its bytes and then goes
 * through open, so with open_error set it fails too, but only after the bytes are in the map. The
 * writers share the store's failure settings and counters: a write limit holds across them
 * together, and a writer must not outlive its store.
 */
#pragma once

#include <map>
#include <string>

#include "progress_store.h"

namespace cli {

// Progress files in memory, with the failures a disk can have, and every write noted.
class FakeProgressStore : public ProgressStore {
 public:
  Stamp stamp(const std::string& path) override {
    const auto found = stamps.find(path);
    if (found == stamps.end()) return {0, 0, 2};
    return found->second;
  }
  // A read_error wins even for a path that files does not hold; without one, a missing path is
  // told by the first value being false, not by an error.
  Contents read(const std::string& path) override {
    if (read_error != 0) return {true, {}, read_error};
    const auto found = files.find(path);
    if (found == files.end()) return {false, {}, 0};
    return {true, found->second, 0};
  }
  Opened create(const std::string& path, std::string_view bytes) override {
    if (create_error != 0) return {nullptr, create_error};
    files[path] = std::string(bytes);
    return open(path);
  }
  Opened open(const std::string& path) override {
    if (open_error != 0) return {nullptr, open_error};
    return {std::make_unique<FileWriter>(*this, path), 0};
  }

  std::map<std::string, std::string> files;
  std::map<std::string, Stamp> stamps;
  conversion::OsError read_error = 0;
  conversion::OsError create_error = 0;
  conversion::OsError open_error = 0;
  int writes_before_failure = -1;  // the writes that succeed before every one fails; -1: all
  int writes = 0;
  int flushes = 0;

 private:
  class FileWriter : public Writer {
   public:
    FileWriter(FakeProgressStore& store, std::string path)
        : store_(store), path_(std::move(path)) {}
    conversion::OsError write_at(std::uint64_t offset, std::string_view bytes) override {
      // With a limit of 2 the third write fails. A refused write changes no bytes and is not
      // counted, so later ones fail as well. The bytes given to create are no write here.
      if (store_.writes_before_failure >= 0 && store_.writes >= store_.writes_before_failure) {
        return 112;  // disk full
      }
      ++store_.writes;
      std::string& file = store_.files[path_];
      // A write past the end grows the file, with zeros in any gap; no write shortens it.
      if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
      file.replace(offset, bytes.size(), bytes);
      return 0;
    }
    conversion::OsError flush() override {
      ++store_.flushes;
      return 0;
    }

   private:
    FakeProgressStore& store_;
    std::string path_;
  };
};

}  // namespace cli
