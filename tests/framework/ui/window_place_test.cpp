// Window places: kept and given back as the same rectangle, so a window opens where it
// was closed, and always on a screen.
#include "framework/ui/window_place.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <optional>

#include "app/main_form.h"
#include "app/ui/main_window.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hw/ports.h"
#include "support/fake_dialogs.h"

namespace {

TEST(WindowPlace, AWindowOpensWhereItWasClosedStartAfterStart) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  platform::TRect place{area.left() + 232, area.top() + 184, area.left() + 232 + 500,
                        area.top() + 184 + 300};
  for (int start = 0; start < 3; ++start) {
    QMainWindow window;
    ASSERT_TRUE(framework::ui::ApplyPlace(&window, place));
    window.show();
    // What is kept is what was given: the client rectangle both ways, whatever frame the
    // window system adds (a frame's corner given back as the client's would move it).
    EXPECT_EQ(window.geometry(), QRect(place.Left, place.Top, 500, 300)) << start;
    const platform::TRect kept = framework::ui::PlaceOf(&window);
    EXPECT_EQ(kept.Left, place.Left);
    EXPECT_EQ(kept.Top, place.Top);
    EXPECT_EQ(kept.Right, place.Right);
    EXPECT_EQ(kept.Bottom, place.Bottom);
    place = kept;
  }
}

TEST(WindowPlace, APlaceOffTheScreensComesBackOntoOne) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    QRect wanted;
  } cases[] = {
      {QRect(area.right() - 100, area.bottom() - 50, 760, 480)},  // partly off right and below
      {QRect(-5000, -5000, 400, 200)},                            // on no screen at all
      {QRect(area.left(), area.top(), area.width() * 2, area.height() * 2)},  // too big
  };
  for (const auto& c : cases) {
    const QRect r = framework::ui::OnScreen(c.wanted);
    EXPECT_TRUE(area.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_EQ(r.width(), std::min(c.wanted.width(), area.width()));
  }
  QMainWindow window;
  EXPECT_FALSE(framework::ui::ApplyPlace(&window, {10, 10, 10, 50}));  // no width: no place
}

}  // namespace

namespace {

TEST(WindowPlace, TheMainAndHexEditorWindowsDoNotWanderFromStartToStart) {
  // The window system puts a frame around each window (the offscreen platform too): a
  // place kept from the client area and given back as the frame's corner moves the
  // window by the frame at every start.
  testing_support::TFakeDialogs dialogs;
  hw::ResetPortState();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  platform::TSettingsStore store;
  store.WriteRect("MainWindow",
                  {area.left() + 232, area.top() + 84, area.left() + 932, area.top() + 160});
  store.WriteRect("HexWindow",
                  {area.left() + 40, area.top() + 300, area.left() + 800, area.top() + 780});
  std::optional<platform::TRect> main1, hex1;
  for (int start = 1; start <= 3; ++start) {
    app::TMainForm form(store);
    app::ui::TMainWindow main(form, nullptr);
    hexedit::ui::THexEditWindow hex(&store, &main);
    main.SetHexEditor(&hex);
    main.show();
    hex.show();
    QCoreApplication::processEvents();
    main.WriteAllSettings();  // the hex editor's place too
    if (start == 1) {
      main1 = store.ReadRect("MainWindow");
      hex1 = store.ReadRect("HexWindow");
    }
  }
  ASSERT_TRUE(main1 && hex1);
  EXPECT_EQ(store.ReadRect("MainWindow"), main1);
  EXPECT_EQ(store.ReadRect("HexWindow"), hex1);
  EXPECT_EQ(hex1->Left, area.left() + 40);
  EXPECT_EQ(hex1->Top, area.top() + 300);
  hw::ResetPortState();
}

}  // namespace
