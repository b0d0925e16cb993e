// The settings file shared by runs at once: each save brings in only its own writes, under a
// lock; a killed save never tears the file; a folder that takes no new file makes the file
// read-only for the run; permission bits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "frame/settings.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "frame_test_env.h"
#include "platform/environment.h"
#include "support/test_env.h"

namespace duduved {
namespace {

using frametest::ReadFile;
using frametest::TempDir;
using frametest::WriteFile;

class SettingsSharingTest : public ::testing::Test {
 protected:
  // The names in the folder, sorted.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  struct stat Stat() const {
    struct stat st {};
    EXPECT_EQ(0, ::stat(file_.c_str(), &st));
    return st;
  }

  TempDir dir_;
  testing::TestEnv env_;
  std::string file_ = dir_ / "SKELVARO.INI";
};

TEST_F(SettingsSharingTest, ASaveAppliesOnlyItsOwnWritesToTheFileAsItIsNow) {
  WriteFile(file_, "[STANDARD]\r\nkept=1\r\nhost=old\r\n\r\n[FOLDERS]\r\ntmp_folder=/t/\r\n\r\n");
  auto a = TSettingsStore::Load(file_);
  auto b = TSettingsStore::Load(file_);
  b->Write("STANDARD", "HOST", "new");
  b->Write("folders", "log_folder", "/l/");
  b->Save();
  // `a` still holds host=old from its start, but never wrote it: the save leaves it as `b` put it.
  a->Write("STANDARD", "kept", "2");
  a->Write("NEW", "x", "y");
  a->Save();
  EXPECT_EQ(
      "[STANDARD]\r\nkept=2\r\nHOST=new\r\n\r\n[FOLDERS]\r\ntmp_folder=/t/\r\nlog_folder=/l/"
      "\r\n\r\n"
      "[NEW]\r\nx=y\r\n\r\n",
      ReadFile(file_));
  // After a save the store holds what the file holds; a store that wrote nothing reads nothing.
  EXPECT_EQ("new", a->Read("STANDARD", "host", ""));
  EXPECT_EQ("/l/", a->Read("FOLDERS", "log_folder", ""));
  b->Save();
  EXPECT_EQ("1", b->Read("STANDARD", "kept", ""));
  // The same key from both: the later save wins.
  b->Write("STANDARD", "kept", "3");
  a->Write("STANDARD", "kept", "4");
  b->Save();
  a->Save();
  EXPECT_EQ("4", TSettingsStore::Load(file_)->Read("STANDARD", "kept", ""));
}

// Loads the file and saves `count` keys of its own one by one; the exit status of a child.
int SaveKeys(const std::string& file, const std::string& section, const std::string& prefix,
             int count) {
  try {
    auto store = TSettingsStore::Load(file);
    for (int i = 0; i < count; ++i) {
      store->Write(section, prefix + std::to_string(i), std::to_string(i));
      store->Save();
    }
    return 0;
  } catch (const std::exception&) {
    return 3;
  }
}

TEST_F(SettingsSharingTest, TwoProcessesSavingAtOnceKeepEachOthersKeys) {
  constexpr int kKeys = 40;
  WriteFile(file_, "[S]\r\nshared=0\r\n");
  int go[2];
  ASSERT_EQ(0, ::pipe(go));
  const pid_t child = ::fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    char byte;
    ::close(go[1]);
    if (::read(go[0], &byte, 1) != 1) ::_exit(4);
    ::_exit(SaveKeys(file_, "C", "child", kKeys));
  }
  ::close(go[0]);
  ASSERT_EQ(1, ::write(go[1], "g", 1));
  ::close(go[1]);
  EXPECT_EQ(0, SaveKeys(file_, "S", "parent", kKeys));
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));

  auto store = TSettingsStore::Load(file_);
  EXPECT_EQ("0", store->Read("S", "shared", ""));
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(std::to_string(i), store->Read("S", "parent" + std::to_string(i), "")) << i;
    EXPECT_EQ(std::to_string(i), store->Read("C", "child" + std::to_string(i), "")) << i;
  }
}

// Saves changing keys until it is killed; tells `ready` once the store is loaded.
[[noreturn]] void SaveUntilKilled(const std::string& file, int ready) {
  try {
    auto store = TSettingsStore::Load(file);
    if (::write(ready, "r", 1) != 1) ::_exit(4);
    for (unsigned n = 0;; ++n) {
      // Values of changing length, so that the file grows and shrinks.
      store->Write("S", "k" + std::to_string(n % 20),
                   std::string(1 + n % 50, static_cast<char>('a' + n % 26)));
      store->Save();
    }
  } catch (const std::exception&) {
    ::_exit(3);
  }
}

TEST_F(SettingsSharingTest, KilledSavesNeverTearTheFileNorLeaveACopy) {
  std::string initial = "[S]\r\n";
  for (int i = 0; i < 20; ++i) initial += "k" + std::to_string(i) + "=start\r\n";
  initial += "[SERVER-SETTING-FTP]\r\npassword=secret\r\n";
  WriteFile(file_, initial);
  const struct {
    const char* name;
    int unnamed_error;
  } kinds[] = {{"unnamed copies", 0}, {"named copies", EOPNOTSUPP}};
  std::mt19937 random(20260312);
  for (const auto& kind : kinds) {
    env_.unnamed_creation_error = kind.unnamed_error;  // the children inherit it
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
      int ready[2];
      ASSERT_EQ(0, ::pipe(ready));
      const pid_t child = ::fork();
      ASSERT_LE(0, child);
      if (child == 0) {
        ::close(ready[0]);
        SaveUntilKilled(file_, ready[1]);
      }
      ::close(ready[1]);
      char byte = 0;
      const bool started = ::read(ready[0], &byte, 1) == 1;
      ::close(ready[0]);
      ::usleep(random() % 3000);
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(started && WIFSIGNALED(status)) << kind.name << " round " << round;

      TSettingsStore store("");
      store.Parse(ReadFile(file_));
      for (int i = 0; i < 20; ++i) {
        EXPECT_NE("", store.Read("S", "k" + std::to_string(i), ""))
            << kind.name << " round " << round << " key " << i;
      }
      EXPECT_EQ("secret", store.Read("SERVER-SETTING-FTP", "password", ""))
          << kind.name << " round " << round;
      for (const std::string& name : Entries()) {
        struct stat st {};
        if (name.ends_with(".tmp") && ::stat((dir_ / name).c_str(), &st) == 0) {
          EXPECT_EQ(0600u, st.st_mode & 0777) << name;
        }
      }
    }
    // The next start removes what killed saves left.
    TSettingsStore::Load(file_);
    EXPECT_EQ((std::set<std::string>{"SKELVARO.INI", "SKELVARO.INI.lock"}), Entries()) << kind.name;
  }
}

TEST_F(SettingsSharingTest, CopiesOfEndedProcessesAreRemovedByTheNextStartAndSave) {
  const pid_t ended = ::fork();
  ASSERT_LE(0, ended);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(ended, ::waitpid(ended, nullptr, 0));
  const std::string stale = "SKELVARO.INI." + std::to_string(ended) + ".tmp";
  const std::set<std::string> kept = {
      "SKELVARO.INI", "SKELVARO.INI." + std::to_string(::getppid()) + ".tmp",  // alive
      "SKELVARO.INI.x1.tmp", "OTHER.INI." + std::to_string(ended) + ".tmp"};
  for (const std::string& name : kept) WriteFile(dir_ / name, "[S]\r\n");

  WriteFile(dir_ / stale, "[S]\r\npassword=x\r\n");
  OpenSettings(file_);
  std::set<std::string> expected = kept;
  expected.insert("SKELVARO.INI.lock");
  EXPECT_EQ(expected, Entries());

  WriteFile(dir_ / stale, "[S]\r\npassword=x\r\n");
  WriteSetting("a", "1");
  SaveSettings();
  EXPECT_EQ(expected, Entries());
}

TEST_F(SettingsSharingTest, AFolderThatCannotTakeAFileFailsTheSaveAndLeavesTheFile) {
  const struct {
    bool lock_file_there;
    int unnamed_error;
  } cases[] = {{false, 0}, {true, 0}, {true, EOPNOTSUPP}};
  const std::string original = "[STANDARD]\r\na=1\r\n";
  for (const auto& c : cases) {
    const std::string label = std::string("lock file there: ") +
                              (c.lock_file_there ? "yes" : "no") +
                              ", unnamed error: " + std::to_string(c.unnamed_error);
    ResetSettingsState();
    std::filesystem::remove(file_ + ".lock");
    WriteFile(file_, original);
    if (c.lock_file_there) WriteFile(file_ + ".lock", "");
    const std::set<std::string> before = Entries();
    const ino_t inode = Stat().st_ino;
    OpenSettings(file_);
    WriteSetting("b", "2");

    env_.refuse_new_files_in = dir_.Path();
    env_.unnamed_creation_error = c.unnamed_error;
    EXPECT_TRUE(SettingsFileReadOnly(file_)) << label;
    try {
      SaveSettings();
      ADD_FAILURE() << "no error; " << label;
    } catch (const ESettingsFileError& error) {
      EXPECT_EQ("Cannot create file " + file_, error.what()) << label;
    }
    EXPECT_EQ(original, ReadFile(file_)) << label;
    EXPECT_EQ(inode, Stat().st_ino) << label;
    EXPECT_EQ(before, Entries()) << label;

    // The write is kept for a save that can be made.
    env_.refuse_new_files_in.clear();
    EXPECT_FALSE(SettingsFileReadOnly(file_)) << label;
    SaveSettings();
    EXPECT_EQ("[STANDARD]\r\na=1\r\nb=2\r\n\r\n", ReadFile(file_)) << label;
  }
}

TEST_F(SettingsSharingTest, ARunThatWroteNothingNewTouchesNothing) {
  // No file: a save without writes makes none, nor a lock file.
  OpenSettings(file_);
  ReadSetting("a");
  SaveSettings();
  EXPECT_TRUE(Entries().empty());

  // A file with comments and a key: reads and a write of the value it holds already.
  const std::string original = "; mine\r\n[STANDARD]\r\n a = 1 \r\n";
  WriteFile(file_, original);
  struct timespec old_times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, file_.c_str(), old_times, 0));
  const struct stat before = Stat();
  ResetSettingsState();
  OpenSettings(file_);
  EXPECT_EQ("1", ReadSetting("a"));
  SaveSettings();
  WriteSetting("a", "1");  // the same value and the same letter case
  SaveSettings();
  DiscardSettings();
  const struct stat after = Stat();
  EXPECT_EQ(original, ReadFile(file_));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(std::set<std::string>{"SKELVARO.INI"}, Entries());
}

TEST_F(SettingsSharingTest, PermissionBitsAfterASave) {
  const struct {
    int old_mode;  // -1: no file
    const char* old_text;
    const char* section;
    const char* key;
    const char* value;
    unsigned expected;
  } cases[] = {
      {-1, "", "STANDARD", "a", "1", 0600},
      {0644, "[STANDARD]\r\n", "STANDARD", "a", "1", 0644},
      {0664, "[STANDARD]\r\n", "STANDARD", "a", "1", 0664},
      {0644, "[SERVER-SETTING-FTP]\r\npassword=abc\r\n", "STANDARD", "a", "1", 0600},
      {0644, "[STANDARD]\r\n", "SERVER-SETTING-FTP", "password", "abc", 0600},
      {0640, "[X]\r\nPassword=abc\r\n", "STANDARD", "a", "1", 0600},
      {0604, "[X]\r\npassword=abc\r\n", "STANDARD", "a", "1", 0600},
      {0620, "[X]\r\npassword=abc\r\n", "STANDARD", "a", "1", 0620},
      {0644, "[X]\r\npassword=\r\n", "STANDARD", "a", "1", 0644},
      {0644, "[X]\r\npassword=abc\r\n", "X", "password", "", 0644},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.old_text) + " with " + c.key + "=" + c.value;
    std::filesystem::remove(file_);
    if (c.old_mode >= 0) {
      WriteFile(file_, c.old_text);
      ASSERT_EQ(0, ::chmod(file_.c_str(), static_cast<mode_t>(c.old_mode)));
    }
    TSettingsStore store(file_);
    store.Write(c.section, c.key, c.value);
    store.Save();
    EXPECT_EQ(c.expected, Stat().st_mode & 07777) << label;
  }
}

// At start-up, a settings file that could only be rewritten in place counts as read-only.
class SettingsSharingStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.executable_path = "/opt/duduved/bin/Duduved.EXE";
    WriteFile(home_ / "registry.txt", "[Network\\Logon]\nUsername=kari\n");
    ::setenv("DUDUVED_REGISTRY_FILE", (home_ / "registry.txt").c_str(), 1);
  }
  frametest::FakeHome home_;
  testing::TestEnv env_;
};

TEST_F(SettingsSharingStartupTest, FolderThatCannotTakeAFileMakesTheFileReadOnlyForTheRun) {
  const std::string settings_file = home_ / "SKELVARO.INI";
  const std::string original = "[STANDARD]\r\nProgramDebug=1\r\n";
  WriteFile(settings_file, original);
  env_.refuse_new_files_in = home_.Home();
  // The folder lookups of start-up would store the folders; they do not try.
  FrameStartup({});
  const std::string log = LogFileName;
  WriteSetting("changed", "1");
  FrameShutdown();
  EXPECT_EQ(original, ReadFile(settings_file));
  EXPECT_TRUE(env_.error_boxes.empty());
  const std::vector<std::string> lines = frametest::Lines(ReadFile(log));
  ASSERT_LE(2u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[lines.size() - 2].find("ADVARSEL: " + settings_file +
                                         " er skrivebeskyttet og vil ikke bli lagret."));
  EXPECT_NE(std::string::npos,
            lines.back().find("AVSLUTTER PROGRAM. 0 feilmeldinger og 1 advarsler"));
}

}  // namespace
}  // namespace duduved
