// The modal file dialog: a name line, the current directory, a list of
// subdirectories and matching files, OK and Cancel.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "ui/kit_internal.h"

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

struct Entry {
  std::string name;  // as the directory holds it
  bool directory;
};

class FileDialogWindow : public UiWindow {
 public:
  FileDialogWindow(const std::string& title, const std::string& mask, const std::string& okText,
                   const std::string& cancelText, const std::function<bool()>& confirmCancel)
      : UiWindow(0x70, 1, 1, Width, 20, title.c_str(), false, true, true, "Window", false),
        askedMask(mask), mask(mask), okCaption(okText), cancelCaption(cancelText),
        name(*this, 9, 2, Width - 12, false),
        list(*this, 2, 6, Width - 4, 10, "", false),
        ok(*this, Width / 2 - 13, 17, 12, okCaption.c_str(), ButtonDefault, false),
        cancel(*this, Width / 2 + 2, 17, 12, cancelCaption.c_str(), ButtonCancel, false) {
    ok.setPressHandler([this] { accept(); });
    cancel.setPressHandler([this, confirmCancel] {
      if (!confirmCancel || confirmCancel()) closeWindow();
    });
    list.setMoveHandler([this](int index) {
      const Entry& entry = entries[index];
      if (entry.directory) return;
      name.setValue(entry.name);
      listed = entry;
    });
    list.setChooseHandler([this](int index) { choose(Entry(entries[index])); });
    layOut();
  }

  static constexpr int Width = 60;
  std::string askedMask, mask, okCaption, cancelCaption;
  std::string directory, error, result;
  bool hasListing = false;
  std::optional<Entry> listed;  // the entry the name line holds, while unedited
  std::vector<Entry> entries;   // the list's, in its order
  UiInputLine name;
  UiListBox list;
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
    name.setValue(mask, true);
    listed.reset();
  }
  // The name line holding a name the user typed before (the dialog is back
  // after a save under that name failed), selected as the mask is at the
  // start: typing replaces it, an arrow key edits it.
  void showTyped(const std::string& typed) {
    name.setValue(typed, true);
    name.markEdited();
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
    list.setTitle(std::string(uiWord(UiWord::Files)) + " (" + mask + ")");
    showMask();
    if (code) {
      error = std::string(uiWord(UiWord::CannotReadDirectory)) + ": " + code.message();
      if (!hasListing) {
        directory = path.string();
        show(path.has_relative_path() ? std::vector<Entry>{{"..", true}} : std::vector<Entry>{});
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
    show(std::move(all));
  }

  // The list's entries, folders with a slash after their name.
  void show(std::vector<Entry> all) {
    entries = std::move(all);
    std::vector<UiListItem> items;
    for (const Entry& entry : entries) items.push_back({entry.name + (entry.directory ? "/" : ""), entry.directory});
    list.setItems(std::move(items));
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
    if (listed && !name.edited()) {
      choose(*listed);
      return;
    }
    std::string text = name.value();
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
