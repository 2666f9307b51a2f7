// One page of the analyser window (TanlForm): the analyser control with its trace, the
// scroll bar and zoom buttons, the device chooser with the decode list, and the trace's
// file side (load, save, close question, properties). The script library reads the
// page's trace through IScriptAnalyserPage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analyser/analyser.h"
#include "framework/controls.h"
#include "framework/device_frame.h"
#include "script/library.h"

namespace analyser {

// The scroll bar as the page holds it.
struct TScrollBarState {
  static constexpr int64_t Max = 1'000'000'000;
  int64_t PageSize = Max;
  int64_t Position = 0;
  bool Enabled = false;
};
enum class TScrollCode { LineLeft, LineRight, PageLeft, PageRight, Track, Other };

// What the properties dialog shows and edits.
struct TPropertiesFields {
  std::string Period, Samples, Duration, Device;  // read-only
  std::string Description, Input1, Input2, Input3, Input4;
};

class TanlForm final : public script::IScriptAnalyserPage {
 public:
  TanlForm();

  TAnalyser Analyser;
  framework::TDeviceFrame DeviceFrame1;
  framework::TListControl ListBox1;
  TScrollBarState HScrollBar;
  uint16_t SelectedDevice = 0;
  std::string Caption = "Analyser";  // the tab's text

  // The page frame (labels, overview strip) needs repainting.
  std::function<void()> OnPagePaint;
  // The properties dialog: shows the fields, lets the user edit the five editable ones
  // and returns true on OK. Without a handler the dialog is not available and nothing
  // changes.
  std::function<bool(TPropertiesFields&)> OnPropertiesDialog;

  // ---- view ----
  void UpdateScrollBar();
  void HScrollBarScroll(TScrollCode code, int64_t& position);
  void zoomInBtnClick() { Analyser.ZoomIn(); }
  void zoomOutBtnClick() { Analyser.ZoomOut(); }
  void zoomBackBtnClick() { Analyser.ZoomBack(); }

  // ---- decode list ----
  void OnClickRunBtn();
  void ListBox1DblClick();
  void ClearList1Click() {
    ListBox1.Items.clear();
    ListBox1.ItemIndex = -1;
  }
  // Runs the save dialog and writes the list, one line per item. False when cancelled or
  // the file could not be written (said in a message box).
  bool Save1Click();

  // ---- file side ----
  // .ltf, or .vcd (imported onto the trace's run-length form). False, silently, when the
  // file cannot be read; the trace is then left as it was.
  bool LoadFromFile(const std::string& name);
  // "" saves under the trace's own name without a question; another name that exists is
  // overwritten only after "File Exists. Overwrite?". A name ending in ".vcd" exports.
  bool SaveToFile(const std::string& name);
  bool CloseQuery();
  bool FormCloseQuery() { return CloseQuery(); }
  void EditProperties();
  // The characters after the last '/' (or '\') up to the first '.' after it.
  static std::string BaseName(const std::string& fileName);

  // ---- script::IScriptAnalyserPage ----
  int32_t Count() const override { return Analyser.Trace.Count; }
  uint8_t Level(int32_t pos) const override {
    return Analyser.Trace.Data[static_cast<size_t>(pos)];
  }
  uint32_t EndSample(int32_t pos) const override {
    return Analyser.Trace.Times[static_cast<size_t>(pos)];
  }
  uint32_t Period() const override { return Analyser.Trace.Header.Period; }
  void AddDecodeLine(const std::string& line) override { ListBox1.Items.push_back(line); }
  void ClearDecodeList() override { ClearList1Click(); }

 private:
  void PagePaint() {
    if (OnPagePaint) OnPagePaint();
  }
};

}  // namespace analyser
