// A seam for tests: the kit tells an automation what boxes and dialogs it
// shows and lets it answer them as a user would. Only the headless backend
// installs one; without it every box and dialog runs its own loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ShownBox {
  std::string title;
  std::string text;
  int colour = 0;
  int buttonSet = 0;
  std::vector<std::string> buttons;  // captions with their "~"
  int result = 0;                    // the code returned
};

struct ShownFileDialog {
  std::string title;
  std::string mask;
  std::string okText;      // as shown (the kit's word when empty was passed)
  std::string cancelText;
  std::string directory;   // where it started
  std::string typed;       // the name on its name line when it opened as typed, else ""
  std::string result;      // full path, "" when cancelled
};

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;
  // A scripted button code for this box, or none to let the box run.
  virtual std::optional<int> answerBox(const ShownBox& box) = 0;
  // A scripted answer: none lets the dialog run; a value is what the user
  // typed (an empty string cancels).
  virtual std::optional<std::string> answerFileDialog(const ShownFileDialog& dialog) = 0;
  // Called when a box or dialog has closed, with its result filled in.
  virtual void boxClosed(const ShownBox& box) = 0;
  virtual void fileDialogClosed(const ShownFileDialog& dialog) = 0;
};

// Not owned; null removes it.
void UseUiAutomation(UiAutomation* automation);
