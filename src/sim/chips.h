// The virtual devices the bench can put in its socket, by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/virtual_chip.h"
#include "sim/device.h"

namespace sim {

// `name` is a device name ("loopback", a catalogue name of the I2C, Microwire, SPI and
// PIC families such as "24C02", "93C46 x16" or "PIC16F84", a part of the small serial
// families and the W29C011 such as "SDE2506", "TC89102P x16" or "77007", or "HCS200" for
// the rolling-code encoder), matched case-insensitively; `imageFile` optionally gives the
// initial memory (binary, at most the part's size; the rest stays erased; a PIC's in the PIC
// hex image layout). Returns nullptr with `reason` set when there is no such virtual device
// or the image cannot be used.
std::shared_ptr<TVirtualDevice> MakeVirtualDevice(const std::string& name,
                                                  const std::string& imageFile,
                                                  std::string& reason);
// The virtual serial memory or PIC of that catalogue name, erased (a one-time-programmable
// PIC as it leaves the factory), or nullptr.
std::shared_ptr<TVirtualChip> MakeVirtualChip(const std::string& name);
// Names MakeVirtualDevice knows, for help texts.
std::vector<std::string> VirtualDeviceNames();

}  // namespace sim
