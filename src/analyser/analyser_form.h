// The analyser window (TAnalyserForm) without Qt: its pages, one trace each; captures,
// opening and saving, the zoom commands forwarded to the current page, the properties
// dialog, and its settings ("AnalyserWindow", "SizeBuffer", "SplitterPos").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyser/anl_form.h"
#include "framework/controls.h"
#include "platform/settings_store.h"

namespace analyser {

class TAnalyserForm {
 public:
  static constexpr int64_t kDefaultBufferSize = 64000;
  static constexpr int64_t kDefaultPanelWidth = 200;
  // The save and open dialogs' file types.
  static constexpr const char* kFilter =
      "Analyser File (*.ltf)|*.ltf|Value Change Dump (*.vcd)|*.vcd|All Files (*.*)|*.*";

  TAnalyserForm();

  std::string Caption = "Analyser";
  std::string StatusText;  // the simple status bar
  int32_t BufferSize = static_cast<int32_t>(kDefaultBufferSize);
  int32_t PanelWidth = static_cast<int32_t>(kDefaultPanelWidth);
  std::optional<platform::TRect> WindowRect;  // from the settings; none keeps the design size

  framework::TControl ZoomInAction, ZoomOutAction, ZoomAllAction, ZoomBackAction, PropertiesAction,
      RunAnalyserAction, SaveAction, SaveAsAction, CloseAction;

  // ---- pages ----
  const std::vector<std::unique_ptr<TanlForm>>& Pages() const { return pages_; }
  TanlForm* CurrentPage() const { return current_; }
  // The view made this page the current one (its analyser took the focus).
  void PageFocused(TanlForm* page);
  int PageIndex(const TanlForm* page) const;

  // ---- commands ----
  void RunAnalyserActionExecute() { NewCapture(); }
  void NewCapture();
  void OpenFile(const std::string& name);
  void SaveActionExecute();
  void SaveAsActionExecute();
  void CloseActionExecute();
  void ZoomInActionExecute();
  void ZoomOutActionExecute();
  void ZoomBackActionExecute();
  void ZoomAllActionExecute();
  void PropertiesActionExecute();
  // Every page's close question (all are asked); false when one refused.
  bool CloseQueryAll();

  // ---- settings ----
  void ReadSettings(const platform::TSettingsStore& store);
  void WriteSettings(platform::TSettingsStore& store) const;

  // ---- what the view and the main window supply ----
  std::function<void()> OnShow;                         // show the window
  std::function<void(TanlForm&)> OnPageAdded;           // dock a new page as a tab
  std::function<void(TanlForm&)> OnPageRemoving;        // its tab goes
  std::function<void(TanlForm&)> OnPageSelected;        // show this tab
  std::function<void()> OnChange;                       // captions, actions, status text
  std::function<void(const std::string&)> OnAddRecent;  // the main window's recent list
  std::function<void(TanlForm&)> OnPageCreated;         // install the view's hooks

 private:
  TanlForm& NewPage();
  void EnablePageActions(bool on);
  void Changed() {
    if (OnChange) OnChange();
  }

  std::vector<std::unique_ptr<TanlForm>> pages_;
  TanlForm* current_ = nullptr;
};

}  // namespace analyser
