#include "analyser/ui/analyser_window.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "analyser/bench_source.h"
#include "analyser/capture.h"
#include "analyser/ui/analyser_view.h"
#include "analyser/ui/anl_page_widget.h"
#include "framework/ui/paint_now.h"
#include "platform/dialogs.h"
#include "sim/bench.h"

namespace analyser::ui {

namespace {
QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toLatin1().toStdString(); }
}  // namespace

TAnalyserWindow::TAnalyserWindow(platform::TSettingsStore* store, app::ui::IMainWindow* mainWindow,
                                 sim::TBench* bench, QWidget* parent)
    : QMainWindow(parent), store_(store), main_(mainWindow), bench_(bench) {
  setObjectName("AnalyserForm");
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("PageControl1");
  tabs_->setDocumentMode(true);  // the pages fill the control edge to edge below the tabs
  setCentralWidget(tabs_);
  statusBar()->setObjectName("StatusBar1");
  CreateActions();
  CreateRunDialog();
  if (store_) model_.ReadSettings(*store_);
  move(202, 185);
  resize(546, 302);
  if (model_.WindowRect) {
    const platform::TRect& r = *model_.WindowRect;
    move(r.Left, r.Top);
    resize(std::max(r.Right - r.Left, 100), std::max(r.Bottom - r.Top, 100));
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (syncingTabs_ || index < 0) return;
    // The newly shown page takes the focus; its analyser makes it the current page.
    if (auto* w = qobject_cast<TanlPageWidget*>(tabs_->widget(index))) {
      w->View()->setFocus();
      model_.PageFocused(&w->Page());
    }
  });
  model_.OnChange = [this] { Sync(); };
  model_.OnShow = [this] { framework::ui::BringUp(this); };
  model_.OnPageAdded = [this](TanlForm& page) { AddPage(page); };
  model_.OnPageRemoving = [this](TanlForm& page) { RemovePage(page); };
  model_.OnPageSelected = [this](TanlForm& page) {
    if (auto* w = pageWidgets_.value(&page, nullptr)) {
      syncingTabs_ = true;
      tabs_->setCurrentWidget(w);
      syncingTabs_ = false;
      w->View()->setFocus();
    }
  };
  model_.OnPageCreated = [this](TanlForm& page) {
    page.OnPropertiesDialog = [this](TPropertiesFields& f) { return PropertiesDialog(f); };
  };
  model_.OnAddRecent = [this](const std::string& name) {
    if (main_) main_->AddRecentFile(QString::fromStdString(name));
  };
  RunAnlForm().RunLoop = [this](const std::function<void()>& loop) { RunLoop(loop); };
  RunAnlForm().OnChange = [this] {
    runStatus_->setText(Q(RunAnlForm().StatusText));
    if (RunAnlForm().Visible) {
      framework::ui::CenterOnScreen(runDialog_);
      runDialog_->show();
      framework::ui::PaintNow(runDialog_);
    } else {
      runDialog_->hide();
    }
  };
  Sync();
}

TAnalyserWindow::~TAnalyserWindow() {
  RunAnlForm().RunLoop = nullptr;
  RunAnlForm().OnChange = nullptr;
  model_.OnChange = nullptr;
  model_.OnPageRemoving = nullptr;
  for (TanlPageWidget* w : pageWidgets_) delete w;
  pageWidgets_.clear();
}

void TAnalyserWindow::CreateActions() {
  auto make = [this](const char* name, const char* caption, const char* hint, auto&& fn) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (hint) a->setToolTip(QString::fromLatin1(hint));
    connect(a, &QAction::triggered, this, fn);
    addAction(a);
    return a;
  };
  auto& m = model_;
  ZoomInAction = make("ZoomInAction", "Zoom In", "Zoom In", [&m] { m.ZoomInActionExecute(); });
  ZoomOutAction = make("ZoomOutAction", "Zoom Out", "Zoom Out", [&m] { m.ZoomOutActionExecute(); });
  ZoomAllAction = make("ZoomAllAction", "Zoom All", nullptr, [&m] { m.ZoomAllActionExecute(); });
  ZoomBackAction =
      make("ZoomBackAction", "Zoom Back", nullptr, [&m] { m.ZoomBackActionExecute(); });
  PropertiesAction =
      make("PropertiesAction", "Properties", nullptr, [&m] { m.PropertiesActionExecute(); });
  RunAnalyserAction =
      make("RunAnalyserAction", "Run ", "Run Analyser", [&m] { m.RunAnalyserActionExecute(); });
  SaveAction = make("SaveAction", "Save", "Save File", [&m] { m.SaveActionExecute(); });
  SaveAsAction = make("SaveAsAction", "Save As", nullptr, [&m] { m.SaveAsActionExecute(); });
  CloseAction = make("CloseAction", "Close", nullptr, [&m] { m.CloseActionExecute(); });
  BenchSourceAction = make("BenchSourceAction", "Bench Source...",
                           "The waveform a capture on the simulated bench records",
                           [this] { BenchSourceExecute(); });
  BenchSourceAction->setVisible(bench_ != nullptr);

  viewMenu_ = new QMenu(QStringLiteral("View"), this);
  viewMenu_->setObjectName("ViewMenu");
  viewMenu_->addActions({ZoomInAction, ZoomOutAction, ZoomAllAction, ZoomBackAction});
  viewMenu_->addSeparator();
  viewMenu_->addAction(PropertiesAction);
  analyserMenu_ = new QMenu(QStringLiteral("Analyser"), this);
  analyserMenu_->setObjectName("AnalyserMenu");
  analyserMenu_->addAction(RunAnalyserAction);
  analyserMenu_->addAction(BenchSourceAction);
}

void TAnalyserWindow::CreateRunDialog() {
  runDialog_ = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
  runDialog_->setObjectName("RunAnlForm");
  runDialog_->setWindowTitle(Q(RunAnlForm().Caption));
  runDialog_->setWindowModality(Qt::ApplicationModal);
  auto* frame = new QFrame(runDialog_);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* outer = new QVBoxLayout(runDialog_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(new QLabel("Status", frame));
  runStatus_ = new QLabel(frame);
  runStatus_->setObjectName("StatusText");
  runStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(runStatus_);
  layout->addWidget(new QLabel("Push Stop Button to Exit", frame));
  // On the bench the adapter's stop button is this one.
  stopButton_ = new QPushButton("Stop", frame);
  stopButton_->setObjectName("BenchStopButton");
  stopButton_->setVisible(bench_ != nullptr);
  connect(stopButton_, &QPushButton::clicked, this, [this] {
    if (bench_) bench_->PressStop();
  });
  layout->addWidget(stopButton_);
  runDialog_->setMinimumSize(144, 62);
}

void TAnalyserWindow::RunLoop(const std::function<void()>& loop) {
  std::string why;
  TBenchSource source;
  if (bench_ && !BenchSource.empty() && !StartBenchSource(*bench_, BenchSource, source, why))
    platform::Dialogs().MessageBox("Warning", why, platform::mbOK, platform::TMsgIcon::Exclamation);
  // The loop runs on a worker (it touches only the port); this thread keeps the dialog
  // alive so its Stop button can be pressed, and waits for the worker.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    loop();
    done.store(true);
  });
  QEventLoop events;
  QTimer poll;
  poll.setInterval(5);
  connect(&poll, &QTimer::timeout, &events, [&] {
    if (done.load()) events.quit();
  });
  poll.start();
  if (!done.load()) events.exec();
  worker.join();
  if (bench_) bench_->ReleaseStop();
}

bool TAnalyserWindow::PropertiesDialog(TPropertiesFields& f) {
  QDialog d(this);
  d.setObjectName("anlPropForm");
  d.setWindowTitle("Properties");
  d.resize(319, 196);
  auto* grid = new QGridLayout(&d);
  auto edit = [&d](const std::string& text, int maxLength, bool readOnly) {
    auto* e = new QLineEdit(Q(text), &d);
    if (maxLength) e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    if (readOnly) {
      QPalette pal = e->palette();
      pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
      e->setPalette(pal);
    }
    return e;
  };
  QLineEdit* description = edit(f.Description, 16, false);
  description->setObjectName("DescriptionEdit");
  grid->addWidget(new QLabel("Description", &d), 0, 0);
  grid->addWidget(description, 0, 1, 1, 3);
  std::string* inputs[4] = {&f.Input1, &f.Input2, &f.Input3, &f.Input4};
  QLineEdit* inputEdits[4];
  const std::pair<const char*, std::string*> info[4] = {{"Period", &f.Period},
                                                        {"S\xE0mples", &f.Samples},
                                                        {"Duration", &f.Duration},
                                                        {"Device", &f.Device}};
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(QString("Input %1").arg(k + 1), &d), k + 1, 0);
    inputEdits[k] = edit(*inputs[k], 8, false);
    inputEdits[k]->setObjectName(QString("Input%1Edit").arg(k + 1));
    grid->addWidget(inputEdits[k], k + 1, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(info[k].first), &d), k + 1, 2);
    grid->addWidget(edit(*info[k].second, 0, true), k + 1, 3);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  grid->addWidget(buttons, 5, 0, 1, 4);
  framework::ui::CenterOnScreen(&d);
  if (d.exec() != QDialog::Accepted) return false;
  f.Description = S(description->text());
  for (int k = 0; k < 4; ++k) *inputs[k] = S(inputEdits[k]->text());
  return true;
}

void TAnalyserWindow::BenchSourceExecute() {
  bool ok = false;
  const QString text = QInputDialog::getText(
      this, "Bench Source",
      "What the inputs see while a capture runs on the bench (empty: nothing; stop it with "
      "its Stop button):\n"
      "i2c[:HEX]   microwire[:HEX]   clock:HZ[:DUTY[:PERIODS[:INn]]]   vcd:FILE",
      QLineEdit::Normal, Q(BenchSource), &ok);
  if (!ok) return;
  const std::string source = S(text.trimmed());
  std::string why;
  if (!source.empty() && !CheckBenchSourceText(source, why)) {
    platform::Dialogs().MessageBox("Warning", why, platform::mbOK, platform::TMsgIcon::Exclamation);
    return;
  }
  BenchSource = source;
}

void TAnalyserWindow::Sync() {
  const auto& m = model_;
  setWindowTitle(Q(m.Caption));
  statusBar()->showMessage(Q(m.StatusText));
  ZoomInAction->setEnabled(m.ZoomInAction.Enabled);
  ZoomOutAction->setEnabled(m.ZoomOutAction.Enabled);
  SaveAction->setEnabled(m.SaveAction.Enabled);
  SaveAsAction->setEnabled(m.SaveAsAction.Enabled);
  CloseAction->setEnabled(m.CloseAction.Enabled);
  for (auto it = pageWidgets_.cbegin(); it != pageWidgets_.cend(); ++it) {
    const int index = tabs_->indexOf(it.value());
    const QString caption = Q(it.key()->Caption);
    if (index >= 0 && tabs_->tabText(index) != caption) tabs_->setTabText(index, caption);
  }
}

void TAnalyserWindow::AddPage(TanlForm& page) {
  auto* widget = new TanlPageWidget(
      page, model_.PanelWidth, [this] { Sync(); }, tabs_);
  widget->OnSplitterMoved = [this](int width) { model_.PanelWidth = width; };
  pageWidgets_.insert(&page, widget);
  syncingTabs_ = true;
  tabs_->setCurrentIndex(tabs_->addTab(widget, Q(page.Caption)));
  syncingTabs_ = false;
  widget->View()->setFocus();
}

void TAnalyserWindow::RemovePage(TanlForm& page) {
  TanlPageWidget* widget = pageWidgets_.take(&page);
  if (!widget) return;
  syncingTabs_ = true;
  tabs_->removeTab(tabs_->indexOf(widget));
  syncingTabs_ = false;
  delete widget;
}

TanlPageWidget* TAnalyserWindow::CurrentPageWidget() const {
  TanlForm* page = model_.CurrentPage();
  return page ? pageWidgets_.value(page, nullptr) : nullptr;
}

void TAnalyserWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && main_)
    main_->ActivateChildMenus(this);
}

app::ui::IChildWindow::TCommands TAnalyserWindow::Commands() {
  TCommands c;
  c.Save = SaveAction;
  c.SaveAs = SaveAsAction;
  c.Close = CloseAction;
  return c;
}

QList<QPair<int, QMenu*>> TAnalyserWindow::ChildMenus() {
  return {{3, viewMenu_}, {3, analyserMenu_}};
}

bool TAnalyserWindow::OpenFile(const QString& name) {
  model_.OpenFile(name.toStdString());
  return true;
}

bool TAnalyserWindow::CloseQuery() { return model_.CloseQueryAll(); }

void TAnalyserWindow::WriteSettings() {
  if (!store_) return;
  const QRect g = geometry();
  model_.WindowRect =
      platform::TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  model_.WriteSettings(*store_);
}

}  // namespace analyser::ui
