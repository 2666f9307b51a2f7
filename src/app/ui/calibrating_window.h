// The small borderless window shown while a calibration or the timing test keeps the
// user-interface thread busy: a view over app::CalibratingForm().
#pragma once

#include <QWidget>

#include "app/calibration.h"

class QLabel;

namespace app::ui {

class TCalibratingWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TCalibratingWindow(app::TCalibratingForm& model, QWidget* parent = nullptr);
  ~TCalibratingWindow() override;

  QString Text() const;

 private:
  void Changed();

  app::TCalibratingForm& model_;
  QLabel* text_;
};

// Creates the window, hidden, as a child of the main window (it goes with it) and hooks
// it to the program's calibrating window model.
TCalibratingWindow* InstallCalibratingWindow(QWidget* mainWindow);

}  // namespace app::ui
