// Saving bytes under a name the user picks in a Save As dialog, for every
// command that saves something it cannot get back (a received transfer, an
// LCD capture): a failed save or a "no" to the overwrite question asks for
// the name again, with the name typed, so that nothing is lost; only
// cancelling the dialog gives the bytes up (the receive command's dialog
// asks before it lets the user cancel, since nothing else holds them).
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The few UI verbs the loop needs, given by the command's own UI adapter.
struct SaveAsVerbs {
  // The Save As dialog: the chosen full path, "" when cancelled. typedPath
  // is "" the first time, then the path that was tried.
  std::string (*askName)(const std::string& mask, const std::string& typedPath);
  bool (*exists)(const std::string& path);
  // "File already exists!\nOverwrite?": true unless the user said no.
  bool (*askOverwrite)();
  void (*setBusy)(bool busy);
  void (*showError)(const std::string& text);
};

// Asks for a name and writes the bytes safely (platform/file_io.h), until
// they are written (true) or the user cancels the dialog (false). Each
// failure is shown as "Couldn't open file: NAME: REASON" or "Couldn't write
// file: NAME: REASON" before the dialog comes back. The pointer is busy
// only while the file is written.
bool SaveThroughDialog(const SaveAsVerbs& verbs, const std::string& mask, std::span<const std::uint8_t> bytes);
