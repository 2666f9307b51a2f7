// Any settings file text: reading it never crashes, and what was read survives being
// written and read again unchanged (names and values keep every byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::TSettingsStore store;
  std::string warning;
  store.LoadText(text, &warning);
  (void)store.ReadRect("MainForm");
  (void)store.ReadInteger("", "Port", 0);
  (void)store.ReadString("Options", "Language", "");
  const std::string saved = store.ToText();
  platform::TSettingsStore again;
  std::string warning2;
  again.LoadText(saved, &warning2);
  if (!warning2.empty() || again.ToText() != saved) std::abort();
  return 0;
}
