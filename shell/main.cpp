// The entry point. Every window, control and menu already exists (they are
// objects with static lifetime, shell/ui_objects.cpp); main takes the
// terminal, starts the program and runs the event loop until Exit.
#include "capture/held_capture.h"
#include "platform/host_machine.h"
#include "platform/machine.h"
#include "platform/phase_times.h"
#include "shell/command_line.h"
#include "shell/link_settings_window.h"
#include "shell/startup.h"
#include "shell/ui_objects.h"
#include "ui/terminal_backend.h"

int main(int argc, char** argv) {
  NotePhase("main");
  LinkChoices choices;
  if (std::optional<int> status = HandleCommandLine(argc, argv, &choices)) return *status;

  // A malformed TESSARO_PORTS ends the program here, before the screen is
  // taken, so that its message stays readable. The settings file's problems
  // are shown in a box once the program runs.
  CurrentLinkSettings = StartLinkSettings("tessaro", choices);
  HostMachine& machine = StartHostMachine(CurrentLinkSettings.slots);
  ReplaceMachinePorts = [&machine](const std::vector<PortSlot>& slots) { machine.replacePorts(slots); };
  NotePhase("port map");

  static TerminalBackend terminal;
  // While the kit has given the screen up, the terminal shows the graphics
  // frame buffer (the LCD viewer); the machine's text cursor is the
  // terminal's.
  terminal.setGraphicsSource([] { return &HostFrameBuffer(); });
  SetTextCursorHandler([](int column, int row) { terminal.setCursor(column, row); });
  UseUiBackend(terminal);
  Application.initialise();
  NotePhase("terminal");

  StartProgram();
  refreshScreen();
  NotePhase("main window");
  Application.runEventLoop();
  NotePhase("loop ended");

  // The kit has closed every window and given the terminal back.
  FreeCapture();
  NotePhase("exit");
  ExitProgram(0);
}
