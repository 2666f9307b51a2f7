// The hex-dec converter: a hexadecimal bit pattern and its decimal meaning under one of
// seven data types. Typing into either box converts into the other at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

class THexDecForm {
 public:
  static constexpr const char* kCaption = "Hex - Dec Converter";
  static constexpr std::array<const char*, 7> kTypeCaptions{
      "Unsigned",       "8 bits Signed", "16 bits Signed", "32 bits Signed",
      "64 bits Signed", "32 bits Float", "64 bits Float"};
  static constexpr const char* kOutOfRange = "Out of Range";
  static constexpr const char* kNan = "NAN";

  enum class TFocus { None, Hex, Dec };

  void FormCreate();
  // Entering a box empties both and forgets the value.
  void HexEditEnter();
  void DecEditEnter();
  // The user typed: `text` is the box's new text (taken in upper case). Only the box that
  // has the focus converts; a change made by the program to the other box does not.
  void HexEditChange(std::string_view text);
  void DecEditChange(std::string_view text);
  void DataTypeBtnClick();
  void DataOrderBtnClick();
  void ShowHex();  // ConvValue -> hex box
  void ShowDec();  // ConvValue (or the hex pattern) -> decimal box

  int DataType = 0;  // index into kTypeCaptions
  double ConvValue = 0;
  std::string HexEdit, DecEdit;
  std::string DataTypeBtnCaption = kTypeCaptions[0];
  std::string DataOrderBtnCaption = "Hex";
  TFocus Focus = TFocus::None;

  // The view repaints both boxes and the button captions.
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  // A hex entry kept as its exact 64-bit pattern: a double holds only 53 bits, and the
  // decimal box must show the pattern that was typed, not its nearest double.
  std::optional<int64_t> hexPattern_;
  bool orderFlag_ = false;  // toggled by DataOrderBtn; the conversion does not use it
};

// A decimal number as the entry boxes read it: blanks around it, an optional sign,
// digits with an optional point and exponent. Not-a-number and infinity are not numbers
// one can type; nullopt for anything else.
std::optional<double> ParseDecimal(std::string_view text);

// The data type of a name: a caption of the window ("32 bits Float", any case) or a
// short form: u, s8, s16, s32, s64, f32, f64. -1 when it is neither.
int HexDecTypeOf(std::string_view name);

// One conversion as the window makes it: `value` typed into the hex box (fromHex) or the
// decimal box under `type`; the other box's text, or nullopt when the entry does not
// parse (the window beeps then).
std::optional<std::string> HexDecConvert(std::string_view value, int type, bool fromHex);

}  // namespace tools
