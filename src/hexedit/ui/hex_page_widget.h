// One page of the hex editor window: the hex edit widget, a splitter and the page's
// programmer panel.
#pragma once

#include <QWidget>
#include <functional>

#include "hexedit/hex_form.h"

class QSplitter;

namespace framework::ui {
class TProgrammerPanel;
}

namespace hexedit::ui {

class THexEditView;

class THexPageWidget : public QWidget {
  Q_OBJECT

 public:
  // Shows `page`, which outlives the widget.
  explicit THexPageWidget(THexForm& page, QWidget* parent = nullptr);

  THexForm& Page() { return page_; }
  THexEditView* Editor() const { return editor_; }
  framework::ui::TProgrammerPanel* Panel() const { return panel_; }
  QSplitter* Splitter() const { return splitter_; }

  // The splitter was moved: the new width of the programmer panel.
  std::function<void(int programmerWidth)> OnSplitterMoved;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PlaceSplitter();

  THexForm& page_;
  THexEditView* editor_;
  framework::ui::TProgrammerPanel* panel_;
  QSplitter* splitter_;
  bool placed_ = false;
};

}  // namespace hexedit::ui
