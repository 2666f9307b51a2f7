#include "analyser/capture.h"

#include "base/format.h"
#include "hexedit/untitled.h"
#include "hw/ports.h"
#include "platform/dialogs.h"

namespace analyser {

std::string BufferSizeProblem(int64_t size) {
  if (size < kMinBufferSize)
    return base::Format("Capture buffer size %d is too small: at least %d entries are needed", size,
                        kMinBufferSize);
  if (size > kMaxBufferSize)
    return base::Format("Capture buffer size %d is too large: at most %d entries", size,
                        kMaxBufferSize);
  return {};
}

void TRunAnlForm::Run(uint8_t* data, uint32_t* times, int32_t& count, uint32_t maxSamples) {
  hw::PowerOn();
  StatusText = " Analyser Running...";
  Visible = true;
  Changed();
  hw::TIoBackend& io = hw::Io();
  const auto statusPort = static_cast<uint16_t>(hw::Ports().LptBase + 1);
  const int32_t last = count - 1;
  auto loop = [&] {
    hw::SetRealtimePriority();
    last_ = SampleInputs(io, statusPort, 0xF0, data, times, last, TNeverStop{}, maxSamples);
    hw::SetNormalPriority();
  };
  if (RunLoop)
    RunLoop(loop);
  else
    loop();
  platform::Dialogs().Beep();
  count = last_.Entries;
  StatusText = " Ready";
  Visible = false;
  Changed();
  hw::PowerOff();
}

TRunAnlForm& RunAnlForm() {
  static TRunAnlForm form;
  return form;
}

bool CaptureTrace(TTrace& trace, std::string& fileName, std::string* problem) {
  const std::string why = BufferSizeProblem(trace.Count);
  if (!why.empty()) {
    if (problem) *problem = why;
    return false;
  }
  trace.Data.assign(static_cast<size_t>(trace.Count), 0);
  trace.Times.assign(static_cast<size_t>(trace.Count), 0);
  RunAnlForm().Run(trace.Data.data(), trace.Times.data(), trace.Count);
  fileName = hexedit::NewUntitledName();
  trace.Header.Period = hw::Ports().CycleTime.load();
  trace.Data.resize(static_cast<size_t>(trace.Count));
  trace.Times.resize(static_cast<size_t>(trace.Count));
  return true;
}

}  // namespace analyser
