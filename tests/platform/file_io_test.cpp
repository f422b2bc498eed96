#include "platform/file_io.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/exit_cleanup.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests running at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("tessaro-file-io-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Removes a replacement write call, which would otherwise carry over into the next test of
    // this process.
    file_io_testing::SetWriteCall(nullptr);
    fs::remove_all(dir);
  }
  Bytes Read(const fs::path& path) {
    std::string why;
    // A file that cannot be read gives the same empty result as an empty file, so the tests
    // compare against contents that are not empty.
    return ReadFileCapped(path, 1 << 20, &why).value_or(Bytes{});
  }
  int Entries() { return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  fs::path dir;
};

// A write that takes the first 3 bytes, then reports a full disk.
long WriteThreeThenFull(int fd, const void* data, std::size_t size) {
  // The count lasts across calls. Saving 100 bytes, the first call takes 3 and reports a short
  // write; the call for the rest finds 3 already written, resets the count for a later use and
  // fails with ENOSPC.
  static std::size_t written = 0;
  if (written >= 3) {
    written = 0;
    errno = ENOSPC;
    return -1;
  }
  std::size_t n = std::min<std::size_t>(size, 3 - written);
  written += n;
  return ::write(fd, data, n);
}

// A write interrupted by a signal that ends the program: the program's
// signal handlers remove the registered files, then exit.
long WriteThenTerminated(int fd, const void* data, std::size_t size) {
  ::write(fd, data, size / 2);
  // Calling the cleanup directly fixes the moment at half the data. _exit then skips destructors
  // and atexit handlers, so nothing else gets to remove the temporary file.
  RemoveFilesOnSignalExit();
  ::_exit(143);
}

}  // namespace

TEST_F(FileIo, SavesReplacesOrKeepsAnExistingFile) {
  fs::path path = dir / "a.85n";
  std::string why;
  ASSERT_TRUE(SaveFileSafely(path, Bytes{1, 2, 3}, &why)) << why;
  EXPECT_EQ(Read(path), (Bytes{1, 2, 3}));
  ASSERT_TRUE(SaveFileSafely(path, Bytes{4}, &why)) << why;
  EXPECT_EQ(Read(path), (Bytes{4}));
  // KeepExisting refuses a name that is taken, even though the same save in the default mode has
  // just replaced the file.
  EXPECT_FALSE(SaveFileSafely(path, Bytes{5}, &why, SaveMode::KeepExisting));
  EXPECT_EQ(why, std::strerror(EEXIST));
  EXPECT_EQ(Read(path), (Bytes{4}));
  EXPECT_TRUE(SaveFileSafely(dir / "b.85n", Bytes{6}, &why, SaveMode::KeepExisting)) << why;
  EXPECT_EQ(Entries(), 2);  // no temporary file left beside them
}

// A prepared save shows nothing under its name until it is committed, and
// one that never is leaves nothing behind; a commit refused (the name was
// made meanwhile, in KeepExisting) leaves that file alone.
TEST_F(FileIo, APreparedSaveAppearsOnlyWhenCommitted) {
  const fs::path path = dir / "lcd.png";
  std::string why;
  {
    PreparedSave dropped;
    ASSERT_TRUE(dropped.prepare(path, Bytes{1, 2}, SaveMode::KeepExisting, &why)) << why;
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(Entries(), 0);
  {
    PreparedSave save;
    ASSERT_TRUE(save.prepare(path, Bytes{3, 4}, SaveMode::KeepExisting, &why)) << why;
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(save.commit(&why)) << why;
    EXPECT_EQ(Read(path), (Bytes{3, 4}));
  }
  {
    PreparedSave late;
    ASSERT_TRUE(late.prepare(path, Bytes{5}, SaveMode::KeepExisting, &why)) << why;
    SaveStep step = SaveStep::Write;
    EXPECT_FALSE(late.commit(&why, &step));
    EXPECT_EQ(why, std::strerror(EEXIST));
    EXPECT_EQ(step, SaveStep::Open);
  }
  EXPECT_EQ(Read(path), (Bytes{3, 4}));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(FileIo, AWriteFailingHalfWayLeavesTheOldFileAndNoTemporaryFile) {
  fs::path path = dir / "old.85g";
  ASSERT_TRUE(SaveFileSafely(path, Bytes{9, 9}, nullptr));
  file_io_testing::SetWriteCall(WriteThreeThenFull);
  std::string why;
  // Starts at a step other than the expected one, so Write can only come from the save itself.
  SaveStep step = SaveStep::Open;
  EXPECT_FALSE(SaveFileSafely(path, Bytes(100, 7), &why, SaveMode::Replace, &step));
  EXPECT_EQ(why, std::strerror(ENOSPC));
  EXPECT_EQ(step, SaveStep::Write);
  EXPECT_EQ(Read(path), (Bytes{9, 9}));
  EXPECT_EQ(Entries(), 1);
}

// Whatever the length of the name, up to the longest the system makes a
// file under (the temporary name beside it adds 8 characters).
TEST_F(FileIo, ASignalEndingTheProgramMidSaveLeavesTheOldFileAndNoTemporaryFile) {
  const std::size_t shortName = 0;
  // The longest case leaves room in PATH_MAX for the terminating null and the 8 added characters.
  // The short case stands for whatever length the folder and a 7-character name give.
  for (std::size_t length : {shortName, std::size_t(259), std::size_t(PATH_MAX - 1 - 8)}) {
    // Folders of 200 characters down to the length wanted, then the file.
    fs::path folder = dir / std::to_string(length);
    std::size_t name = length == shortName ? 7 : length - folder.string().size() - 1;
    // Each folder uses 201 characters, its name and a slash. With 218 left, one folder is added
    // and 17 remain for the file. The loop leaves 10 to 210 whenever it runs, enough for the
    // ".85g" ending and short enough for a file name even with 8 more characters.
    while (name > 210) {
      folder /= std::string(200, 'd');
      name -= 201;
    }
    fs::create_directories(folder);
    fs::path path = folder / (std::string(name - 4, 'f') + ".85g");
    // Takes the real length, so the check below and the failure messages hold for the short case
    // too.
    if (length == shortName) length = path.string().size();
    ASSERT_EQ(path.string().size(), length);
    ASSERT_TRUE(SaveFileSafely(path, Bytes{9, 9}, nullptr)) << length;
    // The block runs in a child process, so its exit and its replaced write call do not affect
    // this one, which then inspects the files left behind.
    EXPECT_EXIT(
        {
          file_io_testing::SetWriteCall(WriteThenTerminated);
          SaveFileSafely(path, Bytes(100, 7), nullptr);
        },
        ::testing::ExitedWithCode(143), "")
        << length;
    EXPECT_EQ(Read(path), (Bytes{9, 9})) << length;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << length;
  }
}

TEST_F(FileIo, ANewFileGetsTheUmaskPermissionsAndALinkIsReplacedNotFollowed) {
  // A fixed umask makes the expected mode certain: 0666 without 022 is 0644. It applies to the
  // whole process, so the old value is put back afterwards.
  mode_t old = ::umask(022);
  fs::path target = dir / "target";
  ASSERT_TRUE(SaveFileSafely(target, Bytes{1}, nullptr));
  fs::create_symlink(target, dir / "link");
  ASSERT_TRUE(SaveFileSafely(dir / "link", Bytes{2}, nullptr));
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  // The save replaced the link's own name, so the file it pointed to still holds its first
  // contents.
  EXPECT_EQ(Read(target), (Bytes{1}));
}

// A replaced file keeps what its owner set; only a new name takes the umask.
TEST_F(FileIo, AReplacedFileKeepsItsModeAndOwner) {
  mode_t old = ::umask(022);
  // None of these is 0644, the mode a new file gets under this umask, so a save that failed to
  // carry the old mode over would show in each case. 0444 also covers replacing a file marked
  // read-only.
  for (mode_t kept : {0600, 0640, 0755, 0444}) {
    fs::path path = dir / ("m" + std::to_string(kept));
    ASSERT_TRUE(SaveFileSafely(path, Bytes{1}, nullptr));
    ASSERT_EQ(::chmod(path.c_str(), kept), 0);
    ASSERT_TRUE(SaveFileSafely(path, Bytes{2}, nullptr));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, kept) << std::oct << kept;
    EXPECT_EQ(Read(path), (Bytes{2}));
  }
  ::umask(old);
  if (::geteuid() != 0) return;  // only root may hand a file to another owner
  fs::path path = dir / "owned";
  ASSERT_TRUE(SaveFileSafely(path, Bytes{1}, nullptr));
  // The test is root here, so a replacement that did not take over the old owner would belong to
  // user 0.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(SaveFileSafely(path, Bytes{2}, nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST_F(FileIo, SaveFailsWithTheSystemsReason) {
  std::string why;
  SaveStep step = SaveStep::Write;
  EXPECT_FALSE(SaveFileSafely(dir / "missing" / "x.bmp", Bytes{1}, &why, SaveMode::Replace, &step));
  EXPECT_EQ(why, std::strerror(ENOENT));
  EXPECT_EQ(step, SaveStep::Open);
  // A path ending in a slash names no file, so there is nothing to save to.
  EXPECT_FALSE(SaveFileSafely(dir.string() + "/", Bytes{1}, &why));
  // A folder of that name: the new file cannot take its place.
  fs::create_directory(dir / "taken");
  step = SaveStep::Write;
  EXPECT_FALSE(SaveFileSafely(dir / "taken", Bytes{1}, &why, SaveMode::Replace, &step));
  EXPECT_EQ(step, SaveStep::Open);
  // The one entry is the folder "taken": the failed saves neither created "missing" nor left a
  // temporary file.
  EXPECT_EQ(Entries(), 1);
}

// The check before a job: the places a save fails to open give the reason
// the save would give, and the check leaves nothing behind.
TEST_F(FileIo, TheCheckBeforeASaveFindsWhereNoFileCanBeMade) {
  ASSERT_TRUE(SaveFileSafely(dir / "plain", Bytes{1}, nullptr));
  const struct {
    fs::path path;
    int error;  // 0: a file can be made there
  } cases[] = {
      {dir / "new.85n", 0},
      {dir / "plain", 0},  // replaced with --force
      {dir / "missing" / "x.85n", ENOENT},
      {dir / "plain" / "x.85n", ENOTDIR},
      {"/proc/x.85n", ENOENT},  // a file system that takes no file
      {dir.string() + "/", EISDIR},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CanSaveFile(c.path, &why), c.error == 0) << c.path;
    if (c.error) {
      EXPECT_EQ(why, std::strerror(c.error)) << c.path;
      EXPECT_FALSE(SaveFileSafely(c.path, Bytes{1}, &why)) << c.path;
    }
  }
  EXPECT_EQ(Entries(), 1);
}

TEST_F(FileIo, ReadRefusesWhatIsNotASmallRegularFile) {
  fs::path path = dir / "f";
  ASSERT_TRUE(SaveFileSafely(path, Bytes(10, 1), nullptr));
  // The cap is inclusive: 10 bytes pass a cap of 10 and fail a cap of 9. A folder and a device are
  // refused at the Open step, before reading, which matters for /dev/zero because it has no end.
  struct Case {
    fs::path path;
    std::size_t cap;
    std::string why;  // empty: read
    ReadStep step;    // where it failed
  } cases[] = {
      {path, 10, "", ReadStep::Open},
      {path, 9, "it is larger than 9 bytes", ReadStep::Read},
      {dir / "none", 10, std::strerror(ENOENT), ReadStep::Open},
      {dir, 10, "it is a folder", ReadStep::Open},
      {"/dev/zero", 10, "it is not a regular file", ReadStep::Open},
  };
  for (const Case& c : cases) {
    std::string why;
    // Starts at the other step, so that the step found is the one set.
    ReadStep step = c.step == ReadStep::Open ? ReadStep::Read : ReadStep::Open;
    auto bytes = ReadFileCapped(c.path, c.cap, &why, &step);
    // An empty reason in the table stands for success, and then why must also stay empty.
    EXPECT_EQ(bytes.has_value(), c.why.empty()) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    if (!bytes) {
      EXPECT_EQ(step, c.step) << c.path;
    }
  }
}
