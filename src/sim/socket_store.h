// The bench's socket keeps its chip between runs, like a chip left in a real socket:
// one image per device in a folder of the user's state ($XDG_STATE_HOME/varnix/bench,
// default ~/.local/state/varnix/bench), loaded when the chip is plugged at the start of a
// run and written (atomically) when the run ends or the chip is taken out. Any virtual
// device that keeps memory (TVirtualDevice::ExportMemory) is kept this way.
#pragma once

#include <string>

#include "sim/device.h"

namespace sim {

class TSocketStore {
 public:
  // An empty folder means the default one.
  explicit TSocketStore(std::string folder = {});
  static std::string DefaultFolder();
  const std::string& Folder() const { return folder_; }

  // The image file of a device name ("93C46 x16" -> ".../93C46_x16.bin").
  std::string PathOf(const std::string& deviceName) const;
  bool Has(const std::string& deviceName) const;

  enum class TLoad { Loaded, NoImage, Refused };
  // Puts the kept image into the device. NoImage: nothing kept (the device stays as it
  // is). Refused: the file cannot be read or is not an image of this part; `reason` says
  // why in one line and the device is unchanged.
  TLoad Load(TVirtualDevice& device, std::string& reason) const;
  // Writes the device's image through a temporary file renamed over the old one, so a
  // failed write keeps the last image. A device that keeps nothing writes nothing.
  bool Save(const TVirtualDevice& device, std::string& reason) const;
  // Forgets the kept image: the next run starts from an erased chip.
  bool Forget(const std::string& deviceName, std::string& reason) const;

 private:
  std::string folder_;
};

}  // namespace sim
