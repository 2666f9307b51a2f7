// The script editor window over TScriptEditForm: the source editor with line numbers and
// syntax colours, the message pane below a splitter (double-clicking a line with a
// position puts the caret there), the File, Edit and Script commands, its tool bar, and
// its place and splitter position in the settings store.
#pragma once

#include <QMainWindow>
#include <QPlainTextEdit>

#include "app/ui/child_window.h"
#include "script/script_edit_form.h"

class QMenu;
class QSplitter;
class QToolBar;

namespace platform {
class TSettingsStore;
}

namespace script::ui {

class TPascalHighlighter;

// The source editor: Qt's plain text editor with a line-number gutter on its left.
class TCodeEdit final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TCodeEdit(QWidget* parent = nullptr);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);
  QWidget* Gutter() const { return gutter_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateGutter(const QRect& rect, int dy);
  QWidget* gutter_;
};

class TScriptEditWindow : public QMainWindow, public app::ui::IChildWindow {
  Q_OBJECT

 public:
  static constexpr const char* kWindowValue = "ScriptEditForm";
  static constexpr const char* kSection = "ScriptEditor";

  // `store` keeps the window's place (read now, written by WriteSettings); `mainWindow`
  // hears of activation and of files to remember. Either may be null.
  TScriptEditWindow(platform::TSettingsStore* store, app::ui::IMainWindow* mainWindow,
                    QWidget* parent = nullptr);
  ~TScriptEditWindow() override;

  // ---- app::ui::IChildWindow ----
  QWidget* Window() override { return this; }
  QString ComponentName() const override { return QStringLiteral("ScriptEditForm"); }
  TCommands Commands() override;
  QList<QPair<int, QMenu*>> ChildMenus() override;
  bool OpenFile(const QString& name) override;
  bool CloseQuery() override;
  void WriteSettings() override;

  TScriptEditForm& Model() { return model_; }
  TCodeEdit* Editor() const { return edit_; }
  QPlainTextEdit* MessagePane() const { return msgs_; }
  // Puts the caret on the position message line `line` is about; false when it has none.
  bool GoToMessage(int line);

  QAction *NewAction, *SaveAction, *SaveAsAction, *CloseAction, *PrintAction, *RunAction,
      *StopAction, *PauseAction, *UndoAction, *RedoAction, *CutAction, *CopyAction, *PasteAction,
      *DeleteAction;

 protected:
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void Sync();                 // captions, action states and new message lines from the model
  void LoadText();             // the editor takes the model's text (New, Open)
  void StoreText();            // the model takes the editor's text (before Run, Save, closing)
  void MoveCaret(int offset);  // offset in the model's text (UTF-8 bytes)
  void RunExecute();
  void PrintExecute();

  TScriptEditForm model_;
  platform::TSettingsStore* store_;
  app::ui::IMainWindow* main_;
  TCodeEdit* edit_ = nullptr;
  QPlainTextEdit* msgs_ = nullptr;
  QSplitter* splitter_ = nullptr;
  TPascalHighlighter* highlighter_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu *editMenu_ = nullptr, *scriptMenu_ = nullptr;
  size_t shownMsgs_ = 0;
  bool loading_ = false;
};

}  // namespace script::ui
