// The script function library: the 86 routines a script reaches the adapter, the bus
// masters, the hex editor buffer, the analyser trace and the message windows with.
//
// Every routine is declared to the compiler from its declaration text (unit SYSTEM, in
// table order) and bound in the executor under its name in upper case. The routines run
// on the script thread. The port, timing and bus routines act there directly; everything
// that reads or changes a window (message window, the editor's message pane, the hex
// editor page, the analyser page) is handed to the UI thread with platform::RunOnUiThread,
// so a script never touches a window from its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "script/engine/engine.h"

namespace hexedit {
class TBytescope;
}

namespace script {

// The analyser window's current page as the library sees it. Called on the UI thread.
class IScriptAnalyserPage {
 public:
  virtual ~IScriptAnalyserPage() = default;
  virtual int32_t Count() const = 0;
  // Level byte and end sample of entry pos (0 <= pos < Count).
  virtual uint8_t Level(int32_t pos) const = 0;
  virtual uint32_t EndSample(int32_t pos) const = 0;
  virtual uint32_t Period() const = 0;  // ns per sample
  // The page's decode list.
  virtual void AddDecodeLine(const std::string& line) = 0;
  virtual void ClearDecodeList() = 0;
};

// The document windows a script reaches. Called on the UI thread; each routine looks the
// current page up anew.
class IScriptWindows {
 public:
  virtual ~IScriptWindows() = default;
  // The buffer of the hex editor window's current page, nullptr without a page.
  virtual hexedit::TBytescope* CurrentHexPage() = 0;
  virtual void ShowHexEditWindow() = 0;
  virtual void HideHexEditWindow() = 0;
  // The analyser window's current page, nullptr without a page.
  virtual IScriptAnalyserPage* CurrentAnalyserPage() = 0;
};

// What one run's routines reach: the windows, plus the script editor's message pane.
class IScriptHost : public IScriptWindows {
 public:
  virtual void AddMsgDebug(const std::string& msg) = 0;
};

// Program-wide state of the library: the script bus timings (delay-loop cycles; reset at
// the start of every run) and the position in the analyser trace (kept between runs).
struct TScriptLibraryState {
  std::atomic<uint32_t> I2cClockCycles{0};
  std::atomic<uint32_t> I2cWriteCycles{0};
  std::atomic<uint32_t> SpiClockCycles{0};
  std::atomic<uint32_t> SpiWriteCycles{0};
  std::atomic<int32_t> SamplePos{0};
};
TScriptLibraryState& LibraryState();
// Back to program start (tests).
void ResetLibraryState();

struct TLibraryRoutine {
  const char* Declaration;  // registered exactly as written
  engine::THostFn Fn;
};
inline constexpr size_t kLibraryRoutineCount = 86;
// The library in declaration order.
std::span<const TLibraryRoutine> LibraryRoutines();

// The compiler's unit callback: for "SYSTEM" declares every routine in table order, then
// the standard library, and answers true; any other unit is an error.
bool DeclareLibrary(engine::TCompiler& compiler, const std::string& unitName);
// Binds every routine under its upper-case name with the call shape of its declaration,
// then the standard run-time library. `host` may be null: no windows, no message pane.
bool RegisterLibrary(engine::TExecutor& exec, IScriptHost* host);

// ---- The script bus masters -----------------------------------------------------------
// Each busy-wait honours a stop request of `exec` (when given), so a run with absurd
// timings still ends on Stop; otherwise they are straight sequences of line operations
// and counted waits.
//
// I2C: SDA is Out4 (high = released) read back on In2, SCL is Out5.
void ConfigI2C(int32_t clockTime, int32_t writeTime, const engine::TExecutor* exec = nullptr);
void StopI2C(const engine::TExecutor* exec = nullptr);
void StartI2C(const engine::TExecutor* exec = nullptr);
uint8_t ReadByteI2C(bool acknowledge, const engine::TExecutor* exec = nullptr);
// True when the acknowledge was read and the device pulled SDA low; always true without it.
bool WriteByteI2C(uint8_t data, bool readAcknowledge, const engine::TExecutor* exec = nullptr);
// SPI: chip select Out3 (active low), SCK Out5 (idle low), MOSI Out4, MISO In3.
void ConfigSPI(int32_t clockTime, int32_t writeTime);
void StopSPI();
void StartSPI();
uint8_t ReadByteSPI(const engine::TExecutor* exec = nullptr);
void WriteByteSPI(uint8_t data, const engine::TExecutor* exec = nullptr);

// Busy-waits `cycles` delay-loop cycles in slices, ending early when `exec` is asked to
// stop (a negative count given to a script's WaitCycles is about 2^32 cycles).
void ScriptWaitCycles(uint32_t cycles, const engine::TExecutor* exec);

}  // namespace script
