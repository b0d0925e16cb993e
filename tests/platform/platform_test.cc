/*
 * Tests the platform layer: lower-casing in CP1252 and UTF-8, mapping errno to numeric error
 * codes, I/O error messages and error box text, application titles, and layered environments.
 * Tests that construct testing::TestEnv or a subclass rely on it becoming CurrentEnv() while
 * alive. Platform calls then go through it, so its members can record message boxes, refuse
 * unnamed temporaries, or script write results. The file and file-system tests check WriteAll,
 * whole-file replacement and reading, renaming, deleting and File's buffered reads and writes.
 * They also cover background writes, expecting the failures to come back as the same numeric
 * codes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/inout_error.h"
#include "platform/message_sink.h"
#include "support/test_env.h"

namespace duduved {
namespace {

// Copies the text so that the input stays unchanged for comparison.
std::string Lower(std::string text, CodePage code_page) {
  LowerInPlace(text, code_page);
  return text;
}

// Upper-case letters, including 0xC0–0xDE apart from 0xD7, move up by 0x20, for example 0xC6 to
// 0xE6. 0x8A, 0x8C and 0x8E move up by 0x10, and 0x9F goes to 0xFF.
TEST(CodePageTest, Cp1252LowerCasing) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ABCXYZ abcxyz 0129-_/", "abcxyz abcxyz 0129-_/"},
      {"\xC6\xD8\xC5", "\xE6\xF8\xE5"},                  // Æ Ø Å
      {"\xC0\xDE", "\xE0\xFE"},                          // the ends of the accented range
      {"\xD7", "\xD7"},                                  // the multiplication sign stays
      {"\xDF\xE6\xFF", "\xDF\xE6\xFF"},                  // ß and small letters stay
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},          // Š Œ Ž Ÿ
      {"\x80\x8B\x9A\xA0\xBF", "\x80\x8B\x9A\xA0\xBF"},  // other bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, Lower(c.in, CodePage::kCp1252)) << c.in;
}

// Malformed bytes are copied unchanged, and a letter may lower-case to a different byte length.
TEST(CodePageTest, Utf8LowerCasing) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"HUS", "hus"},
      {"ÆRE ØL ÅS", "ære øl ås"},
      {"ÉLAN Ÿ", "élan ÿ"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"\xC3(AB", "\xC3(ab"},  // a cut sequence stays as it is
      {"A\xFF\xFE"
       "B",
       "a\xFF\xFE"
       "b"},                  // bytes that are never UTF-8 stay
      {"\xE2\x84\xAA", "k"},  // Kelvin sign: the word gets shorter
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, Lower(c.in, CodePage::kUtf8)) << c.in;
}

// The prefix must be the whole lower-casing cut after `limit` bytes, also where the cut splits
// a sequence and where the lower-casing makes the text longer (Ⱥ, 2 bytes, to ⱥ, 3) or shorter
// (ẞ 3 to 2, İ 2 to 1, the Kelvin sign 3 to 1) before the cut.
TEST(CodePageTest, LowerPrefixIsTheWholeLowerCasingCut) {
  // Mixes ASCII, letters whose lower case changes byte length, a four-byte sequence, and malformed
  // or cut sequences, so random joins also produce cuts in every position.
  const std::vector<std::string> pieces = {
      "a",
      "Q",
      "/",
      "Æ",
      "Ⱥ",
      "ẞ",
      "İ",
      "\xE2\x84\xAA",
      "\xF0\x9F\x98\x80",
      "Σ",
      "\xC3",
      "\x80",
      "\xE2\x82",
      "\xED\xA0\x80",
      "\xC0\xAF",
      "\xFF",
      "\xC6",
  };
  // A fixed seed makes every run see the same texts.
  std::mt19937 random(20261214);
  std::string prefix;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t length = random() % 40;
    while (text.size() < length) text += pieces[random() % pieces.size()];
    for (const CodePage code_page : {CodePage::kUtf8, CodePage::kCp1252}) {
      const std::string whole = Lower(text, code_page);
      // The limits cover empty, tiny, random, exact, one past the end and npos; substr clamps any
      // limit past the end to the whole text.
      for (const size_t limit : {size_t{0}, size_t{1}, size_t{2}, random() % 48, whole.size(),
                                 whole.size() + 1, std::string::npos}) {
        // prefix is reused across calls, so LowerPrefix must replace its earlier content rather
        // than add to it.
        LowerPrefix(text, code_page, limit, prefix);
        EXPECT_EQ(whole.substr(0, limit), prefix) << "text \"" << text << "\", limit " << limit
                                                  << ", code page " << static_cast<int>(code_page);
      }
    }
  }
}

TEST(CodePageTest, ProgramTextComparison) {
  EXPECT_EQ("STANDARD ÆØÅ", UpperProgramText("standard æøå"));
  EXPECT_TRUE(SameTextIgnoringCase("Mappe_æøå", "MAPPE_ÆØÅ"));
  // A difference in length is never equal, even when one text starts with the other.
  EXPECT_FALSE(SameTextIgnoringCase("FOLDERS", "FOLDER"));
}

TEST(CodePageTest, ParsesCodePageNames) {
  CodePage cp;
  ASSERT_TRUE(ParseCodePage("UTF-8", &cp));
  EXPECT_EQ(CodePage::kUtf8, cp);
  ASSERT_TRUE(ParseCodePage("cp1252", &cp));
  EXPECT_EQ(CodePage::kCp1252, cp);
  // Only the two spellings shown are accepted.
  EXPECT_FALSE(ParseCodePage("latin1", &cp));
}

// The mapping depends on the operation: EEXIST gives 183 for a folder and 80 for a file. An errno
// without an entry, such as EIO, comes back as its own value.
TEST(ErrorNumberTest, FileErrors) {
  const struct {
    int err;
    FileOp op;
    int expected;
  } cases[] = {
      {ENOENT, FileOp::kFile, 2},   {ENOTDIR, FileOp::kFile, 3},        {EMFILE, FileOp::kFile, 4},
      {ENFILE, FileOp::kFile, 4},   {EACCES, FileOp::kFile, 5},         {EPERM, FileOp::kFile, 5},
      {EROFS, FileOp::kFile, 5},    {EISDIR, FileOp::kFile, 5},         {EBUSY, FileOp::kFile, 32},
      {ETXTBSY, FileOp::kFile, 32}, {EEXIST, FileOp::kFolder, 183},     {EEXIST, FileOp::kFile, 80},
      {ENOSPC, FileOp::kFile, 112}, {ENAMETOOLONG, FileOp::kFile, 206}, {EIO, FileOp::kFile, EIO},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, WindowsErrorFromErrno(c.err, c.op)) << c.err;
}

// Several errno values share a code, for example EPIPE and ESHUTDOWN both give 10058.
TEST(ErrorNumberTest, SocketErrors) {
  const struct {
    int err, expected;
  } cases[] = {{ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},     {ECONNRESET, 10054},
               {EADDRINUSE, 10048},   {EPIPE, 10058},         {ESHUTDOWN, 10058},
               {ENOTSOCK, 10038},     {EBADF, 10038},         {EHOSTUNREACH, 10065},
               {ENETUNREACH, 10051},  {EADDRNOTAVAIL, 10049}, {EINTR, 10004}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, SocketErrorFromErrno(c.err)) << c.err;
}

// Codes without a message of their own, such as 32, read "I/O error" followed by the number.
TEST(InOutErrorTest, MessagesAndErrorBoxText) {
  const struct {
    int code;
    std::string message, box_text;
  } cases[] = {
      {2, "File not found", "File not found."},
      {3, "Invalid filename", "Invalid filename."},
      {4, "Too many open files", "Too many open files."},
      {5, "File access denied", "File access denied."},
      {100, "Read beyond end of file", "Read beyond end of file."},
      {101, "Disk full", "Disk full."},
      {106, "Invalid numeric input", "Invalid numeric input."},
      {32, "I/O error 32", "I/O error 32."},
  };
  for (const auto& c : cases) {
    const EInOutError error(c.code);
    EXPECT_EQ(c.code, error.Code());
    EXPECT_EQ(c.message, error.what());
    EXPECT_EQ(c.box_text, ErrorBoxText(error.what()));
  }
  // Only a last character that sorts after "." gets one.
  EXPECT_EQ("Done.", ErrorBoxText("Done."));
  // '!' sorts before '.', so no dot is added.
  EXPECT_EQ("Wait!", ErrorBoxText("Wait!"));
  // Empty text gets no dot.
  EXPECT_EQ("", ErrorBoxText(""));
}

// The title is taken from the file name without folders, so the dot in "x.y" does not count. It is
// cut at the dot and written with a capital first letter and the rest lower-case, so "aB.Cd" gives
// "Ab".
TEST(MessageSinkTest, ApplicationTitleFromProgramFile) {
  const struct {
    std::string program, title;
  } cases[] = {{"/usr/bin/duduved", "Duduved"},
               {"/opt/x.y/DUDUVED.EXE", "Duduved"},
               {"duduved-cli", "Duduved-cli"},
               {"aB.Cd", "Ab"}};
  for (const auto& c : cases) EXPECT_EQ(c.title, ApplicationTitleFor(c.program)) << c.program;
}

TEST(MessageSinkTest, ErrorBoxGoesToTheSinkWithTitleAndDot) {
  testing::TestEnv env;
  ShowErrorBox("File not found");
  // A message box keeps its own title and is recorded apart from the error boxes.
  ShowMessageBox("FEIL", "text");
  ASSERT_EQ(1u, env.error_boxes.size());
  EXPECT_EQ("Duduved", env.error_boxes[0].title);
  EXPECT_EQ("File not found.", env.error_boxes[0].text);
  ASSERT_EQ(1u, env.message_boxes.size());
  EXPECT_EQ("FEIL", env.message_boxes[0].title);
}

// A wrapper that replaces one call leaves the others to the environment beneath, and each
// environment comes off again with the one it was installed over.
TEST(EnvTest, AWrapperReplacesOneCallAndPassesTheRestOn) {
  // Kept so the test can check that every environment installed below comes off again.
  Env* const before = &CurrentEnv();
  {
    testing::TestEnv env;
    env.executable_path = "/opt/duduved/bin/duduved";
    // Built after env, so it wraps env. Only LocalTimeNow is replaced, and ExecutablePath and
    // message boxes pass through to env.
    class FixedClock : public EnvWrapper {
     public:
      FixedClock() : EnvWrapper(&CurrentEnv()) {}
      std::tm LocalTimeNow() override {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        return t;
      }
    } clock;
    {
      // Installed only for this block; leaving it must put env back.
      const testing::ScopedEnv installed(&clock);
      EXPECT_EQ(&clock, &CurrentEnv());
      EXPECT_EQ(2026 - 1900, CurrentEnv().LocalTimeNow().tm_year);
      EXPECT_EQ("/opt/duduved/bin/duduved", CurrentEnv().ExecutablePath());
      ShowMessageBox("FEIL", "through");
    }
    EXPECT_EQ(&env, &CurrentEnv());
    // The message shown through the wrapper was recorded by the environment beneath.
    EXPECT_EQ((std::vector<std::string>{"through"}), env.MessageTexts());
  }
  EXPECT_EQ(before, &CurrentEnv());
}

// Writes that the test scripts: each entry is the count the next write takes (fewer than it is
// given) or, when negative, a failure with the errno beside it. Past the script, writes are real.
class ScriptedWrites : public testing::TestEnv {
 public:
  // count is the most that the next write may take; a negative count fails that write with error
  // as errno.
  struct Result {
    int64_t count;
    int error;
  };
  std::vector<Result> script;

  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override {
    // Once the script is used up, writes go to the real file.
    if (next_ == script.size()) return TestEnv::Write(fd, data, size, offset);
    const Result result = script[next_++];
    if (result.count < 0) {
      errno = result.error;
      return -1;
    }
    // Passing min(size, count) makes a short write. A count of 0 makes a write that takes nothing.
    return TestEnv::Write(fd, data, std::min(size, static_cast<size_t>(result.count)), offset);
  }

 private:
  size_t next_ = 0;
};

// WriteAll goes on after short writes and EINTR, and an offset of -1 writes at the file position.
// For example, "at an offset, in pieces" writes 3 bytes at 2, then 4 at 5, then the last byte at
// 9, giving "01abcdefgh". A write that takes nothing is 101 rather than an endless loop.
TEST(WriteAllTest, GoesOnUntilAllIsWrittenAndNamesTheFailure) {
  const struct {
    const char* name;
    std::vector<ScriptedWrites::Result> script;
    int64_t offset;
    int error;
    std::string file;  // after writing "abcdefgh" over "0123456789"
  } cases[] = {
      {"one write", {}, -1, 0, "abcdefgh89"},
      {"short writes go on", {{3, 0}, {2, 0}}, -1, 0, "abcdefgh89"},
      {"an interrupted write goes on", {{-1, EINTR}, {-1, EINTR}}, -1, 0, "abcdefgh89"},
      {"at an offset, in pieces", {{3, 0}, {4, 0}}, 2, 0, "01abcdefgh"},
      {"a full disk is 101", {{2, 0}, {-1, ENOSPC}}, -1, 101, "ab23456789"},
      {"a write that takes nothing is 101", {{0, 0}}, -1, 101, "0123456789"},
      {"other errors by the table", {{-1, EACCES}}, -1, 5, "0123456789"},
      {"an errno without an entry as itself", {{-1, EDQUOT}}, 4, EDQUOT, "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::WriteFile(dir / "f", "0123456789");
    ScriptedWrites env;
    env.script = c.script;
    // Opened without truncation, so the bytes not overwritten stay visible in the result.
    const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    EXPECT_EQ(c.error, WriteAll(fd, "abcdefgh", 8, c.offset));
    // A write at an offset leaves the file position where it was.
    if (c.offset >= 0) {
      // Only offset writes are checked; a write at the file position moves it.
      EXPECT_EQ(0, ::lseek(fd, 0, SEEK_CUR));
    }
    ::close(fd);
    EXPECT_EQ(c.file, testing::ReadFile(dir / "f"));
  }
}

// A whole-file replacement (the settings file's) with either kind of temporary file.
TEST(FileSystemTest, AReplacementThatFailsLeavesTheOldFile) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    testing::TempDir dir;
    testing::WriteFile(dir / "SKELVARO.INI", "old");
    ScriptedWrites env;
    env.unnamed_creation_error = named ? EOPNOTSUPP : 0;
    // The first write takes 1 byte and the second fails with ENOSPC, which the replacement reports
    // as 101.
    env.script = {{1, 0}, {-1, ENOSPC}};
    EXPECT_EQ(101, ReplaceFileWhole(dir / "SKELVARO.INI", "new contents", 0640));
    EXPECT_EQ("old", testing::ReadFile(dir / "SKELVARO.INI"));
    // No temporary file is left beside it.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()),
                               std::filesystem::directory_iterator()));
    // The script is used up, so this replacement writes for real and succeeds.
    EXPECT_EQ(0, ReplaceFileWhole(dir / "SKELVARO.INI", "new contents", 0640));
    EXPECT_EQ("new contents", testing::ReadFile(dir / "SKELVARO.INI"));
    unsigned mode = 0;
    ASSERT_TRUE(FilePermissions(dir / "SKELVARO.INI", &mode));
    EXPECT_EQ(0640u, mode);
  }
}

// A content handed over in pieces comes out whole, in order; a failure of the content's own ends
// the replacement like a failed write, with the old file kept.
TEST(FileSystemTest, AReplacementTakesItsContentInPieces) {
  testing::TempDir dir;
  const std::string name = dir / "SKELVARO.INI";
  testing::WriteFile(name, "old");
  const std::string long_piece(200000, 'x');
  // The producer is handed a ByteSink and feeds it an empty piece and a 200000-byte piece among
  // others. It stops with the first non-zero result.
  const auto pieces = [&](const ByteSink& write) {
    for (const std::string_view piece : {std::string_view("[A]\r\n"), std::string_view(),
                                         std::string_view(long_piece), std::string_view("\r\n")}) {
      if (const int error = write(piece)) return error;
    }
    return 0;
  };
  EXPECT_EQ(0, ReplaceFileWhole(name, pieces, 0600));
  EXPECT_EQ("[A]\r\n" + long_piece + "\r\n", testing::ReadFile(name));

  // The producer's own code, 112, is what ReplaceFileWhole returns, even though its write
  // succeeded.
  const auto failing = [](const ByteSink& write) {
    EXPECT_EQ(0, write("half of it"));
    return 112;
  };
  EXPECT_EQ(112, ReplaceFileWhole(name, failing, 0600));
  EXPECT_EQ("[A]\r\n" + long_piece + "\r\n", testing::ReadFile(name));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()),
                             std::filesystem::directory_iterator()));
}

// The whole file in one allocation of its size (appending piece by piece could hold up to twice
// that); a file that tells no size is read all the same; a failure leaves the string as it was.
TEST(FileSystemTest, ReadWholeFileReadsEverythingAtOnce) {
  testing::TempDir dir;
  // The sizes are 0, 1, 64 KiB and a little over 3 MiB.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65536}, (size_t{3} << 20) + 17}) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
    testing::WriteFile(dir / "f", content);
    std::string bytes = "earlier";
    ASSERT_EQ(0, ReadWholeFile(dir / "f", &bytes)) << size;
    EXPECT_TRUE(content == bytes) << size;
    if (size > 1000) {
      // A capacity equal to the size shows a single allocation; small strings are skipped because
      // their capacity need not equal the size.
      EXPECT_EQ(size, bytes.capacity());
    }
  }

  std::string status;
  // procfs files report a size of 0 yet hold text, so this is the file that tells no size.
  ASSERT_EQ(0, ReadWholeFile("/proc/self/status", &status));
  EXPECT_TRUE(status.starts_with("Name:")) << status;
  EXPECT_NE(std::string::npos, status.find("\nVmRSS:")) << status;

  std::string bytes = "earlier";
  EXPECT_EQ(2, ReadWholeFile(dir / "missing", &bytes));
  // A folder is refused with 5.
  EXPECT_EQ(5, ReadWholeFile(dir.Path(), &bytes));
  EXPECT_EQ("earlier", bytes);
}

TEST(FileTest, OpenErrorsCarryWindowsNumbers) {
  testing::TempDir dir;
  File file;
  EXPECT_EQ(2, file.Open(dir / "missing", File::Mode::kRead));
  EXPECT_EQ(2, file.Open(dir / "missing", File::Mode::kAppend));
  // Rewriting does not create missing folders.
  EXPECT_EQ(2, file.Open(dir / "no/such.txt", File::Mode::kRewrite));
  EXPECT_EQ(5, file.Open(dir.Path(), File::Mode::kRead));
  EXPECT_EQ(2, file.Open("", File::Mode::kRead));
  // Every Open failed, so no file is open and Close gives 103.
  EXPECT_EQ(103, file.Close());
}

TEST(FileSystemTest, RenameNeverReplacesAnExistingName) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a", "new");
  testing::WriteFile(dir / "b", "old");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(80, RenameNoReplace(dir / "a", dir / "b"));
  // A folder under the new name counts as an existing name too.
  EXPECT_EQ(80, RenameNoReplace(dir / "a", dir / "folder"));
  EXPECT_EQ("new", testing::ReadFile(dir / "a"));
  EXPECT_EQ("old", testing::ReadFile(dir / "b"));
  // A missing source gives 2.
  EXPECT_EQ(2, RenameNoReplace(dir / "missing", dir / "c"));
  EXPECT_EQ(0, RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_FALSE(FileExists(dir / "a"));
  EXPECT_EQ("new", testing::ReadFile(dir / "c"));
}

TEST(FileSystemTest, DeleteRemovesFilesOnly) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a", "x");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(0, DeleteFile(dir / "a"));
  EXPECT_FALSE(FileExists(dir / "a"));
  EXPECT_EQ(2, DeleteFile(dir / "a"));
  // A folder is refused with 5 and left in place.
  EXPECT_EQ(5, DeleteFile(dir / "folder"));
  EXPECT_TRUE(FolderExists(dir / "folder"));
}

// Reads past the buffer: at the file position (counted in BytesRead) or at an offset (the position
// stays); both stop at the end of the file.
TEST(FileTest, ReadsIntoTheCallersMemory) {
  testing::TempDir dir;
  testing::WriteFile(dir / "f", "0123456789");
  // The 4-byte buffer is smaller than most reads.
  File file(4);
  ASSERT_EQ(0, file.Open(dir / "f", File::Mode::kRead));
  // Traced: position reads take "012" (position 3), "3456" (position 7), "789" (end), then "" with
  // no error. The two offset reads leave the position alone.
  const struct {
    int64_t offset;  // -1: at the file position
    size_t capacity;
    std::string read;
  } cases[] = {
      {-1, 3, "012"}, {7, 5, "789"}, {0, 2, "01"}, {-1, 4, "3456"}, {-1, 9, "789"}, {-1, 1, ""},
  };
  for (const auto& c : cases) {
    std::string data(c.capacity, '?');
    size_t got = 99;
    EXPECT_EQ(0, c.offset < 0 ? file.ReadInto(data.data(), c.capacity, &got)
                              : file.ReadAt(data.data(), c.capacity, c.offset, &got));
    EXPECT_EQ(c.read, data.substr(0, got)) << c.offset << " " << c.capacity;
  }
  // BytesRead counts only the position reads: 3 + 4 + 3 = 10.
  EXPECT_EQ(10, file.BytesRead());
  EXPECT_EQ(0, file.Close());
  size_t got = 99;
  char byte;
  // The file is closed, so the read fails with 103 and reports 0 bytes.
  EXPECT_EQ(103, file.ReadInto(&byte, 1, &got));
  EXPECT_EQ(0u, got);
}

TEST(FileTest, FullDiskIsCode101) {
  File file(16);
  ASSERT_EQ(0, file.Open("/dev/full", File::Mode::kRewrite));
  EXPECT_EQ(0, file.Write("0123456789", 10));  // still in the buffer
  // The 20 bytes no longer fit the 16-byte buffer, so this Write reaches /dev/full.
  EXPECT_EQ(101, file.Write("0123456789", 10));
  EXPECT_EQ(0, file.Close());
}

TEST(FileTest, WritesLargerThanTheBufferAndReadsBack) {
  testing::TempDir dir;
  std::string data(100000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  {
    File out(1000);
    ASSERT_EQ(0, out.Open(dir / "f", File::Mode::kRewrite));
    ASSERT_EQ(0, out.Write(data.data(), 10));
    ASSERT_EQ(0, out.Write(data.data() + 10, data.size() - 10));
    int error = -1;
    // Size reports every byte given so far, before Close.
    EXPECT_EQ(static_cast<int64_t>(data.size()), out.Size(&error));
    EXPECT_EQ(0, error);
    ASSERT_EQ(0, out.Close());
  }
  File in(777);
  ASSERT_EQ(0, in.Open(dir / "f", File::Mode::kRead));
  std::string read;
  // Refill leaving nothing available marks the end of the file.
  for (;;) {
    ASSERT_EQ(0, in.Refill());
    if (in.Available() == 0) break;
    read.append(in.ReadPtr(), in.Available());
    in.Consume(in.Available());
  }
  EXPECT_EQ(data, read);
  EXPECT_EQ(static_cast<int64_t>(data.size()), in.BytesRead());
}

}  // namespace
}  // namespace duduved

namespace duduved {
namespace {

TEST(FileTest, BackgroundWritesKeepTheOrderAndReportFailures) {
  testing::TempDir dir;
  std::string data;
  for (int i = 0; i < 50000; ++i) data += std::to_string(i) + ",";
  {
    File out(1000);
    ASSERT_EQ(0, out.Open(dir / "f", File::Mode::kRewrite));
    out.WriteInBackground();
    // 7-byte pieces cross the 1000-byte buffer at many points, so the order of handed-on buffers
    // is checked.
    for (size_t at = 0; at < data.size(); at += 7) {
      ASSERT_EQ(0, out.Write(data.data() + at, std::min<size_t>(7, data.size() - at)));
    }
    ASSERT_EQ(0, out.Write(data.data(), 5000));  // larger than the buffer
    ASSERT_EQ(0, out.Close());
  }
  EXPECT_EQ(data + data.substr(0, 5000), testing::ReadFile(dir / "f"));

  File full(1000);
  ASSERT_EQ(0, full.Open("/dev/full", File::Mode::kRewrite));
  full.WriteInBackground();
  int error = 0;
  // Ten writes of 900 bytes hand the buffer on several times. The test accepts 101 from any of
  // them or from Flush.
  for (int i = 0; i < 10 && error == 0; ++i) error = full.Write(data.data(), 900);
  if (error == 0) error = full.Flush();
  EXPECT_EQ(101, error);
  full.Close();
}

}  // namespace
}  // namespace duduved
