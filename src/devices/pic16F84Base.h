// PIC serial programming: the command engine that clocks a 6-bit command and its 16-bit
// data frame through the adapter, and the frame of the 14-bit-core flash parts, which maps
// the device's regions (program memory, ID locations, configuration word, data EEPROM,
// oscillator calibration) onto the page's buffer in the usual PIC hex image layout: device
// word w at buffer bytes 2w (low) and 2w+1 (high). The one-time-programmable frames derive
// from it (pic16cxxx, pic12cxxx).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/family_frame.h"
#include "hw/adapter_lines.h"

namespace framework {
struct TE2Info;
}

namespace devices {

// The PIC adapter's lines.
struct TPicWiring {
  static constexpr hw::TLine Vpp = hw::TLine::Out3;      // MCLR/Vpp; high = Vpp applied
  static constexpr hw::TLine Clock = hw::TLine::Out5;    // RB6
  static constexpr hw::TLine DataOut = hw::TLine::Out4;  // RB7, to the device
  static constexpr hw::TLine DataIn = hw::TLine::In2;    // RB7, from the device
  // Whole register values; every other Out line is left high.
  static constexpr uint8_t kProgramMode =
      hw::DataValue({{Vpp, true}, {DataOut, false}, {Clock, false}});
  static constexpr uint8_t kReset = hw::DataValue({{Vpp, false}, {DataOut, false}, {Clock, false}});
};

// (1 shl width) - 1 for an even width from 2 to 16, 0 otherwise.
uint16_t CoreMask(uint32_t width);

// One command of the serial programming interface (letters: C Load Configuration, L Load
// Data program memory, S Load Data data memory, R Read Data program memory, G Read Data
// data memory, I Increment Address, P Begin Programming, E and D Bulk Erase program and
// data memory, X End Programming, N the code-protection disable sequence; any other
// letter does nothing). Loads send `word`; reads replace it, masked by the core width.
// The interface has no acknowledge, so this always returns true.
bool PicCommand(char cmd, uint16_t& word, uint16_t deviceIndex);
// Vpp on the MCLR pin, then Vdd, then half a second for the supply to settle.
void PicPowerUp();
// A reset pulse on MCLR, then Vpp: the device's address counter is at its reset value.
void PicEnterProgramMode();
void PicLeaveProgramMode();

class TPIC16F84BaseFrame : public framework::TFamilyFrame {
 public:
  TPIC16F84BaseFrame();
  TPIC16F84BaseFrame(const TPIC16F84BaseFrame&) = delete;
  TPIC16F84BaseFrame& operator=(const TPIC16F84BaseFrame&) = delete;

  // ---- virtual operations, in slot order ----
  virtual bool ReadProgram();
  virtual bool ReadCalibration();
  virtual bool ReadConfig();
  virtual bool ReadID();
  virtual bool ReadEEPROM();
  virtual bool VerifyProgram();
  virtual bool VerifyEEPROM();
  virtual bool VerifyConfig();
  virtual bool VerifyID();
  virtual bool VerifyCalibration();
  virtual bool WriteProgram();
  virtual bool WriteCalibration();
  virtual bool WriteID();
  virtual bool WriteConfig();
  virtual bool WriteEEPROM();
  virtual bool BlankProgram();
  virtual bool BlankEEPROM();
  virtual bool BlankConfig();
  virtual bool BlankID();
  virtual bool BlankCalibration();
  virtual bool ReadDevice();
  virtual bool ProgramDevice();
  virtual bool VerifyDevice();
  virtual bool BlankCheckDevice();
  virtual bool DisableProtection();

  void SetDevice(uint16_t deviceIndex) override;
  std::vector<framework::TControlBinding> Controls() override;

  void ReadBtnClick() { ReadDevice(); }
  void ProgramBtnClick() { ProgramDevice(); }
  void VerifyBtnClick() { VerifyDevice(); }
  void BlankCheckBtnClick() { BlankCheckDevice(); }
  void DisableProtectionBtnClick() { DisableProtection(); }

  uint16_t DeviceIndex() const { return deviceIndex_; }
  uint32_t FirstAddress() const { return first_; }
  uint32_t LastAddress() const { return last_; }

  // Region predicates over buffer addresses (the tick alone, not whether enabled), and a
  // buffer word masked to the core width.
  bool IsProgramAddress(uint32_t a) const;
  bool IsIDAddress(uint32_t a) const;
  bool IsConfigAddress(uint32_t a) const;
  bool IsCalibrationAddress(uint32_t a) const;
  uint16_t GetWord(uint32_t a) const;

  // Controls, named as the window names them.
  framework::TControl ProgramCheck{"Program"}, IDCheck{"ID"}, ConfigCheck{"Config"};
  framework::TControl CalibrationCheck{"Calibration"}, EEPROMCheck{"EEPROM"};
  framework::TControl ReadBtn{"Read"}, ProgramBtn{"Program"}, VerifyBtn{"Verify"};
  framework::TControl BlankCheckBtn{"Blank Check"};
  framework::TControl DisableProtectionBtn{"Disable Protection"};
  framework::TControl EraseEEPROMBtn{"Erase EEPROM", false};

 protected:
  enum class TRegion { Program, ID, Config, EEPROM, Calibration };
  const framework::TE2Info& Row() const;
  uint16_t Mask() const;
  // The region's buffer range and whether its box lets it run.
  void RangeOf(TRegion r, uint32_t& first, uint32_t& last) const;
  bool Selected(TRegion r) const;
  void Position(TRegion r);
  bool ReadRegion(TRegion r);
  bool WriteRegion(TRegion r);
  // Verify against the buffer, or blank check against the blank value.
  bool CompareRegion(TRegion r, bool blank);
  // "L", "P", "X" n times, then "R": whether the word read equals `word`.
  bool ProgramOTPWord(uint16_t word, int n, uint16_t& read);
  // Pulse and verify for the word at buffer address a: single pulses until it reads back
  // (a new attempt while N <= limit), then factor x N pulses more after success at pulse
  // N. A word that never reads back goes to the message window and counts in `errors`.
  void ProgramOTP(uint32_t a, int limit, int factor, uint32_t& errors);
  // The not-blank question of the one-time-programmable parts: true to go on.
  static bool ContinueNotBlank();
  void Repaint();
  // Runs `steps` with the adapter powered; an exception counts as a failure.
  bool Powered(const std::function<bool()>& steps, bool repaint);

  uint16_t deviceIndex_ = 0;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
};

// Device-level power: PicPowerUp now, PowerOff at the end of the scope however it ends.
class TPicPower {
 public:
  TPicPower() { PicPowerUp(); }
  ~TPicPower();
  TPicPower(const TPicPower&) = delete;
  TPicPower& operator=(const TPicPower&) = delete;
};

}  // namespace devices
