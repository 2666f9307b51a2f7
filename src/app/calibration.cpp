#include "app/calibration.h"

#include "platform/dialogs.h"

namespace app {

void TCalibratingForm::SetText(const std::string& text) {
  text_ = text;
  Changed();
}
void TCalibratingForm::Show() {
  visible_ = true;
  Changed();
}
void TCalibratingForm::Hide() {
  visible_ = false;
  Changed();
}

TCalibratingForm& CalibratingForm() {
  static TCalibratingForm form;
  return form;
}

bool CalibrateWithWindow(uint16_t port, uint32_t& delay, uint32_t& cycleTime,
                         std::chrono::milliseconds tickLimit, std::string* reason) {
  TCalibratingForm& form = CalibratingForm();
  form.Show();
  const bool ok = hw::CalibrateTiming(port, delay, cycleTime, tickLimit, reason);
  form.Hide();
  return ok;
}

void RunTimingTest(const std::string& delayText) {
  platform::Dialogs().MessageBox("Warning", kTimingTestText, platform::mbOK,
                                 platform::TMsgIcon::Exclamation);
  const uint32_t cycles = hw::TimingTestCycles(delayText);
  TCalibratingForm& form = CalibratingForm();
  const std::string remembered = form.Text();
  platform::Dialogs().Beep();
  form.SetText(TCalibratingForm::kTestingText);
  form.Show();
  hw::WaitCycles(cycles);
  platform::Dialogs().Beep();
  form.Hide();
  form.SetText(remembered);
}

}  // namespace app
