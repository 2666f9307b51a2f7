// One view for every device frame: it lays out the controls a frame publishes (labels,
// edits, buttons, check boxes, radio buttons) and shows their state, so a family needs no
// widget of its own.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "framework/family_frame.h"

namespace framework::ui {

class TFrameView : public QWidget {
  Q_OBJECT

 public:
  // Button clicks go through `runOperation`, which keeps one operation at a time and
  // shows the panel's state afterwards.
  TFrameView(framework::TFamilyFrame& frame,
             std::function<void(const std::function<void()>&)> runOperation,
             QWidget* parent = nullptr);

  framework::TFamilyFrame& Frame() const { return frame_; }
  // Shows the controls' state again.
  void Sync();

 private:
  struct TItem {
    framework::TControlBinding binding;
    QWidget* widget;
  };
  void EditChanged(TItem& item, const QString& text);

  framework::TFamilyFrame& frame_;
  std::function<void(const std::function<void()>&)> runOperation_;
  std::vector<TItem> items_;
};

}  // namespace framework::ui
