#include "sim/chips/hc05_target.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/bench.h"

namespace sim {

namespace {

constexpr THc05Params kParts[] = {
    {"MC68HC05B4/4MHz", 0x2000, false}, {"MC68HC05B6/4MHz", 0x2000, true},
    {"MC68HC05B8/4MHz", 0x2000, true},  {"MC68HC05B16/4MHz", 0x4000, true},
    {"MC68HC05B32/4MHz", 0x8000, true},
};

constexpr uint16_t kEepcr = 0x07, kBaud = 0x0D, kSccr2 = 0x0F, kScsr = 0x10, kScdr = 0x11;
constexpr uint8_t kTe = 0x08, kRe = 0x04;
constexpr uint8_t kE1Pgm = 0x01, kE1Lat = 0x02, kE1Era = 0x04;
constexpr uint16_t kRamStart = 0x50;
// The bootstrap loader's SCI setting: 9600 baud from the 4 MHz crystal.
constexpr uint8_t kBootBaud = 0xC0;

}  // namespace

std::span<const THc05Params> Hc05ParamsTable() { return kParts; }

const THc05Params* FindHc05Params(std::string_view name) {
  for (const auto& p : kParts)
    if (SameName(name, p.name)) return &p;
  return nullptr;
}

uint8_t SampleSerialFrame(uint8_t byte, uint64_t txBitNs, uint64_t rxBitNs, bool* framing) {
  auto level = [&](uint64_t t) {
    const uint64_t bit = t / txBitNs;
    if (bit == 0) return 0;                        // start bit
    if (bit <= 8) return (byte >> (bit - 1)) & 1;  // data, least significant first
    return 1;                                      // stop bit and idle line
  };
  uint8_t r = 0;
  for (int j = 1; j <= 8; ++j)
    if (level(j * rxBitNs + rxBitNs / 2)) r = static_cast<uint8_t>(r | (1u << (j - 1)));
  if (framing) *framing = level(9 * rxBitNs + rxBitNs / 2) == 0;
  return r;
}

THc05Target::THc05Target(const THc05Params& params)
    : TVirtualChip(params.name, params.eeprom ? kEepromSize : 0), p_(params) {
  cpu_.VectorTop = static_cast<uint16_t>(p_.mapSize - 1);
}

uint8_t THc05Target::RomByte(uint16_t address) const {
  // A fixed image per part: every address gives the same byte in every run.
  uint32_t x = address * 2654435761u ^ p_.mapSize;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return static_cast<uint8_t>(x);
}

uint8_t THc05Target::Peek(uint16_t address) const {
  if (address < 0x20) return regs_[address];
  if (address >= kRamStart && address < 0x100) return ram_[address - kRamStart];
  if (p_.eeprom && address >= kEepromStart && address < kEepromStart + kEepromSize)
    return Memory()[address - kEepromStart];
  if (address < p_.mapSize) return RomByte(address);
  return 0xFF;
}

uint64_t THc05Target::PcBitNs() const {
  if (!bench_) return 104'167;
  const double baud = bench_->Uart(bench_->AdapterCom()).Format().Baud();
  return static_cast<uint64_t>(std::llround(1e9 / baud));
}

uint64_t THc05Target::SciBitNs(bool transmit) const {
  const uint8_t baud = mode_ == TMode::Bootstrap ? kBootBaud : regs_[kBaud];
  static constexpr uint64_t kPrescaler[4] = {1, 3, 4, 13};
  const uint64_t p = kPrescaler[(baud >> 6) & 3];
  const unsigned n = transmit ? (baud >> 3) & 7 : baud & 7;
  return 1'000'000'000ull * 32 * p * (1ull << n) / kCrystalHz;
}

void THc05Target::Reset(uint64_t t, uint32_t levels) {
  RunUntil(t);
  // Power came or went: RAM and registers are lost either way; the EEPROM is kept.
  ram_.fill(0);
  regs_.fill(0);
  rdrf_ = overrun_ = framing_ = tdrFull_ = false;
  shiftEnd_ = 0;
  latchedAddress_.reset();
  pumping_ = false;
  bootCount_ = -1;
  bootStored_ = 0;
  now_ = t;
  if (!Powered()) {
    mode_ = TMode::Off;
    return;
  }
  // Powered: only a release of reset starts the bootstrap loader. Powered with reset
  // already released the part would run its own ROM program, which is not modelled: it
  // idles until the next reset.
  (void)levels;
  mode_ = TMode::Reset;
}

bool THc05Target::Busy(uint64_t) const { return pumping_; }

void THc05Target::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  RunUntil(t);
  if (!(changed & Bit(TLine::RTS))) return;
  if (levels & Bit(TLine::RTS))
    ReleaseReset(t);
  else
    mode_ = TMode::Reset;  // held in reset: the CPU stops where it is
}

void THc05Target::ReleaseReset(uint64_t t) {
  regs_.fill(0);
  rdrf_ = overrun_ = framing_ = tdrFull_ = false;
  latchedAddress_.reset();
  pumping_ = false;
  mode_ = TMode::Bootstrap;
  bootCount_ = -1;
  bootStored_ = 0;
  now_ = t;
}

void THc05Target::RunUntil(uint64_t t) {
  if (mode_ != TMode::Running) {
    now_ = std::max(now_, t);
    return;
  }
  while (now_ < t) {
    const int cycles = cpu_.Step();
    if (cycles == 0) {
      if (cpu_.State() == THc05Cpu::TState::Halted) Violation(now_, cpu_.HaltReason());
      mode_ = TMode::Reset;  // stopped, waiting or halted: nothing runs until a reset
      now_ = t;
      return;
    }
    now_ += static_cast<uint64_t>(cycles) * kBusCycleNs;
  }
}

void THc05Target::OnSerialByte(uint64_t t, uint8_t byte) {
  RunUntil(t);
  if (mode_ == TMode::Off || mode_ == TMode::Reset) return;
  const bool receiving = mode_ == TMode::Bootstrap || (regs_[kSccr2] & kRe);
  if (!receiving) return;
  bool framing = false;
  const uint8_t got = SampleSerialFrame(byte, PcBitNs(), SciBitNs(false), &framing);
  if (mode_ == TMode::Bootstrap) {
    if (bootCount_ < 0) {
      bootCount_ = got;
      ram_[0] = got;  // 0x50
      bootStored_ = 1;
    } else if (bootStored_ < bootCount_ && kRamStart + bootStored_ < 0x100) {
      ram_[bootStored_++] = got;
    }
    if (bootStored_ >= bootCount_ || kRamStart + bootStored_ >= 0x100) {
      // The whole program is in RAM: the loader jumps to it.
      mode_ = TMode::Running;
      cpu_.Reset(0x51);
      now_ = std::max(now_, t);
    }
    return;
  }
  ReceiveByte(t, got);
  framing_ = framing_ || framing;
}

void THc05Target::ReceiveByte(uint64_t, uint8_t byte) {
  if (rdrf_) {
    overrun_ = true;  // the byte is lost; the one in RDR stays
    return;
  }
  rdr_ = byte;
  rdrf_ = true;
}

void THc05Target::ServiceTransmitter() {
  if (tdrFull_ && now_ >= shiftEnd_) TransmitNext();
}

void THc05Target::TransmitNext() {
  // The shifter takes the byte in TDR when it is free; the PC receives the frame as its own
  // UART samples it.
  const uint64_t start = std::max(tdrWritten_, shiftEnd_);
  const uint64_t bit = SciBitNs(true);
  shiftEnd_ = start + 10 * bit;
  tdrFull_ = false;
  if (bench_) bench_->SerialToPc(SampleSerialFrame(tdr_, bit, PcBitNs(), nullptr), start);
}

uint8_t THc05Target::Read(uint16_t address) {
  if (address == kScsr) {
    ServiceTransmitter();
    uint8_t s = 0;
    if (!tdrFull_) s |= 0x80;                       // TDRE
    if (!tdrFull_ && now_ >= shiftEnd_) s |= 0x40;  // TC
    if (rdrf_) s |= 0x20;
    if (overrun_) s |= 0x08;
    if (framing_) s |= 0x02;
    return s;
  }
  if (address == kScdr) {
    rdrf_ = overrun_ = framing_ = false;
    return rdr_;
  }
  if (p_.eeprom && address >= kEepromStart && address < kEepromStart + kEepromSize &&
      (regs_[kEepcr] & kE1Lat))
    return 0xFF;  // the array cannot be read while a cycle is set up
  return Peek(address);
}

void THc05Target::Write(uint16_t address, uint8_t value) {
  if (address < 0x20) {
    if (address == kEepcr) {
      WriteEepcr(value);
      return;
    }
    regs_[address] = value;
    if (address == kScdr) {
      if (!(regs_[kSccr2] & kTe)) return;
      ServiceTransmitter();  // a byte still waiting in TDR is overwritten, as on the part
      tdr_ = value;
      tdrFull_ = true;
      tdrWritten_ = now_;
      ServiceTransmitter();
    }
    return;
  }
  if (address >= kRamStart && address < 0x100) {
    ram_[address - kRamStart] = value;
    return;
  }
  if (p_.eeprom && address >= kEepromStart && address < kEepromStart + kEepromSize) {
    if (!(regs_[kEepcr] & kE1Lat)) {
      Violation(now_, "EEPROM write without E1LAT at " + std::to_string(address));
      return;
    }
    if (pumping_) return;  // the latched byte cannot change during a cycle
    latchedAddress_ = address;
    latchedData_ = value;
    return;
  }
  // ROM: writes have no effect.
}

void THc05Target::WriteEepcr(uint8_t value) {
  const uint8_t old = regs_[kEepcr];
  if (!(value & kE1Lat)) value = static_cast<uint8_t>(value & ~kE1Pgm);  // E1PGM needs E1LAT
  regs_[kEepcr] = value;
  if (!(old & kE1Pgm) && (value & kE1Pgm)) {
    pumping_ = true;
    pumpOn_ = now_;
    if (!latchedAddress_) Violation(now_, "EEPROM charge pump on without a latched byte");
  }
  if ((old & kE1Pgm) && !(value & kE1Pgm)) {
    pumping_ = false;
    if (latchedAddress_) {
      const uint64_t held = now_ - pumpOn_;
      const size_t i = *latchedAddress_ - kEepromStart;
      if (held < kEepromCycleNs) {
        Violation(now_, "EEPROM " + std::string(old & kE1Era ? "erase" : "program") + " of " +
                            std::to_string(*latchedAddress_) + " ended after " +
                            std::to_string(held) + " ns, less than " +
                            std::to_string(kEepromCycleNs));
      } else if (old & kE1Era) {
        Memory()[i] = 0xFF;
      } else {
        Memory()[i] &= latchedData_;
      }
    }
  }
  if (!(value & kE1Lat)) latchedAddress_.reset();
}

}  // namespace sim
