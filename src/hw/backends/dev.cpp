#include "hw/backends/dev.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/atomic_file.h"
#include "hw/backends/backends.h"
#include "hw/backends/device_paths.h"
#include "hw/backends/linux_port_files.h"
#include "hw/backends/sys_calls.h"
#include "hw/ports.h"

namespace hw {

namespace {

constexpr uint16_t kCmosIndex = 0x70;
constexpr uint16_t kCmosData = 0x71;
constexpr uint32_t kUartClock = 115200;  // divisor 1
// How long PPCLAIM may wait for another program to release the parallel port.
constexpr long kClaimLimitMs = 2000;

}  // namespace

TDevBackend::TDevBackend(const std::string& lptName, const std::string& comName,
                         TCmosTimeSource& time)
    : lptName_(lptName), comName_(comName), cmos_(time) {}

std::string TDevBackend::DefaultStateDir() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return std::string(x) + "/varnix/dev";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/varnix/dev";
  return "";
}

std::unique_ptr<TDevBackend> TDevBackend::Create(const std::string& lptName,
                                                 const std::string& comName, std::string& reason,
                                                 TCmosTimeSource& time,
                                                 const std::string& stateDir) {
  std::unique_ptr<TDevBackend> b(new TDevBackend(lptName, comName, time));
  b->stateDir_ = stateDir;
  if (!comName.empty()) {
    if (DevicePathOf(comName).empty()) {
      reason = comName + ": not a port name (COM1..COM4)";
      return nullptr;
    }
    b->comBase_ = TableBaseOf(comName);
  }
  if (lptName.empty()) return b;

  const std::string path = DevicePathOf(lptName);
  if (path.empty() || lptName.compare(0, 3, "LPT") != 0) {
    reason = lptName + ": not a port name (LPT1..LPT4)";
    return nullptr;
  }
  const int fd = OpenPortDevice(lptName, &reason, /*listed=*/false);
  if (fd < 0) return nullptr;
  auto& sys = SysCalls();
  if (sys.IoctlWithin(fd, PPCLAIM, nullptr, kClaimLimitMs) != 0) {
    const int err = errno;
    CloseUnlistedPortDevice(fd);
    if (err == EINTR)
      reason = path + ": another program holds the parallel port (not released within " +
               std::to_string(kClaimLimitMs / 1000) + " s)";
    else if (err == ENOTTY || err == EINVAL)
      reason = path + ": not a ppdev parallel port (PPCLAIM: " + std::strerror(err) + ")";
    else
      reason = PortFileFailure(path, err);
    return nullptr;
  }
  b->lptFd_ = fd;
  b->lptBase_ = TableBaseOf(lptName);
  // The claim has just rewritten the control register; the kernel's copy says to what.
  unsigned char ctl = 0x0C;
  if (sys.Ioctl(fd, PPRCONTROL, &ctl) != 0) b->Failed(false, "PPRCONTROL", errno);
  b->lptControl_ = static_cast<uint8_t>(ctl & 0x0F);
  // Outputs on the data lines, as the adapter expects.
  int forward = 0;
  if (sys.Ioctl(fd, PPDATADIR, &forward) != 0) b->Failed(false, "PPDATADIR", errno);
  b->RestorePower();
  return b;
}

std::string TDevBackend::PowerFile() const {
  if (stateDir_.empty() || lptName_.empty()) return "";
  const std::string path = DevicePathOf(lptName_);
  return stateDir_ + "/" + path.substr(path.find_last_of('/') + 1) + ".power";
}

void TDevBackend::RestorePower() {
  const std::string file = PowerFile();
  if (file.empty() || (lptControl_ & 0x01)) return;
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word != "on") return;
  LptOut(2, static_cast<uint8_t>(lptControl_ | 0x01 | lptControlHigh_));
  Notice(DevicePathOf(lptName_) +
         ": the claim switched the adapter's power off; switched on again as it was left");
}

// Written at the end, when the power state is known; a run that dies leaves the last one.
void TDevBackend::RememberPower() {
  const std::string file = PowerFile();
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(stateDir_, ec);
  std::string reason;
  if (!base::WriteFileAtomically(file, (lptControl_ & 0x01) ? "on\n" : "off\n", &reason))
    Notice(reason);
}

void TDevBackend::Notice(const std::string& text) {
  if (notice_)
    notice_(text);
  else
    pendingNotices_.push_back(text);  // said once someone listens
}

void TDevBackend::SetNoticeHandler(std::function<void(const std::string&)> handler) {
  notice_ = std::move(handler);
  if (!notice_) return;
  for (const auto& text : pendingNotices_) notice_(text);
  pendingNotices_.clear();
}

TDevBackend::~TDevBackend() {
  for (const int h : handles_) ClosePortDevice(h);
  ReleaseLazyCom();
  if (lptFd_ >= 0) {
    RememberPower();
    (void)SysCalls().Ioctl(lptFd_, PPRELEASE, nullptr);
    CloseUnlistedPortDevice(lptFd_);
  }
}

std::string TDevBackend::LastError() const {
  if (!lastWhat_) return lastText_;
  const std::string path = DevicePathOf(lastOnCom_ ? comName_ : lptName_);
  return path + ": " + lastWhat_ + ": " + std::strerror(lastErrno_);
}

void TDevBackend::Failed(bool com, const char* what, int err) {
  ++failedAccesses_;
  lastOnCom_ = com;
  lastWhat_ = what;
  lastErrno_ = err;
}

void TDevBackend::FailedText(const std::string& text) {
  ++failedAccesses_;
  lastWhat_ = nullptr;
  lastText_ = text;
}

// ---- dispatch ---------------------------------------------------------------------------

bool TDevBackend::AtLpt(uint16_t port, unsigned& reg) const {
  if (lptFd_ < 0) return false;
  const uint16_t set = Ports().LptBase;
  if (lptBase_ && static_cast<unsigned>(port - lptBase_) < 3u)
    reg = static_cast<unsigned>(port - lptBase_);
  else if (set && static_cast<unsigned>(port - set) < 3u)
    reg = static_cast<unsigned>(port - set);
  else
    return false;
  return true;
}

bool TDevBackend::AtCom(uint16_t port, unsigned& reg) const {
  if (comName_.empty()) return false;
  const uint16_t set = Ports().ComBase;
  if (comBase_ && static_cast<unsigned>(port - comBase_) < 8u)
    reg = static_cast<unsigned>(port - comBase_);
  else if (set && static_cast<unsigned>(port - set) < 8u)
    reg = static_cast<unsigned>(port - set);
  else
    return false;
  return true;
}

uint8_t TDevBackend::In(uint16_t port) {
  unsigned reg = 0;
  if (AtLpt(port, reg)) return LptIn(reg);
  if (AtCom(port, reg)) return ComIn(reg);
  if (port == kCmosData) return cmos_.ReadData();
  return 0xFF;  // the index register is write-only; nothing else is reachable
}

void TDevBackend::Out(uint16_t port, uint8_t value) {
  unsigned reg = 0;
  if (AtLpt(port, reg)) return LptOut(reg, value);
  if (AtCom(port, reg)) return ComOut(reg, value);
  if (port == kCmosIndex) return cmos_.WriteIndex(value);
  if (port == kCmosData) return cmos_.WriteData(value);
}

void TDevBackend::OutWord(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void TDevBackend::DelayLoop(uint32_t cycles) {
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < cycles; ++i) {
    Out(kCmosIndex, 0x00);
    sink = In(kCmosData);
  }
  (void)sink;
}

// ---- parallel port ----------------------------------------------------------------------

uint8_t TDevBackend::LptIn(unsigned reg) {
  unsigned char v = 0xFF;
  switch (reg) {
    case 0:
      if (SysCalls().Ioctl(lptFd_, PPRDATA, &v) != 0) Failed(false, "PPRDATA", errno);
      return v;
    case 1:
      if (SysCalls().Ioctl(lptFd_, PPRSTATUS, &v) != 0) Failed(false, "PPRSTATUS", errno);
      return v;
    default:
      // PPRCONTROL would only return the kernel's copy of the four control lines, which
      // is what was last written; the direction and interrupt bits are ours, and bits 6
      // and 7 read 1 as on most ports.
      return static_cast<uint8_t>(lptControl_ | lptControlHigh_ | 0xC0);
  }
}

void TDevBackend::LptOut(unsigned reg, uint8_t value) {
  unsigned char v = value;
  switch (reg) {
    case 0:
      if (SysCalls().Ioctl(lptFd_, PPWDATA, &v) != 0) Failed(false, "PPWDATA", errno);
      return;
    case 1:
      return;  // the status register is read-only
    default: {
      const uint8_t high = value & 0x30;
      if ((high ^ lptControlHigh_) & 0x20) {
        int reverse = (high & 0x20) ? 1 : 0;
        if (SysCalls().Ioctl(lptFd_, PPDATADIR, &reverse) != 0) Failed(false, "PPDATADIR", errno);
      }
      lptControlHigh_ = high;
      v = static_cast<unsigned char>(value & 0x0F);
      if (SysCalls().Ioctl(lptFd_, PPWCONTROL, &v) != 0)
        Failed(false, "PPWCONTROL", errno);
      else
        lptControl_ = v;
      return;
    }
  }
}

// ---- serial port ------------------------------------------------------------------------

int TDevBackend::ComFd() {
  if (comHandle_ >= 0) return comHandle_;
  if (comLazyFd_ >= 0) return comLazyFd_;
  if (comName_.empty() || comLazyFailed_) return -1;
  std::string reason;
  comLazyFd_ = OpenPortDevice(comName_, &reason, /*listed=*/false);
  if (comLazyFd_ < 0) {
    // Not retried on every access: the next open of the port by name tries again.
    comLazyFailed_ = true;
    FailedText(reason);
  } else {
    ComOpened();
  }
  return comLazyFd_;
}

void TDevBackend::ReleaseLazyCom() {
  CloseUnlistedPortDevice(comLazyFd_);
  comLazyFd_ = -1;
}

// A freshly opened tty: no break (the kernel ends one at the last close), and DTR, RTS
// and the format as the kernel has them, asked for when first needed.
void TDevBackend::ComOpened() {
  lcrHigh_ = 0;
  lcrKnown_ = false;
  mcrKnown_ = false;
  msrKnown_ = false;
  txPending_ = false;
}

void TDevBackend::KnowMcr(int fd) {
  if (mcrKnown_) return;
  int bits = 0;
  if (SysCalls().Ioctl(fd, TIOCMGET, &bits) != 0) {
    Failed(true, "TIOCMGET", errno);
    return;  // the register keeps what was written, and the next access asks again
  }
  mcr_ = static_cast<uint8_t>((mcr_ & ~0x03) | ((bits & TIOCM_DTR) ? 0x01 : 0) |
                              ((bits & TIOCM_RTS) ? 0x02 : 0));
  mcrKnown_ = true;
}

void TDevBackend::CheckRate(uint32_t asked, uint32_t actual) {
  if (actual == asked) return;
  Notice(DevicePathOf(comName_) + ": asked for " + std::to_string(asked) +
         " baud, the port runs at " + std::to_string(actual) + " baud");
}

uint8_t TDevBackend::LcrFormatOf(const TCommState& state) {
  uint8_t lcr = static_cast<uint8_t>((state.ByteSize < 5 ? 0 : state.ByteSize - 5) & 0x03);
  if (state.StopBits != 0) lcr |= 0x04;
  switch (state.Parity) {
    case 1:  // odd
      lcr |= 0x08;
      break;
    case 2:  // even
      lcr |= 0x18;
      break;
    case 3:  // mark: stick parity, the bit is 1
      lcr |= 0x28;
      break;
    case 4:  // space: stick parity, the bit is 0
      lcr |= 0x38;
      break;
    default:
      break;
  }
  return lcr;
}

void TDevBackend::ApplyLcrFormat(uint8_t lcr, TCommState& state) {
  state.ByteSize = static_cast<uint8_t>(5 + (lcr & 0x03));
  state.StopBits = !(lcr & 0x04) ? 0 : state.ByteSize == 5 ? 1 : 2;
  if (!(lcr & 0x08))
    state.Parity = 0;
  else if (lcr & 0x20)
    state.Parity = (lcr & 0x10) ? 4 : 3;
  else
    state.Parity = (lcr & 0x10) ? 2 : 1;
}

// The format bits as the tty has them: from the copy once known (nobody else changes the
// format of a tty this program holds exclusively).
uint8_t TDevBackend::FormatBits(int fd) {
  if (lcrKnown_) return lcrFormat_;
  termios t{};
  if (SysCalls().TcGetAttr(fd, &t) != 0) return lcrFormat_;
  TCommState st;
  FormatFromCflag(t.c_cflag, st);
  lcrFormat_ = LcrFormatOf(st);
  lcrKnown_ = true;
  return lcrFormat_;
}

void TDevBackend::ApplyFormatBits(int fd, uint8_t lcr) {
  const uint8_t format = lcr & 0x3F;
  if (format == FormatBits(fd)) return;
  lcrFormat_ = format;
  TCommState st;
  std::string reason;
  if (!GetTtyCommState(fd, st, &reason)) {
    lcrKnown_ = false;
    return FailedText(reason);
  }
  ApplyLcrFormat(format, st);
  if (!SetTtyCommState(fd, st, &reason)) {
    lcrKnown_ = false;
    FailedText(reason);
  }
}

void TDevBackend::ApplyDivisor(int fd) {
  divisorWritten_ = false;
  if (divisor_ == 0) return;  // undefined on a UART; leave the rate alone
  TCommState st;
  std::string reason;
  if (!GetTtyCommState(fd, st, &reason)) return FailedText(reason);
  st.BaudRate = (kUartClock + divisor_ / 2u) / divisor_;
  uint32_t actual = 0;
  if (!SetTtyCommState(fd, st, &reason, &actual)) return FailedText(reason);
  CheckRate(st.BaudRate, actual);
}

uint8_t TDevBackend::ComIn(unsigned reg) {
  const int fd = ComFd();
  if (fd < 0) return 0xFF;
  const bool dlab = (lcrHigh_ & 0x80) != 0;
  switch (reg) {
    case 0: {
      if (dlab) return static_cast<uint8_t>(divisor_);
      unsigned char b;
      const ssize_t n = SysCalls().Read(fd, &b, 1);
      if (n == 1)
        lastRbr_ = b;
      else if (n < 0 && errno != EAGAIN)
        Failed(true, "read", errno);
      return lastRbr_;  // like the register: the last byte received stays there
    }
    case 1:
      return dlab ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case 2:
      return (fcr_ & 0x01) ? 0xC1 : 0x01;  // no interrupt pending
    case 3:
      return static_cast<uint8_t>(FormatBits(fd) | lcrHigh_);
    case 4:
      KnowMcr(fd);
      return mcr_;
    case 5: {
      // Data ready is all a poll needs to ask the tty; the transmitter is empty unless the
      // tty's queue has refused a byte, which is offered to it again here.
      int waiting = 0;
      uint8_t lsr = 0;
      if (SysCalls().Ioctl(fd, FIONREAD, &waiting) != 0)
        Failed(true, "FIONREAD", errno);
      else if (waiting > 0)
        lsr |= 0x01;
      if (txPending_) {
        const ssize_t n = SysCalls().Write(fd, &txByte_, 1);
        if (n == 1)
          txPending_ = false;
        else if (n < 0 && errno != EAGAIN) {
          Failed(true, "write", errno);
          txPending_ = false;  // the tty will not take it; do not stall the writer
        }
      }
      if (!txPending_) lsr |= 0x60;
      return lsr;
    }
    case 6: {
      int bits = 0;
      if (SysCalls().Ioctl(fd, TIOCMGET, &bits) != 0) {
        Failed(true, "TIOCMGET", errno);
        return msrLines_;
      }
      const uint8_t lines =
          static_cast<uint8_t>(((bits & TIOCM_CTS) ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) |
                               ((bits & TIOCM_RI) ? 0x40 : 0) | ((bits & TIOCM_CD) ? 0x80 : 0));
      const uint8_t changed = msrKnown_ ? static_cast<uint8_t>(lines ^ msrLines_) : 0;
      uint8_t delta = 0;
      if (changed & 0x10) delta |= 0x01;
      if (changed & 0x20) delta |= 0x02;
      if ((changed & 0x40) && !(lines & 0x40)) delta |= 0x04;  // trailing edge of RI
      if (changed & 0x80) delta |= 0x08;
      msrLines_ = lines;
      msrKnown_ = true;
      return static_cast<uint8_t>(lines | delta);
    }
    default:
      return scratch_;
  }
}

void TDevBackend::ComOut(unsigned reg, uint8_t value) {
  const int fd = ComFd();
  if (fd < 0) return;
  const bool dlab = (lcrHigh_ & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        divisorWritten_ = true;
      } else {
        const ssize_t n = SysCalls().Write(fd, &value, 1);
        if (n == 1) return;
        if (n < 0 && errno == EAGAIN) {
          // The queue is full: hold the byte as the register would (a byte already held
          // is overrun, as on the chip).
          if (txPending_) FailedText(DevicePathOf(comName_) + ": transmit overrun");
          txPending_ = true;
          txByte_ = value;
          return;
        }
        Failed(true, "write", errno);
      }
      return;
    case 1:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        divisorWritten_ = true;
      } else {
        ier_ = value & 0x0F;
      }
      return;
    case 2:
      fcr_ = value;
      return;
    case 3: {
      const uint8_t high = value & 0xC0;
      if ((high ^ lcrHigh_) & 0x40) {
        if (SysCalls().Ioctl(fd, (high & 0x40) ? TIOCSBRK : TIOCCBRK, nullptr) != 0)
          Failed(true, (high & 0x40) ? "TIOCSBRK" : "TIOCCBRK", errno);
      }
      if ((high & 0x80) && !(lcrHigh_ & 0x80)) {
        // Divisor access begins: the latch shows the rate the tty runs at.
        uint32_t baud = 0;
        if (GetTtySpeed(fd, baud) == 0 && baud > 0)
          divisor_ = static_cast<uint16_t>((kUartClock + baud / 2) / baud);
        divisorWritten_ = false;
      }
      ApplyFormatBits(fd, value);
      if (!(high & 0x80) && (lcrHigh_ & 0x80) && divisorWritten_) ApplyDivisor(fd);
      lcrHigh_ = high;
      return;
    }
    case 4: {
      KnowMcr(fd);
      const uint8_t changed = static_cast<uint8_t>((value ^ mcr_) & 0x03);
      mcr_ = value & 0x1F;
      if (!changed) return;
      // One request per change: set, clear, or both lines at once.
      int on = 0, off = 0;
      (value & 0x01 ? on : off) |= (changed & 0x01) ? TIOCM_DTR : 0;
      (value & 0x02 ? on : off) |= (changed & 0x02) ? TIOCM_RTS : 0;
      int rc = 0;
      const char* what = "TIOCMBIS";
      if (on && off) {
        int all = ((value & 0x01) ? TIOCM_DTR : 0) | ((value & 0x02) ? TIOCM_RTS : 0);
        what = "TIOCMSET";
        rc = SysCalls().Ioctl(fd, TIOCMSET, &all);
      } else if (on) {
        rc = SysCalls().Ioctl(fd, TIOCMBIS, &on);
      } else {
        what = "TIOCMBIC";
        rc = SysCalls().Ioctl(fd, TIOCMBIC, &off);
      }
      if (rc != 0) {
        Failed(true, what, errno);
        // The register keeps what was written, so read-modify-write stays consistent;
        // the lines themselves are asked for again next time.
        mcrKnown_ = false;
      }
      return;
    }
    case 7:
      scratch_ = value;
      return;
    default:
      return;  // the status registers are read-only
  }
}

// ---- device files -----------------------------------------------------------------------

int32_t TDevBackend::OpenPortFile(const std::string& name, std::string* reason) {
  int h = -1;
  bool fresh = true;
  if (name == lptName_ && lptFd_ >= 0) {
    // The back end holds the parallel port itself; the program's open shares that file.
    h = SharePortDevice(name, lptFd_, reason);
  } else if (name == comName_ && comLazyFd_ >= 0) {
    // Hand the descriptor used so far to the program, with the line states it has set.
    if (!ListPortDevice(name, comLazyFd_, reason)) return -1;
    h = comLazyFd_;
    comLazyFd_ = -1;
    fresh = false;
  } else {
    h = OpenPortDevice(name, reason);
  }
  if (h < 0) return -1;
  handles_.insert(h);
  if (name == comName_) {
    comHandle_ = h;
    comLazyFailed_ = false;
    if (fresh) ComOpened();
  }
  return h;
}

void TDevBackend::ClosePortFile(int32_t handle) {
  if (!handles_.erase(handle)) return;
  if (handle == comHandle_) {
    comHandle_ = -1;
    comLazyFailed_ = false;
  }
  ClosePortDevice(handle);
}

bool TDevBackend::PortFileUsable(const std::string& name) {
  if (IsPortDeviceOpen(name)) return false;
  if (name == lptName_ && lptFd_ >= 0) return true;  // ours, and shared on open
  return ExaminePortFile(name).usable;
}

bool TDevBackend::GetCommState(int32_t handle, TCommState& state) {
  std::string reason;
  if (!handles_.count(handle)) {
    FailedText("handle " + std::to_string(handle) + " is not an open port");
    return false;
  }
  if (GetTtyCommState(handle, state, &reason)) return true;
  FailedText(reason);
  return false;
}

bool TDevBackend::SetCommState(int32_t handle, const TCommState& state) {
  std::string reason;
  if (!handles_.count(handle)) {
    FailedText("handle " + std::to_string(handle) + " is not an open port");
    return false;
  }
  uint32_t actual = 0;
  if (SetTtyCommState(handle, state, &reason, &actual)) {
    if (handle == comHandle_) {
      lcrFormat_ = LcrFormatOf(state);
      lcrKnown_ = true;
      CheckRate(state.BaudRate, actual);
    }
    return true;
  }
  if (handle == comHandle_) lcrKnown_ = false;
  FailedText(reason);
  return false;
}

// ---- factory ----------------------------------------------------------------------------

std::unique_ptr<TIoBackend> MakeDevBackend(const std::string& lptName, const std::string& comName,
                                           std::string& reason) {
  auto dev = TDevBackend::Create(lptName, comName, reason, SystemCmosTime(),
                                 TDevBackend::DefaultStateDir());
  if (dev)
    dev->SetNoticeHandler(
        [](const std::string& text) { std::cerr << "varnix22: warning: " << text << "\n"; });
  return dev;
}

bool AdapterReachable(const std::string& lptName) {
  if (lptName.compare(0, 3, "LPT") != 0) return false;
  const std::string path = DevicePathOf(lptName);
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace hw
