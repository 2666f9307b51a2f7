#include "sim/kernel_model.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

constexpr tcflag_t kBother = 0010000;  // CBAUDEX with no standard rate: the speed fields
constexpr size_t kQueueLimit = 4096;   // the tty's buffers, as the kernel sizes them
constexpr uint64_t kSecond = 1000000000ull;
constexpr int64_t kEpochSeconds = 1767225600;  // the bench clock's start, 2026-01-01

struct TRate {
  tcflag_t code;
  uint32_t baud;
};
constexpr TRate kRates[] = {
    {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},
    {B1800, 1800},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    {B500000, 500000}, {B576000, 576000}, {B921600, 921600},
};

uint32_t RateOfCode(tcflag_t code, uint32_t otherwise) {
  if (code == kBother) return otherwise;
  for (const auto& r : kRates)
    if (r.code == code) return r.baud;
  return otherwise;
}

// The speed fields and the rate code agree after every change, as the kernel encodes them.
void EncodeRate(TKernelTermios& k, uint32_t baud) {
  tcflag_t code = kBother;
  for (const auto& r : kRates)
    if (r.baud == baud) code = r.code;
  k.cflag = (k.cflag & ~static_cast<uint32_t>(CBAUD)) | code;
  k.ispeed = k.ospeed = baud;
}

// The CP2101/2/3 make only these rates; anything else is rounded up to the next one.
uint32_t Cp210xRate(uint32_t baud) {
  static constexpr std::pair<uint32_t, uint32_t> kTable[] = {
      {300, 300},       {600, 600},       {1200, 1200},     {1800, 1800},     {2400, 2400},
      {4000, 4000},     {4803, 4800},     {7207, 7200},     {9612, 9600},     {14428, 14400},
      {16062, 16000},   {19250, 19200},   {28912, 28800},   {38601, 38400},   {51558, 51200},
      {56280, 56000},   {58053, 57600},   {64111, 64000},   {77608, 76800},   {117028, 115200},
      {129347, 128000}, {156868, 153600}, {237832, 230400}, {254234, 250000}, {273066, 256000},
      {491520, 460800}, {567138, 500000}, {670254, 576000}, {1053257, 921600}};
  for (const auto& [limit, rate] : kTable)
    if (baud <= limit) return rate;
  return 921600;
}

TKernelTermios StandardTermios() {
  TKernelTermios k;
  k.iflag = ICRNL | IXON;
  k.oflag = OPOST | ONLCR;
  k.cflag = B9600 | CS8 | CREAD | HUPCL | CLOCAL;
  k.lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  k.cc[VINTR] = 3;
  k.cc[VQUIT] = 28;
  k.cc[VERASE] = 127;
  k.cc[VKILL] = 21;
  k.cc[VEOF] = 4;
  k.cc[VMIN] = 1;
  k.cc[VSTART] = 17;
  k.cc[VSTOP] = 19;
  k.cc[VSUSP] = 26;
  k.ispeed = k.ospeed = 9600;
  return k;
}

}  // namespace

TKernelModel::TKernelModel(TBench& bench) : bench_(bench) {
  AddParport("/dev/parport0", 0x378);
  AddParport("/dev/parport1", 0x278);
  AddParport("/dev/parport2", 0x3BC);
  AddTty("/dev/ttyS0", 0x3F8);
  AddTty("/dev/ttyS1", 0x2F8);
  AddTty("/dev/ttyS2", 0x3E8);
  AddTty("/dev/ttyS3", 0x2E8);
}

void TKernelModel::AddParport(const std::string& path, uint16_t base, bool irq) {
  TDevice d;
  d.base = base;
  d.irq = irq;
  devices_[path] = d;
}

void TKernelModel::AddTty(const std::string& path, uint16_t base, TTtyChip chip) {
  TDevice d;
  d.tty = true;
  d.base = base;
  d.chip = chip;
  d.termios = StandardTermios();
  devices_[path] = d;
}

void TKernelModel::RemoveFile(const std::string& path) { devices_.erase(path); }
void TKernelModel::SetAccessible(const std::string& path, bool accessible) {
  devices_.at(path).accessible = accessible;
}
void TKernelModel::ClaimElsewhere(const std::string& path, uint64_t releaseAfterNs) {
  devices_.at(path).otherUntil =
      releaseAfterNs == UINT64_MAX ? UINT64_MAX : bench_.Now() + releaseAfterNs;
}
void TKernelModel::RegisterExclusiveElsewhere(const std::string& path, bool on) {
  devices_.at(path).exclusiveElsewhere = on;
}
void TKernelModel::LockElsewhere(const std::string& path, bool on) {
  devices_.at(path).lockedElsewhere = on;
}
uint8_t TKernelModel::ControlCopy(const std::string& path) const { return devices_.at(path).ctr; }
const TKernelTermios& TKernelModel::Termios(const std::string& path) const {
  return devices_.at(path).termios;
}
int TKernelModel::OpenCount(const std::string& path) const { return devices_.at(path).openCount; }

void TKernelModel::ResetCalls() {
  calls_ = 0;
  byName_.clear();
}

int TKernelModel::Fail(int err) {
  errno = err;
  return -1;
}

void TKernelModel::Count(const char* name) {
  ++calls_;
  ++byName_[name];
}

TKernelModel::TDevice* TKernelModel::DeviceOf(int fd, int& file) {
  const auto f = fds_.find(fd);
  if (f == fds_.end()) return nullptr;
  file = f->second;
  const auto d = devices_.find(files_.at(file).path);
  return d == devices_.end() ? nullptr : &d->second;
}

// ---- files --------------------------------------------------------------------------------

int TKernelModel::Open(const char* path, int flags) {
  Count("open");
  const auto it = devices_.find(path);
  if (it == devices_.end()) return Fail(ENOENT);
  TDevice& d = it->second;
  if (!d.accessible) return Fail(EACCES);
  if ((flags & O_ACCMODE) != O_RDWR) return Fail(EINVAL);  // this model only knows O_RDWR
  if (d.tty) {
    if (d.base == 0) return Fail(EIO);  // no UART answers at the port
    if (d.exclusive) return Fail(EBUSY);
    if (d.openCount++ == 0 && !d.hwSet) {
      bench_.Out(static_cast<uint16_t>(d.base + 2), 0x07);  // FIFOs on and cleared
      ApplyTermios(d);
    }
    // Opening without waiting for carrier raises DTR and RTS at once.
    if (RateOfCode(d.termios.cflag & CBAUD, d.termios.ospeed) != 0) SetModemLines(d, 0x03, 0);
  }
  const int file = nextFile_++;
  files_[file] = TFile{path, 1};
  const int fd = nextFd_++;
  fds_[fd] = file;
  return fd;
}

int TKernelModel::DupAbove(int fd, int lowest) {
  Count("fcntl");
  const auto f = fds_.find(fd);
  if (f == fds_.end()) return Fail(EBADF);
  const int copy = nextFd_ > lowest ? nextFd_++ : (nextFd_ = lowest + 1, lowest);
  fds_[copy] = f->second;
  ++files_.at(f->second).refs;
  return copy;
}

void TKernelModel::CloseFile(int file) {
  TFile& f = files_.at(file);
  if (--f.refs > 0) return;
  const auto it = devices_.find(f.path);
  files_.erase(file);
  if (it == devices_.end()) return;
  TDevice& d = it->second;
  if (d.lockFile == file) d.lockFile = -1;
  if (d.tty) {
    if (--d.openCount == 0) {
      if (d.termios.cflag & HUPCL) SetModemLines(d, 0, 0x03);
      const uint8_t lcr = bench_.In(static_cast<uint16_t>(d.base + 3));
      if (lcr & 0x40) bench_.Out(static_cast<uint16_t>(d.base + 3), lcr & 0xBF);
      d.exclusive = false;
      d.in.clear();
      d.out.clear();
    }
  } else if (d.claimFile == file) {
    d.claimFile = -1;  // released; the port keeps what was written last
  }
}

int TKernelModel::Close(int fd) {
  Count("close");
  const auto f = fds_.find(fd);
  if (f == fds_.end()) return Fail(EBADF);
  const int file = f->second;
  fds_.erase(f);
  CloseFile(file);
  return 0;
}

int TKernelModel::Flock(int fd, int operation) {
  Count("flock");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (operation & LOCK_UN) {
    if (d->lockFile == file) d->lockFile = -1;
    return 0;
  }
  if (d->lockedElsewhere || (d->lockFile >= 0 && d->lockFile != file)) return Fail(EWOULDBLOCK);
  d->lockFile = file;
  return 0;
}

int TKernelModel::Access(const char* path, int mode) {
  Count("faccessat");
  const auto it = devices_.find(path);
  if (it == devices_.end()) return Fail(ENOENT);
  if (mode != F_OK && !it->second.accessible) return Fail(EACCES);
  return 0;
}

bool TKernelModel::LockedByOthers(const char* path) {
  Count("locks");
  const auto it = devices_.find(path);
  return it != devices_.end() && it->second.lockedElsewhere;
}

// ---- parallel port ------------------------------------------------------------------------

void TKernelModel::Claim(TDevice& d, int file) {
  d.claimFile = file;
  // The new device's saved state is restored onto the port.
  d.ctr = static_cast<uint8_t>(0x0C | (d.irq ? 0x10 : 0));
  bench_.Out(static_cast<uint16_t>(d.base + 2), d.ctr);
}

void TKernelModel::WriteControl(TDevice& d, uint8_t mask, uint8_t val) {
  d.ctr = static_cast<uint8_t>((d.ctr & ~mask) ^ val);
  bench_.Out(static_cast<uint16_t>(d.base + 2), d.ctr);
}

int TKernelModel::ParportIoctl(TDevice& d, int file, unsigned long request, void* arg) {
  if (request == PPCLAIM) {
    if (d.claimFile == file) return Fail(EINVAL);
    if (d.base == 0 || d.exclusiveElsewhere) return Fail(ENXIO);
    if (d.otherUntil > bench_.Now()) return Fail(EINTR);  // asleep until a signal came
    Claim(d, file);
    return 0;
  }
  if (request == PPEXCL) return d.claimFile == file ? Fail(EINVAL) : 0;
  if (d.claimFile != file) return Fail(EINVAL);  // "claim the port first"
  auto* byte = static_cast<unsigned char*>(arg);
  const uint16_t base = d.base;
  switch (request) {
    case PPRELEASE:
      d.claimFile = -1;
      return 0;
    case PPWDATA:
      bench_.Out(base, *byte);
      return 0;
    case PPRDATA:
      *byte = bench_.In(base);
      return 0;
    case PPRSTATUS:
      *byte = bench_.In(static_cast<uint16_t>(base + 1));
      return 0;
    case PPRCONTROL:
      *byte = static_cast<unsigned char>(d.ctr & 0x0F);  // the copy, not the port
      return 0;
    case PPWCONTROL:
      if (*byte & 0x20) WriteControl(d, 0x20, 0x20);
      WriteControl(d, 0x0F, static_cast<uint8_t>(*byte & 0x0F));
      return 0;
    case PPFCONTROL: {
      const auto* frob = static_cast<const ppdev_frob_struct*>(arg);
      WriteControl(d, static_cast<uint8_t>(frob->mask & 0x0F),
                   static_cast<uint8_t>(frob->val & frob->mask & 0x0F));
      return 0;
    }
    case PPDATADIR:
      WriteControl(d, 0x20, *static_cast<int*>(arg) ? 0x20 : 0x00);
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

// ---- tty ------------------------------------------------------------------------------------

void TKernelModel::SetModemLines(TDevice& d, uint8_t set, uint8_t clear) {
  const uint16_t mcr = static_cast<uint16_t>(d.base + 4);
  const uint8_t before = bench_.In(mcr);
  const uint8_t after = static_cast<uint8_t>((before & ~clear) | set);
  if (after != before) bench_.Out(mcr, after);
}

// The serial driver's set_termios: rate and format onto the UART.
void TKernelModel::ApplyTermios(TDevice& d) {
  TKernelTermios& k = d.termios;
  uint32_t baud = RateOfCode(k.cflag & CBAUD, k.ospeed);
  if (baud == 0) {  // B0 hangs up
    SetModemLines(d, 0, 0x03);
    return;
  }
  if (d.chip == TTtyChip::Cp210x) baud = Cp210xRate(baud);
  if (baud > 115200) baud = 115200;
  EncodeRate(k, baud);
  const uint16_t divisor = static_cast<uint16_t>((115200 + baud / 2) / baud);
  uint8_t lcr = static_cast<uint8_t>((k.cflag & CSIZE) >> 4);  // CS5..CS8 are 0..3 << 4
  if (k.cflag & CSTOPB) lcr |= 0x04;
  if (k.cflag & PARENB) {
    lcr |= 0x08;
    if (!(k.cflag & PARODD)) lcr |= 0x10;
    if (k.cflag & CMSPAR) lcr |= 0x20;
  }
  const uint16_t lcrPort = static_cast<uint16_t>(d.base + 3);
  lcr |= bench_.In(lcrPort) & 0x40;  // a break goes on
  bench_.Out(lcrPort, static_cast<uint8_t>(lcr | 0x80));
  bench_.Out(d.base, static_cast<uint8_t>(divisor));
  bench_.Out(static_cast<uint16_t>(d.base + 1), static_cast<uint8_t>(divisor >> 8));
  bench_.Out(lcrPort, lcr);
  d.hwSet = true;
}

void TKernelModel::Output(TDevice& d, uint8_t byte) {
  if ((d.termios.oflag & OPOST) && (d.termios.oflag & ONLCR) && byte == '\n') {
    if (d.out.size() < kQueueLimit) d.out.push_back('\r');
  }
  if (d.out.size() < kQueueLimit) d.out.push_back(byte);
}

// What the interrupt handler would have done by now: received bytes through the line
// discipline, queued bytes out to the transmitter.
void TKernelModel::Service(TDevice& d) {
  const uint16_t lsr = static_cast<uint16_t>(d.base + 5);
  for (int guard = 0; guard < 64 && (bench_.In(lsr) & 0x01); ++guard) {
    uint8_t b = bench_.In(d.base);
    if ((d.termios.iflag & ICRNL) && b == '\r') b = '\n';
    if (d.in.size() < kQueueLimit) d.in.push_back(b);
    if (d.termios.lflag & ECHO) Output(d, b);
  }
  while (!d.out.empty() && (bench_.In(lsr) & 0x20)) {
    bench_.Out(d.base, d.out.front());
    d.out.pop_front();
  }
}

size_t TKernelModel::Readable(const TDevice& d) const {
  if (!(d.termios.lflag & ICANON)) return d.in.size();
  for (size_t i = d.in.size(); i > 0; --i)
    if (d.in[i - 1] == '\n') return i;  // up to the last whole line
  return 0;
}

int TKernelModel::TtyIoctl(TDevice& d, unsigned long request, void* arg) {
  const uint16_t base = d.base;
  switch (request) {
    case TIOCEXCL:
      d.exclusive = true;
      return 0;
    case TIOCNXCL:
      d.exclusive = false;
      return 0;
    case TIOCMGET: {
      const uint8_t mcr = bench_.In(static_cast<uint16_t>(base + 4));
      const uint8_t msr = bench_.In(static_cast<uint16_t>(base + 6));
      int bits = 0;
      if (mcr & 0x01) bits |= TIOCM_DTR;
      if (mcr & 0x02) bits |= TIOCM_RTS;
      if (msr & 0x10) bits |= TIOCM_CTS;
      if (msr & 0x20) bits |= TIOCM_DSR;
      if (msr & 0x40) bits |= TIOCM_RI;
      if (msr & 0x80) bits |= TIOCM_CD;
      *static_cast<int*>(arg) = bits;
      return 0;
    }
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMSET: {
      const int v = *static_cast<int*>(arg);
      const uint8_t lines =
          static_cast<uint8_t>(((v & TIOCM_DTR) ? 0x01 : 0) | ((v & TIOCM_RTS) ? 0x02 : 0));
      if (request == TIOCMBIS) SetModemLines(d, lines, 0);
      if (request == TIOCMBIC) SetModemLines(d, 0, lines);
      if (request == TIOCMSET) SetModemLines(d, lines, static_cast<uint8_t>(~lines & 0x03));
      return 0;
    }
    case TIOCSBRK:
    case TIOCCBRK: {
      const uint16_t lcrPort = static_cast<uint16_t>(base + 3);
      if (d.chip == TTtyChip::Ch34xNoBreak) {
        // No break on the chip: a NUL byte at 46 baud (start and eight data bits low,
        // about 196 ms), then the rate goes back.
        const uint8_t lcr = bench_.In(lcrPort);
        if (request == TIOCSBRK) {
          bench_.Out(lcrPort, static_cast<uint8_t>(lcr | 0x80));
          bench_.Out(base, static_cast<uint8_t>(115200 / 46));
          bench_.Out(static_cast<uint16_t>(base + 1), static_cast<uint8_t>((115200 / 46) >> 8));
          bench_.Out(lcrPort, lcr);
          bench_.Out(base, 0x00);
          d.breakEnd = bench_.Now() + 11 * kSecond / 46;
        } else {
          if (bench_.Now() < d.breakEnd) bench_.Advance(d.breakEnd - bench_.Now());
          d.hwSet = false;
          ApplyTermios(d);
        }
        return 0;
      }
      const uint8_t lcr = bench_.In(lcrPort);
      bench_.Out(lcrPort, static_cast<uint8_t>(request == TIOCSBRK ? lcr | 0x40 : lcr & 0xBF));
      return 0;
    }
    case FIONREAD:
      *static_cast<int*>(arg) = static_cast<int>(Readable(d));
      return 0;
    case TIOCOUTQ:
      *static_cast<int*>(arg) = static_cast<int>(d.out.size());
      return 0;
    default:
      break;
  }
  if (request == Termios2GetRequest()) {
    Termios2ToUser(d.termios, arg);
    return 0;
  }
  if (request == Termios2SetRequest()) {
    Termios2FromUser(arg, d.termios);
    ApplyTermios(d);
    return 0;
  }
  return Fail(ENOTTY);
}

int TKernelModel::Ioctl(int fd, unsigned long request, void* arg) {
  Count("ioctl");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (!d->tty) return ParportIoctl(*d, file, request, arg);
  Service(*d);
  const int rc = TtyIoctl(*d, request, arg);
  Service(*d);
  return rc;
}

int TKernelModel::IoctlWithin(int fd, unsigned long request, void* arg, long ms) {
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (d && !d->tty && request == PPCLAIM && d->otherUntil > bench_.Now() && d->base != 0 &&
      !d->exclusiveElsewhere) {
    // Asleep until the other driver lets go, or until the timer's signal.
    const uint64_t limit = bench_.Now() + static_cast<uint64_t>(ms) * 1000000ull;
    bench_.Advance((d->otherUntil <= limit ? d->otherUntil : limit) - bench_.Now());
    if (d->otherUntil > bench_.Now()) {
      Count("ioctl");
      return Fail(EINTR);
    }
  }
  return Ioctl(fd, request, arg);
}

ssize_t TKernelModel::Read(int fd, void* buf, size_t n) {
  Count("read");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (!d->tty) return Fail(EINVAL);
  Service(*d);
  const size_t ready = Readable(*d);
  if (ready == 0) return Fail(EAGAIN);
  const size_t take = n < ready ? n : ready;
  auto* out = static_cast<uint8_t*>(buf);
  for (size_t i = 0; i < take; ++i) {
    out[i] = d->in.front();
    d->in.pop_front();
  }
  return static_cast<ssize_t>(take);
}

ssize_t TKernelModel::Write(int fd, const void* buf, size_t n) {
  Count("write");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (!d->tty) return Fail(EINVAL);
  Service(*d);
  if (d->out.size() + n + 1 > kQueueLimit) return Fail(EAGAIN);
  const auto* in = static_cast<const uint8_t*>(buf);
  for (size_t i = 0; i < n; ++i) Output(*d, in[i]);
  Service(*d);
  return static_cast<ssize_t>(n);
}

int TKernelModel::TcGetAttr(int fd, struct termios* t) {
  Count("ioctl");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (!d->tty) return Fail(ENOTTY);
  std::memset(t, 0, sizeof *t);
  const TKernelTermios& k = d->termios;
  t->c_iflag = k.iflag;
  t->c_oflag = k.oflag;
  t->c_cflag = k.cflag;
  t->c_lflag = k.lflag;
  t->c_line = k.line;
  for (size_t i = 0; i < sizeof k.cc; ++i) t->c_cc[i] = k.cc[i];
  t->c_ispeed = t->c_ospeed = k.cflag & CBAUD;
  return 0;
}

int TKernelModel::TcSetAttr(int fd, const struct termios* t) {
  Count("ioctl");
  int file = 0;
  TDevice* d = DeviceOf(fd, file);
  if (!d) return Fail(EBADF);
  if (!d->tty) return Fail(ENOTTY);
  Service(*d);
  TKernelTermios& k = d->termios;
  // TCSETS carries no speed fields: a rate code of BOTHER keeps the speed set before.
  k.iflag = t->c_iflag;
  k.oflag = t->c_oflag;
  k.cflag = t->c_cflag;
  k.lflag = t->c_lflag;
  k.line = t->c_line;
  for (size_t i = 0; i < sizeof k.cc; ++i) k.cc[i] = t->c_cc[i];
  ApplyTermios(*d);
  return 0;
}

// ---- the clock --------------------------------------------------------------------------

uint64_t TBenchCmosTime::MonotonicNs() {
  bench_.Advance(2 * bench_.AccessCost());
  return bench_.Now();
}

int64_t TBenchCmosTime::RealtimeSeconds() {
  bench_.Advance(2 * bench_.AccessCost());
  return kEpochSeconds + static_cast<int64_t>(bench_.Now() / kSecond);
}

}  // namespace sim
