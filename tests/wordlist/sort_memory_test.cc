// The memory a sort costs follows the list, not its longest line: a word keeps at most 255
// bytes, and only those are made, whatever the code page and however long the line.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/allocation_meter.h"
#include "support/test_env.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

using testing::HeldBytes;
using testing::PeakHeldBytes;
using testing::ResetPeakHeldBytes;

TEST(SortMemoryTest, ALongLineCostsNoCopiesOfItself) {
  const struct {
    const char* name;
    CodePage code_page;
    std::string letters;  // the long line is made of these
    std::string word;     // its first bytes, as the sorted copy keeps them
  } cases[] = {
      {"UTF-8 letters", CodePage::kUtf8, "ÆØÅȺİẞ", "æøåⱥiß"},
      {"ASCII in UTF-8", CodePage::kUtf8, "ABCDEF", "abcdef"},
      {"Windows-1252", CodePage::kCp1252, "\xC6\xD8\xC5", "\xE6\xF8\xE5"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::TestEnv env;
    SetWordListCodePage(c.code_page);
    std::string list = "b\nA/x\n";
    while (list.size() < (size_t{6} << 20)) list += c.letters;
    list += "/flags\nc\n";
    testing::WriteFile(dir / "ord.dic", list);

    const size_t before = HeldBytes();
    ResetPeakHeldBytes();
    SortWordList(dir / "ord.dic", dir / "ord.txt", {}, {}, SortOptions{1, 0});
    const size_t peak = PeakHeldBytes() - before;
    SetWordListCodePage(CodePage::kCp1252);

    // The list itself, read whole, and buffers of a fixed size.
    EXPECT_LE(peak, list.size() + (size_t{2} << 20))
        << c.name << ": " << static_cast<double>(peak) / static_cast<double>(list.size())
        << " times the list";
    std::string word;
    while (word.size() < 255) word += c.word;
    std::string expected;
    for (const std::string& w : std::set<std::string>{"a", "b", "c", word.substr(0, 255)}) {
      expected += w + "\r\n";  // std::string orders by byte value
    }
    EXPECT_EQ(expected, testing::ReadFile(dir / "ord.txt")) << c.name;
  }
}

}  // namespace
}  // namespace duduved
