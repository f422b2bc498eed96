// The virtual link cable: the two open-collector lines of a TI link cable
// carried over a Unix-domain or TCP stream socket, one byte per change of a
// sender's own drive. The same endpoint serves the PC end (a port device of
// the host machine) and a far end (the virtual calculator, a test harness).
//
// Wire bytes: bit 0 the level (1 released, 0 pulled low), bit 1 applies it to
// line B (tip), bit 2 to line A (ring); other bits are ignored.
//
// Single-threaded: one endpoint is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/link_lines.h"

// The identity of a socket file, so that only the file one made is removed.
struct UnixSocketFile {
  dev_t dev = 0;
  ino_t ino = 0;
};

// A listening Unix stream socket at path (non-blocking, close-on-exec), made
// 0600 before anyone can connect. A socket file left by an end that is gone
// is replaced; one that still answers belongs to a running end, and any
// other file is not ours: both are refused. Gives the descriptor and the
// file made, or -1 and "Cannot listen on PATH: reason" in *why. The file is
// removed if a signal ends the program.
int ListenUnixSocket(const std::string& path, int backlog, UnixSocketFile* made, std::string* why);
// Removes the socket file at path if it is still the one made.
void RemoveUnixSocketFile(const std::string& path, const UnixSocketFile& made);

// Where an endpoint meets the other one.
struct VirtualLinkAddress {
  enum class Transport { UnixConnect, UnixListen, TcpConnect, TcpListen };
  Transport transport = Transport::UnixConnect;
  std::string path;        // Unix transports
  std::string host;        // TcpConnect
  std::uint16_t port = 0;  // TCP transports (TcpListen binds 127.0.0.1 only)

  static VirtualLinkAddress UnixConnect(std::string path);
  static VirtualLinkAddress UnixListen(std::string path);
  static VirtualLinkAddress TcpConnect(std::string host, std::uint16_t port);
  static VirtualLinkAddress TcpListen(std::uint16_t port);

  bool listens() const {
    return transport == Transport::UnixListen || transport == Transport::TcpListen;
  }
  // The DEVICE text of this address ("virtual:/tmp/ti85.sock", "tcp-listen:8585").
  std::string device() const;
};

// True when the DEVICE text names a virtual link transport (by its prefix,
// whether or not the rest is well formed).
bool IsVirtualLinkDevice(std::string_view device);

// Parses "virtual:PATH", "virtual-listen:PATH", "tcp:HOST:PORT" or
// "tcp-listen:PORT"; none when the text is not one of them or is malformed
// (empty path or host, port not a decimal number in 1..65535).
std::optional<VirtualLinkAddress> ParseVirtualLinkDevice(std::string_view device);

class VirtualLink {
 public:
  explicit VirtualLink(VirtualLinkAddress address);
  // Closes the connection; a listening Unix end removes its socket file.
  ~VirtualLink();
  VirtualLink(const VirtualLink&) = delete;
  VirtualLink& operator=(const VirtualLink&) = delete;

  const VirtualLinkAddress& address() const { return where; }

  // A listening end binds and listens here (a stale Unix socket file is
  // removed first, the new one is made 0600); a connecting end makes its
  // first attempt. Returns why listening failed, empty on success. A
  // connecting end that finds nobody is not a failure: it retries later.
  std::string start();

  // Sets this end's own drive (LinkLine bits). Sends one byte per line that
  // changed, line A's first; nothing when nothing changed.
  void drive(std::uint8_t lines);
  std::uint8_t ownDrive() const { return own; }
  // The other end's drive as last applied; released when no one is connected.
  std::uint8_t peerDrive() const { return peer; }
  // What this end reads on the lines: the wired AND of both drives.
  std::uint8_t lines() const { return own & peer; }

  bool connected() const { return sock >= 0 && !connecting; }
  // How many connections were made so far (a far end sees a new PC this way).
  unsigned connections() const { return connectionCount; }

  // Never waits: connects (at most every 100 ms) or accepts when not
  // connected, takes in whatever the other end sent, and applies at most one
  // received byte that changes a level, so that a line released and at once
  // pulled again is still seen released by one look. A lost connection
  // releases the other end's drive (after the bytes received before it).
  // True when peerDrive() changed.
  bool pump();

  // Waits up to `timeout` (negative: without limit) until pump() may have
  // something to do: a received byte not yet applied, data or a connection on
  // the socket, or a connect attempt falling due. Does not pump.
  void waitActivity(std::chrono::microseconds timeout);

  // Pumps and waits until the other end's drive changes, one byte at a time,
  // or the timeout (ms; negative without limit) ends. True on a change.
  bool waitChange(int timeoutMs);

  // Pumps and waits until a connection is made or the timeout ends.
  bool waitConnected(int timeoutMs);

  // A connecting end, not connected: one attempt now, whatever the retry
  // interval, that waits at most `limitMs` for the far end to be reached,
  // then a moment for it to send its drive or to turn this end away (as one
  // that already has a PC does). Empty when connected (or when this end
  // listens), else why not, with *turnedAway set when the far end was
  // reached and closed the connection at once.
  std::string connectNow(int limitMs, bool* turnedAway);

  // A listening end: how many others it turned away while it had a far end.
  unsigned refusals() const { return refusalCount; }

  // The descriptor that becomes readable when pump() has something to take
  // in (the connection, else the listening socket); -1 when a connecting end
  // is between attempts.
  int pollFd() const;
  // Received bytes not yet applied.
  bool hasPending() const { return !pending.empty(); }

 private:
  void tryConnect();
  void attemptConnect();
  void tryAccept();
  void refuseOthers();
  void finishConnect();
  void connectionMade();
  void dropConnection();
  void receive();
  void sendBytes(const std::uint8_t* bytes, std::size_t count);
  std::chrono::steady_clock::time_point nextAttemptDue() const;

  VirtualLinkAddress where;
  int listener = -1;
  int sock = -1;
  bool connecting = false;  // a non-blocking connect still in progress
  bool peerGone = false;    // the connection ended; release once pending is applied
  std::uint8_t own = LinkLine::Both;
  std::uint8_t peer = LinkLine::Both;
  std::deque<std::uint8_t> pending;
  unsigned connectionCount = 0;
  unsigned refusalCount = 0;
  bool heardFromPeer = false;    // a byte came over this connection
  bool greetingAwaited = false;  // connectNow waited for the first one
  std::chrono::steady_clock::time_point lastAttempt{};
  bool attempted = false;
  unsigned addressTurn = 0;
  std::string lastError;  // why the last connect attempt failed
  std::chrono::steady_clock::time_point nextRefusal{};
  UnixSocketFile socketFile;  // the socket file we made, to remove only ours
};
