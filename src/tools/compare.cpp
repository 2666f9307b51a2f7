#include "tools/compare.h"

#include <algorithm>

#include "base/format.h"
#include "hexedit/bytescope.h"

namespace tools {

TCompareResult CompareBytes(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB,
                            uint32_t lineLimit) {
  TCompareResult r;
  const size_t n = std::min(sizeA, sizeB);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    ++r.count;
    if (r.count <= lineLimit)
      r.lines.push_back(base::Format("%6.6x:    %2.2x     %2.2x", i, a[i], b[i]));
  }
  return r;
}

void TCompareForm::FormCreate() {
  CompareBuffer1 = CompareBuffer2 = nullptr;
  Picking1 = Picking2 = false;
  DiffCount = 0;
  File1Text.clear();
  File2Text.clear();
  CompareBtnEnabled = false;
  CompareListEnabled = true;
  CompareList.clear();
  StatusBar.clear();
  Changed();
}

void TCompareForm::FormActivate() {
  // Clicking a box activates the window first and sets its flag afterwards; any other
  // activation cancels a choice in progress.
  Picking1 = false;
  Picking2 = false;
}

void TCompareForm::File1TextClick() {
  CompareBtnEnabled = false;
  CompareBuffer1 = nullptr;
  File1Text = kClickAFile;
  Picking1 = true;
  Changed();
}

void TCompareForm::File2TextClick() {
  CompareBtnEnabled = false;
  CompareBuffer2 = nullptr;
  File2Text = kClickAFile;
  Picking2 = true;
  Changed();
}

void TCompareForm::PickBuffer(hexedit::TBytescope* candidate) {
  if (!candidate) return;
  if (Picking1) {
    CompareBuffer1 = candidate;
    File1Text = candidate->FileName();
  }
  if (Picking2) {
    CompareBuffer2 = candidate;
    File2Text = candidate->FileName();
  }
  CompareBtnEnabled = CompareBuffer1 && CompareBuffer2;
  Changed();
}

void TCompareForm::ForgetBuffer(const hexedit::TBytescope* control) {
  if (!control) return;
  bool changed = false;
  if (CompareBuffer1 == control) {
    CompareBuffer1 = nullptr;
    File1Text.clear();
    changed = true;
  }
  if (CompareBuffer2 == control) {
    CompareBuffer2 = nullptr;
    File2Text.clear();
    changed = true;
  }
  if (!changed) return;
  CompareBtnEnabled = false;
  Changed();
}

void TCompareForm::CompareBtnClick() {
  if (!CompareBuffer1 || !CompareBuffer2) return;
  CompareList.clear();
  DiffCount = 0;
  StatusBar = " Comparing...";
  CompareListEnabled = false;
  Changed();
  const auto a = CompareBuffer1->Bytes();
  const auto b = CompareBuffer2->Bytes();
  auto r = CompareBytes(a.data(), a.size(), b.data(), b.size());
  DiffCount = r.count;
  StatusBar = base::Format("Differences : %u", DiffCount);
  CompareListEnabled = true;
  CompareList = std::move(r.lines);
  if (OnListChanged) OnListChanged();
  Changed();
}

}  // namespace tools
