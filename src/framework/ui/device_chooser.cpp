#include "framework/ui/device_chooser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

namespace framework::ui {

TDeviceChooser::TDeviceChooser(framework::TDeviceFrame& model, std::function<void()> changed,
                               std::function<void(const std::function<void()>&)> runGuard,
                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      changed_(std::move(changed)),
      runGuard_(std::move(runGuard)),
      box_(new QComboBox(this)),
      info_(new QLabel(this)),
      run_(new QToolButton(this)) {
  box_->setObjectName("SelectDeviceBox");
  box_->setEditable(false);  // choosing from the entries only
  box_->setMaxVisibleItems(24);
  info_->setObjectName("e2InfoText");
  info_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  info_->setMinimumHeight(info_->fontMetrics().height() + 4);
  run_->setObjectName("RunButton");
  run_->setAutoRaise(true);  // flat
  run_->setArrowType(Qt::RightArrow);
  run_->setToolTip("Run");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(2);
  grid->addWidget(box_, 0, 0);
  grid->addWidget(run_, 0, 1);
  grid->addWidget(info_, 1, 0, 1, 2);
  grid->setColumnStretch(0, 1);

  connect(box_, &QComboBox::activated, this, &TDeviceChooser::Picked);
  connect(run_, &QToolButton::clicked, this, [this] {
    auto run = [this] {
      if (model_.OnRunClick) model_.OnRunClick();
    };
    if (runGuard_)
      runGuard_(run);
    else
      run();
    if (changed_) changed_();
  });
  Sync();
}

void TDeviceChooser::Picked(int index) {
  model_.SelectDeviceBox.ItemIndex = index;
  model_.SelectDeviceBoxChange();
  if (changed_) changed_();
}

void TDeviceChooser::Sync() {
  const auto& items = model_.SelectDeviceBox.Items;
  bool same = box_->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < box_->count(); ++i)
    same = box_->itemText(i).toStdString() == items[static_cast<size_t>(i)];
  const QSignalBlocker block(box_);
  if (!same) {
    box_->clear();
    for (const auto& name : items) box_->addItem(QString::fromStdString(name));
  }
  box_->setCurrentIndex(model_.SelectDeviceBox.ItemIndex);
  info_->setText(QString::fromStdString(model_.e2InfoText.Caption));
  info_->setVisible(model_.e2InfoText.Visible);
  // A hidden run button leaves its column to the list, as wide as the line under it.
  run_->setVisible(model_.RunButton.Visible);
  run_->setEnabled(model_.RunButton.Enabled);
}

}  // namespace framework::ui
