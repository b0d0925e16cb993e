// duduved-cli run as a whole process: arguments, output, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace duduved {
namespace {

using testing::ReadFile;
using testing::RunCli;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

TEST(CliTest, ConvertPrintsTheCountersAndDerivesTheOutputNames) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "Hus/ABC\r\nhus\r\nHUS/x\r\n");
  const RunResult r = RunCli(dir, {"convert", "ord.dic"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("NonEmptyLines: 3\nWrittenWords: 1\nLongestLine: 7\nLongestWord: 3\nRecordCount: 1\n",
            r.out);
  EXPECT_EQ("hus\r\n", ReadFile(dir / "ord.txt"));
  EXPECT_EQ(44u, ReadFile(dir / "ord.rdb").size());
}

TEST(CliTest, ConvertAsJsonWithNamedOutputsAndUtf8) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "ÆRE\nære\n");
  const RunResult r =
      RunCli(dir, {"convert", "--codepage", "utf-8", "--json", "ord.dic", "a.txt", "b.rdb"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "{\"NonEmptyLines\": 2, \"WrittenWords\": 1, \"LongestLine\": 4, \"LongestWord\": 4, "
      "\"RecordCount\": 1}\n",
      r.out);
  EXPECT_EQ("ære\r\n", ReadFile(dir / "a.txt"));
}

TEST(CliTest, SortTellsItsPhasesOnStandardError) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "b\nA\n");
  const RunResult r = RunCli(dir, {"sort", "ord.dic"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("a\r\nb\r\n", ReadFile(dir / "ord.txt"));
  EXPECT_NE(std::string::npos,
            r.err.find("Leser inn fil ...\nSorterer ...\nSkriver til fil ...\nFerdig.\n"))
      << r.err;
}

TEST(CliTest, FailuresAndBadUsage) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "abc\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err_part;
  } cases[] = {
      {{"convert", "missing.dic"}, 1, "FEIL: Feil under åpning av missing.dic  (2)"},
      {{"convert", "ord.dic", "x.txt", "no/such/x.rdb"}, 1, "Duduved: File not found."},
      {{"convert", "ord.dic", "/dev/full", "x.rdb"}, 1, "Duduved: Disk full."},
      {{"sort", "missing.dic"}, 1, "Duduved: File not found."},
      {{"sort", "ord.dic", "/dev/full"}, 1, "Duduved: Disk full."},
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"convert"}, 2, "convert takes"},
      {{"convert", "ord.dic", "x.txt"}, 2, "convert takes"},
      {{"convert", "--codepage", "latin9", "ord.dic"}, 2, "unknown code page"},
      {{"sort", "--json", "ord.dic"}, 2, "unknown option"},
      {{"sort", "a", "b", "c"}, 2, "sort takes"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunCli(dir, c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(c.status, r.status) << joined << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.err_part)) << joined << r.err;
  }
}

TEST(CliTest, HelpDescribesTheCommands) {
  TempDir dir;
  const RunResult r = RunCli(dir, {"--help"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("convert [--codepage cp1252|utf-8] [--json]"));
  EXPECT_NE(std::string::npos, r.out.find("sort [--codepage cp1252|utf-8] WORDLIST [OUT]"));
}

}  // namespace
}  // namespace duduved
