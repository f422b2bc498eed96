#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/exit_cleanup.h"

namespace {

long RealWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

file_io_testing::WriteCall writeCall = RealWrite;

void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A failed save: the system's reason for error in *why and the step in
// *failedAt; false.
bool SaveFailed(std::string* why, SaveStep* failedAt, SaveStep step, int error) {
  SetWhy(why, std::strerror(error));
  if (failedAt) *failedAt = step;
  return false;
}

// Makes the temporary file a save of path first writes, beside it in the
// same folder, and registers it for removal should a signal end the program.
// The descriptor, or -1 with errno set (EISDIR for a name that ends in a
// slash or is empty).
int MakeSaveTemporary(const std::string& path, std::string& temp) {
  if (path.empty() || path.back() == '/') {
    errno = EISDIR;
    return -1;
  }
  temp = FolderOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd >= 0) RemoveFileOnSignalExit(temp);
  return fd;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A file that replaces another keeps the old one's mode and, where this
// process may set them, its owner and group; a new file gets the umask's
// permissions. A link at the name is replaced, so it lends nothing.
bool TakeOverPermissions(int fd, const std::string& path, SaveMode mode) {
  struct stat old {};
  if (mode != SaveMode::Replace || ::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
    return ::fchmod(fd, NewFileMode()) == 0;
  mode_t keep = old.st_mode & 07777;
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    // Only root may give a file away; anyone may pass it to one of their
    // own groups. Set-id bits never pass to an owner they were not set for.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) keep &= ~mode_t(S_ISUID);
      else keep &= ~mode_t(S_ISUID | S_ISGID);
    }
  }
  return ::fchmod(fd, keep) == 0;
}

}  // namespace

namespace file_io_testing {
void SetWriteCall(WriteCall call) { writeCall = call ? call : RealWrite; }
}  // namespace file_io_testing

std::optional<std::vector<std::uint8_t>> ReadFileCapped(const std::string& path, std::size_t maxBytes,
                                                       std::string* why, ReadStep* failedAt) {
  auto fail = [&](ReadStep step, const std::string& reason) {
    SetWhy(why, reason);
    if (failedAt) *failedAt = step;
  };
  // O_NONBLOCK so that a FIFO or a device named by mistake cannot hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fail(ReadStep::Open, std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  bool good = false;
  if (::fstat(fd, &info) != 0) {
    fail(ReadStep::Read, std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    fail(ReadStep::Open, S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
  } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    fail(ReadStep::Read, "it is larger than " + std::to_string(maxBytes) + " bytes");
  } else {
    // Read one byte past the cap, so a file that grew since fstat is caught.
    bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    good = true;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fail(ReadStep::Read, std::strerror(errno));
        good = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (good && got > maxBytes) {
      fail(ReadStep::Read, "it is larger than " + std::to_string(maxBytes) + " bytes");
      good = false;
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!good) return std::nullopt;
  return bytes;
}

bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    long wrote = writeCall(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

PreparedSave::~PreparedSave() {
  if (fd >= 0) ::close(fd);
  if (!temp.empty()) {
    ::unlink(temp.c_str());
    ForgetFileOnSignalExit(temp);
  }
}

bool PreparedSave::prepare(const std::string& path, std::span<const std::uint8_t> bytes, SaveMode mode,
                           std::string* why, SaveStep* failedAt) {
  target = path;
  saveMode = mode;
  fd = MakeSaveTemporary(path, temp);
  if (fd < 0) {
    temp.clear();
    return SaveFailed(why, failedAt, SaveStep::Open, errno);
  }
  if (WriteAllBytes(fd, bytes) && TakeOverPermissions(fd, path, mode) && ::fsync(fd) == 0) return true;
  return SaveFailed(why, failedAt, SaveStep::Write, errno);
}

bool PreparedSave::commit(std::string* why, SaveStep* failedAt) {
  if (fd < 0) return SaveFailed(why, failedAt, SaveStep::Write, EBADF);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return SaveFailed(why, failedAt, SaveStep::Write, errno);
  // link() refuses an existing name atomically, where a check before
  // rename would leave a window for another writer.
  const bool named = saveMode == SaveMode::Replace ? ::rename(temp.c_str(), target.c_str()) == 0
                                                   : ::link(temp.c_str(), target.c_str()) == 0;
  const int error = errno;
  if (named && saveMode == SaveMode::Replace) {
    ForgetFileOnSignalExit(temp);
    temp.clear();
  }
  // The destructor removes the temporary file, kept or linked.
  if (!named) return SaveFailed(why, failedAt, SaveStep::Open, error);
  return true;
}

bool SaveFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string* why, SaveMode mode,
                    SaveStep* failedAt) {
  PreparedSave save;
  return save.prepare(path, bytes, mode, why, failedAt) && save.commit(why, failedAt);
}

bool CanSaveFile(const std::string& path, std::string* why) {
  std::string temp;
  const int fd = MakeSaveTemporary(path, temp);
  if (fd < 0) {
    SetWhy(why, std::strerror(errno));
    return false;
  }
  ::close(fd);
  ::unlink(temp.c_str());
  ForgetFileOnSignalExit(temp);
  return true;
}

std::string SaveFailureText(const std::string& path, SaveStep failedAt, const std::string& why) {
  return (failedAt == SaveStep::Open ? "Couldn't open file: " : "Couldn't write file: ") + path + ": " + why;
}
