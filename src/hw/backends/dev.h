// `dev`: the ports through Linux device files, without root. Register accesses are
// translated one by one, with as few system calls as the registers allow (on a USB serial
// adapter each one is a USB transfer):
//   LPT base+0/1/2 (the configured LPT)  ppdev PPWDATA/PPRDATA, PPRSTATUS, PPWCONTROL on
//                                        the claimed port; the control register reads from
//                                        the back end's copy, as the kernel itself answers
//                                        PPRCONTROL from its copy
//   COM base+0..7 (the configured COM)   the tty: THR write(), RBR read() (non-blocking),
//                                        MCR DTR/RTS to one TIOCMBIS/TIOCMBIC/TIOCMSET,
//                                        LCR break to TIOCSBRK/TIOCCBRK, LCR format and the
//                                        divisor latch to termios, MSR from TIOCMGET, LSR
//                                        from FIONREAD; MCR and LCR read from copies
//   0x70/0x71                            an emulated CMOS clock (TCmosClock)
//   anything else                        reads 0xFF, writes are ignored
// The LPT and COM bases are the table's for the port names and, as well, whatever base
// the settings give those ports (an address typed in Options reaches the same port).
// ppdev and the parallel-port drivers under it pass the PC register values through
// unchanged (the status read is the status register as read, hardware-inverted busy bit
// and all), so the LPT registers mean what they mean on the bare port.
//
// Claiming a parallel port makes the kernel rewrite its control register (to 0x0C), which
// switches the adapter's power off. The back end remembers the power state at its end
// (in `stateDir`) and, when it was on, switches it on again right after the next claim.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hw/backends/cmos_clock.h"
#include "hw/io_backend.h"

namespace hw {

class TDevBackend final : public TIoBackend {
 public:
  // Opens and claims the parallel port of `lptName` ("" for none) for the back end's
  // lifetime; the serial port `comName` ("" for none) is reached through the handle the
  // program opens for it or, until it does, through a descriptor the back end opens on
  // first use. `time` drives the emulated clock (the host clocks unless a test gives
  // its own; it must outlive the back end). `stateDir` keeps the adapter's power state
  // between runs ("" keeps nothing). System calls go through SysCalls() as it is now.
  static std::unique_ptr<TDevBackend> Create(const std::string& lptName, const std::string& comName,
                                             std::string& reason,
                                             TCmosTimeSource& time = SystemCmosTime(),
                                             const std::string& stateDir = "");
  // Where the program keeps the power state: $XDG_STATE_HOME/varnix/dev (default
  // ~/.local/state/varnix/dev).
  static std::string DefaultStateDir();
  ~TDevBackend() override;

  const char* Name() const override { return "dev"; }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void OutWord(uint16_t port, uint16_t value) override;
  // The same emulated accesses as calibration counts, `cycles` times.
  void DelayLoop(uint32_t cycles) override;

  int32_t OpenPortFile(const std::string& name, std::string* reason) override;
  void ClosePortFile(int32_t handle) override;
  // A tty is not opened to find out (its open and close move DTR and RTS).
  bool PortFileUsable(const std::string& name) override;
  bool GetCommState(int32_t handle, TCommState& state) override;
  bool SetCommState(int32_t handle, const TCommState& state) override;
  // The kernel mediates every access; there is no map to install.
  bool ApplyIoAccessMap(const uint8_t*, std::string*) override { return true; }
  bool NeedsPortDriver() const override { return false; }
  bool UsesRealTime() const override { return true; }

  // The format bits (0..5) of a line control register for a line format, and back.
  static uint8_t LcrFormatOf(const TCommState& state);
  static void ApplyLcrFormat(uint8_t lcr, TCommState& state);

  uint16_t LptBase() const { return lptBase_; }
  uint16_t ComBase() const { return comBase_; }
  // The last failure of a translated access or a serial-format request, one line.
  std::string LastError() const;
  // Translated accesses that the system refused since the back end was made.
  uint64_t FailedAccesses() const { return failedAccesses_; }
  // What the user should hear about while the port works on (a serial rate the port
  // rounded, the power restored after the claim). Notices from before a handler is set
  // are handed to it then; the program's factory sends them to standard error.
  void SetNoticeHandler(std::function<void(const std::string&)> handler);

 private:
  TDevBackend(const std::string& lptName, const std::string& comName, TCmosTimeSource& time);

  bool AtLpt(uint16_t port, unsigned& reg) const;
  bool AtCom(uint16_t port, unsigned& reg) const;
  std::string PowerFile() const;
  void RestorePower();
  void RememberPower();
  void Notice(const std::string& text);
  void ComOpened();  // a new descriptor: the copies of its registers are unknown
  void KnowMcr(int fd);
  void CheckRate(uint32_t asked, uint32_t actual);
  uint8_t LptIn(unsigned reg);
  void LptOut(unsigned reg, uint8_t value);
  uint8_t ComIn(unsigned reg);
  void ComOut(unsigned reg, uint8_t value);
  int ComFd();  // -1 while the tty cannot be reached
  void ReleaseLazyCom();
  uint8_t FormatBits(int fd);
  void ApplyFormatBits(int fd, uint8_t lcr);
  void ApplyDivisor(int fd);
  // Cheap enough for a polling loop: the text is only built when asked for.
  void Failed(bool com, const char* what, int err);
  void FailedText(const std::string& text);

  std::string lptName_, comName_;
  uint16_t lptBase_ = 0, comBase_ = 0;
  int lptFd_ = -1;
  uint8_t lptControl_ = 0x0C;   // bits 0..3 as last written (the kernel's copy)
  uint8_t lptControlHigh_ = 0;  // bits 4 and 5 (interrupt enable, data direction)
  std::string stateDir_;

  std::set<int> handles_;  // what OpenPortFile gave out and ClosePortFile has not taken
  int comHandle_ = -1;     // the program's open handle for comName_, if any
  int comLazyFd_ = -1;     // opened by the back end on first use while no handle exists
  bool comLazyFailed_ = false;
  uint8_t lcrHigh_ = 0;       // bits 6 (break) and 7 (divisor latch access)
  uint8_t lcrFormat_ = 0x03;  // bits 0..5 as the tty was last told or found
  bool lcrKnown_ = false;
  uint8_t ier_ = 0, mcr_ = 0, scratch_ = 0, fcr_ = 0, lastRbr_ = 0;
  bool mcrKnown_ = false;  // DTR and RTS in mcr_ are the tty's
  // A byte the tty's queue refused: the holding register is not empty until it goes.
  bool txPending_ = false;
  uint8_t txByte_ = 0;
  uint8_t msrLines_ = 0;  // CTS, DSR, RI, DCD as bits 4..7 at the previous MSR read
  bool msrKnown_ = false;
  uint16_t divisor_ = 12;
  bool divisorWritten_ = false;

  TCmosClock cmos_;
  const char* lastWhat_ = nullptr;  // the refused request, or nullptr for lastText_
  int lastErrno_ = 0;
  bool lastOnCom_ = false;
  std::string lastText_;
  uint64_t failedAccesses_ = 0;
  std::function<void(const std::string&)> notice_;
  std::vector<std::string> pendingNotices_;
};

}  // namespace hw
