#include "devices/pic16F84Base.h"

#include <functional>

#include "base/format.h"
#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/guards.h"
#include "hw/ports.h"
#include "hw/timing.h"
#include "platform/app_hooks.h"
#include "platform/dialogs.h"

namespace devices {

using framework::e2StatusForm;
using framework::MessageForm;
using framework::UserBreak;
using W = TPicWiring;

namespace {

unsigned g_picFrameCount = 0;

// The clocked lines of one command: a private register copy that starts in program mode
// at every call and is written whole at every change.
class TPicBus {
 public:
  explicit TPicBus(const framework::TE2Info& row)
      : t1_(static_cast<int32_t>(row.ClockTime)),
        t2_(static_cast<int32_t>(row.WriteTime)),
        mask_(row.AddrBits == 12   ? 0x0FFF
              : row.AddrBits == 14 ? 0x3FFF
                                   : 0xFFFF),
        lines_(W::kProgramMode) {}

  void SendBit(bool bit) {
    lines_.Set(W::DataOut, bit);
    lines_.Hi(W::Clock);
    t1_();
    lines_.Lo(W::Clock);
    t1_();
    t1_();
  }
  bool ReceiveBit() {
    lines_.Hi(W::Clock);
    t1_();
    const bool bit = lines_.In(W::DataIn);
    lines_.Lo(W::Clock);
    t1_();
    return bit;
  }
  void Send(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) SendBit((value >> i) & 1);
  }
  // A command alone, followed by the wait it needs.
  void Command(uint8_t code, bool programming = false) {
    Send(code, 6);
    programming ? t2_() : t1_();
  }
  void Load(uint8_t code, uint16_t word) {
    Send(code, 6);
    t1_();
    Send(static_cast<uint32_t>(word) << 1, 16);  // start bit 0, then word bits 0..14
    t1_();
  }
  uint16_t Read(uint8_t code) {
    Send(code, 6);
    lines_.Hi(W::DataOut);  // released: the device drives the line
    t1_();
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) v |= static_cast<uint32_t>(ReceiveBit()) << i;
    t1_();
    return static_cast<uint16_t>((v >> 1) & mask_);
  }

 private:
  hw::TWaitCycles t1_, t2_;
  uint16_t mask_;
  hw::TLineDriver<hw::TCopy::Private> lines_;
};

constexpr uint8_t kLoadConfig = 0x00, kLoadProgram = 0x02, kLoadData = 0x03, kReadProgram = 0x04,
                  kReadData = 0x05, kIncrement = 0x06, kBeginProgramming = 0x08,
                  kEraseProgram = 0x09, kEraseData = 0x0B, kEndProgramming = 0x0E;

void Write(uint8_t value) {
  hw::TLineDriver<hw::TCopy::Private> lines;
  lines.Write(value);
}

void Progress(uint32_t address) {
  e2StatusForm().ShowProgress(address);
  platform::ProcessMessages();
}

}  // namespace

uint16_t CoreMask(uint32_t width) {
  if (width < 2 || width > 16 || (width & 1)) return 0;
  return static_cast<uint16_t>((1u << width) - 1);
}

bool PicCommand(char cmd, uint16_t& word, uint16_t deviceIndex) {
  TPicBus bus(framework::DeviceInfo(deviceIndex));
  hw::TPriorityGuard realtime;
  switch (cmd) {
    case 'C':
      bus.Load(kLoadConfig, word);
      break;
    case 'L':
      bus.Load(kLoadProgram, word);
      break;
    case 'S':
      bus.Load(kLoadData, word);
      break;
    case 'R':
      word = bus.Read(kReadProgram);
      break;
    case 'G':
      word = bus.Read(kReadData);
      break;
    case 'I':
      bus.Command(kIncrement);
      break;
    case 'P':
      bus.Command(kBeginProgramming, true);
      break;
    case 'E':
      bus.Command(kEraseProgram);
      break;
    case 'D':
      bus.Command(kEraseData);
      break;
    case 'X':
      bus.Command(kEndProgramming, true);
      break;
    case 'N':
      bus.Load(kLoadConfig, word);
      for (int i = 0; i < 7; ++i) bus.Command(kIncrement);  // to the configuration word
      bus.Command(0x01);
      bus.Command(0x07);
      bus.Command(kBeginProgramming, true);
      bus.Command(0x01);
      bus.Command(0x07);
      break;
    default:
      break;
  }
  return true;
}

void PicPowerUp() {
  Write(W::kProgramMode);
  hw::Wait(10);
  {
    hw::TPriorityGuard realtime;
    const auto control = static_cast<uint16_t>(hw::Ports().LptBase + 2);
    hw::Io().Out(control, hw::WithLine(hw::Io().In(control), hw::TLine::Power, true));
    Write(W::kProgramMode);
  }
  hw::Wait(500000);
  hw::Wait(10);
}

void PicEnterProgramMode() {
  Write(W::kReset);
  hw::Wait(10);
  Write(W::kProgramMode);
  hw::Wait(10);
}

void PicLeaveProgramMode() { Write(W::kReset); }

TPicPower::~TPicPower() { hw::PowerOff(); }

// ---- the frame -----------------------------------------------------------------------

TPIC16F84BaseFrame::TPIC16F84BaseFrame() {
  name_ = base::Format("PicBaseFrame_%u", g_picFrameCount++);
  for (framework::TControl* c :
       {&ProgramCheck, &IDCheck, &ConfigCheck, &CalibrationCheck, &EEPROMCheck})
    c->Checked = true;
}

const framework::TE2Info& TPIC16F84BaseFrame::Row() const {
  return framework::DeviceInfo(deviceIndex_);
}

uint16_t TPIC16F84BaseFrame::Mask() const { return CoreMask(Row().AddrBits); }

std::vector<framework::TControlBinding> TPIC16F84BaseFrame::Controls() {
  using K = framework::TControlKind;
  return {
      {"ProgramCheck", K::CheckBox, &ProgramCheck, {}},
      {"IDCheck", K::CheckBox, &IDCheck, {}},
      {"ConfigCheck", K::CheckBox, &ConfigCheck, {}},
      {"CalibrationCheck", K::CheckBox, &CalibrationCheck, {}},
      {"EEPROMCheck", K::CheckBox, &EEPROMCheck, {}},
      {"ReadBtn", K::Button, &ReadBtn, [this] { ReadBtnClick(); }},
      {"ProgramBtn", K::Button, &ProgramBtn, [this] { ProgramBtnClick(); }},
      {"VerifyBtn", K::Button, &VerifyBtn, [this] { VerifyBtnClick(); }},
      {"BlankCheckBtn", K::Button, &BlankCheckBtn, [this] { BlankCheckBtnClick(); }},
      {"DisableProtectionBtn", K::Button, &DisableProtectionBtn,
       [this] { DisableProtectionBtnClick(); }},
      {"EraseEEPROMBtn", K::Button, &EraseEEPROMBtn, {}},
  };
}

void TPIC16F84BaseFrame::SetDevice(uint16_t deviceIndex) {
  deviceIndex_ = deviceIndex;
  BringToFront();
  const framework::TE2Info& row = Row();
  DisableProtectionBtn.Visible = (row.Flags & framework::kFlagErasable) != 0;
  EEPROMCheck.Enabled = false;
  EEPROMCheck.Caption = "EEPROM";
  if (row.Flags & framework::kFlagDataEeprom) {
    EEPROMCheck.Enabled = true;
    EEPROMCheck.Caption =
        base::Format("EEPROM %xh - %xh", row.DataStart, row.DataStart + row.Size - 1);
  }
  CalibrationCheck.Enabled = false;
  CalibrationCheck.Caption = "Calibration";
  if (row.Flags & framework::kFlagCalibWord) {
    CalibrationCheck.Caption = base::Format("Calibration %xh", row.CalibAddr);
    CalibrationCheck.Enabled = true;
  }
  ProgramCheck.Caption =
      base::Format("Program %xh - %xh", row.ProgStart, row.ProgStart + row.ProgSize - 1);
  ConfigCheck.Caption = base::Format("Config %xh", row.ConfigAddr);
  IDCheck.Caption = base::Format("ID %xh - %xh", row.IdStart, row.IdStart + row.IdSize - 1);
  first_ = 0;
  last_ = row.ImageSize - 1;
  if (buffer_) {
    buffer_->SetDataSize(static_cast<int64_t>(row.ImageSize) - 1);
    buffer_->Refresh();
    buffer_->SetModified(true);
  }
}

bool TPIC16F84BaseFrame::IsProgramAddress(uint32_t a) const {
  return ProgramCheck.Checked && a >= Row().ProgStart && a < Row().ProgStart + Row().ProgSize;
}
bool TPIC16F84BaseFrame::IsIDAddress(uint32_t a) const {
  return IDCheck.Checked && a >= Row().IdStart && a < Row().IdStart + Row().IdSize;
}
bool TPIC16F84BaseFrame::IsConfigAddress(uint32_t a) const {
  return ConfigCheck.Checked && a == Row().ConfigAddr;
}
bool TPIC16F84BaseFrame::IsCalibrationAddress(uint32_t a) const {
  return CalibrationCheck.Checked && a == Row().CalibAddr;
}

uint16_t TPIC16F84BaseFrame::GetWord(uint32_t a) const {
  if (!buffer_) return 0;
  return static_cast<uint16_t>((buffer_->GetByte(a) + 256 * buffer_->GetByte(a + 1ll)) & Mask());
}

void TPIC16F84BaseFrame::RangeOf(TRegion r, uint32_t& first, uint32_t& last) const {
  const framework::TE2Info& row = Row();
  switch (r) {
    case TRegion::Program:
      first = row.ProgStart;
      last = row.ProgStart + row.ProgSize - 1;
      break;
    case TRegion::ID:
      first = row.IdStart;
      last = row.IdStart + row.IdSize - 1;
      break;
    case TRegion::Config:
      first = last = row.ConfigAddr;
      break;
    case TRegion::EEPROM:
      first = row.DataStart;
      last = row.DataStart + row.Size - 1;
      break;
    case TRegion::Calibration:
      first = last = row.CalibAddr;
      break;
  }
}

bool TPIC16F84BaseFrame::Selected(TRegion r) const {
  switch (r) {
    case TRegion::Program:
      return ProgramCheck.Checked;
    case TRegion::ID:
      return IDCheck.Checked;
    case TRegion::Config:
      return ConfigCheck.Checked;
    case TRegion::EEPROM:
      return EEPROMCheck.Checked && EEPROMCheck.Enabled;
    case TRegion::Calibration:
      return CalibrationCheck.Checked && CalibrationCheck.Enabled;
  }
  return false;
}

void TPIC16F84BaseFrame::Position(TRegion r) {
  // Load Configuration only moves the counter here; its data word plays no part.
  uint16_t word = Mask();
  if (r == TRegion::ID || r == TRegion::Config) PicCommand('C', word, deviceIndex_);
  if (r == TRegion::Config)
    for (int i = 0; i < 7; ++i) PicCommand('I', word, deviceIndex_);
}

bool TPIC16F84BaseFrame::ReadRegion(TRegion r) {
  if (!Selected(r)) return true;
  const bool multi = r == TRegion::Program || r == TRegion::ID || r == TRegion::EEPROM;
  const bool eeprom = r == TRegion::EEPROM;
  uint32_t first = 0, last = 0;
  RangeOf(r, first, last);
  if (multi) UserBreak = false;
  PicEnterProgramMode();
  e2StatusForm().BeginStatus(framework::smRead, deviceIndex_, static_cast<int32_t>(first),
                             static_cast<int32_t>(last));
  Position(r);
  bool ok = true;
  uint32_t a = first;
  do {
    uint16_t word = 0;
    ok = PicCommand(eeprom ? 'G' : 'R', word, deviceIndex_);
    if (buffer_) {
      buffer_->SetByte(a, static_cast<uint8_t>(word));
      buffer_->SetByte(a + 1ll, eeprom ? 0 : static_cast<uint8_t>(word >> 8));
    }
    if (multi) PicCommand('I', word, deviceIndex_);
    a += 2;
    Progress(a);
  } while (ok && a <= last && !UserBreak);
  e2StatusForm().EndStatus(ok, UserBreak, 0);
  PicLeaveProgramMode();
  return multi ? ok && !UserBreak : ok;
}

bool TPIC16F84BaseFrame::WriteRegion(TRegion r) {
  if (!Selected(r)) return true;
  const bool multi = r == TRegion::Program || r == TRegion::ID || r == TRegion::EEPROM;
  const bool eeprom = r == TRegion::EEPROM;
  uint32_t first = 0, last = 0;
  RangeOf(r, first, last);
  if (multi) UserBreak = false;
  bool ok = true;
  PicEnterProgramMode();
  e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, static_cast<int32_t>(first),
                             static_cast<int32_t>(last));
  Position(r);
  uint32_t a = first;
  do {
    uint16_t word = 0;
    if (buffer_)
      word = eeprom ? buffer_->GetByte(a)
                    : static_cast<uint16_t>(buffer_->GetByte(a) + 256 * buffer_->GetByte(a + 1ll));
    a += 2;
    const uint16_t expected = eeprom ? word : static_cast<uint16_t>(word & Mask());
    PicCommand(eeprom ? 'S' : 'L', word, deviceIndex_);
    PicCommand('P', word, deviceIndex_);
    uint16_t read = 0;
    PicCommand(eeprom ? 'G' : 'R', read, deviceIndex_);
    if (eeprom) read &= 0xFF;
    if (read != expected) ok = false;
    if (multi) PicCommand('I', word, deviceIndex_);
    Progress(a);
  } while (ok && a <= last && !UserBreak);
  e2StatusForm().EndStatus(ok, UserBreak, 0);
  PicLeaveProgramMode();
  // A stop ends program memory and EEPROM with the region's own result, so the device
  // operation goes on with the next region.
  return r == TRegion::ID ? ok && !UserBreak : ok;
}

bool TPIC16F84BaseFrame::CompareRegion(TRegion r, bool blank) {
  // A blank check covers program, ID and configuration whatever their boxes say, and
  // EEPROM and calibration whenever the part has them.
  if (blank) {
    if (r == TRegion::EEPROM && !EEPROMCheck.Enabled) return true;
    if (r == TRegion::Calibration && !CalibrationCheck.Enabled) return true;
  } else if (!Selected(r)) {
    return true;
  }
  const bool multi = r == TRegion::Program || r == TRegion::ID || r == TRegion::EEPROM;
  const bool eeprom = r == TRegion::EEPROM;
  uint32_t first = 0, last = 0;
  RangeOf(r, first, last);
  uint32_t errors = 0;
  if (multi) UserBreak = false;
  PicEnterProgramMode();
  e2StatusForm().BeginStatus(blank ? framework::smBlankCheck : framework::smVerify, deviceIndex_,
                             static_cast<int32_t>(first), static_cast<int32_t>(last));
  Position(r);
  uint32_t a = first;
  do {
    uint16_t read = 0;
    PicCommand(eeprom ? 'G' : 'R', read, deviceIndex_);
    if (eeprom) read &= 0xFF;
    uint16_t expected = eeprom ? 0xFF : Mask();
    if (!blank) expected = eeprom ? (buffer_ ? buffer_->GetByte(a) : 0) : GetWord(a);
    if (read != expected) {
      if (!blank) MessageForm().AddVerifyError(a, expected, read);
      ++errors;
    }
    if (multi) PicCommand('I', read, deviceIndex_);
    a += 2;
    Progress(a);
  } while (a <= last && !UserBreak);
  e2StatusForm().EndStatus(true, UserBreak, errors);
  PicLeaveProgramMode();
  return multi ? errors == 0 && !UserBreak : errors == 0;
}

bool TPIC16F84BaseFrame::ReadProgram() { return ReadRegion(TRegion::Program); }
bool TPIC16F84BaseFrame::ReadCalibration() { return ReadRegion(TRegion::Calibration); }
bool TPIC16F84BaseFrame::ReadConfig() { return ReadRegion(TRegion::Config); }
bool TPIC16F84BaseFrame::ReadID() { return ReadRegion(TRegion::ID); }
bool TPIC16F84BaseFrame::ReadEEPROM() { return ReadRegion(TRegion::EEPROM); }
bool TPIC16F84BaseFrame::VerifyProgram() { return CompareRegion(TRegion::Program, false); }
bool TPIC16F84BaseFrame::VerifyEEPROM() { return CompareRegion(TRegion::EEPROM, false); }
bool TPIC16F84BaseFrame::VerifyConfig() { return CompareRegion(TRegion::Config, false); }
bool TPIC16F84BaseFrame::VerifyID() { return CompareRegion(TRegion::ID, false); }
bool TPIC16F84BaseFrame::VerifyCalibration() { return CompareRegion(TRegion::Calibration, false); }
bool TPIC16F84BaseFrame::WriteProgram() { return WriteRegion(TRegion::Program); }
bool TPIC16F84BaseFrame::WriteCalibration() { return WriteRegion(TRegion::Calibration); }
bool TPIC16F84BaseFrame::WriteID() { return WriteRegion(TRegion::ID); }
bool TPIC16F84BaseFrame::WriteConfig() { return WriteRegion(TRegion::Config); }
bool TPIC16F84BaseFrame::WriteEEPROM() { return WriteRegion(TRegion::EEPROM); }
bool TPIC16F84BaseFrame::BlankProgram() { return CompareRegion(TRegion::Program, true); }
bool TPIC16F84BaseFrame::BlankEEPROM() { return CompareRegion(TRegion::EEPROM, true); }
bool TPIC16F84BaseFrame::BlankConfig() { return CompareRegion(TRegion::Config, true); }
bool TPIC16F84BaseFrame::BlankID() { return CompareRegion(TRegion::ID, true); }
bool TPIC16F84BaseFrame::BlankCalibration() { return CompareRegion(TRegion::Calibration, true); }

void TPIC16F84BaseFrame::Repaint() {
  if (buffer_) buffer_->Refresh();
}

bool TPIC16F84BaseFrame::Powered(const std::function<bool()>& steps, bool repaint) {
  TPicPower power;
  bool ok = false;
  try {
    ok = steps();
  } catch (...) {
    ok = false;  // an operation reports failure, never an exception
  }
  if (repaint) Repaint();
  return ok;
}

bool TPIC16F84BaseFrame::ReadDevice() {
  return Powered(
      [this] {
        return ReadProgram() && ReadEEPROM() && ReadID() && ReadCalibration() && ReadConfig();
      },
      true);
}

bool TPIC16F84BaseFrame::ProgramDevice() {
  return Powered(
      [this] {
        return WriteProgram() && WriteEEPROM() && WriteConfig() && WriteID() && WriteCalibration();
      },
      true);
}

bool TPIC16F84BaseFrame::VerifyDevice() {
  return Powered(
      [this] {
        return VerifyProgram() && VerifyEEPROM() && VerifyConfig() && VerifyID() &&
               VerifyCalibration();
      },
      false);
}

bool TPIC16F84BaseFrame::BlankCheckDevice() {
  TPicPower power;
  // Every region runs, whatever the earlier ones found.
  const bool program = BlankProgram();
  const bool id = BlankID();
  const bool eeprom = BlankEEPROM();
  const bool config = BlankConfig();
  const bool calibration = BlankCalibration();
  return program && id && eeprom && config && calibration;
}

bool TPIC16F84BaseFrame::DisableProtection() {
  const auto answer = platform::Dialogs().MessageBox(
      "Warning", "All data within the program memory and the data memory will be erased!",
      platform::mbOK | platform::mbCancel, platform::TMsgIcon::Exclamation);
  if (answer == platform::TModalResult::Ok) {
    TPicPower power;
    uint16_t word = 0xFFFF;
    PicCommand('N', word, deviceIndex_);
  }
  return true;
}

bool TPIC16F84BaseFrame::ProgramOTPWord(uint16_t word, int n, uint16_t& read) {
  for (int i = 0; i < n; ++i) {
    uint16_t w = word;
    PicCommand('L', w, deviceIndex_);
    PicCommand('P', w, deviceIndex_);
    PicCommand('X', w, deviceIndex_);
  }
  read = 0;
  PicCommand('R', read, deviceIndex_);
  return read == word;
}

void TPIC16F84BaseFrame::ProgramOTP(uint32_t a, int limit, int factor, uint32_t& errors) {
  const uint16_t word = GetWord(a);
  int n = 0;
  uint16_t read = 0;
  bool ok = false;
  do {
    ++n;
    ok = ProgramOTPWord(word, 1, read);
  } while (!ok && n <= limit);
  if (ok) {
    uint16_t again = 0;
    ProgramOTPWord(word, factor * n, again);  // over-programming; its read-back is not used
  } else {
    MessageForm().AddVerifyError(a, word, read);
    ++errors;
  }
}

bool TPIC16F84BaseFrame::ContinueNotBlank() {
  return platform::Dialogs().MessageBox("Warning", "Device is not blank!\rDo you want to continue?",
                                        platform::mbYes | platform::mbNo,
                                        platform::TMsgIcon::Exclamation) ==
         platform::TModalResult::Yes;
}

}  // namespace devices
