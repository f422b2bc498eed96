// The modal file dialog: a name line, the current directory, a list of
// subdirectories and matching files, OK and Cancel.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/kit_internal.h"

namespace fs = std::filesystem;

// Case-insensitive match of a name against one pattern with * and ?.
static bool GlobMatch(const char* pattern, const char* name) {
  const char *starPattern = nullptr, *starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' ||
               std::tolower((unsigned char)*pattern) == std::tolower((unsigned char)*name)) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// A mask may list several patterns separated by ';'.
static bool MaskMatches(const std::string& mask, const std::string& name) {
  std::size_t start = 0;
  while (start <= mask.size()) {
    std::size_t end = mask.find(';', start);
    if (end == std::string::npos) end = mask.size();
    std::string pattern = mask.substr(start, end - start);
    if (!pattern.empty() && GlobMatch(pattern.c_str(), name.c_str())) return true;
    start = end + 1;
  }
  return mask.empty();
}

// The one fixed extension a mask names ("*.bmp" gives ".bmp"), or "".
static std::string FixedExtension(const std::string& mask) {
  if (mask.find(';') != std::string::npos) return "";
  std::size_t dot = mask.rfind('.');
  if (dot == std::string::npos || dot + 1 >= mask.size()) return "";
  std::string extension = mask.substr(dot);
  if (extension.find_first_of("*?") != std::string::npos) return "";
  return extension;
}

static bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// "~" and "~/..." name the home folder.
static std::string ExpandHome(const std::string& name) {
  if (name.empty() || name[0] != '~' || (name.size() > 1 && name[1] != '/')) return name;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return name;
  return std::string(home) + name.substr(1);
}

// A typed name as a full path: relative to the directory, with the mask's
// extension added when the name has none.
static std::string ResolveName(const std::string& directory, const std::string& name,
                               const std::string& mask) {
  fs::path path(ExpandHome(name));
  if (path.is_relative()) path = fs::path(directory) / path;
  std::string extension = FixedExtension(mask);
  if (!extension.empty() && path.filename().extension().empty() && !path.filename().empty())
    path += extension;
  return path.lexically_normal().string();
}

// Where a dialog starts when no directory was set: the working directory,
// or where it was if it has been deleted, else the home folder.
static std::string StartDirectory() {
  std::error_code code;
  fs::path current = fs::current_path(code);
  if (!code) return current.string();
  for (const char* name : {"PWD", "HOME"})
    if (const char* value = std::getenv(name); value && fs::path(value).is_absolute()) return value;
  return "/";
}

namespace {

// A one-line text field that edits whole characters. Its text may be
// selected as a whole (as the dialog starts): typing then replaces it.
class InputLine : public UiControl {
 public:
  InputLine(UiWindow& window, int column, int row, int width)
      : UiControl(window, "InputLine", column, row, width, 1, "", false) {}
  std::u32string value;
  std::size_t cursor = 0;
  bool selected = false;
  bool edited = false;  // typed into since the last set

  std::string text() const { return EncodeText(value); }
  void set(const std::u32string& text, bool selectAll = false) {
    value = text;
    cursor = value.size();
    selected = selectAll && !value.empty();
    edited = false;
  }

  // The first character shown: the line scrolls to keep the cursor in view.
  std::size_t firstShown() const {
    std::size_t first = 0;
    while (first < cursor && TextWidth(value.substr(first, cursor - first)) > width() - 1) ++first;
    return first;
  }

  void insert(char32_t c) {
    if (selected) set(U"");
    value.insert(cursor++, 1, c);
    edited = true;
  }
  bool takesFocus() const override { return true; }
  bool takesText() const override { return true; }
  bool handleCharacter(char32_t c) override {
    insert(c);
    return true;
  }
  bool handleKey(KeyCode key) override {
    if (key >= 0x20 && key < 0x7F) {
      insert(char32_t(key));
      return true;
    }
    bool wasSelected = selected;
    switch (key) {
      case Key::Backspace:
      case Key::Delete:
        if (wasSelected) set(U"");
        else if (key == Key::Backspace && cursor > 0) value.erase(--cursor, 1);
        else if (key == Key::Delete && cursor < value.size()) value.erase(cursor, 1);
        edited = true;
        return true;
      case Key::Left: selected = false; if (cursor > 0 && !wasSelected) --cursor; return true;
      case Key::Right: selected = false; if (cursor < value.size()) ++cursor; return true;
      case Key::Home: selected = false; cursor = 0; return true;
      case Key::End: selected = false; cursor = value.size(); return true;
    }
    return false;
  }
  bool handleMouse(const MouseEvent& event, int column, int) override {
    if (event.action != MouseEvent::Press) return false;
    selected = false;
    // The character under the pointer, counting cells from the first shown.
    std::size_t at = firstShown();
    int cells = 0;
    while (at < value.size() && cells + CellWidth(value[at]) <= column) cells += CellWidth(value[at++]);
    cursor = at;
    return true;
  }
  void draw(CellGrid& grid, int x, int y, bool focused) const override {
    std::size_t first = firstShown();
    FillRect(grid, x, y, width(), 1, Cell{U' ', Look::Input.fg, Look::Input.bg});
    PutText(grid, x, y, value.substr(first), selected ? Look::InputSelected : Look::Input,
            width() - 1);
    if (focused) WantCursor(x + TextWidth(value.substr(first, cursor - first)), y);
  }
};

struct Entry {
  std::string name;  // as the directory holds it
  bool directory;
};

// Lower case for ASCII letters: names compare and match without case.
char32_t Folded(char32_t c) { return c < 0x80 ? char32_t(std::tolower(int(c))) : c; }

class FileList : public UiControl {
 public:
  FileList(UiWindow& window, int column, int row, int width, int height)
      : UiControl(window, "FileList", column, row, width, height, "", false) {}
  std::vector<Entry> entries;
  std::string title;
  int selected = 0, top = 0;
  // The highlight was moved by the user in this listing, not just left on
  // its first entry when the listing came: only then does a press choose it.
  bool movedHere = false;
  std::u32string typed;  // type-ahead: what was typed since the last move
  std::function<void(const Entry&)> onMove;    // the highlight moved to an entry
  std::function<void(const Entry&)> onChoose;  // Enter, or a press on the selected entry

  int rows() const { return std::max(1, height() - 2); }
  bool takesFocus() const override { return true; }
  // Letters typed here find entries, never press a hot key.
  bool takesText() const override { return true; }
  void reset(std::vector<Entry> list) {
    entries = std::move(list);
    selected = top = 0;
    movedHere = false;
    typed.clear();
  }
  void setArea(int column, int row, int width, int height) {
    place(column, row);
    resize(width, height);
    scrollTo(top);
    if (selected >= top + rows()) top = selected - rows() + 1;
  }
  void scrollTo(int row) { top = std::clamp(row, 0, std::max(0, int(entries.size()) - rows())); }
  void moveTo(int index) {
    if (entries.empty()) return;
    selected = std::clamp(index, 0, int(entries.size()) - 1);
    movedHere = true;
    if (selected < top) top = selected;
    if (selected >= top + rows()) top = selected - rows() + 1;
    if (onMove) onMove(entries[selected]);
  }
  // The first entry whose name starts with the text, -1 for none.
  int findPrefix(const std::u32string& prefix) const {
    for (int i = 0; i < int(entries.size()); ++i) {
      std::u32string name = DecodeText(entries[i].name);
      if (name.size() < prefix.size()) continue;
      bool same = true;
      for (std::size_t k = 0; same && k < prefix.size(); ++k) same = Folded(name[k]) == Folded(prefix[k]);
      if (same) return i;
    }
    return -1;
  }
  void typeAhead(char32_t c) {
    int found = findPrefix(typed + c);
    if (found < 0) {
      typed.clear();
      found = findPrefix(std::u32string(1, c));
    }
    if (found < 0) return;
    typed += c;
    moveTo(found);
  }
  bool handleCharacter(char32_t c) override {
    typeAhead(c);
    return true;
  }
  bool handleKey(KeyCode key) override {
    if (key >= 0x20 && key < 0x7F) {
      typeAhead(char32_t(key));
      return true;
    }
    typed.clear();
    int page = rows() - 1;
    switch (key) {
      case Key::Up: moveTo(selected - 1); return true;
      case Key::Down: moveTo(selected + 1); return true;
      case Key::PageUp: moveTo(selected - page); return true;
      case Key::PageDown: moveTo(selected + page); return true;
      case Key::Home: moveTo(0); return true;
      case Key::End: moveTo(int(entries.size()) - 1); return true;
      case Key::Enter:
        if (!entries.empty() && onChoose) onChoose(entries[selected]);
        return !entries.empty();
    }
    return false;
  }
  bool scrolls() const { return int(entries.size()) > rows(); }
  bool handleMouse(const MouseEvent& event, int column, int row) override {
    typed.clear();
    if (event.action == MouseEvent::WheelUp || event.action == MouseEvent::WheelDown) {
      scrollTo(top + (event.action == MouseEvent::WheelUp ? -3 : 3));
      return true;
    }
    if (event.action != MouseEvent::Press) return false;
    bool onRows = row >= 1 && row <= rows();
    if (column == width() - 1 && onRows && scrolls()) {
      // The scroll bar: its arrows step, the track pages.
      if (row == 1) scrollTo(top - 1);
      else if (row == rows()) scrollTo(top + 1);
      else scrollTo(row - 1 < thumbRow() ? top - rows() : top + rows());
      return true;
    }
    // The frame chooses nothing.
    if (!onRows || column < 1 || column > width() - 2) return true;
    int index = top + row - 1;
    if (index >= int(entries.size())) return true;
    // A first press only highlights; a press on the selected entry of a
    // list that had the focus already (so also a double click) chooses it.
    // The second press of a double click that opened a folder lands on the
    // new listing, whose highlight the user has not put there: it only
    // highlights, so a double click on "../" goes up once.
    if (index == selected && Kit().pressOnFocusedControl && movedHere) {
      if (onChoose) onChoose(entries[selected]);
    } else {
      moveTo(index);
    }
    return true;
  }
  // The thumb's row within the bar's track (from 1 below the up arrow).
  int thumbRow() const {
    int track = rows() - 2, last = std::max(1, int(entries.size()) - rows());
    return 1 + (track > 1 ? (track - 1) * top / last : 0);
  }
  void draw(CellGrid& grid, int x, int y, bool focused) const override {
    Paint paint = WindowPaint(window() ? window()->colour() : 7);
    FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
    DrawFrame(grid, x, y, width(), height(), paint, FrameStyle::Single);
    PutText(grid, x + 2, y, FitText(DecodeText(" " + title + " "), width() - 4), paint);
    for (int r = 0; r < rows() && top + r < int(entries.size()); ++r) {
      const Entry& entry = entries[top + r];
      bool highlighted = top + r == selected;
      Paint line = highlighted && focused ? Look::ListSelected
                   : highlighted          ? Paint{Colour::Black, Colour::Cyan}
                                          : paint;
      if (entry.directory && !highlighted) line.fg = Colour::Blue;
      FillRect(grid, x + 1, y + 1 + r, width() - 2, 1, Cell{U' ', line.fg, line.bg});
      std::u32string shown = DecodeText(entry.name) + (entry.directory ? U"/" : U"");
      PutText(grid, x + 2, y + 1 + r, FitText(shown, width() - 4), line);
    }
    if (!scrolls()) return;
    int bar = x + width() - 1;
    for (int r = 2; r < rows(); ++r) grid.put(bar, y + r, Cell{KitGlyph::Shade, paint.fg, paint.bg});
    grid.put(bar, y + 1, Cell{KitGlyph::ArrowUp, paint.fg, paint.bg});
    grid.put(bar, y + rows(), Cell{KitGlyph::ArrowDown, paint.fg, paint.bg});
    if (rows() > 2) grid.put(bar, y + 1 + thumbRow(), Cell{KitGlyph::Block, paint.fg, paint.bg});
  }
};

class FileDialogWindow : public UiWindow {
 public:
  FileDialogWindow(const std::string& title, const std::string& mask, const std::string& okText,
                   const std::string& cancelText, const std::function<bool()>& confirmCancel)
      : UiWindow(0x70, 1, 1, Width, 20, title.c_str(), false, true, true, "Window", false),
        askedMask(mask), mask(mask), okCaption(okText), cancelCaption(cancelText),
        name(*this, 9, 2, Width - 12),
        list(*this, 2, 6, Width - 4, 10),
        ok(*this, Width / 2 - 13, 17, 12, okCaption.c_str(), ButtonDefault, false),
        cancel(*this, Width / 2 + 2, 17, 12, cancelCaption.c_str(), ButtonCancel, false) {
    ok.setPressHandler([this] { accept(); });
    cancel.setPressHandler([this, confirmCancel] {
      if (!confirmCancel || confirmCancel()) closeWindow();
    });
    list.onMove = [this](const Entry& entry) {
      if (entry.directory) return;
      name.set(DecodeText(entry.name));
      listed = entry;
    };
    list.onChoose = [this](const Entry& entry) { choose(entry); };
    layOut();
  }

  static constexpr int Width = 60;
  std::string askedMask, mask, okCaption, cancelCaption;
  std::string directory, error, result;
  bool hasListing = false;
  std::optional<Entry> listed;  // the entry the name line holds, while unedited
  InputLine name;
  FileList list;
  UiPushButton ok, cancel;

  // As tall as the screen allows (up to 40 rows): the list takes the room.
  void layOut() {
    const CellGrid& screen = Kit().screen;
    int height = std::clamp(screen.height() - 2, 14, 40);
    resizeWindow(Width, height);
    list.setArea(2, 6, Width - 4, height - 10);
    ok.place(Width / 2 - 13, height - 3);
    cancel.place(Width / 2 + 2, height - 3);
    moveTo((screen.width() - Width) / 2 + 1, std::max(1, (screen.height() - height) / 2 + 1));
  }
  void fitScreen() override { layOut(); }

  // The name line as the dialog starts: the mask, selected.
  void showMask() {
    name.set(DecodeText(mask), true);
    listed.reset();
  }
  // The name line holding a name the user typed before (the dialog is back
  // after a save under that name failed), selected as the mask is at the
  // start: typing replaces it, an arrow key edits it.
  void showTyped(const std::string& typed) {
    name.set(DecodeText(typed), true);
    name.edited = true;
    listed.reset();
  }

  // Lists a directory; a directory that cannot be read keeps the old
  // listing (if any) and shows why.
  void enter(const std::string& wanted) {
    std::error_code code;
    fs::path path = fs::absolute(fs::path(wanted), code).lexically_normal();
    if (path.has_filename() == false && path.has_parent_path() && path != path.root_path())
      path = path.parent_path();
    std::vector<Entry> directories, files;
    fs::directory_iterator it(path, code);
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
      std::error_code statCode;
      std::string entryName = it->path().filename().string();
      if (it->is_directory(statCode))
        directories.push_back({entryName, true});
      else if (MaskMatches(mask, entryName))
        files.push_back({entryName, false});
    }
    list.title = std::string(uiWord(UiWord::Files)) + " (" + mask + ")";
    showMask();
    if (code) {
      error = std::string(uiWord(UiWord::CannotReadDirectory)) + ": " + code.message();
      if (!hasListing) {
        directory = path.string();
        list.reset(path.has_relative_path() ? std::vector<Entry>{{"..", true}} : std::vector<Entry>{});
        hasListing = true;
      }
      return;
    }
    auto byName = [](const Entry& a, const Entry& b) {
      return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                          [](char x, char y) {
                                            return std::tolower((unsigned char)x) <
                                                   std::tolower((unsigned char)y);
                                          });
    };
    std::sort(directories.begin(), directories.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<Entry> all;
    if (path.has_relative_path()) all.push_back({"..", true});
    all.insert(all.end(), directories.begin(), directories.end());
    all.insert(all.end(), files.begin(), files.end());
    directory = path.string();
    error.clear();
    hasListing = true;
    list.reset(std::move(all));
  }

  // An entry of the list, exactly as listed.
  void choose(const Entry& entry) {
    if (entry.directory) {
      enter(entry.name == ".." ? fs::path(directory).parent_path().string()
                               : (fs::path(directory) / entry.name).string());
      return;
    }
    result = (fs::path(directory) / entry.name).string();
    closeWindow();
  }

  // OK or Enter on the name line.
  void accept() {
    if (listed && !name.edited) {
      choose(*listed);
      return;
    }
    std::string text = name.text();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return;
    text = ExpandHome(text);
    fs::path typedPath(text);
    if (typedPath.is_relative()) typedPath = fs::path(directory) / typedPath;
    if (HasWildcards(text)) {
      // A new mask for the listing, perhaps with the directory to show it in.
      mask = typedPath.filename().string();
      enter(typedPath.parent_path().string());
      return;
    }
    std::error_code code;
    if (fs::is_directory(typedPath, code)) {
      enter(typedPath.string());
      return;
    }
    // A name ending in "/" names a folder; a file's folder must exist.
    fs::path folder = text.back() == '/' ? typedPath : typedPath.parent_path();
    if (!fs::is_directory(folder, code)) {
      error = std::string(uiWord(UiWord::NoSuchFolder)) + ": " + folder.lexically_normal().string();
      return;
    }
    result = ResolveName(directory, text, askedMask);
    closeWindow();
  }

  void draw(CellGrid& grid, bool active) const override {
    UiWindow::draw(grid, active);
    Paint paint = WindowPaint(colour());
    int x = column() - 1, y = row() - 1;
    PutHotLabel(grid, x + 2, y + 2, ParseHotLabel(uiWord(UiWord::FileName)), paint, Colour::Red);
    std::u32string where = DecodeText(directory);
    int room = Width - 4;
    if (TextWidth(where) > room) {
      // The end of a long path matters most.
      while (TextWidth(where) > room - 1) where.erase(0, 1);
      where = KitGlyph::Ellipsis + where;
    }
    PutText(grid, x + 2, y + 4, where, paint, room);
    if (!error.empty())
      PutText(grid, x + 2, y + 5, FitText(DecodeText(error), room), Paint{Colour::Red, paint.bg}, room);
  }

  bool handleKey(KeyCode key) override {
    if (HotKeyForKey(key, false) == 'n') {  // Alt+N: the name line
      setFocus(&name);
      return true;
    }
    if (key == Key::Down && focusedControl() == &name) {
      setFocus(&list);
      return true;
    }
    return false;
  }
};

}  // namespace

void setFileDialogDirectory(const std::string& directory) { Kit().fileDialogDirectory = directory; }

// The folder of a chosen or typed path, remembered for the next dialog.
static std::string FolderOfResult(const std::string& result) {
  return fs::path(result).parent_path().string();
}

const std::string& fileDialog(const std::string& title, const std::string& mask,
                              const std::string& okText, const std::string& cancelText,
                              const std::string& typedPath, const std::function<bool()>& confirmCancel) {
  KitState& kit = Kit();
  std::string start = kit.fileDialogDirectory.empty() ? StartDirectory() : kit.fileDialogDirectory;
  std::string typed;
  if (!typedPath.empty()) {
    fs::path path = fs::path(typedPath).lexically_normal();
    start = path.parent_path().string();
    typed = path.filename().string();
  }
  ShownFileDialog record;
  record.title = title;
  record.mask = mask;
  record.okText = okText.empty() ? uiWord(UiWord::Ok) : okText;
  record.cancelText = cancelText.empty() ? uiWord(UiWord::Cancel) : cancelText;
  record.directory = start;
  record.typed = typed;

  if (kit.automation) {
    std::optional<std::string> answer = kit.automation->answerFileDialog(record);
    // A cancel that the question turns down leaves the dialog open for the
    // next answer.
    while (answer && answer->empty() && confirmCancel && !confirmCancel())
      answer = kit.automation->answerFileDialog(record);
    if (answer) {
      kit.fileDialogResult = answer->empty() ? "" : ResolveName(start, *answer, mask);
      record.result = kit.fileDialogResult;
      if (!record.result.empty()) kit.fileDialogDirectory = FolderOfResult(record.result);
      kit.automation->fileDialogClosed(record);
      return kit.fileDialogResult;
    }
  }

  FileDialogWindow dialog(title, mask, record.okText, record.cancelText, confirmCancel);
  dialog.enter(start);
  if (!typed.empty()) dialog.showTyped(typed);
  dialog.setFocus(&dialog.name);
  bool wasBusy = kit.busy;
  if (wasBusy) setBusyPointer(0);
  dialog.openWindow();  // modal: until OK, Cancel or Esc
  if (wasBusy) setBusyPointer(1);

  // A name typed with a folder in it ("../shots/a.bmp") moves the next
  // dialog there too, as navigating there would.
  kit.fileDialogDirectory = dialog.result.empty() ? dialog.directory : FolderOfResult(dialog.result);
  kit.fileDialogResult = dialog.result;
  record.result = dialog.result;
  if (kit.automation) kit.automation->fileDialogClosed(record);
  return kit.fileDialogResult;
}
