// The analyser window: a tab per trace, the View and Analyser menus that the main window
// shows while this window is the active one, the status bar with the time under the
// pointer, the "Run Analyser" dialog shown while a capture runs and the properties
// dialog.
#pragma once

#include <QMainWindow>
#include <QMap>

#include "analyser/analyser_form.h"
#include "app/ui/child_window.h"

class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;

namespace sim {
class TBench;
}

namespace analyser::ui {

class TanlPageWidget;

class TAnalyserWindow : public QMainWindow, public app::ui::IChildWindow {
  Q_OBJECT

 public:
  // `store` keeps the settings (read now, written by WriteSettings); `mainWindow` hears
  // of activation and of files to remember; `bench` is the simulated bench when the
  // program runs on it (its stop button can then be pressed from the running dialog, and
  // a waveform source chosen). Any may be null.
  TAnalyserWindow(platform::TSettingsStore* store, app::ui::IMainWindow* mainWindow,
                  sim::TBench* bench, QWidget* parent = nullptr);
  ~TAnalyserWindow() override;

  // ---- app::ui::IChildWindow ----
  QWidget* Window() override { return this; }
  QString ComponentName() const override { return QStringLiteral("AnalyserForm"); }
  TCommands Commands() override;
  QList<QPair<int, QMenu*>> ChildMenus() override;
  bool OpenFile(const QString& name) override;
  bool CloseQuery() override;
  void WriteSettings() override;

  TAnalyserForm& Model() { return model_; }
  QTabWidget* Tabs() const { return tabs_; }
  TanlPageWidget* CurrentPageWidget() const;
  // The bench source new captures start with ("" for none); see bench_source.h.
  std::string BenchSource;

  QAction *ZoomInAction, *ZoomOutAction, *ZoomAllAction, *ZoomBackAction, *PropertiesAction,
      *RunAnalyserAction, *SaveAction, *SaveAsAction, *CloseAction, *BenchSourceAction;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CreateActions();
  void CreateRunDialog();
  void RunLoop(const std::function<void()>& loop);
  void Sync();
  void AddPage(TanlForm& page);
  void RemovePage(TanlForm& page);
  bool PropertiesDialog(TPropertiesFields& fields);
  void BenchSourceExecute();

  TAnalyserForm model_;
  platform::TSettingsStore* store_;
  app::ui::IMainWindow* main_;
  sim::TBench* bench_;
  QTabWidget* tabs_;
  QMenu *viewMenu_, *analyserMenu_;
  QMap<TanlForm*, TanlPageWidget*> pageWidgets_;
  QDialog* runDialog_ = nullptr;
  QLabel* runStatus_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  bool syncingTabs_ = false;
};

}  // namespace analyser::ui
