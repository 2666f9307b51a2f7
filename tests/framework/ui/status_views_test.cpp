// The status and message windows' views on the offscreen platform: Cancel and Escape
// during an operation, the final text kept up while events keep running, the message
// list with its popup, its position in the settings, and the list model under them.
#include "framework/ui/status_views.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>

#include "framework/catalogue.h"
#include "framework/e2Base.h"
#include "framework/status.h"
#include "framework/ui/paint_now.h"
#include "framework/ui/string_list_model.h"
#include "hexedit/bytescope.h"
#include "platform/app_hooks.h"
#include "support/ui/status_views_fixture.h"

namespace {

using framework::e2StatusForm;
using framework::MessageForm;

// A family whose every cell reads 5A.
class TCountingFrame : public framework::TE2BaseFrame {
 public:
  int reads = 0;
  bool AccessCell(char op, uint16_t& data, uint16_t, uint32_t) override {
    if (op == 'R') {
      ++reads;
      data = 0x5A;
    }
    return true;
  }
};

class StatusViewsTest : public testing_support::StatusViewsBenchTest {
 protected:
  QString StatusText() const { return views.Status->findChild<QLabel*>("StatusText")->text(); }
  int Rows() const { return views.Messages->MessageList()->model()->rowCount(); }
  QAction* ClearMessages() const {
    for (QAction* a : views.Messages->PopupMenu()->actions())
      if (a->text() == "Clear Messages") return a;
    return nullptr;
  }

  hexedit::TBytescope buffer;
};

TEST_F(StatusViewsTest, CancelStopsAReadAndTheFinalTextStaysUpWhileEventsRun) {
  TCountingFrame frame;
  frame.SetBuffer(&buffer);
  frame.SetDevice(static_cast<uint16_t>(framework::IndexOfDeviceName("24C512")));
  views.Status->SetCloseWait(std::chrono::milliseconds(30));

  // Cancel is pressed during the first pass of pending events, after the first cell.
  int passes = 0;
  platform::SetProcessMessagesHandler([&] {
    if (passes++ == 0) QTest::mouseClick(views.Status->CancelButton(), Qt::LeftButton);
    framework::ui::ProcessPendingEvents();
  });
  // Runs whenever events are let in: between cells and while the final text stays up.
  bool finalTextSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    finalTextSeen =
        finalTextSeen || (views.Status->isVisible() && StatusText() == " Reading... User Break");
  });
  watch.start(0);
  frame.ReadRange();
  watch.stop();

  EXPECT_TRUE(framework::UserBreak);
  EXPECT_EQ(frame.reads, 1);
  EXPECT_EQ(buffer.GetByte(0), 0x5A);  // the cell read before the break stays
  EXPECT_TRUE(finalTextSeen);
  EXPECT_FALSE(views.Status->isVisible());
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(MessageForm().MessageList().back(),
            "Reading: User Break  Device: 24C512 Range: 0 - FFFF");
  EXPECT_FALSE(views.Messages->isVisible());  // a break does not bring the list up
}

TEST_F(StatusViewsTest, EscapePressesCancelWhileItIsOffered) {
  const struct {
    uint8_t mode;
    bool cancel;
  } cases[] = {{framework::smRead, true},
               {framework::smVerify, true},
               {framework::smEmulate, false}};  // the adapter's button stops an emulator
  const int index = framework::IndexOfDeviceName("24C02");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    framework::UserBreak = false;
    e2StatusForm().BeginStatus(c.mode, index, 0, 0xFF);
    ASSERT_TRUE(views.Status->isVisible());
    EXPECT_EQ(!views.Status->CancelButton()->isHidden(), c.cancel);
    EXPECT_EQ(!views.Status->findChild<QLabel*>("PushBtnLabel")->isHidden(), !c.cancel);
    e2StatusForm().ShowProgress(0x1A);
    EXPECT_EQ(StatusText().toStdString(),
              std::string(framework::Te2StatusForm::ModeText(c.mode)) + " 1A");
    QTest::keyClick(views.Status, Qt::Key_Escape);
    EXPECT_EQ(framework::UserBreak.load(), c.cancel);
    EXPECT_TRUE(views.Status->isVisible());  // it goes only when the operation ends
    e2StatusForm().EndStatus(true, framework::UserBreak, 0);
    EXPECT_FALSE(views.Status->isVisible());
  }
}

TEST_F(StatusViewsTest, MessageWindowListsComesUpOnErrorsAndClears) {
  MessageForm().AddVerifyError(0x10, 0x12, 0x34);
  MessageForm().Add("second");
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(views.Messages->MessageList()->model()->index(0, 0).data().toString(),
            "Verify Error [10] = 12 Read 34");
  EXPECT_FALSE(views.Messages->isVisible());
  EXPECT_EQ(views.Messages->windowTitle(), "Messages");

  // Errors bring the window up, with the result line selected.
  e2StatusForm().BeginStatus(framework::smVerify, framework::IndexOfDeviceName("93C46"), 0x10,
                             0x7F);
  e2StatusForm().EndStatus(true, false, 3);
  EXPECT_TRUE(views.Messages->isVisible());
  EXPECT_EQ(views.Messages->MessageList()->currentIndex().row(), 2);
  EXPECT_EQ(views.Messages->MessageList()->currentIndex().data().toString(),
            "Verifying:  3 Errors Found  Device: 93C46 Range: 10 - 7F");

  // Closed by the user: the model knows, so the Messages toggle brings it back.
  views.Messages->close();
  EXPECT_FALSE(MessageForm().Visible());
  MessageForm().Toggle();
  EXPECT_TRUE(views.Messages->isVisible());

  // Open but out of sight (minimized, or behind other windows): the next failed
  // operation brings it back in front, where the result can be seen.
  views.Messages->showMinimized();
  ASSERT_TRUE(views.Messages->isMinimized());
  e2StatusForm().BeginStatus(framework::smVerify, framework::IndexOfDeviceName("93C46"), 0, 1);
  e2StatusForm().EndStatus(false, false, 0);
  EXPECT_FALSE(views.Messages->isMinimized());
  EXPECT_TRUE(views.Messages->isVisible());

  ASSERT_NE(ClearMessages(), nullptr);
  ClearMessages()->trigger();
  EXPECT_TRUE(MessageForm().MessageList().empty());
  EXPECT_EQ(Rows(), 0);
  MessageForm().Add("after");
  EXPECT_EQ(Rows(), 1);
}

TEST_F(StatusViewsTest, MessageWindowPositionIsKeptInTheSettings) {
  platform::TSettingsStore empty;
  framework::ui::ReadMessageWindowSettings(empty);  // no value: the design size stays
  EXPECT_EQ(views.Messages->size(), QSize(429, 154));

  platform::TSettingsStore store;
  store.WriteRect("MessageWindow", {100, 120, 600, 400});
  framework::ui::ReadMessageWindowSettings(store);
  EXPECT_EQ(views.Messages->pos(), QPoint(100, 120));
  EXPECT_EQ(views.Messages->size(), QSize(500, 280));

  views.Messages->move(50, 60);
  views.Messages->resize(300, 200);
  platform::TSettingsStore out;
  framework::ui::WriteMessageWindowSettings(out);
  EXPECT_EQ(out.ReadRect("MessageWindow"), (platform::TRect{50, 60, 350, 260}));
}

// The list model over a bounded log: lines dropped at the front and appended at the end
// while views watch; the tester checks every signal against what the model answers.
TEST(StringListModel, FollowsAListThatDropsItsOldestLines) {
  std::deque<std::string> lines;
  framework::ui::TStringListModel model([&] { return lines.size(); },
                                        [&](size_t i) -> const std::string& { return lines[i]; });
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QListView view;
  view.setModel(&model);
  int next = 0;
  auto add = [&](size_t n, size_t cap) {
    size_t dropped = 0;
    for (size_t i = 0; i < n; ++i) {
      lines.push_back("line " + std::to_string(next++));
      if (lines.size() > cap) {
        lines.pop_front();
        ++dropped;
      }
    }
    model.Shifted(dropped, n);
  };
  auto same = [&] {
    if (model.rowCount() != static_cast<int>(lines.size())) return false;
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.index(r, 0).data().toString().toStdString() != lines[static_cast<size_t>(r)])
        return false;
    return true;
  };
  const struct { size_t add, cap; } steps[] = {{3, 5}, {2, 5}, {1, 5}, {4, 5}, {7, 5}, {0, 5}};
  for (const auto& s : steps) {
    add(s.add, s.cap);
    EXPECT_TRUE(same()) << "after adding " << s.add;
  }
  const size_t had = lines.size();
  lines.clear();
  model.Shifted(had, 0);
  EXPECT_EQ(model.rowCount(), 0);
  add(2, 5);
  EXPECT_TRUE(same());
}

}  // namespace
