// Files replaced whole (File::Mode::kReplace) and the identity of files behind their names.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/file_identity.h"
#include "support/test_env.h"

namespace duduved {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Returns only the permission bits, including the set-user-ID, set-group-ID and sticky bits kept
// by the 07777 mask, or 0 when stat fails, so a missing file reads as mode 0.
mode_t Permissions(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// IdentifyFile resolves each name and IsSameFile compares the results. Hard links, symbolic links
// and chains of links all lead to the same file. Names that do not exist yet match when their
// resolved paths are equal. A device never matches even itself, and neither does an empty name.
TEST(FileIdentityTest, NamesOfOneFile) {
  TempDir dir;
  WriteFile(dir / "a", "x");
  WriteFile(dir / "b", "x");
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink(dir / "a", dir / "soft");
  fs::create_symlink("soft", dir / "chain");
  fs::create_symlink("sub/new", dir / "dangling");
  const struct {
    std::string x, y;
    bool same;
  } cases[] = {
      {dir / "a", dir / "a", true},
      {dir / "a", dir / "hard", true},
      {dir / "a", dir / "soft", true},
      {dir / "a", dir / "chain", true},
      {dir / "a", dir / "sub/../a", true},
      {dir / "a", dir / "b", false},
      {dir / "new", dir / "sub/../new", true},  // neither there yet: the resolved paths
      {dir / "dangling", dir / "sub/new", true},
      {dir / "new", dir / "sub/new", false},
      {dir / "a", dir / "sub/a", false},
      {dir / "no/such", dir / "no/./such", true},  // an unresolvable folder, compared as written
      {"/dev/null", "/dev/null", false},           // a device loses nothing
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, IsSameFile(IdentifyFile(c.x), IdentifyFile(c.y))) << c.x << " " << c.y;
  }
}

// The root is made canonical because the expected paths are fully resolved, whatever links lie
// above the temporary folder. A link is followed even when its target does not exist yet. A
// missing folder gives 2, and a plain file used as a folder gives 3.
TEST(FileIdentityTest, ResolvedOutputPaths) {
  TempDir dir;
  fs::create_directory(dir / "real");
  WriteFile(dir / "file", "x");
  fs::create_symlink("real/target", dir / "link");
  const std::string root = fs::canonical(dir.Path()).string();
  const struct {
    std::string name;
    int error;
    std::string path;
  } cases[] = {
      {dir / "link", 0, root + "/real/target"},
      {dir / "real/../new", 0, root + "/new"},
      {dir / "missing/new", 2, ""},
      {dir / "file/new", 3, ""},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(c.error, ResolveOutputPath(c.name, &path)) << c.name;
    EXPECT_EQ(c.path, path) << c.name;  // untouched on failure
  }
}

// Every case runs with both kinds of temporary file: unnamed, and named where the file system has
// no unnamed ones.
class ReplaceTest : public ::testing::Test {
 protected:
  // Setting unnamed_creation_error to EOPNOTSUPP makes the test environment refuse unnamed
  // creation, which forces File onto a named temporary. The body is told which kind is in use so
  // that it can expect the extra directory entry.
  template <typename Body>
  void ForBothKinds(const Body& body) {
    for (const bool named : {false, true}) {
      SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
      env_.unnamed_creation_error = named ? EOPNOTSUPP : 0;
      body(named);
    }
  }

  TempDir dir_;
  // Declared after dir_ and before target_ because members are built in declaration order: target_
  // is built from dir_, and the environment must be in place before any File in a test body runs.
  testing::TestEnv env_;
  const std::string target_ = dir_ / "out.txt";
};

TEST_F(ReplaceTest, TheOldFileStaysUntilCloseAndKeepsItsModeAndOwner) {
  // Giving a file away takes a privileged process; elsewhere the owner is the writer's own.
  const bool privileged = ::geteuid() == 0;
  ForBothKinds([&](bool named) {
    WriteFile(target_, "old");
    if (privileged) {
      // Only root may give the file to another owner, so the owner check runs only when
      // privileged.
      ASSERT_EQ(0, ::chown(target_.c_str(), 1234, 5678));
    }
    ::chmod(target_.c_str(), 04750);  // a change of owner would clear the set-user-ID bit
    // The 4-byte buffer makes the 11-byte write reach the temporary file before Flush.
    File file(4);
    ASSERT_EQ(0, file.Open(target_, File::Mode::kReplace));
    ASSERT_EQ(0, file.Write("new content", 11));
    ASSERT_EQ(0, file.Flush());
    // The flushed bytes went to the temporary file, so the name still shows the old content.
    EXPECT_EQ("old", ReadFile(target_));
    // A named temporary is a second entry in the folder; an unnamed one has no entry until Close.
    EXPECT_EQ(named ? 2u : 1u, Listing(dir_.Path()).size());
    ASSERT_EQ(0, file.Close());
    // Close puts the new content under the name and carries over mode 04750 and, when privileged,
    // owner 1234:5678.
    EXPECT_EQ("new content", ReadFile(target_));
    struct stat st;
    ASSERT_EQ(0, ::stat(target_.c_str(), &st));
    EXPECT_EQ(04750u, st.st_mode & 07777);
    if (privileged) {
      EXPECT_EQ(1234u, st.st_uid);
      EXPECT_EQ(5678u, st.st_gid);
    }
    EXPECT_EQ(std::set<std::string>{"out.txt"}, Listing(dir_.Path()));
  });
}

TEST_F(ReplaceTest, ANewFileGetsTheUsualMode) {
  // With umask 027, a new file made with the usual 0666 comes out as 0666 & ~027 = 0640.
  const mode_t old_mask = ::umask(027);
  ForBothKinds([&](bool) {
    // Removing the target first means each kind creates a new file rather than replacing one.
    fs::remove(target_);
    File file;
    ASSERT_EQ(0, file.Open(target_, File::Mode::kReplace));
    ASSERT_EQ(0, file.Close());
    EXPECT_EQ("", ReadFile(target_));
    EXPECT_EQ(0640u, Permissions(target_));
  });
  ::umask(old_mask);
}

TEST_F(ReplaceTest, AFileNotClosedOrFailingLeavesTheOldOneAndNoTemporary) {
  enum End { kClose, kAbandon, kDestroy };
  const struct {
    const char* name;
    // Counts the underlying writes from 1: with a 10-byte buffer, write 1 happens in the second
    // Write, write 2 in the third, and write 3 is Close's flush.
    int64_t failing_write;  // 0: none
    int injected;           // the errno of the failing write
    // ENOSPC becomes 101 and EBUSY becomes 32 in the errno table.
    int error;              // what the writes or Close return
    End end;
  } cases[] = {
      {"abandoned", 0, 0, 0, kAbandon},
      {"destroyed without Close", 0, 0, 0, kDestroy},
      {"second write fails", 2, ENOSPC, 101, kClose},
      {"the flush in Close fails", 3, EBUSY, 32, kClose},
  };
  ForBothKinds([&](bool) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      WriteFile(target_, "old");
      {
        File file(10);  // three writes of 8 bytes: two buffers handed on, the third at Close
        ASSERT_EQ(0, file.Open(target_, File::Mode::kReplace));
        env_.FailWrite(c.failing_write, c.injected);
        int error = 0;
        // The loop stops at the first error, so a failed write skips the remaining Writes and
        // Close.
        for (int i = 0; i < 3 && error == 0; ++i) error = file.Write("12345678", 8);
        // A failed write ends the work: the file goes with its owner, as in the engines.
        if (c.end == kClose && error == 0) error = file.Close();
        if (c.end == kAbandon) file.Abandon();
        EXPECT_EQ(c.error, error);
        // The injected failure is cleared before the next case and before the second kind of
        // temporary runs.
        env_.FailWrite(0, 0);
      }
      // The File is gone here by Close, Abandon or destruction, and in every case the old content
      // and the single entry must remain.
      EXPECT_EQ("old", ReadFile(target_));
      EXPECT_EQ(std::set<std::string>{"out.txt"}, Listing(dir_.Path()));
    }
  });
}

// Writing through link.txt replaces real/words.txt, and writing through dangling.txt creates
// real/fresh.txt, while both names stay links. On the second kind, dangling.txt already points to
// an existing file.
TEST_F(ReplaceTest, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real/words.txt", "old");
  fs::create_symlink("real/words.txt", dir_ / "link.txt");
  fs::create_symlink("real/fresh.txt", dir_ / "dangling.txt");
  ForBothKinds([&](bool) {
    for (const std::string name : {"link.txt", "dangling.txt"}) {
      File file;
      ASSERT_EQ(0, file.Open(dir_ / name, File::Mode::kReplace));
      ASSERT_EQ(0, file.Write("new", 3));
      ASSERT_EQ(0, file.Close());
      EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
      EXPECT_EQ("new", ReadFile(dir_ / name)) << name;
    }
    EXPECT_EQ((std::set<std::string>{"fresh.txt", "words.txt"}), Listing(dir_ / "real"));
  });
}

// Each failure comes from Open, before any temporary exists: 2 for a missing folder or an empty
// name, 3 for a file used as a folder, and 5 for a folder as the target.
TEST_F(ReplaceTest, OpenFailsBeforeAnyWriting) {
  WriteFile(dir_ / "file", "x");
  fs::create_directory(dir_ / "folder");
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {dir_ / "missing/out.txt", 2}, {dir_ / "file/out.txt", 3}, {dir_ / "folder", 5}, {"", 2}};
  ForBothKinds([&](bool) {
    for (const auto& c : cases) {
      File file;
      EXPECT_EQ(c.error, file.Open(c.name, File::Mode::kReplace)) << c.name;
      EXPECT_FALSE(file.IsOpen());
    }
    // Nothing may have been created by the failed Opens.
    EXPECT_EQ((std::set<std::string>{"file", "folder"}), Listing(dir_.Path()));
  });
}

// A character device is opened and written in place, with no temporary. With a 4-byte buffer, the
// 10-byte Write reaches /dev/full and fails with 101.
TEST_F(ReplaceTest, DevicesAreWrittenStraight) {
  File null;
  ASSERT_EQ(0, null.Open("/dev/null", File::Mode::kReplace));
  EXPECT_EQ(0, null.Write("x", 1));
  EXPECT_EQ(0, null.Close());
  File full(4);
  ASSERT_EQ(0, full.Open("/dev/full", File::Mode::kReplace));
  EXPECT_EQ(101, full.Write("0123456789", 10));
  full.Close();
  // The device must still be a character device, not a regular file renamed over it.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A process stopped by SIGINT or SIGTERM while it writes a named temporary file removes it and
// still ends by that signal.
TEST_F(ReplaceTest, AStoppingSignalRemovesNamedTemporaries) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    WriteFile(target_, "old");
    // Only a child can be stopped by the signal, so the parent can inspect the result and the
    // folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      env_.unnamed_creation_error = EOPNOTSUPP;
      File file;
      // Exit code 3 reports that the setup failed. This includes a named temporary not being
      // visible as a second entry.
      if (file.Open(target_, File::Mode::kReplace) != 0 || file.Write("new", 3) != 0 ||
          file.Flush() != 0 || Listing(dir_.Path()).size() != 2) {
        ::_exit(3);
      }
      ::raise(signal_number);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // A normal exit here means a failed setup (3) or a signal that did not end the process (4).
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_EQ("old", ReadFile(target_));
    // The signal handling removed the named temporary, and the old file is untouched.
    EXPECT_EQ(std::set<std::string>{"out.txt"}, Listing(dir_.Path()));
  }
}

}  // namespace
}  // namespace duduved
