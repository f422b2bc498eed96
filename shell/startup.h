// The entry point's steps between taking the display and running the event
// loop, apart so that tests can start the program in a headless display.
#pragma once

// Attaches every handler, names the help file, sets the status line, opens
// MainWindow, tells the problems of the settings file, chooses the link
// port and hides the text cursor. Needs the display taken
// (Application.initialise) and a machine in use.
void StartProgram();

// Runs the port discovery, chooses the port and the byte pause of the run's
// settings (CurrentLinkSettings), puts the chosen port's lines to idle (or
// tells the user there is no port) and shows the port's address in
// PortWindow. Run again when the port map changes.
void StartLinkPort();
