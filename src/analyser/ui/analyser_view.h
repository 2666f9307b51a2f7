// The analyser control on screen: replays the model's drawing commands and hands it the
// size, the keys and the mouse.
#pragma once

#include <QWidget>

#include "analyser/analyser.h"

namespace analyser::ui {

class TAnalyserView : public QWidget {
  Q_OBJECT

 public:
  explicit TAnalyserView(TAnalyser& model, QWidget* parent = nullptr);
  TAnalyser& Model() { return model_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // arrows and tab stay here

 private:
  TAnalyser& model_;
};

// The model's colour (0x00BBGGRR) for Qt.
QColor QtColor(TColorRef color);

}  // namespace analyser::ui
