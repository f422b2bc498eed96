// A test-only stand-in for the kernel's parallel port (ppdev) and tty
// modem-line interfaces, loaded with LD_PRELOAD, so that the program's real
// device code runs against a virtual TI-85. It fakes exactly the device
// paths named in TESSARO_FAKE_DEVICES and passes every other path to the
// real call, except that it refuses every real serial or parallel device
// (never opened, never touched).
//
// TESSARO_FAKE_DEVICES: entries separated by ';', each PATH=LINK[,OPTION...]
//   PATH  the device path the program opens (/dev/parport* is a parallel
//         port, any other path a tty)
//   LINK  the virtual link DEVICE text of the far end (virtual:SOCKET,
//         tcp:HOST:PORT, ...), or "none" for a cable with nothing attached
//   open-error=ERRNO     the open fails
//   claim-error=ERRNO    PPCLAIM fails (parallel)
//   modem-error=ERRNO    the modem-line ioctls fail (tty)
//   unplug-after=N       after N line changes the adapter is unplugged:
//                        the link end goes away, every call on the open
//                        device fails with unplug-error (default EIO) and
//                        the path no longer opens (ENOENT) until
//                        TESSARO_FAKE_DEVICES changes
//   unplug-error=ERRNO
//   data=N               a parallel port's data register before the open
//                        (default 3: both lines released)
//   log-lines            every change of the PC's drive is logged
// ERRNO is a name: EACCES, EBUSY, EINVAL, EIO, ENODEV, ENOENT, ENOTTY, ENXIO,
// EPERM.
// TESSARO_FAKE_LOG: a file that gets one line per event: "open PATH",
// "lines PATH N" (with log-lines),
// "refuse PATH", "unplug PATH", "unexpected PATH ioctl 0x...", "close PATH
// lines=N claimed=0|1" (parallel) or "close PATH lines=N hupcl=0|1" (tty)
// and the same with "exit" for a device still open when the program ends. lines is the PC's own drive after the
// close (bit 0 line A, bit 1 line B; 3 both released).
//
// A fake parallel port's status register shows line A on bit 5 and line B
// on bit 4 and sets the pins that carry no line (bits 7, 6, 3, 2..0); its
// data register drives the lines from the open on, as the port's pins do,
// and is written only while the port is claimed. A fake tty has DTR and RTS set
// and HUPCL on, as a serial port has after it opens, drops both lines on
// its last close while HUPCL is set, and reads line A on DSR, line B on CTS.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/link_lines.h"
#include "platform/virtual_link.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename F>
F* Real(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}
// The next definitions of the calls faked here, looked up at first use
// (other libraries may open files before this one is initialised).
using OpenCall = int(const char*, int, ...);
using OpenAtCall = int(int, const char*, int, ...);
using CloseCall = int(int);
using IoctlCall = int(int, unsigned long, ...);
using GetAttrCall = int(int, termios*);
using SetAttrCall = int(int, int, const termios*);
using AccessCall = int(const char*, int);
#define REAL_CALL(name, type)                    \
  type* Real_##name() {                          \
    static type* const call = Real<type>(#name); \
    return call;                                 \
  }
REAL_CALL(open, OpenCall)
REAL_CALL(open64, OpenCall)
REAL_CALL(openat, OpenAtCall)
REAL_CALL(openat64, OpenAtCall)
REAL_CALL(close, CloseCall)
REAL_CALL(ioctl, IoctlCall)
REAL_CALL(tcgetattr, GetAttrCall)
REAL_CALL(tcsetattr, SetAttrCall)
REAL_CALL(access, AccessCall)
#undef REAL_CALL

struct Spec {
  std::string path;
  std::string link;
  int openError = 0;
  int claimError = 0;
  int modemError = 0;
  long unplugAfter = -1;
  int unplugError = EIO;
  std::uint8_t data = 3;
  bool logLines = false;
};

int ErrnoNamed(std::string_view name) {
  static const std::pair<const char*, int> names[] = {
      {"EACCES", EACCES}, {"EBUSY", EBUSY}, {"EINVAL", EINVAL}, {"EIO", EIO},     {"ENODEV", ENODEV},
      {"ENOENT", ENOENT}, {"ENOTTY", ENOTTY}, {"ENXIO", ENXIO},  {"EPERM", EPERM},
  };
  for (const auto& [text, value] : names)
    if (name == text) return value;
  return EINVAL;
}

// The entry for this path in TESSARO_FAKE_DEVICES, read anew at every open
// so that a test may change it between opens.
bool FindSpec(const std::string& path, Spec& spec) {
  const char* value = getenv("TESSARO_FAKE_DEVICES");
  if (!value) return false;
  std::string_view all(value);
  while (!all.empty()) {
    std::string_view entry = all.substr(0, all.find(';'));
    all.remove_prefix(std::min(all.size(), entry.size() + 1));
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos || entry.substr(0, equals) != path) continue;
    spec.path = path;
    std::string_view rest = entry.substr(equals + 1);
    spec.link = std::string(rest.substr(0, rest.find(',')));
    while (rest.find(',') != std::string_view::npos) {
      rest.remove_prefix(rest.find(',') + 1);
      std::string_view option = rest.substr(0, rest.find(','));
      std::string_view key = option.substr(0, option.find('='));
      std::string_view arg = option.substr(std::min(option.size(), key.size() + 1));
      if (key == "open-error") spec.openError = ErrnoNamed(arg);
      if (key == "claim-error") spec.claimError = ErrnoNamed(arg);
      if (key == "modem-error") spec.modemError = ErrnoNamed(arg);
      if (key == "unplug-after") spec.unplugAfter = std::strtol(std::string(arg).c_str(), nullptr, 10);
      if (key == "unplug-error") spec.unplugError = ErrnoNamed(arg);
      if (key == "log-lines") spec.logLines = true;
      if (key == "data") spec.data = std::uint8_t(std::strtoul(std::string(arg).c_str(), nullptr, 0));
    }
    return true;
  }
  return false;
}

void Log(const std::string& line) {
  const char* path = getenv("TESSARO_FAKE_LOG");
  if (!path || !*path) return;
  int fd = Real_open()(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  Real_close()(fd);
}

// A real serial or parallel device of this machine, under any name that
// leads to it.
bool RealLinkDevice(const char* path) {
  auto linkName = [](std::string_view name) {
    for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "parport", "lp"})
      if (name.starts_with(prefix)) return true;
    return name == "port";
  };
  std::string_view given(path);
  if (given.starts_with("/dev/") && linkName(given.substr(given.rfind('/') + 1))) return true;
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return false;
  std::string_view real(resolved);
  if (!real.starts_with("/dev/")) return false;
  return linkName(real.substr(real.rfind('/') + 1));
}

// Paths whose adapter was unplugged, with the TESSARO_FAKE_DEVICES they were
// faked under: they no longer open until a test fakes them anew.
std::map<std::string, std::string>& UnpluggedPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}
std::string FakeDevicesValue() {
  const char* value = getenv("TESSARO_FAKE_DEVICES");
  return value ? value : "";
}
bool StillUnplugged(const std::string& path) {
  auto found = UnpluggedPaths().find(path);
  return found != UnpluggedPaths().end() && found->second == FakeDevicesValue();
}

class FakeDevice {
 public:
  explicit FakeDevice(Spec spec) : spec(std::move(spec)) {
    parallel = std::string_view(this->spec.path).substr(this->spec.path.rfind('/') + 1).starts_with("parport");
    data = this->spec.data;
    termios settings{};
    settings.c_cflag = B9600 | CS8 | CREAD | HUPCL | CLOCAL;
    tty = settings;
    if (auto address = ParseVirtualLinkDevice(this->spec.link)) {
      link = std::make_unique<VirtualLink>(std::move(*address));
      link->start();
    }
    drive(parallel ? data & 3 : LinkLine::Both);
  }

  int ioctl(unsigned long request, void* arg) {
    if (unplugged) return Error(spec.unplugError);
    return parallel ? parallelIoctl(request, arg) : ttyIoctl(request, arg);
  }

  int getAttributes(termios* settings) {
    if (unplugged) return Error(spec.unplugError);
    if (parallel) return Error(ENOTTY);
    *settings = tty;
    return 0;
  }
  int setAttributes(const termios* settings) {
    if (unplugged) return Error(spec.unplugError);
    if (parallel) return Error(ENOTTY);
    tty = *settings;
    return 0;
  }

  // The PC's own drive once the device is closed, and the close logged.
  void close(const char* event) {
    if (!parallel && (tty.c_cflag & HUPCL) && !unplugged) drive(0);
    Log(std::string(event) + " " + spec.path + " lines=" + std::to_string(own) +
        (parallel ? std::string(" claimed=") + (claimed ? "1" : "0")
                  : std::string(" hupcl=") + ((tty.c_cflag & HUPCL) ? "1" : "0")));
    link.reset();
  }

 private:
  static int Error(int error) {
    errno = error;
    return -1;
  }

  void drive(std::uint8_t lines) {
    own = lines & LinkLine::Both;
    if (spec.logLines) Log("lines " + spec.path + " " + std::to_string(own));
    if (link) link->drive(own);
  }
  // A change of the PC's drive; the one after the last allowed unplugs.
  int lineChange(std::uint8_t lines) {
    if (spec.unplugAfter >= 0 && changes++ >= spec.unplugAfter) {
      unplugged = true;
      UnpluggedPaths()[spec.path] = FakeDevicesValue();
      link.reset();  // an unplugged cable releases the lines at the far end
      Log("unplug " + spec.path);
      return Error(spec.unplugError);
    }
    drive(lines);
    return 0;
  }
  std::uint8_t lines() {
    if (!link) return own;
    link->pump();
    return link->lines();
  }

  int parallelIoctl(unsigned long request, void* arg) {
    if (request == PPCLAIM) {
      if (spec.claimError) return Error(spec.claimError);
      if (claimed) return Error(EINVAL);
      claimed = true;
      return 0;
    }
    if (request == PPEXCL) return 0;
    if (!claimed) return Error(EINVAL);  // ppdev: claim the port first
    auto* byte = static_cast<unsigned char*>(arg);
    switch (request) {
      case PPRELEASE: claimed = false; return 0;
      case PPWDATA:
        data = *byte;
        return lineChange(data & 3);
      case PPRDATA: *byte = data; return 0;
      case PPRSTATUS: *byte = std::uint8_t(0xCF | StatusOfLines(lines())); return 0;
      case PPRCONTROL: *byte = control; return 0;
      case PPWCONTROL: control = *byte; return 0;
      case PPSETMODE:
      case PPDATADIR:
      case PPNEGOT: return 0;
      case PPGETMODE: *static_cast<int*>(arg) = IEEE1284_MODE_COMPAT; return 0;
    }
    return unexpected(request);
  }

  int ttyIoctl(unsigned long request, void* arg) {
    auto* bits = static_cast<int*>(arg);
    switch (request) {
      case TIOCMGET: {
        if (spec.modemError) return Error(spec.modemError);
        std::uint8_t now = lines();
        *bits = ((own & LinkLine::A) ? TIOCM_DTR : 0) | ((own & LinkLine::B) ? TIOCM_RTS : 0) |
                ((now & LinkLine::A) ? TIOCM_DSR : 0) | ((now & LinkLine::B) ? TIOCM_CTS : 0);
        return 0;
      }
      case TIOCMSET:
      case TIOCMBIS:
      case TIOCMBIC: {
        if (spec.modemError) return Error(spec.modemError);
        int outputs = ((own & LinkLine::A) ? TIOCM_DTR : 0) | ((own & LinkLine::B) ? TIOCM_RTS : 0);
        outputs = request == TIOCMSET ? *bits : request == TIOCMBIS ? outputs | *bits : outputs & ~*bits;
        return lineChange(std::uint8_t(((outputs & TIOCM_DTR) ? LinkLine::A : 0) |
                                       ((outputs & TIOCM_RTS) ? LinkLine::B : 0)));
      }
      case TIOCGSERIAL: {
        serial_struct info{};
        info.type = PORT_16550A;
        info.baud_base = 115200;
        *static_cast<serial_struct*>(arg) = info;
        return 0;
      }
      case TCGETS: return getAttributes(static_cast<termios*>(arg));
      case TCSETS:
      case TCSETSW:
      case TCSETSF: return setAttributes(static_cast<const termios*>(arg));
      case TIOCEXCL:
      case TIOCNXCL:
      case TCFLSH: return 0;
    }
    return unexpected(request);
  }

  int unexpected(unsigned long request) {
    char text[32];
    snprintf(text, sizeof text, "0x%lx", request);
    Log("unexpected " + spec.path + " ioctl " + text);
    return Error(ENOTTY);
  }

  Spec spec;
  bool parallel = false;
  std::unique_ptr<VirtualLink> link;
  termios tty{};
  bool claimed = false;
  bool unplugged = false;
  long changes = 0;
  std::uint8_t data = 0;
  std::uint8_t control = 0x0C;
  std::uint8_t own = LinkLine::Both;
};

// The fake devices by descriptor. The program opens and closes them on one
// thread; the table is only read elsewhere.
constexpr int MaxFd = 4096;
std::atomic<FakeDevice*> Fakes[MaxFd];

FakeDevice* FakeAt(int fd) { return fd >= 0 && fd < MaxFd ? Fakes[fd].load() : nullptr; }

// Opens a fake device, refuses a real link device, or gives -2: not ours.
int OpenDevice(const char* path, int flags) {
  if (!path) return -2;
  Spec spec;
  if (FindSpec(path, spec)) {
    if (spec.openError || StillUnplugged(spec.path)) {
      errno = spec.openError ? spec.openError : ENOENT;
      return -1;
    }
    int fd = Real_open()("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0) return -1;
    if (fd >= MaxFd) {
      Real_close()(fd);
      errno = EMFILE;
      return -1;
    }
    Log("open " + spec.path);
    Fakes[fd] = new FakeDevice(std::move(spec));
    return fd;
  }
  if (RealLinkDevice(path)) {
    Log(std::string("refuse ") + path);
    errno = ENODEV;
    return -1;
  }
  return -2;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

EXPORT int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  int fd = OpenDevice(path, flags);
  return fd != -2 ? fd : Real_open()(path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  int fd = OpenDevice(path, flags);
  return fd != -2 ? fd : Real_open64()(path, flags, mode);
}

EXPORT int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  int fd = path[0] == '/' ? OpenDevice(path, flags) : -2;
  return fd != -2 ? fd : Real_openat()(dir, path, flags, mode);
}

EXPORT int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  int fd = path[0] == '/' ? OpenDevice(path, flags) : -2;
  return fd != -2 ? fd : Real_openat64()(dir, path, flags, mode);
}

// The checked forms that fortified callers use.
EXPORT int __open_2(const char* path, int flags) { return open(path, flags); }
EXPORT int __open64_2(const char* path, int flags) { return open64(path, flags); }
EXPORT int __openat_2(int dir, const char* path, int flags) { return openat(dir, path, flags); }
EXPORT int __openat64_2(int dir, const char* path, int flags) { return openat64(dir, path, flags); }

EXPORT int close(int fd) {
  if (FakeDevice* fake = FakeAt(fd)) {
    Fakes[fd] = nullptr;
    fake->close("close");
    delete fake;
  }
  return Real_close()(fd);
}

EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (FakeDevice* fake = FakeAt(fd)) return fake->ioctl(request, arg);
  return Real_ioctl()(fd, request, arg);
}

// glibc's termios calls make their system calls directly, not through ioctl.
EXPORT int tcgetattr(int fd, termios* settings) noexcept {
  if (FakeDevice* fake = FakeAt(fd)) return fake->getAttributes(settings);
  return Real_tcgetattr()(fd, settings);
}

EXPORT int tcsetattr(int fd, int when, const termios* settings) noexcept {
  if (FakeDevice* fake = FakeAt(fd)) return fake->setAttributes(settings);
  return Real_tcsetattr()(fd, when, settings);
}

// A faked device's node is there for a program that looks before it opens
// (TiLP's cable library does); a real link device is never reported.
EXPORT int access(const char* path, int mode) noexcept {
  Spec spec;
  if (FindSpec(path, spec)) return 0;
  if (RealLinkDevice(path)) {
    errno = ENOENT;
    return -1;
  }
  return Real_access()(path, mode);
}

// Loaded: a test can look this up to know the fake is there.
EXPORT int tessaro_fakedev_loaded() { return 1; }

// Devices the program never closed: the lines as the program's end leaves them.
__attribute__((destructor)) static void LogDevicesLeftOpen() {
  for (auto& slot : Fakes)
    if (FakeDevice* fake = slot.exchange(nullptr)) fake->close("exit");
}
