#include "tools/ui/tool_windows.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace tools::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& text = {}) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setText(text);
  // Flat buttons take no focus: the box being edited keeps it.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

void SetText(QLineEdit* e, const std::string& text) {
  if (e->text() != Q(text)) e->setText(Q(text));
}

// A worker thread's end handler, run later on the UI thread (dropped if the window goes).
template <class W>
std::function<void(std::function<void()>)> Poster(W* window) {
  return [window](std::function<void()> work) {
    QMetaObject::invokeMethod(
        window, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
  };
}

}  // namespace

// ---- THexDecWindow ------------------------------------------------------------------------

THexDecWindow::THexDecWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("HexDecForm");
  setWindowTitle(THexDecForm::kCaption);
  auto* grid = new QGridLayout(this);
  DataOrderBtn = FlatButton(this, "DataOrderBtn");
  DataTypeBtn = FlatButton(this, "DataTypeBtn");
  DataTypeBtn->setMinimumWidth(110);
  HexEdit = new QLineEdit(this);
  HexEdit->setObjectName("HexEdit");
  DecEdit = new QLineEdit(this);
  DecEdit->setObjectName("DecEdit");
  grid->addWidget(DataOrderBtn, 0, 0);
  grid->addWidget(HexEdit, 0, 1);
  grid->addWidget(DataTypeBtn, 1, 0);
  grid->addWidget(DecEdit, 1, 1);
  HexEdit->installEventFilter(this);
  DecEdit->installEventFilter(this);
  connect(HexEdit, &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.HexEditChange(t.toStdString()); });
  connect(DecEdit, &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.DecEditChange(t.toStdString()); });
  connect(DataTypeBtn, &QToolButton::clicked, this, [this] { model_.DataTypeBtnClick(); });
  connect(DataOrderBtn, &QToolButton::clicked, this, [this] { model_.DataOrderBtnClick(); });
  model_.OnChange = [this] { Sync(); };
  model_.FormCreate();
  setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

bool THexDecWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == HexEdit) model_.HexEditEnter();
    if (watched == DecEdit) model_.DecEditEnter();
  }
  return QDialog::eventFilter(watched, event);
}

void THexDecWindow::Sync() {
  SetText(HexEdit, model_.HexEdit);
  SetText(DecEdit, model_.DecEdit);
  DataTypeBtn->setText(Q(model_.DataTypeBtnCaption));
  DataOrderBtn->setText(Q(model_.DataOrderBtnCaption));
}

// ---- TCompareWindow -----------------------------------------------------------------------

TCompareWindow::TCompareWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("CompareForm");
  setWindowTitle(TCompareForm::kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QGridLayout;
  layout->addLayout(top);
  const auto box = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setCursor(Qt::PointingHandCursor);
    l->setMinimumWidth(220);
    l->installEventFilter(this);
    return l;
  };
  File1Text = box("File1Text");
  File2Text = box("File2Text");
  CompareBtn = FlatButton(this, "CompareBtn", "Compare");
  top->addWidget(new QLabel("File1", this), 0, 0);
  top->addWidget(File1Text, 0, 1);
  top->addWidget(new QLabel("File2", this), 1, 0);
  top->addWidget(File2Text, 1, 1);
  top->addWidget(CompareBtn, 0, 2, 2, 1);
  CompareList = new QListWidget(this);
  CompareList->setObjectName("CompareList");
  CompareList->setUniformItemSizes(true);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  CompareList->setFont(mono);
  layout->addWidget(CompareList, 1);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  layout->addWidget(StatusBar);
  connect(CompareBtn, &QToolButton::clicked, this, [this] { model_.CompareBtnClick(); });
  model_.OnChange = [this] { Sync(); };
  model_.OnListChanged = [this] {
    CompareList->clear();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(model_.CompareList.size()));
    for (const auto& l : model_.CompareList) lines << Q(l);
    CompareList->addItems(lines);  // in one step
  };
  model_.FormCreate();
  resize(380, 300);
}

bool TCompareWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == File1Text) model_.File1TextClick();
    if (watched == File2Text) model_.File2TextClick();
  }
  return QDialog::eventFilter(watched, event);
}

void TCompareWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) model_.FormActivate();
  QDialog::changeEvent(event);
}

void TCompareWindow::Sync() {
  File1Text->setText(Q(model_.File1Text));
  File2Text->setText(Q(model_.File2Text));
  CompareBtn->setEnabled(model_.CompareBtnEnabled);
  CompareList->setEnabled(model_.CompareListEnabled);
  StatusBar->showMessage(Q(model_.StatusBar));
  if (!model_.CompareListEnabled) StatusBar->repaint();  // " Comparing..." before the work
}

// ---- TPulsGenWindow -----------------------------------------------------------------------

TPulsGenWindow::TPulsGenWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("PulsGenForm");
  setWindowTitle(TPulsGenForm::kCaption);
  auto* layout = new QVBoxLayout(this);
  OutputComboBox = new QComboBox(this);
  OutputComboBox->setObjectName("OutputComboBox");
  for (const char* item : TPulsGenForm::kOutputItems) OutputComboBox->addItem(item);
  layout->addWidget(OutputComboBox);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  PeriodBtn = FlatButton(this, "PeriodBtn");
  WidthBtn = FlatButton(this, "WidthBtn");
  PeriodEdit = new QLineEdit(this);
  PeriodEdit->setObjectName("PeriodEdit");
  WidthEdit = new QLineEdit(this);
  WidthEdit->setObjectName("WidthEdit");
  grid->addWidget(PeriodBtn, 0, 0);
  grid->addWidget(WidthBtn, 0, 1);
  grid->addWidget(PeriodEdit, 1, 0);
  grid->addWidget(WidthEdit, 1, 1);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  ModeBtn = FlatButton(bar, "ModeBtn");
  ModeBtn->setToolTip("Mode");
  PowerBtn = FlatButton(bar, "PowerBtn");
  PowerBtn->setToolTip("Power ON/OFF");
  PowerBtn->setCheckable(true);
  StatusBtn = FlatButton(bar, "StatusBtn");
  StatusBtn->setToolTip("Start/Stop");
  StatusBtn->setCheckable(true);
  for (auto* b : {ModeBtn, PowerBtn, StatusBtn}) bar->addWidget(b);

  auto& m = model_;
  connect(OutputComboBox, &QComboBox::activated, this, [&m](int i) { m.OutputComboBoxChange(i); });
  connect(PeriodBtn, &QToolButton::clicked, this, [&m] { m.PeriodBtnClick(); });
  connect(WidthBtn, &QToolButton::clicked, this, [&m] { m.WidthBtnClick(); });
  connect(PeriodEdit, &QLineEdit::textEdited, this,
          [&m](const QString& t) { m.PeriodEdit = t.toStdString(); });
  connect(WidthEdit, &QLineEdit::textEdited, this,
          [&m](const QString& t) { m.WidthEdit = t.toStdString(); });
  // Enter, and leaving the box.
  connect(PeriodEdit, &QLineEdit::editingFinished, this, [&m] { m.ApplyPeriod(); });
  connect(WidthEdit, &QLineEdit::editingFinished, this, [&m] { m.ApplyWidth(); });
  connect(ModeBtn, &QToolButton::clicked, this, [&m] { m.ModeBtnClick(); });
  connect(PowerBtn, &QToolButton::clicked, this, [this, &m] {
    m.PowerBtnClick();
    Sync();  // the button may be forced back
  });
  connect(StatusBtn, &QToolButton::clicked, this, [this, &m] {
    m.StatusBtnClick();
    Sync();
  });
  model_.PostToUi = Poster(this);
  model_.OnChange = [this] { Sync(); };
  model_.FormCreate();
  setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

TPulsGenWindow::~TPulsGenWindow() { model_.OnChange = nullptr; }

void TPulsGenWindow::done(int result) {
  model_.FormClose();
  QDialog::done(result);
}

void TPulsGenWindow::closeEvent(QCloseEvent* event) {
  model_.FormClose();
  QDialog::closeEvent(event);
}

void TPulsGenWindow::Sync() {
  static const char* const kModeText[3] = {"Train", "Low Pulse", "High Pulse"};
  OutputComboBox->setCurrentIndex(model_.OutputComboBoxIndex);
  OutputComboBox->setEnabled(model_.OutputComboBoxEnabled);
  PeriodBtn->setText(Q(model_.PeriodBtnCaption));
  WidthBtn->setText(Q(model_.WidthBtnCaption));
  SetText(PeriodEdit, model_.PeriodEdit);
  SetText(WidthEdit, model_.WidthEdit);
  ModeBtn->setText(kModeText[model_.ModeBtnImage % 3]);
  PowerBtn->setChecked(model_.PowerBtnDown);
  PowerBtn->setText(model_.PowerBtnImage ? "Power ON" : "Power OFF");
  StatusBtn->setChecked(model_.StatusBtnDown);
  StatusBtn->setText(model_.StatusBtnDown ? "Stop" : Q(model_.StatusBtnCaption));
}

// ---- TFreqMeterWindow ---------------------------------------------------------------------

TFreqMeterWindow::TFreqMeterWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("FreqMeterForm");
  setWindowTitle(TFreqMeterForm::kCaption);
  auto* layout = new QVBoxLayout(this);
  InputComboBox = new QComboBox(this);
  InputComboBox->setObjectName("InputComboBox");
  for (const char* item : TFreqMeterForm::kInputItems) InputComboBox->addItem(item);
  layout->addWidget(InputComboBox);
  DisplayText = new QLabel(this);
  DisplayText->setObjectName("DisplayText");
  DisplayText->setFrameShape(QFrame::Panel);
  DisplayText->setFrameShadow(QFrame::Sunken);
  QFont big = DisplayText->font();
  big.setPointSize(18);
  DisplayText->setFont(big);
  DisplayText->setStyleSheet("color: navy;");
  DisplayText->setMinimumWidth(220);
  layout->addWidget(DisplayText);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  StatusBtn = FlatButton(bar, "StatusBtn", "Start");
  StatusBtn->setCheckable(true);
  StatusBtn->setToolTip("Start/Stop");
  bar->addWidget(StatusBtn);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  auto& m = model_;
  connect(InputComboBox, &QComboBox::activated, this, [&m](int i) { m.InputComboBoxChange(i); });
  connect(StatusBtn, &QToolButton::clicked, this, [this, &m] {
    m.StatusBtnClick();
    Sync();
  });
  connect(Timer1, &QTimer::timeout, this, [&m] { m.Timer1Timer(); });
  model_.PostToUi = Poster(this);
  model_.OnChange = [this] { Sync(); };
  model_.FormCreate();
  Sync();
  setFixedSize(sizeHint());
}

TFreqMeterWindow::~TFreqMeterWindow() { model_.OnChange = nullptr; }

void TFreqMeterWindow::done(int result) {
  model_.FormClose();
  QDialog::done(result);
}

void TFreqMeterWindow::closeEvent(QCloseEvent* event) {
  model_.FormClose();
  QDialog::closeEvent(event);
}

void TFreqMeterWindow::Sync() {
  InputComboBox->setCurrentIndex(model_.InputComboBoxIndex);
  InputComboBox->setEnabled(model_.InputComboBoxEnabled);
  DisplayText->setText(Q(model_.DisplayText));
  StatusBtn->setChecked(model_.StatusBtnDown);
  StatusBtn->setText(model_.StatusBtnDown ? "Stop" : "Start");
  if (model_.Timer1Enabled != Timer1->isActive()) {
    if (model_.Timer1Enabled)
      Timer1->start();
    else
      Timer1->stop();
  }
}

// ---- THardTestWindow ----------------------------------------------------------------------

THardTestWindow::THardTestWindow(sim::TBench* bench, QWidget* parent)
    : QDialog(parent), bench_(bench) {
  setObjectName("HardTestForm");
  setWindowTitle(THardTestForm::kCaption);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);
  const auto check = [](QWidget* owner, const char* name, bool input) {
    auto* c = new QCheckBox(owner);
    c->setObjectName(name);
    // Inputs only show what the port reads.
    if (input) {
      c->setAttribute(Qt::WA_TransparentForMouseEvents);
      c->setFocusPolicy(Qt::NoFocus);
    }
    return c;
  };

  auto* lpt = new QWidget(PageControl);
  auto* lptGrid = new QGridLayout(lpt);
  ComboBox1 = new QComboBox(lpt);
  ComboBox1->setObjectName("ComboBox1");
  for (const auto& v : kParallelVariants) ComboBox1->addItem(v.name);
  lptGrid->addWidget(ComboBox1, 0, 0, 1, 2);
  for (int n = 0; n < 8; ++n) {
    const std::string name = "D" + std::to_string(n) + "Check";
    DCheck[static_cast<size_t>(n)] = check(lpt, name.c_str(), false);
    lptGrid->addWidget(DCheck[static_cast<size_t>(n)], n + 1, 0);
  }
  StrobeCheck = check(lpt, "StrobeCheck", false);
  lptGrid->addWidget(StrobeCheck, 9, 0);
  BUSYCheck = check(lpt, "BUSYCheck", true);
  ACKCheck = check(lpt, "ACKCheck", true);
  PECheck = check(lpt, "PECheck", true);
  SLCTCheck = check(lpt, "SLCTCheck", true);
  ERRORCheck = check(lpt, "ERRORCheck", true);
  int row = 1;
  for (auto* c : {ACKCheck, BUSYCheck, PECheck, SLCTCheck, ERRORCheck})
    lptGrid->addWidget(c, row++, 1);
  LPTGNDLabel = new QLabel(lpt);
  LPTGNDLabel->setObjectName("LPTGNDLabel");
  lptGrid->addWidget(LPTGNDLabel, 9, 1);
  PageControl->addTab(lpt, "Parallel Port");

  auto* com = new QWidget(PageControl);
  auto* comGrid = new QGridLayout(com);
  ComboBox2 = new QComboBox(com);
  ComboBox2->setObjectName("ComboBox2");
  for (const auto& v : kSerialVariants) ComboBox2->addItem(v.name);
  comGrid->addWidget(ComboBox2, 0, 0, 1, 2);
  TxDLabel = new QLabel(com);
  TxDEdit = new QLineEdit(com);
  TxDEdit->setObjectName("TxDEdit");
  TxDEdit->setMaxLength(2);
  RxDLabel = new QLabel(com);
  RxDStatic = new QLabel(com);
  RxDStatic->setObjectName("RxDStatic");
  RxDStatic->setFrameShape(QFrame::Panel);
  RxDStatic->setFrameShadow(QFrame::Sunken);
  comGrid->addWidget(TxDLabel, 1, 0);
  comGrid->addWidget(TxDEdit, 1, 1);
  comGrid->addWidget(RxDLabel, 2, 0);
  comGrid->addWidget(RxDStatic, 2, 1);
  DTRCheck = check(com, "DTRCheck", false);
  RTSCheck = check(com, "RTSCheck", false);
  CDCheck = check(com, "CDCheck", true);
  DSRCheck = check(com, "DSRCheck", true);
  CTSCheck = check(com, "CTSCheck", true);
  RICheck = check(com, "RICheck", true);
  comGrid->addWidget(DTRCheck, 3, 0);
  comGrid->addWidget(RTSCheck, 4, 0);
  comGrid->addWidget(CDCheck, 3, 1);
  comGrid->addWidget(DSRCheck, 4, 1);
  comGrid->addWidget(CTSCheck, 5, 1);
  comGrid->addWidget(RICheck, 6, 1);
  COMGNDLabel = new QLabel(com);
  comGrid->addWidget(COMGNDLabel, 5, 0);
  PageControl->addTab(com, "Serial Port");

  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  DiagnoseBtn = FlatButton(this, "DiagnoseBtn", "Diagnose");
  DiagnoseBtn->setToolTip("What stands between this machine and the adapter");
  bottom->addWidget(DiagnoseBtn);
  bottom->addStretch();
  DiagnoseText = new QPlainTextEdit(this);
  DiagnoseText->setObjectName("DiagnoseText");
  DiagnoseText->setReadOnly(true);
  DiagnoseText->setVisible(false);
  DiagnoseText->setMinimumHeight(120);
  layout->addWidget(DiagnoseText);
  Timer1 = new QTimer(this);
  Timer1->setInterval(THardTestForm::kTimerInterval);

  auto& m = model_;
  connect(ComboBox1, &QComboBox::activated, this, [&m](int i) { m.ComboBox1Change(i); });
  connect(ComboBox2, &QComboBox::activated, this, [&m](int i) { m.ComboBox2Change(i); });
  for (int n = 0; n < 8; ++n)
    connect(DCheck[static_cast<size_t>(n)], &QCheckBox::toggled, this,
            [&m, n](bool on) { m.DCheck[static_cast<size_t>(n)] = on; });
  connect(StrobeCheck, &QCheckBox::toggled, this, [&m](bool on) { m.StrobeCheck = on; });
  connect(DTRCheck, &QCheckBox::toggled, this, [&m](bool on) { m.DTRCheck = on; });
  connect(RTSCheck, &QCheckBox::toggled, this, [&m](bool on) { m.RTSCheck = on; });
  connect(TxDEdit, &QLineEdit::textEdited, this,
          [&m](const QString& t) { m.TxDEdit = t.toStdString(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this, &m](int index) {
    if (!open_) return;
    if (index == 1)
      m.SerialPageShow();
    else
      m.SerialPageHide();
  });
  connect(Timer1, &QTimer::timeout, this, [&m] { m.Timer1Timer(); });
  connect(DiagnoseBtn, &QToolButton::clicked, this, [this, &m] {
    m.DiagnoseBtnClick(bench_);
    DiagnoseText->setVisible(true);
  });
  model_.OnChange = [this] { Sync(); };
  Sync();
}

void THardTestWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (open_) return;
  open_ = true;
  model_.FormShow();
}

void THardTestWindow::done(int result) {
  if (open_) {
    open_ = false;
    model_.FormClose();
  }
  QDialog::done(result);
}

void THardTestWindow::closeEvent(QCloseEvent* event) {
  if (open_) {
    open_ = false;
    model_.FormClose();
  }
  QDialog::closeEvent(event);
}

void THardTestWindow::Sync() {
  const auto& m = model_;
  for (size_t n = 0; n < 8; ++n) {
    DCheck[n]->setText(Q(m.ParallelCaptions[n]));
    if (DCheck[n]->isChecked() != m.DCheck[n]) DCheck[n]->setChecked(m.DCheck[n]);
  }
  StrobeCheck->setText(Q(m.ParallelCaptions[kStrobe]));
  if (StrobeCheck->isChecked() != m.StrobeCheck) StrobeCheck->setChecked(m.StrobeCheck);
  ACKCheck->setText(Q(m.ParallelCaptions[kAck]));
  BUSYCheck->setText(Q(m.ParallelCaptions[kBusy]));
  PECheck->setText(Q(m.ParallelCaptions[kPE]));
  SLCTCheck->setText(Q(m.ParallelCaptions[kSlct]));
  ERRORCheck->setText(Q(m.ParallelCaptions[kError]));
  LPTGNDLabel->setText(Q(m.ParallelCaptions[kLptGnd]));
  BUSYCheck->setChecked(m.BUSYCheck);
  ACKCheck->setChecked(m.ACKCheck);
  PECheck->setChecked(m.PECheck);
  SLCTCheck->setChecked(m.SLCTCheck);
  ERRORCheck->setChecked(m.ERRORCheck);
  CDCheck->setText(Q(m.SerialCaptions[kCD]));
  RxDLabel->setText(Q(m.SerialCaptions[kRxD]));
  TxDLabel->setText(Q(m.SerialCaptions[kTxD]));
  DTRCheck->setText(Q(m.SerialCaptions[kDTR]));
  COMGNDLabel->setText(Q(m.SerialCaptions[kComGnd]));
  DSRCheck->setText(Q(m.SerialCaptions[kDSR]));
  RTSCheck->setText(Q(m.SerialCaptions[kRTS]));
  CTSCheck->setText(Q(m.SerialCaptions[kCTS]));
  RICheck->setText(Q(m.SerialCaptions[kRI]));
  CDCheck->setChecked(m.CDCheck);
  DSRCheck->setChecked(m.DSRCheck);
  CTSCheck->setChecked(m.CTSCheck);
  RICheck->setChecked(m.RICheck);
  SetText(TxDEdit, m.TxDEdit);
  RxDStatic->setText(Q(m.RxDStatic));
  if (m.Timer1Enabled != Timer1->isActive()) {
    if (m.Timer1Enabled)
      Timer1->start();
    else
      Timer1->stop();
  }
  QStringList lines;
  for (const auto& l : m.DiagnoseLines) lines << Q(DoctorLineText(l));
  if (DiagnoseText->toPlainText() != lines.join('\n')) DiagnoseText->setPlainText(lines.join('\n'));
}

}  // namespace tools::ui
