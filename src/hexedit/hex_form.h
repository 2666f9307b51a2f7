// THexForm: one page of the hex editor window, a buffer (Bytescope1) with the programmer
// frame whose device frames read and program that very buffer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/programmer_frame.h"
#include "hexedit/bytescope.h"
#include "hexedit/display_settings.h"
#include "hexedit/hex_drawing.h"

namespace hexedit {

// The tab caption of a buffer name: its last path component up to the first dot
// ("C:\dump\eeprom.old.bin" and "/dump/eeprom.old.bin" give "eeprom").
std::string PageCaptionOf(std::string_view fileName);

class THexForm {
 public:
  static constexpr const char* kCaption = "HexEditor-Programmer ";

  THexForm();
  THexForm(const THexForm&) = delete;
  THexForm& operator=(const THexForm&) = delete;

  // The window's display settings for a new page: bytes per line, colours, hex group,
  // text-all-chars, undo limit and the three fonts.
  void ApplySettings(const THexDisplaySettings& settings);

  std::string PageCaption() const { return PageCaptionOf(Bytescope1.FileName()); }

  TBytescope Bytescope1;
  framework::TProgrammerFrame ProgrammerFrame1;
  int ProgrammerWidth = 100;  // the programmer frame's width beside the splitter

  // How the control draws (colours, groups) and the fonts of its columns.
  THexStyle Style;
  TFontSetting OffsetFont, HexFont, TextFont;
  std::string PrintFontName = "Courier New";
  int PrintFontSize = 10;

  // Pop-up menu groups the page offers.
  bool MenuUndoRedo = true, MenuCutCopyPaste = true, MenuDelete = true, MenuBytesPerLine = true,
       MenuNew = false, MenuOpen = false, MenuSave = false, MenuSaveAs = false, MenuPrint = false,
       MenuClose = true;

  // The control's notifications, for the window. Every one of them also asks the view to
  // repaint (OnInvalidate).
  std::function<void()> OnInvalidate;
  std::function<void()> OnChange;  // data changed or caret moved
  std::function<void(bool canUndo, bool canRedo)> OnUndoRedo;
  std::function<void(bool selected)> OnChangeSelection;
  std::function<void(bool insertMode)> OnChangeInputMode;
  std::function<void()> OnPasteEnable;
  std::function<void()> OnCloseRequest;
  std::function<void()> OnEnter;  // the control received the focus

  // The view reports that the control got the focus.
  void Enter() {
    if (OnEnter) OnEnter();
  }

 private:
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }
};

}  // namespace hexedit
