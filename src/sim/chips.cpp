#include "sim/chips.h"

#include <algorithm>
#include <cctype>

#include "sim/chips/clocked_serial_eeprom.h"
#include "sim/chips/hc05_target.h"
#include "sim/chips/hc11_target.h"
#include "sim/chips/hcs_encoder.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/microwire_eeprom.h"
#include "sim/chips/pic.h"
#include "sim/chips/spi_eeprom.h"
#include "sim/chips/w29c011.h"
#include "sim/chips/x24c.h"
#include "sim/sources.h"

namespace sim {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::shared_ptr<TVirtualChip> MakeVirtualChip(const std::string& name) {
  if (const TI2CParams* p = FindI2CParams(name)) return std::make_shared<TI2CEeprom>(*p);
  if (const TMicrowireParams* p = FindMicrowireParams(name))
    return std::make_shared<TMicrowireEeprom>(*p);
  if (const TSpiParams* p = FindSpiParams(name)) return std::make_shared<TSpiEeprom>(*p);
  if (const THc05Params* p = FindHc05Params(name)) return std::make_shared<THc05Target>(*p);
  if (SameName(name, "MC68HC11E9")) return std::make_shared<THc11Target>();
  if (SameName(name, "HCS200")) return std::make_shared<THcsEncoder>();
  if (const TPicParams* p = FindPicParams(name)) return std::make_shared<TVirtualPic>(*p);
  if (auto chip = MakeSmallSerialChip(name)) return chip;
  if (auto chip = MakeX24Chip(name)) return chip;
  if (SameName(name, "W29C011")) return std::make_shared<TW29c011Chip>();
  return nullptr;
}

std::shared_ptr<TVirtualDevice> MakeVirtualDevice(const std::string& name,
                                                  const std::string& imageFile,
                                                  std::string& reason) {
  const std::string key = Lower(name);
  if (key == "loopback") {
    if (!imageFile.empty()) {
      reason = "the loopback plug has no memory to load an image into";
      return nullptr;
    }
    return std::make_shared<TLoopbackDevice>();
  }
  if (auto chip = MakeVirtualChip(name)) {
    if (!imageFile.empty() && !chip->LoadImage(imageFile, reason)) return nullptr;
    return chip;
  }
  reason = "no virtual device named \"" + name + "\" on the bench";
  return nullptr;
}

std::vector<std::string> VirtualDeviceNames() {
  std::vector<std::string> names{"loopback", "HCS200"};
  for (const auto& p : I2CParamsTable()) names.push_back(p.name);
  for (const auto& p : SpiParamsTable()) names.push_back(p.name);
  for (const auto& p : Hc05ParamsTable()) names.push_back(p.name);
  names.push_back("MC68HC11E9");
  for (const auto& p : MicrowireParamsTable()) {
    names.push_back(p.name);
    if (p.addrBits8) names.push_back(std::string(p.name) + " x16");
  }
  for (const auto& p : PicParamsTable()) names.push_back(p.name);
  // One socket serves both organisations of a TC891xx (its Out2 pin chooses).
  for (const auto& p : SmallSerialParts()) names.push_back(p.params.name);
  for (const char* n : {"X24C44", "X24C30", "X24C00", "W29C011"}) names.push_back(n);
  return names;
}

}  // namespace sim
