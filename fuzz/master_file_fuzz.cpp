// The master file reader: any text is either refused with one line or builds a master
// whose script runs forward in time, for both buses it drives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/master_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a long file only repeats what a short one tests
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* device : {"24C16", "93C66", "93C46 x16"}) {
    std::string reason;
    auto master = sim::MakeMaster(text, device, 1000, reason);
    if (!master && (reason.empty() || reason.find('\n') != std::string::npos)) std::abort();
    if (master && master->EndTime() < 1000) std::abort();
  }
  return 0;
}
