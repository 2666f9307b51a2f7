// Any bytes as the kept image of a chip in the bench's socket (a file in the user's state
// folder that anything may have touched): a chip takes it whole or refuses it and stays
// as it was, and what it took it gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "sim/chips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto names = sim::VirtualDeviceNames();
  const std::string name = names[data[0] % names.size()];
  std::string reason;
  auto chip = sim::MakeVirtualDevice(name, "", reason);
  if (!chip) return 0;
  const auto before = chip->ExportMemory();
  const std::span<const uint8_t> image(data + 1, size - 1);
  reason.clear();
  if (chip->ImportMemory(image, reason)) {
    if (chip->ExportMemory() != std::vector<uint8_t>(image.begin(), image.end())) std::abort();
  } else {
    if (reason.empty() || chip->ExportMemory() != before) std::abort();
  }
  return 0;
}
