// Helpers for the host machine tests: a temporary directory that cleans up
// after itself, a bounded wait on a condition, a free loopback TCP port, a
// far end of the virtual link in its own thread.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/virtual_link.h"

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-machine-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }

  // Writes a file (making its folders) under the directory.
  void write(const std::string& name, const std::string& text = "") const {
    std::filesystem::path file = path + "/" + name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  std::string path;
};

// Calls `condition` until it holds or a generous limit passes; never sleeps.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition())
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

// A loopback port that was free a moment ago.
inline std::uint16_t FreeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A far end running in its own thread: drives what the test asks and
// records what it sees of the PC.
class FarEndThread {
 public:
  explicit FarEndThread(VirtualLinkAddress address) : link(std::move(address)) {
    error = link.start();
    worker = std::thread([this] { run(); });
  }
  ~FarEndThread() {
    stop = true;
    worker.join();
  }
  void drive(std::uint8_t lines) { wanted = lines; }
  std::uint8_t pcDrive() const { return seen; }
  bool connected() const { return isConnected; }

  std::string error;

 private:
  void run() {
    while (!stop) {
      if (link.ownDrive() != wanted) link.drive(wanted);
      link.waitChange(1);
      seen = link.peerDrive();
      isConnected = link.connected();
    }
  }

  VirtualLink link;
  std::atomic<bool> stop{false};
  std::atomic<std::uint8_t> wanted{LinkLine::Both};
  std::atomic<std::uint8_t> seen{LinkLine::Both};
  std::atomic<bool> isConnected{false};
  std::thread worker;
};
