// The buffer's stated maximum size: every edit, size change and read that would pass it is
// refused with one message and changes nothing (bytes, history, modified flag).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hexedit/bytescope.h"
#include "hexedit/formats.h"
#include "hexedit/test_files.h"
#include "platform/clipboard.h"
#include "support/fake_dialogs.h"

namespace {

using hexedit::kMaxBufferSize;
using hexedit::TBytescope;

class BufferLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClipboard(&clipboard);
    TBytescope::SetInsertMode(false);
  }
  void TearDown() override {
    TBytescope::SetInsertMode(false);
    platform::SetClipboard(nullptr);
  }
  // The one message a refusal gives.
  void ExpectRefusedOnce(const std::string& what) {
    ASSERT_EQ(dialogs.messages.size(), 1u) << what;
    EXPECT_NE(dialogs.messages[0].text.find("268435456"), std::string::npos)
        << what << ": " << dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].text.find('\n'), std::string::npos) << what;
    dialogs.messages.clear();
  }

  platform::TMemoryClipboard clipboard;
  testing_support::TFakeDialogs dialogs;
};

// Found by fuzzing the editing commands: Copy As Text then Paste over the selection, again
// and again, multiplied the buffer about fourfold per round until memory ran out. The
// commands as the fuzz target decodes its input (size byte 0x1A, then (0x28,0x32)
// (0x01,0x64) (0x29,..) (0x29,..) (0x20,..) (0x29,..) (0x29,..) (0x1A,..), then Copy As
// Text and Paste repeating).
TEST_F(BufferLimit, CopyAsTextAndPasteRepeatedStopAtTheLimit) {
  TBytescope s;
  s.TakeContent(std::vector<uint8_t>(0x1A, 0x5A), "Untitled1");
  s.SetPageLines(4);
  s.SetDataSize(0x32);
  s.KeyDown(hexedit::TKey::PageDown, hexedit::ssShift);
  s.CopyAsText();
  s.CopyAsText();
  s.Redo();
  s.CopyAsText();
  s.CopyAsText();
  s.Paste();
  int32_t sizeBefore = 0;
  int steps = 0;
  for (int round = 0; round < 14 && dialogs.messages.empty(); ++round) {
    sizeBefore = s.DataSize();
    steps = s.History().Count();
    s.CopyAsText();
    if (dialogs.messages.empty()) s.Paste();
  }
  // The round that would pass the limit is refused: by Copy As Text (its text could not
  // be pasted back) or by the Paste; the buffer and its history stay as they were.
  ExpectRefusedOnce("the growing round");
  EXPECT_EQ(s.DataSize(), sizeBefore);
  EXPECT_EQ(s.History().Count(), steps);
  EXPECT_GT(s.DataSize(), 16 << 20);  // it did grow up to there
  const auto text = clipboard.Item(platform::kClipboardText);
  ASSERT_TRUE(text);
  EXPECT_LE(text->size(), static_cast<size_t>(kMaxBufferSize));
}

TEST_F(BufferLimit, EditsSizesAndReadsBeyondTheLimitChangeNothing) {
  TBytescope s;
  s.TakeContent(std::vector<uint8_t>(8, 0x11), "Untitled1");
  s.SetSelection(true, 0, 1);
  s.Fill(0x22);  // one step in the history, modified
  ASSERT_TRUE(s.Modified());

  // Sizes: the largest is taken, one more is not (a script's 2,000,000,000 included).
  EXPECT_FALSE(s.SetDataSize(int64_t{2000000000} - 1));
  EXPECT_FALSE(s.SetDataSize(kMaxBufferSize));
  EXPECT_EQ(s.DataSize(), 8);
  ASSERT_TRUE(s.SetDataSize(kMaxBufferSize - 1));
  ASSERT_EQ(s.DataSize(), kMaxBufferSize);
  const int steps = s.History().Count();

  // A paste that would pass it by one byte, and typing in insert mode.
  s.SetSelection(true, 0, 0);
  clipboard.SetItems({{platform::kClipboardText, {'a', 'b'}}});
  s.Paste();
  ExpectRefusedOnce("paste");
  s.ToggleInsertMode();
  s.ClearSelection();
  s.GoTo(5);
  s.EnterValue('a');
  ExpectRefusedOnce("insert");
  EXPECT_EQ(s.DataSize(), kMaxBufferSize);
  EXPECT_EQ(s.History().Count(), steps);
  EXPECT_EQ(s.GetByte(0), 0x22);
  EXPECT_EQ(s.GetByte(5), 0x11);

  // A paste that keeps the size is taken.
  s.SetSelection(true, 0, 0);
  clipboard.SetItems({{platform::kClipboardText, {'z'}}});
  s.Paste();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(s.GetByte(0), 'z');
  EXPECT_EQ(s.DataSize(), kMaxBufferSize);

  // Copy As Text of the whole buffer would make text several times the limit.
  s.SelectAll();
  clipboard.SetItems({{platform::kClipboardText, {'k'}}});
  s.CopyAsText();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].text.find("too large to copy as text"), std::string::npos);
  dialogs.messages.clear();
  EXPECT_EQ(*clipboard.Item(platform::kClipboardText), std::vector<unsigned char>{'k'});
}

TEST_F(BufferLimit, AFileLargerThanTheLimitIsNotRead) {
  hexedit_test::TTempDir dir;
  const std::string name = dir / "big.bin";
  {
    std::ofstream f(name, std::ios::binary);
    f.seekp(kMaxBufferSize);  // a sparse file one byte larger than the limit
    f.put('x');
  }
  TBytescope s;
  s.TakeContent({1, 2, 3}, "keep.bin");
  s.SetSelection(true, 0, 0);
  s.Fill(9);
  hexedit::TFileError error;
  EXPECT_FALSE(hexedit::ReadBufferFile(s, name, hexedit::TBufferFormat::Binary, &error));
  EXPECT_NE(error.Message().find("larger than the buffer limit of 268435456 bytes"),
            std::string::npos)
      << error.Message();
  EXPECT_EQ(s.DataSize(), 3);
  EXPECT_EQ(s.FileName(), "keep.bin");
  EXPECT_TRUE(s.Modified());
  EXPECT_TRUE(s.CanUndo());
}

}  // namespace
