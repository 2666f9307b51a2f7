#include "app/ui/calibrating_window.h"

#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "framework/ui/paint_now.h"

namespace app::ui {

TCalibratingWindow::TCalibratingWindow(app::TCalibratingForm& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(model) {
  setObjectName("CalibratingForm");
  text_ = new QLabel(this);
  text_->setObjectName("StaticText1");
  text_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  text_->setAlignment(Qt::AlignCenter);
  // The design's 137 by 17 text at (15, 11) in 166 by 41, grown when this font's texts
  // would not fit.
  const QFontMetrics fm = text_->fontMetrics();
  const int textWidth =
      std::max({137, fm.horizontalAdvance(app::TCalibratingForm::kCalibratingText) + 8,
                fm.horizontalAdvance(app::TCalibratingForm::kTestingText) + 8});
  const int textHeight = std::max(17, fm.height() + 4);
  setFixedSize(std::max(app::TCalibratingForm::kClientWidth, textWidth + 29),
               std::max(app::TCalibratingForm::kClientHeight, textHeight + 24));
  auto* bevel = new QFrame(this);  // raised, filling the window
  bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  bevel->setGeometry(rect());
  bevel->lower();
  text_->setGeometry((width() - textWidth) / 2, (height() - textHeight) / 2, textWidth, textHeight);
  model_.OnChange = [this](const app::TCalibratingForm&) { Changed(); };
  Changed();
}

TCalibratingWindow::~TCalibratingWindow() { model_.OnChange = nullptr; }

QString TCalibratingWindow::Text() const { return text_->text(); }

void TCalibratingWindow::Changed() {
  text_->setText(QString::fromStdString(model_.Text()));
  if (!model_.Visible()) {
    hide();
    return;
  }
  if (!isVisible()) {
    framework::ui::CenterOnScreen(this);
    framework::ui::BringUp(this);
  }
  // The measuring loop follows at once and lets no event in until it ends.
  framework::ui::PaintNow(this);
}

TCalibratingWindow* InstallCalibratingWindow(QWidget* mainWindow) {
  return new TCalibratingWindow(app::CalibratingForm(), mainWindow);
}

}  // namespace app::ui
