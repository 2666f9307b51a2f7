#include "tools/compare.h"

#include <gtest/gtest.h>

#include <vector>

#include "hexedit/bytescope.h"

namespace {

using tools::TCompareForm;

void Fill(hexedit::TBytescope& b, const std::string& name, const std::vector<uint8_t>& bytes) {
  b.TakeContent(std::vector<uint8_t>(bytes), name);
}

// Picks `buffer` into slot 1 or 2 the way the user does: click the box, enter the page.
void Pick(TCompareForm& form, int slot, hexedit::TBytescope& buffer) {
  form.FormActivate();
  slot == 1 ? form.File1TextClick() : form.File2TextClick();
  form.PickBuffer(&buffer);
}

TEST(CompareTest, ListsDifferencesAndCapsTheList) {
  hexedit::TBytescope a, b;
  std::vector<uint8_t> x(50000, 0x00), y(50000, 0x00);
  for (size_t i = 0; i < 40000; ++i) y[i] = 0x5A;
  y[45000] = 0xFF;
  Fill(a, "/tmp/a.bin", x);
  Fill(b, "/tmp/b.bin", y);
  TCompareForm form;
  form.FormCreate();
  Pick(form, 1, a);
  Pick(form, 2, b);
  ASSERT_TRUE(form.CompareBtnEnabled);
  form.CompareBtnClick();
  EXPECT_EQ(form.DiffCount, 40001u);
  EXPECT_EQ(form.StatusBar, "Differences : 40001");
  ASSERT_EQ(form.CompareList.size(), 31999u);
  EXPECT_EQ(form.CompareList[0], "000000:    00     5A");
  EXPECT_EQ(form.CompareList.back(), "007CFE:    00     5A");
  EXPECT_TRUE(form.CompareListEnabled);

  // The bytes beyond the shorter buffer are not compared; the offset takes six digits
  // and more when needed.
  const std::vector<uint8_t> big(0x1000001, 0x11);
  auto r = tools::CompareBytes(big.data(), big.size(), x.data(), 2);
  EXPECT_EQ(r.count, 2u);
  std::vector<uint8_t> big2 = big;
  big2[0x1000000] = 0xAB;
  r = tools::CompareBytes(big.data(), big.size(), big2.data(), big2.size(), 5);
  ASSERT_EQ(r.lines, std::vector<std::string>{"1000000:    11     AB"});
}

TEST(CompareTest, EqualPrefixesSamePageAndNoDifference) {
  struct TCase {
    size_t sizeA, sizeB;
    bool samePage;
  };
  for (const auto& c : {TCase{64, 64, false}, TCase{100, 200, false}, TCase{64, 64, true}}) {
    hexedit::TBytescope a, b;
    std::vector<uint8_t> bytes(c.sizeB);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    Fill(a, "a", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.sizeA)));
    Fill(b, "b", bytes);
    TCompareForm form;
    form.FormCreate();
    form.CompareList = {"old line"};
    Pick(form, 1, a);
    Pick(form, 2, c.samePage ? a : b);
    form.CompareBtnClick();
    EXPECT_TRUE(form.CompareList.empty()) << c.sizeA << " " << c.sizeB;
    EXPECT_EQ(form.StatusBar, "Differences : 0");
  }
}

TEST(CompareTest, ChoosingAndForgettingBuffers) {
  hexedit::TBytescope a, b, c;
  Fill(a, "first.bin", {1});
  Fill(b, "second.bin", {2});
  Fill(c, "third.bin", {3});
  TCompareForm form;
  form.FormCreate();
  EXPECT_FALSE(form.CompareBtnEnabled);

  // Entering a page while no box waits for one chooses nothing.
  form.PickBuffer(&a);
  EXPECT_EQ(form.CompareBuffer1, nullptr);

  form.FormActivate();
  form.File1TextClick();
  EXPECT_EQ(form.File1Text, " Click a File");
  form.PickBuffer(&a);
  form.PickBuffer(&c);  // entering another page before the window is activated replaces it
  EXPECT_EQ(form.CompareBuffer1, &c);
  EXPECT_EQ(form.File1Text, "third.bin");
  EXPECT_FALSE(form.CompareBtnEnabled);

  // Activating the window by any other click cancels the choice in progress.
  form.FormActivate();
  form.PickBuffer(&a);
  EXPECT_EQ(form.CompareBuffer1, &c);

  Pick(form, 2, b);
  EXPECT_TRUE(form.CompareBtnEnabled);
  form.ForgetBuffer(&a);  // a page nobody chose
  EXPECT_TRUE(form.CompareBtnEnabled);
  form.ForgetBuffer(&b);
  EXPECT_EQ(form.CompareBuffer2, nullptr);
  EXPECT_EQ(form.File2Text, "");
  EXPECT_FALSE(form.CompareBtnEnabled);
  form.CompareBtnClick();  // does nothing without two buffers
  EXPECT_EQ(form.StatusBar, "");

  // Clicking a box forgets its buffer until a page is entered.
  Pick(form, 2, b);
  form.File1TextClick();
  EXPECT_EQ(form.CompareBuffer1, nullptr);
  EXPECT_FALSE(form.CompareBtnEnabled);
  form.PickBuffer(&b);
  EXPECT_TRUE(form.CompareBtnEnabled);
}

}  // namespace
