// The program started in the headless display on a test machine, with the
// commands of other modules replaced by recorders so that a test sees which
// one a key, button or menu item reached.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/port_select.h"
#include "platform/test_machine.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/ui_objects.h"
#include "ui/headless_backend.h"

// What the recorded commands saw, in order: "receive", "send", "capture",
// "view", "bmp", "pcx", "png", "test", "detect",
// "options <n>". A command run inside the transfer frame records " framed"
// when it found TransferWindow open, on top and drawn.
inline std::vector<std::string> CommandLog;

class ShellTest : public ::testing::Test {
 protected:
  // Ports of the test machine before startup; none by default.
  virtual void SetUpPorts() {}

  void SetUp() override {
    CommandLog.clear();
    saved = MenuCommands;
    MenuCommands = {
        [] { Record("receive"); },
        [] { Record("send"); },
        [] { Record("capture"); },
        [] { CommandLog.push_back("view"); },
        [] { CommandLog.push_back("bmp"); },
        [] { CommandLog.push_back("pcx"); },
        [] { CommandLog.push_back("png"); },
        [] { Record("live"); },
        [] { CommandLog.push_back("test"); },
        [] { CommandLog.push_back("detect"); },
        [](int item) { CommandLog.push_back("options " + std::to_string(item)); },
    };
    for (UiMenu* menu : MenuBar.menus()) {
      std::vector<int> flags;
      for (int item = 1; item <= menu->itemCount(); ++item) flags.push_back(menu->itemFlags(item));
      savedFlags.push_back(flags);
    }
    LinkPort = {};
    for (UiRadioButton* radio : PortRadioGroup.radios()) radio->enableControl(false);
    UseMachine(machine);
    SetUpPorts();
    if (startInSetUp) Start();
  }

  void Start() {
    if (!HasPorts()) ui.answerNextBox(BoxOk);  // "No LPT or COM ports present!"
    StartProgram();
    ui.backend().shownBoxes.clear();
    ui.refresh();
  }

  void TearDown() override {
    MenuCommands = saved;
    // The objects outlive the test: leave them as the test found them.
    for (std::size_t m = 0; m < savedFlags.size(); ++m)
      for (int item = 1; item <= int(savedFlags[m].size()); ++item) {
        clearItemFlags(*MenuBar.menus()[m], item, ItemDisabled | ItemChecked | ItemToggles);
        setItemFlags(*MenuBar.menus()[m], item, savedFlags[m][item - 1]);
      }
    std::vector<UiWindow*> open = openWindows();
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->closeWindow();
  }

  bool HasPorts() {
    for (int slot = 0; slot < 4; ++slot)
      if (machine.readBiosWord(BiosLptTable + 2 * slot) || machine.readBiosWord(BiosComTable + 2 * slot))
        return true;
    return false;
  }

  // Dispatches the keys now, then refreshes the screen.
  void Press(std::initializer_list<KeyCode> keys) {
    ui.keys(keys);
    ui.runPending();
  }

  // The screen row of a window's row (windows are placed from 1).
  static int ScreenRow(const UiWindow& window, int row) { return window.row() - 1 + row; }
  static int ScreenColumn(const UiWindow& window, int column) { return window.column() - 1 + column; }

  static void Record(const std::string& name) {
    bool framed = TransferWindow.isOpen() && !openWindows().empty() &&
                  openWindows().back() == &TransferWindow &&
                  uiScreen().rowText(ScreenRow(TransferWindow, 0)).find("Transfer Status") !=
                      std::string::npos;
    CommandLog.push_back(framed ? name + " framed" : name);
  }

  bool startInSetUp = true;
  TestMachine machine;
  HeadlessUi ui;
  MenuCommandTable saved{};
  std::vector<std::vector<int>> savedFlags;
};
