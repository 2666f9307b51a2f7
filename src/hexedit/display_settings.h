#pragma once

#include <cstdint>
#include <string>

namespace hexedit {

// A font as the settings keep it: name, point size, character set and colour.
struct TFontSetting {
  std::string Name = "MS Sans Serif";
  int Size = 8;
  int Charset = 1;
  int32_t Color = 0;  // 0x00BBGGRR
};

// The hex editor's display settings, exchanged between the hex editor window (which owns
// and stores them) and the options dialog, in the order the dialog lists them. Colours
// are 0x00BBGGRR values, as the settings file stores them.
struct THexDisplaySettings {
  TFontSetting OffsetFont;
  TFontSetting HexFont;
  TFontSetting TextFont;
  int32_t BGColor = 0xFFFFFF;
  uint8_t BytePerLine = 8;
  int32_t HighLightColor = 0x800000;      // navy
  int32_t HighLightTextColor = 0xFFFFFF;  // white
  uint8_t HexGroup = 1;
  int UndoLimit = 25;
  bool TextAllChars = false;
};

}  // namespace hexedit
