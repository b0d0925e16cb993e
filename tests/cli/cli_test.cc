// duduved-cli run as a whole process: arguments, output, messages and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace duduved {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProcess;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

// Builds one text of the arguments for failure messages, each in quotes and followed by a space,
// so that {"sort", "-"} gives "'sort' '-' " and an empty argument still shows as ''.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "'" + a + "' ";
  return text;
}

TEST(CliTest, ConvertPrintsTheCountersAndDerivesTheOutputNames) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "Hus/ABC\r\nhus\r\nHUS/x\r\n");
  // Only the input name is given, so convert derives both output names from it: ord.dic becomes
  // ord.txt and ord.rdb in the same folder.
  const RunResult r = RunCli(dir, {"convert", "ord.dic"});
  EXPECT_EQ(0, r.status) << r.err;
  // All three lines clean to "hus", so there is one written word. LongestLine is 7 for "Hus/ABC",
  // which shows that the CR LF is not counted.
  EXPECT_EQ("NonEmptyLines: 3\nWrittenWords: 1\nLongestLine: 7\nLongestWord: 3\nRecordCount: 1\n",
            r.out);
  EXPECT_EQ("hus\r\n", ReadFile(dir / "ord.txt"));
  // Only the size of the record file is checked, not its bytes.
  EXPECT_EQ(44u, ReadFile(dir / "ord.rdb").size());
}

// Both forms of an option's value, and the options before, between and after the names.
TEST(CliTest, ConvertAsJsonWithNamedOutputsAndUtf8) {
  TempDir dir;
  // With --codepage utf-8, "ÆRE" is 4 bytes because Æ takes two, which gives LongestLine and
  // LongestWord 4. Lower-cased it equals "ære", so WrittenWords is 1.
  WriteFile(dir / "ord.dic", "ÆRE\nære\n");
  // The same run is made with the separate and the "=" forms of --codepage, and with options
  // placed before, between and after the names. Both runs write into the same folder, so a.txt is
  // checked after each run.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "--codepage", "utf-8", "--json", "ord.dic", "a.txt",
                                 "b.rdb"},
        std::vector<std::string>{"convert", "ord.dic", "--codepage=utf-8", "a.txt", "b.rdb",
                                 "--json"}}) {
    const RunResult r = RunCli(dir, args);
    EXPECT_EQ(0, r.status) << Joined(args) << r.err;
    EXPECT_EQ(
        "{\"NonEmptyLines\": 2, \"WrittenWords\": 1, \"LongestLine\": 4, \"LongestWord\": 4, "
        "\"RecordCount\": 1}\n",
        r.out);
    EXPECT_EQ("", r.err) << Joined(args);
    EXPECT_EQ("ære\r\n", ReadFile(dir / "a.txt"));
  }
}

TEST(CliTest, SortTellsItsPhasesOnStandardError) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "b\nA\n");
  const RunResult r = RunCli(dir, {"sort", "ord.dic"});
  // "A" is lower-cased before sorting, so the byte order gives a then b, each ended by CR LF.
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("a\r\nb\r\n", ReadFile(dir / "ord.txt"));
  // find is used rather than an equality check, so other text may come before or after the four
  // phase lines.
  EXPECT_NE(std::string::npos,
            r.err.find("Leser inn fil ...\nSorterer ...\nSkriver til fil ...\nFerdig.\n"))
      << r.err;
}

// Every failure names the operation, the file and the reason in plain words before the
// program's own box text; bad usage says what is wrong and, for a mistyped option, what was
// meant.
TEST(CliTest, FailuresSayWhatAndWhy) {
  TempDir dir;
  WriteFile(dir / "ord.dic", "abc\n");
  // A folder given as a word list or output makes opening fail with "Is a directory".
  fs::create_directory(dir / "mappe");
  // err_part is matched as a substring, so a case states only the part that tells it apart. Status
  // 1 marks a failed file operation and 2 marks bad usage.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err_part;
  } cases[] = {
      {{"convert", "missing.dic"},
       1,
       "duduved-cli: convert: missing.dic: No such file or directory\n"
       "FEIL: Feil under åpning av missing.dic  (2)\n"},
      {{"convert", "mappe"},
       1,
       "duduved-cli: convert: mappe: Is a directory\nFEIL: Feil under åpning av mappe  (5)\n"},
      {{"sort", "mappe", "x.txt"},
       1,
       "duduved-cli: sort: mappe: Is a directory\nDuduved: File access denied.\n"},
      {{"convert", "ord.dic", "x.txt", "no/such/x.rdb"},
       1,
       "duduved-cli: convert: no/such/x.rdb: No such file or directory\n"
       "Duduved: File not found.\n"},
      {{"convert", "ord.dic", "ord.dic/x.txt", "x.rdb"},
       1,
       "duduved-cli: convert: ord.dic/x.txt: Not a directory\n"},
      {{"convert", "ord.dic", "mappe", "x.rdb"},
       1,
       "duduved-cli: convert: mappe: Is a directory\n"},
      {{"convert", "ord.dic", "/dev/full", "x.rdb"},
       1,
       "duduved-cli: convert: /dev/full: No space left on device\nDuduved: Disk full.\n"},
      {{"convert", "ord.dic", "x.txt", "/dev/full"},
       1,
       "duduved-cli: convert: /dev/full: No space left on device\n"},
      {{"sort", "missing.dic"}, 1, "duduved-cli: sort: missing.dic: No such file or directory\n"},
      {{"sort", "ord.dic", "/dev/full"},
       1,
       "duduved-cli: sort: /dev/full: No space left on device\nDuduved: Disk full.\n"},
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'\nTry 'duduved-cli --help'."},
      {{"convrt", "ord.dic"}, 2, "unknown command 'convrt' (did you mean convert?)"},
      {{"convert"}, 2, "convert takes"},
      {{"convert", "ord.dic", "x.txt"}, 2, "convert takes"},
      {{"convert", "--codepage", "latin9", "ord.dic"}, 2, "unknown code page 'latin9'"},
      {{"sort", "--codepage=latin9", "ord.dic"}, 2, "unknown code page 'latin9'"},
      {{"convert", "--codpage", "utf-8", "ord.dic"},
       2,
       "unknown option '--codpage' (did you mean --codepage?)\n"
       "Try 'duduved-cli convert --help'."},
      {{"convert", "--jsno", "ord.dic"}, 2, "unknown option '--jsno' (did you mean --json?)"},
      {{"convert", "--bogus", "ord.dic"}, 2, "unknown option '--bogus'\n"},
      {{"convert", "--json=yes", "ord.dic"}, 2, "--json takes no value"},
      {{"convert", "ord.dic", "--codepage"}, 2, "--codepage needs a value"},
      {{"convert", "--debug", "ord.dic"}, 2, "start-up switches stand before the command"},
      {{"sort", "--json", "ord.dic"}, 2, "unknown option '--json'"},
      {{"sort", "a", "b", "c"}, 2, "sort takes"},
      {{"sort", "-"}, 2, "sort - needs OUT"},
      {{"convert", "-", "x.txt"}, 2, "convert takes"},
      {{"convert", "-"}, 2, "convert - needs CORRECTED and RECORDS"},
      {{"install", "x"}, 2, "install takes no arguments"},
      {{"send", "--pasive", "ord.dic"}, 2, "unknown option '--pasive' (did you mean --passive?)"},
      {{"help", "sorte"}, 2, "unknown command 'sorte' (did you mean sort?)"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunCli(dir, c.args);
    // Joined names the failing case, because all cases share one test.
    EXPECT_EQ(c.status, r.status) << Joined(c.args) << r.err;
    EXPECT_TRUE(Contains(r.err, c.err_part)) << Joined(c.args) << "\n" << r.err;
  }
}

// Nothing in the home, not even outside it, after bad usage or help: start-up has not run.
TEST(CliTest, BadUsageAndHelpCreateNothing) {
  // Status 2 cases are bad usage and status 0 cases ask for help or the version. Neither kind may
  // write anything, whatever start-up switches come before the command.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"convert", "--bogus", "x.dic"}, 2},
      {{"-install", "convert", "--codepage", "latin9", "x.dic"}, 2},
      {{"--debug", "send", "--port", "99999", "x"}, 2},
      {{"folder"}, 2},
      {{"folder", "../../../../escape"}, 2},
      {{"folder", "data/../../escape"}, 2},
      {{"folder", "/tmp/abs"}, 2},
      {{"folder", ""}, 2},
      {{"folder", "/"}, 2},
      {{"folder", "a//b"}, 2},
      {{"folder", "./tmp"}, 2},
      {{"folder", "tmp//"}, 2},
      {{"folder", "-x"}, 2},
      {{"folder", "data/-x"}, 2},
      {{"folder", "--", "--help"}, 2},
      {{"folder", "a=b"}, 2},
      {{"folder", "tmp\r\n[STANDARD]"}, 2},
      {{"folder", std::string(250, 'a')}, 2},
      {{"folder", "--help"}, 0},
      {{"-install", "folder", "--help"}, 0},
      {{"convert", "--help", "--bogus"}, 0},
      {{"send", "-h"}, 0},
      {{"help", "ftp-settings"}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh home, so anything a case creates shows up in the emptiness check
    // below.
    TempDir home;
    const RunResult r = RunCli(home, c.args);
    EXPECT_EQ(c.status, r.status) << Joined(c.args) << r.err;
    EXPECT_TRUE(fs::is_empty(home.Path())) << Joined(c.args);
    if (c.status == 2) {
      // Bad usage must print only to standard error.
      EXPECT_EQ("", r.out) << Joined(c.args);
    }
  }
  // The climbing names could resolve up to the file-system root, so the check also looks outside
  // the home.
  EXPECT_FALSE(fs::exists("/escape"));
}

// A relative name of plain parts is looked up and stored as given, with one "/" at its end.
TEST(CliTest, FolderStoresAndPrintsTheNameWithOneSlash) {
  TempDir home;
  // Folder names are resolved under this root, which ends in "/".
  const std::string root = home / "appdata/Skelvaro/";
  const struct {
    std::string name;
    std::string key;
  } cases[] = {
      {"tmp", "tmp"},
      {"tmp/", "tmp"},
      {"data/lindwave", "data/lindwave"},
      {"data/lindwave/", "data/lindwave"},
      {"ny/mappe.1", "ny/mappe.1"},
  };
  for (const auto& c : cases) {
    // A name with a trailing "/" maps to the same key as without it. For example, "tmp/" gives key
    // "tmp", prints root + "tmp/", and stores the line "tmp_folder=" + root + "tmp/".
    const RunResult r = RunCli(home, {"folder", c.name});
    EXPECT_EQ(0, r.status) << c.name << r.err;
    EXPECT_EQ(root + c.key + "/\n", r.out) << c.name;
    EXPECT_TRUE(fs::is_directory(root + c.key)) << c.name;
    const std::string settings = ReadFile(root + "etc/SKELVARO.INI");
    // The stored line is matched with CR LF on both sides, so it must be a whole line of the
    // settings file.
    EXPECT_TRUE(Contains(settings, "\r\n" + c.key + "_folder=" + root + c.key + "/\r\n"))
        << settings;
    // No "//" anywhere shows that the slash ending the given name is not doubled when one is
    // added.
    EXPECT_FALSE(Contains(settings, "//")) << settings;
  }
}

// The help of a command is the same whichever way it is asked for, and the whole help holds
// every command's.
TEST(CliTest, HelpPerCommand) {
  TempDir dir;
  const RunResult main_help = RunCli(dir, {"--help"});
  EXPECT_EQ(0, main_help.status);
  // The main help must show each command's synopsis.
  EXPECT_TRUE(Contains(main_help.out, "convert [--codepage cp1252|utf-8] [--json]"));
  EXPECT_TRUE(Contains(main_help.out, "sort [--codepage cp1252|utf-8] WORDLIST [OUT]"));
  const struct {
    std::string command;
    std::string synopsis;
    std::string option;
  } cases[] = {
      {"convert", "convert [--codepage cp1252|utf-8] [--json] WORDLIST [CORRECTED RECORDS]",
       "--json"},
      {"sort", "sort [--codepage cp1252|utf-8] WORDLIST [OUT]", "--codepage CP"},
      {"install", "install\n", "-h, --help"},
      {"folder", "folder NAME", "-h, --help"},
      {"send", "send [FTP OPTIONS] PATH", "--password-stdin"},
      {"fetch", "fetch [FTP OPTIONS] PATH", "--passive"},
      {"ftp-settings", "ftp-settings [--name TEXT] [FTP OPTIONS] [--active]", "--active"},
  };
  for (const auto& c : cases) {
    // Each command's help is asked for both as "COMMAND --help" and as "help COMMAND", and the two
    // outputs must be equal.
    const RunResult asked = RunCli(dir, {c.command, "--help"});
    const RunResult by_help = RunCli(dir, {"help", c.command});
    EXPECT_EQ(0, asked.status) << c.command;
    EXPECT_EQ(asked.out, by_help.out) << c.command;
    EXPECT_EQ("", asked.err) << c.command;
    // The usage line must start the output at position 0, not merely appear in it. The "install\n"
    // synopsis also checks that nothing follows the command name.
    EXPECT_EQ(0u, asked.out.find("Usage: duduved-cli [SWITCHES] " + c.synopsis)) << asked.out;
    // An option line and an example line are each expected at the start of a line, indented by two
    // spaces.
    EXPECT_TRUE(Contains(asked.out, "\n  " + c.option)) << asked.out;
    EXPECT_TRUE(Contains(asked.out, "\n  $ duduved-cli " + c.command)) << asked.out;
    EXPECT_TRUE(Contains(main_help.out,
                         "\nCommand " + c.command + ":\n  duduved-cli [SWITCHES] " + c.synopsis))
        << c.command;
  }
}

// "-" and a pipe are read by both commands; sort reads a pipe in full before it sorts.
TEST(CliTest, StandardInputAndPipes) {
  TempDir dir;
  std::string list;
  // The lines are written in descending number order, about 3.5 MB in all. That is above
  // SortOptions' default parallel_from of 1 MiB, and none of the lines starts in sorted order.
  for (int i = 300000; i > 0; --i) list += "Ord" + std::to_string(i) + "/X\n";
  WriteFile(dir / "ord.dic", list);
  const std::string cli = std::string(DUDUVED_BINARY_DIR) + "/src/cli/duduved-cli";
  // The references come from reading the regular file by name. Every pipe or standard-input run
  // must then match them byte for byte.
  ASSERT_EQ(0, RunCli(dir, {"sort", "ord.dic", "ref.txt"}).status);
  ASSERT_EQ(0, RunCli(dir, {"convert", "ord.dic", "ref.kor", "ref.rdb"}).status);
  const struct {
    std::string shell;
    std::string output;
    std::string reference;
  } cases[] = {
      {"cat ord.dic | " + cli + " sort - ut.txt", "ut.txt", "ref.txt"},
      {"cat ord.dic | " + cli + " sort /dev/stdin ut.txt", "ut.txt", "ref.txt"},
      {cli + " sort - ut.txt < ord.dic", "ut.txt", "ref.txt"},
      {"mkfifo fifo && (cat ord.dic > fifo &) && " + cli + " sort fifo ut.txt", "ut.txt",
       "ref.txt"},
      {"cat ord.dic | " + cli + " convert - ut.kor ut.rdb", "ut.kor", "ref.kor"},
      {"cat ord.dic | " + cli + " convert /dev/stdin ut.kor ut.rdb", "ut.rdb", "ref.rdb"},
  };
  for (const auto& c : cases) {
    // mkfifo fails if the fifo already exists, which would stop that case's && chain. The fifo is
    // therefore removed before every case.
    fs::remove(dir / "fifo");
    // Each case runs through the shell with the test folder as its working directory, so the
    // relative names resolve there.
    const RunResult r =
        RunProcess("/bin/sh", {"-c", c.shell}, dir.Path(), testing::TestEnvironment(dir.Path()));
    EXPECT_EQ(0, r.status) << c.shell << "\n" << r.err;
    // The outputs are compared as whole strings, and the expected message names only the shell
    // line, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(ReadFile(dir / c.output) == ReadFile(dir / c.reference)) << c.shell;
    // The output is removed so a file left by an earlier case cannot pass the next comparison.
    fs::remove(dir / c.output);
  }
}

// A code page that does not fit the word list, and bytes that no word list holds, are told with
// the --codepage to use; the run goes on.
TEST(CliTest, SuspiciousInputIsReported) {
  TempDir dir;
  // In UTF-8, ß, Æ, å and æ take two bytes each. That gives the 8 non-ASCII bytes named in the
  // first warning below.
  WriteFile(dir / "utf8.dic", "Straße\nÆrlig/AB\nblåbær\n");
  // The literal is split because a hex escape takes every hex digit that follows: "\xDFe" would be
  // read as one escape, not as 0xDF followed by "e". In Windows-1252 the same four letters are 4
  // single bytes.
  WriteFile(dir / "cp1252.dic",
            "Stra\xDF"
            "e\n\xC6rlig/AB\nbl\xE5"
            "b\xE6r\n");
  WriteFile(dir / "ascii.dic", "hus\nbil\n");
  // The length is given explicitly because a char pointer alone stops at the first NUL. The string
  // holds 8 bytes: h, u, s and LF, each followed by a NUL.
  WriteFile(dir / "nul.dic", std::string("h\0u\0s\0\n\0", 8));
  const struct {
    std::string file;
    std::string code_page;
    std::string warning;  // empty: none
  } cases[] = {
      {"utf8.dic", "cp1252",
       "looks like UTF-8 (8 of 8 non-ASCII bytes sampled form UTF-8 "
       "characters) but is read as Windows-1252; use --codepage utf-8"},
      {"cp1252.dic", "utf-8",
       "is not valid UTF-8 (4 of 4 non-ASCII bytes sampled are not) but "
       "is read as UTF-8; use --codepage cp1252"},
      {"utf8.dic", "utf-8", ""},
      {"cp1252.dic", "cp1252", ""},
      {"ascii.dic", "utf-8", ""},
      {"ascii.dic", "cp1252", ""},
      {"nul.dic", "cp1252", "holds NUL bytes: probably not a word list"},
  };
  for (const auto& c : cases) {
    // Each case runs under both commands. Convert needs a records name as well.
    for (const std::string command : {"convert", "sort"}) {
      std::vector<std::string> args = {command, "--codepage", c.code_page, c.file, "ut.txt"};
      if (command == "convert") args.push_back("ut.rdb");
      const RunResult r = RunCli(dir, args);
      // A warning never changes the exit status, so the run must still succeed.
      EXPECT_EQ(0, r.status) << Joined(args) << r.err;
      const std::string prefix = "duduved-cli: " + command + ": " + c.file + ": warning: ";
      if (c.warning.empty()) {
        // An empty expected warning means the word "warning" must not appear anywhere on standard
        // error.
        EXPECT_FALSE(Contains(r.err, "warning")) << Joined(args) << r.err;
      } else {
        // The warning must follow the command and the file name, so the test also checks where it
        // is printed and not only its text.
        EXPECT_TRUE(Contains(r.err, prefix + c.warning)) << Joined(args) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace duduved
