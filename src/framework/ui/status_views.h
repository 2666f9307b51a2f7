// The views of the status window every device operation shows and of the message window
// that keeps their results. One of each for the whole program, over the models
// framework::e2StatusForm() and framework::MessageForm().
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "framework/status.h"
#include "platform/settings_store.h"

class QLabel;
class QListView;
class QMenu;
class QPushButton;

namespace framework::ui {

class TStringListModel;

class TStatusWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TStatusWindow(framework::Te2StatusForm& model, QWidget* parent = nullptr);
  ~TStatusWindow() override;

  // How long the final text stays up; the rest of the program keeps painting and
  // answering meanwhile.
  void SetCloseWait(std::chrono::milliseconds wait) { closeWait_ = wait; }
  QPushButton* CancelButton() const { return cancel_; }
  // On the simulated bench nobody can reach the adapter's stop button: while the window
  // says "Push button to stop", a Stop button presses the bench's virtual one (`press`).
  // The window is then modal, so the rest of the program waits as it does on an adapter.
  // nullptr: no Stop button (a real adapter has its own).
  void SetBenchStop(std::function<void()> press);
  QPushButton* StopButton() const { return stop_; }

 protected:
  void reject() override;  // Escape presses Cancel
  void closeEvent(QCloseEvent* event) override;

 private:
  void Changed();
  void CloseWait();

  framework::Te2StatusForm& model_;
  QLabel* deviceLabel_;
  QLabel* rangeLabel_;
  QLabel* statusText_;
  QPushButton* cancel_;
  QLabel* pushBtnLabel_;
  QPushButton* stop_;
  std::function<void()> benchStop_;
  std::chrono::milliseconds closeWait_{2000};
  QElapsedTimer lastPaint_;
};

class TMessageWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TMessageWindow(framework::TMessageForm& model, QWidget* parent = nullptr);
  ~TMessageWindow() override;

  QListView* MessageList() const { return list_; }
  // The popup with "Clear Messages".
  QMenu* PopupMenu() const { return popup_; }
  // Takes the model's bounds (left, top, right, bottom) as the window's position and size.
  void ApplyBounds();
  // Puts the window's current position and size into the model's bounds.
  void TakeBounds();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Changed();

  framework::TMessageForm& model_;
  QListView* list_;
  TStringListModel* lines_;
  QMenu* popup_;
  size_t shown_ = 0;    // lines in the list the view knows
  uint64_t added_ = 0;  // the model's LinesAdded() when the view last looked
  int selected_ = -1;
  uint64_t shows_ = 0;  // the model's ShowCount() when the view last brought it up
  bool applying_ = false;
};

struct TStatusViews {
  TStatusWindow* Status = nullptr;
  TMessageWindow* Messages = nullptr;
};

// Creates both views as children of the main window (they go with it), hooks them to
// their models and installs the handler that lets pending events run between cells (the
// status window's Cancel needs it). The message window takes the model's bounds; read
// the settings with ReadMessageWindowSettings.
TStatusViews InstallStatusViews(QWidget* mainWindow);
// The installed views; null members once they are gone.
TStatusViews StatusViews();

// The message window's position and size in the settings store ("MessageWindow").
void ReadMessageWindowSettings(const platform::TSettingsStore& store);
void WriteMessageWindowSettings(platform::TSettingsStore& store);

}  // namespace framework::ui
