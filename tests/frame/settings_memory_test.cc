// The memory a settings file costs follows its size: it is read into one allocation of that
// size, its lines are kept inside that text with a record of a few bytes each, and a save holds
// the store and the merged file and writes the text out in pieces.
#include <string>

#include <gtest/gtest.h>

#include "frame/settings.h"
#include "frame_test_env.h"
#include "support/allocation_meter.h"

namespace duduved {
namespace {

using frametest::ReadFile;
using frametest::TempDir;
using frametest::WriteFile;
using testing::HeldBytes;
using testing::PeakHeldBytes;
using testing::ResetPeakHeldBytes;

// The most held above what was held at the start of `work`, in bytes.
template <typename Work>
size_t PeakOf(const Work& work) {
  const size_t before = HeldBytes();
  ResetPeakHeldBytes();
  work();
  return PeakHeldBytes() - before;
}

TEST(SettingsMemoryTest, LoadingAndSavingCostALittleMoreThanTheFile) {
  const struct {
    const char* name;
    size_t line_length;  // with its CR LF
    // The most a load may hold, and a save beside the loaded store (the file merged with the
    // writes), in times the file's size.
    double limit;
  } cases[] = {
      // A line of 13 bytes costs a record of 8. As a string of its own with a slot in a growing
      // list it cost 5 times the file and more.
      {"short lines", 13, 2.0},
      {"long lines", 200000, 1.2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string file = dir / "SKELVARO.INI";
    std::string text;
    for (int section = 0; text.size() < (size_t{4} << 20); ++section) {
      text += "[SECTION" + std::to_string(section) + "]\r\n";
      for (int i = 0; i < 100000 && text.size() < (size_t{4} << 20); ++i) {
        std::string line = "k" + std::to_string(i) + "=";
        line.resize(c.line_length - 2, 'v');
        text += line + "\r\n";
      }
    }
    WriteFile(file, text);
    const auto size = static_cast<double>(text.size());

    std::unique_ptr<TSettingsStore> store;
    const size_t load = PeakOf([&] { store = TSettingsStore::Load(file); });
    EXPECT_LE(load, c.limit * size) << c.name << ": " << load / size << " times the file";
    EXPECT_EQ("vvv", store->Read("SECTION0", "k1", "").substr(0, 3)) << c.name;

    store->Write("SECTION0", "k1", "changed");
    const size_t save = PeakOf([&] { store->Save(); });
    EXPECT_LE(save, c.limit * size) << c.name << ": " << save / size << " times the file";
    EXPECT_NE(std::string::npos, ReadFile(file).find("\r\nk1=changed\r\n")) << c.name;
  }
}

}  // namespace
}  // namespace duduved
