// The system clipboard behind the models' clipboard interface. The hex editor's private
// format travels under a MIME name that carries "CF_HexText" (on Windows Qt maps it to
// the registered clipboard format of that name); plain text is Latin-1, one character a
// byte, so that bytes copied from the text column come back unchanged.
#pragma once

#include <QString>

#include "platform/clipboard.h"

namespace hexedit::ui {

// The MIME name of "CF_HexText" data.
QString HexTextMimeType();

class TQtClipboard final : public platform::IClipboard {
 public:
  void SetItems(TItems items) override;
  std::optional<std::vector<unsigned char>> Item(const std::string& format) const override;
};

// Installs a TQtClipboard as the process-wide clipboard for its lifetime.
class TQtClipboardInstaller {
 public:
  TQtClipboardInstaller() { platform::SetClipboard(&clipboard_); }
  ~TQtClipboardInstaller() { platform::SetClipboard(nullptr); }
  TQtClipboardInstaller(const TQtClipboardInstaller&) = delete;
  TQtClipboardInstaller& operator=(const TQtClipboardInstaller&) = delete;

 private:
  TQtClipboard clipboard_;
};

}  // namespace hexedit::ui
