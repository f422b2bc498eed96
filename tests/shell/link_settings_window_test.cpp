// The Link Settings dialog (Link > Link Cable Settings, Ctrl+K): what it
// shows, what OK applies for the run, and what Save writes into the
// settings file, on a fake machine with a parallel port, a serial port, a
// USB serial adapter and a SilverLink.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/packet.h"
#include "platform/link_settings.h"
#include "shell/link_settings_window.h"
#include "tests/shell/shell_fixture.h"

namespace {
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LinkSettingsWindowTest : public ShellTest {
 protected:
  // The run's settings come from this file's text before the program starts.
  std::string fileText = "# mine\nports = LPT1=virtual:/tmp/calc.sock   # the virtual TI-85\n";

  void SetUpPorts() override {
    dir = fs::temp_directory_path() / ("tessaro-settings-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    root = dir / "root";
    auto touch = [&](const std::string& name, const std::string& text = "") {
      fs::create_directories((root / name).parent_path());
      std::ofstream(root / name) << text;
    };
    touch("dev/parport0");
    touch("dev/ttyS1");
    touch("sys/class/tty/ttyS1/type", "4\n");
    touch("dev/ttyUSB0");
    for (auto [name, text] : {std::pair{"idVendor", "0451"}, {"idProduct", "e001"}, {"busnum", "1"}, {"devnum", "4"}})
      touch(std::string("sys/bus/usb/devices/1-4/") + name, std::string(text) + "\n");
    LinkDeviceRoot = root.string();
    file = (dir / "tessaro.conf").string();
    if (!fileText.empty()) std::ofstream(file) << fileText;
    CurrentLinkSettings = Decide();
    // The machine's BIOS table follows the map, as the host machine's does.
    ReplaceMachinePorts = [this](const std::vector<PortSlot>& slots) {
      for (int n = 1; n <= 4; ++n) {
        machine.setLpt(n, 0);
        machine.setCom(n, 0);
      }
      for (const PortSlot& slot : slots)
        slot.kind == SlotKind::Parallel ? machine.setLpt(slot.number, slot.base) : machine.setCom(slot.number, slot.base);
      replaced.push_back(PortMapText(slots, LinkDeviceRoot));
    };
    ReplaceMachinePorts(CurrentLinkSettings.slots);
    replaced.clear();
  }

  void TearDown() override {
    ShellTest::TearDown();
    CurrentLinkSettings = {};
    ReplaceMachinePorts = {};
    LinkDeviceRoot.clear();
    SetDataBytePause(1);
    fs::remove_all(dir);
  }

  // The settings the file gives now, as a start would decide them.
  LinkSettings Decide() {
    std::string error;
    std::optional<LinkSettings> settings =
        DecideLinkSettings({}, nullptr, ReadSettingsFile(file, LinkDeviceRoot), LinkDeviceRoot, error);
    EXPECT_TRUE(settings) << error;
    return settings.value_or(LinkSettings{});
  }

  // Ctrl+K opens the dialog; each time it waits for input the next step
  // runs (it looks at the screen and queues keys). The steps must close it.
  void InDialog(std::vector<std::function<void()>> dialogSteps) {
    steps = std::move(dialogSteps);
    stepsRun = 0;
    ui.onIdle([this] { NextStep(); });
    Press({Key::Ctrl('K')});
    ui.onIdle({});
    EXPECT_EQ(stepsRun, steps.size());
    EXPECT_FALSE(LinkSettingsWindow.isOpen());
  }
  void NextStep() {
    if (stepsRun == steps.size()) return;
    std::function<void()> step = steps[stepsRun++];
    ui.onIdle([this] { NextStep(); });
    step();
  }

  // The info rows under the controls, as one line.
  bool Shows(const std::string& text) const { return SettingsInfo.line().find(text) != std::string::npos; }
  std::string SlotRow(int index) const {
    return ui.screen().rowText(ScreenRow(LinkSettingsWindow, 3 + index), ScreenColumn(LinkSettingsWindow, 4), 35);
  }

  fs::path dir, root;
  std::string file;
  std::vector<std::string> replaced;  // the maps the machine was given
  std::vector<std::function<void()>> steps;
  std::size_t stepsRun = 0;
};

TEST_F(LinkSettingsWindowTest, ShowsEachSlotWithTheDevicesFoundForItsKind) {
  InDialog({
      [&] {
        EXPECT_EQ(SlotRow(0), "\u2022LPT1 virtual link   virtual:/tmp/\u2026") << ui.text();
        EXPECT_EQ(SlotRow(1), " LPT2 -                            ");
        EXPECT_EQ(SettingsDeviceLine.value(), "virtual:/tmp/calc.sock");
        // Only a serial device can carry a GrayLink.
        EXPECT_FALSE(SettingsGrayLinkRadio.enabled());
        EXPECT_TRUE(SettingsPauseOnRadio.isSelected());
        EXPECT_TRUE(Shows("LPT1: virtual link, from " + file + ":2.")) << SettingsInfo.line();
        EXPECT_TRUE(Shows("The link uses LPT1 (\u2022), the first port present; the pause is the default."));
        EXPECT_TRUE(Shows("Save writes " + file + "."));
        std::vector<std::string> found;
        for (const UiListItem& item : SettingsFoundList.items()) found.push_back(item.text);
        EXPECT_EQ(found, (std::vector<std::string>{"(no device)", "/dev/parport0  parallel port"}));
        ui.keys({Key::Down, Key::Down, Key::Down, Key::Down});  // COM1
      },
      [&] {
        std::vector<std::string> found;
        for (const UiListItem& item : SettingsFoundList.items()) found.push_back(item.text);
        EXPECT_EQ(found, (std::vector<std::string>{"(no device)", "/dev/ttyS1  serial port", "/dev/ttyUSB0  USB serial",
                                                   "silverlink:1-4  SilverLink"}));
        EXPECT_TRUE(Shows("COM1: no device."));
        // A SilverLink chosen from the list (Alt+F, End, Enter).
        ui.keys({Key::Alt('f'), Key::End, Key::Enter});
      },
      [&] {
        EXPECT_EQ(SlotRow(4), " COM1 SilverLink     silverlink:1-4");
        EXPECT_FALSE(SettingsGrayLinkRadio.enabled());
        // Esc cancels: nothing of it is kept.
        ui.key(Key::Esc);
      },
  });
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(PortMapText(CurrentLinkSettings.slots, LinkDeviceRoot), "LPT1=virtual:/tmp/calc.sock");
  EXPECT_EQ(ReadText(file), fileText);
}

// The user's way from the issue: a GrayLink on the virtual TI-85's
// pseudo-terminal in COM1, the slot in use, saved. The run uses it at once,
// the file says it (its comment and other lines kept), and a start that
// reads the file again has the same settings.
TEST_F(LinkSettingsWindowTest, AGrayLinkTypedInIsUsedSavedAndReadBackTheSame) {
  InDialog({
      [&] {
        ui.keys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Alt('d')});
        ui.type("/dev/pts/7");
        ui.keys({Key::Alt('g'), Key::Alt('u')});
      },
      [&] {
        EXPECT_EQ(SlotRow(4), "\u2022COM1 GrayLink       /dev/pts/7    ") << ui.text();
        EXPECT_EQ(SlotRow(0), " LPT1 virtual link   virtual:/tmp/\u2026");
        EXPECT_TRUE(Shows("COM1: GrayLink, changed here."));
        ui.key(Key::Alt('v'));
      },
  });
  EXPECT_EQ(ReadText(file),
            "# mine\nports = LPT1=virtual:/tmp/calc.sock,COM1=graylink:/dev/pts/7   # the virtual TI-85\n"
            "port = COM1\n");
  EXPECT_EQ(replaced, std::vector<std::string>{"LPT1=virtual:/tmp/calc.sock,COM1=graylink:/dev/pts/7"});
  EXPECT_EQ(LinkPort.comNumber, 1);
  EXPECT_EQ(LinkPort.cableKind, CableKind::Serial);
  EXPECT_EQ(PortAddressLabel.text(), "Port address: 0x3f8");
  EXPECT_EQ(OriginText(CurrentLinkSettings.slotsFrom, ""), file + ":2");
  EXPECT_EQ(OriginText(CurrentLinkSettings.portFrom, ""), file + ":3");

  LinkSettings again = Decide();
  EXPECT_EQ(again.slots, CurrentLinkSettings.slots);
  EXPECT_EQ(again.port, "COM1");
  EXPECT_TRUE(again.pause);
  EXPECT_TRUE(again.problems.empty());
}

// A device edited and typed back as it was is no change: the slot keeps
// its own base, and a save leaves the file as it was.
class EditedBackWithItsBase : public LinkSettingsWindowTest {
 protected:
  EditedBackWithItsBase() { fileText = "ports = LPT1=virtual:/tmp/calc.sock@0x3bc\n"; }
};

TEST_F(EditedBackWithItsBase, KeepsTheSlotsBaseAndSavesNothingNew) {
  InDialog({
      [&] { ui.keys({Key::Alt('d'), Key::End, 'x', Key::Backspace}); },
      [&] {
        EXPECT_TRUE(Shows("LPT1: virtual link, from " + file + ":1.")) << SettingsInfo.line();
        ui.key(Key::Alt('v'));
      },
  });
  EXPECT_EQ(ReadText(file), fileText);
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(PortMapText(CurrentLinkSettings.slots, LinkDeviceRoot), "LPT1=virtual:/tmp/calc.sock@0x3bc");
}

// OK applies for the run and writes nothing; Save then writes only what the
// next start would not have anyway: here the pause alone.
TEST_F(LinkSettingsWindowTest, OkIsForTheRunAndSaveWritesOnlyWhatDiffers) {
  InDialog({[&] { ui.keys({Key::Alt('n'), Key::Alt('o')}); }});
  EXPECT_EQ(DataBytePause(), 0u);
  EXPECT_FALSE(CurrentLinkSettings.pause);
  EXPECT_EQ(CurrentLinkSettings.pauseFrom.kind, SettingOrigin::Dialog);
  EXPECT_EQ(ReadText(file), fileText);
  EXPECT_TRUE(replaced.empty());  // the same map: nothing reopened

  InDialog({[&] {
    EXPECT_TRUE(SettingsPauseOffRadio.isSelected());
    EXPECT_TRUE(Shows("the pause from the Link Settings dialog.")) << SettingsInfo.line();
    ui.key(Key::Alt('v'));
  }});
  EXPECT_EQ(ReadText(file), fileText + "pause = off\n");
  EXPECT_EQ(OriginText(CurrentLinkSettings.pauseFrom, ""), file + ":3");
}

// A run started with --no-pause shows the pause off; Save keeps it so for
// the next plain start, though nothing was changed in the dialog.
TEST_F(LinkSettingsWindowTest, SaveKeepsWhatThisRunsOptionsChose) {
  std::string error;
  CurrentLinkSettings =
      *DecideLinkSettings({"", false}, nullptr, ReadSettingsFile(file, LinkDeviceRoot), LinkDeviceRoot, error);
  InDialog({[&] {
    EXPECT_TRUE(SettingsPauseOffRadio.isSelected());
    ui.key(Key::Alt('v'));
  }});
  EXPECT_EQ(ReadText(file), fileText + "pause = off\n");
  EXPECT_FALSE(Decide().pause);
}

// The start: the file's slot and pause are the run's, and each of its
// problems is a line of one box, the default standing in for that line.
class StartWithSettings : public LinkSettingsWindowTest {
 protected:
  StartWithSettings() {
    fileText = "ports = LPT1=virtual:/a,COM1=virtual:/b\nport = COM1\npause = off\nspeed = 2\nport = LPT1\n";
    startInSetUp = false;
  }
};

TEST_F(StartWithSettings, TheProgramStartsWithTheFilesSlotAndPauseAndTellsItsProblems) {
  ui.answerNextBox(BoxOk);
  StartProgram();
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].title, "Error!");
  EXPECT_EQ(ui.boxes()[0].text, file + ":4: unknown key \"speed\" (the keys are ports, port and pause)\n" + file +
                                    ":5: port is set twice (first on line 2)\n");
  EXPECT_EQ(LinkPort.comNumber, 1);
  EXPECT_EQ(PortAddressLabel.text(), "Port address: 0x3f8");
  EXPECT_EQ(DataBytePause(), 0u);
}

// With TESSARO_PORTS set the dialog shows its ports; a save that leaves
// them as they are writes none of them into the file, which keeps its own.
TEST_F(LinkSettingsWindowTest, PortsFromTessaroPortsAreNotSavedUnlessChanged) {
  std::string error;
  CurrentLinkSettings = *DecideLinkSettings({}, "COM3=virtual:/tmp/env.sock", ReadSettingsFile(file, LinkDeviceRoot),
                                            LinkDeviceRoot, error);
  ReplaceMachinePorts(CurrentLinkSettings.slots);
  ForgetPorts();
  StartLinkPort();
  replaced.clear();
  InDialog({[&] {
    EXPECT_EQ(SlotRow(6), "\u2022COM3 virtual link   virtual:/tmp/\u2026");
    EXPECT_TRUE(Shows("COM3: virtual link, from TESSARO_PORTS. "));
    EXPECT_TRUE(Shows("TESSARO_PORTS wins over its ports.")) << SettingsInfo.line();
    ui.keys({Key::Alt('n'), Key::Alt('v')});
  }});
  EXPECT_EQ(ReadText(file), fileText + "pause = off\n");
}

struct RefusedSave {
  const char* what;
  std::function<void(const fs::path& dir)> prepare;
  std::vector<KeyCode> keys;
  std::string box;  // with {file} for the file's name
};

// A map that does not parse, or a file that cannot be written: the box
// says why, the dialog stays, and nothing is applied or written.
TEST_F(LinkSettingsWindowTest, WhatCannotBeAppliedOrSavedIsToldAndTheDialogStays) {
  const RefusedSave cases[] = {
      {"a device no port map takes", [](auto&) {}, {Key::Down, Key::Alt('d'), 'n', 'o', 'n', 'e', Key::Alt('o')},
       "Port map entry \"LPT2=none\": unknown device (want a /dev path, io:, virtual:, tcp:, graylink:, silverlink)"},
      {"a settings file in a folder that cannot be made",
       [](const fs::path& dir) {
         std::ofstream(dir / "plain") << "a file";
         CurrentLinkSettings.file = (dir / "plain/tessaro.conf").string();
       },
       {Key::Alt('n'), Key::Alt('v')}, "Couldn't open file: {file}: Not a directory"},
  };
  for (const RefusedSave& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkSettings before = CurrentLinkSettings;
    c.prepare(dir);
    std::string box = c.box;
    if (std::size_t at = box.find("{file}"); at != std::string::npos) box.replace(at, 6, CurrentLinkSettings.file);
    ui.answerNextBox(BoxOk);
    ui.backend().shownBoxes.clear();
    InDialog({[&] { for (KeyCode key : c.keys) ui.key(key); },
              [&] {
                ASSERT_EQ(ui.boxes().size(), 1u);
                EXPECT_EQ(ui.boxes()[0].title, "Error!");
                EXPECT_EQ(ui.boxes()[0].text, box);
                EXPECT_TRUE(LinkSettingsWindow.isOpen());
                ui.key(Key::Esc);
              }});
    EXPECT_EQ(CurrentLinkSettings.pause, true);
    EXPECT_EQ(CurrentLinkSettings.slots, before.slots);
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(ReadText(file), fileText);
    CurrentLinkSettings = before;
  }
}

}  // namespace
