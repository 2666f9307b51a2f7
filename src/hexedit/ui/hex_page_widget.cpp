#include "hexedit/ui/hex_page_widget.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <algorithm>

#include "framework/ui/programmer_panel.h"
#include "hexedit/ui/hex_edit_view.h"

namespace hexedit::ui {

THexPageWidget::THexPageWidget(THexForm& page, QWidget* parent) : QWidget(parent), page_(page) {
  setWindowTitle(QString::fromLatin1(THexForm::kCaption));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setHandleWidth(4);
  splitter_->setOpaqueResize(false);  // a line follows the mouse, as the resize style asks
  editor_ = new THexEditView(page, splitter_);
  panel_ = new framework::ui::TProgrammerPanel(page.ProgrammerFrame1, splitter_);
  splitter_->addWidget(editor_);
  splitter_->addWidget(panel_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->setCollapsible(0, false);
  splitter_->setCollapsible(1, false);
  panel_->setMinimumWidth(1);
  layout->addWidget(splitter_);
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    page_.ProgrammerWidth = panel_->width();
    if (OnSplitterMoved) OnSplitterMoved(panel_->width());
  });
  PlaceSplitter();
}

void THexPageWidget::PlaceSplitter() {
  // The stored width was chosen for another font: never narrower than the panel's
  // controls need.
  const int width = std::max(page_.ProgrammerWidth, panel_->minimumSizeHint().width());
  const int total = std::max(splitter_->width(), width + 100);
  splitter_->setSizes({total - width, width});
}

void THexPageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_) {
    placed_ = true;
    PlaceSplitter();
  }
}

}  // namespace hexedit::ui
