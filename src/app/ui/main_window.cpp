#include "app/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/app_icon.h"
#include "app/ui/socket_dialog.h"
#include "framework/status.h"
#include "framework/ui/window_place.h"
#include "platform/dialogs.h"
#include "sim/bench.h"
#include "sim/master_file.h"

namespace app::ui {

TMainWindow::TMainWindow(TMainForm& model, sim::TBench* bench, QWidget* parent)
    : QMainWindow(parent), model_(model), bench_(bench) {
  setObjectName("MainWindow");
  setWindowTitle(QString::fromStdString(TMainForm::Caption(bench_ != nullptr)));
  setWindowIcon(AppIcon());
  BuildMenus();
  BuildToolBars();
  // A strip of menus and tool bars: no central area of its own.
  setCentralWidget(new QWidget(this));
  centralWidget()->setFixedHeight(0);
  // Wide enough for every tool bar in one row.
  int width = 0;
  for (auto* bar : findChildren<QToolBar*>()) width += bar->sizeHint().width();
  resize(std::max(640, width + 24), 0);

  model_.FormCreate();
  if (const auto& r = model_.StoredBounds(); !r || !framework::ui::ApplyPlace(this, *r)) {
    // First start: a strip at the top of the screen, the other windows below it.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(framework::ui::OnScreen(QRect(area.left() + (area.width() - this->width()) / 2,
                                              area.top() + 32, this->width(), this->height())));
  }
  UpdateRecentItems();
  FindAction("PowerAction")->setText(QString::fromStdString(model_.PowerCaption()));
  if (bench_) {
    // A permanent field: tool tips shown in the status bar do not wipe it.
    benchField_ = new QLabel(this);
    benchField_->setObjectName("BenchField");
    statusBar()->addPermanentWidget(benchField_, 1);
    ShowBenchField();
  }
}

void TMainWindow::ShowBenchField() {
  if (!benchField_) return;
  QString text = SocketText(bench_);
  if (!bench_->MasterFile().empty())
    text += ", master: " + QFileInfo(QString::fromStdString(bench_->MasterFile())).fileName();
  benchField_->setText(text);
}

void TMainWindow::BeforeBenchRun(const std::string& device) {
  if (!bench_) return;
  std::string reason;
  if (!sim::PlayChosenMaster(*bench_, device, reason))
    platform::Dialogs().MessageBox("Warning", reason + "; the run waits for the Stop button",
                                   platform::mbOK, platform::TMsgIcon::Exclamation);
}

TMainWindow::~TMainWindow() = default;

QAction* TMainWindow::MakeAction(const QString& name, const QString& caption, const QString& hint) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!hint.isEmpty()) {
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }
  return a;
}

QAction* TMainWindow::MakeProxy(const QString& name, const QString& caption, const QString& hint) {
  QAction* a = MakeAction(name, caption, hint);
  a->setEnabled(false);
  proxies_[name].action = a;
  connect(a, &QAction::triggered, this, [this, name] {
    auto& p = proxies_[name];
    if (p.target && p.target->isEnabled()) p.target->trigger();
  });
  return a;
}

void TMainWindow::Point(const QString& proxyName, QAction* target) {
  auto it = proxies_.find(proxyName);
  if (it == proxies_.end()) return;
  TProxy& p = it->second;
  QObject::disconnect(p.sync);
  p.target = target;
  p.action->setEnabled(target && target->isEnabled());
  if (target) {
    QAction* proxy = p.action;
    p.sync = connect(target, &QAction::changed, proxy,
                     [proxy, target] { proxy->setEnabled(target->isEnabled()); });
  }
}

void TMainWindow::BuildMenus() {
  fileMenu_ = menuBar()->addMenu("&File");
  fileMenu_->setObjectName("FileMenu");
  // File → New is the hex editor's until a child points it elsewhere.
  QAction* newAction = MakeAction("NewAction", "New", "New");
  connect(newAction, &QAction::triggered, this, &TMainWindow::NewExecute);
  QAction* open = MakeAction("OpenAction", "Open", "Open File");
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &TMainWindow::OpenExecute);
  fileMenu_->addAction(newAction);
  fileMenu_->addAction(open);
  fileMenu_->addAction(MakeProxy("SaveAction", "Save", "Save File"));
  fileMenu_->addAction(MakeProxy("SaveAsAction", "Save As", "Save As File"));
  fileMenu_->addAction(MakeProxy("CloseAction", "Close"));
  fileMenu_->addAction(MakeProxy("PrintAction", "Print"));
  fileMenu_->addSeparator();
  QAction* exit = MakeAction("ExitAction", "Exit");
  connect(exit, &QAction::triggered, this, &QWidget::close);
  fileMenu_->addAction(exit);
  fileMenu_->addSeparator();
  for (size_t i = 0; i < TMainForm::kRecentCount; ++i) {
    QAction* item = new QAction(this);
    item->setObjectName(QString("RecentFile%1").arg(i));
    item->setVisible(false);
    connect(item, &QAction::triggered, this, [this, item] {
      // The caption is the name as stored; "&" would be a hot-key marker otherwise.
      OpenFile(item->data().toString());
    });
    fileMenu_->addAction(item);
    recentActions_ << item;
  }

  toolsMenu_ = menuBar()->addMenu("&Tools");
  toolsMenu_->setObjectName("ToolsMenu");
  QAction* scriptShow = MakeAction("ScriptEditorShowAction", "Script Editor");
  scriptShow->setEnabled(false);  // until there is a script editor
  connect(scriptShow, &QAction::triggered, this, [this] {
    if (!scriptEditor_) return;
    QWidget* w = scriptEditor_->Window();
    w->show();
    w->raise();
    w->activateWindow();
  });
  const auto tool = [this](const char* name, const char* caption) {
    QAction* a = MakeAction(name, caption, caption);
    connect(a, &QAction::triggered, this, [this, key = QString(name)] {
      if (auto it = toolHandlers_.find(key); it != toolHandlers_.end() && it->second) it->second();
    });
    return a;
  };
  toolsMenu_->addAction(tool("HexDecAction", "Hex-Dec Converter"));
  toolsMenu_->addAction(scriptShow);
  toolsMenu_->addAction(tool("PulseGenAction", "Pulse Generator"));
  toolsMenu_->addAction(tool("FreqMeterAction", "Frequency Meter"));
  QAction* power = MakeAction("PowerAction", TMainForm::kPowerOn);
  connect(power, &QAction::triggered, this, &TMainWindow::PowerExecute);
  toolsMenu_->addAction(power);
  toolsMenu_->addAction(tool("HardTestAction", "Hardware Test"));
  if (bench_) {
    QAction* socket = MakeAction("SocketAction", "Bench Socket...",
                                 "Choose the virtual device in the simulated bench's socket");
    connect(socket, &QAction::triggered, this, &TMainWindow::SocketExecute);
    toolsMenu_->addAction(socket);
    QAction* master = MakeAction("BenchMasterAction", "Bench Master...",
                                 "Choose the virtual bus master the emulator answers on the bench");
    connect(master, &QAction::triggered, this, &TMainWindow::MasterExecute);
    toolsMenu_->addAction(master);
  }
  QAction* encoder = MakeAction("EncoderAction", "Rolling-Code Encoder...",
                                "Program a rolling-code encoder (HCS200 type)");
  connect(encoder, &QAction::triggered, this, [this] {
    if (!encoder_ || !encoder_() || !hexEditor_) return;
    ActivateChildMenus(hexEditor_);
    hexEditor_->Window()->show();
  });
  toolsMenu_->addAction(encoder);
  toolsMenu_->addSeparator();
  QAction* options = MakeAction("OptionsAction", "Options");
  connect(options, &QAction::triggered, this, [this] {
    if (options_) options_();
  });
  toolsMenu_->addAction(options);

  windowMenu_ = menuBar()->addMenu("&Window");
  windowMenu_->setObjectName("WindowMenu");
  QAction* programmer =
      MakeAction("ProgrammerAction", "Programmer", "Show/Hide Programmer-Hex Editor");
  connect(programmer, &QAction::triggered, this, [this] {
    if (hexEditor_) ToggleWindow(hexEditor_->Window());
  });
  QAction* messages = MakeAction("MessagesAction", "Messages", "Show/Hide Messages");
  // The message window follows its model, which also hears when it is closed by hand.
  connect(messages, &QAction::triggered, this, [] { framework::MessageForm().Toggle(); });
  QAction* analyser = MakeAction("AnalyserAction", "Analyser", "Show/Hide Analyser");
  connect(analyser, &QAction::triggered, this, [this] {
    if (analyser_) ToggleWindow(analyser_->Window());
  });
  windowMenu_->addAction(programmer);
  windowMenu_->addAction(messages);
  windowMenu_->addAction(analyser);
  QAction* scriptToggle =
      MakeAction("ScriptEditorAction", "Script Editor", "Show/Hide Script Editor");
  scriptToggle->setEnabled(false);
  connect(scriptToggle, &QAction::triggered, this, [this] {
    if (scriptEditor_) ToggleWindow(scriptEditor_->Window());
  });
  windowMenu_->addAction(scriptToggle);

  helpMenu_ = menuBar()->addMenu("&Help");
  helpMenu_->setObjectName("HelpMenu");
  QAction* contents = MakeAction("ContentsAction", "Contents");
  contents->setShortcut(QKeySequence::HelpContents);
  connect(contents, &QAction::triggered, this, &TMainWindow::ContentsExecute);
  QAction* about = MakeAction("AboutAction", "About");
  connect(about, &QAction::triggered, this, &TMainWindow::AboutExecute);
  helpMenu_->addAction(contents);
  helpMenu_->addAction(about);
}

void TMainWindow::BuildToolBars() {
  auto* edit = addToolBar("Edit");
  edit->setObjectName("EditToolBar");
  for (const auto& [name, caption] : {std::pair{"UndoBtn", "Undo"},
                                      {"RedoBtn", "Redo"},
                                      {"CutBtn", "Cut"},
                                      {"CopyBtn", "Copy"},
                                      {"PasteBtn", "Paste"},
                                      {"DeleteBtn", "Delete"},
                                      {"FindPreviousBtn", "Find Previous"},
                                      {"FindNextBtn", "Find Next"}})
    edit->addAction(MakeProxy(name, caption, caption));
  auto* file = addToolBar("File");
  file->setObjectName("FileToolBar");
  file->addAction(FindAction("NewAction"));
  file->addAction(FindAction("OpenAction"));
  file->addAction(MakeProxy("SaveBtn", "Save", "Save File"));
  auto* windows = addToolBar("Windows");
  windows->setObjectName("WindowToolBar");
  windows->addAction(FindAction("ProgrammerAction"));
  windows->addAction(FindAction("MessagesAction"));
  windows->addAction(FindAction("AnalyserAction"));
  windows->addAction(FindAction("ScriptEditorAction"));
  auto* script = addToolBar("Script");
  script->setObjectName("ScriptToolBar");
  script->addAction(MakeProxy("ScriptRunBtn", "Run", "Run Script"));
  script->addAction(MakeProxy("ScriptStopBtn", "Stop", "Stop Script"));
  auto* instruments = addToolBar("Instruments");
  instruments->setObjectName("InstrumentsToolBar");
  for (const char* name : {"HexDecAction", "PulseGenAction", "FreqMeterAction", "HardTestAction"})
    instruments->addAction(FindAction(name));
  for (auto* bar : {edit, file, windows, script, instruments}) bar->setMovable(false);
}

QAction* TMainWindow::FindAction(const QString& objectName) const {
  return findChild<QAction*>(objectName);
}

void TMainWindow::SetHexEditor(IChildWindow* hexEditor) {
  hexEditor_ = hexEditor;
  if (!hexEditor_) return;
  // Redo and the find buttons always serve the hex editor.
  const auto c = hexEditor_->Commands();
  Point("RedoBtn", c.Redo);
  Point("FindPreviousBtn", c.FindPrevious);
  Point("FindNextBtn", c.FindNext);
}

void TMainWindow::SetScriptEditor(IChildWindow* scriptEditor) {
  scriptEditor_ = scriptEditor;
  FindAction("ScriptEditorShowAction")->setEnabled(scriptEditor_ != nullptr);
  FindAction("ScriptEditorAction")->setEnabled(scriptEditor_ != nullptr);
  // The script Run and Stop buttons always serve the script editor's own actions.
  QWidget* w = scriptEditor_ ? scriptEditor_->Window() : nullptr;
  Point("ScriptRunBtn", w ? w->findChild<QAction*>("RunAction") : nullptr);
  Point("ScriptStopBtn", w ? w->findChild<QAction*>("StopAction") : nullptr);
}
void TMainWindow::SetAnalyser(IChildWindow* analyser) {
  analyser_ = analyser;
  if (!analyser_) return;
  // The analyser's Run, Zoom In and Zoom Out sit on a tool bar of their own here; its
  // Save follows the File tool bar's Save button like every document window's.
  auto* bar = addToolBar("Analyser");
  bar->setObjectName("AnalyserToolBar");
  bar->setMovable(false);
  for (const char* name : {"RunAnalyserAction", "ZoomInAction", "ZoomOutAction"})
    if (auto* a = analyser_->Window()->findChild<QAction*>(name)) bar->addAction(a);
}

std::vector<IChildWindow*> TMainWindow::Children() const {
  std::vector<IChildWindow*> out;
  for (auto* c : {analyser_, hexEditor_, scriptEditor_})
    if (c) out.push_back(c);
  return out;
}

void TMainWindow::ActivateChildMenus(IChildWindow* child) {
  if (!child) return;
  const QString name = child->ComponentName();
  const bool hex = name == "HexEditForm", script = name == "ScriptEditForm";
  const bool analyser = name == "AnalyserForm";
  if (!hex && !script && !analyser) return;
  const auto c = child->Commands();
  Point("SaveAction", c.Save);
  Point("SaveBtn", c.Save);
  Point("SaveAsAction", c.SaveAs);
  Point("CloseAction", c.Close);
  if (hex || script) {
    Point("PrintAction", c.Print);
    Point("UndoBtn", c.Undo);
    Point("CutBtn", c.Cut);
    Point("CopyBtn", c.Copy);
    Point("PasteBtn", c.Paste);
    Point("DeleteBtn", c.Delete);
    newTarget_ = c.New;
  }
  MergeMenus(child);
}

void TMainWindow::MergeMenus(IChildWindow* child) {
  for (const auto& m : merged_) menuBar()->removeAction(m.second->menuAction());
  merged_ = child->ChildMenus();
  const QList<QPair<int, QMenu*>> mine = {{kFileGroup, fileMenu_},
                                          {kToolsGroup, toolsMenu_},
                                          {kWindowGroup, windowMenu_},
                                          {kHelpGroup, helpMenu_}};
  for (const auto& m : merged_) {
    QAction* before = nullptr;
    for (const auto& own : mine)
      if (own.first > m.first) {
        before = own.second->menuAction();
        break;
      }
    // Among child menus of one group the child's order holds: insert before the first
    // main menu of a later group, after anything merged earlier.
    menuBar()->insertMenu(before, m.second);
  }
}

void TMainWindow::AddRecentFile(const QString& name) {
  model_.AddRecentFile(name.toStdString());
  UpdateRecentItems();
}

void TMainWindow::UpdateRecentItems() {
  const auto& items = model_.RecentItems();
  for (size_t i = 0; i < items.size(); ++i) {
    QString caption = QString::fromStdString(items[i].Caption);
    recentActions_[int(i)]->setData(caption);
    // No automatic hot-key letters: a literal "&" is doubled.
    recentActions_[int(i)]->setText(caption.replace("&", "&&"));
    recentActions_[int(i)]->setVisible(items[i].Visible);
  }
}

void TMainWindow::NewExecute() {
  if (newTarget_) {
    newTarget_->trigger();
  } else if (hexEditor_) {
    if (hexEditor_->OpenFile(QString())) ActivateChildMenus(hexEditor_);
    hexEditor_->Window()->show();
  }
}

void TMainWindow::OpenExecute() {
  platform::TFileDialogRequest request;
  request.title = "Open";
  request.filter = TMainForm::kOpenFilter;
  std::string name;
  if (!platform::Dialogs().OpenFileDialog(request, name)) return;
  OpenFile(QString::fromStdString(name));
}

bool TMainWindow::OpenFile(const QString& name) {
  IChildWindow* target = nullptr;
  const char* what = "";
  switch (RouteOf(name.toStdString())) {
    case TFileRoute::Analyser:
      target = analyser_;
      what = "Analyser files";
      break;
    case TFileRoute::ScriptEditor:
      target = scriptEditor_;
      what = "Script files";
      break;
    case TFileRoute::HexEditor:
      target = hexEditor_;
      what = "Buffer files";
      break;
  }
  if (!target) {
    platform::Dialogs().MessageBox(
        "Warning", std::string(what) + " cannot be opened in this version of Varnix.",
        platform::mbOK, platform::TMsgIcon::Exclamation);
    return false;
  }
  // The window that took the file is the one worked on next, whether or not the window
  // system activates it.
  if (!target->OpenFile(name)) return false;
  ActivateChildMenus(target);
  return true;
}

void TMainWindow::PowerExecute() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_.PowerActionExecute();
  QApplication::restoreOverrideCursor();
  FindAction("PowerAction")->setText(QString::fromStdString(model_.PowerCaption()));
}

void TMainWindow::ToggleWindow(QWidget* window) {
  if (!window) return;
  if (window->isVisible()) {
    window->hide();
  } else {
    window->show();
    window->raise();
    window->activateWindow();
  }
}

void TMainWindow::SocketExecute() {
  if (!bench_) return;
  RunSocketDialog(this, *bench_, socketStore_);
  ShowBenchField();
}

void TMainWindow::MasterExecute() {
  if (!bench_) return;
  RunMasterDialog(this, *bench_);
  ShowBenchField();
}

namespace {

QString HelpFilePath() {
  // Beside the executable (the build puts docs/ there), one level up for the programs in
  // the build's subfolders, or where an installation keeps shared files.
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {dir + "/docs/user_guide.md", dir + "/../docs/user_guide.md",
                                   dir + "/../share/varnix/docs/user_guide.md"})
    if (QFile::exists(candidate)) return candidate;
  return dir + "/docs/user_guide.md";
}

}  // namespace

void TMainWindow::ContentsExecute() {
  QFile file(HelpFilePath());
  if (!file.open(QIODevice::ReadOnly)) {
    platform::Dialogs().MessageBox("Warning",
                                   "The user guide " + file.fileName().toStdString() +
                                       " cannot be read: " + file.errorString().toStdString(),
                                   platform::mbOK, platform::TMsgIcon::Exclamation);
    return;
  }
  auto* dialog = new QDialog(this);
  dialog->setObjectName("HelpWindow");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString(TMainForm::kTitle) + " - Contents");
  auto* layout = new QVBoxLayout(dialog);
  auto* browser = new QTextBrowser(dialog);
  browser->setObjectName("HelpBrowser");
  browser->setOpenExternalLinks(true);
  browser->setSearchPaths({QFileInfo(file).absolutePath()});
  browser->setMarkdown(QString::fromUtf8(file.readAll()));
  layout->addWidget(browser);
  dialog->resize(720, 600);
  dialog->show();
}

void TMainWindow::AboutExecute() {
  QDialog dialog(this);
  dialog.setObjectName("AboutBox");
  dialog.setWindowTitle("About");
  auto* layout = new QVBoxLayout(&dialog);
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(AppIcon().pixmap(64, 64));
  icon->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(
      "<b>Varnix</b><br>Version 2.2<br><br>Programmer, bus emulator and logic analyser<br>"
      "for a passive parallel-port adapter",
      &dialog);
  text->setAlignment(Qt::AlignCenter);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(icon);
  layout->addWidget(text);
  layout->addWidget(buttons);
  dialog.adjustSize();
  dialog.move(geometry().center() - dialog.rect().center());
  dialog.exec();
}

bool TMainWindow::CloseQueryAll() {
  bool ok = true;
  for (auto* child : Children())
    if (!child->CloseQuery()) ok = false;  // every window is asked, even after a refusal
  return ok;
}

void TMainWindow::WriteAllSettings() {
  for (auto* child : Children()) child->WriteSettings();
  model_.FormDestroy(framework::ui::PlaceOf(this));
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {  // closing the other windows below comes back here
    event->accept();
    return;
  }
  if (!CloseQueryAll()) {
    event->ignore();
    return;
  }
  event->accept();
  closing_ = true;
  // The other top-level windows go with the main window.
  QApplication::closeAllWindows();
  closing_ = false;
  QApplication::quit();
}

}  // namespace app::ui
