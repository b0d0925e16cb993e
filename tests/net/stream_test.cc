#include "net/stream.h"

#include <gtest/gtest.h>

#include <string>

#include "net/exceptions.h"
#include "platform/inout_error.h"
#include "support/test_env.h"

namespace duduved {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Writes are gathered, but whatever the stream is asked afterwards sees them where they belong.
TEST(FileStreamTest, GatheredWritesLandWhereTheyBelong) {
  TempDir dir;
  const std::string path = dir / "f";
  FileStream file(path, FileStream::Mode::kCreate);
  file.Write("hello world", 11);
  EXPECT_EQ(11, file.Size());
  file.SetPosition(6);
  file.Write("WORLD", 5);
  file.SetPosition(0);
  char head[5];
  ASSERT_EQ(5u, file.Read(head, 5));
  EXPECT_EQ("hello", std::string(head, 5));
  file.SetPosition(11);
  const std::string big(3 << 20, 'x');  // past the gathering limit
  file.Write(big.data(), big.size());
  file.Write("!", 1);
  file.Flush();
  EXPECT_EQ("hello WORLD" + big + "!", ReadFile(path));
  file.SetSize(5);
  EXPECT_EQ("hello", ReadFile(path));
}

TEST(FileStreamTest, AFailedWriteIsReportedByFlush) {
  FileStream full("/dev/full", FileStream::Mode::kCreate);
  full.Write("abc", 3);
  try {
    full.Flush();
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(101, error.Code());
  }
  full.Flush();  // reported once; nothing is left to write
}

}  // namespace
}  // namespace duduved
