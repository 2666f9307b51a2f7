#include "analyser/anl_form.h"

#include <filesystem>
#include <system_error>

#include "analyser/decode.h"
#include "analyser/ltf_file.h"
#include "analyser/vcd_file.h"
#include "framework/catalogue.h"
#include "platform/dialogs.h"

namespace analyser {

TanlForm::TanlForm() {
  DeviceFrame1.FilterDevices(framework::kFlagEmulator);
  DeviceFrame1.OnSelectDevice = [this](framework::TDeviceFrame&, uint16_t index) {
    SelectedDevice = index;
  };
  DeviceFrame1.OnRunClick = [this] { OnClickRunBtn(); };
  Analyser.OnUpdateScrollBar = [this] { UpdateScrollBar(); };
}

// ---- view ----

void TanlForm::UpdateScrollBar() {
  const int64_t total = Analyser.Total;
  if (total <= 0) return;
  const auto page =
      static_cast<int64_t>(static_cast<TInt128>(TScrollBarState::Max) * Analyser.Span / total + 1);
  const auto pos =
      static_cast<int64_t>(static_cast<TInt128>(TScrollBarState::Max) * Analyser.Start / total);
  if (page > TScrollBarState::Max) {
    HScrollBar.Enabled = false;
    return;
  }
  HScrollBar.PageSize = page;
  HScrollBar.Position = pos;
  HScrollBar.Enabled = true;
}

void TanlForm::HScrollBarScroll(TScrollCode code, int64_t& position) {
  switch (code) {
    case TScrollCode::LineLeft:
      Analyser.ScrollLeft();
      break;
    case TScrollCode::LineRight:
      Analyser.ScrollRight();
      break;
    case TScrollCode::PageLeft:
      Analyser.PageLeft();
      break;
    case TScrollCode::PageRight:
      Analyser.PageRight();
      break;
    case TScrollCode::Track:
      Analyser.Start = static_cast<int64_t>(static_cast<TInt128>(Analyser.Total) * position /
                                            TScrollBarState::Max);
      if (Analyser.OnRepaint) Analyser.OnRepaint();
      break;
    case TScrollCode::Other:
      return;
  }
  position = HScrollBar.Position;
}

// ---- decode list ----

void TanlForm::OnClickRunBtn() {
  if (Analyser.Trace.Data.empty()) return;
  DecodeTrace(Analyser.Trace, SelectedDevice, ListBox1, Analyser.DecodeIndex);
  if (SelectedDevice >= framework::kDeviceCount) return;
  const std::string code = std::string(framework::DeviceInfo(SelectedDevice).Code)
                               .substr(0, TAnalyserHeader::kDeviceCodeChars);
  if (Analyser.Trace.Header.DeviceCode != code) {
    Analyser.Trace.Header.DeviceCode = code;
    Analyser.Modified = true;
  }
}

void TanlForm::ListBox1DblClick() {
  const int k = ListBox1.ItemIndex;
  // Lines the decoder did not record (the overflow note, lines a script added) have no
  // place in the trace.
  if (k < 0 || k >= static_cast<int>(Analyser.DecodeIndex.size())) return;
  Analyser.HighlightOn = true;
  Analyser.HighlightLast = static_cast<int32_t>(Analyser.DecodeIndex[k]);
  Analyser.HighlightFirst = k == 0 ? 0 : static_cast<int32_t>(Analyser.DecodeIndex[k - 1]) + 1;
  if (Analyser.OnRepaint) Analyser.OnRepaint();
}

bool TanlForm::Save1Click() {
  platform::TFileDialogRequest r;
  r.title = "Save";
  r.filter = "Text File (*.txt)|*.txt|All Files (*.*)|*.*";
  r.defaultExt = "txt";
  std::string name;
  if (!platform::Dialogs().SaveFileDialog(r, name)) return false;
  std::string text;
  for (const auto& line : ListBox1.Items) text += line + "\n";
  hexedit::TFileError e;
  e.FileName = name;
  hexedit::TAtomicFileWriter writer;
  if (writer.Open(name, e) && writer.Write(text.data(), text.size()) && writer.Commit(e))
    return true;
  if (e.Cause.empty()) writer.Commit(e);
  platform::Dialogs().MessageBox("Warning", e.Message(), platform::mbOK,
                                 platform::TMsgIcon::Exclamation);
  return false;
}

// ---- file side ----

std::string TanlForm::BaseName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const std::string tail = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return tail.substr(0, tail.find('.'));
}

bool TanlForm::LoadFromFile(const std::string& name) {
  TTrace t;
  if (!LoadTraceFile(name, t)) return false;
  Analyser.Trace = std::move(t);
  Analyser.TraceChanged();
  Analyser.DecodeIndex.clear();
  Analyser.FileName = name;
  Analyser.Modified = false;
  if (Analyser.OnRepaint) Analyser.OnRepaint();
  UpdateScrollBar();
  Caption = BaseName(Analyser.FileName);
  DeviceFrame1.SelectDeviceByCode(Analyser.Trace.Header.DeviceCode);
  PagePaint();
  return true;
}

bool TanlForm::SaveToFile(const std::string& name) {
  std::string target = name;
  if (target.empty()) {
    target = Analyser.FileName;
  } else {
    std::error_code ec;
    if (std::filesystem::exists(target, ec) &&
        platform::Dialogs().MessageBox(
            "Warning", "File Exists. Overwrite?", platform::mbYes | platform::mbNo,
            platform::TMsgIcon::Exclamation) != platform::TModalResult::Yes)
      return false;
  }
  hexedit::TFileError e;
  if (!SaveTraceFile(target, Analyser.Trace, &e)) {
    platform::Dialogs().MessageBox("Warning", e.Message(), platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return false;
  }
  if (!IsVcdName(target)) Analyser.Trace.Header.DataRecord = kLtfWriterDataRecord;
  Analyser.Modified = false;
  Analyser.FileName = target;
  return true;
}

bool TanlForm::CloseQuery() {
  if (!Analyser.Modified) return true;
  switch (platform::Dialogs().MessageBox("Warning", "Save changes to " + Analyser.FileName + "?",
                                         platform::mbYes | platform::mbNo | platform::mbCancel,
                                         platform::TMsgIcon::Exclamation)) {
    case platform::TModalResult::Yes:
      // A trace that could not be saved stays open rather than being lost.
      return SaveToFile("");
    case platform::TModalResult::No:
      return true;
    default:
      return false;
  }
}

void TanlForm::EditProperties() {
  TTrace& t = Analyser.Trace;
  TPropertiesFields f;
  f.Period = FormatTime(t.Header.Period).Text;
  f.Samples = std::to_string(t.Count);
  f.Duration = FormatTime(Analyser.Total).Text;
  f.Device = framework::DeviceNameOfCode(t.Header.DeviceCode);
  f.Description = t.Header.Description;
  f.Input1 = t.Header.Input1Name;
  f.Input2 = t.Header.Input2Name;
  f.Input3 = t.Header.Input3Name;
  f.Input4 = t.Header.Input4Name;
  if (!OnPropertiesDialog || !OnPropertiesDialog(f)) return;
  t.Header.Description = f.Description.substr(0, TAnalyserHeader::kDescriptionChars);
  t.Header.Input1Name = f.Input1.substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input2Name = f.Input2.substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input3Name = f.Input3.substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input4Name = f.Input4.substr(0, TAnalyserHeader::kInputNameChars);
  PagePaint();
  Analyser.Modified = true;
}

}  // namespace analyser
