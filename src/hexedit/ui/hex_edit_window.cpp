#include "hexedit/ui/hex_edit_window.h"

#include "framework/ui/window_place.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "devices/hcs200.h"
#include "framework/ui/programmer_panel.h"
#include "hexedit/ui/hex_edit_view.h"
#include "hexedit/ui/hex_page_widget.h"

namespace hexedit::ui {

namespace {

QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace

QString QtInputMask(const std::string& editMask) {
  const size_t semi = editMask.find(';');
  const std::string format = editMask.substr(0, semi);
  const size_t blankAt = editMask.rfind(';');
  const char blank =
      semi != std::string::npos && blankAt + 1 < editMask.size() ? editMask[blankAt + 1] : '_';
  QString mask;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    switch (c) {
      case '9':
        mask += '0';  // an optional digit
        break;
      case '0':
        mask += '9';  // a required digit
        break;
      case 'c':
        mask += 'x';
        break;
      case 'C':
        mask += 'X';
        break;
      case 'L':
        mask += 'A';
        break;
      case 'l':
        mask += 'a';
        break;
      case 'A':
        mask += 'N';
        break;
      case 'a':
        mask += 'n';
        break;
      case '#':
        mask += '#';
        break;
      case '\\':
        if (i + 1 < format.size()) {
          mask += '\\';
          mask += QChar::fromLatin1(format[++i]);
        }
        break;
      default:
        // A literal; escaped where Qt would take it for a mask character.
        if (std::strchr("AaNnXx90Dd#HhBb><!{}[]\\", c)) mask += '\\';
        mask += QChar::fromLatin1(c);
        break;
    }
  }
  return mask + ';' + QChar::fromLatin1(blank);
}

THexEditWindow::THexEditWindow(platform::TSettingsStore* store, app::ui::IMainWindow* mainWindow,
                               QWidget* parent)
    : QMainWindow(parent), model_(store), main_(mainWindow) {
  setObjectName("HexEditForm");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName("PageControl");
  tabs_->setDocumentMode(true);  // the pages take the full client area below the tabs
  layout->addWidget(tabs_, 1);
  CreateActions();
  CreateStatusPanel();
  layout->addWidget(statusPanel_);
  setCentralWidget(central);
  resize(760, 480);
  if (model_.WindowRect) {
    platform::TRect r = *model_.WindowRect;
    r.Right = r.Left + std::max(r.Right - r.Left, 100);
    r.Bottom = r.Top + std::max(r.Bottom - r.Top, 100);
    framework::ui::ApplyPlace(this, r);
  } else {
    setGeometry(framework::ui::OnScreen(geometry()));
  }

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (!syncingTabs_) model_.TabControlChange(index);
  });
  model_.OnStateChange = [this] { Sync(); };
  model_.OnPageAdded = [this](THexForm& page) { AddPage(page); };
  model_.OnPageRemoving = [this](THexForm& page) { RemovePage(page); };
  model_.OnActivePageChange = [this](int index) {
    syncingTabs_ = true;
    tabs_->setCurrentIndex(index);
    syncingTabs_ = false;
  };
  model_.OnShow = [this] {
    show();
    raise();
  };
  model_.OnAddRecentFile = [this](const std::string& name) {
    if (main_) main_->AddRecentFile(QString::fromStdString(name));
  };
  Sync();
}

THexEditWindow::~THexEditWindow() {
  model_.OnStateChange = nullptr;
  model_.OnPageRemoving = nullptr;
  model_.OnActivePageChange = nullptr;
  for (THexPageWidget* w : pageWidgets_) delete w;
  pageWidgets_.clear();
}

void THexEditWindow::CreateActions() {
  auto make = [this](const char* name, const char* caption, auto&& fn, QKeySequence shortcut = {}) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, fn);
    addAction(a);  // shortcuts work while this window is active
    return a;
  };
  auto& m = model_;
  UndoAction = make("UndoAction", "Undo", [&m] { m.UndoActionExecute(); });
  RedoAction = make("RedoAction", "Redo", [&m] { m.RedoActionExecute(); });
  CutAction = make(
      "CutAction", "Cut", [&m] { m.CutActionExecute(); }, QKeySequence("Ctrl+X"));
  CopyAction = make(
      "CopyAction", "Copy", [&m] { m.CopyActionExecute(); }, QKeySequence("Ctrl+C"));
  CopyAsTextAction =
      make("CopyAsTextAction", "Copy As Text", [&m] { m.CopyAsTextActionExecute(); });
  PasteAction = make(
      "PasteAction", "Paste", [&m] { m.PasteActionExecute(); }, QKeySequence("Ctrl+V"));
  DeleteAction = make(
      "DeleteAction", "Delete", [&m] { m.DeleteActionExecute(); }, QKeySequence("Ctrl+Del"));
  SelectAllAction = make("SelectAllAction", "Select All", [&m] { m.SelectAllActionExecute(); });
  PrevAction = make("PrevAction", "Find Previous ", [&m] { m.PrevActionExecute(); });
  NextAction = make(
      "NextAction", "Find Next", [&m] { m.NextActionExecute(); }, QKeySequence("F3"));
  FindAction = make(
      "FindAction", "Begin", [&m] { m.FindActionExecute(); }, QKeySequence("Ctrl+F"));
  ReplaceAction = make("ReplaceAction", "Replace", [&m] { m.ReplaceActionExecute(); });
  ReplaceAllAction = make("ReplaceAllAction", "Replace All", [&m] { m.ReplaceAllActionExecute(); });
  FillFFhAction = make("FillFFhAction", "FFh", [&m] { m.FillActionExecute(0xFF); });
  Fill00hAction = make("Fill00hAction", "00h", [&m] { m.FillActionExecute(0x00); });
  FillCurrentValAction =
      make("FillCurrentValAction", "Current Value", [&m] { m.FillCurrentValActionExecute(); });
  SwapBytesAction = make("SwapBytesAction", "Swap Bytes", [&m] { m.SwapBytesActionExecute(); });
  NumPerLineAction =
      make("NumPerLineAction", "Bytes per Line", [&m] { m.NumPerLineActionExecute(); });
  PrintAction = make("PrintAction", "Print", [this] { PrintActionExecute(); });
  CloseAction = make("CloseAction", "Close", [&m] { m.CloseActionExecute(); });
  InsertAction = make("InsertAction", "Over", [&m] { m.InsertActionExecute(); });
  FindHexAction = make("FindHexAction", "Hex", [&m] { m.FindHexActionExecute(); });
  CaseAction = make("CaseAction", "Case", [&m] { m.CaseActionExecute(); });
  CaseAction->setCheckable(true);
  OpenAction = make("OpenAction", "Open", [&m] { m.OpenActionExecute(); });
  NewAction = make("NewAction", "New", [&m] { m.NewActionExecute(); });
  SaveAction = make("SaveAction", "Save", [&m] { m.SaveActionExecute(); });
  SaveAsAction = make("SaveAsAction", "SaveAs", [&m] { m.SaveAsActionExecute(); });

  editMenu_ = new QMenu(QStringLiteral("Edit"), this);
  editMenu_->setObjectName("EditMenu");
  editMenu_->addActions({UndoAction, RedoAction});
  editMenu_->addSeparator();
  editMenu_->addActions(
      {CutAction, CopyAction, CopyAsTextAction, PasteAction, DeleteAction, SelectAllAction});
  editMenu_->addSeparator();
  editMenu_->addActions({PrevAction, NextAction, ReplaceAction, ReplaceAllAction});
  editMenu_->addSeparator();
  QMenu* fill = editMenu_->addMenu(QStringLiteral("Fill In"));
  fill->addActions({FillFFhAction, Fill00hAction, FillCurrentValAction});
  editMenu_->addAction(SwapBytesAction);
  editMenu_->addSeparator();
  CompareItem = make("CompareItem", "Compare Files", [this] {
    if (OnCompareFiles) OnCompareFiles();
  });
  CompareItem->setEnabled(false);
  editMenu_->addAction(CompareItem);
}

void THexEditWindow::CreateStatusPanel() {
  statusPanel_ = new QWidget(this);
  statusPanel_->setObjectName("StatusPanel");
  // The fields have the window's face colour and turn white while they have the focus.
  statusPanel_->setStyleSheet(
      "QLineEdit { background: palette(window); } QLineEdit:focus { background: white; }");
  statusLayout_ = new QVBoxLayout(statusPanel_);
  statusLayout_->setContentsMargins(0, 0, 0, 0);
  statusLayout_->setSpacing(0);

  auto button = [](QToolBar* bar, const char* name, const char* caption, auto&& fn) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(caption));
    bar->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, bar, fn);
    return b;
  };
  auto edit = [this](QToolBar* bar, const char* name, int chars, bool readOnly) {
    auto* e = new QLineEdit(bar);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, '0')) + 12);
    e->installEventFilter(this);
    bar->addWidget(e);
    return e;
  };
  auto& m = model_;

  toolBar_ = new QToolBar(statusPanel_);
  toolBar_->setObjectName("ToolBar");
  offsetBtn_ = button(toolBar_, "OffsetBtn", "Offset", [&m] { m.OffsetBtnClick(); });
  offsetEdit_ = edit(toolBar_, "OffsetEdit", 10, false);
  dataBtn_ = button(toolBar_, "DataBtn", "Data", [&m] { m.DataBtnClick(); });
  dataEdit_ = edit(toolBar_, "DataEdit", 9, false);
  sizeBtn_ = button(toolBar_, "SizeBtn", "Size", [&m] { m.SizeBtnClick(); });
  sizeEdit_ = edit(toolBar_, "SizeEdit", 10, true);
  insertBtn_ = button(toolBar_, "InsertBtn", "Over", [&m] { m.InsertActionExecute(); });
  searchBtn_ = button(toolBar_, "SearchBtn", "Find/Replace", [&m] { m.SearchBtnClick(); });
  monitorBtn_ = button(toolBar_, "SpeedButton5", "Monitor", [&m] { m.MonitorBtnClick(); });

  findToolBar_ = new QToolBar(statusPanel_);
  findToolBar_->setObjectName("FindToolBar");
  hexBtn_ = button(findToolBar_, "HexBtn", "Hex", [&m] { m.FindHexActionExecute(); });
  findEdit_ = edit(findToolBar_, "FindEdit", 24, false);
  findPrevBtn_ = button(findToolBar_, "FindPrevBtn", "Prev", [this] { PrevAction->trigger(); });
  findNextBtn_ = button(findToolBar_, "FindNextBtn", "Next", [this] { NextAction->trigger(); });
  replaceEdit_ = edit(findToolBar_, "ReplaceEdit", 24, false);
  replaceBtn_ = button(findToolBar_, "ReplaceBtn", "Replace", [this] { ReplaceAction->trigger(); });
  replaceAllBtn_ =
      button(findToolBar_, "SpeedButton3", "All", [this] { ReplaceAllAction->trigger(); });
  caseBtn_ = new QToolButton(findToolBar_);
  caseBtn_->setObjectName("CaseBtn");
  caseBtn_->setDefaultAction(CaseAction);
  findToolBar_->addWidget(caseBtn_);
  connect(findEdit_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.FindEditChange(S(text)); });
  connect(replaceEdit_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.ReplaceEditChange(S(text)); });

  monitorToolBar_ = new QToolBar(statusPanel_);
  monitorToolBar_->setObjectName("MonitorToolBar");
  monDataLenBtn_ =
      button(monitorToolBar_, "MonDataLenBtn", "8 bits", [&m] { m.MonDataLenBtnClick(); });
  monDataOrderBtn_ =
      button(monitorToolBar_, "MonDataOrderBtn", "Intel", [&m] { m.MonDataOrderBtnClick(); });
  monitorEdit_ = edit(monitorToolBar_, "DataMonitorEdit", 48, true);

  statusLayout_->addWidget(toolBar_);
  statusLayout_->addWidget(findToolBar_);
  statusLayout_->addWidget(monitorToolBar_);
  findToolBar_->setVisible(false);
  monitorToolBar_->setVisible(false);
}

bool THexEditWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (edit == offsetEdit_) {
        model_.OffsetEditEnter(S(edit->displayText()));  // blanks keep the mask's places
        edit->selectAll();
        return true;
      }
      if (edit == dataEdit_) {
        model_.DataEditEnter(S(edit->displayText()));
        edit->selectAll();
        return true;
      }
    }
  } else if (event->type() == QEvent::FocusIn && edit == dataEdit_) {
    model_.DataEditEnterFocus();
  } else if (event->type() == QEvent::FocusOut) {
    if (edit == dataEdit_) model_.DataEditExit();
    if (edit == findEdit_ || edit == replaceEdit_) model_.EnableFind();
  }
  return QMainWindow::eventFilter(watched, event);
}

void THexEditWindow::SyncEdit(QLineEdit* edit, const TMaskEdit& m) {
  const QString mask = m.EditMask.empty() ? QString() : QtInputMask(m.EditMask);
  if (edit->inputMask() != mask) edit->setInputMask(mask);
  // A field being typed into keeps what the user typed until Enter.
  if (!edit->hasFocus() || edit->isReadOnly()) {
    const QString text = Q(m.Caption);
    if (edit->text() != text) edit->setText(text);
  }
}

void THexEditWindow::SyncAction(QAction* action, const framework::TControl& m) {
  action->setEnabled(m.Enabled);
}

void THexEditWindow::ShowBarFirst(QToolBar* bar) {
  statusLayout_->removeWidget(bar);
  statusLayout_->insertWidget(0, bar);
}

void THexEditWindow::Sync() {
  const auto& m = model_;
  setWindowTitle(Q(m.Caption));
  if (CompareItem) CompareItem->setEnabled(m.PageCount() > 0);
  statusPanel_->setVisible(m.StatusPanelVisible);
  if (findToolBar_->isHidden() == m.FindBarVisible) {
    if (m.FindBarVisible) ShowBarFirst(findToolBar_);
    findToolBar_->setVisible(m.FindBarVisible);
  }
  if (monitorToolBar_->isHidden() == m.MonitorBarVisible) {
    if (m.MonitorBarVisible) ShowBarFirst(monitorToolBar_);
    monitorToolBar_->setVisible(m.MonitorBarVisible);
  }
  SyncEdit(offsetEdit_, m.OffsetEdit);
  SyncEdit(dataEdit_, m.DataEdit);
  SyncEdit(sizeEdit_, m.SizeEdit);
  SyncEdit(monitorEdit_, m.DataMonitorEdit);
  if (findEdit_->text() != Q(m.FindEdit.Caption)) findEdit_->setText(Q(m.FindEdit.Caption));
  if (replaceEdit_->text() != Q(m.ReplaceEdit.Caption))
    replaceEdit_->setText(Q(m.ReplaceEdit.Caption));
  insertBtn_->setText(Q(m.InsertBtn.Caption));
  InsertAction->setText(Q(m.InsertAction.Caption));
  hexBtn_->setText(Q(m.HexBtn.Caption));
  FindHexAction->setText(Q(m.FindHexAction.Caption));
  CaseAction->setChecked(m.MatchCase());
  monDataLenBtn_->setText(Q(m.MonDataLenBtn.Caption));
  monDataOrderBtn_->setText(Q(m.MonDataOrderBtn.Caption));

  SyncAction(UndoAction, m.UndoAction);
  SyncAction(RedoAction, m.RedoAction);
  SyncAction(CutAction, m.CutAction);
  SyncAction(CopyAction, m.CopyAction);
  SyncAction(CopyAsTextAction, m.CopyAsTextAction);
  SyncAction(PasteAction, m.PasteAction);
  SyncAction(DeleteAction, m.DeleteAction);
  SyncAction(SelectAllAction, m.SelectAllAction);
  SyncAction(PrevAction, m.PrevAction);
  SyncAction(NextAction, m.NextAction);
  SyncAction(ReplaceAction, m.ReplaceAction);
  SyncAction(ReplaceAllAction, m.ReplaceAllAction);
  SyncAction(FillFFhAction, m.FillFFhAction);
  SyncAction(Fill00hAction, m.Fill00hAction);
  SyncAction(FillCurrentValAction, m.FillCurrentValAction);
  SyncAction(SwapBytesAction, m.SwapBytesAction);
  SyncAction(NumPerLineAction, m.NumPerLineAction);
  SyncAction(PrintAction, m.PrintAction);
  SyncAction(CloseAction, m.CloseAction);
  SyncAction(SaveAction, m.SaveAction);
  SyncAction(SaveAsAction, m.SaveAsAction);
  findPrevBtn_->setEnabled(m.PrevAction.Enabled);
  findNextBtn_->setEnabled(m.NextAction.Enabled);
  replaceBtn_->setEnabled(m.ReplaceAction.Enabled);
  replaceAllBtn_->setEnabled(m.ReplaceAllAction.Enabled);

  for (auto it = pageWidgets_.cbegin(); it != pageWidgets_.cend(); ++it) {
    const int index = tabs_->indexOf(it.value());
    const QString caption = Q(it.key()->PageCaption());
    if (index >= 0 && tabs_->tabText(index) != caption) tabs_->setTabText(index, caption);
  }
}

void THexEditWindow::AddPage(THexForm& page) {
  auto* widget = new THexPageWidget(page, tabs_);
  widget->OnSplitterMoved = [this](int width) { model_.SplitterMoved(width); };
  pageWidgets_.insert(&page, widget);
  syncingTabs_ = true;
  tabs_->setCurrentIndex(tabs_->addTab(widget, Q(page.PageCaption())));
  syncingTabs_ = false;
  widget->Editor()->setFocus();
}

void THexEditWindow::RemovePage(THexForm& page) {
  THexPageWidget* widget = pageWidgets_.take(&page);
  if (!widget) return;
  syncingTabs_ = true;
  tabs_->removeTab(tabs_->indexOf(widget));
  syncingTabs_ = false;
  delete widget;
}

THexPageWidget* THexEditWindow::PageWidget(int index) const {
  return qobject_cast<THexPageWidget*>(tabs_->widget(index));
}

THexPageWidget* THexEditWindow::CurrentPageWidget() const {
  THexForm* page = model_.CurrentPage();
  return page ? pageWidgets_.value(page, nullptr) : nullptr;
}

bool THexEditWindow::PrintCurrentPage(QPrinter& printer) {
  THexForm* page = model_.CurrentPage();
  return page && PrintBuffer(*page, printer);
}

void THexEditWindow::PrintActionExecute() {
  if (!model_.CurrentPage()) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintCurrentPage(printer);
}

void THexEditWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && main_)
    main_->ActivateChildMenus(this);
}

void THexEditWindow::closeEvent(QCloseEvent* event) {
  // Closing the window only hides it; its pages stay until they are closed themselves.
  event->accept();
}

// ---- app::ui::IChildWindow --------------------------------------------------------------------

app::ui::IChildWindow::TCommands THexEditWindow::Commands() {
  TCommands c;
  c.New = NewAction;
  c.Save = SaveAction;
  c.SaveAs = SaveAsAction;
  c.Close = CloseAction;
  c.Print = PrintAction;
  c.Undo = UndoAction;
  c.Redo = RedoAction;
  c.Cut = CutAction;
  c.Copy = CopyAction;
  c.Paste = PasteAction;
  c.Delete = DeleteAction;
  c.FindPrevious = PrevAction;
  c.FindNext = NextAction;
  return c;
}

QList<QPair<int, QMenu*>> THexEditWindow::ChildMenus() { return {{2, editMenu_}}; }

bool THexEditWindow::OpenFile(const QString& name) { return model_.OpenFile(name.toStdString()); }

bool THexEditWindow::OpenEncoderPage() {
  if (!model_.OpenFile("")) return false;
  THexForm* page = model_.CurrentPage();
  auto* frame = dynamic_cast<devices::Thcs200BaseFrame*>(page->ProgrammerFrame1.FrameOf("hcs2"));
  if (!frame) return false;
  frame->SelectEncoder();
  frame->CalculateKey();  // the image of the entries as they stand
  if (THexPageWidget* widget = pageWidgets_.value(page, nullptr)) widget->Panel()->Refresh();
  return true;
}

bool THexEditWindow::CloseQuery() { return model_.CloseQuery(); }

void THexEditWindow::WriteSettings() { model_.WriteSettings(framework::ui::PlaceOf(this)); }

}  // namespace hexedit::ui
