#include "devices/pic16cxxx.h"

#include "framework/catalogue.h"
#include "framework/status.h"
#include "platform/app_hooks.h"

namespace devices {

using framework::e2StatusForm;
using framework::UserBreak;

bool TPIC16CXXXFrame::ProgramDevice() {
  if (!BlankCheckDevice() && !ContinueNotBlank()) return false;
  const framework::TE2Info& row = Row();
  uint32_t errors = 0;
  {
    TPicPower power;
    PicEnterProgramMode();
    e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, 0,
                               static_cast<int32_t>(row.ImageSize) - 1);
    uint16_t word = 0;
    UserBreak = false;
    if (IsProgramAddress(row.ProgStart)) {
      for (uint32_t a = row.ProgStart; a <= row.ProgStart + row.ProgSize - 1 && !UserBreak;) {
        ProgramOTP(a, kPulseLimit, kOverProgram, errors);
        PicCommand('I', word, deviceIndex_);
        a += 2;
        e2StatusForm().ShowProgress(a);
        platform::ProcessMessages();
      }
    }
    // ID locations and configuration word: the counter steps through 0x2000..0x2007,
    // the reserved words between them are passed over.
    UserBreak = false;
    word = Mask();
    PicCommand('C', word, deviceIndex_);
    for (uint32_t a = row.IdStart; a <= row.ConfigAddr + 1 && !UserBreak;) {
      if (IsIDAddress(a) || IsConfigAddress(a)) ProgramOTP(a, kPulseLimit, kOverProgram, errors);
      PicCommand('I', word, deviceIndex_);
      a += 2;
      e2StatusForm().ShowProgress(a);
      platform::ProcessMessages();
    }
    PicLeaveProgramMode();
  }
  e2StatusForm().EndStatus(true, UserBreak, errors);
  Repaint();
  return !UserBreak && errors == 0;
}

std::unique_ptr<framework::TFamilyFrame> CreatePIC16CXXXFrame() {
  return std::make_unique<TPIC16CXXXFrame>();
}

}  // namespace devices
