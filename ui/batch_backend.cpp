#include "ui/batch_backend.h"

#include <utility>

BatchBackend::BatchBackend(std::string prefix, std::FILE* err) : prefix(std::move(prefix)), err(err) {}

std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

namespace {
// The first progress bar of the open windows, top window first.
const UiProgressBar* OpenProgressBar() {
  const std::vector<UiWindow*>& windows = openWindows();
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    for (const UiControl* control : (*w)->controls()) {
      if (auto bar = dynamic_cast<const UiProgressBar*>(control)) return bar;
    }
  }
  return nullptr;
}

// The notice of the topmost open window that shows one (a silent
// calculator), found as the bar is: through the open windows, so that a
// redraw while the program's objects go away at exit reads none of them.
std::string OpenNotice() {
  const std::vector<UiWindow*>& windows = openWindows();
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    for (const UiControl* control : (*w)->controls()) {
      if (auto notice = dynamic_cast<const UiNoticeText*>(control)) return notice->line();
    }
  }
  return {};
}

std::string Bar(int percent) {
  constexpr int Width = 20;
  const int filled = percent * Width / 100;
  return "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(Width - filled), '.') + "]";
}
}  // namespace

void BatchBackend::present(const CellGrid&) {
  std::string now = OpenNotice();
  if (now != lastNotice && !now.empty() && !quiet) printMessage(now);
  lastNotice = std::move(now);
  const UiProgressBar* bar = OpenProgressBar();
  if (quiet || !bar || bar->text() == idleCaption) return;
  const std::string& caption = bar->text();
  if (!terminal) {
    if (caption != lastCaption) std::fprintf(err, "%s\n", caption.c_str());
    lastCaption = caption;
    return;
  }
  std::string line = caption + " " + Bar(bar->percent());
  if (progressDetail) {
    std::string detail = progressDetail();
    if (!detail.empty()) line += " " + detail;
  }
  line += " " + std::to_string(bar->percent()) + "%";
  // The detail moves with every few bytes; the line is drawn again only
  // when the caption or the percent changes.
  if (caption == lastCaption && bar->percent() == lastPercent && lineOpen) return;
  lastCaption = caption;
  lastPercent = bar->percent();
  std::fprintf(err, "\r%s\x1b[K", line.c_str());
  std::fflush(err);
  lineOpen = true;
}

void BatchBackend::endProgressLine() {
  if (lineOpen) std::fprintf(err, "\n");
  lineOpen = false;
}

void BatchBackend::noInput() { quitEventLoop(); }

void BatchBackend::printMessage(const std::string& text) {
  endProgressLine();
  std::fprintf(err, "%s: %s\n", prefix.c_str(), OneLine(text).c_str());
  std::fflush(err);
}

std::optional<int> BatchBackend::answerBox(const ShownBox& box) {
  if (box.colour == ErrorBox) ++errorBoxes;
  const bool shown = (!quiet || box.colour == ErrorBox) && (!printBox || printBox(box));
  if (shown) printMessage(box.text);
  return box.buttonSet == ButtonsOkCancel || box.buttonSet == ButtonsOkCancelKeep ? questionAnswer : BoxOk;
}

std::optional<std::string> BatchBackend::answerFileDialog(const ShownFileDialog&) {
  if (fileAnswers.empty()) return std::string();
  std::string answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}
