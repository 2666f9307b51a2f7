// Reading the analyser's I2C decode list back into the bytes that crossed the bus.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The list names a start with the control byte after it ("00000   Start      A0  Ack"),
// the word address as "Addr", data as "Write" or "Read", and "Stop". Its last line is
// the entry still open when the trace ended, and an entry cut short by a repeated start
// shows without an acknowledge; neither is a byte on the bus. Returns "Addr XX" for
// control bytes, "Write XX" for bytes the master sent after it, "Read XX" for bytes read.
inline std::vector<std::string> I2CBusBytes(const std::vector<std::string>& lines) {
  struct TLine {
    std::string kind, byte;
    bool ack;
  };
  std::vector<TLine> parsed;
  for (const auto& line : lines) {
    std::istringstream in(line);
    TLine l;
    std::string index, note;
    in >> index >> l.kind >> l.byte >> note;
    l.ack = note == "Ack";
    parsed.push_back(l);
  }
  std::vector<std::string> out;
  for (size_t k = 0; k + 1 < parsed.size(); ++k) {
    const TLine& l = parsed[k];
    if (l.kind == "Start") {
      out.push_back("Addr " + l.byte);
    } else if (l.kind == "Addr") {
      out.push_back("Write " + l.byte);
    } else if (l.kind == "Write" || l.kind == "Read") {
      if (!l.ack && parsed[k + 1].kind == "Start") continue;
      out.push_back(l.kind + " " + l.byte);
    }
  }
  return out;
}

inline std::vector<std::string> I2CBusBytes(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return I2CBusBytes(lines);
}

}  // namespace testing_support
