#include "framework/ui/frame_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace framework::ui {

using framework::TControlKind;

TFrameView::TFrameView(framework::TFamilyFrame& frame,
                       std::function<void(const std::function<void()>&)> runOperation,
                       QWidget* parent)
    : QWidget(parent), frame_(frame), runOperation_(std::move(runOperation)) {
  setObjectName(QString::fromStdString(frame.Name()));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 4, 2, 2);
  grid->setVerticalSpacing(4);
  grid->setColumnStretch(1, 1);

  const auto bindings = frame.Controls();
  items_.reserve(bindings.size());
  int row = 0;
  for (size_t i = 0; i < bindings.size(); ++i) {
    const auto& b = bindings[i];
    QWidget* w = nullptr;
    switch (b.Kind) {
      case TControlKind::Label: {
        auto* label = new QLabel(this);
        label->setWordWrap(true);
        w = label;
        // A label in front of an edit shares its row; any other takes the full width.
        const bool paired = i + 1 < bindings.size() && bindings[i + 1].Kind == TControlKind::Edit;
        if (paired)
          grid->addWidget(label, row, 0);
        else
          grid->addWidget(label, row++, 0, 1, 2);
        break;
      }
      case TControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        w = edit;
        const bool paired = i > 0 && bindings[i - 1].Kind == TControlKind::Label;
        if (paired)
          grid->addWidget(edit, row++, 1);
        else
          grid->addWidget(edit, row++, 0, 1, 2);
        break;
      }
      case TControlKind::Button: {
        auto* button = new QPushButton(this);
        w = button;
        grid->addWidget(button, row++, 0, 1, 2);  // buttons stretch with the frame
        break;
      }
      case TControlKind::CheckBox: {
        w = new QCheckBox(this);
        grid->addWidget(w, row++, 0, 1, 2);
        break;
      }
      case TControlKind::Radio: {
        auto* radio = new QRadioButton(this);
        radio->setAutoExclusive(false);  // the model keeps its groups
        w = radio;
        grid->addWidget(radio, row++, 0, 1, 2);
        break;
      }
    }
    w->setObjectName(b.Name);
    items_.push_back({b, w});
  }
  grid->setRowStretch(row, 1);

  for (auto& item : items_) {
    TItem* it = &item;
    if (auto* edit = qobject_cast<QLineEdit*>(it->widget)) {
      // Only what the user types: a text the model puts back is not a new entry.
      connect(edit, &QLineEdit::textEdited, this,
              [this, it](const QString& text) { EditChanged(*it, text); });
      if (it->binding.OnExit)
        connect(edit, &QLineEdit::editingFinished, this, [this, it] {
          it->binding.OnExit();
          Sync();
        });
    } else if (auto* check = qobject_cast<QCheckBox*>(it->widget)) {
      connect(check, &QCheckBox::clicked, this, [this, it](bool on) {
        it->binding.Control->Checked = on;
        if (it->binding.Handler) it->binding.Handler();
        Sync();
      });
    } else if (auto* radio = qobject_cast<QRadioButton*>(it->widget)) {
      connect(radio, &QRadioButton::clicked, this, [this, it] {
        if (it->binding.Handler) it->binding.Handler();
        Sync();
      });
    } else if (auto* button = qobject_cast<QPushButton*>(it->widget)) {
      connect(button, &QPushButton::clicked, this, [this, it] {
        if (!it->binding.Handler) return;
        if (runOperation_)
          runOperation_(it->binding.Handler);
        else
          it->binding.Handler();
      });
    }
  }
  Sync();
}

void TFrameView::EditChanged(TItem& item, const QString& text) {
  framework::TControl& c = *item.binding.Control;
  c.Caption = text.toStdString();
  if (!item.binding.Handler) return;
  item.binding.Handler();
  auto* edit = static_cast<QLineEdit*>(item.widget);
  const QString shown = QString::fromStdString(c.Caption);
  if (shown != text) {
    // Refused: the model put its value back, selected so that typing replaces it.
    edit->setText(shown);
    edit->setSelection(c.SelStart, c.SelLength);
  }
  Sync();  // a change may show in other controls (derived values)
}

void TFrameView::Sync() {
  for (auto& item : items_) {
    const framework::TControl& c = *item.binding.Control;
    const QString text = QString::fromStdString(c.Caption);
    if (auto* label = qobject_cast<QLabel*>(item.widget)) {
      label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(item.widget)) {
      if (edit->text() != text) edit->setText(text);  // keeps the cursor while unchanged
    } else if (auto* button = qobject_cast<QAbstractButton*>(item.widget)) {
      button->setText(text);
      if (button->isCheckable()) button->setChecked(c.Checked);
    }
    item.widget->setVisible(c.Visible);
    item.widget->setEnabled(c.Enabled);
  }
}

}  // namespace framework::ui
