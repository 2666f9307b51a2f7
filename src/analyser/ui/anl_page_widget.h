// One page of the analyser window: the input labels and the analyser control, the zoom
// buttons with the scroll bar and the overview strip, and on the right (behind a
// splitter) the device chooser with the decode list.
#pragma once

#include <QWidget>
#include <functional>

#include "analyser/anl_form.h"

class QListWidget;
class QScrollBar;
class QSplitter;
class QToolButton;

namespace framework::ui {
class TDeviceChooser;
}

namespace analyser::ui {

class TAnalyserView;

class TanlPageWidget : public QWidget {
  Q_OBJECT

 public:
  // `changed` runs after anything that may change what the window shows.
  TanlPageWidget(TanlForm& page, int panelWidth, std::function<void()> changed,
                 QWidget* parent = nullptr);
  ~TanlPageWidget() override;

  TanlForm& Page() { return page_; }
  TAnalyserView* View() const { return view_; }
  QListWidget* List() const { return list_; }
  QScrollBar* ScrollBar() const { return scroll_; }
  framework::ui::TDeviceChooser* Chooser() const { return chooser_; }
  // The list and the scroll bar follow the model.
  void Sync();
  std::function<void(int)> OnSplitterMoved;  // the right panel's new width

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  class TTracePane;
  void SyncScrollBar();
  void SyncList();

  TanlForm& page_;
  std::function<void()> changed_;
  QSplitter* splitter_;
  TTracePane* pane_;
  TAnalyserView* view_;
  QToolButton *zoomIn_, *zoomOut_, *zoomBack_;
  QScrollBar* scroll_;
  framework::ui::TDeviceChooser* chooser_;
  QListWidget* list_;
};

}  // namespace analyser::ui
