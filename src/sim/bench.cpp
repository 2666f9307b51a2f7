/*
 * Simulates a PC's port I/O in virtual nanoseconds: parallel-port and UART registers, a CMOS
 * clock, an adapter whose output and input lines connect to virtual devices, an optional
 * permission bitmap, and the serial device files. Every In/Out advances now_ by the access cost,
 * then lets a self-clocked socket device catch up, schedules newly added output faults, delivers
 * due pending edges, checks permission, and only then reaches Read or Write. Writes to the
 * adapter's registers recompute the output lines. OutputsChanged then filters those lines through
 * stuck, delay and dropout faults into targetView_, which ApplyToTarget passes to every driver.
 * Reads of the adapter's status or CTS call EvaluateInputs, which combines the drivers' drive with
 * pull-ups, ties, the stop button and input faults.
 */
#include "sim/bench.h"

#include <cmath>

namespace sim {

namespace {

constexpr uint64_t kSecond = 1000000000ull;
constexpr size_t kAccessFaultLimit = 65536;  // keeps a runaway loop from eating memory

// Maps a serial device-file name to its UART base; GetCommState and SetCommState only accept names
// found here.
struct TComName {
  const char* name;
  uint16_t base;
};
constexpr TComName kComNames[] = {
    {"COM1", 0x3F8}, {"COM2", 0x2F8}, {"COM3", 0x3E8}, {"COM4", 0x2E8}};

// Packs a value below 100 as two BCD digits, e.g. 59 gives 0x59.
uint8_t Bcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  // Shifts the count so day 0 is 0000-03-01, putting the leap day at the end of each computed
  // year; an era is a 400-year cycle of 146097 days, and the negative branch makes the division
  // floor.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The clock starts at 2026-01-01 00:00:00 when the bench is made.
constexpr int64_t kEpochSeconds = 1767225600;

}  // namespace

// AttachAdapter must run before ComputeOutputs so adapter_ is set. Seeding targetView_ equal to
// outputs_ means no edge is sent to anyone at start, and the probe starts from the combined
// initial levels.
TBench::TBench(const TBenchConfig& config)
    : cost_(config.accessCostNs),
      rtcPhase_(config.rtcPhaseNs % kSecond),
      adapterLpt_(config.adapterLpt),
      adapterCom_(config.adapterCom) {
  for (const char* n : {"LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"})
    portFiles_[n] = TPortFile::Present;
  cmosRam_[0x0B] = 0x02;  // 24-hour clock, BCD
  cmosRam_[0x0D] = 0x80;  // battery good
  // A fully set bitmap denies every port until ApplyIoAccessMap or ClearIoAccessMap replaces it.
  if (config.startDenied) permission_.emplace().fill(0xFF);
  AttachAdapter(adapterLpt_, adapterCom_);
  outputs_ = targetView_ = ComputeOutputs();
  inputs_ = EvaluateInputs(0);
  probe_.Clear(0, outputs_ | inputs_);
}

TBench::~TBench() {
  // The socket device is told it is unplugged, but it may outlive the bench through its
  // shared_ptr.
  if (socket_) socket_->OnUnplug();
}

// Returns null when no LPT sits at base; with a null adapter_ the adapter's LPT lines stay low and
// its registers read like a plain port.
TBench::TLpt* TBench::LptAt(uint16_t base) {
  for (auto& l : lpt_)
    if (l.base == base) return &l;
  return nullptr;
}

// A port belongs to a UART when it is one of the eight registers from that UART's base; returns -1
// otherwise.
int TBench::UartIndex(uint16_t port) const {
  for (int i = 0; i < 4; ++i)
    if (port >= kUartBase[i] && port < kUartBase[i] + 8) return i;
  return -1;
}

TUart& TBench::Uart(uint16_t base) {
  const int i = UartIndex(base);
  // An unknown base falls back to the first UART (0x3F8).
  return uart_[i < 0 ? 0 : i];
}

void TBench::AttachAdapter(uint16_t lptBase, uint16_t comBase) {
  const int old = UartIndex(adapterCom_);
  // The transmit hook is moved from the old adapter COM to the new one, so only one UART forwards
  // bytes to the socket.
  if (old >= 0) uart_[old].OnTransmit = nullptr;
  adapterLpt_ = lptBase;
  adapterCom_ = comBase;
  adapter_ = LptAt(lptBase);
  const int ui = UartIndex(comBase);
  if (ui >= 0)
    uart_[ui].OnTransmit = [this](uint64_t t, uint8_t b) {
      // Bytes go only to the socket, and not while a fault keeps it silent.
      if (socket_ && !socketSilent_) socket_->OnSerialByte(t, b);
    };
  // Recomputes the outputs for the new ports and sends any resulting edges to the target at the
  // current time.
  OutputsChanged(now_);
}

uint32_t TBench::ComputeOutputs() const {
  uint32_t o = 0;
  if (adapter_) {
    o = static_cast<uint8_t>(~adapter_->data);  // Out1..Out8 high when their bit is 0
    if (adapter_->control & 0x01) o |= Bit(TLine::Power);
  }
  const int ui = UartIndex(adapterCom_);
  if (ui >= 0) {
    const TUart& u = uart_[ui];
    // RTS is driven active-low from MCR bit 1, DTR follows MCR bit 0, and TXD idles high unless
    // LCR bit 6 (break) is set.
    if (!(u.Mcr() & 0x02)) o |= Bit(TLine::RTS);
    if (u.Mcr() & 0x01) o |= Bit(TLine::DTR);
    if (!(u.Lcr() & 0x40)) o |= Bit(TLine::TXD);
  }
  return o;
}

// ---------------------------------------------------------------------------------------
// Register access

uint8_t TBench::In(uint16_t port) {
  const uint64_t t = now_;
  now_ += cost_;
  ++accesses_;
  // An engine polling the adapter's status: one test for everything the long path
  // would look at.
  if (adapter_ && port == adapterLpt_ + 1 && Quiet()) return StatusByte(t);
  // The socket's own clock runs first, so its drive at time t is current before the inputs are
  // evaluated.
  if (clocked_) socket_->RunUntil(t);
  if (NewOutputFaults()) ScheduleOutputGlitches();
  if (!pending_.empty()) DeliverDue(t);
  // A denied access still costs time and counts as an access. It is recorded up to the limit and
  // then silently dropped.
  if (Denied(port)) {
    if (accessFaults_.size() < kAccessFaultLimit) accessFaults_.push_back({t, port, false});
    return 0xFF;
  }
  return Read(port, t);
}

void TBench::Out(uint16_t port, uint8_t value) {
  const uint64_t t = now_;
  now_ += cost_;
  ++accesses_;
  // An engine clocking the adapter's data lines: Out1..Out8 are the low byte of the
  // outputs (high when their bit is 0), nothing else changes with them.
  if (adapter_ && port == adapterLpt_ && Quiet()) {
    adapter_->data = value;
    // Only the low byte (Out1..Out8) changes; the upper bits keep the power and serial line
    // levels.
    const uint32_t now = (outputs_ & ~0xFFu) | static_cast<uint8_t>(~value);
    if (probe_.Enabled()) {
      // With the probe on, the general path records each edge and re-reads the inputs afterwards.
      OutputsChanged(t, now);
      return;
    }
    // Without faults the target sees what the PC drives, at once.
    const uint32_t changed = now ^ outputs_;
    outputs_ = now;
    // Quiet() means there are no faults, so the target sees exactly the changed bits, e.g. data
    // 0xFE after 0xFF makes Out1 go high.
    const uint32_t view = (targetView_ & ~changed) | (now & changed);
    const uint32_t seen = view ^ targetView_;
    if (!seen) return;
    targetView_ = view;
    const uint32_t levels = view | (inputs_ & ~kOutputLines);
    for (TVirtualDevice* dev : drivers_) dev->OnLines(t, levels, seen);
    return;
  }
  if (clocked_) socket_->RunUntil(t);
  if (NewOutputFaults()) ScheduleOutputGlitches();
  if (!pending_.empty()) DeliverDue(t);
  if (Denied(port)) {
    if (accessFaults_.size() < kAccessFaultLimit) accessFaults_.push_back({t, port, true});
    return;
  }
  Write(port, value, t);
}

void TBench::OutWord(uint16_t port, uint16_t value) {
  const uint64_t t = now_;
  now_ += cost_;
  ++accesses_;
  // Unlike In and Out, this does not run the socket's clock or schedule new faults. The low byte
  // goes to port and the high byte to port+1, each checked against the map on its own.
  if (!pending_.empty()) DeliverDue(t);
  for (uint16_t k = 0; k < 2; ++k) {
    const uint16_t p = static_cast<uint16_t>(port + k);
    if (Denied(p)) {
      if (accessFaults_.size() < kAccessFaultLimit) accessFaults_.push_back({t, p, true});
      continue;
    }
    Write(p, static_cast<uint8_t>(value >> (8 * k)), t);
  }
}

void TBench::KernelOut(uint16_t port, uint8_t value) {
  const uint64_t t = now_;
  now_ += cost_;
  ++accesses_;
  // Skips the permission map, pending deliveries and the socket's clock; only time and the access
  // count move.
  Write(port, value, t);
}

void TBench::DelayLoop(uint32_t cycles) {
  const uint64_t t = now_;
  // Each cycle is counted as two accesses, e.g. 1000 cycles at 1000 ns cost 2 ms.
  accesses_ += 2ull * cycles;
  now_ += 2ull * cycles * cost_;
  // A denied loop records one fault at its start time, naming 0x70 if that port is denied, else
  // 0x71; an allowed loop leaves the CMOS index at 0.
  if (Denied(0x70) || Denied(0x71)) {
    if (accessFaults_.size() < kAccessFaultLimit)
      accessFaults_.push_back({t, static_cast<uint16_t>(Denied(0x70) ? 0x70 : 0x71), true});
  } else {
    cmosIndex_ = 0;
  }
  if (NewOutputFaults()) ScheduleOutputGlitches();
  // Edges due during the loop are delivered at its end time, not at their own times.
  if (!pending_.empty()) DeliverDue(now_);
}

void TBench::Advance(uint64_t ns) {
  now_ += ns;
  if (NewOutputFaults()) ScheduleOutputGlitches();
  if (!pending_.empty()) DeliverDue(now_);
  // The UARTs are brought up to the new time as well, because no port access will do it.
  for (auto& u : uart_) u.Sync(now_);
}

uint8_t TBench::Read(uint16_t port, uint64_t t) {
  // The adapter's LPT is matched before the generic loop so its status register goes through the
  // live input lines.
  if (adapter_ && port >= adapterLpt_ && port <= adapterLpt_ + 2) {
    switch (port - adapterLpt_) {
      case 0:
        return adapter_->data;
      case 1:
        return StatusByte(t);
      default:
        // Control reads return the low six bits written, with bits 6 and 7 reading 1.
        return static_cast<uint8_t>((adapter_->control & 0x3F) | 0xC0);
    }
  }
  for (auto& l : lpt_) {
    if (port < l.base || port > l.base + 2) continue;
    switch (port - l.base) {
      case 0:
        return l.data;
      case 1:
        return 0x7F;  // nothing attached: the status pins float high
      default:
        return static_cast<uint8_t>((l.control & 0x3F) | 0xC0);
    }
  }
  const int ui = UartIndex(port);
  if (ui >= 0) {
    const unsigned reg = port - kUartBase[ui];
    // Before the modem status register of the adapter's COM port is read, it is refreshed from
    // CTS.
    if (reg == 6 && kUartBase[ui] == adapterCom_) {
      // CTS is the adapter's input: the line high reads as bit 4 clear.
      const uint32_t in = EvaluateInputs(t);
      uart_[ui].SetModemInputs((in & Bit(TLine::CTS)) ? 0x00 : 0x10, t);
    }
    return uart_[ui].Read(reg, t);
  }
  if (port == 0x71) return CmosRead(t);
  if (port == 0x70) return 0xFF;  // the index register is write-only
  return 0xFF;
}

void TBench::Write(uint16_t port, uint8_t value, uint64_t t) {
  for (auto& l : lpt_) {
    if (port < l.base || port > l.base + 2) continue;
    const unsigned reg = port - l.base;
    if (reg == 0) l.data = value;
    if (reg == 2) l.control = value;
    // A status-register write on the adapter still triggers a recompute. Data and control writes
    // update the outputs, because control bit 0 drives Power.
    if (&l == adapter_ && reg != 1) OutputsChanged(t);
    return;
  }
  const int ui = UartIndex(port);
  if (ui >= 0) {
    const unsigned reg = port - kUartBase[ui];
    uart_[ui].Write(reg, value, t);
    // Only LCR (break → TXD) and MCR (RTS, DTR) affect the adapter's lines.
    if (kUartBase[ui] == adapterCom_ && (reg == 3 || reg == 4)) OutputsChanged(t);
    return;
  }
  if (port == 0x70) {
    // Bit 7 of the index port is dropped, so the index always stays inside the 128-byte RAM.
    cmosIndex_ = static_cast<uint8_t>(value & 0x7F);
  } else if (port == 0x71) {
    // The time registers, C and D are read-only; writes to them are ignored.
    if (cmosIndex_ >= 0x0E || cmosIndex_ == 0x0A || cmosIndex_ == 0x0B)
      cmosRam_[cmosIndex_] = value;
  }
}

uint8_t TBench::CmosRead(uint64_t t) {
  // Shifts time so the first second ends at rtcPhase_. For example, with 300 ms, clock = t + 700
  // ms, so second 1 begins at t = 300 ms. A phase of 0 is treated as a full second, so clock
  // equals t.
  const uint64_t clock = t + kSecond - (rtcPhase_ ? rtcPhase_ : kSecond);
  const uint64_t second = clock / kSecond;
  switch (cmosIndex_) {
    case 0x0C: {
      uint8_t flags = 0;
      // Reading C reports at most one update-ended flag per second boundary crossed since the
      // previous read, and the read clears it. The interrupt flag is added only when register B
      // enables update interrupts.
      if (rtcTicking_ && second > lastCRead_) {
        flags = 0x10;                              // update ended
        if (cmosRam_[0x0B] & 0x10) flags |= 0x80;  // interrupt request
      }
      lastCRead_ = second;
      return flags;
    }
    case 0x0A: {
      // UIP reads set during the last 244 µs before each second boundary, and never while the
      // clock is stopped.
      const bool uip = rtcTicking_ && clock % kSecond >= kSecond - 244000;
      return static_cast<uint8_t>((cmosRam_[0x0A] & 0x7F) | (uip ? 0x80 : 0) | 0x20);
    }
    case 0x0B:
      return cmosRam_[0x0B];
    case 0x0D:
      return 0x80;
    default:
      break;
  }
  if (cmosIndex_ <= 0x09 || cmosIndex_ == 0x32) {
    // A stopped clock always reads the fixed start time.
    const int64_t secs = kEpochSeconds + static_cast<int64_t>(rtcTicking_ ? second : 0);
    const int64_t days = secs / 86400;
    const unsigned sod = static_cast<unsigned>(secs % 86400);
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    switch (cmosIndex_) {
      case 0x00:
        return Bcd(sod % 60);
      case 0x02:
        return Bcd(sod / 60 % 60);
      case 0x04:
        return Bcd(sod / 3600);
      case 0x06:
        // Days since 1970-01-01 map to 1 (Sunday) through 7, e.g. day 0, a Thursday, gives
        // (0+4)%7+1 = 5.
        return Bcd(static_cast<unsigned>((days + 4) % 7) + 1);
      case 0x07:
        return Bcd(d);
      case 0x08:
        return Bcd(m);
      case 0x09:
        return Bcd(static_cast<unsigned>(y % 100));
      case 0x32:
        return Bcd(static_cast<unsigned>(y / 100));
      default:
        return 0;  // alarm registers
    }
  }
  return cmosRam_[cmosIndex_];
}

// ---------------------------------------------------------------------------------------
// Lines

uint8_t TBench::StatusByte(uint64_t t) {
  ++statusReads_;
  // The low byte of the read count rolls over every 256 reads, which gates the wall-clock check.
  if (busyPoll_ && (statusReads_ & 0xFF) == 0) BusyPoll();
  // Looked at before it is taken: a plain load costs nothing, the exchange a locked
  // operation on every read.
  if (stopRequest_.load(std::memory_order_relaxed) &&
      stopRequest_.exchange(false, std::memory_order_relaxed)) {
    // The press starts at this read's time and is released kStopPressNs later by EvaluateInputs.
    stopAt_ = t;
    stopUntil_ = t + kStopPressNs;
  }
  const uint32_t in = EvaluateInputs(t);
  uint8_t s = 0x07;
  // In1 reads non-inverted in bit 7, In2..In4 inverted in bits 6..4, and the stop button in bit 3;
  // bits 0..2 always read 1.
  if (in & Bit(TLine::In1)) s |= 0x80;
  if (!(in & Bit(TLine::In2))) s |= 0x40;
  if (!(in & Bit(TLine::In3))) s |= 0x20;
  if (!(in & Bit(TLine::In4))) s |= 0x10;
  if (in & Bit(TLine::StopBtn)) s |= 0x08;
  return s;
}

uint32_t TBench::EvaluateInputs(uint64_t t) {
  TDrive d;
  for (TVirtualDevice* dev : drivers_) {
    // Drives from all drivers are OR-ed per line, so any driver pulling low wins over pull-ups and
    // highs.
    if (socketSilent_ && dev == socket_.get()) continue;
    const TDrive x = dev->Drive(t);
    d.low |= x.low;
    d.high |= x.high;
  }
  constexpr uint32_t kRead =
      Bit(TLine::In1) | Bit(TLine::In2) | Bit(TLine::In3) | Bit(TLine::In4) | Bit(TLine::CTS);
  // A line pulled low reads low; else one driven high, or left floating at its pull-up,
  // reads high. A tied input reads its output's level unless pulled low.
  uint32_t lv = ~d.low & (d.high | floatHigh_) & kRead & ~tiedInputs_;
  if (tiedInputs_)
    for (TLine l : {TLine::In1, TLine::In2, TLine::In3, TLine::In4, TLine::CTS}) {
      const uint32_t b = Bit(l);
      const int tie = tie_[static_cast<unsigned>(l)];
      // tie_ holds the output index plus one. For example, In1 tied to Out1 reads high only while
      // Out1 is high and no driver pulls In1 low.
      if (tie && (outputs_ & (1u << (tie - 1))) && !(d.low & b)) lv |= b;
    }
  // Clearing both fields ends a PressStop press; a PressStopAt press has stopUntil_ at the maximum
  // and stays held.
  if (t >= stopUntil_) stopAt_ = stopUntil_ = UINT64_MAX;  // the finger is off the button
  // The read-count trigger uses a strict comparison, so the button shows on the first read after
  // the count is passed.
  if (t >= stopAt_ || statusReads_ > stopAfterReads_) lv |= Bit(TLine::StopBtn);
  // Input faults act on the computed level, after ties, pull-ups and the stop button.
  if (!faults_.Empty()) lv = faults_.ApplyToInputs(t, lv);
  const uint32_t changed = lv ^ inputs_;
  if (changed && probe_.Enabled())
    for (unsigned i = static_cast<unsigned>(TLine::In1); i < kLineCount; ++i)
      if (changed & (1u << i)) probe_.Record(t, static_cast<TLine>(i), (lv >> i) & 1);
  inputs_ = lv;
  return lv;
}

void TBench::OutputsChanged(uint64_t t, uint32_t now) {
  // Outputs_ always tracks what the PC drives. The target's view is changed only for changed
  // lines, and faults may hold those lines back.
  const uint32_t changed = now ^ outputs_;
  if (!changed) return;
  if (probe_.Enabled())
    for (unsigned i = 0; i < static_cast<unsigned>(TLine::In1); ++i)
      if (changed & (1u << i)) probe_.Record(t, static_cast<TLine>(i), (now >> i) & 1);
  outputs_ = now;
  uint32_t view = (targetView_ & ~changed) | (now & changed);
  if (!faults_.Empty()) {
    for (unsigned i = 0; i < static_cast<unsigned>(TLine::In1); ++i) {
      const uint32_t b = 1u << i;
      if (!(changed & b)) continue;
      const TLine line = static_cast<TLine>(i);
      bool level;
      if (faults_.Stuck(line, t, level)) {
        // A stuck line takes its forced level at once, and no delay is drawn for it.
        view = level ? (view | b) : (view & ~b);
        continue;
      }
      if (const uint64_t delay = faults_.DrawDelay(line)) {
        // A delayed line keeps its old target level now. Its new level is queued for t + delay and
        // delivered by DeliverDue.
        view = (view & ~b) | (targetView_ & b);
        pending_.push({t + delay, line, (now & b) ? 1 : 0});
      }
    }
  }
  ApplyToTarget(t, view);
  // Let the probe see how the target answered the edge.
  if (probe_.Enabled() && !drivers_.empty()) EvaluateInputs(t);
}

void TBench::ApplyToTarget(uint64_t t, uint32_t view) {
  // The combined levels give the target its view of the outputs and the last-read inputs. Drivers
  // also get the mask of changed outputs.
  const uint32_t changed = view ^ targetView_;
  if (!changed) return;
  targetView_ = view;
  const uint32_t levels = view | (inputs_ & ~kOutputLines);
  for (TVirtualDevice* dev : drivers_) {
    if (socketSilent_ && dev == socket_.get()) continue;  // the part no longer answers
    dev->OnLines(t, levels, changed);
  }
  if (socket_ && !socketSilent_ && !faults_.Empty())
    socketSilent_ = faults_.SocketSilent(changed & view);
}

void TBench::ScheduleOutputGlitches() {
  const auto& g = faults_.Glitches();
  // Each call schedules only the fault entries added since the previous call. Input faults are
  // only counted here, because EvaluateInputs applies them when inputs are read.
  for (; glitchesScheduled_ < g.size(); ++glitchesScheduled_) {
    const auto& x = g[glitchesScheduled_];
    if (!(Bit(x.line) & kOutputLines)) continue;  // input glitches are applied on reading
    pending_.push({x.start, x.line, -1});
    pending_.push({x.end, x.line, -1});
  }
  // A dropout or a stuck output holds its level through its window even when the PC
  // does not touch the line, then the line goes back to what the PC drives.
  const auto& d = faults_.Dropouts();
  for (; dropoutsScheduled_ < d.size(); ++dropoutsScheduled_) {
    const auto& x = d[dropoutsScheduled_];
    if (!(Bit(x.line) & kOutputLines)) continue;
    pending_.push({x.start, x.line, 0});
    pending_.push({x.end, x.line, kDriven});
  }
  const auto& s = faults_.Sticks();
  for (; sticksScheduled_ < s.size(); ++sticksScheduled_) {
    const auto& x = s[sticksScheduled_];
    if (!(Bit(x.line) & kOutputLines)) continue;
    pending_.push({x.from, x.line, x.level ? 1 : 0});
    // A stick lasting forever gets no release event.
    if (x.to != TFaultInjector::kForever) pending_.push({x.to, x.line, kDriven});
  }
}

void TBench::DeliverDue(uint64_t t) {
  // The heap is ordered by time, earliest first, so events are applied in order. Each one uses its
  // own time, which can be earlier than t.
  while (!pending_.empty() && pending_.top().t <= t) {
    const TPending p = pending_.top();
    pending_.pop();
    const uint32_t b = Bit(p.line);
    uint32_t view = targetView_;
    if (p.level == kDriven)
      view = (view & ~b) | (outputs_ & b);
    else if (p.level < 0)
      view ^= b;
    else
      view = p.level ? (view | b) : (view & ~b);
    ApplyToTarget(p.t, view);
  }
}

uint32_t TBench::Levels() { return targetView_ | EvaluateInputs(now_); }

void TBench::ResetProbe() { probe_.Clear(now_, Levels()); }

void TBench::Plug(std::shared_ptr<TVirtualDevice> device) {
  // Any previous socket device is unplugged first; a null device leaves the socket empty.
  Unplug();
  if (!device) return;
  socket_ = std::move(device);
  socketSilent_ = false;
  clocked_ = socket_->RunsOnItsOwn();
  // The socket goes to the front of drivers_ because Unplug removes the first entry.
  drivers_.insert(drivers_.begin(), socket_.get());
  socket_->OnPlug(*this, now_, Levels());
}

void TBench::Unplug() {
  if (!socket_) return;
  socket_->OnUnplug();
  clocked_ = false;
  drivers_.erase(drivers_.begin());
  socket_.reset();
}

void TBench::AddSource(std::shared_ptr<TVirtualDevice> source) {
  drivers_.push_back(source.get());
  sources_.push_back(std::move(source));
  // The source is added to drivers_ before OnPlug, so it can already drive lines when Levels is
  // computed.
  sources_.back()->OnPlug(*this, now_, Levels());
}

void TBench::ClearSources() {
  for (auto& s : sources_) s->OnUnplug();
  sources_.clear();
  drivers_.clear();
  // Clearing every driver and re-adding the socket keeps it first.
  if (socket_) drivers_.push_back(socket_.get());
}

void TBench::TieInput(TLine input, TLine output) {
  tie_[static_cast<unsigned>(input)] = static_cast<int8_t>(static_cast<unsigned>(output) + 1);
  tiedInputs_ |= Bit(input);
}

void TBench::UntieInput(TLine input) {
  tie_[static_cast<unsigned>(input)] = 0;
  tiedInputs_ &= ~Bit(input);
}

void TBench::SetFloatLevel(TLine input, bool high) {
  floatHigh_ = high ? (floatHigh_ | Bit(input)) : (floatHigh_ & ~Bit(input));
}

void TBench::SerialToPc(uint8_t byte, uint64_t t) {
  const int ui = UartIndex(adapterCom_);
  // A time of 0 means now.
  if (ui >= 0) uart_[ui].PeerSend(t ? t : now_, byte);
}

void TBench::PressStopAt(uint64_t t) {
  stopAt_ = t;
  stopUntil_ = UINT64_MAX;
}
// The count is relative to the reads made so far; the button shows once that many more status
// reads have been exceeded.
void TBench::PressStopAfterStatusReads(uint64_t reads) { stopAfterReads_ = statusReads_ + reads; }
void TBench::SetBusyPoll(std::function<void()> poll) {
  busyPoll_ = std::move(poll);
  // Only the thread that installs the poll runs it.
  busyPollThread_ = std::this_thread::get_id();
  nextPoll_ = std::chrono::steady_clock::now() + kBusyPollInterval;
}

void TBench::BusyPoll() {
  // Every 256th status read looks at the wall clock: the check costs nothing per read.
  if (polling_ || std::this_thread::get_id() != busyPollThread_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextPoll_) return;
  polling_ = true;  // the poll's own reads (a repaint) do not poll again
  busyPoll_();
  polling_ = false;
  // The next deadline is measured from the poll's end, so a slow poll cannot run back to back.
  nextPoll_ = std::chrono::steady_clock::now() + kBusyPollInterval;
}

void TBench::ReleaseStop() {
  stopRequest_.store(false, std::memory_order_relaxed);
  stopUntil_ = UINT64_MAX;
  stopAt_ = UINT64_MAX;
  // Clears every way of holding the button, including a pending PressStop not yet seen by a status
  // read.
  stopAfterReads_ = UINT64_MAX;
}

// ---------------------------------------------------------------------------------------
// Device files

void TBench::SetPortFile(const std::string& name, TPortFile state) { portFiles_[name] = state; }

bool TBench::IsOpen(const std::string& name) const {
  for (const auto& [h, n] : openFiles_)
    if (n == name) return true;
  return false;
}

int32_t TBench::OpenPortFile(const std::string& name, std::string* reason) {
  const auto it = portFiles_.find(name);
  // A name never registered counts as absent; the constructor registers LPT1..3 and COM1..4 as
  // present.
  const TPortFile state = it == portFiles_.end() ? TPortFile::Absent : it->second;
  if (state == TPortFile::Absent) {
    if (reason) *reason = name + ": no such port on this bench";
    return -1;
  }
  if (state == TPortFile::Busy) {
    if (reason) *reason = name + ": held by another program";
    return -1;
  }
  if (IsOpen(name)) {
    if (reason) *reason = name + ": already open (held by this program)";
    return -1;
  }
  // Handles start at 0x100 and are never reused; each name can be open under one handle at a time.
  const int32_t h = nextHandle_++;
  openFiles_[h] = name;
  return h;
}

void TBench::ClosePortFile(int32_t handle) { openFiles_.erase(handle); }

bool TBench::GetCommState(int32_t handle, hw::TCommState& state) {
  const auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return false;
  for (const auto& c : kComNames) {
    if (it->second != c.name) continue;
    const TSerialFormat f = Uart(c.base).Format();
    // The rate derived from the divisor is rounded, e.g. a divisor of 12 reads back as 9600.
    state.BaudRate = static_cast<uint32_t>(std::lround(f.Baud()));
    state.ByteSize = f.dataBits;
    state.Parity = f.parity;
    state.StopBits = f.stopBits;
    return true;
  }
  return false;  // not a serial port
}

bool TBench::SetCommState(int32_t handle, const hw::TCommState& state) {
  const auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return false;
  for (const auto& c : kComNames) {
    if (it->second != c.name) continue;
    if (state.BaudRate == 0 || state.BaudRate > 115200) return false;
    if (state.ByteSize < 5 || state.ByteSize > 8 || state.Parity > 4 || state.StopBits > 2)
      return false;
    // StopBits 1 is accepted only with five data bits, StopBits 2 only with six to eight, and 0
    // with any size.
    if ((state.StopBits == 1) != (state.ByteSize == 5) && state.StopBits != 0) return false;
    const double exact = 115200.0 / state.BaudRate;
    const long div = std::lround(exact);
    // Like a PC serial driver: a rate the clock cannot make within 2 % is refused.
    if (div < 1 || div > 65535 || std::fabs(exact - static_cast<double>(div)) / exact > 0.02)
      return false;
    TSerialFormat f;
    f.divisor = static_cast<uint16_t>(div);
    f.dataBits = state.ByteSize;
    f.parity = state.Parity;
    f.stopBits = state.StopBits;
    Uart(c.base).SetFormat(f);
    return true;
  }
  return false;
}

bool TBench::ApplyIoAccessMap(const uint8_t* map, std::string* reason) {
  if (!map) {
    if (reason) *reason = "no access map";
    return false;
  }
  permission_.emplace();
  // The map must hold 8192 bytes, one bit per port from 0 to 65535; a set bit denies that port.
  std::copy(map, map + 8192, permission_->begin());
  return true;
}

}  // namespace sim
