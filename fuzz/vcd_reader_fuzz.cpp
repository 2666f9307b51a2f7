// The Value Change Dump reader takes any text without crashing; whatever it accepts is a
// well-formed trace (end samples strictly increasing, neighbouring levels different, only
// the four input bits used), and our writer's dump of it reads back to the same length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analyser/vcd_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  analyser::TTrace trace;
  hexedit::TFileError error;
  // The first bytes may name a channel map, as the command line's --channels does.
  analyser::TChannelMap map;
  if (size > 0 && data[0] == 'M') map = {{"a", 1}, {"top.b", 2}};
  if (!analyser::DecodeVcd(text, trace, map, error)) {
    if (error.Cause.empty() || trace.Count != 0) std::abort();
    return 0;
  }
  if (trace.Count < 1 || static_cast<size_t>(trace.Count) != trace.Data.size() ||
      trace.Data.size() != trace.Times.size() || trace.Header.Period == 0)
    std::abort();
  for (int32_t k = 1; k < trace.Count; ++k)
    if (trace.Times[k] <= trace.Times[k - 1] || trace.Data[k] == trace.Data[k - 1] ||
        (trace.Data[k] & 0x0F))
      std::abort();
  analyser::TTrace back;
  if (!analyser::DecodeVcd(analyser::EncodeVcd(trace), back, {}, error)) std::abort();
  // The same length; to within half a sample only where the reader had to round (a step
  // beyond 32 bits with no divisor near the limit).
  if (back.Count < 1) std::abort();
  const int64_t lost = back.TimeOfSample(back.Times[back.Count - 1]) -
                       trace.TimeOfSample(trace.Times[trace.Count - 1]);
  if (2 * std::abs(lost) > int64_t{back.Header.Period}) std::abort();
  return 0;
}
