// The parts of duduved-cli in the test process: options, the sample of a word list, the
// progress texts, which file a failed write concerns, and the help against the commands and the
// README.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/failure.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/run_cli.h"
#include "platform/file.h"
#include "platform/inout_error.h"
#include "support/test_env.h"
#include "wordlist/convert.h"
#include "wordlist/input_check.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

using testing::Contains;

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// The parse as one text: "error" or "help", then each option as name=value, then the arguments.
std::string Parse(const std::vector<std::string>& args) {
  static constexpr KnownOption kKnown[] = {{"--codepage", true}, {"--json", false}};
  ParsedArguments parsed;
  const std::string error = ParseArguments(args, kKnown, &parsed);
  std::string text = !error.empty() ? error : parsed.help ? "help" : "ok";
  for (const GivenOption& option : parsed.options) {
    text += " " + std::string(option.name) + "=" + option.value;
  }
  for (const std::string& argument : parsed.arguments) text += " [" + argument + "]";
  return text;
}

TEST(OptionsTest, FormsOfOptionsAndArguments) {
  EXPECT_EQ("ok --codepage=utf-8 [a]", Parse({"--codepage", "utf-8", "a"}));
  EXPECT_EQ("ok --codepage=utf-8 [a]", Parse({"a", "--codepage=utf-8"}));
  EXPECT_EQ("ok --codepage= [a]", Parse({"--codepage=", "a"}));
  EXPECT_EQ("ok --codepage=a=b", Parse({"--codepage=a=b"}));
  EXPECT_EQ("ok --json= [-] [--json] [-x]", Parse({"--json", "-", "--", "--json", "-x"}));
  EXPECT_EQ("ok --codepage=--json", Parse({"--codepage", "--json"}));
  EXPECT_EQ("--codepage needs a value [a]", Parse({"a", "--codepage"}));
  EXPECT_EQ("--json takes no value --json= --codepage=x", Parse({"--json=1", "--codepage", "x"}));
  EXPECT_EQ("unknown option '--codpage' (did you mean --codepage?) [x]", Parse({"--codpage", "x"}));
  EXPECT_EQ("unknown option '-codepage' (did you mean --codepage?)", Parse({"-codepage"}));
  EXPECT_EQ("unknown option '--code' (did you mean --codepage?)", Parse({"--code"}));
  EXPECT_EQ("unknown option '--hlep' (did you mean --help?)", Parse({"--hlep"}));
  EXPECT_EQ("unknown option '--verbose'", Parse({"--verbose"}));
  EXPECT_EQ(
      "unknown option '-install': start-up switches stand before the command (duduved-cli "
      "-install COMMAND ...)",
      Parse({"-install"}));
  // Help wins over every error, also one that comes first.
  EXPECT_EQ("help", Parse({"--bogus", "--help"}));
  EXPECT_EQ("help --json=", Parse({"-h", "--json"}));
  EXPECT_EQ("ok [--help]", Parse({"--", "--help"}));
}

struct Counts {
  int64_t bytes, non_ascii, in_utf8_forms, nul;
  bool operator==(const Counts&) const = default;
};

Counts Count(std::string_view block, bool starts_file, bool ends_file) {
  InputSample sample;
  CountSampleBytes(block, starts_file, ends_file, &sample);
  return {sample.bytes, sample.non_ascii, sample.in_utf8_forms, sample.nul};
}

TEST(InputCheckTest, CountsWellFormedUtf8AndCutSequencesAtBlockEdges) {
  const struct {
    std::string block;
    bool starts_file, ends_file;
    Counts expected;
  } cases[] = {
      {"bl\xC3\xA5"
       "b\xC3\xA6r",
       true,
       true,
       {8, 4, 4, 0}},
      {"bl\xE5"
       "b\xE6r",
       true,
       true,
       {6, 2, 0, 0}},  // Windows-1252
      {"\xF0\x9F\x98\x80", true, true, {4, 4, 4, 0}},
      {"\xED\xA0\x80", true, true, {3, 3, 0, 0}},          // a surrogate
      {"\xC0\xAF\xE0\x80\x80", true, true, {5, 5, 0, 0}},  // overlong forms
      {"\xF4\x90\x80\x80", true, true, {4, 4, 0, 0}},      // beyond U+10FFFF
      {std::string("a\0b\0", 4), true, true, {4, 0, 0, 2}},
      // The rest of a sequence that began before the block is skipped ...
      {"\xA6"
       "ab",
       false,
       true,
       {2, 0, 0, 0}},
      {"\xA6"
       "ab",
       true,
       true,
       {3, 1, 0, 0}},
      // ... and one cut off at the block's end is left for the file's end only.
      {"ab\xE2\x82", true, false, {2, 0, 0, 0}},
      {"ab\xE2\x82", true, true, {4, 2, 0, 0}},
      {"ab\xE2\x82\xAC", true, false, {5, 3, 3, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Count(c.block, c.starts_file, c.ends_file)) << c.block;
  }
}

TEST(InputCheckTest, JudgesTheSampleAgainstTheCodePage) {
  const auto judge = [](int64_t non_ascii, int64_t in_utf8_forms, int64_t nul, CodePage cp) {
    InputSample sample;
    sample.bytes = 1000;
    sample.non_ascii = non_ascii;
    sample.in_utf8_forms = in_utf8_forms;
    sample.nul = nul;
    return JudgeSample(sample, cp);
  };
  using V = std::vector<InputConcern>;
  EXPECT_EQ(V{}, judge(0, 0, 0, CodePage::kCp1252));
  EXPECT_EQ(V{}, judge(0, 0, 0, CodePage::kUtf8));
  EXPECT_EQ(V{}, judge(10, 4, 0, CodePage::kCp1252));  // a few bytes that happen to pair up
  EXPECT_EQ(V{InputConcern::kLooksUtf8}, judge(10, 6, 0, CodePage::kCp1252));
  EXPECT_EQ(V{}, judge(10, 10, 0, CodePage::kUtf8));
  EXPECT_EQ(V{InputConcern::kNotUtf8}, judge(10, 9, 0, CodePage::kUtf8));
  EXPECT_EQ((V{InputConcern::kHoldsNul, InputConcern::kLooksUtf8}),
            judge(4, 4, 1, CodePage::kCp1252));
}

// A large list is sampled at its start and across the rest, up to its end.
TEST(InputCheckTest, TheSampleReachesTheEndOfALargeList) {
  TempDir dir;
  const std::string head(int64_t{3} << 20, 'a');
  WriteFile(dir / "big.dic", head + "\nb\xC3\xA6r\n");
  InputSample sample;
  ASSERT_EQ(0, SampleWordList(dir / "big.dic", &sample));
  EXPECT_EQ(2, sample.in_utf8_forms);
  EXPECT_EQ(2, sample.non_ascii);
  EXPECT_LT(sample.bytes, int64_t{2} << 20);  // a sample, not the whole list
  EXPECT_EQ(2, SampleWordList(dir / "missing.dic", &sample));
}

size_t ColumnsOf(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

TEST(ProgressTest, TextsNeverTakeTheLastColumn) {
  const std::string status = "et-svært-langt-filnavn-for-linjen.txt: Laster ned data";
  for (int columns : {1, 10, 20, 40, 60, 80, 120, 300}) {
    const std::string texts[] = {
        ProgressText(5'000'000'000, 9'000'000'000, 1.5, columns),
        ProgressText(123'456'789, 0, 0.4, columns),
        TransferProgressText(1'500'000'000, 2'147'483'647, 12.0, status, columns),
        TransferProgressText(10, 0, 0.0, "x: Klar", columns),
    };
    for (const std::string& text : texts) {
      EXPECT_LE(ColumnsOf(text), static_cast<size_t>(std::max(columns - 1, 0)))
          << columns << ": " << text;
    }
  }
  // Room enough: the full bar and every part; little room: the share and the counts first.
  EXPECT_EQ("[##########----------] 50 / 100 bytes  0.0 MB/s  x.txt: Klar",
            TransferProgressText(50, 100, 10.0, "x.txt: Klar", 80));
  EXPECT_EQ("50 %  50 / 100 bytes  0.0 MB/s  et-svær",
            TransferProgressText(50, 100, 10.0, status, 40));
  EXPECT_EQ(" 50.0 %  1.0 MB/s", ProgressText(1'000'000, 2'000'000, 1.0, 80));
  EXPECT_EQ("ab", FitToColumns("abc", 2));
  EXPECT_EQ("æø", FitToColumns("æøå", 2));
}

// The environment beneath the noting one: every write fails with `err`.
class FailingWrites : public EnvWrapper {
 public:
  FailingWrites(Env* target, int err) : EnvWrapper(target), err_(err) {}
  int64_t Write(int, const char*, size_t, int64_t) override {
    errno = err_;
    return -1;
  }

 private:
  int err_;
};

// A failed write names the output it was for, though it went to the file that was to take the
// output's place; where two outputs share that folder, the folder.
TEST(FailureTest, AFailedWriteNamesItsOutput) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "hus\nbil\n");
  TestEnv env;
  const struct {
    int err;
    bool sort;
    std::string expected_file;
    std::string expected_reason;
  } cases[] = {
      {EIO, true, dir / "ut.txt", "Input/output error"},
      {ENOSPC, false, dir.Path() + "/", "No space left on device"},
  };
  for (const auto& c : cases) {
    FailingWrites failing(&env, c.err);
    WriteFaultNotingEnv noting(&failing);
    testing::ScopedEnv scoped(&noting);
    ClearWriteFault();
    const RunFiles files{dir / "ord.dic",
                         c.sort ? std::vector<std::string>{dir / "ut.txt"}
                                : std::vector<std::string>{dir / "ut.txt", dir / "ut.rdb"}};
    int code = 0;
    try {
      if (c.sort) {
        SortWordList(files.input, files.outputs[0]);
      } else {
        ConvertWordList(files.input, files.outputs[0], files.outputs[1]);
      }
    } catch (const EInOutError& error) {
      code = error.Code();
    }
    ASSERT_NE(0, code) << c.expected_file;
    const FileFault fault = DiagnoseFileFailure(code, files);
    EXPECT_EQ(c.expected_file, fault.file);
    EXPECT_EQ(c.expected_reason, fault.reason);
  }
}

// Without a recorded write the files are looked at again: the first that cannot be opened as
// the run opens it.
TEST(FailureTest, WithoutAFailedWriteTheFilesAreLookedAt) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "hus\n");
  std::filesystem::create_directory(dir / "mappe");
  ClearWriteFault();
  const struct {
    RunFiles files;
    std::string file, reason;
  } cases[] = {
      {{dir / "nei.dic", {dir / "a.txt"}}, dir / "nei.dic", "No such file or directory"},
      {{dir / "mappe", {dir / "a.txt"}}, dir / "mappe", "Is a directory"},
      {{dir / "ord.dic", {dir / "a.txt", dir / "nei/b.rdb"}},
       dir / "nei/b.rdb",
       "No such file or directory"},
      {{dir / "ord.dic", {dir / "ord.dic/b.rdb"}}, dir / "ord.dic/b.rdb", "Not a directory"},
      {{dir / "ord.dic", {dir / "mappe"}}, dir / "mappe", "Is a directory"},
      {{"-", {dir / "a.txt"}}, "standard input", "No space left on device"},
  };
  for (const auto& c : cases) {
    const FileFault fault = DiagnoseFileFailure(101, c.files);
    EXPECT_EQ(c.file, fault.file);
    EXPECT_EQ(c.reason, fault.reason);
  }
  EXPECT_EQ("Not a directory", ReasonForCode(3));
  EXPECT_EQ("Permission denied", ReasonForCode(5));
  EXPECT_EQ("Illegal seek", ReasonForCode(29));  // an errno without a Windows number
  EXPECT_EQ("Read beyond end of file", ReasonForCode(100));
}

// Every option a command takes is in its help and in the README, and the help names no option
// the command does not take.
TEST(HelpTest, TheHelpAndTheReadmeAgreeWithTheCommands) {
  const std::string readme = ReadFile(std::string(DUDUVED_SOURCE_DIR) + "/README.md");
  ASSERT_EQ(Commands().size(), CommandHelps().size());
  for (const Command& command : Commands()) {
    const CommandHelp* help = FindCommandHelp(command.name);
    ASSERT_NE(nullptr, help) << command.name;
    const std::string text = CommandHelpText(*help);
    // The whole help holds the command's description, indented.
    size_t start = 0;
    while (start < help->description.size()) {
      size_t end = help->description.find('\n', start);
      if (end == std::string_view::npos) end = help->description.size();
      const std::string line(help->description.substr(start, end - start));
      if (!line.empty()) {
        EXPECT_TRUE(Contains(MainHelpText(), "\n  " + line + "\n")) << line;
      }
      start = end + 1;
    }
    EXPECT_TRUE(Contains(readme, "duduved-cli [SWITCHES] " + std::string(command.name)))
        << command.name;
    for (const KnownOption& option_info : command.options) {
      EXPECT_TRUE(Contains(text, "\n  " + std::string(option_info.name)))
          << command.name << option_info.name;
      EXPECT_TRUE(Contains(readme, "`" + std::string(option_info.name))) << option_info.name;
    }
    for (const HelpOption& option : help->options) {
      const std::string name(option.name.substr(0, option.name.find(' ')));
      bool taken = false;
      for (const KnownOption& option_info : command.options) taken |= option_info.name == name;
      EXPECT_TRUE(taken) << command.name << " " << name;
    }
  }
  for (const char* shared : {"--host \"\"", "nb_NO.old", "nb_NO.rdb", "--option=value",
                             "did you mean", "--codepage utf-8", "help COMMAND"}) {
    EXPECT_TRUE(Contains(readme, shared)) << shared;
  }
  EXPECT_TRUE(Contains(MainHelpText(), "nb_NO.old"));
  EXPECT_TRUE(Contains(MainHelpText(), "an empty HOST is refused"));
}

}  // namespace
}  // namespace duduved
