// THexEditForm: the hex editor window as a model. It holds the pages (one buffer and its
// programmer frame each), the current page, the display settings for new pages, the find
// and replace patterns, the status bar and data monitor texts and the state of the Edit
// actions. A view shows that state, forwards the user's commands and hears back through
// the On... callbacks. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/controls.h"
#include "hexedit/display_settings.h"
#include "hexedit/hex_form.h"
#include "platform/settings_store.h"

namespace hexedit {

// Display values shared by every hex editor window of the program for the run.
struct THexEditShared {
  int SizeBase = 0;       // 0 hexadecimal, 1 decimal
  int MonitorWidth = 0;   // 0: 8, 1: 16, 2: 32, 3: 64 bits
  int MonitorOrder = 0;   // 0 "Intel" (least significant byte first), 1 "Motorola"
  int SplitterPos = 100;  // programmer-frame width of new pages
};
THexEditShared& HexEditShared();

// The data monitor line for the eight bytes at the cursor (0 past the buffer end).
std::string MonitorText(std::span<const uint8_t, 8> bytes, int width, int order);

// A find or replace pattern from its edit's text: in hex mode pairs of hexadecimal digits
// (blanks skipped, a lone last digit not taken), else one byte a character; at most 64
// bytes. False when a pair does not convert.
bool ParsePattern(std::string_view text, bool hexMode, std::string& pattern);
// The edit's text for a pattern: "%2.2x " a byte in hex mode, the characters otherwise.
std::string PatternText(std::string_view pattern, bool hexMode);

// The text of a masked edit without the mask's literal characters and blanks (an entry
// "00001Ah" under "cccccch;0;_" reads "00001A").
std::string UnmaskedText(std::string_view text, std::string_view mask);

inline framework::TControl Named(const char* caption) {
  framework::TControl c;
  c.Caption = caption;
  return c;
}

struct TMaskEdit : framework::TControl {
  std::string EditMask;
  bool ReadOnly = false;
};

class THexEditForm {
 public:
  static constexpr const char* kCaption = "Dravon Hex Editor";
  static constexpr const char* kSection = "HexEditor";
  static constexpr const char* kWindowValue = "HexWindow";
  static constexpr size_t kMaxPattern = 64;

  // `store` (not owned, may be null) keeps the settings; they are read here.
  explicit THexEditForm(platform::TSettingsStore* store = nullptr);
  ~THexEditForm();
  THexEditForm(const THexEditForm&) = delete;
  THexEditForm& operator=(const THexEditForm&) = delete;

  // ---- Settings ----------------------------------------------------------------------------
  THexDisplaySettings Settings;  // applied to every new page
  // The stored window rectangle, when there is one.
  std::optional<platform::TRect> WindowRect;
  void ReadSettings();
  // Writes the settings and, when given, the window's bounds as "HexWindow".
  void WriteSettings(const std::optional<platform::TRect>& bounds);

  // ---- Pages -------------------------------------------------------------------------------
  size_t PageCount() const { return pages_.size(); }
  THexForm& Page(size_t index) { return *pages_[index]; }
  int PageIndex(const THexForm* page) const;
  THexForm* CurrentPage() const { return current_; }
  int ActivePageIndex() const { return PageIndex(current_); }

  // A new page with the named file, or with a new untitled buffer for an empty name.
  // The name goes to the recent files whether or not it loads; a failed load leaves no
  // page and shows "I/O Error ". `fromOpenDialog` with `readOnly` makes the page read-only.
  bool OpenFile(const std::string& name, bool fromOpenDialog = false, bool readOnly = false);
  bool OpenActionExecute();  // the window's own open dialog
  bool NewActionExecute() { return OpenFile(""); }
  bool SaveActionExecute();
  bool SaveAsActionExecute();
  // Closes the current page when its buffer agrees.
  bool CloseActionExecute();
  void ClosePage(THexForm* page);
  // Asks every page (each one, even after a refusal); true when none refused.
  bool CloseQuery();

  // The page of the newly active tab.
  void TabControlChange(int index);
  // A page's control received the focus.
  void PageEntered(THexForm* page);

  // ---- Status bar --------------------------------------------------------------------------
  bool StatusPanelVisible = false;
  bool FindBarVisible = false;
  bool MonitorBarVisible = false;
  TMaskEdit OffsetEdit, DataEdit, SizeEdit, DataMonitorEdit;
  framework::TControl OffsetBtn, DataBtn, SizeBtn, InsertBtn, SearchBtn, SpeedButton5;
  framework::TControl MonDataLenBtn, MonDataOrderBtn, HexBtn;
  framework::TControl FindEdit, ReplaceEdit;
  std::string Caption = kCaption;

  void UpdateStatus();
  void OffsetBtnClick();
  void DataBtnClick();
  void SizeBtnClick();
  void OffsetEditEnter(const std::string& text);
  void DataEditEnterFocus();
  void DataEditExit();
  void DataEditEnter(const std::string& text);
  void MonDataLenBtnClick();
  void MonDataOrderBtnClick();
  void SearchBtnClick();
  void MonitorBtnClick();
  void SplitterMoved(int programmerWidth);

  // ---- Find and replace --------------------------------------------------------------------
  const std::string& FindPattern() const { return findPattern_; }
  const std::string& ReplacePattern() const { return replacePattern_; }
  bool HexMode() const { return hexMode_; }
  bool MatchCase() const { return matchCase_; }
  void FindEditChange(const std::string& text);
  void ReplaceEditChange(const std::string& text);
  void EnableFind();
  void FindHexActionExecute();
  void CaseActionExecute();
  bool NextActionExecute();
  bool PrevActionExecute();
  bool FindActionExecute();
  bool ReplaceActionExecute();
  int ReplaceAllActionExecute();  // how many were replaced

  // ---- Edit actions ------------------------------------------------------------------------
  // Edit actions (captions as shown, Enabled as the state allows).
  framework::TControl UndoAction = Named("Undo");
  framework::TControl RedoAction = Named("Redo");
  framework::TControl CutAction = Named("Cut");
  framework::TControl CopyAction = Named("Copy");
  framework::TControl CopyAsTextAction = Named("Copy As Text");
  framework::TControl PasteAction = Named("Paste");
  framework::TControl DeleteAction = Named("Delete");
  framework::TControl SelectAllAction = Named("Select All");
  framework::TControl PrevAction = Named("Prev");
  framework::TControl NextAction = Named("Next");
  framework::TControl FindAction = Named("Begin");
  framework::TControl ReplaceAction = Named("Replace");
  framework::TControl ReplaceAllAction = Named("All");
  framework::TControl FillFFhAction = Named("FFh");
  framework::TControl Fill00hAction = Named("00h");
  framework::TControl FillCurrentValAction = Named("Current Value");
  framework::TControl SwapBytesAction = Named("Swap Bytes");
  framework::TControl NumPerLineAction = Named("Bytes per Line");
  framework::TControl PrintAction = Named("Print");
  framework::TControl CloseAction = Named("Close");
  framework::TControl InsertAction = Named("Over");
  framework::TControl FindHexAction = Named("Hex");
  framework::TControl CaseAction = Named("Case");
  framework::TControl OpenAction = Named("Open");
  framework::TControl NewAction = Named("New");
  framework::TControl SaveAction = Named("Save");
  framework::TControl SaveAsAction = Named("SaveAs");

  void UndoActionExecute();
  void RedoActionExecute();
  void CutActionExecute();
  void CopyActionExecute();
  void CopyAsTextActionExecute();
  void PasteActionExecute();
  void DeleteActionExecute();
  void SelectAllActionExecute();
  void FillActionExecute(uint8_t value);
  void FillCurrentValActionExecute();
  void SwapBytesActionExecute();
  void NumPerLineActionExecute();
  void InsertActionExecute();

  // ---- Notifications for the view ------------------------------------------------------------
  std::function<void()> OnStateChange;  // captions, texts, enabled states, visibility
  std::function<void(THexForm&)> OnPageAdded;
  std::function<void(THexForm&)> OnPageRemoving;
  // For the file compare window: a page's control was entered (and is now current), or a
  // page is about to close.
  std::function<void(THexForm&)> OnPageEntered;
  std::function<void(THexForm&)> OnPageClosing;
  std::function<void(int index)> OnActivePageChange;
  std::function<void()> OnShow;
  std::function<void(const std::string&)> OnAddRecentFile;

 private:
  THexForm* NewPage();
  void WirePage(THexForm& page);
  void SetCurrent(THexForm* page);
  void EnablePageActions(bool enabled);
  void EnableSelectionActions(bool selected);
  void ShowInputMode(bool insert);  // the Insert/Over captions
  void UpdateMasks();
  void AddRecent(const std::string& name);
  void Changed();
  bool SearchFromStart(bool replace);
  bool CaseForSearch() const { return matchCase_ || hexMode_; }

  platform::TSettingsStore* store_;
  std::vector<std::unique_ptr<THexForm>> pages_;
  THexForm* current_ = nullptr;
  std::string findPattern_, replacePattern_;
  bool hexMode_ = true;
  bool matchCase_ = false;
};

}  // namespace hexedit
