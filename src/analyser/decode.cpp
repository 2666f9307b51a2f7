#include "analyser/decode.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "devices/events.h"
#include "devices/i2c.h"
#include "devices/microwire.h"
#include "framework/catalogue.h"

namespace analyser {

TDecodeKind DecodeKindOf(uint16_t deviceIndex) {
  if (deviceIndex >= framework::kDeviceCount) return TDecodeKind::None;
  const std::string_view prefix =
      std::string_view(framework::DeviceInfo(deviceIndex).Code).substr(0, 4);
  if (prefix == "i2cn") return TDecodeKind::I2C;
  if (prefix == "miwi") return TDecodeKind::Microwire;
  return TDecodeKind::None;
}

bool DecodeTrace(const TTrace& trace, uint16_t deviceIndex, framework::TListControl& list,
                 std::vector<uint32_t>& decodeIndex) {
  if (DecodeKindOf(deviceIndex) == TDecodeKind::None) return false;
  list.Items.clear();
  list.ItemIndex = -1;
  return DecodeTrace(
      trace, deviceIndex, [&list](std::string_view line) { list.Items.emplace_back(line); },
      decodeIndex);
}

bool DecodeTrace(const TTrace& trace, uint16_t deviceIndex, const devices::TLineSink& line,
                 std::vector<uint32_t>& decodeIndex) {
  const TDecodeKind kind = DecodeKindOf(deviceIndex);
  if (kind == TDecodeKind::None) return false;
  const int32_t count = std::min<int32_t>(trace.Count, static_cast<int32_t>(trace.Data.size()));
  const std::span<const uint8_t> levels(trace.Data.data(), static_cast<size_t>(std::max(count, 0)));
  const int32_t high = count - 1;
  if (kind == TDecodeKind::I2C)
    devices::DecodeI2CSamples(levels, high);
  else
    devices::DecodeMicrowireSamples(levels, high, deviceIndex);
  std::vector<int32_t> positions(static_cast<size_t>(std::max(devices::EventCount, 0)) + 1, 0);
  // The listers fill positions for lines 0..lastLine while it is above 0.
  const int32_t lastLine = std::max(devices::EventCount, 1);
  if (kind == TDecodeKind::I2C)
    devices::ListI2CEvents(line, positions, lastLine);
  else
    devices::ListMicrowireEvents(line, positions, lastLine);
  decodeIndex.assign(positions.begin(), positions.end());
  return true;
}

}  // namespace analyser
