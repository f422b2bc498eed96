#include "platform/virtual_link.h"

#include "platform/exit_cleanup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto RetryInterval = std::chrono::milliseconds(100);
// A far end that stops reading: give up on it rather than hang the PC.
constexpr int SendStallMs = 1000;
// How long a new connection waits for the far end's first byte, which tells
// a far end that took it from one that turns it away.
constexpr auto GreetingWait = std::chrono::milliseconds(1000);

constexpr std::uint8_t LevelBit = 0x01;
constexpr std::uint8_t LineBBit = 0x02;
constexpr std::uint8_t LineABit = 0x04;

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return std::uint16_t(value);
}

bool FitsSocketPath(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) &&
         path.find('\0') == std::string::npos;
}

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// True when something listens on the Unix socket at this path (a full
// backlog counts: its owner is alive).
bool SocketAnswers(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address = UnixAddress(path);
  bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                 errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return answers;
}

// "Cannot listen on WHERE: reason." and what to do about it.
std::string ListenFailure(const std::string& what, int error, bool tcp) {
  std::string message = what + ": " + std::strerror(error) + ".";
  const char* other = tcp ? "port" : "path";
  switch (error) {
    case EADDRINUSE:
      return message + " Another program listens there: stop it, or choose another " + other + ".";
    case EEXIST: return message + " A file of that name is in the way: remove it, or choose another path.";
    case ENOENT: return message + " Make the folder first, or choose another path.";
    case EACCES:
    case EPERM: return message + (tcp ? " Choose a port above 1023." : " Choose a folder you can write to.");
    default: return message + " Choose another " + other + ".";
  }
}

// The other end's drive after one received byte.
std::uint8_t Apply(std::uint8_t drive, std::uint8_t byte) {
  bool released = byte & LevelBit;
  if (byte & LineABit) drive = released ? (drive | LinkLine::A) : (drive & ~LinkLine::A);
  if (byte & LineBBit) drive = released ? (drive | LinkLine::B) : (drive & ~LinkLine::B);
  return std::uint8_t(drive & LinkLine::Both);
}
}  // namespace

int ListenUnixSocket(const std::string& path, int backlog, UnixSocketFile* made, std::string* why) {
  const std::string what = "Cannot listen on " + path;
  if (!FitsSocketPath(path)) {
    *why = what + ": the path is too long. Choose a shorter path.";
    return -1;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    // A socket file left by an earlier run is stale; one that still answers
    // belongs to a running end, and any other file is not ours to remove.
    if (!S_ISSOCK(info.st_mode) || SocketAnswers(path)) {
      *why = ListenFailure(what, S_ISSOCK(info.st_mode) ? EADDRINUSE : EEXIST, false);
      return -1;
    }
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = ListenFailure(what, errno, false);
    return -1;
  }
  sockaddr_un address = UnixAddress(path);
  // Known to the signal handlers before the file exists, so that a signal
  // right after bind() cannot leave it behind.
  RemoveFileOnSignalExit(path);
  // Made 0600 before listen(), so nobody else can connect in between.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &info) != 0 || ::listen(fd, backlog) != 0) {
    int error = errno;
    ForgetFileOnSignalExit(path);
    ::close(fd);
    *why = ListenFailure(what, error, false);
    return -1;
  }
  *made = {info.st_dev, info.st_ino};
  why->clear();
  return fd;
}

void RemoveUnixSocketFile(const std::string& path, const UnixSocketFile& made) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && info.st_dev == made.dev && info.st_ino == made.ino)
    ::unlink(path.c_str());
  ForgetFileOnSignalExit(path);
}

VirtualLinkAddress VirtualLinkAddress::UnixConnect(std::string path) {
  return {Transport::UnixConnect, std::move(path), {}, 0};
}
VirtualLinkAddress VirtualLinkAddress::UnixListen(std::string path) {
  return {Transport::UnixListen, std::move(path), {}, 0};
}
VirtualLinkAddress VirtualLinkAddress::TcpConnect(std::string host, std::uint16_t port) {
  return {Transport::TcpConnect, {}, std::move(host), port};
}
VirtualLinkAddress VirtualLinkAddress::TcpListen(std::uint16_t port) {
  return {Transport::TcpListen, {}, {}, port};
}

std::string VirtualLinkAddress::device() const {
  switch (transport) {
    case Transport::UnixConnect: return "virtual:" + path;
    case Transport::UnixListen: return "virtual-listen:" + path;
    case Transport::TcpConnect: return "tcp:" + host + ":" + std::to_string(port);
    case Transport::TcpListen: return "tcp-listen:" + std::to_string(port);
  }
  return {};
}

bool IsVirtualLinkDevice(std::string_view device) {
  return device.starts_with("virtual:") || device.starts_with("virtual-listen:") ||
         device.starts_with("tcp:") || device.starts_with("tcp-listen:");
}

std::optional<VirtualLinkAddress> ParseVirtualLinkDevice(std::string_view device) {
  auto unixPath = [](std::string_view rest) -> std::optional<std::string> {
    std::string path(rest);
    if (!FitsSocketPath(path)) return std::nullopt;
    return path;
  };
  if (device.starts_with("virtual:")) {
    if (auto path = unixPath(device.substr(8))) return VirtualLinkAddress::UnixConnect(*path);
    return std::nullopt;
  }
  if (device.starts_with("virtual-listen:")) {
    if (auto path = unixPath(device.substr(15))) return VirtualLinkAddress::UnixListen(*path);
    return std::nullopt;
  }
  if (device.starts_with("tcp-listen:")) {
    if (auto port = ParsePort(device.substr(11))) return VirtualLinkAddress::TcpListen(*port);
    return std::nullopt;
  }
  if (device.starts_with("tcp:")) {
    std::string_view rest = device.substr(4);
    std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    auto port = ParsePort(rest.substr(colon + 1));
    if (host.empty() || !port) return std::nullopt;
    return VirtualLinkAddress::TcpConnect(std::string(host), *port);
  }
  return std::nullopt;
}

VirtualLink::VirtualLink(VirtualLinkAddress address) : where(std::move(address)) {}

VirtualLink::~VirtualLink() {
  if (sock >= 0) ::close(sock);
  if (listener >= 0) {
    ::close(listener);
    if (where.transport == VirtualLinkAddress::Transport::UnixListen) RemoveUnixSocketFile(where.path, socketFile);
  }
}

std::string VirtualLink::start() {
  if (!where.listens()) {
    tryConnect();
    return {};
  }
  if (listener >= 0) return {};
  if (where.transport == VirtualLinkAddress::Transport::UnixListen) {
    std::string why;
    listener = ListenUnixSocket(where.path, 1, &socketFile, &why);
    return why;
  }
  std::string what = "Cannot listen on 127.0.0.1:" + std::to_string(where.port);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return ListenFailure(what, errno, true);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(where.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0) {
    int error = errno;
    ::close(fd);
    return ListenFailure(what, error, true);
  }
  listener = fd;
  return {};
}

void VirtualLink::drive(std::uint8_t lines) {
  lines &= LinkLine::Both;
  std::uint8_t changed = own ^ lines;
  own = lines;
  if (!connected() || !changed) return;
  std::uint8_t bytes[2];
  std::size_t count = 0;
  if (changed & LinkLine::A) bytes[count++] = LineABit | ((lines & LinkLine::A) ? LevelBit : 0);
  if (changed & LinkLine::B) bytes[count++] = LineBBit | ((lines & LinkLine::B) ? LevelBit : 0);
  sendBytes(bytes, count);
}

Clock::time_point VirtualLink::nextAttemptDue() const {
  return attempted ? lastAttempt + RetryInterval : Clock::time_point{};
}

void VirtualLink::tryConnect() {
  if (sock >= 0 || Clock::now() < nextAttemptDue()) return;
  attemptConnect();
}

void VirtualLink::attemptConnect() {
  attempted = true;
  lastAttempt = Clock::now();
  lastError.clear();
  if (where.transport == VirtualLinkAddress::Transport::UnixConnect) {
    if (!FitsSocketPath(where.path)) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError = std::strerror(errno);
      return;
    }
    sockaddr_un address = UnixAddress(where.path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      lastError = std::strerror(errno);
      ::close(fd);
      return;
    }
    sock = fd;
    connectionMade();
    return;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int error = ::getaddrinfo(where.host.c_str(), std::to_string(where.port).c_str(), &hints, &found); error != 0) {
    lastError = ::gai_strerror(error);
    return;
  }
  // A name with several addresses ("localhost": ::1 and 127.0.0.1) is tried
  // one address per attempt, in turn.
  unsigned count = 0;
  for (addrinfo* a = found; a; a = a->ai_next) ++count;
  addrinfo* chosen = found;
  for (unsigned skip = addressTurn++ % count; skip > 0; --skip) chosen = chosen->ai_next;
  int fd = ::socket(chosen->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int result = fd < 0 ? -1 : ::connect(fd, chosen->ai_addr, chosen->ai_addrlen);
  int error = errno;
  ::freeaddrinfo(found);
  if (fd < 0) {
    lastError = std::strerror(error);
    return;
  }
  if (result == 0) {
    sock = fd;
    connectionMade();
  } else if (error == EINPROGRESS) {
    sock = fd;
    connecting = true;
  } else {
    lastError = std::strerror(error);
    ::close(fd);
  }
}

void VirtualLink::finishConnect() {
  pollfd entry{sock, POLLOUT, 0};
  if (::poll(&entry, 1, 0) <= 0) return;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    lastError = std::strerror(error != 0 ? error : errno);
    ::close(sock);
    sock = -1;
    connecting = false;
    return;
  }
  connecting = false;
  connectionMade();
}

void VirtualLink::tryAccept() {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  sock = fd;
  connectionMade();
}

void VirtualLink::connectionMade() {
  if (where.transport == VirtualLinkAddress::Transport::TcpConnect ||
      where.transport == VirtualLinkAddress::Transport::TcpListen) {
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  ++connectionCount;
  heardFromPeer = false;
  greetingAwaited = false;
  // Others that knocked meanwhile are turned away from the first look on.
  nextRefusal = {};
  peer = LinkLine::Both;
  pending.clear();
  peerGone = false;
  // The new far end learns this end's whole drive at once.
  if (own == LinkLine::Both) {
    std::uint8_t idle = LineABit | LineBBit | LevelBit;
    sendBytes(&idle, 1);
  } else {
    std::uint8_t bytes[2] = {std::uint8_t(LineABit | ((own & LinkLine::A) ? LevelBit : 0)),
                             std::uint8_t(LineBBit | ((own & LinkLine::B) ? LevelBit : 0))};
    sendBytes(bytes, 2);
  }
}

void VirtualLink::dropConnection() {
  if (sock >= 0) ::close(sock);
  sock = -1;
  connecting = false;
  peerGone = true;
  // A connecting end tries again no sooner than the retry interval.
  attempted = true;
  lastAttempt = Clock::now();
}

void VirtualLink::sendBytes(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0 && sock >= 0) {
    ssize_t sent = ::send(sock, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      count -= std::size_t(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{sock, POLLOUT, 0};
      if (::poll(&entry, 1, SendStallMs) > 0) continue;
    }
    dropConnection();
  }
}

void VirtualLink::receive() {
  std::uint8_t buffer[512];
  ssize_t got = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got > 0) {
    heardFromPeer = true;
    pending.insert(pending.end(), buffer, buffer + got);
  } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    dropConnection();
  }
}

void VirtualLink::refuseOthers() {
  auto now = Clock::now();
  if (now < nextRefusal) return;
  nextRefusal = now + RetryInterval;
  // A far end that hung up and at once connected again is knocking: once
  // its hang-up is taken in, it is accepted, so it must not be turned away.
  pollfd ours{sock, POLLRDHUP, 0};
  if (::poll(&ours, 1, 0) > 0 && (ours.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
  for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ::close(fd);
    ++refusalCount;
  }
}

bool VirtualLink::pump() {
  // One far end at a time: others are turned away and retry later.
  if (connected() && listener >= 0) refuseOthers();
  // A new connection waits until everything from the last one is applied.
  if (!connected() && pending.empty() && !peerGone) {
    if (where.listens()) {
      if (listener >= 0) tryAccept();
    } else if (connecting) {
      finishConnect();
    } else {
      tryConnect();
    }
  }
  if (pending.empty() && connected()) receive();
  while (!pending.empty()) {
    std::uint8_t next = Apply(peer, pending.front());
    pending.pop_front();
    if (next != peer) {
      peer = next;
      return true;
    }
  }
  if (peerGone) {
    peerGone = false;
    if (peer != LinkLine::Both) {
      peer = LinkLine::Both;
      return true;
    }
  }
  return false;
}

int VirtualLink::pollFd() const {
  if (connected()) return sock;
  if (where.listens()) return listener;
  return -1;
}

void VirtualLink::waitActivity(std::chrono::microseconds timeout) {
  if (!pending.empty() || peerGone) return;
  pollfd entry{-1, POLLIN, 0};
  if (connecting) {
    entry = {sock, POLLOUT, 0};
  } else if (int fd = pollFd(); fd >= 0) {
    entry.fd = fd;
  } else {
    // Between connect attempts: sleep until the next one is due (a listening
    // end that is not listening has nothing to wait for).
    auto due = where.listens() ? Clock::duration(RetryInterval) : nextAttemptDue() - Clock::now();
    if (due <= Clock::duration::zero()) return;
    auto nap = std::chrono::duration_cast<std::chrono::microseconds>(due);
    if (timeout.count() >= 0 && timeout < nap) nap = timeout;
    std::this_thread::sleep_for(nap);
    return;
  }
  timespec limit{};
  timespec* limitPointer = nullptr;
  if (timeout.count() >= 0) {
    limit.tv_sec = timeout.count() / 1000000;
    limit.tv_nsec = (timeout.count() % 1000000) * 1000;
    limitPointer = &limit;
  }
  ::ppoll(&entry, 1, limitPointer, nullptr);
}

namespace {
// Remaining time of a wait with an optional limit; negative for none.
std::chrono::microseconds Remaining(int timeoutMs, Clock::time_point deadline) {
  if (timeoutMs < 0) return std::chrono::microseconds(-1);
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  return left.count() < 0 ? std::chrono::microseconds(0) : left;
}
}  // namespace

bool VirtualLink::waitChange(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (pump()) return true;
    auto left = Remaining(timeoutMs, deadline);
    if (left.count() == 0) return false;
    waitActivity(left);
  }
}

std::string VirtualLink::connectNow(int limitMs, bool* turnedAway) {
  *turnedAway = false;
  if (where.listens()) return {};
  // A connection whose far end went away meanwhile (a calculator quit and
  // started again) is of no use: a new one is made.
  if (connected()) {
    pollfd entry{sock, POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))) dropConnection();
  }
  const bool fresh = !connected();
  if (fresh) {
    // What the last connection left to apply is of no use now, and nobody
    // drives the far end's lines until the new one is made.
    pending.clear();
    peerGone = false;
    peer = LinkLine::Both;
    if (!connecting) {
      attempted = true;
      lastAttempt = Clock::now();
      attemptConnect();
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (connecting) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{sock, POLLOUT, 0};
      if (left <= 0 || ::poll(&entry, 1, int(left)) <= 0)
        return "no answer within " + std::to_string(limitMs / 1000) + " s";
      finishConnect();
    }
    if (sock < 0) return lastError.empty() ? "cannot connect" : lastError;
  }
  // A far end sends its drive as soon as it takes a connection; one that
  // has a PC already closes it instead, within its 100 ms turn. Looked for
  // once per connection: a far end that sends nothing is waited for no more.
  if (heardFromPeer || greetingAwaited) return {};
  greetingAwaited = true;
  const unsigned made = connectionCount;
  const auto greeted = Clock::now() + GreetingWait;
  while (pending.empty() && connected() && connectionCount == made) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(greeted - Clock::now()).count();
    pollfd entry{sock, POLLIN, 0};
    if (left <= 0 || ::poll(&entry, 1, int(left)) <= 0) return {};  // quiet, but there
    receive();
  }
  if (!connected()) {
    peerGone = false;
    peer = LinkLine::Both;
    *turnedAway = true;
    return "the connection was closed at once";
  }
  return {};
}

bool VirtualLink::waitConnected(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (connected()) return true;
    pump();
    if (connected()) return true;
    auto left = Remaining(timeoutMs, deadline);
    if (left.count() == 0) return false;
    waitActivity(left);
  }
}
