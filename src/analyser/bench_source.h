// The waveform sources a capture on the simulated bench can be given, by a short text:
//
//   i2c[:HEX]          a master page-writes the bytes (default 48656C6C6F) into a 24C02
//                      from address 0 and reads them back (SCL In1, SDA In2, 100 kHz)
//   microwire[:HEX]    a host enables writes, writes the 16-bit words (default
//                      1234,ABCD) into a 93C46 x16 from address 0, reads them back and
//                      disables writes (CLK In1, DI In2, DO In3, CS In4)
//   clock:HZ[:DUTY[:PERIODS[:INn]]]   a square wave (default 50 % duty, 1000 periods,
//                      In1)
//   vcd:FILE           a recorded VCD played back (its first four 1-bit signals)
//
// Each source ends the capture when it is done: the bench's stop button is pressed a
// little after its last edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/masters/bus_traffic.h"

namespace sim {
class TBench;
}

namespace analyser {

struct TBenchSource {
  std::shared_ptr<sim::TVirtualDevice> Device;
  uint64_t EndTime = 0;              // virtual time of the last edge
  std::vector<sim::TBusItem> Items;  // the bus traffic played (bus sources only)
  std::string DecodeDevice;          // the catalogue device that decodes it, or ""
};

// Builds the source with its first edge at `startAt`. False with a one-line `reason`.
bool MakeBenchSource(const std::string& text, uint64_t startAt, TBenchSource& source,
                     std::string& reason);

// Checks a source text without building it (for argument checks before any hardware is touched).
bool CheckBenchSourceText(const std::string& text, std::string& reason);

// Puts the source on the bench starting now (plus a settling millisecond) and has the
// stop button pressed 100 µs after its last edge.
bool StartBenchSource(sim::TBench& bench, const std::string& text, TBenchSource& source,
                      std::string& reason);

}  // namespace analyser
