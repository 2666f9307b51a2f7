// The bottom of the hardware layer: the active port back end and the process-wide port
// state. Everything else in hw/ (waits, line operations, calibration) sits on this.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hw/io_backend.h"

namespace hw {

// The process-wide port state under its own names. One instance; tests reset it.
struct TPortState {
  std::string PrinterPort = "LPT1";
  std::string ComPort = "COM2";
  uint16_t LptBase = 0;
  uint16_t ComBase = 0;
  // Last value the line operations wrote to the LPT data register. Atomic because the
  // script and instrument threads toggle lines too.
  std::atomic<uint8_t> DataShadow{0};
  std::atomic<int32_t> ComHandle{-1};
  // UART register addresses derived from ComBase by SetComRegisters.
  uint16_t ComRBR = 0, ComIER = 0, ComLCR = 0, ComMCR = 0, ComLSR = 0, ComMSR = 0;
  // Timing: delay-loop cycles per second and nanoseconds per sampling step.
  std::atomic<uint32_t> Delay{0};
  std::atomic<uint32_t> CycleTime{0};
};

TPortState& Ports();

// The active back end. There always is one; until a real one is installed every access
// goes to a null back end that reads 0xFF (a floating bus) and ignores writes.
TIoBackend& Io();
void SetIoBackend(TIoBackend* backend);  // not owned; nullptr restores the null back end

}  // namespace hw
