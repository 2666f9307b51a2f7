#include "tools/hex_dec.h"

#include <gtest/gtest.h>

#include "support/fake_dialogs.h"

namespace {

using tools::THexDecForm;

struct TCase {
  int type;
  bool fromHex;
  const char* input;
  const char* expected;
};

// Both directions under every type, the range texts and the rounding.
TEST(HexDecTest, ConvertsBothWaysUnderEveryType) {
  testing_support::TFakeDialogs dialogs;
  const TCase cases[] = {
      {1, true, "FF", "-1"},
      {1, true, "100", "Out of Range"},
      {1, true, "7F", "127"},
      {2, true, "10000", ""},
      {2, true, "8000", "-32768"},
      {3, true, "FFFFFFFF", "-1"},
      {3, true, "100000000", "Out of Range"},
      {4, true, "FFFFFFFFFFFFFFFF", "-1"},
      // Patterns past 53 bits keep every bit.
      {4, true, "7FFFFFFFFFFFFFFF", "9223372036854775807"},
      {4, true, "123456789ABCDEF1", "1311768467463790321"},
      {0, true, "FFFFFFFFFFFFFFFF", "18446744073709551615"},
      {0, true, "ff", "255"},
      {5, true, "3F800000", "1.00"},
      {5, true, "7F800000", "INF"},
      {5, true, "7FC00000", "NAN"},
      {6, true, "400921FB54442D18", "3.14"},
      {0, false, "-1", "1"},
      {0, false, "255", "FF"},
      {1, false, "-1", "FF"},
      {1, false, "2.5", "02"},
      {1, false, "3.5", "04"},
      {1, false, "-128", "80"},
      {1, false, "256", "Out of Range"},
      {1, false, "-129", "Out of Range"},
      // A fraction that rounds past the edge is out of range, not wrapped to 00.
      {1, false, "255.7", "Out of Range"},
      {1, false, "255.4", "FF"},
      {2, false, "65535", "FFFF"},
      {2, false, "-32769", "Out of Range"},
      {3, false, "-1", "FFFFFFFF"},
      {3, false, "4294967295", "FFFFFFFF"},
      {3, false, "4294967296", "Out of Range"},
      {4, false, "-1", "FFFFFFFFFFFFFFFF"},
      {4, false, "1E19", "NAN"},
      {0, false, "-9223372036854775808", "8000000000000000"},
      {5, false, "1", "3F800000"},
      {5, false, "-2.5", "C0200000"},
      {6, false, "1", "3FF0000000000000"},
  };
  for (const auto& c : cases) {
    THexDecForm form;
    form.FormCreate();
    while (form.DataType != c.type) form.DataTypeBtnClick();
    if (c.fromHex) {
      form.HexEditEnter();
      form.HexEditChange(c.input);
      EXPECT_EQ(form.DecEdit, c.expected) << form.DataTypeBtnCaption << " hex " << c.input;
    } else {
      form.DecEditEnter();
      form.DecEditChange(c.input);
      EXPECT_EQ(form.HexEdit, c.expected) << form.DataTypeBtnCaption << " dec " << c.input;
    }
  }
  EXPECT_EQ(dialogs.beeps, 0);
}

TEST(HexDecTest, UnparsableEntryBeepsAndEmptiesTheOtherBox) {
  testing_support::TFakeDialogs dialogs;
  THexDecForm form;
  form.FormCreate();
  form.HexEditEnter();
  form.HexEditChange("1F");
  EXPECT_EQ(form.DecEdit, "31");
  for (const char* bad : {"1G", "", "-1", "11112222333344445"}) {
    form.HexEditChange("1F");
    form.HexEditChange(bad);
    EXPECT_EQ(form.DecEdit, "") << bad;
  }
  EXPECT_EQ(dialogs.beeps, 4);

  form.DecEditEnter();
  EXPECT_EQ(form.HexEdit, "");
  form.DecEditChange("12");
  EXPECT_EQ(form.HexEdit, "C");
  for (const char* bad : {"1,5", "abc", "nan", "inf", "1e999", ""}) {
    form.DecEditChange("12");
    form.DecEditChange(bad);
    EXPECT_EQ(form.HexEdit, "") << bad;
  }
  EXPECT_EQ(dialogs.beeps, 10);
}

TEST(HexDecTest, TypeButtonCyclesAndReconvertsTheOtherBox) {
  testing_support::TFakeDialogs dialogs;
  THexDecForm form;
  form.FormCreate();
  form.HexEditEnter();
  form.HexEditChange("ff");
  EXPECT_EQ(form.HexEdit, "FF");  // the box takes upper case
  const char* expected[] = {"-1", "255", "255", "255", "0.00", "0.00", "255"};
  for (int i = 1; i <= 7; ++i) {
    form.DataTypeBtnClick();
    EXPECT_EQ(form.DataTypeBtnCaption, THexDecForm::kTypeCaptions[static_cast<size_t>(i % 7)]);
    EXPECT_EQ(form.HexEdit, "FF");  // the box being edited keeps its text
    EXPECT_EQ(form.DecEdit, expected[i - 1]) << i;
  }
  // Typing in the decimal box, the hex box follows the type.
  form.DecEditEnter();
  form.DecEditChange("-1");
  EXPECT_EQ(form.HexEdit, "1");
  form.DataTypeBtnClick();
  EXPECT_EQ(form.HexEdit, "FF");
  form.DataTypeBtnClick();
  EXPECT_EQ(form.HexEdit, "FFFF");
  EXPECT_EQ(form.DecEdit, "-1");

  // Neither a change the program makes nor the order button converts anything.
  form.HexEditChange("10");
  EXPECT_EQ(form.DecEdit, "-1");
  form.DataOrderBtnClick();
  EXPECT_EQ(form.DataOrderBtnCaption, "Hex");
  EXPECT_EQ(form.DataType, 2);
}

TEST(HexDecTest, TypeNamesAndOneShotConversion) {
  EXPECT_EQ(tools::HexDecTypeOf("32 bits float"), 5);
  EXPECT_EQ(tools::HexDecTypeOf("Unsigned"), 0);
  EXPECT_EQ(tools::HexDecTypeOf("s16"), 2);
  EXPECT_EQ(tools::HexDecTypeOf("F64"), 6);
  EXPECT_EQ(tools::HexDecTypeOf("s7"), -1);
  EXPECT_EQ(tools::HexDecConvert("3F800000", 5, true), "1.00");
  EXPECT_EQ(tools::HexDecConvert("1", 5, false), "3F800000");
  EXPECT_EQ(tools::HexDecConvert("x", 5, false), std::nullopt);
  EXPECT_EQ(tools::HexDecConvert("G", 0, true), std::nullopt);
}

}  // namespace
