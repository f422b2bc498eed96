// The kit's face for a command-line tool: nothing is drawn. The progress
// bar of an open window becomes a line on stderr, every message box one
// line "PREFIX: TEXT", and file dialogs and questions are answered with
// what the tool was told on its command line. The commands run unchanged.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "ui/automation.h"
#include "ui/kit.h"

class BatchBackend : public UiBackend, public UiAutomation {
 public:
  // Messages and progress go to err, each message after "prefix: ".
  BatchBackend(std::string prefix, std::FILE* err);

  bool start() override { return true; }
  void stop() override { endProgressLine(); }
  // Draws the progress bar of the open windows when its line changed.
  void present(const CellGrid& grid) override;
  int rowsFor(int wantedRows) override { return wantedRows; }
  void setFontMode(int) override {}
  void setPointer(int, bool) override {}
  void setCursor(int, int) override {}
  // An event loop waits, and nobody will ever press a key: it ends.
  void noInput() override;

  std::optional<int> answerBox(const ShownBox& box) override;
  std::optional<std::string> answerFileDialog(const ShownFileDialog& dialog) override;
  void boxClosed(const ShownBox&) override {}
  void fileDialogClosed(const ShownFileDialog&) override {}

  // Prints "prefix: text" as one line: the box's line breaks become
  // spaces, trailing ones are dropped.
  void printMessage(const std::string& text);
  // Finishes a progress line drawn on a terminal, so that the next output
  // starts on a line of its own.
  void endProgressLine();

  // Answers for the next file dialogs, in order; with none left a dialog
  // is cancelled.
  std::deque<std::string> fileAnswers;
  // The button a two-button question gets (the second, Cancel, unless set).
  int questionAnswer = BoxCancel;
  // Only error boxes are printed: no progress and no information.
  bool quiet = false;
  // A terminal gets one line redrawn in place (caption, bar, detail,
  // percent); anything else one line per caption.
  bool terminal = false;
  // A caption that is not drawn (the bar's idle text).
  std::string idleCaption;
  // The text between the bar and the percent (bytes moved), if any.
  std::function<std::string()> progressDetail;
  // Decides whether a box is printed at all (all are, unless it says no).
  std::function<bool(const ShownBox&)> printBox;
  // Error boxes shown since the last look.
  int errorBoxes = 0;

 private:
  std::string prefix;
  std::FILE* err;
  std::string lastCaption;
  std::string lastNotice;
  int lastPercent = -1;
  bool lineOpen = false;
};

// One line of a message box's text: line breaks and runs of blanks become
// one space, leading and trailing ones go.
std::string OneLine(const std::string& text);
