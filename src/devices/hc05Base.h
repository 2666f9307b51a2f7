// 68HC05B (and 68HC11E) microcontrollers through their serial bootstrap loader: the PC
// resets the target with RTS, downloads a small talker program into its RAM and then
// exchanges address and data bytes with it over the COM port's UART.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/catalogue.h"
#include "framework/family_frame.h"

namespace devices {

// The talker programs, sent unchanged. 68HC05: the first byte is the table's length (the
// loader's byte count, counting itself); the code runs from RAM address 0x51. 68HC11: the
// first byte is the loader's baud synchronisation byte 0xFF; the code runs from RAM 0.
extern const std::array<uint8_t, 57> Hc05ReadTalker;
extern const std::array<uint8_t, 128> Hc05ProgramTalker;
extern const std::array<uint8_t, 75> Hc11ReadTalker;
extern const std::array<uint8_t, 139> Hc11ProgramTalker;

class THC05BaseFrame : public framework::TFamilyFrame {
 public:
  // The waits for the UART's transmit holding register are bounded by as many status
  // polls as a read's time-out (1,048,575): a UART that never drains fails the exchange
  // instead of holding the program.
  static constexpr uint32_t kTransmitPollLimit = 1048575;

  THC05BaseFrame();

  framework::TControl Label1{"Start"}, StartEdit, Label2{"End"}, EndEdit;
  framework::TControl EEPROMRadio{"EEPROM"}, AllMemRadio{"All Memory"};
  framework::TControl ReadBtn{"Read"}, ProgramBtn{"Program"}, VerifyBtn{"Verify"};
  framework::TControl BlankCheckBtn{"Blank Check"}, ConnectBit{"Test Connection"};

  void SetDevice(uint16_t deviceIndex) override;
  std::vector<framework::TControlBinding> Controls() override;

  void UpdateRange();
  void StartEditChange();
  void EndEditChange();
  void EEPROMRadioClick();
  void AllMemRadioClick();

  virtual bool TalkerReadByte(uint16_t address, uint8_t& data);
  virtual bool TalkerWriteByte(uint16_t address, uint8_t& data);
  virtual bool LoadReadTalker();
  virtual bool LoadProgramTalker();
  virtual bool TestConnection();
  virtual bool BlankCheckDevice();
  virtual bool ProgramDevice();
  virtual bool ReadDevice();
  virtual bool VerifyDevice();

  void ConnectBitClick() { TestConnection(); }
  void BlankCheckBtnClick() { BlankCheckDevice(); }
  void ProgramBtnClick() { ProgramDevice(); }
  void ReadBtnClick() { ReadDevice(); }
  void VerifyBtnClick() { VerifyDevice(); }

  uint16_t DeviceIndex() const { return deviceIndex_; }
  uint32_t BaseAddress() const { return base_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }

 protected:
  // The UART at register level.
  bool WaitTransmitEmpty();
  bool ReceiveByte(uint8_t& data);  // up to 1,048,575 polls of the data-ready flag
  void ResetTarget();               // RTS low, then released, 100 ms each
  // Opens COM at `baud`; false (after the port layer's warning) when it does not open.
  bool OpenCom(uint32_t baud);
  // Reads or compares the range through the read talker; `mode` is the status mode.
  bool ReadLoop(uint8_t mode);
  uint32_t RangeSize() const;

  uint32_t base_ = 0;
  int32_t first_ = 0, last_ = 0;
  uint16_t deviceIndex_ = 0;
};

class TM68HC05BFrame : public THC05BaseFrame {};

// The 68HC11E parts: the same procedure with the 68HC11 loaders (1200 baud, every talker
// byte echoed, then 0xAA at 9600 baud from the talker).
class TM68HC11EFrame : public THC05BaseFrame {
 public:
  bool LoadReadTalker() override;
  bool LoadProgramTalker() override;

 private:
  bool Load(std::span<const uint8_t> talker);
};

std::unique_ptr<framework::TFamilyFrame> CreateM68HC05BFrame();
std::unique_ptr<framework::TFamilyFrame> CreateM68HC11EFrame();

}  // namespace devices
