#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QString>
#include <QWidget>

namespace app::ui {

// A document window (hex editor; later the analyser and the script editor). The main
// window routes files to it, asks it before the program ends, and points its File menu
// and tool buttons at the commands of the child activated last.
class IChildWindow {
 public:
  virtual ~IChildWindow() = default;

  // The child's commands; nullptr where it has none.
  struct TCommands {
    QAction* New = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs = nullptr;
    QAction* Close = nullptr;
    QAction* Print = nullptr;
    QAction* Undo = nullptr;
    QAction* Redo = nullptr;
    QAction* Cut = nullptr;
    QAction* Copy = nullptr;
    QAction* Paste = nullptr;
    QAction* Delete = nullptr;
    QAction* FindPrevious = nullptr;
    QAction* FindNext = nullptr;
  };

  virtual QWidget* Window() = 0;
  // "HexEditForm", "AnalyserForm" or "ScriptEditForm": decides which commands are taken.
  virtual QString ComponentName() const = 0;
  virtual TCommands Commands() = 0;
  // Menus shown in the main menu bar while this child is the active one, with the merge
  // group that orders them among the main window's menus (File 0, Edit 2, ...).
  virtual QList<QPair<int, QMenu*>> ChildMenus() = 0;
  virtual bool OpenFile(const QString& name) = 0;
  // Asks about every unsaved document; false when the user cancels.
  virtual bool CloseQuery() = 0;
  // Writes the window's settings (called once at program end).
  virtual void WriteSettings() = 0;
};

// What child windows call on the main window.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  virtual void ActivateChildMenus(IChildWindow* child) = 0;
  virtual void AddRecentFile(const QString& name) = 0;
};

}  // namespace app::ui
