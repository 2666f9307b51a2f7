// The dialogs the models ask for, as Qt message boxes and file dialogs.
#pragma once

#include <QString>

#include "platform/dialogs.h"

class QWidget;

namespace app::ui {

class TQtDialogs final : public platform::IDialogs {
 public:
  platform::TModalResult MessageBox(const std::string& caption, const std::string& text,
                                    unsigned buttons, platform::TMsgIcon icon) override;
  void Beep() override;
  bool OpenFileDialog(const platform::TFileDialogRequest& request, std::string& fileName) override;
  bool SaveFileDialog(const platform::TFileDialogRequest& request, std::string& fileName) override;
};

// "Description|*.a;*.b|..." as a Qt filter list ("Description (*.a *.b);;...").
QString QtFilterOf(const std::string& filter);

// Installs the Qt side of the process hooks: dialogs and the UI-thread invoker for worker
// threads (the status window, whose Cancel needs it, installs the pending-events pass
// between cells). Call once on the UI thread.
void InstallQtHooks();
void RemoveQtHooks();

}  // namespace app::ui
