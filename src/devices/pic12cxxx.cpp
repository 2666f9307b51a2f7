#include "devices/pic12cxxx.h"

#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "platform/app_hooks.h"

namespace devices {

using framework::e2StatusForm;
using framework::MessageForm;
using framework::UserBreak;

namespace {
void Progress(uint32_t a) {
  e2StatusForm().ShowProgress(a);
  platform::ProcessMessages();
}
}  // namespace

bool TPIC12CXXXFrame::ReadOrVerify(bool verify) {
  const framework::TE2Info& row = Row();
  uint32_t errors = 0;
  // Reads the word under the counter and stores or compares it.
  auto take = [&](uint32_t a) {
    uint16_t read = 0;
    PicCommand('R', read, deviceIndex_);
    if (!verify) {
      if (buffer_) {
        buffer_->SetByte(a, static_cast<uint8_t>(read));
        buffer_->SetByte(a + 1ll, static_cast<uint8_t>(read >> 8));
      }
      return;
    }
    const uint16_t expected = GetWord(a);
    if (read != expected) {
      MessageForm().AddVerifyError(a, expected, read);
      ++errors;
    }
  };
  {
    TPicPower power;
    PicEnterProgramMode();  // the counter is at the configuration word
    e2StatusForm().BeginStatus(verify ? framework::smVerify : framework::smRead, deviceIndex_, 0,
                               static_cast<int32_t>(row.ImageSize) - 1);
    if (verify) {
      // Read in any case, compared only when the box is ticked.
      uint16_t read = 0;
      PicCommand('R', read, deviceIndex_);
      const uint16_t expected = GetWord(row.ConfigAddr);
      if (IsConfigAddress(row.ConfigAddr) && read != expected) {
        MessageForm().AddVerifyError(row.ConfigAddr, expected, read);
        ++errors;
      }
    } else if (IsConfigAddress(row.ConfigAddr)) {
      take(row.ConfigAddr);
    }
    UserBreak = false;
    uint16_t word = 0;
    for (uint32_t a = row.ProgStart; a <= row.IdStart + row.IdSize - 1;) {
      PicCommand('I', word, deviceIndex_);  // the first one wraps to word 0
      if (Selected(a)) take(a);
      a += 2;
      Progress(a);
      if (UserBreak) break;
    }
    e2StatusForm().EndStatus(true, UserBreak, errors);
    PicLeaveProgramMode();
  }
  Repaint();
  return !UserBreak;
}

bool TPIC12CXXXFrame::ReadDevice() { return ReadOrVerify(false); }

bool TPIC12CXXXFrame::VerifyDevice() { return ReadOrVerify(true); }

bool TPIC12CXXXFrame::BlankCheckDevice() {
  const framework::TE2Info& row = Row();
  uint32_t errors = 0;
  {
    TPicPower power;
    PicEnterProgramMode();
    e2StatusForm().BeginStatus(framework::smBlankCheck, deviceIndex_, 0,
                               static_cast<int32_t>(row.ImageSize) - 1);
    const uint16_t blank = Mask();
    uint16_t read = 0;
    PicCommand('R', read, deviceIndex_);  // configuration word
    if (read != blank) ++errors;
    UserBreak = false;
    PicCommand('I', read, deviceIndex_);
    // Every word counts, whatever the boxes say, the calibration word included.
    for (uint32_t a = row.ProgStart; a <= row.IdStart + row.IdSize - 1;) {
      PicCommand('R', read, deviceIndex_);
      if (read != blank) ++errors;
      PicCommand('I', read, deviceIndex_);
      a += 2;
      Progress(a);
      if (UserBreak) break;
    }
    e2StatusForm().EndStatus(true, UserBreak, errors);
    PicLeaveProgramMode();
  }
  Repaint();
  return !UserBreak && errors == 0;
}

bool TPIC12CXXXFrame::ProgramDevice() {
  if (!BlankCheckDevice() && !ContinueNotBlank()) return false;
  const framework::TE2Info& row = Row();
  uint32_t errors = 0;
  {
    TPicPower power;
    PicEnterProgramMode();
    e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, 0,
                               static_cast<int32_t>(row.ImageSize) - 1);
    UserBreak = false;
    uint16_t word = 0;
    for (uint32_t a = row.ProgStart; a <= row.IdStart + row.IdSize - 1;) {
      PicCommand('I', word, deviceIndex_);
      if (Selected(a)) ProgramOTP(a, kPulseLimit, kOverProgram, errors);
      a += 2;
      Progress(a);
      if (UserBreak) break;
    }
    PicLeaveProgramMode();
  }
  if (IsConfigAddress(row.ConfigAddr)) {
    // The configuration word last, in a power cycle of its own: after the reset the
    // counter is back at it.
    TPicPower power;
    PicEnterProgramMode();
    ProgramOTP(row.ConfigAddr, kPulseLimit, kOverProgram, errors);
    PicLeaveProgramMode();
  }
  e2StatusForm().EndStatus(true, UserBreak, errors);
  Repaint();
  return !UserBreak && errors == 0;
}

std::unique_ptr<framework::TFamilyFrame> CreatePIC12CXXXFrame() {
  return std::make_unique<TPIC12CXXXFrame>();
}

}  // namespace devices
