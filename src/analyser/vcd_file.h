// Value Change Dump (IEEE 1364 VCD), the interchange format of waveform viewers and logic
// analyser tools, for traces.
//
// Writing: the four inputs as 1-bit wires named by their labels (In1..In4 when a label is
// empty), the sample period as the time scale when it is 1, 10 or 100 of a unit (else
// 1 ns), one time stamp per entry boundary and one at the end of the trace.
//
// Reading: up to four 1-bit signals become In1..In4 (the first four 1-bit signals in
// the order declared, or those a channel map names); x and z read as low; other signals
// are ignored. The changes are resampled onto the trace's run-length form: the sample
// period is the time scale (for a scale of 1 ns or finer, the scale times the largest
// common divisor of the time stamps), at least 1 ns and coarse enough that the trace fits
// 32-bit sample indexes; every time
// stamp that changes an input level becomes one entry. No edge is lost: two changes that
// fall into the same sample are kept one sample apart (the later moves on by one), so
// the decoders, which read one level per entry, see every transition in order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyser/trace.h"
#include "hexedit/file_io.h"

namespace analyser {

// Which VCD signal feeds which input: (signal name, input 1..4). A name matches a
// signal's reference name, with or without its scope path ("top.SDA"), ignoring case.
using TChannelMap = std::vector<std::pair<std::string, int>>;

// Parses "SCL=In1,SDA=In2" (input names In1..In4, ignoring case). False with `error`.
bool ParseChannelMap(std::string_view text, TChannelMap& map, std::string& error);

// The most bytes a VCD file may have (larger files are refused before they are read).
inline constexpr size_t kMaxVcdBytes = size_t{1} << 30;

bool DecodeVcd(std::string_view text, TTrace& trace, const TChannelMap& channels,
               hexedit::TFileError& error);
std::string EncodeVcd(const TTrace& trace);

bool LoadVcdFile(const std::string& name, TTrace& trace, const TChannelMap& channels = {},
                 hexedit::TFileError* error = nullptr);
bool SaveVcdFile(const std::string& name, const TTrace& trace,
                 hexedit::TFileError* error = nullptr);

// True when the name ends in ".vcd" (any case).
bool IsVcdName(std::string_view name);
// Either format by the name's extension: ".vcd" VCD, anything else an analyser file.
bool LoadTraceFile(const std::string& name, TTrace& trace, const TChannelMap& channels = {},
                   hexedit::TFileError* error = nullptr);
bool SaveTraceFile(const std::string& name, const TTrace& trace,
                   hexedit::TFileError* error = nullptr);

}  // namespace analyser
