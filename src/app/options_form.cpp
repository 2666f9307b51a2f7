#include "app/options_form.h"

#include <limits>

#include "app/calibration.h"
#include "base/format.h"
#include "hw/ports.h"
#include "hw/timing.h"
#include "platform/dialogs.h"

namespace app {

namespace {

int IndexOf(const framework::TListControl& list, const std::string& name) {
  for (size_t i = 0; i < list.Items.size(); ++i)
    if (list.Items[i] == name) return static_cast<int>(i);
  return -1;
}

// A timing edit that holds no number keeps the value it had: an empty field taken as 0
// would make every wait zero-length until the next calibration.
void StoreTiming(const framework::TControl& edit, std::atomic<uint32_t>& value) {
  if (TOptionsForm::IsTimingNumber(edit.Caption))
    value = TOptionsForm::LeadingDecimal(edit.Caption);
}

// A capture needs room for two entries at least.
constexpr uint32_t kMinCaptureSize = 2;

}  // namespace

TOptionsForm::TOptionsForm() {
  // Only the ports that open now are offered; a port held by another program is not.
  for (int n = 1; n <= 4; ++n) {
    const std::string lpt = "LPT" + std::to_string(n);
    if (hw::PortAddressOf(lpt) != 0) LPTComboBox.Items.push_back(lpt);
    const std::string com = "COM" + std::to_string(n);
    if (hw::PortAddressOf(com) != 0) ComComboBox.Items.push_back(com);
  }
}

std::string TOptionsForm::AddressText(uint16_t address) { return base::Format("%xh", address); }

uint16_t TOptionsForm::AddressOf(const std::string& text) {
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;  // the "h", or anything else, ends the number
    v = (v << 4 | static_cast<uint32_t>(d)) & 0xFFFF;
  }
  return static_cast<uint16_t>(v);
}

bool TOptionsForm::IsTimingNumber(const std::string& text) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  return true;
}

uint32_t TOptionsForm::LeadingDecimal(const std::string& text) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(v);
}

// ---- opening ----------------------------------------------------------------------------

void TOptionsForm::Load(const hexedit::THexDisplaySettings& display, uint32_t captureSize) {
  LoadDisplay(display);
  LoadHardware();
  LoadCaptureSize(captureSize);
}

void TOptionsForm::LoadDisplay(const hexedit::THexDisplaySettings& display) {
  display_ = display;
  HexFontText.Caption = " " + display.HexFont.Name;
  OffsetFontText.Caption = " " + display.OffsetFont.Name;
  TextFontText.Caption = " " + display.TextFont.Name;
  AllCharsCheck = display.TextAllChars;
  UndoLimitEdit.Caption = base::Format("%u", static_cast<uint32_t>(display.UndoLimit));
  HexGroupEdit.Caption = base::Format("%u", display.HexGroup);
  BytePerLineEdit.Caption = base::Format("%u", display.BytePerLine);
}

void TOptionsForm::LoadHardware() {
  const auto& p = hw::Ports();
  LPTComboBox.ItemIndex = IndexOf(LPTComboBox, p.PrinterPort);
  LPTAdrEdit.Caption = AddressText(p.LptBase);
  ComComboBox.ItemIndex = IndexOf(ComComboBox, p.ComPort);
  COMAdrEdit.Caption = AddressText(p.ComBase);
  SamplingRateEdit.Caption = base::Format("%u", p.CycleTime.load());
  DelayValueEdit.Caption = base::Format("%u", p.Delay.load());
}

void TOptionsForm::LoadCaptureSize(uint32_t captureSize) {
  SizeBufferEdit.Caption = base::Format("%u", captureSize);
}

// ---- handlers ---------------------------------------------------------------------------

void TOptionsForm::LPTComboBoxChange() {
  LPTAdrEdit.Caption = AddressText(hw::PortAddressOf(LPTComboBox.Text()));
}

void TOptionsForm::ComComboBoxChange() {
  COMAdrEdit.Caption = AddressText(hw::PortAddressOf(ComComboBox.Text()));
}

namespace {
void RefuseNonNumber(framework::TControl& edit) {
  // Emptying is where the user starts a new number; only something typed is refused.
  if (edit.Caption.empty() || TOptionsForm::IsTimingNumber(edit.Caption)) return;
  platform::Dialogs().Beep();
  edit.Caption.clear();
  edit.SelStart = edit.SelLength = 0;
}
}  // namespace

void TOptionsForm::SamplingRateEditChange() { RefuseNonNumber(SamplingRateEdit); }
void TOptionsForm::DelayValueEditChange() { RefuseNonNumber(DelayValueEdit); }

bool TOptionsForm::AutoCalibrationClick() {
  uint32_t delay = 0, cycleTime = 0;
  std::string reason;
  if (!CalibrateWithWindow(AddressOf(LPTAdrEdit.Caption), delay, cycleTime, hw::kClockTickLimit,
                           &reason)) {
    platform::Dialogs().MessageBox("Warning", reason, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return false;
  }
  SamplingRateEdit.Caption = base::Format("%u", cycleTime);
  DelayValueEdit.Caption = base::Format("%u", delay);
  return true;
}

void TOptionsForm::TestClick() { app::RunTimingTest(DelayValueEdit.Caption); }

framework::TControl& TOptionsForm::FontTextOf(TFontText which) {
  switch (which) {
    case TFontText::Hex:
      return HexFontText;
    case TFontText::Offset:
      return OffsetFontText;
    case TFontText::Text:
      break;
  }
  return TextFontText;
}

hexedit::TFontSetting& TOptionsForm::FontOf(TFontText which) {
  switch (which) {
    case TFontText::Hex:
      return display_.HexFont;
    case TFontText::Offset:
      return display_.OffsetFont;
    case TFontText::Text:
      break;
  }
  return display_.TextFont;
}

const hexedit::TFontSetting& TOptionsForm::Font(TFontText which) const {
  return const_cast<TOptionsForm*>(this)->FontOf(which);
}

int32_t& TOptionsForm::ColorOf(TColorText which) {
  switch (which) {
    case TColorText::HighLight:
      return display_.HighLightColor;
    case TColorText::HighLightText:
      return display_.HighLightTextColor;
    case TColorText::BG:
      break;
  }
  return display_.BGColor;
}

int32_t TOptionsForm::Color(TColorText which) const {
  return const_cast<TOptionsForm*>(this)->ColorOf(which);
}

void TOptionsForm::FontChosen(TFontText which, const hexedit::TFontSetting& font) {
  FontOf(which) = font;
  FontTextOf(which).Caption = "  " + font.Name;
}

void TOptionsForm::ColorChosen(TColorText which, int32_t color) { ColorOf(which) = color; }

// ---- OK ---------------------------------------------------------------------------------

void TOptionsForm::Store(hexedit::THexDisplaySettings& display, uint32_t& captureSize) const {
  StoreDisplay(display);
  StoreHardware();
  StoreCaptureSize(captureSize);
}

void TOptionsForm::StoreDisplay(hexedit::THexDisplaySettings& display) const {
  display = display_;  // the fonts and colours as chosen; the edits' numbers follow
  display.HexGroup = static_cast<uint8_t>(LeadingDecimal(HexGroupEdit.Caption));
  display.BytePerLine = static_cast<uint8_t>(LeadingDecimal(BytePerLineEdit.Caption));
  const uint32_t undo = LeadingDecimal(UndoLimitEdit.Caption);
  display.UndoLimit = undo > static_cast<uint32_t>(std::numeric_limits<int>::max())
                          ? std::numeric_limits<int>::max()
                          : static_cast<int>(undo);
  display.TextAllChars = AllCharsCheck;
}

void TOptionsForm::StoreHardware() const {
  auto& p = hw::Ports();
  p.ComBase = AddressOf(COMAdrEdit.Caption);
  hw::SetComRegisters();
  p.LptBase = AddressOf(LPTAdrEdit.Caption);
  // With nothing chosen in a list the port keeps its name: the settings need one.
  if (LPTComboBox.ItemIndex >= 0) p.PrinterPort = LPTComboBox.Text();
  if (ComComboBox.ItemIndex >= 0) p.ComPort = ComComboBox.Text();
  StoreTiming(SamplingRateEdit, p.CycleTime);
  StoreTiming(DelayValueEdit, p.Delay);
}

void TOptionsForm::StoreCaptureSize(uint32_t& captureSize) const {
  const uint32_t size = LeadingDecimal(SizeBufferEdit.Caption);
  if (size >= kMinCaptureSize) captureSize = size;
}

}  // namespace app
