// duduved-cli never writes over its word list, and an output is either the old file or the whole
// new one: refused clashes, failures before the work, and runs killed part-way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/run_cli.h"

namespace duduved {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunCli;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

// The files of a folder (not its sub-folders) with their bytes; links as the text they hold.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  // Keyed by file name, so two snapshots of a folder compare equal only when no file was added,
  // removed or changed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Links are checked first and recorded as their target text, so a link is neither read through
    // nor counted as the file it points to.
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (!entry.is_directory()) {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

// Arguments joined with spaces, used only to name the failing case in messages.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += a + " ";
  return text;
}

TEST(OutputSafetyTest, NamesOfOneFileAreRefusedAndTouchNothing) {
  TempDir dir;
  for (const char* name : {"liste.txt", "a.lst", "b.lst", "c.lst"}) {
    // Each list ends with its own name, so no two files hold the same bytes and any swap between
    // them shows in the snapshot.
    WriteFile(dir / name, std::string("Hus\r\nbil\r\n") + name);
  }
  WriteFile(dir / "c.out", "old output");
  // A hard link and a symlink to a.lst are the same file under other names, so a clash must be
  // found by file identity and not by spelling.
  fs::create_hard_link(dir / "a.lst", dir / "hard.txt");
  fs::create_symlink("a.lst", dir / "sym.rdb");
  // Prefix of the hint given when a one-argument form would derive an output that collides with
  // the word list.
  const std::string kDerived = "duduved-cli: name the output yourself: duduved-cli ";
  const struct {
    std::vector<std::string> args;
    // Fragments that must each appear in standard error; other text around them is allowed.
    std::vector<std::string> err_parts;
  } cases[] = {
      {{"convert", "liste.txt"},
       {"duduved-cli: convert: liste.txt: an output may not be the word list itself\n"
        "Duduved: Ordlisten og korrigert fil er samme fil: liste.txt og liste.txt.\n",
        kDerived + "convert WORDLIST CORRECTED RECORDS"}},
      {{"convert", "a.lst", "a.lst", "a.rdb"},
       {"Duduved: Ordlisten og korrigert fil er samme fil: a.lst og a.lst.\n"}},
      {{"convert", "b.lst", "b.txt", "b.lst"},
       {"Duduved: Ordlisten og recordfilen er samme fil: b.lst og b.lst.\n"}},
      {{"convert", "c.lst", "c.out", "c.out"},
       {"duduved-cli: convert: c.out: the two outputs may not be one file\n"
        "Duduved: Korrigert fil og recordfilen er samme fil: c.out og c.out.\n"}},
      {{"convert", "a.lst", "hard.txt", "a.rdb"},
       {"Duduved: Ordlisten og korrigert fil er samme fil: a.lst og hard.txt.\n"}},
      {{"convert", "a.lst", "a.txt", "sym.rdb"},
       {"Duduved: Ordlisten og recordfilen er samme fil: a.lst og sym.rdb.\n"}},
      {{"sort", "liste.txt"},
       {"Duduved: Ordlisten og den sorterte filen er samme fil: liste.txt og liste.txt.\n",
        kDerived + "sort WORDLIST OUT"}},
      {{"sort", "a.lst", "./a.lst"},
       {"Duduved: Ordlisten og den sorterte filen er samme fil: a.lst og ./a.lst.\n"}},
      {{"sort", "a.lst", "hard.txt"},
       {"duduved-cli: sort: hard.txt: an output may not be the word list itself\n"
        "Duduved: Ordlisten og den sorterte filen er samme fil: a.lst og hard.txt.\n"}},
  };
  // Snapshot taken once; every refused case must leave the folder exactly as it was, so no case
  // may create, empty or replace a file.
  const auto before = FilesIn(dir.Path());
  for (const auto& c : cases) {
    const RunResult r = RunCli(dir, c.args);
    EXPECT_EQ(1, r.status) << Joined(c.args) << r.err;
    for (const auto& part : c.err_parts) {
      EXPECT_NE(std::string::npos, r.err.find(part)) << Joined(c.args) << r.err;
    }
    // Without the "Leser inn fil" line, the word list was never read: the refusal came first.
    EXPECT_EQ(std::string::npos, r.err.find("Leser inn fil")) << Joined(c.args);
    EXPECT_EQ("", r.out) << Joined(c.args);
    EXPECT_EQ(before, FilesIn(dir.Path())) << Joined(c.args);
  }
}

// An output in a missing folder ends the run before the word list is read, and nothing is
// emptied on the way.
TEST(OutputSafetyTest, AMissingOutputFolderFailsBeforeTheWork) {
  TempDir dir;
  WriteFile(dir / "e.lst", "b\na\n");
  WriteFile(dir / "keep.txt", "old corrected");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"convert", "e.lst", "keep.txt", "nodir/keep.rdb"},
       "duduved-cli: convert: nodir/keep.rdb: No such file or directory\n"
       "Duduved: File not found.\n"},
      {{"sort", "e.lst", "nodir/e.txt"},
       "Leser inn fil ...\nduduved-cli: sort: nodir/e.txt: No such file or directory\n"
       "Duduved: File not found.\n"},
  };
  const auto before = FilesIn(dir.Path());
  for (const auto& c : cases) {
    const RunResult r = RunCli(dir, c.args);
    EXPECT_EQ(1, r.status) << Joined(c.args);
    EXPECT_EQ(c.err, r.err) << Joined(c.args);
    // keep.txt still holds "old corrected", so a failed run does not empty an existing output.
    EXPECT_EQ(before, FilesIn(dir.Path())) << Joined(c.args);
  }
}

// Starts duduved-cli with its output thrown away; the caller waits for it.
pid_t StartCli(const TempDir& home, const std::vector<std::string>& args) {
  // All standard streams go to /dev/null and the pid is returned unwaited, so a test can kill the
  // child at a chosen moment.
  return testing::StartProcess(std::string(DUDUVED_BINARY_DIR) + "/src/cli/duduved-cli", args,
                               home.Path(), testing::TestEnvironment(home.Path()), "/dev/null",
                               "/dev/null", "/dev/null");
}

// A run killed with SIGKILL at several moments leaves each target as the old file or the whole new
// one, and no temporary file. The moments are 10, 50 and 200 ms and half and nine tenths of the
// time a whole run took.
TEST(OutputSafetyTest, AKilledRunLeavesEachOutputOldOrWhole) {
  std::string list;
  for (int64_t i = 0; i < 200000; ++i) {
    // 200000 CRLF lines in scrambled order, two of every three with "/AB": i=0 gives "Ord0\r\n",
    // i=1 gives "Ord7919/AB\r\n". The list is large so that a run lasts long enough to be killed
    // part-way.
    list += "Ord" + std::to_string((i * 7919) % 1000003) + (i % 3 ? "/AB\r\n" : "\r\n");
  }
  const struct {
    const char* name;
    std::vector<std::string> targets;  // in the order the command takes them
  } commands[] = {
      {"convert", {"ord.txt", "ord.rdb"}},
      {"sort", {"ord.txt"}},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    // A fresh home for each command, so one command's leftovers cannot count against the next.
    TempDir home;
    fs::create_directory(home / "work");
    fs::create_directory(home / "reference");
    const std::string word_list = home / "work/ord.lst";
    WriteFile(word_list, list);
    std::vector<std::string> reference_args = {command.name, word_list};
    // The reference run writes the same outputs into a separate folder; its files are the "whole
    // new" bytes to compare with.
    for (const auto& t : command.targets) reference_args.push_back(home / "reference/" + t);
    const auto started = std::chrono::steady_clock::now();
    const RunResult reference = RunCli(home, reference_args);
    // The time of one full run sets the last two kill moments, so they fall late in the work on
    // any machine.
    const auto whole_run = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(0, reference.status) << reference.err;

    std::vector<std::string> args = {command.name, word_list};
    for (const auto& t : command.targets) args.push_back(home / "work/" + t);
    for (const auto delay : {std::chrono::steady_clock::duration(std::chrono::milliseconds(10)),
                             std::chrono::steady_clock::duration(std::chrono::milliseconds(50)),
                             std::chrono::steady_clock::duration(std::chrono::milliseconds(200)),
                             whole_run / 2, whole_run * 9 / 10}) {
      SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
      // Targets are reset to "old <name>" before each run, so the old state is recognisable
      // afterwards.
      for (const auto& t : command.targets) WriteFile(home / "work/" + t, "old " + t);
      const pid_t pid = StartCli(home, args);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
      int status = 0;
      // Reaping the child first ensures it has stopped before the folder is inspected.
      ASSERT_EQ(pid, ::waitpid(pid, &status, 0));

      const auto files = FilesIn(home / "work");
      std::string names;
      for (const auto& [name, bytes] : files) names += name + " ";
      // Exactly the word list plus the targets: any leftover temporary file raises the count, and
      // the names are printed to show it.
      ASSERT_EQ(1 + command.targets.size(), files.size()) << "a file too many: " << names;
      EXPECT_EQ(list, files.at("ord.lst"));
      for (const auto& t : command.targets) {
        ASSERT_EQ(1u, files.count(t));
        const std::string& bytes = files.at(t);
        // A partly written target would match neither the old text nor the reference bytes.
        EXPECT_TRUE(bytes == "old " + t || bytes == ReadFile(home / "reference/" + t))
            << t << " holds " << bytes.size() << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace duduved
