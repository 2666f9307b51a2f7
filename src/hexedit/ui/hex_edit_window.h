// The hex editor window: a tab per page (hex edit widget | splitter | programmer panel),
// the status panel with the offset, data and size fields, the find and replace bar and
// the data monitor, and the Edit menu that the main window shows while this window is
// the active one.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include "app/ui/child_window.h"
#include "hexedit/hex_edit_form.h"

class QLineEdit;
class QMenu;
class QPrinter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace hexedit::ui {

class THexPageWidget;

// Qt's input mask for one of the status edits' masks ("cccccch;0;_" and the like).
QString QtInputMask(const std::string& editMask);

class THexEditWindow : public QMainWindow, public app::ui::IChildWindow {
  Q_OBJECT

 public:
  // `store` keeps the settings (read now, written by WriteSettings); `mainWindow` hears of
  // activation and of files to remember. Either may be null.
  THexEditWindow(platform::TSettingsStore* store, app::ui::IMainWindow* mainWindow,
                 QWidget* parent = nullptr);
  ~THexEditWindow() override;

  // ---- app::ui::IChildWindow ----
  QWidget* Window() override { return this; }
  QString ComponentName() const override { return QStringLiteral("HexEditForm"); }
  TCommands Commands() override;
  QList<QPair<int, QMenu*>> ChildMenus() override;
  bool OpenFile(const QString& name) override;
  // A new page of the 24-byte encoder image whose programmer panel shows the encoder
  // frame (Tools → Rolling-Code Encoder...).
  bool OpenEncoderPage();
  bool CloseQuery() override;
  void WriteSettings() override;

  THexEditForm& Model() { return model_; }
  QMenu* EditMenu() const { return editMenu_; }
  QTabWidget* Tabs() const { return tabs_; }
  THexPageWidget* PageWidget(int index) const;
  THexPageWidget* CurrentPageWidget() const;
  // Prints the current page on a printer that is already set up (the Print action asks
  // with the print dialog first).
  bool PrintCurrentPage(QPrinter& printer);

  // The actions, by their component names.
  QAction *UndoAction, *RedoAction, *CutAction, *CopyAction, *CopyAsTextAction, *PasteAction,
      *DeleteAction, *SelectAllAction, *PrevAction, *NextAction, *FindAction, *ReplaceAction,
      *ReplaceAllAction, *FillFFhAction, *Fill00hAction, *FillCurrentValAction, *SwapBytesAction,
      *NumPerLineAction, *PrintAction, *CloseAction, *InsertAction, *FindHexAction, *CaseAction,
      *OpenAction, *NewAction, *SaveAction, *SaveAsAction;
  // Edit → "Compare Files" (enabled while a page exists) runs it.
  QAction* CompareItem = nullptr;
  std::function<void()> OnCompareFiles;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateStatusPanel();
  void Sync();  // the view follows the model's state
  void SyncEdit(QLineEdit* edit, const TMaskEdit& model);
  void SyncAction(QAction* action, const framework::TControl& model);
  void ShowBarFirst(QToolBar* bar);
  void AddPage(THexForm& page);
  void RemovePage(THexForm& page);
  void PrintActionExecute();

  THexEditForm model_;
  app::ui::IMainWindow* main_;
  QTabWidget* tabs_ = nullptr;
  QWidget* statusPanel_ = nullptr;
  QVBoxLayout* statusLayout_ = nullptr;
  QToolBar *toolBar_ = nullptr, *findToolBar_ = nullptr, *monitorToolBar_ = nullptr;
  QToolButton *offsetBtn_ = nullptr, *dataBtn_ = nullptr, *sizeBtn_ = nullptr,
              *insertBtn_ = nullptr, *searchBtn_ = nullptr, *monitorBtn_ = nullptr,
              *hexBtn_ = nullptr, *findPrevBtn_ = nullptr, *findNextBtn_ = nullptr,
              *replaceBtn_ = nullptr, *replaceAllBtn_ = nullptr, *caseBtn_ = nullptr,
              *monDataLenBtn_ = nullptr, *monDataOrderBtn_ = nullptr;
  QLineEdit *offsetEdit_ = nullptr, *dataEdit_ = nullptr, *sizeEdit_ = nullptr,
            *monitorEdit_ = nullptr, *findEdit_ = nullptr, *replaceEdit_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMap<THexForm*, THexPageWidget*> pageWidgets_;
  bool syncingTabs_ = false;
};

}  // namespace hexedit::ui
