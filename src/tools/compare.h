// The file compare window: two buffers open as hex editor pages, compared byte by byte,
// every differing position listed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hexedit {
class TBytescope;
}

namespace tools {

// The list shows at most this many lines; the count covers every difference.
inline constexpr uint32_t kCompareListLimit = 31999;

struct TCompareResult {
  std::vector<std::string> lines;  // "%6.6x:    %2.2x     %2.2x"
  uint32_t count = 0;              // every differing byte, listed or not
};

// Compares the first min(sizeA, sizeB) bytes; bytes beyond the shorter buffer are not
// compared. At most `lineLimit` lines are collected.
TCompareResult CompareBytes(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB,
                            uint32_t lineLimit = kCompareListLimit);

class TCompareForm {
 public:
  static constexpr const char* kCaption = "Compare";
  static constexpr const char* kClickAFile = " Click a File";

  void FormCreate();
  void FormActivate();
  void File1TextClick();
  void File2TextClick();
  // A page's hex edit control was entered and is now the current one.
  void PickBuffer(hexedit::TBytescope* candidate);
  // The page of `control` is being closed.
  void ForgetBuffer(const hexedit::TBytescope* control);
  void CompareBtnClick();

  hexedit::TBytescope* CompareBuffer1 = nullptr;
  hexedit::TBytescope* CompareBuffer2 = nullptr;
  bool Picking1 = false, Picking2 = false;
  uint32_t DiffCount = 0;

  std::string File1Text, File2Text;
  bool CompareBtnEnabled = false;
  bool CompareListEnabled = true;
  std::vector<std::string> CompareList;
  std::string StatusBar;

  // The view repaints; OnListChanged when CompareList was replaced (it may be long).
  std::function<void()> OnChange;
  std::function<void()> OnListChanged;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
};

}  // namespace tools
