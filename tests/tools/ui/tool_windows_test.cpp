// The instruments' windows in the windowed program on the bench: reached from the main
// window's Tools menu and tool bar and from the hex editor's Edit menu, driven through
// their widgets.
#include "tools/ui/tool_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/sources.h"
#include "support/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;

class ToolWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    dir = fs::path(testing::TempDir()) / ("tool-windows-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    platform::TSettingsStore store;
    store.Load((dir / "Varnix2.2.conf").string(), nullptr);
    store.WriteInteger("Controller", "Delay", 500000);
    store.WriteInteger("Controller", "CycleTime", 1000);
    ASSERT_TRUE(store.Save(nullptr));
    app::ui::TGuiOptions options;
    options.backend = "bench";
    options.socket = "empty";
    options.settingsPath = (dir / "Varnix2.2.conf").string();
    session = std::make_unique<app::ui::TGuiSession>();
    int code = -1;
    ASSERT_TRUE(session->Start(options, code));
    main = session->MainWindow();
    bench = session->Bench();
    ASSERT_NE(bench, nullptr);
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  template <class W>
  W* Window(const char* name) {
    return main->findChild<W*>(name);
  }
  // Runs `body` once the modal window opened by `action` is up, then closes it.
  template <class W>
  void WhileOpen(const char* action, const char* name, const std::function<void(W*)>& body) {
    W* w = Window<W>(name);
    ASSERT_NE(w, nullptr);
    bool ran = false;
    QTimer::singleShot(0, main, [&] {
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(w->isModal());
      body(w);
      ran = true;
      w->reject();
    });
    main->FindAction(action)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(w->isVisible());
  }
  static void Pump(const std::function<bool()>& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!until() && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QApplication::processEvents();
  }

  testing_support::TFakeDialogs dialogs;
  fs::path dir;
  std::unique_ptr<app::ui::TGuiSession> session;
  app::ui::TMainWindow* main = nullptr;
  sim::TBench* bench = nullptr;
};

TEST_F(ToolWindows, ReachableFromToolsInTheProgramsOrder) {
  QStringList items;
  for (QAction* a : main->findChild<QMenu*>("ToolsMenu")->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items.mid(0, 6), (QStringList{"Hex-Dec Converter", "Script Editor", "Pulse Generator",
                                          "Frequency Meter", "Power ON", "Hardware Test"}));
  EXPECT_EQ(items.back(), "Options");
  QStringList buttons;
  for (QAction* a : main->findChild<QToolBar*>("InstrumentsToolBar")->actions())
    buttons << a->objectName();
  EXPECT_EQ(buttons,
            (QStringList{"HexDecAction", "PulseGenAction", "FreqMeterAction", "HardTestAction"}));

  // Created in the program's window order.
  QStringList order;
  for (QObject* o : main->children())
    if (o->objectName().endsWith("Form") && qobject_cast<QDialog*>(o)) order << o->objectName();
  const auto at = [&](const char* n) { return order.indexOf(n); };
  EXPECT_LT(at("CompareForm"), at("HexDecForm"));
  EXPECT_LT(at("HexDecForm"), at("HardTestForm"));
  EXPECT_LT(at("HardTestForm"), at("PulsGenForm"));
  EXPECT_LT(at("PulsGenForm"), at("FreqMeterForm"));
  EXPECT_GE(at("CompareForm"), 0);
}

TEST_F(ToolWindows, HexDecConverterFollowsTyping) {
  auto* w = Window<tools::ui::THexDecWindow>("HexDecForm");
  ASSERT_NE(w, nullptr);
  main->FindAction("HexDecAction")->trigger();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Hex - Dec Converter");
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(w->HexEdit, &in);
  QTest::keyClicks(w->HexEdit, "ff");
  EXPECT_EQ(w->HexEdit->text(), "FF");
  EXPECT_EQ(w->DecEdit->text(), "255");
  w->DataTypeBtn->click();
  EXPECT_EQ(w->DataTypeBtn->text(), "8 bits Signed");
  EXPECT_EQ(w->DecEdit->text(), "-1");
  QApplication::sendEvent(w->DecEdit, &in);
  EXPECT_EQ(w->HexEdit->text(), "");
  QTest::keyClicks(w->DecEdit, "300");
  EXPECT_EQ(w->HexEdit->text(), "Out of Range");
  w->close();
}

TEST_F(ToolWindows, CompareTwoHexEditorPages) {
  auto* hex = session->HexEditor();
  auto* w = Window<tools::ui::TCompareWindow>("CompareForm");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(hex->CompareItem->isEnabled());
  main->FindAction("NewAction")->trigger();
  main->FindAction("NewAction")->trigger();
  ASSERT_EQ(hex->Model().PageCount(), 2u);
  EXPECT_TRUE(hex->CompareItem->isEnabled());
  auto& a = hex->Model().Page(0);
  auto& b = hex->Model().Page(1);
  a.Bytescope1.SetDataSize(15);
  b.Bytescope1.SetDataSize(15);
  b.Bytescope1.SetByte(3, 0x7E);
  hex->CompareItem->trigger();
  EXPECT_TRUE(w->isVisible());

  // The user clicks a box (activating the compare window), then into a page of the hex
  // editor (activating that one).
  const auto pick = [&](QLabel* box, hexedit::THexForm& page) {
    w->activateWindow();
    QApplication::processEvents();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), " Click a File");
    hex->activateWindow();
    QApplication::processEvents();
    hex->Model().PageEntered(&page);
  };
  pick(w->File1Text, a);
  pick(w->File2Text, b);
  EXPECT_EQ(w->File1Text->text().toStdString(), a.Bytescope1.FileName());
  EXPECT_EQ(w->File2Text->text().toStdString(), b.Bytescope1.FileName());
  ASSERT_TRUE(w->CompareBtn->isEnabled());
  w->CompareBtn->click();
  ASSERT_EQ(w->CompareList->count(), 1);
  EXPECT_EQ(w->CompareList->item(0)->text(), "000003:    00     7E");
  EXPECT_EQ(w->StatusBar->currentMessage(), "Differences : 1");

  // Closing a chosen page empties its box; the last page takes the window with it.
  hex->Model().ClosePage(&b);
  EXPECT_EQ(w->File2Text->text(), "");
  EXPECT_FALSE(w->CompareBtn->isEnabled());
  hex->Model().ClosePage(&hex->Model().Page(0));
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(hex->CompareItem->isEnabled());
}

TEST_F(ToolWindows, PulseGeneratorGivesASinglePulse) {
  WhileOpen<tools::ui::TPulsGenWindow>("PulseGenAction", "PulsGenForm", [&](auto* w) {
    EXPECT_EQ(w->PeriodBtn->text(), "Frequency, Hz");
    EXPECT_EQ(w->PeriodEdit->text(), "500.000");
    EXPECT_EQ(w->WidthEdit->text(), "50.00");
    w->OutputComboBox->setCurrentIndex(4);
    emit w->OutputComboBox->activated(4);
    w->ModeBtn->click();  // single high pulse
    hw::Out5_lo();
    bench->Probe().Enable(true);
    bench->ResetProbe();
    w->StatusBtn->click();
    EXPECT_TRUE(w->StatusBtn->isChecked());
    EXPECT_FALSE(w->OutputComboBox->isEnabled());
    w->Model().WaitForThread();
    Pump([&] { return !w->StatusBtn->isChecked(); });
    EXPECT_TRUE(w->OutputComboBox->isEnabled());
    const auto events = bench->Probe().EventsOf(sim::TLine::Out5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_GE(events[1].t - events[0].t, 1000000u);
    EXPECT_FALSE(bench->Level(sim::TLine::Power));
  });
}

TEST_F(ToolWindows, FrequencyMeterReadsABenchClock) {
  bench->AddSource(std::make_shared<sim::TClockSource>(sim::TLine::In2, 1000000, 250000));
  WhileOpen<tools::ui::TFreqMeterWindow>("FreqMeterAction", "FreqMeterForm", [&](auto* w) {
    EXPECT_EQ(w->windowTitle(), "Frequency Meter ");
    EXPECT_EQ(w->DisplayText->text(), " 0.00 Hz");
    w->InputComboBox->setCurrentIndex(1);
    emit w->InputComboBox->activated(1);
    w->StatusBtn->click();
    EXPECT_TRUE(w->Timer1->isActive());
    Pump([&] { return w->DisplayText->text() == " 1000.00 Hz"; });
    EXPECT_EQ(w->DisplayText->text(), " 1000.00 Hz");
    w->StatusBtn->click();
    w->Model().WaitForThread();
    Pump([&] { return !w->Timer1->isActive(); });
    EXPECT_FALSE(w->StatusBtn->isChecked());
    EXPECT_TRUE(w->InputComboBox->isEnabled());
  });
}

TEST_F(ToolWindows, HardwareTestDrivesLinesAndDiagnoses) {
  WhileOpen<tools::ui::THardTestWindow>("HardTestAction", "HardTestForm", [&](auto* w) {
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->DCheck[0]->text(), "D0-2");
    w->ComboBox1->setCurrentIndex(1);
    emit w->ComboBox1->activated(1);
    EXPECT_EQ(w->DCheck[0]->text(), "Output1-12");
    w->DCheck[1]->click();
    w->Model().Timer1Timer();
    EXPECT_EQ(hw::ReadPort(hw::Ports().LptBase), 0xFD);
    EXPECT_TRUE(bench->Level(sim::TLine::Out2));
    w->DiagnoseBtn->click();
    EXPECT_TRUE(w->DiagnoseText->isVisible());
    const QString text = w->DiagnoseText->toPlainText();
    EXPECT_TRUE(text.contains("ok       LPT1 on the bench opens")) << text.toStdString();
    EXPECT_FALSE(text.contains("PROBLEM")) << text.toStdString();
  });
  EXPECT_EQ(hw::ReadPort(hw::Ports().LptBase), 0x00);
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
}

}  // namespace
