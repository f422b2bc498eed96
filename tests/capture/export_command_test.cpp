// The LCD menu's save commands as the user runs them (Ctrl+B, Ctrl+X,
// Ctrl+N after a capture): the dialog, the file written, the overwrite
// question, and the failures, each leaving an existing file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "capture/export.h"
#include "capture/held_capture.h"
#include "capture/picture_files.h"
#include "platform/file_io.h"
#include "tests/capture/viewer_watch.h"
#include "tests/support/command_rig.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

struct SaveCase {
  const char* label;
  KeyCode key;
  const char* mask;
  const char* name;  // as saved: the typed name gets the mask's extension
  Bytes (*encode)(LcdImage);
};
const SaveCase Formats[] = {
    {"BMP", Key::Ctrl('B'), "*.bmp", "shot.bmp", BmpPicture},
    {"PCX", Key::Ctrl('X'), "*.pcx", "shot.pcx", PcxPicture},
    {"PNG", Key::Ctrl('N'), "*.png", "shot.png", [](LcdImage image) { return PngPicture(image); }},
};

// A rig that has captured the virtual TI-85's home screen.
struct Captured : CommandRig {
  Captured() {
    ViewerWatch watch(machine, 'x');
    run(Key::Ctrl('L'));
    trail.clear();
    ui.backend().shownBoxes.clear();
  }
  Bytes picture(const SaveCase& format) const { return format.encode(*HeldCapture()); }
};

TEST(SaveCapture, EachFormatAsksForANameAndWritesThePicture) {
  for (const SaveCase& format : Formats) {
    SCOPED_TRACE(format.label);
    Captured rig;
    ASSERT_TRUE(HeldCapture());
    rig.saveAs("shot");
    rig.run(format.key);
    ASSERT_EQ(rig.dialogs().size(), 1u);
    EXPECT_EQ(rig.dialogs()[0].title, "Save As");
    EXPECT_EQ(rig.dialogs()[0].mask, format.mask);
    EXPECT_EQ(rig.dialogs()[0].okText, "~Save");
    EXPECT_THAT(rig.boxes(), IsEmpty());
    EXPECT_THAT(rig.files(), ElementsAre(format.name));
    EXPECT_EQ(rig.file(format.name), rig.picture(format));
    // Busy while the file is written, normal again after.
    auto dialog = std::find(rig.trail.begin(), rig.trail.end(), std::string("dialog Save As ") + format.mask);
    ASSERT_NE(dialog, rig.trail.end());
    ASSERT_NE(dialog + 1, rig.trail.end());
    EXPECT_THAT(dialog[1], ::testing::EndsWith(" [busy]"));
    EXPECT_EQ(busyPointer(), 0);
  }
}

TEST(SaveCapture, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  for (const SaveCase& format : Formats) {
    SCOPED_TRACE(format.label);
    Captured rig;
    const Bytes old(20000, 0x55);  // longer than any picture: replaced whole, not overwritten in part
    std::string why;
    ASSERT_TRUE(SaveFileSafely(rig.path(format.name), old, &why));

    // "No" brings the dialog back with the name typed; Cancel there ends.
    rig.saveAs(format.name);
    rig.answerBox(BoxCancel);
    rig.cancelDialog();
    rig.run(format.key);
    ASSERT_EQ(rig.dialogs().size(), 2u);
    EXPECT_EQ(rig.dialogs()[0].typed, "");
    EXPECT_EQ(rig.dialogs()[1].typed, format.name);
    EXPECT_EQ(rig.dialogs()[1].directory, rig.dir.string());
    ASSERT_EQ(rig.boxes().size(), 1u);
    EXPECT_EQ(rig.boxes()[0].title, "File already exists");
    EXPECT_EQ(rig.boxes()[0].text, "File already exists!\nOverwrite?");
    EXPECT_EQ(rig.boxes()[0].colour, ErrorBox);
    EXPECT_EQ(rig.boxes()[0].buttonSet, ButtonsOkCancel);
    EXPECT_EQ(rig.file(format.name), old);

    rig.saveAs(format.name);
    rig.answerBox(BoxOk);
    rig.run(format.key);
    EXPECT_EQ(rig.boxes().size(), 2u);
    EXPECT_EQ(rig.file(format.name), rig.picture(format));
    EXPECT_THAT(rig.files(), ElementsAre(format.name));
  }
}

TEST(SaveCapture, ACancelledDialogWritesNothingAndSaysNothing) {
  Captured rig;
  for (const SaveCase& format : Formats) {
    rig.cancelDialog();
    rig.run(format.key);
  }
  EXPECT_EQ(rig.dialogs().size(), 3u);
  EXPECT_THAT(rig.boxes(), IsEmpty());
  EXPECT_THAT(rig.files(), IsEmpty());
}

long FullDisk(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

// A save that fails tells why and asks again with the name typed, so the
// capture can go to another folder or name; the old file is left whole.
TEST(SaveCapture, AFailedSaveIsReportedAndAsksAgain) {
  for (const SaveCase& format : Formats) {
    SCOPED_TRACE(format.label);
    Captured rig;
    const std::string missing = rig.path("no-such-folder/") + format.name;
    rig.saveAs(missing);
    rig.saveAs(rig.path("other"));
    rig.run(format.key);
    EXPECT_THAT(rig.errors(), ElementsAre("Couldn't open file: " + missing + ": " + std::strerror(ENOENT)));
    ASSERT_EQ(rig.dialogs().size(), 2u);
    EXPECT_EQ(rig.dialogs()[1].typed, format.name);
    EXPECT_EQ(rig.dialogs()[1].directory, rig.path("no-such-folder"));
    const std::string other = std::string("other") + (format.mask + 1);
    EXPECT_THAT(rig.files(), ElementsAre(other));
    EXPECT_EQ(rig.file(other), rig.picture(format));
    std::filesystem::remove(rig.path(other));
    rig.trail.clear();
    rig.ui.backend().shownBoxes.clear();
    rig.ui.backend().shownDialogs.clear();

    const Bytes old = {1, 2, 3};
    std::string why;
    ASSERT_TRUE(SaveFileSafely(rig.path(format.name), old, &why));
    file_io_testing::SetWriteCall(FullDisk);
    rig.saveAs(rig.path(format.name));
    rig.answerBox(BoxOk);  // overwrite
    rig.cancelDialog();
    rig.run(format.key);
    file_io_testing::SetWriteCall(nullptr);
    EXPECT_THAT(rig.errors(),
                ElementsAre("Couldn't write file: " + rig.path(format.name) + ": " + std::strerror(ENOSPC)));
    EXPECT_EQ(rig.dialogs().size(), 2u);
    EXPECT_EQ(rig.file(format.name), old);
    EXPECT_THAT(rig.files(), ElementsAre(format.name));
    EXPECT_EQ(busyPointer(), 0);
  }
}

// With nothing held (the items enabled by hand) the user is told, and no
// name is asked for.
TEST(SaveCapture, WithNoCaptureHeldTheUserIsToldAndNothingAsked) {
  Captured rig;
  FreeCapture();
  for (const SaveCase& format : Formats) rig.run(format.key);
  EXPECT_THAT(rig.errors(),
              ElementsAre("No LCD capture to save.", "No LCD capture to save.", "No LCD capture to save."));
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_THAT(rig.files(), IsEmpty());
}

}  // namespace
