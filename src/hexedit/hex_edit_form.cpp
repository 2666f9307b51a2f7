#include "hexedit/hex_edit_form.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/convert.h"
#include "base/format.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"
#include "hexedit/untitled.h"
#include "platform/dialogs.h"

namespace hexedit {

THexEditShared& HexEditShared() {
  static THexEditShared shared;
  return shared;
}

namespace {

constexpr const char* kMonitorWidthCaptions[] = {"8 bits", "16 bits", "32 bits", "64 bits"};
constexpr const char* kMonitorOrderCaptions[] = {"Intel", "Motorola"};

void Warning(const std::string& text) {
  platform::Dialogs().MessageBox("Warning", text, platform::mbOK, platform::TMsgIcon::Exclamation);
}

void Beep() { platform::Dialogs().Beep(); }

// How many digits a value needs in a base.
int DigitsOf(uint64_t v, unsigned base) {
  int n = 1;
  while (v >= base) {
    v /= base;
    ++n;
  }
  return n;
}

std::optional<int64_t> ParseBinary(std::string_view t) {
  if (t.empty() || t.size() > 62) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c != '0' && c != '1') return std::nullopt;
    v = v * 2 + (c - '0');
  }
  return v;
}

std::string BinaryText(uint8_t v) {
  std::string s(8, '0');
  for (int i = 0; i < 8; ++i)
    if (v & (0x80 >> i)) s[static_cast<size_t>(i)] = '1';
  return s;
}

}  // namespace

// ---- Free helpers -----------------------------------------------------------------------------

std::string MonitorText(std::span<const uint8_t, 8> b, int width, int order) {
  // The bytes as one 64-bit value in the chosen order.
  uint64_t w64 = 0;
  for (int i = 0; i < 8; ++i) {
    const uint64_t byte = b[static_cast<size_t>(order == 0 ? i : 7 - i)];
    w64 |= byte << (8 * i);
  }
  switch (width) {
    case 0:
      return base::Format("%u  %d", uint32_t{b[0]}, int32_t{static_cast<int8_t>(b[0])});
    case 1: {
      const auto w16 = static_cast<uint16_t>(order == 0 ? b[0] | b[1] << 8 : b[0] << 8 | b[1]);
      return base::Format("%u  %d", uint32_t{w16}, int32_t{static_cast<int16_t>(w16)});
    }
    case 2: {
      uint32_t w32 = 0;
      for (int i = 0; i < 4; ++i)
        w32 |= uint32_t{b[static_cast<size_t>(order == 0 ? i : 3 - i)]} << (8 * i);
      const auto f = std::bit_cast<float>(w32);
      const std::string ftext = std::isfinite(f) ? base::Format("%f", f) : "NAN";
      return base::Format("%u  %d  ", w32, static_cast<int32_t>(w32)) + ftext;
    }
    default: {
      const auto d = std::bit_cast<double>(w64);
      const std::string dtext = std::isfinite(d) ? base::Format("%e", d) : "NAN";
      return base::Format("%u  %d  ", w64, static_cast<int64_t>(w64)) + dtext;
    }
  }
}

bool ParsePattern(std::string_view text, bool hexMode, std::string& pattern) {
  pattern.clear();
  if (!hexMode) {
    pattern = std::string(text.substr(0, THexEditForm::kMaxPattern));
    return true;
  }
  size_t i = 0;
  while (i + 1 < text.size() && pattern.size() < THexEditForm::kMaxPattern) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const std::string_view pair = text.substr(i, text[i + 1] == ' ' ? 1 : 2);
    const auto v = base::HexEntryToInt(pair);
    if (!v || *v < 0 || *v > 255) {
      pattern.clear();
      return false;
    }
    pattern += static_cast<char>(*v);
    i += 2;
  }
  return true;
}

std::string PatternText(std::string_view pattern, bool hexMode) {
  if (!hexMode) return std::string(pattern);
  std::string s;
  for (char c : pattern) s += base::Format("%2.2x ", uint32_t{static_cast<uint8_t>(c)});
  return s;
}

std::string UnmaskedText(std::string_view text, std::string_view mask) {
  const std::string_view format = mask.substr(0, mask.find(';'));
  std::string out;
  size_t t = 0;
  for (size_t m = 0; m < format.size() && t < text.size(); ++m) {
    const char c = format[m];
    if (c == '\\') {  // the next mask character is a literal
      ++m;
      ++t;
      continue;
    }
    if (std::strchr("LlAaCc09#", c) == nullptr) {  // a literal of the mask
      if (text[t] == c) ++t;
      continue;
    }
    if (text[t] != '_' && text[t] != ' ') out += text[t];
    ++t;
  }
  for (; t < text.size(); ++t)  // text the mask does not cover (no mask at all)
    if (text[t] != '_' && text[t] != ' ') out += text[t];
  return out;
}

// ---- Window -----------------------------------------------------------------------------------

THexEditForm::THexEditForm(platform::TSettingsStore* store) : store_(store) {
  OffsetBtn.Caption = "Offset";
  DataBtn.Caption = "Data";
  SizeBtn.Caption = "Size";
  SizeEdit.ReadOnly = true;
  DataMonitorEdit.ReadOnly = true;
  SearchBtn.Caption = "Find/Replace";
  SpeedButton5.Caption = "Monitor";
  HexBtn.Caption = "Hex";
  MonDataLenBtn.Caption = kMonitorWidthCaptions[HexEditShared().MonitorWidth & 3];
  MonDataOrderBtn.Caption = kMonitorOrderCaptions[HexEditShared().MonitorOrder & 1];
  ShowInputMode(TBytescope::InsertMode());
  UndoAction.Enabled = RedoAction.Enabled = PasteAction.Enabled = false;
  EnablePageActions(false);
  EnableSelectionActions(false);
  EnableFind();
  UpdateMasks();
  ReadSettings();
}

THexEditForm::~THexEditForm() = default;

void THexEditForm::ReadSettings() {
  if (!store_) return;
  const auto& st = *store_;
  auto& s = Settings;
  const THexDisplaySettings d;
  auto readInt = [&](const char* name, int64_t def, int64_t lo, int64_t hi) {
    const int64_t v = st.ReadInteger(kSection, name, def);
    return v < lo || v > hi ? def : v;
  };
  s.UndoLimit = static_cast<int>(readInt("UndoLimit", d.UndoLimit, 1, 4999));
  s.BGColor = static_cast<int32_t>(readInt("BGColor", d.BGColor, 0, 0xFFFFFF));
  s.HighLightColor = static_cast<int32_t>(readInt("HighLightColor", d.HighLightColor, 0, 0xFFFFFF));
  s.HighLightTextColor =
      static_cast<int32_t>(readInt("HighLightTextColor", d.HighLightTextColor, 0, 0xFFFFFF));
  s.TextAllChars = readInt("TextAllChars", 0, 0, 1) != 0;
  s.BytePerLine = static_cast<uint8_t>(readInt("BytePerLine", d.BytePerLine, 1, 254));
  s.HexGroup = static_cast<uint8_t>(readInt("HexGroup", d.HexGroup, 1, 255));
  auto readFont = [&](const std::string& prefix, TFontSetting& f) {
    const TFontSetting def;
    f.Name = st.ReadString(kSection, prefix + "FontName", def.Name);
    f.Size = static_cast<int>(readInt((prefix + "FontSize").c_str(), def.Size, 1, 200));
    f.Charset = static_cast<int>(readInt((prefix + "FontCharset").c_str(), def.Charset, 0, 255));
    f.Color = static_cast<int32_t>(readInt((prefix + "FontColor").c_str(), def.Color, 0, 0xFFFFFF));
  };
  readFont("Offset", s.OffsetFont);
  readFont("Hex", s.HexFont);
  readFont("Text", s.TextFont);
  HexEditShared().SplitterPos = static_cast<int>(readInt("SplitterPos", 100, 1, 100000));
  WindowRect = st.ReadRect(kWindowValue);
}

void THexEditForm::WriteSettings(const std::optional<platform::TRect>& bounds) {
  if (!store_) return;
  auto& st = *store_;
  const auto& s = Settings;
  st.WriteInteger(kSection, "UndoLimit", s.UndoLimit);
  st.WriteInteger(kSection, "BGColor", s.BGColor);
  st.WriteInteger(kSection, "HighLightColor", s.HighLightColor);
  st.WriteInteger(kSection, "HighLightTextColor", s.HighLightTextColor);
  st.WriteInteger(kSection, "TextAllChars", s.TextAllChars ? 1 : 0);
  st.WriteInteger(kSection, "BytePerLine", s.BytePerLine);
  st.WriteInteger(kSection, "HexGroup", s.HexGroup);
  auto writeFont = [&](const std::string& prefix, const TFontSetting& f) {
    st.WriteString(kSection, prefix + "FontName", f.Name);
    st.WriteInteger(kSection, prefix + "FontSize", f.Size);
    st.WriteInteger(kSection, prefix + "FontCharset", f.Charset);
    st.WriteInteger(kSection, prefix + "FontColor", f.Color);
  };
  writeFont("Offset", s.OffsetFont);
  writeFont("Hex", s.HexFont);
  writeFont("Text", s.TextFont);
  st.WriteInteger(kSection, "SplitterPos", HexEditShared().SplitterPos);
  if (bounds) st.WriteRect(kWindowValue, *bounds);
}

// ---- Pages ------------------------------------------------------------------------------------

int THexEditForm::PageIndex(const THexForm* page) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].get() == page) return static_cast<int>(i);
  return -1;
}

THexForm* THexEditForm::NewPage() {
  auto page = std::make_unique<THexForm>();
  page->ApplySettings(Settings);
  page->ProgrammerWidth = HexEditShared().SplitterPos;
  pages_.push_back(std::move(page));
  return pages_.back().get();
}

bool THexEditForm::OpenFile(const std::string& name, bool fromOpenDialog, bool readOnly) {
  if (OnShow) OnShow();
  THexForm* page = NewPage();
  TBytescope& scope = page->Bytescope1;
  bool ok = true;
  if (name.empty()) {
    scope.AssignFileName(NewUntitledName());
  } else {
    TFileError error;
    ok = OpenBufferFile(scope, name, true, &error);
    AddRecent(name);
    if (ok && !error.Warning.empty()) Warning(error.WarningMessage());
  }
  if (!ok) {
    pages_.pop_back();
    Warning("I/O Error ");
    return false;
  }
  if (fromOpenDialog) {
    scope.SetReadOnly(false);
    scope.SetReadOnly(readOnly);
  }
  WirePage(*page);
  if (OnPageAdded) OnPageAdded(*page);
  StatusPanelVisible = true;
  EnablePageActions(true);
  SetCurrent(page);
  if (OnActivePageChange) OnActivePageChange(PageIndex(page));
  if (OnShow) OnShow();
  scope.Refresh();
  UpdateStatus();
  Changed();
  return true;
}

bool THexEditForm::OpenActionExecute() {
  platform::TFileDialogRequest request;
  request.title = "Open";
  std::string name;
  if (!platform::Dialogs().OpenFileDialog(request, name)) return false;
  return OpenFile(name, true, false);
}

void THexEditForm::WirePage(THexForm& page) {
  THexForm* p = &page;
  page.OnChange = [this, p] {
    if (p == current_) UpdateStatus();
  };
  page.OnUndoRedo = [this, p](bool canUndo, bool canRedo) {
    if (p != current_) return;
    UndoAction.Enabled = canUndo;
    RedoAction.Enabled = canRedo;
    Changed();
  };
  page.OnChangeSelection = [this, p](bool selected) {
    if (p != current_) return;
    EnableSelectionActions(selected);
    Changed();
  };
  page.OnChangeInputMode = [this](bool insert) {
    ShowInputMode(insert);
    Changed();
  };
  page.OnPasteEnable = [this] {
    PasteAction.Enabled = true;
    Changed();
  };
  page.OnCloseRequest = [this, p] {
    if (!p->Bytescope1.CloseQuery()) return;
    // Closing destroys the page and with it this very callback: only locals from here on.
    THexEditForm* form = this;
    form->ClosePage(p);
    form->UndoAction.Enabled = form->RedoAction.Enabled = form->CutAction.Enabled =
        form->CopyAction.Enabled = form->PasteAction.Enabled = form->DeleteAction.Enabled = false;
    form->Changed();
  };
  page.OnEnter = [this, p] { PageEntered(p); };
}

void THexEditForm::SetCurrent(THexForm* page) {
  current_ = page;
  if (!page) return;
  const TBytescope& scope = page->Bytescope1;
  UndoAction.Enabled = scope.CanUndo();
  RedoAction.Enabled = scope.CanRedo();
  PasteAction.Enabled = scope.CanPaste();
  EnableSelectionActions(scope.HasSelection());
}

void THexEditForm::PageEntered(THexForm* page) {
  if (PageIndex(page) < 0) return;
  const bool changed = page != current_;
  SetCurrent(page);
  Caption = page->Bytescope1.FileName();
  if (changed && OnActivePageChange) OnActivePageChange(PageIndex(page));
  UpdateStatus();
  if (OnPageEntered) OnPageEntered(*page);
}

void THexEditForm::TabControlChange(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  SetCurrent(pages_[static_cast<size_t>(index)].get());
  current_->Bytescope1.Refresh();
  UpdateStatus();
}

bool THexEditForm::CloseActionExecute() {
  if (!current_ || !current_->Bytescope1.CloseQuery()) return false;
  ClosePage(current_);
  return true;
}

void THexEditForm::ClosePage(THexForm* page) {
  const int index = PageIndex(page);
  if (index < 0) return;
  if (OnPageClosing) OnPageClosing(*page);
  if (OnPageRemoving) OnPageRemoving(*page);
  pages_.erase(pages_.begin() + index);
  current_ = nullptr;
  if (pages_.empty()) {
    StatusPanelVisible = false;
    EnablePageActions(false);
    EnableSelectionActions(false);
    UndoAction.Enabled = RedoAction.Enabled = false;
    Caption = kCaption;
  } else {
    // The neighbouring tab: the previous one, wrapping.
    const int next = index > 0 ? index - 1 : static_cast<int>(pages_.size()) - 1;
    SetCurrent(pages_[static_cast<size_t>(next)].get());
    if (OnActivePageChange) OnActivePageChange(next);
    UpdateStatus();
  }
  Changed();
}

bool THexEditForm::CloseQuery() {
  bool all = true;
  for (auto& page : pages_)
    if (!page->Bytescope1.CloseQuery()) all = false;
  return all;
}

// ---- Saving -----------------------------------------------------------------------------------

namespace {

// The writer the name's extension chooses; a failure is reported with its reason, a
// declined write (an empty buffer as Intel HEX or S-records, No to overwriting) is not.
bool WriteNamed(TBytescope& scope, const std::string& name) {
  TFileError error;
  if (SaveBufferFile(scope, name, &error)) return true;
  if (!error.Declined) Warning(error.Message());
  return false;
}

}  // namespace

bool THexEditForm::SaveActionExecute() {
  if (!current_) return false;
  TBytescope& scope = current_->Bytescope1;
  bool ok = false;
  if (IsUntitledName(scope.FileName())) {
    platform::TFileDialogRequest request;
    request.filter = kSaveDialogFilter;
    std::string name;
    if (platform::Dialogs().SaveFileDialog(request, name)) {
      ok = WriteNamed(scope, name);
      AddRecent(name);
    }
  } else {
    ok = WriteNamed(scope, "");
  }
  UpdateStatus();
  Changed();
  return ok;
}

bool THexEditForm::SaveAsActionExecute() {
  if (!current_) return false;
  TBytescope& scope = current_->Bytescope1;
  const std::string previous = scope.FileName();
  platform::TFileDialogRequest request;
  request.filter = kSaveDialogFilter;
  request.fileName = IsUntitledName(previous) ? "" : previous;
  std::string name;
  bool ok = false;
  if (platform::Dialogs().SaveFileDialog(request, name)) {
    ok = WriteNamed(scope, name);
    if (name != previous) AddRecent(name);
  }
  UpdateStatus();
  Changed();
  return ok;
}

void THexEditForm::AddRecent(const std::string& name) {
  if (OnAddRecentFile) OnAddRecentFile(name);
}

// ---- Status bar -------------------------------------------------------------------------------

void THexEditForm::UpdateMasks() {
  const TBytescope* scope = current_ ? &current_->Bytescope1 : nullptr;
  const bool decimalOffsets = scope && scope->OffsetMode() == TOffsetMode::Decimal;
  // Room for the largest offset of the buffer: the usual masks hold 6 hexadecimal or 8
  // decimal digits, which a buffer above 16 MiB (or 95 MiB) outgrows.
  const uint64_t end = scope ? static_cast<uint64_t>(scope->DataSize()) : 0;
  if (decimalOffsets)
    OffsetEdit.EditMask =
        std::string(static_cast<size_t>(std::max(8, DigitsOf(end, 10))), '9') + ";0;_";
  else
    OffsetEdit.EditMask =
        std::string(static_cast<size_t>(std::max(6, DigitsOf(end, 16))), 'c') + "h;0;_";
  switch (scope ? scope->HexMode() : THexMode::Hexadecimal) {
    case THexMode::Decimal:
      DataEdit.EditMask = "999;0;_";
      break;
    case THexMode::Binary:
      DataEdit.EditMask = "99999999b;0;_";
      break;
    default:
      DataEdit.EditMask = "cch;0;_";
      break;
  }
}

void THexEditForm::UpdateStatus() {
  if (!current_) return;
  UpdateMasks();
  const TBytescope& scope = current_->Bytescope1;
  if (scope.DataSize() > 0) {
    const int32_t p = scope.GetCaretPos();
    OffsetEdit.Caption =
        base::Format(scope.OffsetMode() == TOffsetMode::Decimal ? "%8.8d" : "%6.6x", p);
    const uint8_t byte = scope.GetByte(p);
    switch (scope.HexMode()) {
      case THexMode::Decimal:
        DataEdit.Caption = base::Format("%3.3d", uint32_t{byte});
        break;
      case THexMode::Binary:
        DataEdit.Caption = BinaryText(byte);
        break;
      default:
        DataEdit.Caption = base::Format("%2.2x", uint32_t{byte});
        break;
    }
    SizeEdit.Caption =
        base::Format(HexEditShared().SizeBase == 0 ? "%6.6xh" : "%8.8d", scope.DataSize());
    std::array<uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = scope.GetByte(int64_t{p} + i);
    DataMonitorEdit.Caption =
        MonitorText(bytes, HexEditShared().MonitorWidth, HexEditShared().MonitorOrder);
    Caption = scope.FileName() + (scope.ReadOnly()   ? " - Read Only"
                                  : scope.Modified() ? " - Modified"
                                                     : "");
  }
  Changed();
}

void THexEditForm::OffsetBtnClick() {
  if (!current_) return;
  current_->Bytescope1.ToggleOffsetMode();
  UpdateStatus();
}

void THexEditForm::DataBtnClick() {
  if (!current_) return;
  current_->Bytescope1.StepHexMode();
  UpdateStatus();
}

void THexEditForm::SizeBtnClick() {
  HexEditShared().SizeBase ^= 1;
  UpdateStatus();
}

void THexEditForm::OffsetEditEnter(const std::string& text) {
  if (!current_) return;
  TBytescope& scope = current_->Bytescope1;
  const std::string t = UnmaskedText(text, OffsetEdit.EditMask);
  const auto v = scope.OffsetMode() == TOffsetMode::Hexadecimal ? base::HexEntryToInt64(t)
                                                                : base::TryStrToInt64(t);
  if (!v || *v < 0) {
    Beep();
    return;
  }
  scope.GoTo(*v);
  const int32_t p = scope.GetCaretPos();
  scope.SetSelection(true, p, p);
  scope.Refresh();
  OffsetEdit.SelectAll();
  Changed();
}

void THexEditForm::DataEditEnterFocus() {
  if (!current_) return;
  const int32_t p = current_->Bytescope1.GetCaretPos();
  current_->Bytescope1.SetSelection(true, p, p);
}

void THexEditForm::DataEditExit() {
  if (current_) current_->Bytescope1.ClearSelection();
}

void THexEditForm::DataEditEnter(const std::string& text) {
  if (!current_) return;
  TBytescope& scope = current_->Bytescope1;
  const std::string t = UnmaskedText(text, DataEdit.EditMask);
  std::optional<int64_t> v;
  switch (scope.HexMode()) {
    case THexMode::Decimal:
      v = base::TryStrToInt64(t);
      break;
    case THexMode::Binary:
      v = ParseBinary(t);
      break;
    default:
      v = base::HexEntryToInt64(t);
      break;
  }
  const int32_t p = scope.GetCaretPos();
  if (!v || *v < 0 || *v > 255 || p >= scope.DataSize() || scope.ReadOnly()) {
    Beep();
  } else {
    // Stored directly (no undo step), but the buffer now differs from its file: it is
    // marked modified so that closing asks before the change is lost.
    scope.SetByte(p, static_cast<uint8_t>(*v));
    scope.SetModified(true);
    scope.GoTo(int64_t{p} + 1);
    const int32_t q = scope.GetCaretPos();
    scope.SetSelection(true, q, q);
    scope.Refresh();
    UpdateStatus();
  }
  DataEdit.SelectAll();
  Changed();
}

void THexEditForm::MonDataLenBtnClick() {
  auto& w = HexEditShared().MonitorWidth;
  w = (w + 1) & 3;
  MonDataLenBtn.Caption = kMonitorWidthCaptions[w];
  UpdateStatus();
  Changed();
}

void THexEditForm::MonDataOrderBtnClick() {
  auto& o = HexEditShared().MonitorOrder;
  o ^= 1;
  MonDataOrderBtn.Caption = kMonitorOrderCaptions[o];
  UpdateStatus();
  Changed();
}

void THexEditForm::SearchBtnClick() {
  FindBarVisible = !FindBarVisible;
  Changed();
}

void THexEditForm::MonitorBtnClick() {
  MonitorBarVisible = !MonitorBarVisible;
  Changed();
}

void THexEditForm::SplitterMoved(int programmerWidth) {
  HexEditShared().SplitterPos = programmerWidth;
  if (current_) current_->ProgrammerWidth = programmerWidth;
}

// ---- Find and replace -------------------------------------------------------------------------

void THexEditForm::FindEditChange(const std::string& text) {
  FindEdit.Caption = text;
  if (!ParsePattern(text, hexMode_, findPattern_)) {
    FindEdit.Caption.clear();
    Beep();
  }
  EnableFind();
}

void THexEditForm::ReplaceEditChange(const std::string& text) {
  ReplaceEdit.Caption = text;
  if (!ParsePattern(text, hexMode_, replacePattern_)) {
    ReplaceEdit.Caption.clear();
    Beep();
  }
  EnableFind();
}

void THexEditForm::EnableFind() {
  NextAction.Enabled = PrevAction.Enabled = !findPattern_.empty();
  ReplaceAction.Enabled = ReplaceAllAction.Enabled =
      !findPattern_.empty() && !replacePattern_.empty();
  Changed();
}

void THexEditForm::FindHexActionExecute() {
  hexMode_ = !hexMode_;
  HexBtn.Caption = FindHexAction.Caption = hexMode_ ? "Hex" : "Text";
  FindEdit.Caption = PatternText(findPattern_, hexMode_);
  ReplaceEdit.Caption = PatternText(replacePattern_, hexMode_);
  Changed();
}

void THexEditForm::CaseActionExecute() {
  matchCase_ = !matchCase_;
  Changed();
}

bool THexEditForm::NextActionExecute() {
  if (!current_ || findPattern_.empty()) return false;
  return current_->Bytescope1.Find(findPattern_, CaseForSearch(), true);
}

bool THexEditForm::PrevActionExecute() {
  if (!current_ || findPattern_.empty()) return false;
  return current_->Bytescope1.Find(findPattern_, CaseForSearch(), false);
}

bool THexEditForm::FindActionExecute() {
  if (!current_) return false;
  TBytescope& scope = current_->Bytescope1;
  scope.GoTo(0);
  // From the beginning means a match at offset 0 counts too.
  return scope.Find(findPattern_, matchCase_, true, true);
}

bool THexEditForm::ReplaceActionExecute() {
  if (!current_) return false;
  return current_->Bytescope1.Replace(findPattern_, CaseForSearch(), replacePattern_, true);
}

int THexEditForm::ReplaceAllActionExecute() {
  if (!current_) return 0;
  TBytescope& scope = current_->Bytescope1;
  scope.GoTo(0);
  int replaced = 0;
  bool fromStart = true;
  while (scope.Replace(findPattern_, CaseForSearch(), replacePattern_, true, fromStart)) {
    ++replaced;
    fromStart = false;
    // Go on behind the replacement, so that a replacement holding the pattern is not
    // searched again (which would never end).
    int32_t first = 0, last = 0;
    if (scope.GetSelection(first, last)) scope.GoTo(last);
  }
  return replaced;
}

// ---- Edit actions -----------------------------------------------------------------------------

void THexEditForm::EnablePageActions(bool enabled) {
  CloseAction.Enabled = NumPerLineAction.Enabled = SaveAsAction.Enabled = SaveAction.Enabled =
      PrintAction.Enabled = SelectAllAction.Enabled = enabled;
}

void THexEditForm::EnableSelectionActions(bool selected) {
  CutAction.Enabled = CopyAction.Enabled = CopyAsTextAction.Enabled = DeleteAction.Enabled =
      FillFFhAction.Enabled = Fill00hAction.Enabled = FillCurrentValAction.Enabled =
          SwapBytesAction.Enabled = selected;
}

void THexEditForm::Changed() {
  if (OnStateChange) OnStateChange();
}

void THexEditForm::UndoActionExecute() {
  if (current_) current_->Bytescope1.Undo();
}
void THexEditForm::RedoActionExecute() {
  if (current_) current_->Bytescope1.Redo();
}
void THexEditForm::CutActionExecute() {
  if (current_) current_->Bytescope1.Cut();
}
void THexEditForm::CopyActionExecute() {
  if (current_) current_->Bytescope1.Copy();
}
void THexEditForm::CopyAsTextActionExecute() {
  if (current_) current_->Bytescope1.CopyAsText();
}
void THexEditForm::PasteActionExecute() {
  if (current_) current_->Bytescope1.Paste();
}
void THexEditForm::DeleteActionExecute() {
  if (current_) current_->Bytescope1.Delete();
}
void THexEditForm::SelectAllActionExecute() {
  if (current_) current_->Bytescope1.SelectAll();
}
void THexEditForm::FillActionExecute(uint8_t value) {
  if (current_) current_->Bytescope1.Fill(value);
}
void THexEditForm::FillCurrentValActionExecute() {
  if (!current_) return;
  TBytescope& scope = current_->Bytescope1;
  scope.Fill(scope.GetByte(scope.GetCaretPos()));
}
void THexEditForm::SwapBytesActionExecute() {
  if (current_) current_->Bytescope1.SwapBytes();
}
void THexEditForm::NumPerLineActionExecute() {
  if (!current_) return;
  current_->Bytescope1.StepBytesPerLine();
  UpdateStatus();
}

void THexEditForm::InsertActionExecute() {
  if (current_) {
    current_->Bytescope1.ToggleInsertMode();  // the caption follows through the page
    return;
  }
  TBytescope::SetInsertMode(!TBytescope::InsertMode());
  ShowInputMode(TBytescope::InsertMode());
  Changed();
}

void THexEditForm::ShowInputMode(bool insert) {
  InsertAction.Caption = insert ? "Insert" : "Over";
  InsertBtn.Caption = InsertAction.Caption;
}

}  // namespace hexedit
