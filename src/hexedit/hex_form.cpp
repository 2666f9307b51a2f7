#include "hexedit/hex_form.h"

namespace hexedit {

std::string PageCaptionOf(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  return std::string(base.substr(0, base.find('.')));
}

THexForm::THexForm() : ProgrammerFrame1(&Bytescope1) {
  // The page's own defaults for its control.
  Bytescope1.SetOffsetDigits(6);
  Bytescope1.SetOffsetSeparator(":");
  Bytescope1.SetTextMaskChar('.');
  Bytescope1.SetOffsetBaseAddress(0);
  Bytescope1.SetBytesPerLine(8);
  Bytescope1.SetMaxUndo(25);
  Style.HexGroup = 1;
  Style.HexGap = 4;
  Style.HighLightColor = 0x800000;
  Style.HighLightTextColor = 0xFFFFFF;

  // Device operations write the buffer directly and then ask for a repaint: the status
  // fields (size, byte at the caret) follow it too.
  Bytescope1.OnRepaint = [this] {
    Invalidate();
    if (OnChange) OnChange();
  };
  Bytescope1.OnDataChange = [this](const TDataChange&) {
    Invalidate();
    if (OnChange) OnChange();
  };
  Bytescope1.OnMoveCaret = [this] {
    Invalidate();
    if (OnChange) OnChange();
  };
  Bytescope1.OnChangeSelection = [this](bool selected, int32_t, int32_t) {
    Invalidate();
    if (OnChangeSelection) OnChangeSelection(selected && Bytescope1.HasSelection());
  };
  Bytescope1.OnUndoRedo = [this](bool canUndo, bool canRedo) {
    if (OnUndoRedo) OnUndoRedo(canUndo, canRedo);
  };
  Bytescope1.OnChangeInputMode = [this](bool insert) {
    Invalidate();
    if (OnChangeInputMode) OnChangeInputMode(insert);
  };
  Bytescope1.OnPasteEnable = [this] {
    if (OnPasteEnable) OnPasteEnable();
  };
  Bytescope1.OnClose = [this] {
    if (OnCloseRequest) OnCloseRequest();
  };
  ProgrammerFrame1.CreateWnd();
}

void THexForm::ApplySettings(const THexDisplaySettings& s) {
  Bytescope1.SetBytesPerLine(s.BytePerLine);
  Style.HighLightColor = s.HighLightColor;
  Style.HighLightTextColor = s.HighLightTextColor;
  Style.BGColor = s.BGColor;
  if (s.HexGroup > 0) Style.HexGroup = s.HexGroup;
  Bytescope1.SetTextAllChars(s.TextAllChars);
  Bytescope1.SetMaxUndo(s.UndoLimit);
  OffsetFont = s.OffsetFont;
  HexFont = s.HexFont;
  TextFont = s.TextFont;
  Style.OffsetColor = s.OffsetFont.Color;
  Style.HexColor = s.HexFont.Color;
  Style.TextColor = s.TextFont.Color;
  Style.CaretColor = s.HexFont.Color;
  Invalidate();
}

}  // namespace hexedit
