// Stand-ins for the document windows a script reaches, for the command line and tests:
// a hex editor with at most one page (a buffer the caller owns) and an analyser with at
// most one page holding a trace and its decode list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analyser/trace.h"
#include "script/library.h"

namespace script {

// An analyser page: one trace and its decode list.
class TTracePage final : public IScriptAnalyserPage {
 public:
  TTracePage() = default;
  explicit TTracePage(analyser::TTrace trace) : Trace(std::move(trace)) {}

  int32_t Count() const override { return Trace.Count; }
  uint8_t Level(int32_t pos) const override { return Trace.Data[static_cast<size_t>(pos)]; }
  uint32_t EndSample(int32_t pos) const override { return Trace.Times[static_cast<size_t>(pos)]; }
  uint32_t Period() const override { return Trace.Header.Period; }
  void AddDecodeLine(const std::string& line) override {
    DecodeList.push_back(line);
    if (OnLine) OnLine(line);
  }
  void ClearDecodeList() override { DecodeList.clear(); }

  analyser::TTrace Trace;
  std::vector<std::string> DecodeList;
  std::function<void(const std::string&)> OnLine;  // told of every added line
};

class TScriptWindows final : public IScriptWindows {
 public:
  hexedit::TBytescope* CurrentHexPage() override { return HexPage; }
  void ShowHexEditWindow() override { HexEditVisible = true; }
  void HideHexEditWindow() override { HexEditVisible = false; }
  IScriptAnalyserPage* CurrentAnalyserPage() override { return AnalyserPage; }

  hexedit::TBytescope* HexPage = nullptr;  // not owned; nullptr = the window has no page
  TTracePage* AnalyserPage = nullptr;      // not owned
  bool HexEditVisible = false;
};

}  // namespace script
