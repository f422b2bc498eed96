// The GrayLink front: the calculator behind TI's gray serial cable. The
// PC's end is a pseudo-terminal whose bytes are link bytes; in between sits
// a model of the cable's controller, which runs the two-line handshake with
// the calculator for every byte the PC writes and writes back every byte the
// calculator sends. Real time, like the socket front, with the cable's
// 9600-baud serial side: about a millisecond per byte each way, and a
// 16-byte queue each way. The queue towards the PC holds the calculator
// back when full; the one towards the calculator holds the PC back (its
// tty stops taking bytes) while it is full or the cable is in error, so a
// calculator that is off or hung takes nothing more from the PC.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "tools/virtual_ti85/calc_lines.h"

class GrayLinkLines : public CalcLines {
 public:
  // `cableTimeoutUs`: how long the cable waits for the calculator in the
  // middle of a byte before it gives up (shorter in tests).
  explicit GrayLinkLines(std::uint64_t cableTimeoutUs = CableTimeoutUs) : cableTimeoutUs(cableTimeoutUs) {}
  ~GrayLinkLines() override;

  // Opens the pseudo-terminal (raw, so nothing is echoed) and writes the
  // noise of a cable powering up; why not, empty on success.
  std::string start();
  // The tty the PC opens: graylink:<this path>.
  const std::string& ttyPath() const { return slavePath; }
  // From any thread: every wait returns Stopped from now on.
  void stop();

  void drive(std::uint8_t lines) override;
  std::uint8_t lines() override;
  WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) override;
  std::uint64_t nowUs() override;
  void pause(std::uint64_t us) override;
  void wake() override;
  void clearWake() override;

  // How long the cable waits for the calculator in the middle of a byte
  // (for its answer to a bit, or for its next bit) before it gives up the
  // byte and everything queued behind it. It passes on only whole bytes.
  static constexpr std::uint64_t CableTimeoutUs = 2'000'000;
  // One byte at 9600 baud, 8N1 (10 bits), and the controller's queue.
  static constexpr std::uint64_t ByteUs = 1042;
  static constexpr std::uint64_t QueueBytes = 16;

 private:
  enum class Phase {
    Ready,     // no bit under way
    Held,      // the calculator starts a bit; no answer until the queue has room
    Answered,  // the calculator sends a bit; the cable holds the answer line
    Pulled,    // the cable sends a bit; its line is low until the answer
    Released,  // the cable released; the calculator's answer still low
    Resync,    // after an error: no bytes taken until the calculator releases its lines
  };
  void startBit();
  void answerBit();
  bool queueFull(std::uint64_t now) const { return toPcEndUs > now + (QueueBytes - 1) * ByteUs; }
  void giveUp();
  void readPc(std::uint64_t timeoutUs);
  void takeStatus();
  void pcFlushed(std::uint8_t status);
  bool takesBytes() const { return phase != Phase::Resync && toCalc.size() < QueueBytes; }
  void holdPcBack();

  std::uint64_t cableTimeoutUs;
  int master = -1;
  int heldSlave = -1;  // keeps the tty alive between the PC's opens
  int wakeFd = -1;
  std::string slavePath;
  std::atomic<bool> stopping{false};
  std::atomic<bool> woken{false};

  std::uint8_t calcDrive = CalcLine::Idle;
  std::uint8_t cableDrive = CalcLine::Idle;
  Phase phase = Phase::Ready;
  std::uint64_t phaseSinceUs = 0;
  std::deque<std::uint8_t> toCalc;  // from the PC, first the byte under way
  std::uint64_t fromPcEndUs = 0;    // when the last byte from the PC has arrived
  std::deque<std::uint64_t> arrivals;  // when each byte of toCalc has arrived
  std::uint64_t toPcEndUs = 0;      // when the queue towards the PC is sent
  bool pcHeldBack = false;          // the PC's tty output is stopped
  unsigned txBit = 0;
  std::uint8_t rxValue = 0;
  unsigned rxBit = 0;
  bool rxOne = false;
};
