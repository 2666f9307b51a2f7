// The main window: a strip of menus and tool bars from which every other window is
// reached. Its File menu and several tool buttons follow the document window activated
// last.
#pragma once

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

#include "app/main_form.h"
#include "app/ui/child_window.h"

class QLabel;

namespace sim {
class TBench;
class TSocketStore;
}  // namespace sim

namespace app::ui {

class TMainWindow : public QMainWindow, public IMainWindow {
  Q_OBJECT

 public:
  // `bench` is the simulated bench when the program runs on it, otherwise nullptr.
  TMainWindow(TMainForm& model, sim::TBench* bench, QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The document windows: the hex editor receives every file that is neither an analyser
  // nor a script file, and File → New.
  void SetHexEditor(IChildWindow* hexEditor);
  void SetScriptEditor(IChildWindow* scriptEditor);
  void SetAnalyser(IChildWindow* analyser);
  // Tools → Options runs it.
  void SetOptionsHandler(std::function<void()> handler) { options_ = std::move(handler); }
  // Tools → Rolling-Code Encoder...: opens the encoder page; true when it did.
  void SetEncoderHandler(std::function<bool()> handler) { encoder_ = std::move(handler); }
  // Where the bench's socket keeps its chips (Tools → Bench Socket shows and changes it).
  void SetSocketStore(const sim::TSocketStore* store) { socketStore_ = store; }
  // Before an emulator run on the bench: the master chosen in Tools → Bench Master plays.
  void BeforeBenchRun(const std::string& device);
  // The status bar's permanent field: the bench's socket and master.
  QLabel* BenchField() const { return benchField_; }
  // The instruments' Tools items and tool buttons ("HexDecAction", "PulseGenAction",
  // "FreqMeterAction", "HardTestAction") show the window the handler names.
  void SetToolHandler(const QString& actionName, std::function<void()> handler) {
    toolHandlers_[actionName] = std::move(handler);
  }

  // IMainWindow
  void ActivateChildMenus(IChildWindow* child) override;
  void AddRecentFile(const QString& name) override;

  // Opens a file in the window its extension names; false when that window refused it.
  bool OpenFile(const QString& name);
  // Asks every document window whether it may close (all are asked).
  bool CloseQueryAll();
  // Program end: each window's settings, then the main window's own.
  void WriteAllSettings();

  QAction* FindAction(const QString& objectName) const;
  QList<QAction*> RecentActions() const { return recentActions_; }
  TMainForm& Model() { return model_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A main-window command that runs the command of the child activated last.
  struct TProxy {
    QAction* action = nullptr;
    QPointer<QAction> target;
    QMetaObject::Connection sync;
  };
  QAction* MakeAction(const QString& name, const QString& caption, const QString& hint = {});
  QAction* MakeProxy(const QString& name, const QString& caption, const QString& hint = {});
  void Point(const QString& proxyName, QAction* target);
  void BuildMenus();
  void BuildToolBars();
  void UpdateRecentItems();
  void NewExecute();
  void OpenExecute();
  void PowerExecute();
  void ToggleWindow(QWidget* window);
  void SocketExecute();
  void MasterExecute();
  void ShowBenchField();
  void ContentsExecute();
  void AboutExecute();
  void MergeMenus(IChildWindow* child);
  std::vector<IChildWindow*> Children() const;

  TMainForm& model_;
  sim::TBench* bench_;
  const sim::TSocketStore* socketStore_ = nullptr;
  QLabel* benchField_ = nullptr;
  IChildWindow* hexEditor_ = nullptr;
  IChildWindow* scriptEditor_ = nullptr;
  IChildWindow* analyser_ = nullptr;
  QPointer<QAction> newTarget_;
  std::function<void()> options_;
  std::function<bool()> encoder_;
  std::map<QString, std::function<void()>> toolHandlers_;
  QMenu* fileMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QList<QAction*> recentActions_;
  std::map<QString, TProxy> proxies_;
  // The merged child menus in the menu bar, by group.
  QList<QPair<int, QMenu*>> merged_;
  bool closing_ = false;
};

// The menu bar's groups: a child's menus go between the main window's by these numbers.
inline constexpr int kFileGroup = 0;
inline constexpr int kToolsGroup = 7;
inline constexpr int kWindowGroup = 8;
inline constexpr int kHelpGroup = 9;

}  // namespace app::ui
