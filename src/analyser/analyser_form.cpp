#include "analyser/analyser_form.h"

#include <algorithm>

#include "analyser/capture.h"
#include "hexedit/untitled.h"
#include "platform/dialogs.h"

namespace analyser {

namespace {
constexpr const char* kSection = "Analyser";
}

TAnalyserForm::TAnalyserForm() {
  ZoomInAction.Caption = "Zoom In";
  ZoomOutAction.Caption = "Zoom Out";
  ZoomAllAction.Caption = "Zoom All";
  ZoomBackAction.Caption = "Zoom Back";
  PropertiesAction.Caption = "Properties";
  RunAnalyserAction.Caption = "Run ";
  SaveAction.Caption = "Save";
  SaveAsAction.Caption = "Save As";
  CloseAction.Caption = "Close";
  EnablePageActions(false);
}

void TAnalyserForm::EnablePageActions(bool on) {
  for (auto* a : {&CloseAction, &SaveAsAction, &SaveAction, &ZoomInAction, &ZoomOutAction})
    a->Enabled = on;
}

int TAnalyserForm::PageIndex(const TanlForm* page) const {
  for (size_t k = 0; k < pages_.size(); ++k)
    if (pages_[k].get() == page) return static_cast<int>(k);
  return -1;
}

void TAnalyserForm::PageFocused(TanlForm* page) {
  if (PageIndex(page) < 0) return;
  current_ = page;
  Caption = page->Analyser.FileName;
  Changed();
}

TanlForm& TAnalyserForm::NewPage() {
  pages_.push_back(std::make_unique<TanlForm>());
  TanlForm& page = *pages_.back();
  current_ = &page;
  page.Analyser.OnFocus = [this, p = &page] { PageFocused(p); };
  page.Analyser.OnTimeText = [this](const std::string& text) {
    StatusText = text;
    Changed();
  };
  if (OnPageCreated) OnPageCreated(page);
  if (OnPageAdded) OnPageAdded(page);
  return page;
}

void TAnalyserForm::NewCapture() {
  // A capacity the loop cannot use is refused before a page or the adapter is touched.
  const std::string problem = BufferSizeProblem(BufferSize);
  if (!problem.empty()) {
    platform::Dialogs().MessageBox("Warning", problem, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return;
  }
  if (OnShow) OnShow();
  TanlForm& page = NewPage();
  page.Analyser.Trace.Count = BufferSize;
  page.Analyser.Capture();
  page.Caption = page.Analyser.FileName;
  page.UpdateScrollBar();
  if (page.Analyser.OnRepaint) page.Analyser.OnRepaint();
  if (page.OnPagePaint) page.OnPagePaint();
  EnablePageActions(true);
  Changed();
}

void TAnalyserForm::OpenFile(const std::string& name) {
  EnablePageActions(true);
  if (OnShow) OnShow();
  TanlForm& page = NewPage();
  if (OnAddRecent) OnAddRecent(name);
  page.LoadFromFile(name);
  Changed();
}

void TAnalyserForm::SaveActionExecute() {
  if (!current_) return;
  TanlForm& page = *current_;
  if (hexedit::IsUntitledName(page.Analyser.FileName)) {
    platform::TFileDialogRequest r;
    r.title = "Save As";
    r.filter = kFilter;
    r.defaultExt = "ltf";
    std::string name;
    if (platform::Dialogs().SaveFileDialog(r, name) && page.SaveToFile(name) && OnAddRecent)
      OnAddRecent(name);
  } else {
    page.SaveToFile("");
  }
  page.Caption = TanlForm::BaseName(page.Analyser.FileName);
  Changed();
}

void TAnalyserForm::SaveAsActionExecute() {
  if (!current_) return;
  TanlForm& page = *current_;
  const std::string previous = page.Analyser.FileName;
  platform::TFileDialogRequest r;
  r.title = "Save As";
  r.filter = kFilter;
  r.defaultExt = "ltf";
  r.fileName = hexedit::IsUntitledName(previous) ? "" : previous;
  std::string name;
  if (platform::Dialogs().SaveFileDialog(r, name) && page.SaveToFile(name) && name != previous &&
      OnAddRecent)
    OnAddRecent(name);
  page.Caption = TanlForm::BaseName(page.Analyser.FileName);
  Changed();
}

void TAnalyserForm::CloseActionExecute() {
  if (!current_ || !current_->CloseQuery()) return;
  const int k = PageIndex(current_);
  if (OnPageRemoving) OnPageRemoving(*current_);
  pages_.erase(pages_.begin() + k);
  current_ = nullptr;
  if (pages_.empty()) {
    EnablePageActions(false);
  } else {
    // The page before the one closed; the last when the first was closed.
    TanlForm& next = *pages_[k == 0 ? pages_.size() - 1 : static_cast<size_t>(k - 1)];
    current_ = &next;
    if (OnPageSelected) OnPageSelected(next);
  }
  Changed();
}

void TAnalyserForm::ZoomInActionExecute() {
  if (current_) current_->Analyser.ZoomIn();
}
void TAnalyserForm::ZoomOutActionExecute() {
  if (current_) current_->Analyser.ZoomOut();
}
void TAnalyserForm::ZoomBackActionExecute() {
  if (current_) current_->Analyser.ZoomBack();
}
void TAnalyserForm::ZoomAllActionExecute() {
  if (current_) current_->Analyser.ZoomAll();
}
void TAnalyserForm::PropertiesActionExecute() {
  if (current_) current_->EditProperties();
}

bool TAnalyserForm::CloseQueryAll() {
  bool all = true;
  for (auto& p : pages_) all = p->CloseQuery() && all;
  return all;
}

void TAnalyserForm::ReadSettings(const platform::TSettingsStore& store) {
  WindowRect = store.ReadRect("AnalyserWindow");
  BufferSize = static_cast<int32_t>(std::clamp<int64_t>(
      store.ReadInteger(kSection, "SizeBuffer", kDefaultBufferSize), INT32_MIN, INT32_MAX));
  PanelWidth = static_cast<int32_t>(std::clamp<int64_t>(
      store.ReadInteger(kSection, "SplitterPos", kDefaultPanelWidth), INT32_MIN, INT32_MAX));
}

void TAnalyserForm::WriteSettings(platform::TSettingsStore& store) const {
  if (WindowRect) store.WriteRect("AnalyserWindow", *WindowRect);
  store.WriteInteger(kSection, "SizeBuffer", BufferSize);
  store.WriteInteger(kSection, "SplitterPos", PanelWidth);
}

}  // namespace analyser
