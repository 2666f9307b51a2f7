#include "sim/socket_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// Larger than any chip the bench holds: a bigger file is not one of our images and is
// not read into memory.
constexpr std::uintmax_t kLargestImage = 1 << 20;

}  // namespace

TSocketStore::TSocketStore(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {}

std::string TSocketStore::DefaultFolder() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/state";
  } else {
    base = "/tmp";
  }
  return base + "/varnix/bench";
}

std::string TSocketStore::PathOf(const std::string& deviceName) const {
  std::string file;
  for (const char c : deviceName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file[0] == '.') file = "_" + file;
  return folder_ + "/" + file + ".bin";
}

bool TSocketStore::Has(const std::string& deviceName) const {
  std::error_code ec;
  return fs::is_regular_file(PathOf(deviceName), ec);
}

TSocketStore::TLoad TSocketStore::Load(TVirtualDevice& device, std::string& reason) const {
  if (!device.KeepsMemory()) return TLoad::NoImage;
  const std::string path = PathOf(device.Name());
  std::error_code ec;
  if (!fs::exists(path, ec)) return TLoad::NoImage;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kLargestImage) {
    reason = "the kept socket image " + path + " is not an image of the " + device.Name();
    return TLoad::Refused;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image(static_cast<size_t>(size));
  if (!in ||
      !in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
    reason = "the kept socket image " + path + " cannot be read";
    return TLoad::Refused;
  }
  std::string why;
  if (!device.ImportMemory(image, why)) {
    reason = path + ": " + why;
    return TLoad::Refused;
  }
  return TLoad::Loaded;
}

bool TSocketStore::Save(const TVirtualDevice& device, std::string& reason) const {
  if (!device.KeepsMemory()) return true;
  const std::vector<uint8_t> image = device.ExportMemory();
  const std::string path = PathOf(device.Name());
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    reason = "the socket image cannot be kept in " + folder_ + ": " + ec.message();
    return false;
  }
  if (!base::WriteFileAtomically(path, {reinterpret_cast<const char*>(image.data()), image.size()},
                                 &reason))
    return false;
  return true;
}

bool TSocketStore::Forget(const std::string& deviceName, std::string& reason) const {
  std::error_code ec;
  fs::remove(PathOf(deviceName), ec);
  if (ec) {
    reason = "the socket image " + PathOf(deviceName) + " cannot be removed: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace sim
