// The programmer panel beside each hex editor page: a view over TProgrammerFrame with its
// Programmer and Emulator tabs.
#pragma once

#include <QWidget>

#include "framework/programmer_frame.h"

namespace framework::ui {

class TProgrammerPanel : public QWidget {
  Q_OBJECT

 public:
  // The panel shows and drives `model`, which the page owns and outlives the panel.
  explicit TProgrammerPanel(framework::TProgrammerFrame& model, QWidget* parent = nullptr);

  framework::TProgrammerFrame& Model() { return model_; }

 private:
  framework::TProgrammerFrame& model_;
};

}  // namespace framework::ui
