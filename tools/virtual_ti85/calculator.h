// The virtual TI-85: its memory of variables, its screen, and what its user
// does, run as one sequential program on its own thread over a CalcLines
// front. While idle it listens: a screen request is answered at once, a
// variable header starts a receive while it is in LINK RECV (as it starts,
// and until it refuses a variable with EXIT). The user's "SEND"
// (asked for by a command, or every few seconds on its own) offers the next
// job; a PC that starts talking at the same moment wins, and the calculator
// takes its bit as receiver.
//
// Every public call except the observers may come from any thread: it is
// queued and done by the calculator's thread at its next wait.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_ti85/calc_lines.h"
#include "tools/virtual_ti85/calc_link.h"
#include "tools/virtual_ti85/calc_packet.h"
#include "tools/virtual_ti85/calc_vars.h"
#include "tools/virtual_ti85/faulty_cable.h"
#include "tools/virtual_ti85/screen.h"

enum class ConflictRule { Overwrite, Skip, Exit };

// What the calculator does after answering a spoilt packet with 0x5A: take
// the packet sent again, or give the transfer up with a transmission error.
enum class ChecksumRule { Resend, Abort };

struct CalcSettings {
  std::uint8_t machineId = 0x85;
  LinkTiming timing;
  std::uint64_t offerEveryUs = 0;   // the user presses SEND this often; 0 never
  std::uint64_t decideDelayUs = 0;  // the user thinks this long before CTS or a refusal
  std::size_t memoryBytes = 28'000; // room for variables
  ConflictRule onConflict = ConflictRule::Overwrite;
  ChecksumRule onBadChecksum = ChecksumRule::Resend;
  bool receiving = true;            // in RECV: variable headers are answered
  std::string storeDir;             // received variables are written here; empty: not
};

// What the calculator did, for tests and the log.
struct CalcEvent {
  enum class Kind { Sent, Received, Refused, ScreenSent, Failed, Note } kind;
  std::string text;
};

class Calculator {
 public:
  Calculator(CalcLines& io, CalcSettings settings, ScreenBitmap screen);

  // The calculator's program; returns when the front stops.
  void run();

  // Memory and jobs. `memory` are the variables the calculator holds; its
  // backup is made from them, unless a backup was received (or set) since
  // they last changed, which then goes out as it came. The cycle is what
  // the user sends, one job per press of SEND.
  void setMemory(std::vector<CalcVariable> variables);
  void setBackup(CalcBackup backup);
  void setSendCycle(std::vector<SendJob> jobs);

  // The user's actions.
  void pressSend();             // the next job of the cycle
  void pressSend(SendJob job);  // this job
  void powerOff();
  void powerOn();
  // Switched on and left so, answering every pull of the PC with the error
  // signal and doing nothing else (no transfers, no offers) until this is
  // turned off or the calculator is switched off.
  void answerLines(bool on);

  // Decisions on variables the PC sends.
  void refuseNext(std::uint8_t code, unsigned count = 1);
  void clearRefusals();
  void setConflictRule(ConflictRule rule);
  void setMemoryBytes(std::size_t bytes);
  void setDecideDelay(std::uint64_t us);
  void setReceiving(bool on);

  // Faults.
  void badChecksumNext(unsigned count = 1);  // on the calculator's next data packets
  void resendNext(unsigned count = 1);       // answer the PC's next packets with 0x5A
  void setOnBadChecksum(ChecksumRule rule);
  void setMachineId(std::uint8_t id);
  void stallAfterBits(std::uint64_t bits);
  void resume();                             // leave a stall, abandoning the transfer
  void setOfferEvery(std::uint64_t us);
  // One screen for every dump; ends a cycle of screens.
  void setScreen(ScreenBitmap screen);
  // Screens shown in turn: the next one after each dump sent, or with
  // everyUs each for that long, round and round.
  void setScreenCycle(std::vector<ScreenBitmap> screens, std::uint64_t everyUs = 0);
  // Deaf to the link for this long from now, as while it runs a program:
  // a request the PC makes meanwhile goes unanswered. 0 ends it.
  void setBusy(std::uint64_t us);
  void setStoreDir(std::string dir);
  void setTiming(LinkTiming timing);
  void setTimeout(std::uint64_t us);
  // The cable holds these lines (CalcLine bits) low; 0 mends it.
  void holdLinesLow(std::uint8_t lines);

  // Any change the calculator's thread should make, queued like the above.
  void post(std::function<void()> action);

  // Observers, safe from any thread.
  std::vector<CalcVariable> memory() const;
  std::optional<CalcBackup> backup() const;
  std::vector<CalcEvent> events() const;
  std::string status() const;
  Trace trace;

  // Called for every event as it happens (the program's log), on the
  // calculator's thread.
  std::function<void(const CalcEvent&)> onEvent;

 private:
  // All below run on the calculator's thread.
  bool takeCommands();
  void event(CalcEvent::Kind kind, std::string text);
  void fail(const std::string& what, LinkStatus status);
  LinkStatus expect(const CalcPacket& packet, std::initializer_list<std::uint8_t> commands);
  void leaveRecv();

  void serveIncoming(bool untimed);
  LinkStatus receiveFromPc(CalcPacket& packet, bool untimed, bool idle = false);
  LinkStatus sendReply(std::uint8_t command, std::uint16_t length);
  LinkStatus awaitRefusalAck();
  LinkStatus awaitAck(const CalcPacket& sent);
  LinkStatus sendAndAwaitAck(const CalcPacket& packet, bool offer, bool* collided = nullptr,
                             bool* unanswered = nullptr);
  void sendScreen();
  void receiveSession(CalcPacket header);
  bool receiveBackup(const CalcPacket& header);
  std::optional<std::uint8_t> decide(const CalcVariable& incoming, std::string* why);
  void storeVariable(const CalcVariable& variable);
  void storeBackup(const CalcBackup& backup);
  // The user's SEND; false when the PC never took its first bit.
  bool runJob(const SendJob& job);
  bool sendVariables(const std::vector<CalcVariable>& variables, const std::string& label);
  bool sendBackup(const CalcBackup& backup);
  bool failAnswered(const std::string& what, LinkStatus status);
  void giveUpOffer(const std::string& what);
  void scheduleOffer();
  bool answerPulledLine();

  FaultyCable cable;  // between the front and everything below
  CalcLines& io;
  CalcLink link;
  CalcSettings settings;

  mutable std::mutex mutex;  // guards the members below this line
  std::deque<std::function<void()>> commands;
  std::vector<CalcVariable> vars;
  std::optional<CalcBackup> heldBackup;
  std::vector<CalcEvent> log;
  std::vector<SendJob> cycle;
  std::size_t cycleNext = 0;
  ScreenBitmap screen{};
  std::vector<ScreenBitmap> screenCycle;
  std::uint64_t screenEveryUs = 0;
  std::uint64_t screenCycleStartUs = 0;
  std::size_t screenNext = 0;
  bool off = false;
  bool answering = false;

  // The calculator's thread only.
  std::deque<SendJob> pendingJobs;
  std::deque<std::uint8_t> refusals;
  unsigned badChecksums = 0;
  unsigned resends = 0;
  bool abandon = false;
  std::string wrongReply;  // what the last WrongReply was, for the log
  std::optional<std::uint64_t> nextOfferUs;
  std::optional<std::uint64_t> busyUntilUs;
};
