// The text form of a virtual master's traffic: what it plays and what it refuses.
#include "sim/master_file.h"

#include <gtest/gtest.h>

#include "sim/masters/i2c_master.h"
#include "sim/masters/microwire_host.h"

namespace {

TEST(MasterFile, BuildsTheBusOfTheDeviceFromItsTransactions) {
  std::string reason;
  auto i2c = sim::MakeMaster("period 10us\n  write a0 00 de ad # comment\n\nwait 1ms\nread A1 2\n",
                             "24c02", 1000, reason);
  ASSERT_TRUE(i2c) << reason;
  auto* m = dynamic_cast<sim::TI2CMaster*>(i2c.get());
  ASSERT_TRUE(m);
  // start, 4 bytes with acknowledges, stop; the wait; start, a byte, 2 bytes read, stop
  EXPECT_EQ(m->EndTime(),
            1000u + 10000u * (1 + 4 * 9 + 1) + 1000000u + 10000u * (1 + 9 + 2 * 9 + 1));
  EXPECT_EQ(m->Records().size(), 4u + 1u + 2u);

  auto mw = sim::MakeMaster("ewen\nwrite 3F ABCD\nread 3F 2\n", "93C46 x16", 0, reason);
  ASSERT_TRUE(mw) << reason;
  EXPECT_TRUE(dynamic_cast<sim::TMicrowireHost*>(mw.get()));
}

TEST(MasterFile, RefusesWhatItCannotPlayNamingTheLine) {
  const struct {
    const char* device;
    const char* text;
    const char* says;
  } cases[] = {
      {"25C040", "write A0 00", "a master file drives the bus of an I2C 24Cxx or a Microwire"},
      {"24C02", "write A0", "line 1: write takes a control byte and an address"},
      {"24C02", "\nwrite A0 100", "line 2: \"100\" is not a hexadecimal byte"},
      {"24C02", "read A0 00 0", "line 1: read takes a control byte, an address and a count"},
      {"24C02", "read A0 00 99999999", "line 1: read takes a control byte, an address"},
      {"24C02", "wait 5 ms", "line 1: wait takes a time"},
      {"24C02", "wait 2min", "line 1: wait takes a time"},
      {"24C02", "wait 99999999999s", "line 1: wait takes a time"},
      {"24C02", "write A0 00\nperiod 10us", "line 2: period goes before the first transaction"},
      {"24C02", "period 10ns", "line 1: period takes a clock period from 1us to 1s"},
      {"24C02", "ewen", "line 1: \"ewen\" is not an I2C transaction"},
      {"93C46", "write 80 00", "line 1: \"80\" is not an address of this part"},
      {"93C46 x16", "write 3F 10000", "line 1: \"10000\" is not a data word of this part"},
      {"93C46", "ewen now", "line 1: \"ewen\" is not a Microwire instruction"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(sim::MakeMaster(c.text, c.device, 0, reason)) << c.text;
    EXPECT_NE(reason.find(c.says), std::string::npos) << c.text << " -> " << reason;
  }
}

}  // namespace
