// The analyser file reader takes any bytes without crashing or allocating beyond its
// limit; whatever it accepts, our writer writes and the reader reads back to the same
// trace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analyser/ltf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  analyser::TTrace trace;
  hexedit::TFileError error;
  if (!analyser::DecodeLtf(bytes, trace, error)) {
    if (error.Cause.empty() || trace.Count != 0) std::abort();
    return 0;
  }
  if (trace.Count < 0 || static_cast<size_t>(trace.Count) != trace.Data.size() ||
      trace.Data.size() != trace.Times.size() ||
      static_cast<size_t>(trace.Count) * analyser::kLtfRecordSize > size)
    std::abort();
  analyser::TTrace back;
  if (!analyser::DecodeLtf(analyser::EncodeLtf(trace), back, error)) std::abort();
  back.Header.DataRecord = trace.Header.DataRecord;  // the writer chooses its own
  if (back.Header != trace.Header || back.Count != trace.Count || back.Data != trace.Data ||
      back.Times != trace.Times)
    std::abort();
  return 0;
}
