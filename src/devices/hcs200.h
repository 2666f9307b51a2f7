// Rolling-code encoders (HCS200 type): twelve 16-bit words composed from the
// manufacturer's code, serial number, seed and counter, clocked into the encoder on two
// adapter lines and read back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/catalogue.h"
#include "framework/family_frame.h"

namespace devices {

class Thcs200BaseFrame : public framework::TFamilyFrame {
 public:
  static constexpr int kWords = 12;
  static constexpr int kImageBytes = 2 * kWords;

  Thcs200BaseFrame();

  // Entry panel.
  framework::TControl Label1, MH, ML, Label2, SN, Label3, SV, Label4, Counter;
  framework::TControl Label5, KH, KL, Label6, DB;
  framework::TControl GroupBox1, VTS9, VTS6, GroupBox2, BS400, BS200;
  framework::TControl BitBtn2;

  void SetDevice(uint16_t deviceIndex) override;
  // No catalogue row selects the encoder frames: the window's and the command line's entry
  // to them. Brings the frame forward and makes the page's buffer the 24-byte image.
  void SelectEncoder();
  std::vector<framework::TControlBinding> Controls() override;

  int CalculateKey();
  void MHChange();
  void MHExit();
  void MLExit();
  void SNExit();
  void SVExit();
  void CounterExit();
  // Programs the buffer's twelve words and reads them back; false when the buffer is too
  // short or the read-back differed. ReadBackErrors() counts the differing words.
  bool BitBtn2Click();
  int ReadBackErrors() const { return errors_; }

  const std::array<uint16_t, kWords>& Words() const { return words_; }
  // The name the status window and result lines give the device.
  virtual const char* DeviceName() const { return "HCS200"; }

 protected:
  void ExitCheck(const framework::TControl& field, size_t tooLong, const char* message);
  void Radio(framework::TControl& on, framework::TControl& off);

  std::array<uint16_t, kWords> words_{};
  uint16_t counter_ = 0;
  uint32_t serial_ = 0, seed_ = 0;
  uint16_t deviceIndex_ = 0;
  int errors_ = 0;
};

class THCS200Frame : public Thcs200BaseFrame {};

// Only the Program button: the twelve words go out as the buffer holds them.
class THCSXXXFrame : public Thcs200BaseFrame {
 public:
  void CreateWnd() override;
  const char* DeviceName() const override { return "HCS encoder"; }
};

std::unique_ptr<framework::TFamilyFrame> CreateHCS200Frame();
std::unique_ptr<framework::TFamilyFrame> CreateHCSXXXFrame();

}  // namespace devices
