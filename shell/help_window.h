// HelpWindow's behaviour: the program's help file shown in the kit's help
// window, with its topics, links and the way back through them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/help_file.h"
#include "ui/kit.h"

class ShellHelpWindow : public UiHelpWindow {
 public:
  // As the kit's help window; a click on a link follows it.
  ShellHelpWindow(int colour, int column, int row, int width, int height, const char* title);

  // Forgets any file set before, then reads the code tree and the topic
  // table of the named file once. A name without "/" is looked for in the
  // folder of the program's executable, then in ../share/tessaro/ from
  // there. Opens on "Contents", else on "Index". False (and the reason
  // shown in the view, with the places looked at for a missing file) when
  // the file cannot be read or is not a help file.
  bool setHelpFile(const std::string& name) override;
  // Shows the first topic of that name (any case of A to Z), decoding its
  // text from the file read again; the topic shown before goes onto the
  // history unless the move is a step back.
  void goToTopic(std::string_view name, bool stepBack = false);
  // The same for the topic at a table index (0xFFFF or outside the table:
  // no such topic).
  void goToTopic(int index);
  // Back to the newest topic of the history, with its scroll and cursor.
  void stepBack();
  // The index of the topic shown, -1 for none.
  int currentTopic() const { return current; }
  std::size_t historySize() const { return history.size(); }

  bool handleKey(KeyCode key) override;

 protected:
  void buttonPressed(Button which) override;

 private:
  struct Visit {
    int topic;
    int scrollRow, scrollColumn, cursorRow, cursorColumn;
  };
  void forgetFile();
  void pushCurrent();
  // The message in the view's first line, the title above it, and below
  // them the places the file was looked for, if given; the topic shown
  // before goes onto the history, so Back returns to it.
  void showError(const std::string& title, UiWord message,
                 const std::vector<std::string>& places = {});

  std::string storedName;  // as handed over, kept once the file is read
  std::string path;
  HelpFile file;
  int current = -1;
  std::vector<Visit> history;
};
