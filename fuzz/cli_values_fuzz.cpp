// The values the command line reads out of its words, each with the reader it uses:
// addresses (--start, --end: hexadecimal entries), whole numbers, decimal entries,
// channel lists (--channels SCL=In1,...) and bench source texts (--source). None may
// crash, and what each accepts must read back the same: an address printed again in
// hexadecimal is the same address, a channel list names each input once, and a source
// text that the argument check accepts is one the bench can build.
// (cli_args_fuzz drives whole command lines; it is slow, as each run builds every
// subcommand. This target puts the readers alone through many more inputs.)
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "analyser/bench_source.h"
#include "analyser/vcd_file.h"
#include "base/convert.h"
#include "tools/hex_dec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const auto v = base::HexEntryToInt64(text)) {
    char again[24];
    std::snprintf(again, sizeof again, "%" PRIX64, static_cast<uint64_t>(*v));
    if (base::HexEntryToInt64(again) != v) std::abort();
  }
  if (const auto v = base::HexEntryToInt(text)) {
    if (base::HexEntryToInt64(text) != int64_t{*v} && *v >= 0) std::abort();
  }
  if (const auto v = base::TryStrToInt64(text)) {
    if (base::TryStrToInt64(std::to_string(*v)) != v) std::abort();
  }
  (void)tools::ParseDecimal(text);

  analyser::TChannelMap map;
  std::string why;
  if (analyser::ParseChannelMap(text, map, why)) {
    std::set<int> inputs;
    for (const auto& [name, input] : map)
      if (name.empty() || input < 1 || input > 4 || !inputs.insert(input).second) std::abort();
  } else if (why.empty()) {
    std::abort();  // a refusal always says why
  }

  // A recorded VCD is read from the file the text names: left to the VCD reader's target.
  if (text.rfind("vcd:", 0) != 0) {
    std::string reason;
    const bool checked = analyser::CheckBenchSourceText(text, reason);
    analyser::TBenchSource source;
    std::string built;
    if (analyser::MakeBenchSource(text, 0, source, built) != checked) std::abort();
    if (!checked && reason.empty()) std::abort();
  }
  return 0;
}
