#include "tools/ti85_link/ti85_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "capture/capture.h"
#include "capture/capture_ui.h"
#include "capture/gif_animation.h"
#include "capture/held_capture.h"
#include "capture/live_lcd.h"
#include "capture/picture_files.h"
#include "capture/view_frame.h"
#include "link/abort.h"
#include "link/cable.h"
#include "link/cable_test.h"
#include "link/port_select.h"
#include "platform/file_io.h"
#include "platform/link_settings.h"
#include "platform/machine.h"
#include "platform/phase_times.h"
#include "platform/standard_output.h"
#include "shell/ui_objects.h"
#include "ti85_vars/var_types.h"
#include "tools/ti85_files/ti85_files.h"
#include "tools/ti85_link/batch_machine.h"
#include "transfer/receive.h"
#include "transfer/send.h"
#include "ui/terminal_graphics.h"

namespace fs = std::filesystem;

std::string ContentFileName(const VarFile& file, const std::tm& when) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  if (file.backup) return std::string("backup-") + stamp + ".85b";
  if (file.entries.size() > 1) return std::string("group-") + stamp + ".85g";
  const Bytes& header = file.entries.at(0).header;
  const char letter = VarTypeMaskLetter(HeaderTypeCode(header).value_or(0));
  return SafeFileName(HeaderName(header).value_or("")) + (letter ? std::string(".85") + letter : ".85");
}

namespace {

// The files one job has made, so that it never writes two of them under
// one name.
struct JobFiles {
  std::set<std::string> made;
};

std::tm Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The key under which a job remembers a file it made: the whole path,
// folded to lower case, so that names differing only in case (one file on
// some file systems) count as one.
std::string MadeKey(const fs::path& path) {
  std::error_code error;
  std::string key = fs::absolute(path, error).lexically_normal().string();
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Whether a job may not write under this name: a file of that name is there
// (unless force replaces it), or the job made it itself (even with force:
// force replaces only files that were there before the job).
bool NameTaken(const JobFiles& job, const fs::path& path, bool force) {
  std::error_code error;
  return job.made.count(MadeKey(path)) != 0 || (!force && fs::exists(fs::symlink_status(path, error)));
}

// The name with "-2", "-3"... before its extension.
fs::path NumberedName(const fs::path& name, int n) {
  if (n < 2) return name;
  fs::path numbered = name;
  return numbered.replace_filename(name.stem().string() + "-" + std::to_string(n) + name.extension().string());
}

// The name SaveUnderFreeName tries first.
std::string FirstFreeName(const JobFiles& job, const std::string& name, bool inFolder, bool force) {
  int n = 1;
  while (inFolder && NameTaken(job, NumberedName(name, n), force)) ++n;
  return NumberedName(name, n).string();
}

// Writes one file. In a folder the name is the content's, numbered while it
// is taken (NameTaken); an explicit file name that is taken is refused. A
// save prepared for the name (and mode) that comes first is given it, else
// the bytes are saved. The name saved under, or none once the failure is
// said.
std::optional<std::string> SaveUnderFreeName(BatchBackend& face, JobFiles& job, const Bytes& bytes,
                                             const std::string& name, bool inFolder, bool force,
                                             PreparedSave* prepared = nullptr) {
  const SaveMode mode = force ? SaveMode::Replace : SaveMode::KeepExisting;
  std::string why;
  SaveStep failedAt = SaveStep::Open;
  for (int n = 1;; ++n) {
    const fs::path path = NumberedName(name, n);
    if (NameTaken(job, path, force)) {
      if (inFolder) continue;
      face.printMessage(path.string() + " already exists; --force replaces it");
      return std::nullopt;
    }
    const bool ready = prepared && prepared->path() == path.string() && prepared->mode() == mode;
    if (ready ? prepared->commit(&why, &failedAt) : SaveFileSafely(path.string(), bytes, &why, mode, &failedAt)) {
      job.made.insert(MadeKey(path));
      return path.string();
    }
    prepared = nullptr;
    // Another program made the name meanwhile: the next number.
    std::error_code error;
    if (inFolder && !force && failedAt == SaveStep::Open && fs::exists(fs::symlink_status(path, error))) continue;
    face.printMessage(SaveFailureText(path.string(), failedAt, why));
    return std::nullopt;
  }
}

// A file written by the job is named on stdout.
void NameOnStdout(BatchBackend& face, const std::string& path) {
  face.endProgressLine();
  std::printf("%s\n", path.c_str());
  FlushStandardOutput();
}

// SaveUnderFreeName, then the name on stdout.
int SaveReceived(BatchBackend& face, JobFiles& job, const Bytes& bytes, const std::string& name, bool inFolder,
                 bool force, PreparedSave* prepared = nullptr) {
  std::optional<std::string> saved = SaveUnderFreeName(face, job, bytes, name, inFolder, force, prepared);
  if (!saved) return LinkExit::FileFailed;
  NameOnStdout(face, *saved);
  return LinkExit::Done;
}

// The bytes of a file as the job's output on stdout (a pipe, or a file the
// shell opened). A reader that has gone away fails the write instead of
// ending the tool with SIGPIPE.
int WriteToStdout(BatchBackend& face, const Bytes& bytes) {
  std::fflush(stdout);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  const bool written = WriteAllBytes(STDOUT_FILENO, bytes);
  const int error = errno;
  sigaction(SIGPIPE, &before, nullptr);
  if (written) return LinkExit::Done;
  face.printMessage(std::string("Couldn't write to stdout: ") + std::strerror(error));
  return LinkExit::FileFailed;
}

// Bytes that cannot be had again (a recording, a transfer the calculator has
// sent), written where -o says: a file (in a folder of its own when
// inFolder), or stdout when name is empty. Where that fails at the end (the
// folder went away, the disk filled up, the reader of stdout left) they are
// written under keptName in the current folder, else in the temporary
// folder, and the job says where; the job still fails, as the file asked
// for is not there.
int SaveOrKeep(BatchBackend& face, JobFiles& job, const Bytes& bytes, const std::string& name, bool inFolder,
               bool force, const std::string& keptName, const std::string& what) {
  const bool toStdout = name.empty();
  const int status = toStdout ? WriteToStdout(face, bytes) : SaveReceived(face, job, bytes, name, inFolder, force);
  if (status == LinkExit::Done) return status;
  const char* temporary = std::getenv("TMPDIR");
  auto where = [](const fs::path& folder) {
    std::error_code error;
    return fs::absolute(folder.empty() ? fs::path(".") : folder, error).lexically_normal();
  };
  // The current folder, then the temporary one; not the folder that failed.
  for (const fs::path& folder : {fs::path(), fs::path(temporary && *temporary ? temporary : "/tmp")}) {
    if (!toStdout && where(folder) == where(fs::path(name).parent_path())) continue;
    std::optional<std::string> saved = SaveUnderFreeName(face, job, bytes, (folder / keptName).string(), true, false);
    if (!saved) continue;
    face.printMessage("The " + what + " is saved as " + *saved + " instead");
    // Stdout holds the recording's bytes, or failed: the name goes only to stderr then.
    if (!toStdout) NameOnStdout(face, *saved);
    break;
  }
  return status;
}

// The output names one file unless it is a folder or ends in '/'.
bool OutputIsFolder(const std::string& output) {
  std::error_code error;
  return output.empty() || output.ends_with('/') || fs::is_directory(output, error);
}

// A folder named with a trailing slash is made if it is not there yet.
bool MakeOutputFolder(const LinkOptions& options, BatchBackend& face) {
  std::error_code error;
  if (options.output.ends_with('/') && !fs::is_directory(options.output, error) &&
      !fs::create_directories(options.output, error)) {
    face.printMessage("Couldn't make folder: " + options.output + " (" + error.message() + ")");
    return false;
  }
  return true;
}

// Whether the job's files can be made, tried before the calculator is asked
// for anything, so that nothing it sends is lost at the end to a name that
// is taken, a folder that is not there, a name under a file or a read-only
// file system. file is the job's one file, or empty when its files go into
// the folder -o names: a file that is there is refused unless force, a
// folder named with a trailing slash is made, and the place is tried for a
// file.
bool OutputReady(const LinkOptions& options, BatchBackend& face, const std::string& file) {
  const bool inFolder = file.empty();
  std::error_code error;
  if (!inFolder && !options.force && fs::exists(fs::symlink_status(file, error))) {
    face.printMessage(file + " already exists; --force replaces it");
    return false;
  }
  if (!MakeOutputFolder(options, face)) return false;
  std::string why;
  // In a folder any name will do: the check makes only a temporary file.
  if (CanSaveFile(inFolder ? (fs::path(options.output) / "file").string() : file, &why)) return true;
  if (!inFolder) {
    face.printMessage(SaveFailureText(file, SaveStep::Open, why));
  } else {
    const std::string folder = options.output.empty() ? "the current folder" : options.output;
    face.printMessage("Couldn't save in " + folder + ": " + why);
  }
  return false;
}

// Saves one received transfer: one file, or with split one per variable.
int SaveTransfer(const LinkOptions& options, BatchBackend& face, JobFiles& job, ReceiveNode& list) {
  std::optional<Bytes> bytes = TransferFileBytes(list);
  if (!bytes) return LinkExit::FileFailed;
  const bool inFolder = OutputIsFolder(options.output);
  const fs::path folder(options.output);
  VarFile file = ReadVarFile(*bytes).file;
  const std::tm when = Now();
  // What the calculator sent exists nowhere else: a save that fails at the
  // end keeps it under its default name elsewhere.
  const std::string keptName = ContentFileName(file, when);
  if (!inFolder) return SaveOrKeep(face, job, *bytes, options.output, false, options.force, keptName, "transfer");
  if (!options.split || file.backup || file.entries.size() == 1)
    return SaveOrKeep(face, job, *bytes, (folder / keptName).string(), true, options.force, keptName, "transfer");

  // Every file is made before any is written.
  std::vector<std::pair<std::string, Bytes>> parts;
  for (const VarFileEntry& entry : file.entries) {
    VarFile one{false, {entry}};
    std::string why;
    std::optional<Bytes> part = EncodeVarFile(one, &why);
    if (!part) {
      face.printMessage("The transfer can't be saved as a variable file: " + why);
      return LinkExit::FileFailed;
    }
    parts.emplace_back((folder / ContentFileName(one, when)).string(), std::move(*part));
  }
  // A part that fails is kept elsewhere, and the rest are still written.
  int status = LinkExit::Done;
  for (const auto& [name, part] : parts)
    if (const int saved =
            SaveOrKeep(face, job, part, name, true, options.force, fs::path(name).filename().string(), "variable");
        saved != LinkExit::Done)
      status = saved;
  return status;
}

// --timeout in milliseconds, the link layer's limit on the whole wait of a
// job and --watch's on a calculator that answers no request; 0: none. Any
// time-out given is at least a millisecond.
unsigned JobLimitMs(const LinkOptions& options) {
  if (options.timeoutSeconds <= 0) return 0;
  return unsigned(std::clamp(std::ceil(options.timeoutSeconds * 1000), 1.0, double(UINT_MAX)));
}

int Receive(const LinkOptions& options, BatchBackend& face, JobFiles& job) {
  if ((options.count != 1 || options.split) && !OutputIsFolder(options.output)) {
    face.printMessage(std::string(options.split ? "--split" : "--count and --loop") +
                      " save several files: -o must name a folder");
    return LinkExit::Usage;
  }
  if (!OutputReady(options, face, OutputIsFolder(options.output) ? "" : options.output)) return LinkExit::FileFailed;
  if (!LinkPortReady()) return LinkExit::LinkFailed;
  for (int n = 0; options.count == 0 || n < options.count; ++n) {
    SetLinkJobLimit(JobLimitMs(options));
    // The whole transfer, freed on every way out of here.
    ReceiveNode list;
    if (!ReceiveTransfer(list)) return LinkExit::LinkFailed;
    if (int status = SaveTransfer(options, face, job, list); status != LinkExit::Done) return status;
  }
  return LinkExit::Done;
}

const char* FateText(SentFate fate) {
  switch (fate) {
    case SentFate::Taken: return "taken";
    case SentFate::Skipped: return "skipped: the calculator declined it";
    case SentFate::Refused: return "refused: the calculator ended the transfer";
    case SentFate::OutOfMemory: return "refused: the calculator is out of memory";
  }
  return "";
}

int Send(const LinkOptions& options, BatchBackend& face) {
  // Every file is read and checked before any is sent: a broken one among
  // good ones sends nothing, so a class set never arrives in part.
  std::vector<VarFile> files;
  bool allGood = true;
  for (const std::string& name : options.files) {
    std::optional<VarFile> file = LoadVariableFile(name);
    if (file) files.push_back(std::move(*file));
    allGood = allGood && file;
  }
  if (!allGood) return LinkExit::FileFailed;
  if (!LinkPortReady()) return LinkExit::LinkFailed;
  int status = LinkExit::Done;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string& name = options.files[n];
    SetLinkJobLimit(JobLimitMs(options));
    SendResult result = SendLoadedFile(files[n]);
    for (const SentVariable& variable : result.variables) {
      const bool taken = variable.fate == SentFate::Taken;
      if (!taken) status = LinkExit::LinkFailed;
      if (!taken || !options.quiet) face.printMessage(name + ": " + variable.label + " " + FateText(variable.fate));
    }
    if (std::string summary = SendSummary(result); !summary.empty()) face.printMessage(name + ": " + summary);
    if (result.ending == SendResult::LinkFailed || result.ending == SendResult::Stopped) {
      for (std::size_t rest = n + 1; rest < files.size(); ++rest)
        face.printMessage(options.files[rest] + ": not sent: the transfer ended before it");
      return LinkExit::LinkFailed;
    }
  }
  return status;
}

// The extensions of the pictures a capture is written as.
bool PictureExtension(const std::string& extension) {
  return extension == ".png" || extension == ".bmp" || extension == ".pcx" || extension == ".pbm";
}

// The picture file of a capture, by the extension of its name: the
// program's own export pictures, and the bare LCD as a PBM.
Bytes PictureBytes(LcdImage image, const std::string& extension) {
  if (extension == ".png") return PngPicture(image);
  if (extension == ".bmp") return BmpPicture(image);
  if (extension == ".pcx") return PcxPicture(image);
  // The calculator's own bitmap is a raw PBM's pixel data: rows top first,
  // the leftmost pixel in bit 7, 1 dark.
  const std::string head = "P4\n" + std::to_string(LcdWidth) + " " + std::to_string(LcdHeight) + "\n";
  Bytes pbm(head.begin(), head.end());
  pbm.insert(pbm.end(), image.begin(), image.end());
  return pbm;
}

// What the terminal on stdout is, for drawing a capture on it.
PictureTarget TerminalTarget(BatchBackend& face) {
  PictureTarget target;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col && size.ws_row) {
    target.columns = size.ws_col;
    // A row is left for the prompt after it.
    target.rows = std::max(1, size.ws_row - 1);
    if (size.ws_xpixel && size.ws_ypixel) {
      target.cellWidth = size.ws_xpixel / size.ws_col;
      target.cellHeight = size.ws_ypixel / size.ws_row;
    }
  }
  const char* term = std::getenv("TERM");
  const char* colourTerm = std::getenv("COLORTERM");
  const bool many = colourTerm || (term && std::string(term).find("256") != std::string::npos);
  target.depth = DepthForColours(many ? 256 : 8);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      const std::string locale = value;
      target.unicode = locale.find("UTF-8") != std::string::npos || locale.find("utf8") != std::string::npos;
      break;
    }
  }
  // The terminal is asked what it draws only when the picture goes to it.
  // The cell size it tells stands in where the window size has no pixels.
  std::optional<PictureAnswers> answers;
  if (isatty(STDOUT_FILENO) == 1 && !InsideMultiplexer()) answers = AskTerminalForPictures(SixelAnswerWaitMs);
  if (answers && (!target.cellWidth || !target.cellHeight)) {
    target.cellWidth = answers->cellWidth;
    target.cellHeight = answers->cellHeight;
  }
  target.mode = DetectPictureMode(answers ? answers->sixels : std::nullopt);
  if (std::string problem = PictureLibraryProblem(); !problem.empty())
    face.printMessage("The picture is drawn in text symbols: " + problem);
  return target;
}

// The capture drawn on the terminal as the viewer draws it. With a target
// whose clear is off, over the picture drawn before.
void DrawOnTerminal(LcdImage image, const PictureTarget& target, const std::string& after) {
  FrameBuffer frame;
  frame.setMode(0x13);
  DrawCapture(image, [&](int x, int y, std::uint8_t colour) { frame.put(x, y, colour); });
  const std::string picture = FramePicture(frame, target) + after;
  std::fwrite(picture.data(), 1, picture.size(), stdout);
  std::fflush(stdout);
}

void ShowOnTerminal(BatchBackend& face, LcdImage image) { DrawOnTerminal(image, TerminalTarget(face), "\n"); }

// The name of the pictures a capture job writes in a folder.
std::string CaptureFileName(const std::tm& when) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  return std::string("lcd-") + stamp + ".png";
}

// The number of the first picture a watch writes in a folder: after the
// highest lcd-NNNN.png already there, so that a second run adds to the
// first; from 1 with force, which replaces them.
int FirstFrameNumber(const fs::path& folder, bool force) {
  int highest = 0;
  std::error_code error;
  if (force) return 1;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 12 || !name.starts_with("lcd-") || !name.ends_with(".png")) continue;
    const std::string digits = name.substr(4, name.size() - 8);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) continue;
    highest = std::max(highest, std::stoi(digits));
  }
  return highest + 1;
}

std::string FrameFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "lcd-%04d.png", number);
  return name;
}

// Where a screen job puts its picture: -o - or no -o draws it on the
// terminal when stdout is one; -o - otherwise writes the file's bytes to
// stdout (a pipe, or a file the shell opened); else files.
enum class ScreenOutput { Terminal, Stdout, Files };
ScreenOutput ScreenOutputOf(const LinkOptions& options) {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  if (options.output == "-") return terminal ? ScreenOutput::Terminal : ScreenOutput::Stdout;
  return options.output.empty() && terminal ? ScreenOutput::Terminal : ScreenOutput::Files;
}

// screen --watch: the live capture of the program, each frame drawn on the
// terminal, kept for an animated GIF written at the end (also when Ctrl+C
// ends the run) to a file or to stdout, or written at once as the next PNG
// of a folder.
int Watch(const LinkOptions& options, BatchBackend& face, JobFiles& job) {
  const ScreenOutput output = ScreenOutputOf(options);
  const bool onTerminal = output == ScreenOutput::Terminal;
  const bool inFolder = output == ScreenOutput::Files && !options.output.empty() && OutputIsFolder(options.output);
  // The recording's file; empty when it goes to stdout, or is not made.
  std::string gifName;
  if (output == ScreenOutput::Files && !inFolder) {
    gifName = options.output.empty() ? fs::path(CaptureFileName(Now())).replace_extension(".gif").string()
                                     : OutputFileName(options);
    if (fs::path(gifName).extension() != ".gif") {
      face.printMessage("--watch writes an animated .gif, or PNGs into a folder (-o DIR/)");
      return LinkExit::Usage;
    }
    if (!OutputReady(options, face, gifName)) return LinkExit::FileFailed;
  }
  if (inFolder && !OutputReady(options, face, "")) return LinkExit::FileFailed;
  const fs::path folder(options.output);
  int number = inFolder ? FirstFrameNumber(folder, options.force) : 1;

  const std::uint64_t timeoutMs = JobLimitMs(options);
  std::optional<PictureTarget> terminal;
  if (onTerminal) terminal = TerminalTarget(face);
  GifAnimation gif;
  int good = 0, status = LinkExit::Done;
  bool timedOut = false, allFrames = false;
  std::uint64_t lastFrame = NowMs();
  const std::uint64_t started = lastFrame;

  LiveCaptures run;
  run.intervalMs = options.intervalMs;
  // Ctrl+C, SIGTERM or a hang-up: the batch machine reads them as a key.
  run.stopAsked = [] { return KeyWaiting(); };
  run.frame = [&](LcdImage image, std::uint64_t ms) {
    // Each frame is shown until the next one comes.
    gif.extendLast(unsigned(ms - lastFrame));
    lastFrame = ms;
    ++good;
    if (terminal) {
      DrawOnTerminal(image, *terminal, "");
      terminal->clear = false;
    } else {
      char line[80];
      std::snprintf(line, sizeof line, "Watching the LCD: %d frame%s", good, good == 1 ? "" : "s");
      SetCaptureStatus(line, 0);
    }
    if (inFolder) {
      status = SaveReceived(face, job, PngPicture(image), (folder / FrameFileName(number++)).string(), true,
                            options.force);
      if (status != LinkExit::Done) return false;
    } else if (!terminal) {
      gif.add(image, 0);
    }
    allFrames = options.frames != 0 && good >= options.frames;
    return !allFrames;
  };
  run.failure = [&](const std::string& reason) {
    face.printMessage(reason + "; asking again");
    if (timeoutMs && NowMs() - (good ? lastFrame : started) >= timeoutMs) timedOut = true;
    return !timedOut;
  };
  RunLiveCaptures(run);
  face.endProgressLine();
  if (terminal && good) std::fputs("\n", stdout);
  if (status != LinkExit::Done) return status;
  if (gif.frames()) {
    unsigned shown = unsigned(NowMs() - lastFrame);
    // --frames ends the run as soon as the last frame is in, which would
    // then flash by before the animation starts again: it is held as long
    // as the interval, or as long as the frame before it was shown.
    if (allFrames && options.intervalMs) shown = std::max(shown, options.intervalMs);
    if (allFrames && !options.intervalMs && gif.frames() > 1) shown = std::max(shown, gif.shown(gif.frames() - 2));
    gif.extendLast(shown);
    std::string why;
    Bytes bytes = gif.bytes(&why);
    if (bytes.empty()) {
      face.printMessage("The animation can't be written: " + why);
      return LinkExit::FileFailed;
    }
    status = SaveOrKeep(face, job, bytes, gifName, false, options.force,
                        fs::path(CaptureFileName(Now())).replace_extension(".gif").string(), "recording");
    if (status != LinkExit::Done) return status;
  }
  if (good == 0) {
    if (timedOut) face.printMessage("no answer from the calculator within the time-out");
    return LinkExit::LinkFailed;
  }
  return LinkExit::Done;
}

int Screen(const LinkOptions& options, BatchBackend& face, JobFiles& job) {
  if (options.watch) return Watch(options, face, job);
  const ScreenOutput output = ScreenOutputOf(options);
  const bool toStdout = output == ScreenOutput::Stdout, onTerminal = output == ScreenOutput::Terminal;
  const bool toFile = output == ScreenOutput::Files;
  std::string name = OutputFileName(options);
  const bool inFolder = toFile && name.empty();
  if (inFolder) name = (fs::path(options.output) / CaptureFileName(Now())).string();
  const std::string extension = toStdout ? ".png" : fs::path(name).extension().string();
  if (toFile && !PictureExtension(extension)) {
    face.printMessage("no picture is written as " + extension + ": use .png, .bmp, .pcx or .pbm");
    return LinkExit::Usage;
  }
  if (toFile && !OutputReady(options, face, inFolder ? "" : name)) return LinkExit::FileFailed;

  SetLinkJobLimit(JobLimitMs(options));
  // Only this job's own capture is written: a failed one leaves nothing held.
  FreeCapture();
  const int errorsBefore = face.errorBoxes;
  NotePhase("checks");
  // A picture file is made while the PC's acknowledge goes out (32 bits,
  // 1.9 ms at the calculator's pace): encoded, written to its temporary file
  // and flushed to the disk on a thread of its own. It gets its name only
  // once the capture went through; otherwise it is dropped.
  Bytes picture;
  PreparedSave prepared;
  bool preparedOk = false;
  std::thread maker;
  const std::string firstName = toFile ? FirstFreeName(job, name, inFolder, options.force) : "";
  const SaveMode mode = options.force ? SaveMode::Replace : SaveMode::KeepExisting;
  CaptureLcd([&](LcdImage arrived) {
    if (!toFile) return;
    std::array<std::uint8_t, LcdImageBytes> screen;
    std::copy(arrived.begin(), arrived.end(), screen.begin());
    maker = std::thread([&picture, &prepared, &preparedOk, &firstName, &extension, mode, screen] {
      picture = PictureBytes(screen, extension);
      std::string why;
      preparedOk = prepared.prepare(firstName, picture, mode, &why);
    });
  });
  NotePhase("screen in");
  if (maker.joinable()) maker.join();
  std::optional<LcdImage> image = HeldCapture();
  // A capture that was stopped writes nothing, also when the screen had
  // come whole before the stop cut its acknowledge short, or came in just
  // before a stop.
  if (!image || face.errorBoxes != errorsBefore || StopSignal() != 0) return LinkExit::LinkFailed;
  face.endProgressLine();
  if (onTerminal) {
    ShowOnTerminal(face, *image);
    return LinkExit::Done;
  }
  if (toStdout) return WriteToStdout(face, PictureBytes(*image, extension));
  // A save that could not be prepared is made again the ordinary way, which
  // says why it fails.
  if (picture.empty()) picture = PictureBytes(*image, extension);
  const int saved = SaveReceived(face, job, picture, name, inFolder, options.force, preparedOk ? &prepared : nullptr);
  NotePhase("written");
  return saved;
}

// The cable test and the autodetection as the program runs them; a
// detection prints the slot it found.
int CheckCable(const LinkOptions& options, BatchBackend& face) {
  const int errorsBefore = face.errorBoxes;
  if (options.job == LinkOptions::Test) {
    TestCable();
  } else {
    DetectCablePort();
  }
  if (face.errorBoxes != errorsBefore) return LinkExit::LinkFailed;
  if (options.job == LinkOptions::Detect) {
    for (int n = 1; n <= 4; ++n) {
      if (ReadBiosWord(BiosLptTable + 2 * (n - 1)) == LinkPort.lptBase) {
        std::printf("LPT%d\n", n);
        break;
      }
    }
  }
  return LinkExit::Done;
}

// Whether two names are one file: the same path, or, for names that exist,
// the same file reached another way (a link, "./").
bool SameFile(const std::string& a, const std::string& b) {
  if (MadeKey(a) == MadeKey(b)) return true;
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// The port the jobs use: the one the settings chose (the command line's,
// the settings file's, or the first present).
bool ChoosePort(BatchBackend& face) {
  DiscoverParallelPorts();
  DiscoverSerialPorts();
  if (LinkPort.lptCount == 0 && LinkPort.comCount == 0) {
    face.printMessage("No LPT or COM ports present!");
    return false;
  }
  ChoosePortByName(CurrentLinkSettings.port);
  ResetLine();
  NotePhase("port chosen");
  return true;
}

}  // namespace

std::string OutputFileName(const LinkOptions& options) {
  if (options.job != LinkOptions::Receive && options.job != LinkOptions::Screen) return "";
  if (options.output == "-" || OutputIsFolder(options.output)) return "";
  std::string name = options.output;
  if (options.job == LinkOptions::Screen && fs::path(name).extension().empty()) name += options.watch ? ".gif" : ".png";
  return name;
}

std::FILE* OpenTraceFile(const LinkOptions& options, std::string* why, int* status) {
  const std::string& name = options.trace;
  if (name == "-") return stderr;
  auto refuse = [&](int code, const std::string& text) -> std::FILE* {
    *why = text;
    *status = code;
    return nullptr;
  };
  // The trace is never one of the job's own files: it would be emptied as
  // the job starts.
  const std::string output = OutputFileName(options);
  if (!output.empty() && SameFile(name, output)) return refuse(LinkExit::Usage, "--trace and -o name the same file");
  for (const std::string& sent : options.files)
    if (SameFile(name, sent)) return refuse(LinkExit::Usage, "--trace names " + sent + ", a file to send");
  std::error_code error;
  if (!options.force && fs::exists(fs::symlink_status(name, error)))
    return refuse(LinkExit::FileFailed, name + " already exists; --force replaces it");
  // O_EXCL: a file made meanwhile by another program is not emptied either.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (options.force ? O_TRUNC : O_EXCL);
  const int fd = ::open(name.c_str(), flags, 0666);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (!file) {
    if (fd >= 0) ::close(fd);
    return refuse(LinkExit::FileFailed, "Couldn't open file: " + name);
  }
  return file;
}

int RunLinkJob(const LinkOptions& options, BatchBackend& face) {
  if (!ChoosePort(face)) return LinkExit::Usage;
  SetDataBytePause(CurrentLinkSettings.pause ? 1 : 0);
  JobFiles job;
  if (!options.trace.empty() && options.trace != "-") job.made.insert(MadeKey(options.trace));
  int status = LinkExit::Done;
  openWindow(TransferWindow);
  switch (options.job) {
    case LinkOptions::Receive: status = Receive(options, face, job); break;
    case LinkOptions::Send: status = Send(options, face); break;
    case LinkOptions::Test:
    case LinkOptions::Detect: status = CheckCable(options, face); break;
    case LinkOptions::Screen: status = Screen(options, face, job); break;
    case LinkOptions::Ports: break;  // no job: main lists the ports before any job starts
  }
  closeWindow(TransferWindow);
  face.endProgressLine();
  if (LinkTimedOut) {
    ResetLine();
    face.printMessage("no answer from the calculator within the time-out");
    return LinkExit::LinkFailed;
  }
  return status;
}
