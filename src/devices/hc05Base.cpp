#include "devices/hc05Base.h"

#include <atomic>

#include "base/convert.h"
#include "base/format.h"
#include "framework/com_port.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/adapter_lines.h"
#include "hw/guards.h"
#include "hw/ports.h"
#include "platform/app_hooks.h"
#include "platform/dialogs.h"

namespace devices {

const std::array<uint8_t, 57> Hc05ReadTalker{{
    0x39, 0xA6, 0x00, 0xB7, 0x0E, 0xA6, 0x0C, 0xB7, 0x0F, 0xA6, 0xC0, 0xB7, 0x0D, 0xAE, 0x01,
    0x0B, 0x10, 0xFD, 0xB6, 0x10, 0xB7, 0x10, 0xB6, 0x11, 0xE7, 0x7E, 0xAE, 0x02, 0x9D, 0x0B,
    0x10, 0xFD, 0xB6, 0x10, 0xB7, 0x10, 0xB6, 0x11, 0xE7, 0x7E, 0xAE, 0x00, 0x9D, 0x0F, 0x10,
    0xFD, 0xD6, 0xFF, 0xFF, 0xB7, 0x11, 0xB6, 0x10, 0xB7, 0x10, 0x20, 0xD4,
}};

const std::array<uint8_t, 128> Hc05ProgramTalker{{
    0x80, 0xA6, 0x00, 0xB7, 0x0E, 0xA6, 0x0C, 0xB7, 0x0F, 0xA6, 0xC0, 0xB7, 0x0D, 0xAE, 0x01, 0x0B,
    0x10, 0xFD, 0xB6, 0x10, 0xB7, 0x10, 0xB6, 0x11, 0xE7, 0x97, 0xE7, 0xA6, 0xE7, 0xB2, 0xAE, 0x02,
    0x9D, 0x9D, 0x9D, 0x0B, 0x10, 0xFD, 0xB6, 0x10, 0xB7, 0x10, 0xB6, 0x11, 0xE7, 0x97, 0xE7, 0xA6,
    0xE7, 0xB2, 0xAE, 0x01, 0x9D, 0x9D, 0x9D, 0x0B, 0x10, 0xFD, 0xB6, 0x10, 0xB7, 0x10, 0xB6, 0x11,
    0xE7, 0xA4, 0xA6, 0x06, 0xB7, 0x07, 0x9D, 0xC7, 0xFF, 0xFF, 0x10, 0x07, 0xAD, 0x1F, 0x13, 0x07,
    0xA6, 0x02, 0xB7, 0x07, 0xA6, 0x00, 0xC7, 0xFF, 0xFF, 0x10, 0x07, 0xAD, 0x10, 0x13, 0x07, 0x0F,
    0x10, 0xFD, 0xC6, 0xFF, 0xFF, 0xB7, 0x11, 0xB6, 0x10, 0xB7, 0x10, 0x20, 0xA0, 0xA6, 0xE8, 0xB7,
    0xCE, 0xB7, 0xCF, 0x9D, 0x9D, 0x3C, 0xCE, 0x26, 0xFC, 0x3C, 0xCF, 0x26, 0xF8, 0x81, 0x00, 0x00,
}};

const std::array<uint8_t, 75> Hc11ReadTalker{{
    0xFF, 0x86, 0x30, 0xB7, 0x10, 0x2B, 0x86, 0x00, 0xB7, 0x10, 0x2C, 0x86, 0x0C, 0xB7, 0x10,
    0x2D, 0xCE, 0x00, 0x00, 0x09, 0x26, 0xFD, 0xF6, 0x10, 0x2E, 0xC5, 0x80, 0x27, 0xF9, 0x86,
    0xAA, 0xB7, 0x10, 0x2F, 0xF6, 0x10, 0x2E, 0xC5, 0x20, 0x27, 0xF9, 0xB6, 0x10, 0x2F, 0x97,
    0x3A, 0xF6, 0x10, 0x2E, 0xC5, 0x20, 0x27, 0xF9, 0xB6, 0x10, 0x2F, 0x97, 0x3B, 0xCE, 0xFF,
    0xFF, 0xF6, 0x10, 0x2E, 0xC5, 0x80, 0x27, 0xF9, 0xA6, 0x00, 0xB7, 0x10, 0x2F, 0x20, 0xD7,
}};

const std::array<uint8_t, 139> Hc11ProgramTalker{{
    0xFF, 0xCE, 0x10, 0x00, 0x6F, 0x35, 0x86, 0x30, 0xB7, 0x10, 0x2B, 0x86, 0x00, 0xB7, 0x10, 0x2C,
    0x86, 0x0C, 0xB7, 0x10, 0x2D, 0xCE, 0x00, 0x00, 0x09, 0x26, 0xFD, 0xF6, 0x10, 0x2E, 0xC5, 0x80,
    0x27, 0xF9, 0x86, 0xAA, 0xB7, 0x10, 0x2F, 0xF6, 0x10, 0x2E, 0xC5, 0x20, 0x27, 0xF9, 0xB6, 0x10,
    0x2F, 0x97, 0x49, 0xF6, 0x10, 0x2E, 0xC5, 0x20, 0x27, 0xF9, 0xB6, 0x10, 0x2F, 0x97, 0x4A, 0xF6,
    0x10, 0x2E, 0xC5, 0x20, 0x27, 0xF9, 0xB6, 0x10, 0x2F, 0xCE, 0xFF, 0xFF, 0xC6, 0x16, 0xF7, 0x10,
    0x3B, 0xE7, 0x00, 0x5C, 0xF7, 0x10, 0x3B, 0x9D, 0x79, 0x7F, 0x10, 0x3B, 0xC6, 0x02, 0xF7, 0x10,
    0x3B, 0xA7, 0x00, 0x5C, 0xF7, 0x10, 0x3B, 0x9D, 0x79, 0x7F, 0x10, 0x3B, 0xF6, 0x10, 0x2E, 0xC5,
    0x80, 0x27, 0xF9, 0xA6, 0x00, 0xB7, 0x10, 0x2F, 0x20, 0xAD, 0xC6, 0xE8, 0xD7, 0x8A, 0xD7, 0x8B,
    0x7C, 0x00, 0x8A, 0x26, 0xFB, 0x7C, 0x00, 0x8B, 0x26, 0xF6, 0x39,
}};

namespace {

using framework::DeviceInfo;
using framework::TControl;

// MCR values: DTR high with RTS low holds the target in reset; with RTS high it runs.
constexpr uint8_t kMcrReset = 0x03, kMcrRun = 0x01;
constexpr uint8_t kLsrDataReady = 0x01, kLsrTransmitEmpty = 0x20;

std::atomic<unsigned> g_instances{0};

uint8_t Lsr() { return hw::Io().In(hw::Ports().ComLSR); }

}  // namespace

THC05BaseFrame::THC05BaseFrame() {
  name_ = base::Format("HC05BaseFrame_%u", g_instances.fetch_add(1));
  EEPROMRadio.Checked = true;
}

std::vector<framework::TControlBinding> THC05BaseFrame::Controls() {
  using K = framework::TControlKind;
  return {
      {"Label1", K::Label, &Label1, {}},
      {"StartEdit", K::Edit, &StartEdit, [this] { StartEditChange(); }},
      {"Label2", K::Label, &Label2, {}},
      {"EndEdit", K::Edit, &EndEdit, [this] { EndEditChange(); }},
      {"EEPROMRadio", K::Radio, &EEPROMRadio, [this] { EEPROMRadioClick(); }, 1},
      {"AllMemRadio", K::Radio, &AllMemRadio, [this] { AllMemRadioClick(); }, 1},
      {"ReadBtn", K::Button, &ReadBtn, [this] { ReadBtnClick(); }},
      {"ProgramBtn", K::Button, &ProgramBtn, [this] { ProgramBtnClick(); }},
      {"VerifyBtn", K::Button, &VerifyBtn, [this] { VerifyBtnClick(); }},
      {"BlankCheckBtn", K::Button, &BlankCheckBtn, [this] { BlankCheckBtnClick(); }},
      {"ConnectBit", K::Button, &ConnectBit, [this] { ConnectBitClick(); }},
  };
}

uint32_t THC05BaseFrame::RangeSize() const {
  const framework::TE2Info& row = DeviceInfo(deviceIndex_);
  return EEPROMRadio.Checked ? row.Size : row.ImageSize;
}

void THC05BaseFrame::UpdateRange() {
  const framework::TE2Info& row = DeviceInfo(deviceIndex_);
  first_ = 0;
  const bool eeprom = EEPROMRadio.Checked;
  ProgramBtn.Enabled = eeprom;
  BlankCheckBtn.Enabled = eeprom;
  base_ = eeprom ? row.DataStart : 0;
  const uint32_t size = eeprom ? row.Size : row.ImageSize;
  last_ = static_cast<int32_t>(size) - 1;
  StartEdit.Caption = base::Format("%x", first_);
  EndEdit.Caption = base::Format("%x", last_);
  if (buffer_) {
    buffer_->SetDataSize(static_cast<int64_t>(size) - 1);
    buffer_->Refresh();
    buffer_->SetModified(true);
  }
}

void THC05BaseFrame::SetDevice(uint16_t deviceIndex) {
  deviceIndex_ = deviceIndex;
  BringToFront();
  if (DeviceInfo(deviceIndex).Flags & framework::kFlagDataEeprom) {
    EEPROMRadio.Enabled = true;
  } else {
    AllMemRadio.Checked = true;
    EEPROMRadio.Checked = false;
    EEPROMRadio.Enabled = false;
  }
  UpdateRange();
}

void THC05BaseFrame::EEPROMRadioClick() {
  EEPROMRadio.Checked = true;
  AllMemRadio.Checked = false;
  UpdateRange();
}

void THC05BaseFrame::AllMemRadioClick() {
  AllMemRadio.Checked = true;
  EEPROMRadio.Checked = false;
  UpdateRange();
}

void THC05BaseFrame::StartEditChange() {
  const auto v = base::HexEntryToInt(StartEdit.Caption);
  if (v && *v >= 0 && *v <= last_) {
    first_ = *v;
    return;
  }
  platform::Dialogs().Beep();
  StartEdit.Caption = base::Format("%x", first_);
  StartEdit.SelectAll();
}

void THC05BaseFrame::EndEditChange() {
  const auto v = base::HexEntryToInt(EndEdit.Caption);
  if (v && *v >= 0 && static_cast<uint32_t>(*v) < RangeSize()) {
    last_ = *v;
    return;
  }
  platform::Dialogs().Beep();
  EndEdit.Caption = base::Format("%x", last_);
  EndEdit.SelectAll();
}

// ---- The UART -----------------------------------------------------------------------------

bool THC05BaseFrame::WaitTransmitEmpty() {
  for (uint32_t polls = 0; polls < kTransmitPollLimit; ++polls)
    if (Lsr() & kLsrTransmitEmpty) return true;
  return false;
}

bool THC05BaseFrame::ReceiveByte(uint8_t& data) {
  for (uint32_t counter = hw::kComPollLimit + 1; --counter != 0;) {
    if (Lsr() & kLsrDataReady) {
      data = hw::Io().In(hw::Ports().ComRBR);
      return true;
    }
  }
  return false;
}

void THC05BaseFrame::ResetTarget() {
  const auto& p = hw::Ports();
  hw::Io().Out(p.ComMCR, kMcrReset);
  hw::Wait(100000);
  hw::Io().Out(p.ComMCR, kMcrRun);
  hw::Wait(100000);
}

bool THC05BaseFrame::OpenCom(uint32_t baud) {
  framework::OpenComPortOrWarn(baud);
  hw::SetComBaud(static_cast<uint16_t>(baud));
  return hw::Ports().ComHandle.load() != -1;
}

bool THC05BaseFrame::TalkerReadByte(uint16_t address, uint8_t& data) {
  const auto& p = hw::Ports();
  if (!WaitTransmitEmpty()) return false;
  hw::Io().Out(p.ComRBR, static_cast<uint8_t>(address >> 8));
  if (!WaitTransmitEmpty()) return false;
  hw::Io().Out(p.ComRBR, static_cast<uint8_t>(address));
  Lsr();
  return ReceiveByte(data);
}

bool THC05BaseFrame::TalkerWriteByte(uint16_t address, uint8_t& data) {
  const auto& p = hw::Ports();
  const uint8_t sent = data;
  for (uint8_t b : {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), sent}) {
    if (!WaitTransmitEmpty()) return false;
    hw::Io().Out(p.ComRBR, b);
  }
  Lsr();
  if (!ReceiveByte(data)) return false;
  return data == sent;
}

bool THC05BaseFrame::LoadReadTalker() {
  if (!OpenCom(9600)) return false;
  const auto& p = hw::Ports();
  hw::Io().In(p.ComRBR);  // whatever waits there is stale
  ResetTarget();
  for (uint8_t b : Hc05ReadTalker) {
    if (!WaitTransmitEmpty()) return false;
    hw::TPriorityGuard priority;
    hw::Io().Out(p.ComRBR, b);
  }
  // The talker's first two code bytes as they now sit in RAM.
  uint8_t a = 0, b = 0;
  return TalkerReadByte(0x0051, a) && a == 0xA6 && TalkerReadByte(0x0052, b) && b == 0x00;
}

bool THC05BaseFrame::LoadProgramTalker() {
  if (!OpenCom(9600)) return false;
  const auto& p = hw::Ports();
  hw::Io().In(p.ComRBR);
  ResetTarget();
  for (uint8_t b : Hc05ProgramTalker) {
    if (!WaitTransmitEmpty()) return false;
    hw::TPriorityGuard priority;
    hw::Io().Out(p.ComRBR, b);
  }
  return true;
}

// ---- Operations ---------------------------------------------------------------------------

bool THC05BaseFrame::ReadLoop(uint8_t mode) {
  hw::TPowerGuard power;
  auto& status = framework::e2StatusForm();
  status.BeginStatus(mode, deviceIndex_, first_, last_);
  framework::UserBreak = false;
  if (!LoadReadTalker()) {
    status.EndStatus(false, framework::UserBreak, 0);
    return false;
  }
  bool ok = true;
  uint32_t errors = 0;
  for (int32_t a = first_;;) {
    uint8_t data = 0xFF;  // what a timed-out read leaves
    ok = TalkerReadByte(static_cast<uint16_t>(base_ + static_cast<uint32_t>(a)), data);
    if (mode == framework::smRead) {
      if (buffer_) buffer_->SetByte(a, data);
    } else if (ok && mode == framework::smVerify) {
      const uint8_t expected = buffer_ ? buffer_->GetByte(a) : 0;
      if (data != expected) {
        framework::MessageForm().AddVerifyError(static_cast<uint16_t>(a), expected, data);
        ++errors;
      }
    } else if (ok && data != 0xFF) {
      ++errors;  // blank check
    }
    status.ShowProgress(static_cast<uint32_t>(a));
    ++a;
    platform::ProcessMessages();
    if (!ok || a > last_ || framework::UserBreak) break;
  }
  status.EndStatus(ok, framework::UserBreak, errors);
  if (buffer_) buffer_->Refresh();
  return ok;
}

bool THC05BaseFrame::ReadDevice() { return ReadLoop(framework::smRead); }
bool THC05BaseFrame::VerifyDevice() { return ReadLoop(framework::smVerify); }
bool THC05BaseFrame::BlankCheckDevice() { return ReadLoop(framework::smBlankCheck); }

bool THC05BaseFrame::ProgramDevice() {
  hw::TPowerGuard power;
  auto& status = framework::e2StatusForm();
  status.BeginStatus(framework::smProgram, deviceIndex_, first_, last_);
  framework::UserBreak = false;
  if (!LoadProgramTalker()) {
    status.EndStatus(false, framework::UserBreak, 0);
    return false;
  }
  bool ok = true;
  for (int32_t a = first_;;) {
    uint8_t data = buffer_ ? buffer_->GetByte(a) : 0xFF;
    ok = TalkerWriteByte(static_cast<uint16_t>(base_ + static_cast<uint32_t>(a)), data);
    status.ShowProgress(static_cast<uint32_t>(a));
    ++a;
    platform::ProcessMessages();
    if (!ok || a > last_ || framework::UserBreak) break;
  }
  status.EndStatus(ok, framework::UserBreak, 0);
  if (buffer_) buffer_->Refresh();
  return ok;
}

bool THC05BaseFrame::TestConnection() {
  hw::TPowerGuard power;
  auto& status = framework::e2StatusForm();
  status.BeginStatus(framework::smConnect, deviceIndex_, first_, last_);
  framework::UserBreak = false;
  bool ok = false;
  bool noPort = false;
  do {
    ok = LoadReadTalker();
    noPort = hw::Ports().ComHandle.load() == -1;
    platform::ProcessMessages();
  } while (!ok && !framework::UserBreak && !noPort);
  status.EndStatus(ok, framework::UserBreak, 0);
  return ok;
}

// ---- 68HC11E --------------------------------------------------------------------------------

bool TM68HC11EFrame::Load(std::span<const uint8_t> talker) {
  if (!OpenCom(1200)) return false;
  hw::Wait(100000);
  const auto& p = hw::Ports();
  hw::Io().In(p.ComRBR);
  ResetTarget();
  for (size_t i = 0; i < talker.size(); ++i) {
    if (!WaitTransmitEmpty()) return false;
    hw::Io().Out(p.ComRBR, talker[i]);
    uint8_t echo = 0;
    const bool got = ReceiveByte(echo);
    // The answer to the synchronisation byte is not an echo.
    if (i > 0 && (!got || echo != talker[i])) return false;
  }
  hw::SetComBaud(9600);
  uint8_t hello = 0;
  return ReceiveByte(hello) && hello == 0xAA;
}

bool TM68HC11EFrame::LoadReadTalker() { return Load(Hc11ReadTalker); }
bool TM68HC11EFrame::LoadProgramTalker() { return Load(Hc11ProgramTalker); }

std::unique_ptr<framework::TFamilyFrame> CreateM68HC05BFrame() {
  return std::make_unique<TM68HC05BFrame>();
}
std::unique_ptr<framework::TFamilyFrame> CreateM68HC11EFrame() {
  return std::make_unique<TM68HC11EFrame>();
}

}  // namespace devices
