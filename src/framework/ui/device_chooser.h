// The view of a device chooser: the drop-down list of devices, the information line
// under it and the small run button at its right.
#pragma once

#include <QWidget>
#include <functional>

#include "framework/device_frame.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace framework::ui {

class TDeviceChooser : public QWidget {
  Q_OBJECT

 public:
  // `changed` runs after the model handled a pick or a run click (the host shows what
  // followed from it); `runGuard` wraps the run click (the host keeps one adapter
  // activity at a time).
  TDeviceChooser(framework::TDeviceFrame& model, std::function<void()> changed,
                 std::function<void(const std::function<void()>&)> runGuard,
                 QWidget* parent = nullptr);

  void Sync();
  QComboBox* SelectDeviceBox() const { return box_; }
  QToolButton* RunButton() const { return run_; }

 private:
  void Picked(int index);

  framework::TDeviceFrame& model_;
  std::function<void()> changed_;
  std::function<void(const std::function<void()>&)> runGuard_;
  QComboBox* box_;
  QLabel* info_;
  QToolButton* run_;
};

}  // namespace framework::ui
