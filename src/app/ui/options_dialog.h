// The options dialog "Options": pages "Hex Editor", "Analyser" and "Programmer" over
// app::TOptionsForm.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "app/options_form.h"
#include "hexedit/display_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace app::ui {

class TOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the port lists from the ports that open now; create it once, at start-up.
  explicit TOptionsDialog(QWidget* parent = nullptr);

  // Loads the display record, the hardware settings (hw::Ports()) and the capture size,
  // runs the dialog modally and on OK stores all three back. True on OK; on Cancel
  // nothing changes.
  bool Execute(hexedit::THexDisplaySettings& display, uint32_t& captureSize);

  app::TOptionsForm& Model() { return model_; }
  // Shows the model's state again.
  void Sync();

  // The font and colour choosers; the Qt dialogs unless replaced. They answer nothing
  // when the user cancels.
  std::function<std::optional<hexedit::TFontSetting>(const hexedit::TFontSetting&)> ChooseFont;
  std::function<std::optional<int32_t>(int32_t)> ChooseColor;

  // 0x00BBGGRR colours and fonts as the settings keep them, to and from Qt's.
  static QColor ToQColor(int32_t color);
  static int32_t FromQColor(const QColor& color);

 private:
  void FontClicked(app::TFontText which);
  void ColorClicked(app::TColorText which);
  QLineEdit* AddEdit(const char* name, framework::TControl& control,
                     void (app::TOptionsForm::*change)() = nullptr);

  app::TOptionsForm model_;
  QTabWidget* pages_ = nullptr;
  struct TEdit {
    QLineEdit* edit;
    framework::TControl* control;
  };
  std::vector<TEdit> edits_;
  QCheckBox* allChars_ = nullptr;
  QLabel* fontTexts_[3] = {};
  QLabel* colorTexts_[3] = {};
  QComboBox* lpt_ = nullptr;
  QComboBox* com_ = nullptr;
};

// The main window's Tools -> Options: the dialog made at start-up as a child of `parent`
// (made now when there is none yet), run on the three settings.
bool RunOptionsDialog(QWidget* parent, hexedit::THexDisplaySettings& display,
                      uint32_t& captureSize);

}  // namespace app::ui
