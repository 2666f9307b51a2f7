// The programmer panel beside each hex editor page: a view over TProgrammerFrame with its
// Programmer and Emulator tabs.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "framework/programmer_frame.h"

class QListView;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace framework::ui {

class TDeviceChooser;
class TFrameView;
class TStringListModel;

// True while a device operation or an emulator run started from any panel is under way.
// Other user input still reaches the program between cells; a window that could pull
// the buffer or the panel away (closing a page, quitting) asks this first.
bool OperationRunning();

// What a panel does when an operation is asked for while Delay or CycleTime is 0 (and the
// bench could not calibrate): nothing runs, and this handler tells the user. By default
// the start-up's reminder box; the program installs one that also offers Tools → Options.
void SetUncalibratedHandler(std::function<void()> handler);

class TProgrammerPanel : public QWidget {
  Q_OBJECT

 public:
  // The panel shows and drives `model`, which the page owns and outlives the panel. When
  // the model's window has not been created yet (its choosers are empty) the panel
  // creates it.
  explicit TProgrammerPanel(framework::TProgrammerFrame& model, QWidget* parent = nullptr);

  framework::TProgrammerFrame& Model() { return model_; }
  // Shows the model's state again, after something outside the panel changed it.
  void Refresh();
  // The frame views, in the model's factory order.
  const std::vector<TFrameView*>& FrameViews() const { return views_; }
  TFrameView* FrontView() const;
  // The Emulator list's popup with "Clear List" and "Save".
  QMenu* PopupMenu1() const { return popup_; }

 signals:
  // A device operation or an emulator run ended; the buffer or the list may hold new data.
  void OperationFinished();

 private:
  void RunOperation(const std::function<void()>& op);
  void ShowFront();
  void EmulatorListChanged();

  framework::TProgrammerFrame& model_;
  QTabWidget* pages_ = nullptr;
  TDeviceChooser* chooser1_ = nullptr;
  TDeviceChooser* chooser2_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::vector<TFrameView*> views_;
  TFrameView* fileView_ = nullptr;
  QListView* list_ = nullptr;
  TStringListModel* listModel_ = nullptr;
  QMenu* popup_ = nullptr;
};

}  // namespace framework::ui
