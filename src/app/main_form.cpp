#include "app/main_form.h"

#include <algorithm>
#include <cctype>

#include "app/startup.h"
#include "hw/hardware_settings.h"
#include "hw/ports.h"

namespace app {

TFileRoute RouteOf(const std::string& fileName) {
  std::string key = fileName.size() >= 3 ? fileName.substr(fileName.size() - 3) : fileName;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (key == "ltf") return TFileRoute::Analyser;
  if (key == "vcd") return TFileRoute::Analyser;  // a trace from other tools
  if (key == "usc") return TFileRoute::ScriptEditor;
  return TFileRoute::HexEditor;
}

void TMainForm::FormCreate() {
  bounds_ = store_.ReadRect(kPositionValue);
  recent_.clear();
  for (size_t i = 0; i < kRecentCount; ++i) {
    items_[i] = {};
    items_[i].Name = "RecentFile" + std::to_string(i);
    const std::string name = store_.ReadString(kRecentSection, "File" + std::to_string(i), "");
    items_[i].Caption = name;
    if (!name.empty()) {
      recent_.push_back(name);
      items_[i].Visible = true;
    }
  }
  hw::LoadHardwareSettings(store_);
  CalibrationReminder();
  powerCaption_ = hw::IsPowerOn() ? kPowerOff : kPowerOn;
}

void TMainForm::FormDestroy(const platform::TRect& bounds) {
  store_.WriteRect(kPositionValue, bounds);
  // Only as many values as the list has; a value left from a longer list would come back.
  for (size_t i = 0; i < kRecentCount; ++i) {
    const std::string value = "File" + std::to_string(i);
    if (i < recent_.size())
      store_.WriteString(kRecentSection, value, recent_[i]);
    else
      store_.DeleteValue(kRecentSection, value);
  }
  hw::SaveHardwareSettings(store_);
}

void TMainForm::AddRecentFile(const std::string& name) {
  recent_.insert(recent_.begin(), name);
  if (recent_.size() > kRecentCount) recent_.pop_back();
  ShowRecentItems();
}

void TMainForm::ShowRecentItems() {
  for (size_t i = 0; i < recent_.size(); ++i) {
    items_[i].Caption = recent_[i];
    items_[i].Visible = true;
  }
}

void TMainForm::PowerActionExecute() {
  if (hw::IsPowerOn()) {
    powerCaption_ = kPowerOn;
    hw::PowerOff();
  } else {
    powerCaption_ = kPowerOff;
    hw::PowerOn();
  }
}

std::string TMainForm::Caption(bool onBench) {
  return onBench ? std::string(kCaption) + kBenchCaption : std::string(kCaption);
}

}  // namespace app
