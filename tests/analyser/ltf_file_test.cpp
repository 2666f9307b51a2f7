#include "analyser/ltf_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using analyser::TTrace;

// A file image: a header with DataRecord `dataRecord` and `recordBytes` bytes after the
// first record position, record i holding end sample 100 x (i + 1) and level i.
std::string Image(uint8_t dataRecord, size_t recordBytes) {
  std::string b(size_t{dataRecord} * 8 + recordBytes, '\0');
  b[60] = static_cast<char>(dataRecord);
  b[64] = static_cast<char>(0xBC);  // Period 700 = 0x2BC
  b[65] = 0x02;
  for (size_t at = size_t{dataRecord} * 8, i = 0; at + 8 <= b.size(); at += 8, ++i) {
    const uint32_t t = static_cast<uint32_t>(100 * (i + 1));
    std::memcpy(&b[at], &t, 4);
    b[at + 4] = static_cast<char>(i);
  }
  return b;
}

TEST(LtfFile, WrittenTraceReadsBackWithItsHeader) {
  TTrace t;
  t.Header.Description = "I2C bus capture, long text";  // cut to 16 characters
  t.Header.Input1Name = "SCL";
  t.Header.Input2Name = "SDA line long";  // cut to 8
  t.Header.Input3Name = "";
  t.Header.Input4Name = "CS";
  t.Header.Period = 500;
  t.Header.DeviceCode = "i2cn02";
  t.Data = {0x00, 0x80, 0xC0};
  t.Times = {0, 10, 10000000};
  t.Count = 3;

  const std::string dir = testing::TempDir() + "ltf-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string name = dir + "/t.ltf";
  hexedit::TFileError error;
  ASSERT_TRUE(analyser::SaveLtfFile(name, t, &error)) << error.Message();
  EXPECT_EQ(std::filesystem::file_size(name), 33u * 8 + 3 * 8);
  TTrace back;
  ASSERT_TRUE(analyser::LoadLtfFile(name, back, &error)) << error.Message();
  EXPECT_EQ(back.Header.Description, "I2C bus capture,");
  EXPECT_EQ(back.Header.Input2Name, "SDA line");
  EXPECT_EQ(back.Header.Input1Name, "SCL");
  EXPECT_EQ(back.Header.Input4Name, "CS");
  EXPECT_EQ(back.Header.DeviceCode, "i2cn02");
  EXPECT_EQ(back.Header.Period, 500u);
  EXPECT_EQ(back.Header.DataRecord, analyser::kLtfWriterDataRecord);
  EXPECT_EQ(back.Count, 3);
  EXPECT_EQ(back.Data, t.Data);
  EXPECT_EQ(back.Times, t.Times);
  EXPECT_EQ(back.Total(), 5000000000);  // beyond 32 bits
  std::filesystem::remove_all(dir);
}

TEST(LtfFile, RecordsStartAtDataRecordAndAPartialRecordIsIgnored) {
  TTrace t;
  hexedit::TFileError error;
  ASSERT_TRUE(analyser::DecodeLtf(Image(40, 100), t, error)) << error.Cause;
  EXPECT_EQ(t.Count, 12);
  EXPECT_EQ(t.Header.Period, 700u);
  EXPECT_EQ(t.Times[11], 1200u);
  EXPECT_EQ(t.Data[11], 11);
  // Records may be placed anywhere past the start, even over the header's unread bytes.
  ASSERT_TRUE(analyser::DecodeLtf(Image(33, 0), t, error));
  EXPECT_EQ(t.Count, 0);
  EXPECT_EQ(t.Total(), 0);
}

TEST(LtfFile, BadFilesFailWithoutTouchingTheTrace) {
  std::string longLength = Image(33, 8);
  longLength[2] = static_cast<char>(200);  // a length byte beyond its 16-character field
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"shorter than the header", std::string(259, '\0'), false},
      {"first record beyond the end", Image(33, 0).substr(0, 263), false},
      {"DataRecord past the end",
       [] {
         std::string b(300, '\0');
         b[60] = static_cast<char>(255);
         return b;
       }(),
       false},
      {"length byte too large", longLength, true},
  };
  for (const Case& c : cases) {
    TTrace t;
    t.Count = 1;
    t.Data = {0x80};
    t.Times = {5};
    hexedit::TFileError error;
    EXPECT_EQ(analyser::DecodeLtf(c.bytes, t, error), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(t.Header.Description.size(), 16u) << c.what;
    } else {
      EXPECT_FALSE(error.Cause.empty()) << c.what;
      EXPECT_EQ(t.Count, 1) << c.what;
      EXPECT_EQ(t.Times[0], 5u) << c.what;
    }
  }
  TTrace t;
  hexedit::TFileError error;
  EXPECT_FALSE(analyser::LoadLtfFile("/nonexistent/trace.ltf", t, &error));
  EXPECT_NE(error.Message().find("/nonexistent/trace.ltf"), std::string::npos);
}

}  // namespace
