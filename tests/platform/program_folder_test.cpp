// How messages name the virtual TI-85: from a build tree, installed, or
// with neither to hand.
#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Leaves an executable script at path, making the missing folders above it, so a case can place a
// program wherever it needs one.
void MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement; the chmod then adds the
  // execute bits, which a file made by ofstream lacks.
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
  EXPECT_EQ(ProgramFolder(), fs::canonical(TESSARO_BINARY_DIR "/tests").string() + "/");
}

TEST(ProgramFolder, AnotherProgramIsNamedAsTheUserCanStartIt) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("tessaro-program-folder-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* folder : {"build", "usr/bin", "opt/bin"}) MakeProgram(dir / folder / "virtual-ti85");
  fs::create_directories(dir / "empty");
  // Gives usr/bin a second spelling, so comparing the text of the two paths would not find that
  // they are one folder.
  fs::create_directory_symlink(dir / "usr/bin", dir / "bin");
  // These two end in a slash, as ProgramFolder() returns it; opt and empty do not, so the cases
  // add one where empty is the own folder.
  const std::string build = (dir / "build").string() + "/", bin = (dir / "usr/bin").string() + "/";
  const std::string opt = (dir / "opt/bin").string(), empty = (dir / "empty").string();
  const struct {
    const char* what;
    std::string ownFolder, path, named;
  } cases[] = {
      {"a build tree", build, "/usr/bin:" + empty, build + "virtual-ti85"},
      {"a build tree, another one on the PATH first", build, opt + ":" + build, build + "virtual-ti85"},
      {"installed", bin, empty + ":" + bin, "virtual-ti85"},
      {"installed, on the PATH by another name", bin, (dir / "bin").string(), "virtual-ti85"},
      {"none beside, one on the PATH", empty + "/", opt, "virtual-ti85"},
      {"neither", empty + "/", empty, "virtual-ti85"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramCommand("virtual-ti85", c.ownFolder, c.path), c.named) << c.what;
  fs::remove_all(dir);
}
