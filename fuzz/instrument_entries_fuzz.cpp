// Typed entries of the instruments (the converter's boxes under every type, the pulse
// generator's period and width boxes) and bench clock-source texts must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "sim/sources.h"
#include "tools/hex_dec.h"
#include "tools/pulse_gen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (int type = 0; type < 7; ++type) {
    (void)tools::HexDecConvert(text, type, true);
    (void)tools::HexDecConvert(text, type, false);
  }
  std::string reason;
  (void)sim::ParseClockSource(text, reason);
  tools::TPulseSettings settings;
  tools::TPulsGenForm form(settings);
  form.FormCreate();
  for (int i = 0; i < (selector & 7); ++i) form.PeriodBtnClick();
  for (int i = 0; i < ((selector >> 3) & 3); ++i) form.WidthBtnClick();
  form.PeriodEdit = text;
  form.ApplyPeriod();
  form.WidthEdit = text;
  form.ApplyWidth();
  if (settings.WidthUs > settings.PeriodUs || settings.PeriodUs <= 0) __builtin_trap();
  return 0;
}
