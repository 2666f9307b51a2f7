// The adapter's wiring as data, and the line driver every engine clocks its bus with.
//
// The wiring table says, for every line the adapter brings out, which register and bit
// carry it and which level of the bit means "high" at the target (the adapter inverts
// most lines). Engines never spell register bits: a family names its lines once in a
// small wiring struct (SCL = Out5, SDA = Out4, ...) and drives them through a TLineDriver.
//
// TLineDriver keeps the data register the way an engine needs it:
//   TCopy::Private  - a private copy, initialised per call and written whole at every change
//                     (most engines: no read of the register, no locked operation per edge);
//   TCopy::ReadBack - the register read, one bit changed, written back (the I2C engine);
//   TCopy::Shared   - the port layer's DataShadow, kept current for other users of the lines
//                     (the script library's masters, whose threads may toggle lines
//                     side by side: one locked read-modify-write per edge);
//   TCopy::Owned    - DataShadow read once when the driver is made, then changed in a copy
//                     and stored back at every edge (a plain store): the shadow stays
//                     current for its readers, for an engine that alone drives the lines
//                     while the driver lives (the flash engine).
// Everything is inline: an edge costs the back end's Out and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "hw/ports.h"
#include "hw/timing.h"

namespace hw {

enum class TReg : uint8_t { LptData, LptStatus, LptControl, ComMcr, ComLcr, ComMsr };

enum class TLine : uint8_t {
  Out1,
  Out2,
  Out3,
  Out4,
  Out5,
  Out6,
  Out7,
  Out8,
  In1,
  In2,
  In3,
  In4,
  StopBtn,  // "high" = pressed
  Power,    // "high" = supply on
  RTS,
  DTR,
  TXD,
  CTS,
};
inline constexpr size_t kLineCount = static_cast<size_t>(TLine::CTS) + 1;

struct TLineWire {
  const char* Name;
  TReg Reg;
  uint8_t Mask;
  bool HighWhenSet;  // the line is high when its bit is 1
};

// The adapter: every line, its register bit and polarity.
inline constexpr std::array<TLineWire, kLineCount> kAdapterWiring{{
    {"Out1", TReg::LptData, 0x01, false},
    {"Out2", TReg::LptData, 0x02, false},
    {"Out3", TReg::LptData, 0x04, false},
    {"Out4", TReg::LptData, 0x08, false},
    {"Out5", TReg::LptData, 0x10, false},
    {"Out6", TReg::LptData, 0x20, false},
    {"Out7", TReg::LptData, 0x40, false},
    {"Out8", TReg::LptData, 0x80, false},
    {"In1", TReg::LptStatus, 0x80, true},
    {"In2", TReg::LptStatus, 0x40, false},
    {"In3", TReg::LptStatus, 0x20, false},
    {"In4", TReg::LptStatus, 0x10, false},
    {"StopBtn", TReg::LptStatus, 0x08, true},
    {"Power", TReg::LptControl, 0x01, true},
    {"RTS", TReg::ComMcr, 0x02, false},
    {"DTR", TReg::ComMcr, 0x01, true},
    {"TXD", TReg::ComLcr, 0x40, false},
    {"CTS", TReg::ComMsr, 0x10, false},
}};

constexpr const TLineWire& WireOf(TLine line) { return kAdapterWiring[static_cast<size_t>(line)]; }
constexpr uint8_t MaskOf(TLine line) { return WireOf(line).Mask; }

// `reg` with `line` set to `high` (the other bits kept).
constexpr uint8_t WithLine(uint8_t reg, TLine line, bool high) {
  const TLineWire& w = WireOf(line);
  return (high == w.HighWhenSet) ? static_cast<uint8_t>(reg | w.Mask)
                                 : static_cast<uint8_t>(reg & ~w.Mask);
}
// Whether `line` is high in a register value.
constexpr bool LineIn(uint8_t reg, TLine line) {
  const TLineWire& w = WireOf(line);
  return ((reg & w.Mask) != 0) == w.HighWhenSet;
}

// A data register value from the levels of some lines; every Out line not named takes
// `others` (the level most engines park the unused lines at).
struct TLevel {
  TLine Line;
  bool High;
};
constexpr uint8_t DataValue(std::initializer_list<TLevel> levels, bool others = true) {
  uint8_t v = others ? 0x00 : 0xFF;  // Out lines: bit 0 = high
  for (const TLevel& l : levels) v = WithLine(v, l.Line, l.High);
  return v;
}

// The four inputs as one level byte, the way the analyser stores a sample and the
// emulators watch the bus: In1 in bit 7 down to In4 in bit 4, a set bit a high line.
constexpr uint8_t InputLevels(uint8_t status) {
  uint8_t v = 0;
  if (LineIn(status, TLine::In1)) v |= 0x80;
  if (LineIn(status, TLine::In2)) v |= 0x40;
  if (LineIn(status, TLine::In3)) v |= 0x20;
  if (LineIn(status, TLine::In4)) v |= 0x10;
  return v;
}
static_assert(InputLevels(0x00) == 0x70 && InputLevels(0xF0) == 0x80 && InputLevels(0x8F) == 0xF0);

// A wait of a fixed number of delay-loop cycles, computed once from microseconds.
class TWaitCycles {
 public:
  constexpr TWaitCycles() = default;
  // A count past 2^31 - 1 comes back from TimeToCycle negative and is spent whole; a time
  // of zero or less waits nothing.
  explicit TWaitCycles(int32_t microseconds)
      : cycles_(microseconds > 0 ? static_cast<uint32_t>(TimeToCycle(microseconds)) : 0) {}
  static constexpr TWaitCycles FromCycles(uint32_t cycles) {
    TWaitCycles w;
    w.cycles_ = cycles;
    return w;
  }
  void operator()() const { WaitCycles(cycles_); }
  uint32_t Cycles() const { return cycles_; }

 private:
  uint32_t cycles_ = 0;
};

enum class TCopy { Private, ReadBack, Shared, Owned };

template <TCopy Mode = TCopy::Private>
class TLineDriver {
 public:
  // `initial` is the private copy's starting value (ignored by the other modes); it is
  // not written until the first change, as the engines' own copies were.
  explicit TLineDriver(uint8_t initial = 0)
      : io_(Io()),
        shadow_(Ports().DataShadow),
        data_(Ports().LptBase),
        status_(static_cast<uint16_t>(data_ + 1)),
        l_(Mode == TCopy::Owned ? Ports().DataShadow.load(std::memory_order_relaxed) : initial) {}

  // One line changed, the whole register written.
  void Set(TLine line, bool high) {
    if constexpr (Mode == TCopy::Private) {
      l_ = WithLine(l_, line, high);
      Io().Out(data_, l_);
    } else if constexpr (Mode == TCopy::Owned) {
      l_ = WithLine(l_, line, high);
      shadow_.store(l_, std::memory_order_relaxed);
      io_.Out(data_, l_);
    } else if constexpr (Mode == TCopy::ReadBack) {
      l_ = WithLine(Io().In(data_), line, high);
      Io().Out(data_, l_);
    } else {
      const uint8_t m = MaskOf(line);
      auto& shadow = Ports().DataShadow;
      // Out lines are high when their bit is 0.
      l_ = high ? static_cast<uint8_t>(shadow.fetch_and(static_cast<uint8_t>(~m)) & ~m)
                : static_cast<uint8_t>(shadow.fetch_or(m) | m);
      Io().Out(data_, l_);
    }
  }
  void Hi(TLine line) { Set(line, true); }
  void Lo(TLine line) { Set(line, false); }

  // Several lines in one write (where a sequence writes a whole value at once).
  void Set(std::initializer_list<TLevel> levels) {
    uint8_t v = Current();
    for (const TLevel& l : levels) v = WithLine(v, l.Line, l.High);
    Write(v);
  }
  // A whole register value, as some sequences give it.
  void Write(uint8_t value) {
    l_ = value;
    if constexpr (Mode == TCopy::Shared) Ports().DataShadow.store(value);
    if constexpr (Mode == TCopy::Owned) shadow_.store(value, std::memory_order_relaxed);
    Io().Out(data_, value);
  }

  // A whole value written as it stands, the copy left as it was: for sequences that write
  // fixed bytes in between and then go on from their own copy. Private copy only.
  void WriteAside(uint8_t value) {
    static_assert(Mode == TCopy::Private, "only a private copy can be left aside");
    Io().Out(data_, value);
  }

  // The clock line high, a wait, low, a wait: the pulse most serial buses clock with.
  void ClockPulse(TLine clock, const TWaitCycles& wait) {
    Set(clock, true);
    wait();
    Set(clock, false);
    wait();
  }

  // An input line as the adapter presents it.
  bool In(TLine line) const {
    if constexpr (Mode == TCopy::Owned) return LineIn(io_.In(status_), line);
    return LineIn(Io().In(status_), line);
  }
  uint8_t Status() const { return Io().In(status_); }

  // The register value as this driver last wrote it (the shadow for the shared mode).
  uint8_t Current() const {
    if constexpr (Mode == TCopy::Shared) return Ports().DataShadow.load();
    if constexpr (Mode == TCopy::Owned) return l_;
    if constexpr (Mode == TCopy::ReadBack) return Io().In(data_);
    return l_;
  }

 private:
  TIoBackend& io_;  // the back end when the driver was made (the owned copy uses it)
  std::atomic<uint8_t>& shadow_;
  uint16_t data_;
  uint16_t status_;
  uint8_t l_;
};

}  // namespace hw
