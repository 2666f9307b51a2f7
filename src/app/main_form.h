// The main window's state without its widgets: the recent-file list, where an opened file
// goes, the power command's caption, and what the window reads at creation and writes at
// the end.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace app {

// Which document window opens a file.
enum class TFileRoute { HexEditor, Analyser, ScriptEditor };

// By the last three characters of the name in lower case: "ltf" (and "vcd") the
// analyser, "usc" the script editor, anything else the hex editor.
TFileRoute RouteOf(const std::string& fileName);

class TMainForm {
 public:
  static constexpr const char* kTitle = "Varnix2.2";
  static constexpr const char* kHelpFile = "Varnix22.hlp";
  static constexpr const char* kCaption = " Quorvane - Varnix v2.2";
  static constexpr const char* kBenchCaption = " [simulated bench]";
  static constexpr const char* kRecentSection = "Recent File List";
  static constexpr const char* kPositionValue = "MainWindow";
  static constexpr const char* kPowerOn = "Power ON";
  static constexpr const char* kPowerOff = "Power OFF";
  static constexpr size_t kRecentCount = 4;
  static constexpr const char* kOpenFilter =
      "All Files (*.*)|*.*|Binary File (*.bin)|*.bin|Analyser File (*.ltf)|*.ltf|"
      "Intel Hex Format (*.hex)|*.hex|"
      "Motorola S Format (*.s19;*.28;*.s37;*.mot)|*.s19;*.s28;*.s37;*.mot|"
      "Script File(*.usc)|*.usc|Value Change Dump (*.vcd)|*.vcd";

  // One of the four recent-file items at the end of the File menu.
  struct TRecentItem {
    std::string Caption;
    std::string Name;  // "RecentFile0" ..
    bool Visible = false;
  };

  explicit TMainForm(platform::TSettingsStore& store) : store_(store) {}

  // Window creation: the stored position, the recent list, the hardware settings, the
  // calibration reminder and the power caption. The store has been loaded by the caller.
  void FormCreate();
  // Program end: the position, the recent list and the hardware settings go to the store.
  void FormDestroy(const platform::TRect& bounds);

  // Newest first; duplicates allowed; at most four names.
  void AddRecentFile(const std::string& name);
  const std::vector<std::string>& Recent() const { return recent_; }
  const std::array<TRecentItem, kRecentCount>& RecentItems() const { return items_; }

  // The power command: switches the adapter power and names what the next use will do.
  void PowerActionExecute();
  const std::string& PowerCaption() const { return powerCaption_; }

  // The caption; on the simulated bench it says so.
  static std::string Caption(bool onBench);

  // The position read at creation; none keeps the design position.
  const std::optional<platform::TRect>& StoredBounds() const { return bounds_; }
  platform::TSettingsStore& Store() { return store_; }

 private:
  void ShowRecentItems();

  platform::TSettingsStore& store_;
  std::vector<std::string> recent_;
  std::array<TRecentItem, kRecentCount> items_{};
  std::optional<platform::TRect> bounds_;
  std::string powerCaption_ = kPowerOn;
};

}  // namespace app
