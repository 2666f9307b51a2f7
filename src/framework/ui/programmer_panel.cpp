#include "framework/ui/programmer_panel.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace framework::ui {

TProgrammerPanel::TProgrammerPanel(framework::TProgrammerFrame& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new QTabWidget(this);
  tabs->addTab(new QWidget(tabs), "Programmer");
  tabs->addTab(new QWidget(tabs), "Emulator");
  layout->addWidget(tabs);
}

}  // namespace framework::ui
