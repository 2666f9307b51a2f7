// Capture of the four inputs: the sampling loop, the "Run Analyser" dialog's model that
// runs it, and Capture, which turns what it recorded into a trace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analyser/ltf_file.h"
#include "analyser/trace.h"
#include "hw/io_backend.h"

namespace analyser {

// What one sampling loop recorded.
struct TSampling {
  int32_t Entries = 0;      // completed runs (the run open at the end is not counted)
  uint32_t Samples = 0;     // passes of the loop, i.e. samples taken
  bool StopButton = false;  // ended by the adapter's stop button
};

// A sampling loop that never asks to stop by itself.
struct TNeverStop {
  constexpr bool operator()(int32_t) const { return false; }
};

// The sampling loop shared by the analyser capture and the frequency meter. One pass is
// one sample: read the status register at `statusPort` once; leave on the stop button
// (bit 3); v := (s AND mask) XOR (0x70 AND mask), the level byte of the inputs in `mask`
// (0xF0 for all four); Data[e] := prev, Times[e] := n; a new run starts when v differs
// from the previous level (the level before sample 0 is all-low); leave when `last`
// runs are complete, when the sample counter reaches `maxSamples` (so an index never
// wraps: on an adapter whose inputs never move and whose stop button is never pressed,
// this bounds the loop at 2^32 - 1 samples) or when `stop(completedRuns)` says so.
// `data` and `times` hold at least last + 1 entries. The body has no call besides the
// port read and `stop`, no allocation and no wait, so that every pass costs the same as
// the calibrated CycleTime; `stop` should be as cheap (TNeverStop compiles away; the
// frequency meter passes a relaxed atomic load).
template <class TStop = TNeverStop>
TSampling SampleInputs(hw::TIoBackend& io, uint16_t statusPort, uint8_t mask, uint8_t* data,
                       uint32_t* times, int32_t last, TStop&& stop = TStop{},
                       uint32_t maxSamples = UINT32_MAX) {
  const uint8_t flip = static_cast<uint8_t>(0x70 & mask);
  uint8_t prev = 0;
  int32_t e = 0;
  uint32_t n = 0;
  TSampling r;
  for (;;) {
    const uint8_t s = io.In(statusPort);
    if (s & 0x08) {
      r.StopButton = true;
      break;
    }
    const uint8_t v = static_cast<uint8_t>((s & mask) ^ flip);
    data[e] = prev;
    times[e] = n;
    if (v != prev) {
      ++e;
      prev = v;
    }
    ++n;
    if (e == last || n == maxSamples || stop(e)) break;
  }
  r.Entries = e;
  r.Samples = n;
  return r;
}

// The smallest and largest capture capacity accepted. Below 2 the loop has no room for a
// completed run; above the file's entry limit the arrays would not fit in memory.
inline constexpr int32_t kMinBufferSize = 2;
inline constexpr int32_t kMaxBufferSize = kMaxTraceEntries;
// The one-line reason a capacity is refused, or "" when it can be used.
std::string BufferSizeProblem(int64_t size);

// The model of the "Run Analyser" dialog, created once and reused: a borderless box that
// says what the capture does while it runs.
class TRunAnlForm {
 public:
  std::string Caption = "Run Analyser";
  std::string StatusText;
  bool Visible = false;
  // The view shows the change at once (the dialog must be on screen before the loop).
  std::function<void()> OnChange;
  // Runs the priority switch and the sampling loop given as `loop`. By default on the
  // calling thread; the window replaces it to run `loop` on a worker while its dialog
  // stays responsive (so the bench's stop button can be pressed from it). It returns
  // once `loop` has finished.
  std::function<void(const std::function<void()>& loop)> RunLoop;

  // Powers the adapter, samples all four inputs into data/times (capacity `count`) until
  // the stop button or a full buffer, beeps, and returns in `count` the completed runs.
  // The adapter is powered off afterwards whatever its state before.
  void Run(uint8_t* data, uint32_t* times, int32_t& count, uint32_t maxSamples = UINT32_MAX);
  // How the last Run ended.
  const TSampling& LastSampling() const { return last_; }

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  TSampling last_;
};

TRunAnlForm& RunAnlForm();

// TAnalyser.Capture on the trace: sizes the arrays from trace.Count (the capacity), runs
// the dialog's loop, names the trace with a new untitled name, takes Header.Period from
// the calibrated CycleTime and cuts the arrays to the completed runs. Returns false, and
// changes nothing, when the capacity is refused (`problem` says why).
bool CaptureTrace(TTrace& trace, std::string& fileName, std::string* problem = nullptr);

}  // namespace analyser
