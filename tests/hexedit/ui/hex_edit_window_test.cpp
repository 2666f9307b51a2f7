#include "hexedit/ui/hex_edit_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "framework/ui/programmer_panel.h"
#include "hexedit/test_files.h"
#include "hexedit/ui/hex_edit_view.h"
#include "hexedit/ui/hex_page_widget.h"
#include "hexedit/ui/qt_clipboard.h"
#include "support/fake_dialogs.h"

namespace {

using hexedit::TBytescope;
using hexedit::ui::THexEditView;
using hexedit::ui::THexEditWindow;

std::vector<uint8_t> BytesOf(const TBytescope& scope) {
  return std::vector<uint8_t>(scope.Bytes().begin(), scope.Bytes().end());
}

class TFakeMainWindow : public app::ui::IMainWindow {
 public:
  void ActivateChildMenus(app::ui::IChildWindow* child) override { activated.push_back(child); }
  void AddRecentFile(const QString& name) override { recent.push_back(name); }
  std::vector<app::ui::IChildWindow*> activated;
  std::vector<QString> recent;
};

class HexEditViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBytescope::SetInsertMode(false);
    hexedit::HexEditShared() = {};
  }
  void TearDown() override { TBytescope::SetInsertMode(false); }

  testing_support::TFakeDialogs dialogs;
  hexedit::ui::TQtClipboardInstaller clipboard;
};

TEST_F(HexEditViewTest, TypingAndKeysReachTheBuffer) {
  hexedit::THexForm page;
  page.Bytescope1.TakeContent({0xFF, 0xFF, 0xFF, 0xFF}, "Untitled1");
  THexEditView view(page);
  view.resize(400, 200);
  view.show();
  view.setFocus();
  QTest::keyClicks(&view, "12");
  EXPECT_EQ(BytesOf(page.Bytescope1), (std::vector<uint8_t>{0x12, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(page.Bytescope1.GetCaretPos(), 1);
  QTest::keyClick(&view, Qt::Key_Tab);  // to the text column
  QTest::keyClicks(&view, "Az");
  EXPECT_EQ(BytesOf(page.Bytescope1), (std::vector<uint8_t>{0x12, 'A', 'z', 0xFF}));
  QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(page.Bytescope1.GetSelection(first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);  // undo the 'z'
  EXPECT_EQ(page.Bytescope1.GetByte(2), 0xFF);
  QTest::keyClick(&view, Qt::Key_Insert);
  EXPECT_TRUE(TBytescope::InsertMode());
}

TEST_F(HexEditViewTest, ClicksPlaceTheCaretInTheColumnHit) {
  hexedit::THexForm page;
  page.Bytescope1.TakeContent(std::vector<uint8_t>(64, 0), "Untitled1");
  THexEditView view(page);
  view.resize(500, 300);
  view.show();
  const hexedit::THexLayout layout(page.Bytescope1, page.Style, view.Metrics());
  const int y = view.Metrics().LineHeight * 2 + 2;  // line 2
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(layout.ByteX(3) + 2, y));
  EXPECT_EQ(page.Bytescope1.GetCaretPos(), 2 * 8 + 3);
  EXPECT_EQ(page.Bytescope1.Pane(), hexedit::TPane::Value);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(layout.TextByteX(5) + 1, y));
  EXPECT_EQ(page.Bytescope1.GetCaretPos(), 2 * 8 + 5);
  EXPECT_EQ(page.Bytescope1.Pane(), hexedit::TPane::Text);
}

TEST_F(HexEditViewTest, PaintsAPageOfTheLargestBuffer) {
  hexedit::THexForm page;
  ASSERT_TRUE(page.Bytescope1.SetDataSize(hexedit::kMaxBufferSize - 1));
  page.Bytescope1.SetByte(hexedit::kMaxBufferSize - 1, 0x5A);
  THexEditView view(page);
  view.resize(500, 300);
  view.show();
  page.Bytescope1.GoToEnd();
  page.Bytescope1.SetSelection(true, hexedit::kMaxBufferSize - 1, hexedit::kMaxBufferSize - 1);
  EXPECT_EQ(view.verticalScrollBar()->maximum(),
            page.Bytescope1.LineCount() - page.Bytescope1.PageLines());
  EXPECT_EQ(view.verticalScrollBar()->value(), page.Bytescope1.TopLine());
  const QImage image = view.viewport()->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // The selected last byte shows in the highlight colour.
  bool highlight = false;
  const QRgb navy = hexedit::ui::ToQColor(page.Style.HighLightColor).rgb();
  for (int y = 0; y < image.height() && !highlight; ++y)
    for (int x = 0; x < image.width() && !highlight; ++x) highlight = image.pixel(x, y) == navy;
  EXPECT_TRUE(highlight);
  // Scrolling by the bar moves the model's top line.
  view.verticalScrollBar()->setValue(10);
  EXPECT_EQ(page.Bytescope1.TopLine(), 10);
}

TEST_F(HexEditViewTest, CopyAndPasteGoThroughTheSystemClipboard) {
  hexedit::THexForm page;
  page.Bytescope1.TakeContent({0x0A, 0xFF, 0x00}, "Untitled1");
  THexEditView view(page);
  view.show();
  view.setFocus();
  page.Bytescope1.SetSelection(true, 0, 1);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), "0A FF ");
  EXPECT_EQ(mime->data(hexedit::ui::HexTextMimeType()), QByteArray("\x02\x00\x00\x00\x0A\xFF", 6));

  // Text from another program pastes as its bytes, one a Latin-1 character.
  QGuiApplication::clipboard()->setText(QString::fromLatin1("x\xE9"));
  page.Bytescope1.ClearSelection();
  page.Bytescope1.GoToEnd();
  QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(BytesOf(page.Bytescope1), (std::vector<uint8_t>{0x0A, 0xFF, 0x00, 'x', 0xE9}));
}

// ---- The window -------------------------------------------------------------------------------

class HexEditWindowTest : public HexEditViewTest {
 protected:
  template <class T>
  T* Child(const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
  }

  hexedit_test::TTempDir dir;
  platform::TSettingsStore store;
  TFakeMainWindow mainWindow;
  THexEditWindow window{&store, &mainWindow};
};

TEST_F(HexEditWindowTest, OpenShowsAPageWithItsStatusFields) {
  const std::string name = dir / "eeprom.old.bin";
  hexedit_test::WriteBytes(name, std::vector<uint8_t>(300, 0x3C));
  EXPECT_EQ(window.ComponentName(), "HexEditForm");
  EXPECT_EQ(window.windowTitle(), "Dravon Hex Editor");
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(name)));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QString::fromStdString(name));
  ASSERT_EQ(window.Tabs()->count(), 1);
  EXPECT_EQ(window.Tabs()->tabText(0), "eeprom");
  EXPECT_EQ(mainWindow.recent, std::vector<QString>{QString::fromStdString(name)});
  auto* pageWidget = window.CurrentPageWidget();
  ASSERT_NE(pageWidget, nullptr);
  EXPECT_NE(pageWidget->findChild<framework::ui::TProgrammerPanel*>(), nullptr);
  EXPECT_EQ(pageWidget->Splitter()->handleWidth(), 4);

  auto* offsetEdit = Child<QLineEdit>("OffsetEdit");
  auto* dataEdit = Child<QLineEdit>("DataEdit");
  ASSERT_TRUE(offsetEdit && dataEdit);
  EXPECT_TRUE(Child<QWidget>("StatusPanel")->isVisible());
  EXPECT_EQ(offsetEdit->inputMask(), "xxxxxx\\h;_");
  EXPECT_EQ(Child<QLineEdit>("SizeEdit")->text(), "00012Ch");
  EXPECT_TRUE(Child<QLineEdit>("SizeEdit")->isReadOnly());

  // The offset field moves the cursor; the data field stores a byte.
  offsetEdit->setFocus();
  offsetEdit->selectAll();
  QTest::keyClicks(offsetEdit, "10");
  QTest::keyClick(offsetEdit, Qt::Key_Return);
  auto& scope = window.Model().CurrentPage()->Bytescope1;
  EXPECT_EQ(scope.GetCaretPos(), 0x10);
  dataEdit->setFocus();
  dataEdit->selectAll();
  QTest::keyClicks(dataEdit, "A7");
  QTest::keyClick(dataEdit, Qt::Key_Return);
  EXPECT_EQ(scope.GetByte(0x10), 0xA7);
  EXPECT_EQ(scope.GetCaretPos(), 0x11);
  EXPECT_EQ(window.windowTitle(), QString::fromStdString(name) + " - Modified");

  Child<QToolButton>("DataBtn")->click();
  EXPECT_EQ(dataEdit->inputMask(), "000;_");
}

TEST_F(HexEditWindowTest, FindBarAndMonitorBarFollowTheirButtons) {
  ASSERT_TRUE(window.OpenFile(QString()));
  auto* findBar = Child<QWidget>("FindToolBar");
  auto* monitorBar = Child<QWidget>("MonitorToolBar");
  EXPECT_FALSE(findBar->isVisible());
  Child<QToolButton>("SearchBtn")->click();
  EXPECT_TRUE(findBar->isVisible());
  Child<QToolButton>("SpeedButton5")->click();
  EXPECT_TRUE(monitorBar->isVisible());
  EXPECT_EQ(Child<QLineEdit>("DataMonitorEdit")->text(), "0  0");
  Child<QToolButton>("MonDataLenBtn")->click();
  EXPECT_EQ(Child<QToolButton>("MonDataLenBtn")->text(), "16 bits");

  auto* findEdit = Child<QLineEdit>("FindEdit");
  EXPECT_FALSE(window.NextAction->isEnabled());
  QTest::keyClicks(findEdit, "1G");
  EXPECT_EQ(findEdit->text(), "");  // cleared with a beep
  EXPECT_GE(dialogs.beeps, 1);
  QTest::keyClicks(findEdit, "00");
  EXPECT_TRUE(window.NextAction->isEnabled());
  EXPECT_TRUE(Child<QToolButton>("FindNextBtn")->isEnabled());
  EXPECT_FALSE(window.ReplaceAction->isEnabled());
  Child<QToolButton>("HexBtn")->click();
  EXPECT_EQ(Child<QToolButton>("HexBtn")->text(), "Text");
}

TEST_F(HexEditWindowTest, CommandsAndMenuForTheMainWindow) {
  const auto c = window.Commands();
  EXPECT_EQ(c.Save, window.SaveAction);
  EXPECT_EQ(c.FindNext, window.NextAction);
  EXPECT_EQ(c.FindPrevious, window.PrevAction);
  EXPECT_EQ(window.NextAction->shortcut(), QKeySequence("F3"));
  const auto menus = window.ChildMenus();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0].first, 2);
  EXPECT_EQ(menus[0].second->title(), "Edit");
  QStringList items;
  for (QAction* a : menus[0].second->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items.join('|'),
            "Undo|Redo|-|Cut|Copy|Copy As Text|Paste|Delete|Select All|-|Find Previous |"
            "Find Next|Replace|Replace All|-|Fill In|Swap Bytes|-|Compare Files");
  EXPECT_FALSE(window.SaveAction->isEnabled());
  EXPECT_TRUE(window.NewAction->isEnabled());
}

TEST_F(HexEditWindowTest, ClosingTheLastPageResetsTheWindow) {
  ASSERT_TRUE(window.OpenFile(QString()));
  ASSERT_TRUE(window.OpenFile(QString()));
  EXPECT_EQ(window.Tabs()->count(), 2);
  window.Tabs()->setCurrentIndex(0);
  EXPECT_EQ(window.Model().ActivePageIndex(), 0);
  window.Model().CurrentPage()->Bytescope1.SetModified(true);
  dialogs.answers.push_back(platform::TModalResult::No);
  window.CloseAction->trigger();
  EXPECT_EQ(window.Tabs()->count(), 1);
  window.CloseAction->trigger();
  EXPECT_EQ(window.Tabs()->count(), 0);
  EXPECT_EQ(window.windowTitle(), "Dravon Hex Editor");
  EXPECT_FALSE(Child<QWidget>("StatusPanel")->isVisible());
  EXPECT_FALSE(window.CloseAction->isEnabled());
  EXPECT_FALSE(window.PrintAction->isEnabled());
}

TEST_F(HexEditWindowTest, SettingsAndWindowPlaceRoundTrip) {
  store.WriteRect("HexWindow", {100, 50, 600, 450});
  store.WriteInteger("HexEditor", "BytePerLine", 16);
  THexEditWindow placed(&store, nullptr);
  EXPECT_EQ(placed.geometry().topLeft(), QPoint(100, 50));
  EXPECT_EQ(placed.size(), QSize(500, 400));
  ASSERT_TRUE(placed.OpenFile(QString()));
  EXPECT_EQ(placed.Model().CurrentPage()->Bytescope1.BytesPerLine(), 16);
  placed.resize(640, 480);
  placed.WriteSettings();
  const auto r = store.ReadRect("HexWindow");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Right - r->Left, 640);
  EXPECT_EQ(r->Bottom - r->Top, 480);
  EXPECT_EQ(store.ReadInteger("HexEditor", "BytePerLine", 0), 16);
}

TEST_F(HexEditWindowTest, PrintsTheCurrentPage) {
  ASSERT_TRUE(window.OpenFile(QString()));
  window.Model().CurrentPage()->Bytescope1.TakeContent(std::vector<uint8_t>(4096, 0x41),
                                                       "Untitled9");
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir / "page.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(window.PrintCurrentPage(printer));
  EXPECT_EQ(hexedit_test::ReadText(pdf).substr(0, 4), "%PDF");
}

}  // namespace
