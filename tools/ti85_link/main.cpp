// ti85-link: the program's link jobs from a command line (see ti85_link.h).
#include <unistd.h>

#include <cstdio>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "platform/host_machine.h"
#include "platform/link_settings.h"
#include "platform/phase_times.h"
#include "platform/standard_output.h"
#include "platform/version.h"
#include "shell/ui_objects.h"
#include "tools/ti85_link/batch_machine.h"
#include "tools/ti85_link/packet_trace.h"
#include "tools/ti85_link/ports_listing.h"
#include "tools/ti85_link/ti85_link.h"

namespace {

// The status once the standard output, which carries the names of the
// files written, is closed: a file error when any of it was lost.
int CloseOutput(int status) {
  if (CloseStandardOutput("ti85-link")) return status;
  return status == LinkExit::Done ? LinkExit::FileFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
  NotePhase("main");
  std::string why;
  std::optional<LinkOptions> options = ParseLinkOptions({argv + 1, argv + argc}, &why);
  if (!options) {
    std::fprintf(stderr, "ti85-link: %s\nTry 'ti85-link --help'.\n", why.c_str());
    return LinkExit::Usage;
  }
  if (options->help) {
    std::fputs(LinkUsage, stdout);
    return CloseOutput(LinkExit::Done);
  }
  if (options->version) {
    std::fputs(VersionLine("ti85-link").c_str(), stdout);
    return CloseOutput(LinkExit::Done);
  }

  // A malformed TESSARO_PORTS ends the tool here with exit status 2, and so
  // does a settings file with a problem: a job never runs on settings other
  // than the ones the user wrote. The listing of the ports shows them first.
  CurrentLinkSettings = StartLinkSettings("ti85-link", {options->port, options->pause});
  for (const std::string& problem : CurrentLinkSettings.problems) std::fprintf(stderr, "ti85-link: %s\n", problem.c_str());
  const int settingsStatus = CurrentLinkSettings.problems.empty() ? LinkExit::Done : LinkExit::Usage;
  if (options->job == LinkOptions::Ports) {
    ListPorts(CurrentLinkSettings, StartHostMachine(CurrentLinkSettings.slots), stdout);
    return CloseOutput(settingsStatus);
  }
  if (settingsStatus != LinkExit::Done) return settingsStatus;

  std::FILE* trace = nullptr;
  if (!options->trace.empty()) {
    std::string refusal;
    int status = LinkExit::FileFailed;
    trace = OpenTraceFile(*options, &refusal, &status);
    if (!trace) {
      std::fprintf(stderr, "ti85-link: %s\n", refusal.c_str());
      return status;
    }
    StartPacketTrace(trace);
  }

  // The machine and the kit's face are never freed: the program's global
  // objects, destroyed at exit, give the display back through them.
  BatchMachine& machine = *new BatchMachine(StartHostMachine(CurrentLinkSettings.slots));
  UseMachine(machine);
  NotePhase("port map");

  BatchBackend& face = *new BatchBackend("ti85-link", stderr);
  face.quiet = options->quiet;
  face.terminal = isatty(STDERR_FILENO) == 1;
  face.idleCaption = "Transfer status";
  face.questionAnswer = options->force ? BoxOk : BoxCancel;
  face.progressDetail = [] {
    DataBytesMoved moved = CurrentDataBytes();
    if (moved.total == 0 || TransferProgress.percent() == 0) return std::string();
    return std::to_string(moved.done) + "/" + std::to_string(moved.total) + " bytes";
  };
  // A time-out says so itself instead of the commands' "User Abort!".
  face.printBox = [](const ShownBox& box) { return !(LinkTimedOut && box.text == "User Abort!"); };
  UseUiBackend(face);
  UseUiAutomation(&face);
  Application.initialise();
  // After the kit, which ignores Ctrl+C for the full-screen program.
  CatchStopSignals();
  NotePhase("kit");

  int status = RunLinkJob(*options, face);
  if (int signal = StopSignal(); signal != 0) {
    // Stopped as by a key press: the lines go back to idle.
    ResetLine();
    status = 128 + signal;
  }
  if (trace && trace != stderr) std::fclose(trace);
  NotePhase("exit");
  ExitProgram(CloseOutput(status));
}
