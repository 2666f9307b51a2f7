// The bench's socket keeps its chips between runs: images per device, written whole or
// not at all, and refused when they are not an image of the part.
#include "sim/socket_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/chips.h"
#include "sim/chips/spi_eeprom.h"
#include "sim/sources.h"

namespace {

namespace fs = std::filesystem;

class SocketStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "socket-store-" + std::to_string(getpid());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(SocketStore, AChipComesBackAsItWasLeftIncludingItsNonVolatileRegisters) {
  const sim::TSocketStore store(dir_ + "/bench");
  std::string reason;
  // An SPI part keeps its block protection bits as well as its array.
  auto spi = sim::MakeVirtualChip("25C040");
  ASSERT_TRUE(spi);
  spi->Memory()[3] = 0x42;
  const std::vector<uint8_t> before = spi->ExportMemory();
  ASSERT_EQ(before.size(), spi->Size() + 1);
  auto protectedImage = before;
  protectedImage.back() = sim::TSpiEeprom::kBp0 | sim::TSpiEeprom::kBp1;
  ASSERT_TRUE(spi->ImportMemory(protectedImage, reason)) << reason;
  ASSERT_TRUE(store.Save(*spi, reason)) << reason;

  auto again = sim::MakeVirtualChip("25c040");
  EXPECT_EQ(store.Load(*again, reason), sim::TSocketStore::TLoad::Loaded) << reason;
  EXPECT_EQ(again->ExportMemory(), protectedImage);
  EXPECT_TRUE(dynamic_cast<sim::TSpiEeprom&>(*again).Protected(0x1FF));

  // Names become file names; nothing else is left in the folder (no temporary files).
  auto wide = sim::MakeVirtualChip("93C46 x16");
  ASSERT_TRUE(store.Save(*wide, reason)) << reason;
  EXPECT_EQ(store.PathOf("93C46 x16"), dir_ + "/bench/93C46_x16.bin");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/bench")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2u);

  EXPECT_TRUE(store.Forget("25C040", reason));
  auto fresh = sim::MakeVirtualChip("25C040");
  EXPECT_EQ(store.Load(*fresh, reason), sim::TSocketStore::TLoad::NoImage);
  EXPECT_EQ(fresh->Memory()[3], 0xFF);
}

TEST_F(SocketStore, WhatIsNotAnImageOfThePartChangesNothing) {
  const sim::TSocketStore store(dir_);
  fs::create_directories(dir_);
  std::string reason;
  auto chip = sim::MakeVirtualChip("24C02");
  std::ofstream(store.PathOf("24C02"), std::ios::binary) << std::string(300, '\0');
  EXPECT_EQ(store.Load(*chip, reason), sim::TSocketStore::TLoad::Refused);
  EXPECT_NE(reason.find("the kept image has 300 bytes, the 24C02 keeps 256"), std::string::npos)
      << reason;
  EXPECT_EQ(chip->Memory()[0], 0xFF);

  // A device that keeps nothing has no image to load or write.
  sim::TLoopbackDevice plug;
  EXPECT_EQ(store.Load(plug, reason), sim::TSocketStore::TLoad::NoImage);
  EXPECT_TRUE(store.Save(plug, reason));
  EXPECT_FALSE(fs::exists(store.PathOf("loopback")));

  // A folder that cannot be made leaves the last image and says why.
  std::ofstream(dir_ + "/blocked") << "a file where the folder should be";
  const sim::TSocketStore blocked(dir_ + "/blocked/bench");
  EXPECT_FALSE(blocked.Save(*chip, reason));
  EXPECT_NE(reason.find("cannot be kept in " + dir_ + "/blocked/bench"), std::string::npos)
      << reason;
}

TEST(SocketStoreFolder, FollowsTheUsersStateFolder) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string keep = saved ? saved : "";
  setenv("XDG_STATE_HOME", "/somewhere/state", 1);
  EXPECT_EQ(sim::TSocketStore::DefaultFolder(), "/somewhere/state/varnix/bench");
  setenv("XDG_STATE_HOME", "relative", 1);  // a relative folder is not a state folder
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(sim::TSocketStore::DefaultFolder(), std::string(home) + "/.local/state/varnix/bench");
  }
  if (saved)
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
