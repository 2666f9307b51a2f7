// The options dialog's model: the hex editor's display settings, the analyser's capture
// size and the hardware settings (ports and timing), edited on copies and handed back
// only on OK.
#pragma once

#include <cstdint>
#include <string>

#include "framework/controls.h"
#include "hexedit/display_settings.h"

namespace app {

enum class TFontText { Hex, Offset, Text };
enum class TColorText { HighLight, HighLightText, BG };

class TOptionsForm {
 public:
  static constexpr const char* kCaption = "Options";

  // Builds the port lists: the ports that open now. They are not rebuilt later.
  TOptionsForm();

  // ---- opening --------------------------------------------------------------------------
  // Loads the three groups into the controls: the record, hw::Ports() and the size.
  void Load(const hexedit::THexDisplaySettings& display, uint32_t captureSize);
  void LoadDisplay(const hexedit::THexDisplaySettings& display);
  void LoadHardware();
  void LoadCaptureSize(uint32_t captureSize);

  // ---- handlers -------------------------------------------------------------------------
  void LPTComboBoxChange();
  void ComComboBoxChange();
  // Typing in the timing edits: anything but a decimal number beeps and empties the edit.
  void SamplingRateEditChange();
  void DelayValueEditChange();
  // Measures both timing numbers on the port in LPTAdrEdit and shows them in the edits.
  // False (edits unchanged, the reason in a message box) when the clock does not tick.
  bool AutoCalibrationClick();
  // The five-second timing test with the number in DelayValueEdit.
  void TestClick();
  // What the font and colour dialogs gave back.
  void FontChosen(TFontText which, const hexedit::TFontSetting& font);
  void ColorChosen(TColorText which, int32_t color);

  // ---- OK -------------------------------------------------------------------------------
  // Stores all three groups; Cancel simply does not call it.
  void Store(hexedit::THexDisplaySettings& display, uint32_t& captureSize) const;
  void StoreDisplay(hexedit::THexDisplaySettings& display) const;
  void StoreHardware() const;
  void StoreCaptureSize(uint32_t& captureSize) const;

  // The settings as currently chosen.
  const hexedit::TFontSetting& Font(TFontText which) const;
  int32_t Color(TColorText which) const;

  // ---- controls, named as the dialog names them -----------------------------------------
  // Page "Hex Editor".
  framework::TControl UndoLimitEdit, HexGroupEdit, BytePerLineEdit;
  bool AllCharsCheck = false;
  framework::TControl HexFontText, OffsetFontText, TextFontText;
  // Page "Analyser".
  framework::TControl SizeBufferEdit;
  // Page "Programmer".
  framework::TListControl ComComboBox, LPTComboBox;
  framework::TControl COMAdrEdit, LPTAdrEdit;
  framework::TControl SamplingRateEdit, DelayValueEdit;

  // "%xh" of a port address, and the address an address edit holds (the hexadecimal
  // digits before the "h"; 0 when there are none).
  static std::string AddressText(uint16_t address);
  static uint16_t AddressOf(const std::string& text);
  // A timing edit's number: decimal digits only and within 32 bits.
  static bool IsTimingNumber(const std::string& text);
  // How the display numbers are read: decimal digits up to the first other character;
  // an empty edit gives 0.
  static uint32_t LeadingDecimal(const std::string& text);

 private:
  framework::TControl& FontTextOf(TFontText which);
  hexedit::TFontSetting& FontOf(TFontText which);
  int32_t& ColorOf(TColorText which);

  hexedit::THexDisplaySettings display_;  // fonts and colours as chosen
};

}  // namespace app
