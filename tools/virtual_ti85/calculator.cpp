#include "tools/virtual_ti85/calculator.h"

#include "ti85_vars/var_types.h"
#include "tools/virtual_ti85/calc_files.h"
#include "tools/virtual_ti85/samples.h"

namespace {
// Bytes a variable takes in RAM besides its data: its entry in the table
// of variables (type, address, name length) and the name.
std::size_t Footprint(const CalcVariable& v) { return v.data.size() + 4 + v.name().size(); }

// One variable in memory is one name of one type: the nameless settings
// (window, zoom and the like) differ by type alone.
bool SameVariable(const CalcVariable& a, const CalcVariable& b) {
  return a.name() == b.name() && a.type() == b.type();
}

// The footprint of a variable the PC offers, whose data has not come yet: its
// header announces the data's size.
std::size_t OfferedFootprint(const CalcVariable& v) {
  const std::size_t size = v.header.size() >= 2 ? std::size_t(v.header[0] | v.header[1] << 8) : 0;
  return size + 4 + v.name().size();
}

}  // namespace

Calculator::Calculator(CalcLines& front, CalcSettings settings, ScreenBitmap screen)
    : cable(front), io(cable), link(cable, trace, [this] { return takeCommands(); }), settings(std::move(settings)), screen(screen) {
  link.timing = this->settings.timing;
}

// ---- commands from other threads

void Calculator::post(std::function<void()> action) {
  {
    std::lock_guard guard(mutex);
    commands.push_back(std::move(action));
  }
  io.wake();
}

// Runs the queued commands; true when the transfer in progress is to be
// abandoned (switched off, resumed from a stall, or shutting down).
bool Calculator::takeCommands() {
  io.clearWake();
  std::deque<std::function<void()>> now;
  {
    std::lock_guard guard(mutex);
    now.swap(commands);
  }
  for (auto& action : now) action();
  return abandon || link.stopped();
}

void Calculator::setMemory(std::vector<CalcVariable> variables) {
  post([this, variables = std::move(variables)] {
    std::lock_guard guard(mutex);
    vars = variables;
    heldBackup.reset();
  });
}
void Calculator::setBackup(CalcBackup backup) {
  post([this, backup = std::move(backup)] {
    std::lock_guard guard(mutex);
    heldBackup = backup;
  });
}
void Calculator::setSendCycle(std::vector<SendJob> jobs) {
  post([this, jobs = std::move(jobs)] {
    std::lock_guard guard(mutex);
    cycle = jobs;
    cycleNext = 0;
  });
}
void Calculator::pressSend() {
  post([this] {
    std::lock_guard guard(mutex);
    if (cycle.empty()) return;
    pendingJobs.push_back(cycle[cycleNext]);
    cycleNext = (cycleNext + 1) % cycle.size();
  });
}
void Calculator::pressSend(SendJob job) {
  post([this, job = std::move(job)] { pendingJobs.push_back(job); });
}
void Calculator::powerOff() {
  post([this] {
    std::lock_guard guard(mutex);
    off = true;
    answering = false;
    abandon = true;
  });
}
void Calculator::powerOn() {
  post([this] {
    std::lock_guard guard(mutex);
    off = false;
  });
}
void Calculator::answerLines(bool on) {
  post([this, on] {
    std::lock_guard guard(mutex);
    answering = on;
    if (on) {
      off = false;
      abandon = true;
    }
  });
}
void Calculator::holdLinesLow(std::uint8_t lines) {
  post([this, lines] { cable.holdLow(lines); });
}
void Calculator::refuseNext(std::uint8_t code, unsigned count) {
  post([this, code, count] { refusals.insert(refusals.end(), count, code); });
}
void Calculator::clearRefusals() {
  post([this] { refusals.clear(); });
}
void Calculator::setConflictRule(ConflictRule rule) {
  post([this, rule] { settings.onConflict = rule; });
}
void Calculator::setMemoryBytes(std::size_t bytes) {
  post([this, bytes] { settings.memoryBytes = bytes; });
}
void Calculator::setDecideDelay(std::uint64_t us) {
  post([this, us] { settings.decideDelayUs = us; });
}
void Calculator::setReceiving(bool on) {
  post([this, on] { settings.receiving = on; });
}
void Calculator::badChecksumNext(unsigned count) {
  post([this, count] { badChecksums += count; });
}
void Calculator::resendNext(unsigned count) {
  post([this, count] { resends += count; });
}
void Calculator::setOnBadChecksum(ChecksumRule rule) {
  post([this, rule] { settings.onBadChecksum = rule; });
}
void Calculator::setMachineId(std::uint8_t id) {
  post([this, id] { settings.machineId = id; });
}
void Calculator::stallAfterBits(std::uint64_t bits) {
  post([this, bits] { link.stallAfterBits = bits; });
}
void Calculator::resume() {
  post([this] { abandon = true; });
}
void Calculator::setOfferEvery(std::uint64_t us) {
  post([this, us] {
    settings.offerEveryUs = us;
    scheduleOffer();
  });
}
void Calculator::setScreen(ScreenBitmap bitmap) {
  post([this, bitmap] {
    std::lock_guard guard(mutex);
    screen = bitmap;
    screenCycle.clear();
  });
}
void Calculator::setScreenCycle(std::vector<ScreenBitmap> screens, std::uint64_t everyUs) {
  post([this, screens = std::move(screens), everyUs] {
    std::lock_guard guard(mutex);
    screenCycle = screens;
    screenEveryUs = everyUs;
    screenCycleStartUs = io.nowUs();
    screenNext = 0;
  });
}
void Calculator::setBusy(std::uint64_t us) {
  post([this, us] {
    if (us == 0) {
      busyUntilUs.reset();
      return;
    }
    busyUntilUs = io.nowUs() + us;
    event(CalcEvent::Kind::Note, "busy for " + std::to_string(us / 1000) + " ms: the link goes unanswered");
  });
}
void Calculator::setStoreDir(std::string dir) {
  post([this, dir = std::move(dir)] { settings.storeDir = dir; });
}
void Calculator::setTiming(LinkTiming timing) {
  post([this, timing] {
    settings.timing = timing;
    link.timing = timing;
  });
}

void Calculator::setTimeout(std::uint64_t us) {
  post([this, us] {
    settings.timing.timeoutUs = us;
    link.timing.timeoutUs = us;
  });
}

// ---- observers

std::vector<CalcVariable> Calculator::memory() const {
  std::lock_guard guard(mutex);
  return vars;
}
std::optional<CalcBackup> Calculator::backup() const {
  std::lock_guard guard(mutex);
  if (heldBackup) return heldBackup;
  return MemoryBackup(vars);
}
std::vector<CalcEvent> Calculator::events() const {
  std::lock_guard guard(mutex);
  return log;
}
std::string Calculator::status() const {
  std::lock_guard guard(mutex);
  std::string s = off ? "off" : answering ? "on, answering every pull with the error signal" : "on";
  if (const std::uint8_t held = cable.heldLow())
    s += held == CalcLine::Idle ? ", both lines held low" : held == CalcLine::A ? ", line A held low" : ", line B held low";
  s += ", " + std::to_string(vars.size()) + " variables:";
  for (const CalcVariable& v : vars) s += " " + v.shownName();
  if (heldBackup) s += ", the backup it received";
  if (!screenCycle.empty()) s += ", " + std::to_string(screenCycle.size()) + " screens in turn";
  return s;
}

void Calculator::event(CalcEvent::Kind kind, std::string text) {
  CalcEvent e{kind, std::move(text)};
  trace.event(e.text);
  {
    std::lock_guard guard(mutex);
    log.push_back(e);
  }
  if (onEvent) onEvent(e);
}

// Gives up a transfer as a TI-85 does: the error signal, unless the other
// end holds a line (it is talking, or it gave up itself), then idle lines.
void Calculator::fail(const std::string& what, LinkStatus status) {
  if (link.stopped()) return;
  const std::string why = status == LinkStatus::WrongReply ? wrongReply : LinkStatusName(status);
  event(CalcEvent::Kind::Failed, "transmission error: " + what + " (" + why + ")");
  io.drive(CalcLine::Idle);
  const bool ownError =
      status == LinkStatus::Timeout || status == LinkStatus::WrongReply || status == LinkStatus::BadChecksum;
  if (ownError && io.lines() == CalcLine::Idle) link.errorPulse();
  link.releaseAndWaitIdle();
}

// Ok when the packet is one of the commands the exchange allows here; a
// real TI-85 takes anything else as a transmission error.
LinkStatus Calculator::expect(const CalcPacket& packet, std::initializer_list<std::uint8_t> commands) {
  std::string wanted;
  for (std::uint8_t command : commands) {
    if (packet.commandId == command) return LinkStatus::Ok;
    wanted += std::string(wanted.empty() ? "" : " or ") + CommandName(command);
  }
  wrongReply = "expected " + wanted + ", got " + CommandName(packet.commandId);
  return LinkStatus::WrongReply;
}

// Refusing with EXIT cancels the transfer and leaves the LINK RECV screen:
// variable headers go unanswered until the user enters it again.
void Calculator::leaveRecv() {
  settings.receiving = false;
  event(CalcEvent::Kind::Note, "left LINK RECV after EXIT ('recv on' enters it again)");
}

// Nobody took the first bit of an offer: the user sees a transmission
// error, the other end sees the error signal.
void Calculator::giveUpOffer(const std::string& what) {
  event(CalcEvent::Kind::Failed, "nobody answered the offer of " + what + ": gave up");
  io.drive(CalcLine::Idle);
  link.errorPulse();
  link.releaseAndWaitIdle();
}

void Calculator::scheduleOffer() {
  if (settings.offerEveryUs)
    nextOfferUs = io.nowUs() + settings.offerEveryUs;
  else
    nextOfferUs.reset();
}

// ---- the calculator's program

void Calculator::run() {
  scheduleOffer();
  for (;;) {
    takeCommands();
    if (link.stopped()) return;
    abandon = false;
    bool isOff, isAnswering;
    {
      std::lock_guard guard(mutex);
      isOff = off;
      isAnswering = answering;
    }
    if (isOff) {
      // Switched off: deaf to the link until switched on, and it drives
      // nothing (whatever it was doing released its lines as it ended).
      if (io.waitUntil(LineCondition::Never(), std::nullopt) == WaitResult::Stopped) return;
      scheduleOffer();
      continue;
    }
    io.drive(CalcLine::Idle);
    if (busyUntilUs && io.nowUs() < *busyUntilUs) {
      // Running a program: nobody looks at the link until it is done.
      if (io.waitUntil(LineCondition::Never(), busyUntilUs) == WaitResult::Stopped) return;
      continue;
    }
    busyUntilUs.reset();
    if (isAnswering) {
      if (!answerPulledLine()) return;
      scheduleOffer();
      continue;
    }
    if (!pendingJobs.empty()) {
      SendJob job = std::move(pendingJobs.front());
      pendingJobs.pop_front();
      runJob(job);
      scheduleOffer();
      continue;
    }
    WaitResult r = io.waitUntil(LineCondition::AnyLow(), nextOfferUs);
    if (r == WaitResult::Stopped) return;
    if (r == WaitResult::Met) {
      serveIncoming(true);
      scheduleOffer();
    } else if (r == WaitResult::TimedOut) {
      // The user presses SEND with the job of the cycle; a job nobody took
      // is offered again next time.
      std::optional<SendJob> job;
      {
        std::lock_guard guard(mutex);
        if (!cycle.empty()) job = cycle[cycleNext % cycle.size()];
      }
      if (job && runJob(*job)) {
        std::lock_guard guard(mutex);
        if (!cycle.empty()) cycleNext = (cycleNext + 1) % cycle.size();
      }
      scheduleOffer();
    }
  }
}

// One answer of a calculator left on: a pull of the PC that makes no sense
// as a transfer gets the error signal, both lines low for a moment; then it
// waits until the PC lets both lines go. The lines change one at a time (A
// first), so that a PC that takes one change per status read sees the signal
// last over several reads. False when the front stops.
bool Calculator::answerPulledLine() {
  WaitResult r = io.waitUntil(LineCondition::AnyLow(), std::nullopt);
  if (r != WaitResult::Met) return r != WaitResult::Stopped;
  io.drive(CalcLine::B);
  io.drive(0);
  io.pause(link.timing.errorPulseUs);
  io.drive(CalcLine::A);
  io.drive(CalcLine::Idle);
  r = io.waitUntil(LineCondition::BothHigh(), std::nullopt);
  return r != WaitResult::Stopped;
}

LinkStatus Calculator::sendReply(std::uint8_t command, std::uint16_t length) {
  return link.sendPacket(HeaderOnly(settings.machineId, command, length));
}

// A packet from the PC. A data packet with a bad checksum (or while the
// resend fault lasts) is answered with 0x5A and received again, or, when the
// calculator gives up on a bad checksum, ends the transfer. An idle
// calculator answers only a screen request, and a variable header in LINK
// RECV: whatever else comes gets no 0x5A either.
LinkStatus Calculator::receiveFromPc(CalcPacket& packet, bool untimed, bool idle) {
  for (;;) {
    LinkStatus s = link.receivePacket(packet, untimed);
    if (s != LinkStatus::Ok) return s;
    if (!CarriesData(packet.commandId)) return s;
    if (idle && !(packet.commandId == CalcCommand::Var && settings.receiving)) return s;
    if (packet.checksumGood && resends == 0) return s;
    if (packet.checksumGood) --resends;
    event(CalcEvent::Kind::Note, std::string("asking the PC to send its ") + CommandName(packet.commandId) + " again");
    s = sendReply(CalcCommand::Err, 0);
    if (s != LinkStatus::Ok) return s;
    if (settings.onBadChecksum == ChecksumRule::Abort) return LinkStatus::BadChecksum;
    untimed = false;
  }
}

// The PC's acknowledge of a refusal we sent, within the usual time-out.
LinkStatus Calculator::awaitRefusalAck() {
  CalcPacket ack;
  LinkStatus s = receiveFromPc(ack, false);
  return s == LinkStatus::Ok ? expect(ack, {CalcCommand::Ack}) : s;
}

// Waits for the PC's acknowledge of a packet we sent, sending it again on
// 0x5A.
LinkStatus Calculator::awaitAck(const CalcPacket& sent) {
  for (;;) {
    CalcPacket answer;
    LinkStatus s = link.receivePacket(answer);
    if (s != LinkStatus::Ok) return s;
    if (answer.commandId != CalcCommand::Err) return expect(answer, {CalcCommand::Ack});
    s = link.sendPacket(sent);
    if (s != LinkStatus::Ok) return s;
  }
}

LinkStatus Calculator::sendAndAwaitAck(const CalcPacket& packet, bool offer, bool* collided, bool* unanswered) {
  bool corrupt = false;
  if (packet.commandId == CalcCommand::Data && badChecksums) {
    --badChecksums;
    corrupt = true;
  }
  const std::uint64_t bitsBefore = link.bitsMoved();
  LinkStatus s = link.sendPacket(packet, offer, corrupt);
  const bool firstBit = link.bitsMoved() == bitsBefore;
  if (collided) *collided = offer && firstBit && s == LinkStatus::Collision;
  if (unanswered) *unanswered = offer && firstBit && s == LinkStatus::Timeout;
  if (s != LinkStatus::Ok) return s;
  return awaitAck(packet);
}

// An idle calculator that sees a line pulled: the PC is talking.
void Calculator::serveIncoming(bool untimed) {
  CalcPacket p;
  LinkStatus s = receiveFromPc(p, untimed, true);
  if (s != LinkStatus::Ok) {
    fail("receiving a packet", s);
    return;
  }
  switch (p.commandId) {
    case CalcCommand::Scr:
      sendScreen();
      return;
    case CalcCommand::Var:
      if (settings.receiving) {
        receiveSession(std::move(p));
      } else {
        event(CalcEvent::Kind::Note, "a variable header came while not in RECV: no answer");
      }
      return;
    default:
      // Stray replies (the PC's second ACK after a backup, an EOT after a
      // backup) and silent requests a TI-85 does not serve.
      event(CalcEvent::Kind::Note, std::string("ignored ") + CommandName(p.commandId));
      return;
  }
}

void Calculator::sendScreen() {
  ScreenBitmap bitmap;
  bool stepCycle = false;
  {
    std::lock_guard guard(mutex);
    bitmap = screen;
    if (!screenCycle.empty() && screenEveryUs > 0) {
      bitmap = screenCycle[(io.nowUs() - screenCycleStartUs) / screenEveryUs % screenCycle.size()];
    } else if (!screenCycle.empty()) {
      bitmap = screenCycle[screenNext % screenCycle.size()];
      stepCycle = true;
    }
  }
  LinkStatus s = sendReply(CalcCommand::Ack, 0);
  if (s == LinkStatus::Ok)
    s = sendAndAwaitAck(WithData(settings.machineId, CalcCommand::Data, CalcBytes(bitmap.begin(), bitmap.end())), false);
  if (s != LinkStatus::Ok) {
    fail("sending the screen", s);
    return;
  }
  if (stepCycle) {
    std::lock_guard guard(mutex);
    ++screenNext;
  }
  event(CalcEvent::Kind::ScreenSent, "screen sent");
}

// The decision on a variable the PC offers: none to accept it, else the
// refusal code, and why.
std::optional<std::uint8_t> Calculator::decide(const CalcVariable& incoming, std::string* why) {
  if (!refusals.empty()) {
    std::uint8_t code = refusals.front();
    refusals.pop_front();
    *why = "refused on request";
    return code;
  }
  std::size_t used = 0;
  bool exists = false;
  {
    std::lock_guard guard(mutex);
    for (const CalcVariable& v : vars) {
      if (SameVariable(v, incoming)) {
        exists = true;
      } else {
        used += Footprint(v);
      }
    }
  }
  if (exists && settings.onConflict != ConflictRule::Overwrite) {
    *why = "it exists";
    return settings.onConflict == ConflictRule::Skip ? RefuseCode::Skip : RefuseCode::Exit;
  }
  if (used + OfferedFootprint(incoming) > settings.memoryBytes) {
    *why = "not enough memory";
    return RefuseCode::OutOfMemory;
  }
  return std::nullopt;
}

// In LINK RECV, after the PC's first variable header: one variable after the
// other until the end of transmission, or a backup.
void Calculator::receiveSession(CalcPacket header) {
  for (;;) {
    const std::uint16_t headerLength = std::uint16_t(header.data.size());
    CalcVariable incoming;
    incoming.header = header.data;
    const bool backup = headerLength >= 9 && incoming.type() == BackupType;
    LinkStatus s = sendReply(CalcCommand::Ack, headerLength);
    if (s != LinkStatus::Ok) return fail("acknowledging a header", s);
    if (backup) {
      receiveBackup(header);
      return;
    }

    std::optional<std::uint8_t> refusal;
    std::string why;
    if (headerLength < 4 || header.data[3] > headerLength - 4u) {
      refusal = RefuseCode::Skip;
      why = "a header of " + std::to_string(headerLength) + " bytes too short for its name";
    } else if (headerLength > 12 || header.data[3] > 8) {
      // A real TI-85 copies the header into a 12-byte buffer unchecked.
      refusal = RefuseCode::Skip;
      why = "a header of " + std::to_string(headerLength) + " bytes with a name of " +
            std::to_string(header.data[3]) + " characters would overflow a TI-85's buffer";
    } else {
      refusal = decide(incoming, &why);
    }
    if (!link.delay(settings.decideDelayUs)) return fail("deciding", LinkStatus::Abandoned);

    if (refusal) {
      s = link.sendPacket(WithData(settings.machineId, CalcCommand::Skip, {*refusal}));
      if (s != LinkStatus::Ok) return fail("sending a refusal", s);
      event(CalcEvent::Kind::Refused, Describe(incoming) + ": " + why + " (code " + std::to_string(*refusal) + ")");
      // Every refusal is acknowledged; EXIT and out of memory then end the
      // transfer.
      const bool ends = *refusal == RefuseCode::Exit || *refusal == RefuseCode::OutOfMemory;
      s = awaitRefusalAck();
      if (*refusal == RefuseCode::Exit) leaveRecv();
      if (s != LinkStatus::Ok) return fail("waiting for the acknowledge of a refusal", s);
      if (ends) return;
    } else {
      s = sendReply(CalcCommand::Cts, headerLength);
      if (s != LinkStatus::Ok) return fail("sending CTS", s);
      CalcPacket ack;
      s = link.receivePacket(ack);
      if (s == LinkStatus::Ok) s = expect(ack, {CalcCommand::Ack});
      if (s != LinkStatus::Ok) return fail("waiting for the acknowledge of CTS", s);
      CalcPacket data;
      s = receiveFromPc(data, false);
      if (s == LinkStatus::Ok) s = expect(data, {CalcCommand::Data});
      if (s != LinkStatus::Ok) return fail("receiving data", s);
      s = sendReply(CalcCommand::Ack, std::uint16_t(data.data.size()));
      if (s != LinkStatus::Ok) return fail("acknowledging data", s);
      incoming.data = std::move(data.data);
      storeVariable(incoming);
    }

    CalcPacket next;
    s = receiveFromPc(next, false);
    if (s == LinkStatus::Ok) s = expect(next, {CalcCommand::Var, CalcCommand::Eot});
    if (s != LinkStatus::Ok) return fail("waiting for the next variable", s);
    if (next.commandId == CalcCommand::Var) {
      header = std::move(next);
      continue;
    }
    s = sendReply(CalcCommand::Ack, 0);
    if (s != LinkStatus::Ok) return fail("acknowledging EOT", s);
    return;
  }
}

// A backup from the PC: CTS (or a refusal), then the three parts. An EOT
// afterwards is neither needed nor acknowledged.
bool Calculator::receiveBackup(const CalcPacket& header) {
  const std::uint16_t headerLength = std::uint16_t(header.data.size());
  std::optional<std::uint8_t> refusal;
  if (!refusals.empty()) {
    refusal = refusals.front();
    refusals.pop_front();
  }
  if (!link.delay(settings.decideDelayUs)) {
    fail("deciding", LinkStatus::Abandoned);
    return false;
  }
  LinkStatus s;
  if (refusal) {
    s = link.sendPacket(WithData(settings.machineId, CalcCommand::Skip, {*refusal}));
    if (s != LinkStatus::Ok) {
      fail("sending a refusal", s);
      return false;
    }
    event(CalcEvent::Kind::Refused, "memory backup: refused on request (code " + std::to_string(*refusal) + ")");
    // Any refusal ends a backup, once the PC has acknowledged it.
    s = awaitRefusalAck();
    if (*refusal == RefuseCode::Exit) leaveRecv();
    if (s != LinkStatus::Ok) fail("waiting for the acknowledge of a refusal", s);
    return false;
  }
  s = sendReply(CalcCommand::Cts, headerLength);
  CalcPacket ack;
  if (s == LinkStatus::Ok) s = link.receivePacket(ack);
  if (s == LinkStatus::Ok) s = expect(ack, {CalcCommand::Ack});
  if (s != LinkStatus::Ok) {
    fail("starting the backup", s);
    return false;
  }
  CalcBackup backup;
  backup.header = header.data;
  for (CalcBytes& part : backup.parts) {
    CalcPacket data;
    s = receiveFromPc(data, false);
    if (s == LinkStatus::Ok) s = expect(data, {CalcCommand::Data});
    if (s == LinkStatus::Ok) s = sendReply(CalcCommand::Ack, std::uint16_t(data.data.size()));
    if (s != LinkStatus::Ok) {
      fail("receiving the backup", s);
      return false;
    }
    part = std::move(data.data);
  }
  storeBackup(backup);
  return true;
}

void Calculator::storeVariable(const CalcVariable& variable) {
  {
    std::lock_guard guard(mutex);
    bool replaced = false;
    for (CalcVariable& v : vars)
      if (SameVariable(v, variable)) {
        v = variable;
        replaced = true;
      }
    if (!replaced) vars.push_back(variable);
    heldBackup.reset();  // the memory changed: its backup is made from the variables again
  }
  std::string note;
  if (!settings.storeDir.empty()) {
    std::string why;
    std::string path = settings.storeDir + "/" + StoreFileName(variable);
    note = WriteVariableFile(path, variable, &why) ? ", saved as " + path : ", not saved: " + why;
  }
  event(CalcEvent::Kind::Received, Describe(variable) + note);
}

void Calculator::storeBackup(const CalcBackup& backup) {
  {
    std::lock_guard guard(mutex);
    heldBackup = backup;
  }
  std::string note;
  if (!settings.storeDir.empty()) {
    std::string why;
    std::string path = settings.storeDir + "/backup.85b";
    note = WriteBackupFile(path, backup, &why) ? ", saved as " + path : ", not saved: " + why;
  }
  event(CalcEvent::Kind::Received, "memory backup" + note);
}

// ---- the user's SEND

bool Calculator::runJob(const SendJob& job) {
  if (job.heldBackup) {
    std::optional<CalcBackup> now = backup();
    if (now) return sendBackup(*now);
    event(CalcEvent::Kind::Failed, "memory backup: the variables don't fit a backup");
    return true;
  }
  if (job.backup) return sendBackup(*job.backup);
  if (job.variables.empty()) return true;
  return sendVariables(job.variables, job.label);
}

bool Calculator::failAnswered(const std::string& what, LinkStatus status) {
  fail(what, status);
  return true;
}

bool Calculator::sendVariables(const std::vector<CalcVariable>& variables, const std::string& label) {
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const CalcVariable& v = variables[i];
    const bool first = i == 0;
    bool collided = false, unanswered = false;
    CalcPacket header = WithData(settings.machineId, CalcCommand::Var, v.header);
    LinkStatus s = sendAndAwaitAck(header, first, &collided, &unanswered);
    if (collided) {
      // The PC began a packet while we offered ours: it wins, and its first
      // bit is still waiting for an answer.
      event(CalcEvent::Kind::Note, "the PC is sending too: receiving instead");
      serveIncoming(false);
      return false;
    }
    if (unanswered) {
      giveUpOffer(label);
      return false;
    }
    if (s != LinkStatus::Ok) return failAnswered("sending " + Describe(v), s);

    CalcPacket decision;
    s = link.receivePacket(decision);
    if (s == LinkStatus::Ok) s = expect(decision, {CalcCommand::Cts, CalcCommand::Skip});
    if (s != LinkStatus::Ok) return failAnswered("waiting for the PC's decision on " + Describe(v), s);
    if (decision.commandId == CalcCommand::Skip) {
      const std::uint8_t code = decision.data.empty() ? 0 : decision.data[0];
      s = sendReply(CalcCommand::Ack, 0);
      if (s != LinkStatus::Ok) return failAnswered("acknowledging a refusal", s);
      event(CalcEvent::Kind::Refused, Describe(v) + ": the PC refused it (code " + std::to_string(code) + ")");
      if (code == RefuseCode::Exit || code == RefuseCode::OutOfMemory) return true;
      continue;
    }
    s = sendReply(CalcCommand::Ack, 0);
    if (s == LinkStatus::Ok)
      s = sendAndAwaitAck(WithData(settings.machineId, CalcCommand::Data, v.data), false);
    if (s != LinkStatus::Ok) return failAnswered("sending the data of " + Describe(v), s);
    event(CalcEvent::Kind::Sent, Describe(v));
  }
  LinkStatus s = sendReply(CalcCommand::Eot, 0);
  CalcPacket ack;
  if (s == LinkStatus::Ok) s = link.receivePacket(ack);
  if (s == LinkStatus::Ok) s = expect(ack, {CalcCommand::Ack});
  if (s != LinkStatus::Ok) return failAnswered("ending the transfer", s);
  return true;
}

bool Calculator::sendBackup(const CalcBackup& backup) {
  bool collided = false, unanswered = false;
  CalcPacket header = WithData(settings.machineId, CalcCommand::Var, backup.header);
  LinkStatus s = sendAndAwaitAck(header, true, &collided, &unanswered);
  if (collided) {
    event(CalcEvent::Kind::Note, "the PC is sending too: receiving instead");
    serveIncoming(false);
    return false;
  }
  if (unanswered) {
    giveUpOffer("a memory backup");
    return false;
  }
  if (s != LinkStatus::Ok) return failAnswered("sending the backup header", s);
  CalcPacket decision;
  s = link.receivePacket(decision);
  if (s == LinkStatus::Ok) s = expect(decision, {CalcCommand::Cts, CalcCommand::Skip});
  if (s != LinkStatus::Ok) return failAnswered("waiting for the PC's decision on the backup", s);
  if (decision.commandId == CalcCommand::Skip) {
    s = sendReply(CalcCommand::Ack, 0);
    if (s != LinkStatus::Ok) return failAnswered("acknowledging a refusal", s);
    event(CalcEvent::Kind::Refused, "memory backup: the PC refused it");
    return true;
  }
  s = sendReply(CalcCommand::Ack, 0);
  for (const CalcBytes& part : backup.parts) {
    if (s != LinkStatus::Ok) break;
    s = sendAndAwaitAck(WithData(settings.machineId, CalcCommand::Data, part), false);
  }
  if (s != LinkStatus::Ok) return failAnswered("sending the backup", s);
  event(CalcEvent::Kind::Sent, "memory backup");
  return true;
}
