#include "app/ui/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui {

namespace {

// A sunken static text with a hand cursor that opens a chooser when clicked (or when
// Space or Enter is pressed on it).
class TClickText : public QLabel {
 public:
  TClickText(std::function<void()> click, QWidget* parent)
      : QLabel(parent), click_(std::move(click)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(120);
    setMinimumHeight(fontMetrics().height() + 4);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      click_();
    else
      QLabel::mousePressEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
      click_();
    else
      QLabel::keyPressEvent(event);
  }

 private:
  std::function<void()> click_;
};

QFont ToQFont(const hexedit::TFontSetting& f) {
  QFont font(QString::fromStdString(f.Name));
  if (f.Size > 0) font.setPointSize(f.Size);
  return font;
}

void SetColorOf(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, color);
  label->setPalette(p);
  label->setAutoFillBackground(true);
}

void SyncCombo(QComboBox* box, const framework::TListControl& list) {
  const QSignalBlocker block(box);
  if (box->count() != static_cast<int>(list.Items.size())) {
    box->clear();
    for (const auto& item : list.Items) box->addItem(QString::fromStdString(item));
  }
  box->setCurrentIndex(list.ItemIndex);
}

}  // namespace

QColor TOptionsDialog::ToQColor(int32_t color) {
  const auto c = static_cast<uint32_t>(color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

int32_t TOptionsDialog::FromQColor(const QColor& color) {
  return static_cast<int32_t>(static_cast<uint32_t>(color.red()) |
                              static_cast<uint32_t>(color.green()) << 8 |
                              static_cast<uint32_t>(color.blue()) << 16);
}

QLineEdit* TOptionsDialog::AddEdit(const char* name, framework::TControl& control,
                                   void (app::TOptionsForm::*change)()) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edits_.push_back({edit, &control});
  connect(edit, &QLineEdit::textEdited, this, [this, edit, &control, change](const QString& t) {
    control.Caption = t.toStdString();
    if (!change) return;
    (model_.*change)();
    const QString shown = QString::fromStdString(control.Caption);
    if (shown != t) edit->setText(shown);  // refused
  });
  return edit;
}

TOptionsDialog::TOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("OptionsForm");
  setWindowTitle(app::TOptionsForm::kCaption);
  setModal(true);

  ChooseFont = [this](const hexedit::TFontSetting& current) {
    std::optional<hexedit::TFontSetting> chosen;
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(current), this);
    if (ok) {
      chosen = current;  // character set and colour stay
      chosen->Name = font.family().toStdString();
      if (font.pointSize() > 0) chosen->Size = font.pointSize();
    }
    return chosen;
  };
  ChooseColor = [this](int32_t current) {
    std::optional<int32_t> chosen;
    const QColor color = QColorDialog::getColor(ToQColor(current), this);
    if (color.isValid()) chosen = FromQColor(color);
    return chosen;
  };

  auto* outer = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  outer->addWidget(pages_);

  // ---- Hex Editor ----
  auto* hex = new QWidget(pages_);
  auto* g = new QGridLayout(hex);
  int row = 0;
  auto addRow = [&](const char* label, QWidget* w) {
    g->addWidget(new QLabel(label, hex), row, 0);
    g->addWidget(w, row++, 1);
  };
  addRow("Undo Limit", AddEdit("UndoLimitEdit", model_.UndoLimitEdit));
  allChars_ = new QCheckBox(" All Characters", hex);
  allChars_->setObjectName("AllCharsCheck");
  connect(allChars_, &QCheckBox::toggled, this, [this](bool on) { model_.AllCharsCheck = on; });
  g->addWidget(allChars_, row++, 1);
  const struct {
    const char* name;
    const char* label;
    app::TFontText which;
  } fonts[] = {{"HexFontText", "Hex Font", app::TFontText::Hex},
               {"OffsetFontText", "Offset Font", app::TFontText::Offset},
               {"TextFontText", "Text Font", app::TFontText::Text}};
  for (int i = 0; i < 3; ++i) {
    const app::TFontText which = fonts[i].which;
    fontTexts_[i] = new TClickText([this, which] { FontClicked(which); }, hex);
    fontTexts_[i]->setObjectName(fonts[i].name);
    addRow(fonts[i].label, fontTexts_[i]);
  }
  addRow("Hex Group", AddEdit("HexGroupEdit", model_.HexGroupEdit));
  addRow("Bytes per Line", AddEdit("BytePerLineEdit", model_.BytePerLineEdit));
  const struct {
    const char* name;
    const char* label;
    app::TColorText which;
  } colors[] = {{"HighLightColor", "HighLight Color", app::TColorText::HighLight},
                {"HighLightTextColor", "HighLightText Color", app::TColorText::HighLightText},
                {"BGColor", "BackGround Color", app::TColorText::BG}};
  for (int i = 0; i < 3; ++i) {
    const app::TColorText which = colors[i].which;
    colorTexts_[i] = new TClickText([this, which] { ColorClicked(which); }, hex);
    colorTexts_[i]->setObjectName(colors[i].name);
    addRow(colors[i].label, colorTexts_[i]);
  }
  g->setRowStretch(row, 1);
  pages_->addTab(hex, "Hex Editor");

  // ---- Analyser ----
  auto* analyser = new QWidget(pages_);
  auto* ga = new QGridLayout(analyser);
  ga->addWidget(new QLabel("Buffer Size", analyser), 0, 0);
  ga->addWidget(AddEdit("SizeBufferEdit", model_.SizeBufferEdit), 0, 1);
  ga->setRowStretch(1, 1);
  pages_->addTab(analyser, "Analyser");

  // ---- Programmer ----
  auto* programmer = new QWidget(pages_);
  auto* gp = new QGridLayout(programmer);
  com_ = new QComboBox(programmer);
  com_->setObjectName("ComComboBox");
  QLineEdit* comAdr = AddEdit("COMAdrEdit", model_.COMAdrEdit);
  comAdr->setReadOnly(true);
  lpt_ = new QComboBox(programmer);
  lpt_->setObjectName("LPTComboBox");
  QLineEdit* lptAdr = AddEdit("LPTAdrEdit", model_.LPTAdrEdit);
  lptAdr->setReadOnly(true);
  gp->addWidget(new QLabel("Serial Port", programmer), 0, 0);
  gp->addWidget(com_, 0, 1);
  gp->addWidget(comAdr, 0, 2);
  gp->addWidget(new QLabel("Parallel Port", programmer), 1, 0);
  gp->addWidget(lpt_, 1, 1);
  gp->addWidget(lptAdr, 1, 2);
  gp->addWidget(new QLabel("Sampling Rate", programmer), 2, 0);
  gp->addWidget(
      AddEdit("SamplingRateEdit", model_.SamplingRateEdit, &TOptionsForm::SamplingRateEditChange),
      2, 1, 1, 2);
  gp->addWidget(new QLabel("Delay Value", programmer), 3, 0);
  gp->addWidget(
      AddEdit("DelayValueEdit", model_.DelayValueEdit, &TOptionsForm::DelayValueEditChange), 3, 1,
      1, 2);
  auto* test = new QPushButton("Test", programmer);
  test->setObjectName("TestBtn");
  auto* calibrate = new QPushButton("Auto Calibration", programmer);
  calibrate->setObjectName("AutoCalibrationBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(test);
  buttons->addWidget(calibrate);
  gp->addLayout(buttons, 4, 0, 1, 3);
  gp->setRowStretch(5, 1);
  pages_->addTab(programmer, "Programmer");

  connect(lpt_, &QComboBox::activated, this, [this](int i) {
    model_.LPTComboBox.ItemIndex = i;
    model_.LPTComboBoxChange();
    Sync();
  });
  connect(com_, &QComboBox::activated, this, [this](int i) {
    model_.ComComboBox.ItemIndex = i;
    model_.ComComboBoxChange();
    Sync();
  });
  connect(test, &QPushButton::clicked, this, [this] {
    model_.TestClick();
    Sync();
  });
  connect(calibrate, &QPushButton::clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.AutoCalibrationClick();
    QApplication::restoreOverrideCursor();
    Sync();
  });

  // ---- OK / Cancel ----
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelBtn");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  outer->addLayout(bottom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Sync();
}

void TOptionsDialog::Sync() {
  for (const TEdit& e : edits_) {
    const QString text = QString::fromStdString(e.control->Caption);
    if (e.edit->text() != text) e.edit->setText(text);
  }
  {
    const QSignalBlocker block(allChars_);
    allChars_->setChecked(model_.AllCharsCheck);
  }
  const framework::TControl* fontTexts[] = {&model_.HexFontText, &model_.OffsetFontText,
                                            &model_.TextFontText};
  const app::TFontText fontOf[] = {app::TFontText::Hex, app::TFontText::Offset,
                                   app::TFontText::Text};
  for (int i = 0; i < 3; ++i) {
    fontTexts_[i]->setText(QString::fromStdString(fontTexts[i]->Caption));
    fontTexts_[i]->setToolTip(QString::fromStdString(model_.Font(fontOf[i]).Name));
  }
  const app::TColorText colorOf[] = {app::TColorText::HighLight, app::TColorText::HighLightText,
                                     app::TColorText::BG};
  for (int i = 0; i < 3; ++i) SetColorOf(colorTexts_[i], ToQColor(model_.Color(colorOf[i])));
  SyncCombo(lpt_, model_.LPTComboBox);
  SyncCombo(com_, model_.ComComboBox);
}

void TOptionsDialog::FontClicked(app::TFontText which) {
  if (!ChooseFont) return;
  if (const auto font = ChooseFont(model_.Font(which))) {
    model_.FontChosen(which, *font);
    Sync();
  }
}

void TOptionsDialog::ColorClicked(app::TColorText which) {
  if (!ChooseColor) return;
  if (const auto color = ChooseColor(model_.Color(which))) {
    model_.ColorChosen(which, *color);
    Sync();
  }
}

bool TOptionsDialog::Execute(hexedit::THexDisplaySettings& display, uint32_t& captureSize) {
  model_.Load(display, captureSize);
  Sync();
  if (exec() != QDialog::Accepted) return false;
  model_.Store(display, captureSize);
  return true;
}

bool RunOptionsDialog(QWidget* parent, hexedit::THexDisplaySettings& display,
                      uint32_t& captureSize) {
  TOptionsDialog* dialog =
      parent ? parent->findChild<TOptionsDialog*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!dialog) dialog = new TOptionsDialog(parent);
  const bool ok = dialog->Execute(display, captureSize);
  if (!parent) delete dialog;
  return ok;
}

}  // namespace app::ui
