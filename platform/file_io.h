// Reading and writing whole files: one capped reader for every file the
// program loads and one safe-save routine for every file it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Where a failed read stopped.
enum class ReadStep {
  Open,  // no regular file could be opened under that name
  Read,  // reading it failed, or it is larger than the cap
};

// Reads a whole regular file of at most maxBytes bytes. On failure gives
// none, the reason in *why (the system's words, "it is not a regular
// file", or "it is larger than N bytes"), without the file's name, and
// *failedAt the step.
std::optional<std::vector<std::uint8_t>> ReadFileCapped(const std::string& path, std::size_t maxBytes,
                                                       std::string* why, ReadStep* failedAt = nullptr);

enum class SaveMode {
  Replace,  // an existing file of that name is replaced
  KeepExisting,  // an existing file of that name makes the save fail (EEXIST)
};

// Where a failed save stopped.
enum class SaveStep {
  Open,   // no file could be made under that name (no such folder, no
          // permission, the name is a folder, or it exists in KeepExisting)
  Write,  // writing, flushing or closing the file failed (a full disk)
};

// Writes bytes to path through a temporary file in the same folder, which
// is renamed over the name only once every byte is written, flushed and
// closed without error. On failure the temporary file is gone, a file that
// had the name is left exactly as it was, *why holds the system's reason
// (without the file's name) and *failedAt the step. A file that replaces
// another keeps its mode and, where the process may, its owner and group; a
// new file gets 0666 less the umask. A link at path is replaced, never
// followed.
bool SaveFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string* why,
                    SaveMode mode = SaveMode::Replace, SaveStep* failedAt = nullptr);

// SaveFileSafely in two steps, for bytes that are ready before their file
// may appear (a capture whose last acknowledge is still going out): prepare
// writes them to the temporary file beside path and flushes it to the disk,
// which takes the time, and commit gives it the name. A prepared file that
// is never committed, or whose commit fails, is removed when the
// PreparedSave goes. Failures are told as SaveFileSafely tells them.
class PreparedSave {
 public:
  PreparedSave() = default;
  ~PreparedSave();
  PreparedSave(const PreparedSave&) = delete;
  PreparedSave& operator=(const PreparedSave&) = delete;

  bool prepare(const std::string& path, std::span<const std::uint8_t> bytes, SaveMode mode, std::string* why,
               SaveStep* failedAt = nullptr);
  // Once, after a prepare that succeeded.
  bool commit(std::string* why, SaveStep* failedAt = nullptr);
  // The name and mode prepare was given.
  const std::string& path() const { return target; }
  SaveMode mode() const { return saveMode; }

 private:
  std::string target, temp;
  SaveMode saveMode = SaveMode::Replace;
  int fd = -1;  // open from prepare to commit
};

// Whether a save of path could make its file now: makes and removes the
// temporary file SaveFileSafely would make first, so that a folder that is
// not there, a name under a file, a read-only file system or a folder
// without write permission is found before there is anything to lose. The
// room left on the disk is not known until the save. On failure *why holds
// the system's reason.
bool CanSaveFile(const std::string& path, std::string* why);

// Writes every byte to an open descriptor (a file, or stdout's pipe),
// going on after a signal or a short write; false with errno set when a
// write fails.
bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes);

// What the user is told when a save failed: "Couldn't open file: " or
// "Couldn't write file: ", the name, ": " and the reason.
std::string SaveFailureText(const std::string& path, SaveStep failedAt, const std::string& why);

// Tests only: the write call SaveFileSafely uses, so a test can fail a
// write half way (a full disk) without a full disk.
namespace file_io_testing {
using WriteCall = long (*)(int fd, const void* data, std::size_t size);
void SetWriteCall(WriteCall call);  // nullptr restores the real write
}  // namespace file_io_testing
