#include "script/ui/script_edit_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QThread>
#include <QToolBar>

#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "script/ui/pascal_highlighter.h"

namespace script::ui {

namespace {

constexpr int kDefaultMsgHeight = 62;
constexpr const char* kMsgHeightValue = "MsgHeight";

// Files are UTF-8 as a rule; older ones in a single-byte code page keep their characters.
QString Decode(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError())
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return text;
}

class TGutter final : public QWidget {
 public:
  explicit TGutter(TCodeEdit* edit) : QWidget(edit), edit_(edit) { setObjectName("LineNumbers"); }
  QSize sizeHint() const override { return {edit_->GutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }

 private:
  TCodeEdit* edit_;
};

}  // namespace

// ---- TCodeEdit ------------------------------------------------------------------------------

TCodeEdit::TCodeEdit(QWidget* parent) : QPlainTextEdit(parent), gutter_(new TGutter(this)) {
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TCodeEdit::UpdateGutter);
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

int TCodeEdit::GutterWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void TCodeEdit::UpdateGutter(const QRect& rect, int dy) {
  if (dy)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

void TCodeEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  gutter_->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void TCodeEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  const int height = fontMetrics().height();
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible())
      painter.drawText(0, top, gutter_->width() - 4, height, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    top += qRound(blockBoundingRect(block).height());
    block = block.next();
  }
}

// ---- TScriptEditWindow ----------------------------------------------------------------------

TScriptEditWindow::TScriptEditWindow(platform::TSettingsStore* store,
                                     app::ui::IMainWindow* mainWindow, QWidget* parent)
    : QMainWindow(parent), store_(store), main_(mainWindow) {
  setObjectName("ScriptEditForm");
  resize(TScriptEditForm::kInitialWidth, TScriptEditForm::kInitialHeight);

  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  edit_ = new TCodeEdit(this);
  edit_->setObjectName("EditMemo");
  edit_->setFont(font);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  highlighter_ = new TPascalHighlighter(edit_->document());
  msgs_ = new QPlainTextEdit(this);
  msgs_->setObjectName("MsgMemo");
  msgs_->setFont(font);
  msgs_->setReadOnly(true);
  msgs_->setLineWrapMode(QPlainTextEdit::NoWrap);
  msgs_->setFocusPolicy(Qt::ClickFocus);
  msgs_->viewport()->installEventFilter(this);
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName("Splitter1");
  splitter_->addWidget(edit_);
  splitter_->addWidget(msgs_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  setCentralWidget(splitter_);

  int msgHeight = kDefaultMsgHeight;
  if (store_) {
    if (const auto r = store_->ReadRect(kWindowValue);
        r && r->Right > r->Left && r->Bottom > r->Top)
      setGeometry(r->Left, r->Top, r->Right - r->Left, r->Bottom - r->Top);
    const int64_t h = store_->ReadInteger(kSection, kMsgHeightValue, kDefaultMsgHeight);
    if (h >= 0 && h <= 4000) msgHeight = static_cast<int>(h);
  }
  splitter_->setSizes({std::max(1, height() - msgHeight), msgHeight});

  CreateActions();

  // The model's changes come on the UI thread (the run's thread posts them there); a call
  // from anywhere else is handed over rather than touching widgets.
  model_.OnChange = [this] {
    if (QThread::currentThread() == thread())
      Sync();
    else
      QMetaObject::invokeMethod(
          this, [this] { Sync(); }, Qt::QueuedConnection);
  };
  model_.OnAddRecentFile = [this](const std::string& name) {
    if (main_) main_->AddRecentFile(QString::fromStdString(name));
  };
  connect(edit_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (loading_ || model_.EditMemo.Modified) return;
    model_.EditMemo.Modified = true;
    model_.EditMemoChange();
  });
  LoadText();
  Sync();
}

TScriptEditWindow::~TScriptEditWindow() {
  // A run still going ends here. Its thread hands its last steps (the end handler among
  // them) to this thread and waits for them, so events are handled until it is through;
  // a stop request ends a run at its next backward jump, call or wait slice.
  model_.StopActionExecute();
  while (model_.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  model_.OnChange = nullptr;
  model_.OnAddRecentFile = nullptr;
}

void TScriptEditWindow::CreateActions() {
  auto make = [this](const char* name, const TAction& a) {
    auto* action = new QAction(QString::fromStdString(a.Caption), this);
    action->setObjectName(name);
    if (!a.Hint.empty()) {
      action->setToolTip(QString::fromStdString(a.Hint));
      action->setStatusTip(QString::fromStdString(a.Hint));
    }
    if (!a.ShortCut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(a.ShortCut)));
      action->setShortcutContext(Qt::WindowShortcut);
    }
    action->setEnabled(a.Enabled);
    addAction(action);
    return action;
  };
  NewAction = make("NewAction", model_.NewAction);
  SaveAction = make("SaveAction", model_.SaveAction);
  SaveAsAction = make("SaveAsAction", model_.SaveAsAction);
  CloseAction = make("CloseAction", TAction{"Close", "Close", ""});
  PrintAction = make("PrintAction", TAction{"Print", "Print", ""});
  RunAction = make("RunAction", model_.RunAction);
  StopAction = make("StopAction", model_.StopAction);
  PauseAction = make("PauseAction", model_.PauseAction);
  UndoAction = make("UndoAction", model_.UndoAction);
  RedoAction = make("RedoAction", model_.RedoAction);
  CutAction = make("CutAction", model_.CutAction);
  CopyAction = make("CopyAction", model_.CopyAction);
  PasteAction = make("PasteAction", model_.PasteAction);
  DeleteAction = make("DeleteAction", model_.DeleteAction);

  connect(NewAction, &QAction::triggered, this, [this] {
    model_.NewActionExecute();
    LoadText();
    Sync();
  });
  connect(SaveAction, &QAction::triggered, this, [this] {
    StoreText();
    model_.SaveActionExecute();
  });
  connect(SaveAsAction, &QAction::triggered, this, [this] {
    StoreText();
    model_.SaveAsActionExecute();
  });
  connect(CloseAction, &QAction::triggered, this, &QWidget::hide);
  connect(PrintAction, &QAction::triggered, this, &TScriptEditWindow::PrintExecute);
  connect(RunAction, &QAction::triggered, this, &TScriptEditWindow::RunExecute);
  connect(StopAction, &QAction::triggered, this, [this] { model_.StopActionExecute(); });
  connect(PauseAction, &QAction::triggered, this, [this] { model_.PauseActionExecute(); });
  connect(UndoAction, &QAction::triggered, edit_, &QPlainTextEdit::undo);
  connect(RedoAction, &QAction::triggered, edit_, &QPlainTextEdit::redo);
  connect(CutAction, &QAction::triggered, edit_, &QPlainTextEdit::cut);
  connect(CopyAction, &QAction::triggered, edit_, &QPlainTextEdit::copy);
  connect(PasteAction, &QAction::triggered, edit_, &QPlainTextEdit::paste);
  connect(DeleteAction, &QAction::triggered, edit_,
          [this] { edit_->textCursor().removeSelectedText(); });
  UndoAction->setEnabled(false);
  RedoAction->setEnabled(false);
  connect(edit_, &QPlainTextEdit::undoAvailable, UndoAction, &QAction::setEnabled);
  connect(edit_, &QPlainTextEdit::redoAvailable, RedoAction, &QAction::setEnabled);
  for (auto* a : {CutAction, CopyAction, DeleteAction}) {
    a->setEnabled(false);
    connect(edit_, &QPlainTextEdit::copyAvailable, a, &QAction::setEnabled);
  }

  editMenu_ = new QMenu("&Edit", this);
  editMenu_->setObjectName("EditMenu");
  for (auto* a : {UndoAction, RedoAction}) editMenu_->addAction(a);
  editMenu_->addSeparator();
  for (auto* a : {CutAction, CopyAction, PasteAction, DeleteAction}) editMenu_->addAction(a);
  scriptMenu_ = new QMenu("&Script", this);
  scriptMenu_->setObjectName("ScriptMenu");
  for (auto* a : {RunAction, StopAction, PauseAction}) scriptMenu_->addAction(a);

  toolBar_ = addToolBar("Script");
  toolBar_->setObjectName("ScriptToolBar");
  toolBar_->setMovable(false);
  for (auto* a : {NewAction, SaveAction}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (auto* a : {CutAction, CopyAction, PasteAction, UndoAction}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (auto* a : {RunAction, StopAction, PauseAction}) toolBar_->addAction(a);
}

void TScriptEditWindow::LoadText() {
  loading_ = true;
  edit_->setPlainText(Decode(model_.EditMemo.Text()));
  edit_->document()->setModified(false);
  loading_ = false;
  MoveCaret(model_.EditMemo.SelStart);
}

void TScriptEditWindow::StoreText() { model_.EditMemo.SetText(edit_->toPlainText().toStdString()); }

void TScriptEditWindow::MoveCaret(int offset) {
  // The model counts UTF-8 bytes; the editor counts UTF-16 units.
  const std::string text = model_.EditMemo.Text();
  const size_t bytes = std::min(static_cast<size_t>(std::max(offset, 0)), text.size());
  const int at =
      static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)).size());
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(std::min(at, edit_->document()->characterCount() - 1));
  edit_->setTextCursor(cursor);
  edit_->ensureCursorVisible();
}

void TScriptEditWindow::Sync() {
  QString title = QString::fromStdString(model_.Caption());
  setWindowTitle(title);
  RunAction->setEnabled(model_.RunAction.Enabled && !model_.Running());
  StopAction->setEnabled(model_.StopAction.Enabled);
  PauseAction->setEnabled(model_.Running());
  const auto& lines = model_.MsgMemo;
  if (lines.size() < shownMsgs_) {
    msgs_->clear();
    shownMsgs_ = 0;
  }
  for (; shownMsgs_ < lines.size(); ++shownMsgs_)
    msgs_->appendPlainText(QString::fromStdString(lines[shownMsgs_]));
}

void TScriptEditWindow::RunExecute() {
  StoreText();
  model_.RunActionExecute();
  Sync();
  if (model_.LastResult() == TRunResult::CompileFailed) {
    MoveCaret(model_.EditMemo.SelStart);
    edit_->setFocus();
  }
}

bool TScriptEditWindow::GoToMessage(int line) {
  const auto& offsets = model_.MsgOffsets;
  if (line < 0 || static_cast<size_t>(line) >= offsets.size() || offsets[line] < 0) return false;
  StoreText();
  MoveCaret(offsets[line]);
  edit_->setFocus();
  return true;
}

void TScriptEditWindow::PrintExecute() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  edit_->print(&printer);
}

bool TScriptEditWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == msgs_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    GoToMessage(msgs_->cursorForPosition(mouse->position().toPoint()).blockNumber());
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TScriptEditWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    model_.FormActivate();
    if (main_) main_->ActivateChildMenus(this);
  }
}

void TScriptEditWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  model_.FormHide();
}

void TScriptEditWindow::closeEvent(QCloseEvent* event) {
  // The window lives as long as the program: closing it only hides it, text and all.
  event->accept();
}

// ---- app::ui::IChildWindow ------------------------------------------------------------------

app::ui::IChildWindow::TCommands TScriptEditWindow::Commands() {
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
  return c;
}

QList<QPair<int, QMenu*>> TScriptEditWindow::ChildMenus() {
  return {{2, editMenu_}, {3, scriptMenu_}};
}

bool TScriptEditWindow::OpenFile(const QString& name) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = model_.OpenFile(name.toStdString());
  QApplication::restoreOverrideCursor();
  if (!ok) {
    platform::Dialogs().MessageBox("Warning", model_.LastError(), platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return false;
  }
  LoadText();
  Sync();
  show();
  raise();
  activateWindow();
  return true;
}

bool TScriptEditWindow::CloseQuery() {
  StoreText();
  return model_.CloseQuery();
}

void TScriptEditWindow::WriteSettings() {
  if (!store_) return;
  const QRect g = geometry();
  store_->WriteRect(kWindowValue, {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) store_->WriteInteger(kSection, kMsgHeightValue, sizes[1]);
}

}  // namespace script::ui
