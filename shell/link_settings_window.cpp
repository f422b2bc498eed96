#include "shell/link_settings_window.h"

#include <cstdlib>

#include "link/port_select.h"
#include "platform/link_settings.h"
#include "platform/settings_file.h"
#include "shell/startup.h"
#include "shell/ui_objects.h"

std::function<void(const std::vector<PortSlot>&)> ReplaceMachinePorts;
std::string LinkDeviceRoot;

namespace {

// One slot as the dialog edits it.
struct SlotEdit {
  SlotKind kind;
  int number;
  std::string device;  // as the port map names it; empty: no device
  std::uint16_t base;  // the slot's base while its device is unchanged, else 0 (the default)
  // The device and base when the dialog opened: a device typed back as it
  // was takes its base back and is no change.
  std::string openedDevice;
  std::uint16_t openedBase;
  bool changed = false;
};

// The eight slots, LPT1..LPT4 then COM1..COM4, in the list's order.
std::vector<SlotEdit> Slots;
std::string SlotInUse;              // "COM1"; empty for none
std::vector<FoundDevice> Found;     // every device found when the dialog opened
std::vector<std::string> FoundHere;  // the found list's devices ("" for none)
// While the dialog fills its own controls, their handlers do nothing.
bool Filling = false;

std::string NameOf(const SlotEdit& slot) { return SlotName(slot.kind, slot.number); }

SlotEdit& Current() { return Slots[std::size_t(SettingsSlotList.highlighted())]; }

// The tty of a serial device the cable kind applies to: a device path,
// with or without "graylink:"; empty for anything else.
std::string TtyOf(const SlotEdit& slot) {
  if (slot.kind != SlotKind::Serial) return "";
  std::string path = slot.device.starts_with("graylink:") ? slot.device.substr(9) : slot.device;
  return path.starts_with("/") ? path : "";
}

std::string SlotRow(const SlotEdit& slot) {
  std::string row = NameOf(slot) == SlotInUse ? "\u2022" : " ";
  row += NameOf(slot) + " ";
  if (slot.device.empty()) return row + "-";
  std::string kind = CableKindText(slot.kind, slot.device);
  kind.resize(15, ' ');
  return row + kind + (TtyOf(slot).empty() ? slot.device : TtyOf(slot));
}

std::vector<PortSlot> MapOfDialog() {
  std::vector<PortSlot> map;
  for (const SlotEdit& slot : Slots)
    if (!slot.device.empty()) map.push_back({slot.kind, slot.number, slot.device, slot.base});
  return map;
}

void ShowRows() {
  for (std::size_t i = 0; i < Slots.size(); ++i) SettingsSlotList.setItemText(int(i), SlotRow(Slots[i]));
}

// "~/..." for a path in the home folder.
std::string Shortened(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && *home && path.starts_with(std::string(home) + "/")) return "~" + path.substr(std::string(home).size());
  return path;
}

void ShowInfo() {
  const LinkSettings& settings = CurrentLinkSettings;
  const SlotEdit& slot = Current();
  std::string about;
  if (slot.device.empty()) {
    about = NameOf(slot) + ": no device. Choose one found, or type one (virtual:PATH for a socket).";
  } else {
    about = NameOf(slot) + ": " + CableKindText(slot.kind, slot.device) + ", " +
            (slot.changed ? std::string("changed here.")
                          : "from " + Shortened(OriginText(settings.slotsFrom, "what was found at start")) + ".");
  }
  std::string link = "No port: the link has none to use.";
  if (!SlotInUse.empty()) {
    link = "The link uses " + SlotInUse + " (\u2022), ";
    if (SlotInUse != settings.port) link += "chosen in this run";
    else if (settings.portFrom.kind == SettingOrigin::Default) link += "the first port present";
    else link += "from " + Shortened(OriginText(settings.portFrom, ""));
    link += settings.pauseFrom.kind == SettingOrigin::Default
                ? "; the pause is the default."
                : "; the pause from " + Shortened(OriginText(settings.pauseFrom, "")) + ".";
  }
  const std::string& file = settings.file;
  std::string where = file.empty() ? "Save has no file: TESSARO_CONFIG is empty." : "Save writes " + Shortened(file) + ".";
  if (settings.slotsFrom.kind == SettingOrigin::Environment) where += " TESSARO_PORTS wins over its ports.";
  SettingsInfo.show(about + " " + link + " " + where);
  SettingsUseButton.enableControl(!slot.device.empty());
}

// The cable kind's buttons follow the highlighted slot: only a serial
// device can carry a GrayLink.
void ShowCable() {
  const SlotEdit& slot = Current();
  const bool tty = !TtyOf(slot).empty();
  Filling = true;
  selectRadio(slot.device.starts_with("graylink:") ? SettingsGrayLinkRadio : SettingsBitCableRadio);
  Filling = false;
  SettingsBitCableRadio.enableControl(tty);
  SettingsGrayLinkRadio.enableControl(tty);
}

// The highlighted slot in the device line, the found list and the info.
void ShowSlot() {
  const SlotEdit& slot = Current();
  Filling = true;
  SettingsDeviceLine.setValue(TtyOf(slot).empty() ? slot.device : TtyOf(slot));
  std::vector<UiListItem> items = {{"(no device)", false}};
  FoundHere = {""};
  int at = 0;
  for (const FoundDevice& device : Found) {
    if (device.kind != slot.kind) continue;
    if (device.device == slot.device || "graylink:" + device.device == slot.device) at = int(items.size());
    items.push_back({device.device + "  " + device.what, false});
    FoundHere.push_back(device.device);
  }
  SettingsFoundList.setItems(std::move(items), at);
  Filling = false;
  ShowCable();
  ShowInfo();
}

// The highlighted slot's device from the device line and the cable kind.
void TakeDevice() {
  if (Filling) return;
  SlotEdit& slot = Current();
  std::string text = SettingsDeviceLine.value();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  bool grayLink = SettingsGrayLinkRadio.isSelected();
  if (slot.kind == SlotKind::Serial && text.starts_with("graylink:")) {
    text = text.substr(9);
    grayLink = true;
  }
  std::string device = grayLink && slot.kind == SlotKind::Serial && text.starts_with("/") ? "graylink:" + text : text;
  slot.device = device;
  slot.changed = device != slot.openedDevice;
  slot.base = slot.changed ? 0 : slot.openedBase;
  // Nothing left to use in the slot in use: the link falls back to the
  // first port present.
  if (NameOf(slot) == SlotInUse && slot.device.empty()) SlotInUse = FirstPortPresent(MapOfDialog());
  if (SlotInUse.empty()) SlotInUse = FirstPortPresent(MapOfDialog());
  ShowRows();
  ShowCable();
  ShowInfo();
}

void ChooseFound(int index) {
  if (Filling || index < 0 || index >= int(FoundHere.size())) return;
  SettingsDeviceLine.setValue(FoundHere[std::size_t(index)]);
  TakeDevice();
}

void UseHighlightedSlot() {
  if (Current().device.empty()) return;
  SlotInUse = NameOf(Current());
  ShowRows();
  ShowInfo();
}

void Fill() {
  Slots.clear();
  for (SlotKind kind : {SlotKind::Parallel, SlotKind::Serial})
    for (int n = 1; n <= 4; ++n) {
      const PortSlot* slot = FindSlot(CurrentLinkSettings.slots, SlotName(kind, n));
      const std::string device = slot ? slot->device : "";
      const std::uint16_t base = slot ? slot->base : 0;
      Slots.push_back({kind, n, device, base, device, base});
    }
  // The port chosen now, which the port window may have changed.
  SlotInUse = LinkPort.comNumber     ? SlotName(SlotKind::Serial, LinkPort.comNumber)
              : LinkPort.lptNumber   ? SlotName(SlotKind::Parallel, LinkPort.lptNumber)
                                     : CurrentLinkSettings.port;
  if (!FindSlot(MapOfDialog(), SlotInUse)) SlotInUse = FirstPortPresent(MapOfDialog());
  Found = FindLinkDevices(LinkDeviceRoot);
  std::vector<UiListItem> rows;
  int at = 0;
  for (const SlotEdit& slot : Slots) {
    if (NameOf(slot) == SlotInUse) at = int(rows.size());
    rows.push_back({SlotRow(slot), false});
  }
  Filling = true;
  SettingsSlotList.setItems(std::move(rows), at);
  selectRadio(CurrentLinkSettings.pause ? SettingsPauseOnRadio : SettingsPauseOffRadio);
  Filling = false;
  ShowSlot();
}

// What a save writes: each value that the next plain start (no options,
// this run's TESSARO_PORTS) would otherwise not have. This run's options
// last one run: what the dialog shows because of --no-pause or --port is
// saved too. A new port map also names its start slot.
SettingsUpdate ChangesToSave(const std::vector<PortSlot>& map, const std::string& port, bool pause) {
  SettingsUpdate update;
  const SettingsFile file = ReadSettingsFile(CurrentLinkSettings.file, LinkDeviceRoot);
  std::string error;
  const std::optional<std::string>& variable = CurrentLinkSettings.portsVariable;
  std::optional<LinkSettings> next =
      DecideLinkSettings(LinkChoices{}, variable ? variable->c_str() : nullptr, file, LinkDeviceRoot, error);
  if (!next || next->slots != map) update.ports = PortMapText(map, LinkDeviceRoot);
  if (!port.empty() && (update.ports || !next || next->port != port)) update.port = port;
  // No port at all: the file's start slot would name one that is not there.
  if (port.empty() && file.port) update.port = "";
  if (!next || next->pause != pause) update.pause = pause ? "on" : "off";
  return update;
}

// OK and Save: the dialog's settings become the run's; Save first writes
// them. A map that does not parse, or a file that cannot be written, is
// told and the dialog stays.
void Apply(bool save) {
  std::string error;
  std::optional<std::vector<PortSlot>> map =
      ParsePortMap(PortMapText(MapOfDialog(), LinkDeviceRoot), LinkDeviceRoot, error, "Port map");
  if (!map) {
    messageBox("Error!", error, ErrorBox, ButtonsOk);
    return;
  }
  const std::string port = FindSlot(*map, SlotInUse) ? SlotInUse : FirstPortPresent(*map);
  const bool pause = SettingsPauseOnRadio.isSelected();
  LinkSettings& settings = CurrentLinkSettings;
  SettingsUpdate saved;
  SettingsFile written;
  if (save) {
    saved = ChangesToSave(*map, port, pause);
    if (!SaveSettingsFile(settings.file, saved, LinkDeviceRoot, &error, &written)) {
      messageBox("Error!", error, ErrorBox, ButtonsOk);
      return;
    }
  }

  const bool newMap = *map != settings.slots;
  const SettingOrigin here{SettingOrigin::Dialog, ""};
  if (newMap) settings.slotsFrom = here;
  if (port != settings.port) settings.portFrom = here;
  if (pause != settings.pause) settings.pauseFrom = here;
  settings.slots = *map;
  settings.port = port;
  settings.pause = pause;
  if (save) {
    // What was written now comes from its line of the file.
    if (saved.ports && written.ports) settings.slotsFrom = {SettingOrigin::File, written.where(*written.ports)};
    if (saved.port && written.port) settings.portFrom = {SettingOrigin::File, written.where(*written.port)};
    if (saved.pause && written.pause) settings.pauseFrom = {SettingOrigin::File, written.where(*written.pause)};
  }
  closeWindow(LinkSettingsWindow);

  if (newMap && ReplaceMachinePorts) ReplaceMachinePorts(settings.slots);
  ForgetPorts();
  StartLinkPort();
}
}  // namespace

void OpenLinkSettings() {
  Fill();
  LinkSettingsWindow.setFocus(&SettingsSlotList);
  openWindow(LinkSettingsWindow);  // modal: until OK, Save or Cancel
}

void AttachLinkSettingsHandlers() {
  LinkSettingsWindow.setCloseHandler([] { closeWindow(LinkSettingsWindow); });
  SettingsSlotList.setMoveHandler([](int) {
    if (!Filling) ShowSlot();
  });
  SettingsFoundList.setChooseHandler(ChooseFound);
  SettingsDeviceLine.setChangeHandler(TakeDevice);
  SettingsDeviceLine.setHotKey('d');
  SettingsBitCableRadio.setSelectHandler(TakeDevice);
  SettingsGrayLinkRadio.setSelectHandler(TakeDevice);
  SettingsOkButton.setPressHandler([] { Apply(false); });
  SettingsSaveButton.setPressHandler([] { Apply(true); });
  SettingsUseButton.setPressHandler(UseHighlightedSlot);
  SettingsCancelButton.setPressHandler([] { closeWindow(LinkSettingsWindow); });
}
