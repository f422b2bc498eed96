// The commands the shell runs itself, and the frame it puts around the
// commands that talk to the calculator.
#pragma once

// Opens TransferWindow and shows it, runs the command, and closes the window
// again whatever the command's outcome.
void RunTransferFrame(void (*command)());

// The About box.
void ShowAbout();

// "E~xit": ends the event loop; the program then shuts down.
void ExitCommand();

// "Set Link Cable ~Port" opens PortWindow. Closing it ("~Close", its close
// box or Alt+F4) resets the lines of the port now chosen, then closes it.
void OpenPortWindow();
void ClosePortWindow();

// "~Help" opens HelpWindow on the help file.
void OpenHelpWindow();
