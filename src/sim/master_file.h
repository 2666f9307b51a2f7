// A virtual bus master's traffic written as text, one transaction a line, for runs on
// the bench that answer a bus (the emulators): the master is plugged in, plays its
// transactions in virtual time and the bench's stop button is pressed when it is done.
//
//   # I2C (24Cxx): bytes and addresses hexadecimal, counts decimal
//   write A0 00 DE AD       start, A0, address 00, the data bytes, stop
//   read A0 00 2            random read: start, A0, 00, start, A1, 2 bytes, stop
//   read A1 2               current-address read of 2 bytes
//   # Microwire (93Cxx): addresses and data hexadecimal
//   ewen | ewds | eral      the instructions without operands
//   write 10 ABCD           WRITE at 10; erase 10; wral ABCD; read 10 [count]
//   # both
//   wait 5ms                the bus idles (ns, us, ms or s)
//   period 100us            the clock period, before the first transaction (default 100us)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/masters/scripted_source.h"

namespace sim {

class TBench;

// Virtual time between the start of a run and the master's first transaction: longer
// than the adapter's power-up wait, so the emulator listens when the master begins.
inline constexpr uint64_t kMasterLeadNs = 400000000;
// The stop button is pressed this long after the master's last step.
inline constexpr uint64_t kMasterTailNs = 5000000;
// Longest master file read; a bigger one is not a master file.
inline constexpr size_t kMasterFileLimit = 1 << 20;

// Builds the master of `device`'s bus (an I2C 24Cxx or a Microwire 93Cxx name) from the
// text, starting at virtual time `startAt`. nullptr with `reason` (one line, naming the
// line number) when the text is not a master file for that bus.
std::shared_ptr<TScriptedSource> MakeMaster(const std::string& text, const std::string& device,
                                            uint64_t startAt, std::string& reason);

// Reads `file`, plugs its master into the bench (replacing earlier sources) and presses
// the stop button when its traffic is done. False with `reason` when the file cannot be
// used; the bench is unchanged then.
bool PlayMasterFile(TBench& bench, const std::string& file, const std::string& device,
                    std::string& reason);

// Plays the master file chosen on the bench (TBench::MasterFile) for a run emulating
// `device`; true without doing anything when none is chosen.
bool PlayChosenMaster(TBench& bench, const std::string& device, std::string& reason);

}  // namespace sim
