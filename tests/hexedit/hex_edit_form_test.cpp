/*
 * Exercises the hex editor's window model without a screen: data-monitor text, find and replace
 * patterns, status-field masks, action enabling, opening, saving and closing pages, and settings
 * persistence. MonitorText, ParsePattern, PatternText and UnmaskedText are checked directly. The
 * fixture drives THexEditForm through its action and event methods, with fake dialogs supplying
 * queued answers and file names, and a memory clipboard installed globally. HexEditShared holds
 * state that forms share, such as the splitter position, so it is reset before and after each
 * test.
 */
#include "hexedit/hex_edit_form.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hexedit/test_files.h"
#include "hexedit/untitled.h"
#include "platform/clipboard.h"
#include "support/fake_dialogs.h"

namespace {

using hexedit::THexEditForm;
using hexedit::THexMode;
using hexedit::TOffsetMode;
using platform::TModalResult;

// ---- Data monitor -----------------------------------------------------------------------------

TEST(HexMonitor, ShowsTheBytesAtTheCursorInEachWidthAndOrder) {
  const std::array<uint8_t, 8> seq{1, 2, 3, 4, 0, 0, 0, 0};
  const std::array<uint8_t, 8> ff{0xFF, 0, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 8> one{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};       // 1.0 as a double, Intel
  const std::array<uint8_t, 8> pi{0xDB, 0x0F, 0x49, 0x40, 0, 0, 0, 0};  // 3.1415927f, Intel
  const std::array<uint8_t, 8> nan{0, 0, 0xC0, 0x7F, 0, 0, 0xF8, 0x7F};
  const std::array<uint8_t, 8> all{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct TCase {
    const std::array<uint8_t, 8>& bytes;
    int width, order;
    std::string text;
  } cases[] = {
      {ff, 0, 0, "255  -1"},
      {seq, 1, 0, "513  513"},
      {seq, 1, 1, "258  258"},
      {seq, 2, 0, "67305985  67305985  0.00"},
      {seq, 2, 1, "16909060  16909060  0.00"},
      {pi, 2, 0, "1078530011  1078530011  3.14"},
      {nan, 2, 0, "2143289344  2143289344  NAN"},
      {one, 3, 0, "4607182418800017408  4607182418800017408  1.00000000000000E+000"},
      {nan, 3, 0, "9221120239184379904  9221120239184379904  NAN"},
      {all, 3, 1, "18446744073709551615  -1  NAN"},
  };
  // Width 0 to 3 selects 8, 16, 32 or 64 bits, and order 0 reads the low byte first while 1 reads
  // the high byte first. Each result prints unsigned then signed, and 32 and 64 bits add a
  // floating-point value: bytes 01 02 give 0x0201 = 513 low first and 0x0102 = 258 high first, and
  // eight 0xFF bytes give the largest unsigned value, -1 and NAN.
  for (const auto& c : cases)
    EXPECT_EQ(hexedit::MonitorText(c.bytes, c.width, c.order), c.text)
        << "width " << c.width << " order " << c.order;
}

// ---- Patterns and masks -----------------------------------------------------------------------

TEST(HexPatterns, HexTextGivesBytesTextGivesCharacters) {
  struct TCase {
    const char* text;
    bool hex;
    bool ok;
    std::string pattern;
  } cases[] = {
      {"1A 2", true, true, "\x1A"},  // a lone last digit is not taken
      {"1A 2B", true, true, "\x1A\x2B"},
      {"1a2b", true, true, "\x1A\x2B"},
      {"A 1", true, true, "\x0A"},  // a digit before a blank is a byte of its own
      {"1G", true, false, ""},
      {"1A ZZ", true, false, ""},
      {"", true, true, ""},
      {"1G", false, true, "1G"},
  };
  // Each parse starts from a stale string, so the cases also show that a failed parse empties the
  // output; in hex mode digits pair into bytes, a blank ends a byte early and a lone final digit
  // is dropped, while text mode copies the characters as they are.
  for (const auto& c : cases) {
    std::string p = "stale";
    EXPECT_EQ(hexedit::ParsePattern(c.text, c.hex, p), c.ok) << c.text;
    EXPECT_EQ(p, c.pattern) << c.text;
  }
  std::string p;
  // Longer input is cut at kMaxPattern bytes, both as characters in text mode and as parsed bytes
  // in hex mode.
  ASSERT_TRUE(hexedit::ParsePattern(std::string(200, 'x'), false, p));
  EXPECT_EQ(p.size(), THexEditForm::kMaxPattern);
  ASSERT_TRUE(hexedit::ParsePattern(std::string(300, 'F'), true, p));
  EXPECT_EQ(p, std::string(THexEditForm::kMaxPattern, '\xFF'));
  // Each byte is written as two hex digits followed by a blank, which is why the find edit later
  // shows a trailing space.
  EXPECT_EQ(hexedit::PatternText("\x1A\xFF", true), "1A FF ");
}

TEST(HexPatterns, UnmaskedTextDropsTheMasksLiteralsAndBlanks) {
  // A literal letter at the end of the mask, such as h or b, is removed from the text along with
  // '_' blanks; an empty mask returns the text unchanged.
  EXPECT_EQ(hexedit::UnmaskedText("00001Ah", "cccccch;0;_"), "00001A");
  EXPECT_EQ(hexedit::UnmaskedText("1A__h", "cccch;0;_"), "1A");
  EXPECT_EQ(hexedit::UnmaskedText("10101010b", "99999999b;0;_"), "10101010");
  EXPECT_EQ(hexedit::UnmaskedText("255", "999;0;_"), "255");
  EXPECT_EQ(hexedit::UnmaskedText("FF", ""), "FF");
}

// ---- The window model -------------------------------------------------------------------------

class HexEditFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard is a process-wide hook, so it is installed here and cleared in TearDown before
    // the fixture's clipboard is destroyed.
    platform::SetClipboard(&clipboard);
    hexedit::TBytescope::SetInsertMode(false);
    // HexEditShared is global state read by every form, including SplitterPos, so it is reset to
    // keep the tests independent.
    hexedit::HexEditShared() = {};
    // Collects the names the form reports as recent files, for the open and save tests to compare.
    form.OnAddRecentFile = [this](const std::string& name) { recent.push_back(name); };
  }
  void TearDown() override {
    platform::SetClipboard(nullptr);
    hexedit::HexEditShared() = {};
  }

  // A new page holding `bytes`.
  hexedit::TBytescope& NewPage(std::vector<uint8_t> bytes) {
    EXPECT_TRUE(form.NewActionExecute());
    auto& scope = form.CurrentPage()->Bytescope1;
    // Replaces the new page's one-byte buffer and keeps the untitled name it was given.
    scope.TakeContent(std::move(bytes), scope.FileName());
    return scope;
  }
  std::string Messages() const {
    std::string s;
    for (const auto& m : dialogs.messages) s += "[" + m.caption + ": " + m.text + "]";
    return s;
  }

  testing_support::TFakeDialogs dialogs;
  platform::TMemoryClipboard clipboard;
  hexedit_test::TTempDir dir;
  platform::TSettingsStore store;
  // Declared after store, so the store exists when the form's constructor reads settings from it.
  THexEditForm form{&store};
  std::vector<std::string> recent;
};

TEST_F(HexEditFormTest, MonitorUsesZeroPastTheEndOfTheBuffer) {
  auto& scope = NewPage({0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33});
  // Two clicks step the monitor from 8 to 32 bits; two more further down return it to 8, so the
  // button cycles through four widths.
  form.MonDataLenBtnClick();
  form.MonDataLenBtnClick();
  EXPECT_EQ(form.MonDataLenBtn.Caption, "32 bits");
  scope.GoTo(7);  // three bytes before the end
  // Bytes 11 22 33 plus a zero from past the end read low first as 0x00332211 = 3351057, and high
  // first as 0x11223300 = 287453952.
  EXPECT_EQ(form.DataMonitorEdit.Caption.substr(0, 20), "3351057  3351057  0.");
  form.MonDataOrderBtnClick();
  EXPECT_EQ(form.MonDataOrderBtn.Caption, "Motorola");
  EXPECT_EQ(form.DataMonitorEdit.Caption.substr(0, 22), "287453952  287453952  ");
  form.MonDataLenBtnClick();
  form.MonDataLenBtnClick();
  EXPECT_EQ(form.MonDataLenBtn.Caption, "8 bits");
  // At 8 bits only the unsigned and signed values of 0x11 appear, with no float.
  EXPECT_EQ(form.DataMonitorEdit.Caption, "17  17");
}

TEST_F(HexEditFormTest, StatusFieldsFollowTheCursorAndTheBases) {
  auto& scope = NewPage(std::vector<uint8_t>(300, 0xA5));
  // With 300 bytes the caret lands on the last, 0x12B; the offset caption omits the mask's literal
  // h, while the size caption includes it.
  scope.GoTo(0x12C - 1);
  EXPECT_EQ(form.OffsetEdit.Caption, "00012B");
  EXPECT_EQ(form.OffsetEdit.EditMask, "cccccch;0;_");
  EXPECT_EQ(form.DataEdit.Caption, "A5");
  EXPECT_EQ(form.DataEdit.EditMask, "cch;0;_");
  EXPECT_EQ(form.SizeEdit.Caption, "00012Ch");

  // Each base button switches its field to decimal, with offset and size padded to eight digits; a
  // second data click goes to binary, so the data field cycles hex, decimal, binary.
  form.OffsetBtnClick();
  form.DataBtnClick();
  form.SizeBtnClick();
  EXPECT_EQ(form.OffsetEdit.Caption, "00000299");
  EXPECT_EQ(form.OffsetEdit.EditMask, "99999999;0;_");
  EXPECT_EQ(form.DataEdit.Caption, "165");
  EXPECT_EQ(form.DataEdit.EditMask, "999;0;_");
  EXPECT_EQ(form.SizeEdit.Caption, "00000300");
  form.DataBtnClick();
  EXPECT_EQ(form.DataEdit.Caption, "10100101");
  EXPECT_EQ(form.DataEdit.EditMask, "99999999b;0;_");

  // The caption tells the buffer's state.
  const std::string name = scope.FileName();
  EXPECT_EQ(form.Caption, name);
  scope.EnterValue('1');
  EXPECT_EQ(form.Caption, name + " - Modified");
  // Read Only replaces Modified in the caption although the buffer is still modified; the test
  // refreshes the status itself after SetReadOnly.
  scope.SetReadOnly(true);
  form.UpdateStatus();
  EXPECT_EQ(form.Caption, name + " - Read Only");
}

TEST_F(HexEditFormTest, OffsetMaskGrowsWithBuffersAboveSixteenMegabytes) {
  auto& scope = NewPage({});
  // 20 MiB minus one needs seven hex digits, so the mask gains a seventh c and UnmaskedText must
  // handle it.
  ASSERT_TRUE(scope.SetDataSize((int64_t{20} << 20) - 1));
  scope.GoTo(0x1234567);
  EXPECT_EQ(form.OffsetEdit.Caption, "1234567");
  EXPECT_EQ(form.OffsetEdit.EditMask, "ccccccch;0;_");
  EXPECT_EQ(hexedit::UnmaskedText("1234567h", form.OffsetEdit.EditMask), "1234567");
}

TEST_F(HexEditFormTest, OffsetEditEntryMovesTheCursorAndSelectsTheByte) {
  auto& scope = NewPage(std::vector<uint8_t>(64, 0));
  // The entry is the masked text with its h literal; it moves the caret and selects just that
  // byte.
  form.OffsetEditEnter("00002Ah");
  EXPECT_EQ(scope.GetCaretPos(), 0x2A);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(scope.GetSelection(first, last));
  EXPECT_EQ(first, 0x2A);
  EXPECT_EQ(last, 0x2A);
  // Text that does not parse only beeps and leaves the caret where it was.
  form.OffsetEditEnter("zz");
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(scope.GetCaretPos(), 0x2A);
}

TEST_F(HexEditFormTest, DataEditEntryStoresTheByteWithoutAnUndoStep) {
  auto& scope = NewPage({0x10, 0x20, 0x30});
  form.DataBtnClick();  // decimal
  // 256 does not fit in a byte, so the entry beeps and leaves both the byte and the caret alone.
  form.DataEditEnter("256");
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(scope.GetByte(0), 0x10);
  EXPECT_EQ(scope.GetCaretPos(), 0);

  form.DataBtnClick();
  form.DataBtnClick();  // back to hexadecimal
  // A valid entry writes byte 0, moves the caret and the start of the selection to the next byte,
  // and adds no undo step.
  form.DataEditEnter("FFh");
  EXPECT_EQ(scope.GetByte(0), 0xFF);
  EXPECT_EQ(scope.GetCaretPos(), 1);
  EXPECT_FALSE(scope.CanUndo());
  int32_t first = 0, last = 0;
  ASSERT_TRUE(scope.GetSelection(first, last));
  EXPECT_EQ(first, 1);
  // The change must not be lost silently when the page closes.
  EXPECT_TRUE(scope.Modified());
  // Even without an undo step the buffer counts as modified, so closing asks, and the queued
  // Cancel keeps the page.
  dialogs.answers.push_back(TModalResult::Cancel);
  EXPECT_FALSE(form.CloseActionExecute());
  EXPECT_EQ(form.PageCount(), 1u);
}

TEST_F(HexEditFormTest, FindBarPatternsEnableTheSearchActions) {
  EXPECT_FALSE(form.NextAction.Enabled);
  // Only the complete byte 1A is kept; a find pattern alone enables Next and Prev, while Replace
  // and Replace All also need a replace pattern.
  form.FindEditChange("1A 2");
  EXPECT_EQ(form.FindPattern(), "\x1A");
  EXPECT_TRUE(form.NextAction.Enabled && form.PrevAction.Enabled);
  EXPECT_FALSE(form.ReplaceAction.Enabled);
  form.ReplaceEditChange("00");
  EXPECT_TRUE(form.ReplaceAction.Enabled && form.ReplaceAllAction.Enabled);

  // A pattern that fails to parse clears both the edit and the stored pattern, beeps, and disables
  // the search actions.
  form.FindEditChange("1G");
  EXPECT_EQ(form.FindEdit.Caption, "");
  EXPECT_EQ(form.FindPattern(), "");
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_FALSE(form.NextAction.Enabled || form.ReplaceAction.Enabled);

  // Switching to text mode rewrites the edits from the stored patterns, and back.
  form.FindEditChange("41 62");
  // The button caption names the mode now in use; the replace pattern from 00 is one zero byte,
  // shown as a single text character.
  form.FindHexActionExecute();
  EXPECT_EQ(form.HexBtn.Caption, "Text");
  EXPECT_EQ(form.FindEdit.Caption, "Ab");
  EXPECT_EQ(form.ReplaceEdit.Caption, std::string(1, '\0'));
  form.FindHexActionExecute();
  EXPECT_EQ(form.HexBtn.Caption, "Hex");
  EXPECT_EQ(form.FindEdit.Caption, "41 62 ");
}

TEST_F(HexEditFormTest, SearchesUseMatchCaseAlwaysInHexMode) {
  auto& scope = NewPage({'x', 'a', 'b', 'x', 'A', 'B'});
  form.FindEditChange("41 42");  // "AB"
  scope.GoTo(0);
  // From offset 0 Next finds the next match after the caret; hex patterns ignore the match-case
  // setting, so ab at 1 is skipped.
  ASSERT_TRUE(form.NextActionExecute());
  EXPECT_EQ(scope.GetCaretPos(), 4);  // not "ab": hex patterns match exactly
  form.FindHexActionExecute();        // text mode, match case off
  scope.GoTo(0);
  ASSERT_TRUE(form.NextActionExecute());
  // In text mode with match case off, ab at 1 matches.
  EXPECT_EQ(scope.GetCaretPos(), 1);
  scope.GoToEnd();
  // Prev from the end finds the last match, at 4.
  ASSERT_TRUE(form.PrevActionExecute());
  EXPECT_EQ(scope.GetCaretPos(), 4);
}

TEST_F(HexEditFormTest, BeginFindsAMatchAtOffsetZero) {
  auto& scope = NewPage({0x55, 0xAA, 0x00, 0x55, 0xAA});
  form.FindEditChange("55 AA");
  scope.GoTo(4);
  // Find searches from the start of the buffer whatever the caret position, so it finds offset 0
  // though the caret is at 4; Next then moves on to the match at 3.
  ASSERT_TRUE(form.FindActionExecute());
  EXPECT_EQ(scope.GetCaretPos(), 0);
  ASSERT_TRUE(form.NextActionExecute());
  EXPECT_EQ(scope.GetCaretPos(), 3);
}

TEST_F(HexEditFormTest, ReplaceAllReplacesEveryOccurrenceOnceAndEnds) {
  // The replacement holds the pattern: each replacement must not be searched again.
  auto& scope = NewPage({0xAA, 0x01, 0xAA, 0xAA, 0x02});
  form.FindEditChange("AA");
  form.ReplaceEditChange("AA AA");
  // The return value counts replacements; each of the three AA bytes becomes AA AA, growing the
  // buffer from 5 to 8 bytes.
  EXPECT_EQ(form.ReplaceAllActionExecute(), 3);
  EXPECT_EQ(std::vector<uint8_t>(scope.Bytes().begin(), scope.Bytes().end()),
            (std::vector<uint8_t>{0xAA, 0xAA, 0x01, 0xAA, 0xAA, 0xAA, 0xAA, 0x02}));
  EXPECT_TRUE(scope.Modified());
}

TEST_F(HexEditFormTest, EditActionsFollowTheSelectionAndTheHistory) {
  auto& scope = NewPage({1, 2, 3, 4, 5});
  EXPECT_TRUE(form.SelectAllAction.Enabled && form.CloseAction.Enabled);
  // With a page open but no selection and no history, only the actions that need neither are
  // enabled.
  EXPECT_FALSE(form.CutAction.Enabled || form.SwapBytesAction.Enabled || form.UndoAction.Enabled);
  scope.SetSelection(true, 1, 3);
  EXPECT_TRUE(form.CutAction.Enabled && form.CopyAsTextAction.Enabled &&
              form.FillCurrentValAction.Enabled && form.SwapBytesAction.Enabled);
  scope.GoTo(0);
  // The caret's byte, 1, fills the selected bytes 1 to 3, and the fill becomes an undo step.
  form.FillCurrentValActionExecute();
  EXPECT_EQ(std::vector<uint8_t>(scope.Bytes().begin(), scope.Bytes().end()),
            (std::vector<uint8_t>{1, 1, 1, 1, 5}));
  EXPECT_TRUE(form.UndoAction.Enabled);
  EXPECT_FALSE(form.RedoAction.Enabled);
  form.UndoActionExecute();
  EXPECT_TRUE(form.RedoAction.Enabled);
  scope.SetSelection(true, 0, 1);
  form.CopyActionExecute();
  EXPECT_TRUE(form.PasteAction.Enabled);

  // The caption shows the mode just switched to, starting from the overwrite mode set in SetUp.
  form.InsertActionExecute();
  EXPECT_EQ(form.InsertAction.Caption, "Insert");
  form.InsertActionExecute();
  EXPECT_EQ(form.InsertAction.Caption, "Over");
}

// ---- Open, save and close ---------------------------------------------------------------------

TEST_F(HexEditFormTest, OpenAddsARecentNameAndAFailedOpenLeavesNoPage) {
  const std::string missing = dir / "missing.bin";
  // A missing file still reaches the recent list and shows a warning, but no page is added and the
  // status panel stays hidden.
  EXPECT_FALSE(form.OpenFile(missing));
  EXPECT_EQ(form.PageCount(), 0u);
  EXPECT_EQ(Messages(), "[Warning: I/O Error ]");
  EXPECT_EQ(recent, std::vector<std::string>{missing});
  EXPECT_FALSE(form.StatusPanelVisible);

  // A ".hex" file holding raw bytes loads as binary.
  const std::string raw = dir / "DUMP.HEX";
  hexedit_test::WriteBytes(raw, {0x00, 0xFF, 0x10});
  // The page caption drops the path and extension, the window caption keeps the full path, and a
  // loaded page enables Save and Print.
  ASSERT_TRUE(form.OpenFile(raw));
  auto& scope = form.CurrentPage()->Bytescope1;
  EXPECT_EQ(scope.DataSize(), 3);
  EXPECT_EQ(form.CurrentPage()->PageCaption(), "DUMP");
  EXPECT_EQ(form.Caption, raw);
  EXPECT_TRUE(form.StatusPanelVisible && form.SaveAction.Enabled && form.PrintAction.Enabled);
  EXPECT_FALSE(scope.ReadOnly());

  // The window's own open dialog.
  dialogs.fileNames.push_back(raw);
  ASSERT_TRUE(form.OpenActionExecute());
  EXPECT_EQ(form.PageCount(), 2u);
  EXPECT_EQ(form.ActivePageIndex(), 1);
}

TEST_F(HexEditFormTest, NewPagesTakeTheNextUntitledNameAndTheSettings) {
  form.Settings.BytePerLine = 16;
  form.Settings.UndoLimit = 3;
  hexedit::HexEditShared().SplitterPos = 240;
  // Each call to NewUntitledName takes the next number, so the page made afterwards gets the one
  // after it; Untitled is eight characters, so substr(8) is the number.
  const std::string next = hexedit::NewUntitledName();
  // A new page holds one byte and copies BytePerLine and UndoLimit from Settings and its
  // programmer width from the shared splitter position.
  ASSERT_TRUE(form.NewActionExecute());
  const auto& page = *form.CurrentPage();
  const std::string expected = "Untitled" + std::to_string(std::stoi(next.substr(8)) + 1);
  EXPECT_EQ(page.Bytescope1.FileName(), expected);
  EXPECT_EQ(page.Bytescope1.DataSize(), 1);
  EXPECT_EQ(page.Bytescope1.BytesPerLine(), 16);
  EXPECT_EQ(page.Bytescope1.MaxUndo(), 3);
  EXPECT_EQ(page.ProgrammerWidth, 240);
  EXPECT_TRUE(recent.empty());
  // The programmer frame's device frames work on this page's buffer.
  auto* frame = page.ProgrammerFrame1.FrameOf("i2cn");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Buffer(), &page.Bytescope1);
}

TEST_F(HexEditFormTest, SaveOfAnUntitledPageAsksForANameAndPicksTheWriter) {
  auto& scope = NewPage({0x01, 0x02});
  scope.SetModified(true);
  const std::string hex = dir / "out.hex";
  dialogs.fileNames.push_back(hex);
  // An untitled page asks for a name with an empty default; the .hex extension selects a writer
  // whose output starts with ':', as Intel HEX records do.
  ASSERT_TRUE(form.SaveActionExecute());
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].fileName, "");
  EXPECT_EQ(hexedit_test::ReadText(hex).substr(0, 1), ":");
  EXPECT_EQ(scope.FileName(), hex);
  EXPECT_FALSE(scope.Modified());
  EXPECT_EQ(form.CurrentPage()->PageCaption(), "out");
  EXPECT_EQ(recent, std::vector<std::string>{hex});

  // Saving again writes back to the file without a dialog or a question.
  scope.EnterValue('F');
  // A page that has a file name saves in place, so the dialog count stays at one and no message
  // appears.
  ASSERT_TRUE(form.SaveActionExecute());
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(dialogs.messages.empty());

  // Save As to an existing file asks first; No writes nothing.
  const std::string bin = dir / "out.bin";
  hexedit_test::WriteBytes(bin, {9});
  dialogs.fileNames.push_back(bin);
  dialogs.answers.push_back(TModalResult::No);
  // Save As offers the current name; answering No to the overwrite question returns false, leaves
  // the old file's byte and keeps the page's name.
  EXPECT_FALSE(form.SaveAsActionExecute());
  EXPECT_EQ(dialogs.fileRequests.back().fileName, hex);
  EXPECT_EQ(Messages(), "[Warning: File Exists. Overwrite?]");
  EXPECT_EQ(hexedit_test::ReadBytes(bin), std::vector<uint8_t>{9});
  EXPECT_EQ(scope.FileName(), hex);
  dialogs.fileNames.push_back(bin);
  dialogs.answers.push_back(TModalResult::Yes);
  // With Yes the .bin name writes raw bytes, and the first byte is now 0x0F after the F typed
  // earlier.
  ASSERT_TRUE(form.SaveAsActionExecute());
  EXPECT_EQ(hexedit_test::ReadBytes(bin), (std::vector<uint8_t>{0x0F, 0x02}));
}

TEST_F(HexEditFormTest, SavingAnEmptyBufferAsHexDoesNothing) {
  auto& scope = NewPage({});
  scope.SetModified(true);
  const std::string name = scope.FileName();
  dialogs.fileNames.push_back(dir / "empty.hex");
  // With no bytes a .hex save returns false without a message, keeping the untitled name and the
  // modified flag.
  EXPECT_FALSE(form.SaveActionExecute());
  EXPECT_EQ(scope.FileName(), name);
  EXPECT_TRUE(scope.Modified());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HexEditFormTest, AFailedWriteIsReported) {
  auto& scope = NewPage({1});
  dialogs.fileNames.push_back(dir / "no-such-folder/x.bin");
  // A missing folder makes the write fail; the single warning names the file, and the page keeps
  // its untitled name.
  EXPECT_FALSE(form.SaveActionExecute());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_NE(dialogs.messages[0].text.find("x.bin"), std::string::npos);
  EXPECT_TRUE(hexedit::IsUntitledName(scope.FileName()));
}

TEST_F(HexEditFormTest, ClosingPagesAsksAndTheLastResetsTheWindow) {
  auto& first = NewPage({1});
  NewPage({2});
  first.SetModified(true);
  const std::string firstName = first.FileName();
  // The close query asks every page, even after a refusal.
  auto& second = form.CurrentPage()->Bytescope1;
  second.SetModified(true);
  // Answers are used in order, one for each page asked: Cancel for the first and No for the
  // second, so both questions are asked although the first refused.
  dialogs.answers = {TModalResult::Cancel, TModalResult::No};
  EXPECT_FALSE(form.CloseQuery());
  EXPECT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0].text, "Save changes to " + firstName + "?");

  dialogs.answers = {TModalResult::No};
  // Close acts on the current page, the second one, and No discards its change.
  ASSERT_TRUE(form.CloseActionExecute());  // the second page
  EXPECT_EQ(form.PageCount(), 1u);
  EXPECT_EQ(form.CurrentPage()->Bytescope1.FileName(), firstName);

  dialogs.answers = {TModalResult::Cancel};
  // Cancel keeps the last page; No then closes it, after which the window goes back to its default
  // title, hides the status panel and leaves only Open and New enabled among the actions checked.
  EXPECT_FALSE(form.CloseActionExecute());
  EXPECT_EQ(form.PageCount(), 1u);
  dialogs.answers = {TModalResult::No};
  ASSERT_TRUE(form.CloseActionExecute());
  EXPECT_EQ(form.PageCount(), 0u);
  EXPECT_EQ(form.CurrentPage(), nullptr);
  EXPECT_EQ(form.Caption, "Dravon Hex Editor");
  EXPECT_FALSE(form.StatusPanelVisible);
  EXPECT_FALSE(form.SaveAction.Enabled || form.SaveAsAction.Enabled || form.CloseAction.Enabled ||
               form.PrintAction.Enabled || form.SelectAllAction.Enabled);
  EXPECT_TRUE(form.OpenAction.Enabled && form.NewAction.Enabled);
}

TEST_F(HexEditFormTest, ThePagesOwnCloseAsksItsBufferFirst) {
  auto& scope = NewPage({1, 2});
  scope.SetSelection(true, 0, 1);
  scope.EnterValue('7');
  dialogs.answers = {TModalResult::Cancel};
  // Closing through the buffer asks about the unsaved change: Cancel leaves the page and No closes
  // it.
  scope.MenuClose();
  EXPECT_EQ(form.PageCount(), 1u);
  dialogs.answers = {TModalResult::No};
  scope.MenuClose();
  EXPECT_EQ(form.PageCount(), 0u);
  // Closing the last page also disables the edit actions.
  EXPECT_FALSE(form.UndoAction.Enabled || form.CutAction.Enabled || form.PasteAction.Enabled);
}

TEST_F(HexEditFormTest, ClosingAPageSelectsThePreviousTabWrapping) {
  NewPage({1});
  NewPage({2});
  NewPage({3});
  std::vector<int> activated;
  form.OnActivePageChange = [&](int index) { activated.push_back(index); };
  // From the first of three tabs, closing selects the previous tab and wraps to the last, which is
  // index 1 after the removal; closing that one selects index 0, the page holding 2.
  form.TabControlChange(0);
  ASSERT_TRUE(form.CloseActionExecute());
  ASSERT_TRUE(form.CloseActionExecute());
  EXPECT_EQ(activated, (std::vector<int>{1, 0}));
  EXPECT_EQ(form.CurrentPage()->Bytescope1.GetByte(0), 2);
}

// ---- Settings ---------------------------------------------------------------------------------

TEST_F(HexEditFormTest, SettingsRoundTripThroughTheStore) {
  form.Settings.BytePerLine = 32;
  form.Settings.HexGroup = 4;
  form.Settings.UndoLimit = 99;
  form.Settings.TextAllChars = true;
  form.Settings.BGColor = 0x123456;
  form.Settings.HexFont = {"Courier New", 11, 0, 0x0000FF};
  hexedit::HexEditShared().SplitterPos = 321;
  // The rectangle is left, top, right, bottom; the values go to the store's HexEditor section.
  form.WriteSettings(platform::TRect{100, 50, 600, 450});
  EXPECT_EQ(store.ReadInteger("HexEditor", "BytePerLine", 0), 32);
  EXPECT_EQ(store.ReadString("HexEditor", "HexFontName", ""), "Courier New");

  // Shared state is cleared so the second form must restore SplitterPos from the store.
  hexedit::HexEditShared() = {};
  THexEditForm again(&store);
  EXPECT_EQ(again.Settings.BytePerLine, 32);
  EXPECT_EQ(again.Settings.HexGroup, 4);
  EXPECT_EQ(again.Settings.UndoLimit, 99);
  EXPECT_TRUE(again.Settings.TextAllChars);
  EXPECT_EQ(again.Settings.BGColor, 0x123456);
  EXPECT_EQ(again.Settings.HexFont.Name, "Courier New");
  EXPECT_EQ(again.Settings.HexFont.Size, 11);
  EXPECT_EQ(again.Settings.HexFont.Color, 0x0000FF);
  // OffsetFont was never set, so it keeps its default name.
  EXPECT_EQ(again.Settings.OffsetFont.Name, "MS Sans Serif");
  EXPECT_EQ(hexedit::HexEditShared().SplitterPos, 321);
  ASSERT_TRUE(again.WindowRect.has_value());
  const auto r = *again.WindowRect;
  EXPECT_EQ(r.Left, 100);
  EXPECT_EQ(r.Top, 50);
  // The written right and bottom come back as a 500 by 400 size.
  EXPECT_EQ(r.Right - r.Left, 500);
  EXPECT_EQ(r.Bottom - r.Top, 400);
}

TEST_F(HexEditFormTest, OutOfRangeSettingsFallBackToTheDefaults) {
  platform::TSettingsStore bad;
  // Each value is out of range or not a number and falls back to a default: 8 bytes per line,
  // group 1, undo limit 25 and splitter 100; with no stored rectangle, WindowRect stays empty.
  bad.WriteInteger("HexEditor", "BytePerLine", 0);
  bad.WriteInteger("HexEditor", "HexGroup", 300);
  bad.WriteInteger("HexEditor", "UndoLimit", 5000);
  bad.WriteString("HexEditor", "SplitterPos", "wide");
  THexEditForm f(&bad);
  EXPECT_EQ(f.Settings.BytePerLine, 8);
  EXPECT_EQ(f.Settings.HexGroup, 1);
  EXPECT_EQ(f.Settings.UndoLimit, 25);
  EXPECT_EQ(hexedit::HexEditShared().SplitterPos, 100);
  EXPECT_FALSE(f.WindowRect.has_value());
}

TEST(HexPageCaption, IsTheNameUpToItsFirstDot) {
  // Both backslash and slash separate folders, and the caption ends at the first dot, not the
  // last.
  EXPECT_EQ(hexedit::PageCaptionOf("C:\\dump\\eeprom.old.bin"), "eeprom");
  EXPECT_EQ(hexedit::PageCaptionOf("/tmp/dump/eeprom.old.bin"), "eeprom");
  EXPECT_EQ(hexedit::PageCaptionOf("Untitled3"), "Untitled3");
}

}  // namespace
