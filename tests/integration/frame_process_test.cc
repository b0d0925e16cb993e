// Start-up and shut-down seen from outside: duduved-cli run as a whole process in a temporary
// home, application-data folder and current directory, with a registry file view.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace duduved {
namespace {

namespace fs = std::filesystem;

// A date and time, a blank and the message: the messages of a log, or "<bad line>".
std::vector<std::string> LogMessages(const std::string& text) {
  // Lines end in CRLF. The last line may have no CRLF, and then it runs to the end of the text.
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Skip the two characters of the CRLF.
    start = end + 2;
    // "dd.mm.yyyy hh:mm:ss " (the time is left out at midnight).
    const bool dated = line.size() > 11 && line[2] == '.' && line[5] == '.' && line[10] == ' ';
    const bool timed = dated && line.size() > 20 && line[13] == ':' && line[16] == ':';
    // substr(20) strips "dd.mm.yyyy hh:mm:ss " and substr(11) strips the date and its blank. So
    // "01.02.2027 x" gives "x". A line of any other shape is kept with a "<bad line>" mark.
    messages.push_back(timed ? line.substr(20) : dated ? line.substr(11) : "<bad line> " + line);
  }
  return messages;
}

using testing::ReadFile;
using testing::RunResult;
using testing::WriteFile;

class FrameProcessTest : public ::testing::Test {
 protected:
  FrameProcessTest() {
    std::string pattern = (fs::temp_directory_path() / "duduved-process-XXXXXX").string();
    // If mkdtemp fails, dir_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    fs::create_directory(Cwd());
    // The registry view supplies the logon name, computer name, domain and interface address that
    // appear in the LOGIN line as name, node and IP.
    WriteFile(dir_ + "/registry.txt",
              "[Network\\Logon]\nUsername=kari\n"
              "[System\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
              "ComputerName=maskin\n"
              "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\nDomain=firma.no\n"
              "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces\\eth0]\n"
              "DhcpIPAddress=10.1.2.3\n");
  }
  ~FrameProcessTest() override {
    std::error_code ignored;
    // Owner rights are given back to the top folder before removal. All errors are ignored, so
    // teardown never fails a test.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string Cwd() const { return dir_ + "/work"; }
  std::string Root() const { return dir_ + "/appdata/Skelvaro/"; }
  std::string Log() const { return Root() + "log/duduved-cli.log"; }
  std::vector<std::string> LogLines() const { return LogMessages(ReadFile(Log())); }

  RunResult Run(const std::vector<std::string>& args) {
    // The child gets the test's environment for the temporary folder, plus the path of the
    // registry view.
    std::vector<std::string> env = testing::TestEnvironment(dir_);
    env.push_back("DUDUVED_REGISTRY_FILE=" + dir_ + "/registry.txt");
    return testing::RunProcess(DUDUVED_CLI, args, Cwd(), env);
  }

  // The 21 standard folder names.
  static std::vector<std::string> Folders() {
    // The order here is the order the tree-creation lines appear in the log.
    return {"etc",
            "log",
            "data",
            "data/lindwave",
            "data/vordu",
            "data/qx7",
            "data/docs",
            "spool",
            "export",
            "export/xml",
            "export/csv",
            "export/html",
            "export/html/varer",
            "import",
            "images",
            "tmp",
            "xml",
            "backup",
            "maler",
            "maler/docs",
            "maler/qx7"};
  }

  std::string dir_;
};

TEST_F(FrameProcessTest, FirstRunCreatesTheTreeSettingsAndLog) {
  const RunResult r = Run({"folder", "tmp"});
  ASSERT_EQ(0, r.status) << r.err;
  // The "folder" command prints the folder's full path with a trailing slash.
  EXPECT_EQ(Root() + "tmp/\n", r.out);
  EXPECT_EQ("", r.err);
  const std::string settings = ReadFile(Root() + "etc/SKELVARO.INI");
  std::vector<std::string> expected_log = {"Oppretter mappen " + Root() + " med undermapper"};
  for (const std::string& name : Folders()) {
    EXPECT_TRUE(fs::is_directory(Root() + name)) << name;
    EXPECT_NE(std::string::npos,
              settings.find("\r\n" + name + "_folder=" + Root() + name + "/\r\n"))
        << name;
    expected_log.push_back("Oppretter mappen " + Root() + name);
  }
  // The new settings file starts with [FOLDERS], and every folder has a "<name>_folder=" entry
  // pointing into the tree.
  EXPECT_EQ(0u, settings.rfind("[FOLDERS]\r\n", 0));
  // The log holds the root line and then one creation line per folder, in Folders() order.
  EXPECT_EQ(expected_log, LogLines());
  // The settings file goes into the tree's etc folder, not into the current directory.
  EXPECT_FALSE(fs::exists(Cwd() + "/SKELVARO.INI"));
}

TEST_F(FrameProcessTest, DebugRunLogsStartAndEnd) {
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  fs::remove(Log());
  const RunResult r = Run({"--debug", "folder", "log"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string settings = Root() + "etc/SKELVARO.INI";
  // Order of a debug run: start, settings file, upper-cased user, login details, settings update,
  // and the summary with its counts.
  EXPECT_EQ((std::vector<std::string>{
                "START: " + fs::canonical(DUDUVED_CLI).string(),
                "INIFIL: " + settings,
                "BRUKER: KARI",
                "LOGIN: kari  node: maskin.firma.no IP:10.1.2.3",
                "Oppdaterer " + settings,
                "AVSLUTTER PROGRAM. 0 feilmeldinger og 0 advarsler",
            }),
            LogLines());
}

TEST_F(FrameProcessTest, NoSwitchesNoSettingLogNothing) {
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  fs::remove(Log());
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  // Without "--debug" and without a setting asking for it, a run on an existing tree creates no
  // log at all.
  EXPECT_FALSE(fs::exists(Log()));
}

TEST_F(FrameProcessTest, InstallOnAnExistingTreeLogs183ForEachFolder) {
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  fs::remove(Log());
  const RunResult r = Run({"-install", "folder", "tmp"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = LogLines();
  // "-install" tries the whole tree again. Each folder that already exists is logged as an error
  // with code 183, and the summary counts all 21 of them.
  ASSERT_EQ(22u + 6u, lines.size());
  EXPECT_EQ("Oppretter mappen " + Root() + " med undermapper", lines[0]);
  for (size_t i = 0; i < Folders().size(); ++i) {
    EXPECT_EQ("FEIL: [mkdirsafe:183] kan ikke opprette mappen " + Root() + Folders()[i],
              lines[i + 1]);
  }
  EXPECT_EQ(0u, lines[22].rfind("START: ", 0));
  EXPECT_EQ("AVSLUTTER PROGRAM. 21 feilmeldinger og 0 advarsler", lines.back());

  // The install command does the same.
  fs::remove(Log());
  const RunResult install = Run({"install"});
  ASSERT_EQ(0, install.status) << install.err;
  // The "install" command prints the root path and logs the same 28 lines.
  EXPECT_EQ(Root() + "\n", install.out);
  EXPECT_EQ(28u, LogLines().size());
}

TEST_F(FrameProcessTest, InstallOnAFirstRunCreatesTheTreeOnce) {
  const RunResult r = Run({"install"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = LogLines();
  // On a first run, "install" and the normal first-run creation together make the tree only once:
  // 22 tree lines and six start and end lines, not two sets.
  ASSERT_EQ(22u + 6u, lines.size());
  EXPECT_EQ("Oppretter mappen " + Root() + "maler/qx7", lines[21]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 0 feilmeldinger og 0 advarsler", lines.back());
}

TEST_F(FrameProcessTest, SettingsFileInTheCurrentDirectoryWithProgramDebug) {
  // The section and key are lower case and the key line has blanks around "=", yet ProgramDebug
  // still turns on the start and end lines.
  WriteFile(Cwd() + "/SKELVARO.INI", "; mine\r\n[standard]\r\n programdebug = 1\r\n");
  const RunResult r = Run({"folder", "data"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = LogLines();
  // No tree: the settings folder exists; the data folder is made by its lookup.
  ASSERT_EQ(6u, lines.size()) << ReadFile(Log());
  EXPECT_EQ("INIFIL: " + Cwd() + "/SKELVARO.INI", lines[1]);
  EXPECT_EQ("Oppdaterer " + Cwd() + "/SKELVARO.INI", lines[4]);
  const std::string settings = ReadFile(Cwd() + "/SKELVARO.INI");
  // The file is rewritten as "key=value" without blanks, the "; mine" comment line is not kept,
  // and the [FOLDERS] section is added with etc_folder set to the current directory.
  EXPECT_EQ(0u, settings.rfind("[standard]\r\nprogramdebug=1\r\n\r\n[FOLDERS]\r\netc_folder=" +
                               Cwd() + "/\r\n"));
  EXPECT_FALSE(fs::exists(Root() + "etc"));
}

TEST_F(FrameProcessTest, ReadOnlySettingsFileIsNotWritten) {
  const std::string text = "[STANDARD]\r\nProgramDebug=1\r\n";
  WriteFile(Cwd() + "/SKELVARO.INI", text);
  ASSERT_EQ(0, ::chmod((Cwd() + "/SKELVARO.INI").c_str(), 0444));
  const RunResult r = Run({"folder", "tmp"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Root() + "tmp/\n", r.out);
  EXPECT_EQ("", r.err);
  // A settings file without write permission keeps its exact bytes. The run still succeeds and
  // only logs a warning.
  EXPECT_EQ(text, ReadFile(Cwd() + "/SKELVARO.INI"));
  const std::vector<std::string> lines = LogLines();
  ASSERT_LE(2u, lines.size());
  EXPECT_EQ("ADVARSEL: " + Cwd() + "/SKELVARO.INI er skrivebeskyttet og vil ikke bli lagret.",
            lines[lines.size() - 2]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 0 feilmeldinger og 1 advarsler", lines.back());
}

TEST_F(FrameProcessTest, SwitchQuirksAndOverrides) {
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  const struct {
    std::vector<std::string> args;
    const char* user_line;
    const char* login_line;
  } cases[] = {
      {{"--user", "--debug", "folder", "tmp"},
       "BRUKER: --DEBUG",
       "LOGIN: kari  node: maskin.firma.no IP:10.1.2.3"},
      {{"--debug", "--user", "åse", "-ip", "192.168.100.200.7", "folder", "tmp"},
       "BRUKER: ÅSE",
       "LOGIN: kari  node: maskin.firma.no IP:192.168.100.200"},
      // The value of "--caption" is scanned as a switch too: "-ip" takes "--debug", which also
      // turns debug mode on.
      {{"--caption", "-ip", "--debug", "folder", "tmp"},
       "BRUKER: KARI",
       "LOGIN: kari  node: maskin.firma.no IP:--debug"},
  };
  for (const auto& c : cases) {
    fs::remove(Log());
    const RunResult r = Run(c.args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Root() + "tmp/\n", r.out);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(6u, lines.size()) << ReadFile(Log());
    // Index 2 is the user line and index 3 the login line of the six-line debug log. The user name
    // is upper-cased, a "--user" override replaces the registry name only in the user line, and
    // "-ip" replaces the address cut to 15 characters.
    EXPECT_EQ(c.user_line, lines[2]);
    EXPECT_EQ(c.login_line, lines[3]);
  }
}

TEST_F(FrameProcessTest, SummaryCountsErrorLinesAndClearLogEmptiesTheLog) {
  ASSERT_EQ(0, Run({"folder", "tmp"}).status);
  // A stored data folder that cannot be made sends start-up back to the default and the tree.
  WriteFile(dir_ + "/plain", "");
  std::string settings = ReadFile(Root() + "etc/SKELVARO.INI");
  // data_folder= is 12 characters, so the value starts there. Its Root() prefix is replaced, which
  // leaves a data folder below a plain file.
  settings.replace(settings.find("data_folder=") + 12, Root().size(), dir_ + "/plain/");
  WriteFile(Root() + "etc/SKELVARO.INI", "[STANDARD]\r\nClearLogFileOnStartup=1\r\n" + settings);
  const RunResult r = Run({"--debug", "folder", "data"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Root() + "data/\n", r.out);
  const std::vector<std::string> lines = LogLines();
  // The ClearLog line comes first. Then come the 22 tree lines, where each existing folder counts
  // as one of the 21 errors, and then the six start and end lines.
  ASSERT_EQ(1u + 22u + 6u, lines.size()) << ReadFile(Log());
  EXPECT_EQ("LOGGFIL TØMT (TextFile.ClearLog).", lines[0]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 21 feilmeldinger og 0 advarsler", lines.back());
}

TEST_F(FrameProcessTest, CodePageSettingAndTheCommandLine) {
  WriteFile(Cwd() + "/SKELVARO.INI", "[STANDARD]\r\nCodePage=65001\r\n");
  WriteFile(Cwd() + "/ord.dic", "ÆRE\n");
  ASSERT_EQ(0, Run({"convert", "ord.dic"}).status);
  // "convert" writes ord.txt beside ord.dic, lower-cased, with CRLF endings, reading the input in
  // the code page from the settings.
  EXPECT_EQ("ære\r\n", ReadFile(Cwd() + "/ord.txt"));
  // Read as Windows-1252, the two bytes of "Æ" are "Ã" and "†"; "Ã" lower-cases to "ã".
  ASSERT_EQ(0, Run({"convert", "--codepage", "cp1252", "ord.dic"}).status);
  EXPECT_EQ("\xE3\x86re\r\n", ReadFile(Cwd() + "/ord.txt"));
}

TEST_F(FrameProcessTest, UnreadableSettingsFileEndsStartup) {
  // A settings file that exists but whose reads fail, whoever runs the test.
  fs::create_symlink("/proc/self/mem", Cwd() + "/SKELVARO.INI");
  const RunResult r = Run({"folder", "tmp"});
  // Start-up failure ends the process with status 1.
  EXPECT_EQ(1, r.status);
  // What failed and why first, then the error box.
  EXPECT_EQ("duduved-cli: start-up: " + Cwd() + "/SKELVARO.INI: Input/output error\n" +
                "Duduved: Cannot open file " + Cwd() + "/SKELVARO.INI.\n",
            r.err);
}

// Bad usage and help are answered before start-up: no folder, settings file or log appears,
// also with the switches that would create the tree or log the start.
TEST_F(FrameProcessTest, UsageErrorsAndHelpDoNotStartTheFrame) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--debug"}, 2},
      {{"-ip"}, 2},
      {{"nonsense"}, 2},
      {{"folder"}, 2},
      {{"-install", "convert", "--bogus", "x.dic"}, 2},
      {{"--debug", "sort", "a", "b", "c"}, 2},
      {{"-install", "folder", "--help"}, 0},
      {{"--debug", "help", "send"}, 0},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.args[0] << " " << c.args.back() << r.err;
    EXPECT_FALSE(fs::exists(Root())) << c.args[0] << " " << c.args.back();
    EXPECT_TRUE(fs::is_empty(Cwd())) << c.args[0] << " " << c.args.back();
  }
  // A normal run afterwards does create the log, which shows the setup itself would have allowed
  // the files checked for above.
  EXPECT_EQ(0, Run({"folder", "tmp"}).status);
  EXPECT_TRUE(fs::exists(Log()));
}

}  // namespace
}  // namespace duduved
