// The whole program in one process, for tests of the commands that talk to
// the calculator: the UI objects started on the headless screen, the test
// machine, and the virtual TI-85 in lockstep at the far end of LPT1 (or
// COM1). A test scripts the calculator (rig.calc) and the user's answers,
// runs a command as the user does (its menu key), then reads what the
// command showed (trail, boxes, dialogs), what the calculator logged and
// holds, and the files in a fresh folder.
//
//   CommandRig rig;
//   rig.calc->pressSend(JobOf({SampleNamed("HELLO")}));
//   rig.saveAs("hello");
//   rig.run(Key::Alt('r'));
//   EXPECT_TRUE(rig.fileExists("hello.85p"));
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/held_capture.h"
#include "link/abort.h"
#include "link/port_select.h"
#include "link/quiet_line.h"
#include "platform/machine.h"
#include "shell/startup.h"
#include "shell/ui_objects.h"
#include "tests/support/test_files.h"
#include "tests/tools/virtual_ti85/mini_pc.h"
#include "ui/automation.h"
#include "ui/headless_backend.h"

inline constexpr std::uint16_t RigComBase = 0x3F8;

class CommandRig : public CalcRig, private UiAutomation {
 public:
  // Status reads after which a key press ends a command that still waits,
  // so that a calculator which never answers fails the test instead of
  // hanging it. Far more than the largest transfer of a test takes.
  static constexpr unsigned SafetyPolls = 20'000'000;

  explicit CommandRig(CableKind cable = CableKind::Parallel, CalcSettings settings = TestSettings(),
                      bool pcClock = false)
      : CalcRig(settings, pcClock) {
    UseMachine(machine);
    if (cable == CableKind::Serial) {
      machine.unplugCable(PcBase);
      machine.plugCable(RigComBase, TestMachine::PortKind::Serial, &link);
      machine.setCom(1, RigComBase);
    } else {
      machine.setLpt(1, PcBase);
    }
    LinkPort = LinkPortState{};
    LinkAbort = 0;
    ForgetLinkHistory();
    // A fresh program holds no capture; one kept from an earlier test would
    // stand in for a capture that failed.
    FreeCapture();
    for (UiRadioButton* radio : PortRadioGroup.radios()) radio->enableControl(false);
    for (UiMenu* menu : MenuBar.menus()) {
      std::vector<int> flags;
      for (int item = 1; item <= menu->itemCount(); ++item) flags.push_back(menu->itemFlags(item));
      savedFlags.push_back(flags);
    }
    setText(TransferProgress, "Transfer status");
    setProgress(TransferProgress, 0);

    std::string folder = (std::filesystem::temp_directory_path() / "tessaro-rig.XXXXXX").string();
    if (::mkdtemp(folder.data())) dir = folder;
    ui.endLoopsWhenIdle(true);
    StartProgram();
    ui.backend().shownBoxes.clear();
    setFileDialogDirectory(dir.string());
    UseUiAutomation(this);
    ui.backend().onPresent = [this] {
      note(TransferProgress.text());
      if (onScreen) onScreen();
    };
    machine.keyAfterPolls(SafetyPolls, Key::Esc);
  }

  ~CommandRig() override {
    ui.backend().onPresent = nullptr;
    UseUiAutomation(&ui.backend());
    // The UI objects outlive the test: leave them as the test found them.
    for (std::size_t m = 0; m < savedFlags.size(); ++m)
      for (int item = 1; item <= int(savedFlags[m].size()); ++item) {
        clearItemFlags(*MenuBar.menus()[m], item, ItemDisabled | ItemChecked | ItemToggles);
        setItemFlags(*MenuBar.menus()[m], item, savedFlags[m][item - 1]);
      }
    std::vector<UiWindow*> open = openWindows();
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->closeWindow();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  // Presses the key (a menu shortcut) and runs what it starts to its end.
  void run(KeyCode key) {
    ui.key(key);
    ui.runPending();
  }

  // Puts another far end on the cable instead of the virtual TI-85 (a
  // ByteFarEnd script, for packets no calculator sends).
  void plugFarEnd(FarEnd& farEnd) {
    const bool serial = LinkPort.cableKind == CableKind::Serial;
    const std::uint16_t base = serial ? RigComBase : PcBase;
    machine.unplugCable(base);
    machine.plugCable(base, serial ? TestMachine::PortKind::Serial : TestMachine::PortKind::Parallel, &farEnd);
  }

  // The user's answers to the next file dialog and boxes, in order: a name
  // relative to dir (the mask's extension is added when it has none).
  void saveAs(const std::string& name) { ui.answerNextFileDialog(name); }
  void cancelDialog() { ui.cancelNextFileDialog(); }
  void answerBox(int code) { ui.answerNextBox(code); }

  const std::vector<ShownBox>& boxes() const { return ui.boxes(); }
  const std::vector<ShownFileDialog>& dialogs() const { return ui.dialogs(); }
  // The texts of the boxes titled "Error!", in order.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const ShownBox& box : ui.boxes())
      if (box.title == "Error!") out.push_back(box.text);
    return out;
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  bool fileExists(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::optional<std::vector<std::uint8_t>> file(const std::string& name) const { return ReadWholeFile(path(name)); }
  // The names in dir, hidden ones included, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // What the command showed, in order, repeats dropped: TransferProgress's
  // caption at every screen update, "box TITLE: TEXT" and "dialog TITLE
  // MASK" when one opened; each with " [busy]" while the pointer was busy.
  std::vector<std::string> trail;
  // The captions of the trail alone, repeats dropped.
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (std::string entry : trail) {
      if (entry.rfind("box ", 0) == 0 || entry.rfind("dialog ", 0) == 0) continue;
      if (entry.size() > 7 && entry.compare(entry.size() - 7, 7, " [busy]") == 0) entry.resize(entry.size() - 7);
      if (out.empty() || out.back() != entry) out.push_back(entry);
    }
    return out;
  }
  bool saw(const std::string& entry) const { return std::find(trail.begin(), trail.end(), entry) != trail.end(); }

  // The port writes made after the last box opened (a line reset shows
  // here as one write of 3 to the drive register).
  std::vector<TestMachine::Write> writesAfterLastBox() const {
    return {machine.writes().begin() + std::ptrdiff_t(writesAtBox), machine.writes().end()};
  }
  // The register the line reset writes on the cable in use.
  std::uint16_t driveRegister() const {
    return LinkPort.cableKind == CableKind::Serial ? std::uint16_t(RigComBase + 4) : PcBase;
  }

  // Runs on every screen update while a command runs, after the trail is
  // noted (a test that presses a key at a chosen moment).
  std::function<void()> onScreen;

  HeadlessUi ui;
  std::filesystem::path dir;  // a fresh folder, removed afterwards; the file dialogs start here

 private:
  void note(std::string entry) {
    if (busyPointer()) entry += " [busy]";
    if (trail.empty() || trail.back() != entry) trail.push_back(entry);
  }

  // The kit asks before it shows the normal pointer over a box or dialog,
  // so the pointer noted is the command's own.
  std::optional<int> answerBox(const ShownBox& box) override {
    note("box " + box.title + ": " + box.text);
    writesAtBox = machine.writes().size();
    return ui.backend().answerBox(box);
  }
  std::optional<std::string> answerFileDialog(const ShownFileDialog& dialog) override {
    note("dialog " + dialog.title + " " + dialog.mask);
    return ui.backend().answerFileDialog(dialog);
  }
  void boxClosed(const ShownBox& box) override { ui.backend().boxClosed(box); }
  void fileDialogClosed(const ShownFileDialog& dialog) override { ui.backend().fileDialogClosed(dialog); }

  std::vector<std::vector<int>> savedFlags;
  std::size_t writesAtBox = 0;
};
