// The modal file dialog: a name line, the current directory, a list of
// subdirectories and matching files, OK and Cancel.
#include <algorithm>
#include <cctype>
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

// A typed name as a full path: relative to the directory, with the mask's
// extension added when the name has none.
static std::string ResolveName(const std::string& directory, const std::string& name,
                               const std::string& mask) {
  fs::path path(name);
  if (path.is_relative()) path = fs::path(directory) / path;
  std::string extension = FixedExtension(mask);
  if (!extension.empty() && path.filename().extension().empty() && !path.filename().empty())
    path += extension;
  return path.lexically_normal().string();
}

namespace {

class InputLine : public UiControl {
 public:
  InputLine(UiWindow& window, int column, int row, int width)
      : UiControl(window, "InputLine", column, row, width, 1, "", false) {}
  std::string value;
  std::size_t cursor = 0;

  // The first character shown: the line scrolls to keep the cursor in view.
  int firstShown() const { return std::max(0, int(cursor) - (width() - 1)); }

  void set(const std::string& text) {
    value = text;
    cursor = value.size();
  }
  bool takesFocus() const override { return true; }
  bool takesText() const override { return true; }
  bool handleKey(KeyCode key) override {
    if (key >= 0x20 && key < 0x7F) {
      value.insert(cursor++, 1, char(key));
      return true;
    }
    switch (key) {
      case Key::Backspace:
        if (cursor > 0) value.erase(--cursor, 1);
        return true;
      case Key::Delete:
        if (cursor < value.size()) value.erase(cursor, 1);
        return true;
      case Key::Left: if (cursor > 0) --cursor; return true;
      case Key::Right: if (cursor < value.size()) ++cursor; return true;
      case Key::Home: cursor = 0; return true;
      case Key::End: cursor = value.size(); return true;
    }
    return false;
  }
  bool handleMouse(const MouseEvent&, int column, int) override {
    cursor = std::min(value.size(), std::size_t(std::max(0, firstShown() + column)));
    return true;
  }
  void draw(CellGrid& grid, int x, int y, bool focused) const override {
    int room = width() - 1;
    int first = firstShown();
    FillRect(grid, x, y, width(), 1, Cell{U' ', Look::Input.fg, Look::Input.bg});
    PutText(grid, x, y, value.substr(std::size_t(first)), Look::Input, room);
    if (focused) WantCursor(x + int(cursor) - first, y);
  }
};

struct Entry {
  std::string name;
  bool directory;
};

class FileList : public UiControl {
 public:
  FileList(UiWindow& window, int column, int row, int width, int height)
      : UiControl(window, "FileList", column, row, width, height, "", false) {}
  std::vector<Entry> entries;
  int selected = 0, top = 0;
  std::function<void(const Entry&)> onMove;    // the highlight moved to an entry
  std::function<void(const Entry&)> onChoose;  // Enter or a second click

  std::function<void(KeyCode)> onType;         // a printable key: it goes to the name line

  bool takesFocus() const override { return true; }
  // Letters typed here belong to the name, never to a hot key.
  bool takesText() const override { return true; }
  void reset(std::vector<Entry> list) {
    entries = std::move(list);
    selected = top = 0;
  }
  void moveTo(int index) {
    if (entries.empty()) return;
    selected = std::clamp(index, 0, int(entries.size()) - 1);
    int rows = height() - 2;
    if (selected < top) top = selected;
    if (selected >= top + rows) top = selected - rows + 1;
    if (onMove) onMove(entries[selected]);
  }
  bool handleKey(KeyCode key) override {
    if (key > 0x20 && key < 0x7F && onType) {
      onType(key);
      return true;
    }
    int page = height() - 3;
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
  bool handleMouse(const MouseEvent& event, int, int row) override {
    if (event.action != MouseEvent::Press) return false;
    int index = top + row - 1;
    if (index < 0 || index >= int(entries.size())) return true;
    if (index == selected) {
      if (onChoose) onChoose(entries[selected]);
    } else {
      moveTo(index);
    }
    return true;
  }
  void draw(CellGrid& grid, int x, int y, bool focused) const override {
    Paint paint = WindowPaint(window() ? window()->colour() : 7);
    FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
    DrawFrame(grid, x, y, width(), height(), paint, FrameStyle::Single);
    PutText(grid, x + 2, y, std::string(" ") + uiWord(UiWord::Files) + " ", paint);
    int rows = height() - 2;
    for (int r = 0; r < rows && top + r < int(entries.size()); ++r) {
      const Entry& entry = entries[top + r];
      bool highlighted = top + r == selected;
      Paint line = highlighted && focused ? Look::ListSelected
                   : highlighted          ? Paint{Colour::Black, Colour::Cyan}
                                          : paint;
      if (entry.directory && !highlighted) line.fg = Colour::Blue;
      FillRect(grid, x + 1, y + 1 + r, width() - 2, 1, Cell{U' ', line.fg, line.bg});
      PutText(grid, x + 2, y + 1 + r, entry.name + (entry.directory ? "/" : ""), line, width() - 4);
    }
  }
};

class FileDialogWindow : public UiWindow {
 public:
  FileDialogWindow(const std::string& title, const std::string& mask, const std::string& okText,
                   const std::string& cancelText, int screenWidth, int screenRows)
      : UiWindow(0x70, (screenWidth - Width) / 2 + 1, std::max(1, (screenRows - Height) / 2 + 1),
                 Width, Height, title.c_str(), false, true, true, "Window", false),
        mask(mask), okCaption(okText), cancelCaption(cancelText),
        name(*this, 9, 2, Width - 12),
        list(*this, 2, 6, Width - 4, Height - 10),
        ok(*this, Width / 2 - 13, Height - 3, 12, okCaption.c_str(), ButtonDefault, false),
        cancel(*this, Width / 2 + 2, Height - 3, 12, cancelCaption.c_str(), ButtonCancel, false) {
    ok.setPressHandler([this] { accept(name.value); });
    cancel.setPressHandler([this] { closeWindow(); });
    list.onMove = [this](const Entry& entry) {
      if (!entry.directory) name.set(entry.name);
    };
    list.onType = [this](KeyCode key) {
      setFocus(&name);
      name.handleKey(key);
    };
    list.onChoose = [this](const Entry& entry) {
      if (entry.directory)
        enter(entry.name == ".." ? fs::path(directory).parent_path().string()
                                 : (fs::path(directory) / entry.name).string());
      else
        accept(entry.name);
    };
  }

  static constexpr int Width = 60, Height = 20;
  std::string mask, okCaption, cancelCaption;
  std::string directory, error, result;
  bool hasListing = false;
  InputLine name;
  FileList list;
  UiPushButton ok, cancel;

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

  void accept(const std::string& typed) {
    std::string text = typed;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return;
    if (HasWildcards(text)) {
      // A new mask, perhaps with the directory to show it in.
      fs::path typedPath(text);
      mask = typedPath.filename().string();
      name.set("");
      if (typedPath.has_parent_path())
        enter((typedPath.is_relative() ? fs::path(directory) / typedPath.parent_path()
                                       : typedPath.parent_path()).string());
      else
        enter(directory);
      return;
    }
    fs::path path(text);
    if (path.is_relative()) path = fs::path(directory) / path;
    std::error_code code;
    if (fs::is_directory(path, code)) {
      name.set("");
      enter(path.string());
      return;
    }
    result = ResolveName(directory, text, mask);
    closeWindow();
  }

  void draw(CellGrid& grid, bool active) const override {
    UiWindow::draw(grid, active);
    Paint paint = WindowPaint(colour());
    int x = column() - 1, y = row() - 1;
    PutHotLabel(grid, x + 2, y + 2, ParseHotLabel(uiWord(UiWord::FileName)), paint, Colour::Red);
    std::u32string where = DecodeText(directory);
    int room = Width - 4;
    if (int(where.size()) > room) where = U"\u2026" + where.substr(where.size() - room + 1);
    PutText(grid, x + 2, y + 4, where, paint, room);
    if (!error.empty()) PutText(grid, x + 2, y + 5, error, Paint{Colour::Red, paint.bg}, room);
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

const std::string& fileDialog(const std::string& title, const std::string& mask,
                              const std::string& okText, const std::string& cancelText) {
  KitState& kit = Kit();
  std::string start = kit.fileDialogDirectory;
  if (start.empty()) {
    std::error_code code;
    start = fs::current_path(code).string();
  }
  ShownFileDialog record;
  record.title = title;
  record.mask = mask;
  record.okText = okText.empty() ? uiWord(UiWord::Ok) : okText;
  record.cancelText = cancelText.empty() ? uiWord(UiWord::Cancel) : cancelText;
  record.directory = start;

  if (kit.automation) {
    if (std::optional<std::string> answer = kit.automation->answerFileDialog(record)) {
      kit.fileDialogResult = answer->empty() ? "" : ResolveName(start, *answer, mask);
      record.result = kit.fileDialogResult;
      kit.automation->fileDialogClosed(record);
      return kit.fileDialogResult;
    }
  }

  FileDialogWindow dialog(title, mask, record.okText, record.cancelText, kit.screen.width(),
                          kit.screen.height());
  dialog.enter(start);
  dialog.setFocus(&dialog.name);
  bool wasBusy = kit.busy;
  if (wasBusy) setBusyPointer(0);
  dialog.openWindow();  // modal: until OK, Cancel or Esc
  if (wasBusy) setBusyPointer(1);

  kit.fileDialogDirectory = dialog.directory;
  kit.fileDialogResult = dialog.result;
  record.result = dialog.result;
  if (kit.automation) kit.automation->fileDialogClosed(record);
  return kit.fileDialogResult;
}
