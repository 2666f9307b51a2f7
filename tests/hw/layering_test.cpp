// The hardware layer stays at the bottom: what its files include, read from the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The project headers a source file includes ("folder/name.h").
std::vector<std::string> Includes(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  const std::string tag = "#include \"";
  while (std::getline(in, line))
    if (line.rfind(tag, 0) == 0)
      out.push_back(line.substr(tag.size(), line.find('"', tag.size()) - tag.size()));
  return out;
}

std::vector<fs::path> Sources(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ".cpp" || e.path().extension() == ".h") out.push_back(e.path());
  return out;
}

const fs::path kSrc = fs::path(VARNIX_SOURCE_DIR) / "src";

TEST(Layering, HwAndPlatformIncludeNothingAboveThem) {
  // platform/ is below hw/; both use only base/ besides themselves.
  const std::set<std::string> hwMay{"hw", "platform", "base"};
  const std::set<std::string> platformMay{"platform", "base"};
  for (const auto& [folder, may] : {std::pair{"hw", hwMay}, std::pair{"platform", platformMay}}) {
    for (const auto& file : Sources(kSrc / folder))
      for (const auto& inc : Includes(file))
        EXPECT_TRUE(may.count(inc.substr(0, inc.find('/'))))
            << file.lexically_relative(kSrc) << " includes " << inc;
  }
}

TEST(Layering, WaitsAndTheBackEndSitBelowThePorts) {
  // The units the ports are built on never reach back up to them.
  for (const char* unit : {"hw/io.h", "hw/io.cpp", "hw/delay.h", "hw/delay.cpp"})
    for (const auto& inc : Includes(kSrc / unit))
      EXPECT_TRUE(inc != "hw/ports.h" && inc != "hw/timing.h" && inc != "hw/adapter_lines.h")
          << unit << " includes " << inc;
  for (const auto& inc : Includes(kSrc / "hw/ports.cpp"))
    EXPECT_NE(inc, "hw/timing.h") << "the ports wait through hw/delay.h";
}

}  // namespace
