#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

TEST(GuiSmoke, RunsOnTheOffscreenPlatform) {
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
