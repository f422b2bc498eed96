/*
 * Finds, loads and shows a help file, keeping a trail of visited topics so that a reader can go
 * back. Loading picks one path and builds the topic table once; each move to a topic then reads
 * the bytes from that path again and decodes just that topic into the view. Links, buttons and
 * keys all end in goToTopic, which records the topic being left before it changes the view. A
 * current index of -1 means that no topic is shown, either because nothing is loaded or because a
 * message has taken the view.
 */
#include "shell/help_window.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/file_io.h"
#include "platform/program_folder.h"

namespace {

// Far more than any help file needs; a file named by mistake is not read
// whole into memory.
constexpr std::size_t MaxHelpFileBytes = 1 << 20;

// Where a help file of that name may be, in the order looked at. A name
// without "/" lives in the folder of the program's executable, or, for an
// installed program (PREFIX/bin), in PREFIX/share/tessaro: both are found
// from where the executable is, so that a copy installed anywhere finds its
// own help.
std::vector<std::string> HelpFilePlaces(const std::string& name) {
  // With the program folder "/opt/t/bin/", the name "a.hlp" gives "/opt/t/bin/a.hlp", then
  // "/opt/t/share/tessaro/a.hlp". A name with a slash, or an unknown folder, gives the name alone.
  if (name.find('/') != std::string::npos) return {name};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {name};
  return {folder + name,
          (std::filesystem::path(folder) / "../share/tessaro" / name).lexically_normal().string()};
}

std::optional<std::vector<std::uint8_t>> ReadHelpFile(const std::string& path) {
  std::string why;
  return ReadFileCapped(path, MaxHelpFileBytes, &why);
}

}  // namespace

ShellHelpWindow::ShellHelpWindow(int colour, int column, int row, int width, int height,
                                 const char* title)
    : UiHelpWindow(colour, column, row, width, height, title) {
  view().setLinkHandler([this](int target) { goToTopic(target); });
}

// The history holds indexes into the topic table, so it has to be emptied together with the file;
// an old index could point outside the next table.
void ShellHelpWindow::forgetFile() {
  view().clear();
  view().setViewTitle(" ");
  for (Button which : {Contents, Index, Back, Previous, Next}) button(which).enableControl(false);
  file = HelpFile();
  history.clear();
  storedName.clear();
  path.clear();
  current = -1;
}

bool ShellHelpWindow::setHelpFile(const std::string& name) {
  UiHelpWindow::setHelpFile(name);
  forgetFile();
  std::vector<std::string> places = HelpFilePlaces(name);
  std::string where = places.front();
  // The first place that exists wins, and the list shrinks to it, so a file that exists but can't
  // be read is reported with that one path. When none exists, the first place is still tried and
  // the message lists them all.
  for (const std::string& place : places) {
    if (access(place.c_str(), F_OK) == 0) {
      where = place;
      places = {place};
      break;
    }
  }
  auto bytes = ReadHelpFile(where);
  if (!bytes) {
    showError(name, UiWord::HelpFileNotFound, places);
    return false;
  }
  if (file.load(*bytes) != HelpFileStatus::Ok) {
    showError(name, UiWord::InvalidHelpFile);
    return false;
  }
  storedName = name;
  path = where;
  bool hasIndex = file.find("Index") >= 0;
  button(Index).enableControl(hasIndex);
  if (file.find("Contents") >= 0) {
    button(Contents).enableControl(true);
    goToTopic("Contents");
  } else if (hasIndex) {
    goToTopic("Index");
  }
  return true;
}

// Must run while the view still holds the topic being left, because the scroll and cursor
// positions are read from it.
void ShellHelpWindow::pushCurrent() {
  if (current < 0) return;
  history.push_back({current, view().scrollRow(), view().scrollColumn(), view().cursorRow(),
                     view().cursorColumn()});
  button(Back).enableControl(true);
}

void ShellHelpWindow::showError(const std::string& title, UiWord message,
                                const std::vector<std::string>& places) {
  button(Previous).enableControl(false);
  button(Next).enableControl(false);
  view().setViewTitle(title);
  pushCurrent();
  view().clear();
  view().addLine(uiWord(message));
  if (!places.empty()) {
    view().addLine("");
    view().addLine("Tessaro looked for it at:");
    for (const std::string& place : places) view().addLine("  " + place);
  }
  // With no current topic, Back can reopen the topic just left; goToTopic would otherwise return
  // early for an unchanged index.
  current = -1;
}

void ShellHelpWindow::goToTopic(int index) {
  const auto& topics = file.topics();
  if (index < 0 || index >= int(topics.size())) {
    showError("", UiWord::NoHelpOnTopic);
    return;
  }
  goToTopic(topics[index].name);
}

void ShellHelpWindow::goToTopic(std::string_view name, bool stepBack) {
  int index = file.find(name);
  if (index < 0) {
    showError("", UiWord::NoHelpOnTopic);
    return;
  }
  // A link to the topic already shown changes nothing: no history entry, no scrolling.
  if (index == current) return;
  if (!stepBack) pushCurrent();
  current = index;
  auto bytes = ReadHelpFile(path);
  if (!bytes) {
    showError(storedName, UiWord::HelpFileNotFound, {path});
    return;
  }
  // The earlier pointer state is kept and put back, so a caller that had already set it finds it
  // unchanged.
  int pointer = busyPointer();
  setBusyPointer(1);
  view().clear();
  HelpText text = file.decode(*bytes, index);
  const HelpTopic& topic = file.topics()[index];
  if (!text.hasTitle) {
    view().setViewTitle(" ");
  } else {
    view().setViewTitle(text.title);
    button(Previous).enableControl(topic.previous != NoHelpTopic);
    button(Next).enableControl(topic.next != NoHelpTopic);
    for (const HelpLine& line : text.body) {
      std::vector<UiTextLink> links;
      for (const HelpLink& link : line.links) links.push_back({link.first, link.last, link.target});
      view().addLine(line.text, links);
    }
  }
  setBusyPointer(pointer);
  if (SameHelpName(topic.name, "Index")) view().setViewTitle(uiWord(UiWord::Index));
}

// With a history of Contents, A and with B shown, this takes A off and shows it without recording
// B, leaving Contents for the next step. The scroll and cursor come last because goToTopic
// rebuilds the view's lines.
void ShellHelpWindow::stepBack() {
  if (history.empty()) return;
  Visit visit = history.back();
  history.pop_back();
  goToTopic(file.topics()[visit.topic].name, true);
  view().scrollTo(visit.scrollRow, visit.scrollColumn);
  view().setCursor(visit.cursorRow, visit.cursorColumn);
  if (history.empty()) button(Back).enableControl(false);
}

void ShellHelpWindow::buttonPressed(Button which) {
  // Null while a message is shown, which makes Previous and Next do nothing.
  const HelpTopic* topic = current >= 0 ? &file.topics()[current] : nullptr;
  switch (which) {
    case Contents: goToTopic("Contents"); break;
    case Index: goToTopic("Index"); break;
    case Back: stepBack(); break;
    case Previous:
      if (topic && topic->previous != NoHelpTopic) goToTopic(topic->previous);
      break;
    case Next:
      if (topic && topic->next != NoHelpTopic) goToTopic(topic->next);
      break;
  }
}

bool ShellHelpWindow::handleKey(KeyCode key) {
  switch (key) {
    case Key::Tab:
    case Key::ShiftTab: view().selectLink(key == Key::Tab ? 1 : -1); return true;
    case Key::Enter:
      if (const UiTextLink* link = view().selectedLink()) goToTopic(link->target);
      // Enter counts as handled even when no link is selected, so it never reaches the base
      // window.
      return true;
  }
  return UiHelpWindow::handleKey(key);
}
