#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "wordlist/text_line.h"

namespace duduved {
namespace {

using testing::TempDir;

// Reads every line of `bytes` through a file with the given buffer size.
std::vector<std::string> Lines(const std::string& bytes, size_t buffer_size = 1 << 16) {
  TempDir dir;
  testing::WriteFile(dir / "in", bytes);
  TextFile file(buffer_size);
  EXPECT_EQ(0, file.Open(dir / "in", File::Mode::kRead));
  TextLineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadTextLine(line)) lines.push_back(line);
  EXPECT_FALSE(reader.ReadTextLine(line)) << "the end stays the end";
  return lines;
}

// Reads every line of `bytes` held in memory, up to the end of the input.
std::vector<std::string> InMemoryLines(std::string bytes) {
  InMemoryLineReader reader(bytes.data(), bytes.data() + TextInputEnd(bytes));
  std::vector<std::string> lines;
  char* line;
  size_t length;
  while (reader.ReadTextLine(line, length)) lines.emplace_back(line, length);
  EXPECT_FALSE(reader.ReadTextLine(line, length)) << "the end stays the end";
  return lines;
}

using L = std::vector<std::string>;

TEST(TextLineTest, LineRules) {
  const struct {
    const char* name;
    std::string bytes;
    L lines;
  } cases[] = {
      {"empty file", "", {}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"last line without end", "a\nb", {"a", "b"}},
      {"empty lines stay", "\n\na\n", {"", "", "a"}},
      {"lone CR is removed", "a\rb\nc\r", {"ab", "c"}},
      {"two CRs before LF", "a\r\r\nb", {"a", "b"}},
      {"a line of CRs is empty", "\r\r\n\rx\r\r", {"", "x"}},
      {"blanks and tabs kept", " a\t \n", {" a\t "}},
      {"Ctrl-Z at line start ends input",
       "a\n\x1a"
       "b\nc\n",
       {"a"}},
      {"Ctrl-Z first in file",
       "\x1a"
       "a\n",
       {}},
      {"Ctrl-Z inside a line is a byte",
       "a\x1a"
       "b\n\x1a",
       {"a\x1a"
        "b"}},
      {"NUL is a byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.lines, Lines(c.bytes)) << c.name;
    EXPECT_EQ(c.lines, InMemoryLines(c.bytes)) << c.name << ", held in memory";
  }
}

TEST(TextLineTest, LinesLongerThanTheBufferAndLineEndsAcrossRefills) {
  const std::string long_line(10000, 'q');
  // Buffers of 7 bytes put CR and LF, and Ctrl-Z, on every possible side of a refill.
  EXPECT_EQ((L{long_line, "ab", "cd"}), Lines(long_line + "\r\nab\r\ncd\r\n", 7));
  EXPECT_EQ((L{"abcdef", "x"}), Lines("abcdef\r\nx\r\n\x1a"
                                      "more",
                                      7));
  EXPECT_EQ((L{"abcdefg", "x\x1a"}), Lines("abcdefg\nx\x1a\n", 7));
  EXPECT_EQ((L{"abcdefgh"}), Lines("abcdef\rgh", 7));
}

// Parts of one input that end after line ends may be read by readers of their own, and give
// the lines of the whole.
TEST(TextLineTest, AnInputHeldInMemoryCanBeReadInParts) {
  const std::string input = "Ab\r\n\rc\nd\r\r\n\n/e\r\nf";
  const L whole = InMemoryLines(input);
  for (size_t split = 0; split <= input.size(); ++split) {
    if (split > 0 && input[split - 1] != '\n') continue;
    std::string bytes = input;
    InMemoryLineReader first(bytes.data(), bytes.data() + split);
    InMemoryLineReader second(bytes.data() + split, bytes.data() + bytes.size());
    L lines;
    char* line;
    size_t length;
    while (first.ReadTextLine(line, length)) lines.emplace_back(line, length);
    EXPECT_EQ(bytes.data() + split, first.Next());
    while (second.ReadTextLine(line, length)) lines.emplace_back(line, length);
    EXPECT_EQ(whole, lines) << "split at " << split;
  }
  EXPECT_EQ((L{"Ab", "c", "d", "", "/e", "f"}), whole);
}

}  // namespace
}  // namespace duduved
