// The FTP client against a real server (tests/support/ftp_server.py) on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "event_log.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"
#include "support/socket_failure.h"

namespace duduved {
namespace {

using ::testing::ElementsAre;
using testing::EventLog;
using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::SocketFailure;
using testing::SocketFailureOf;
using testing::WriteFile;

// Every test gets a client aimed at the fixture's server with its user and password. Because the
// log's owner is the client, events raised by any other sender, such as a data connection, are
// logged with "other: " in front.
class FtpTest : public testing::FtpServerTest {
 protected:
  void SetUp() override {
    FtpServerTest::SetUp();
    ftp_.SetHost("127.0.0.1");
    ftp_.SetPort(ServerPort());
    ftp_.SetUser(FtpTestServer::kUser);
    ftp_.SetPassword(FtpTestServer::kPassword);
    // The owner is set before the handlers are attached, so no event can be logged without the
    // prefix rule in force.
    events_.SetOwner(&ftp_);
    events_.AttachAll(ftp_);
  }

  TIdFTP ftp_;
  EventLog events_;
};

TEST_F(FtpTest, LogsInWithUserAndPassword) {
  ftp_.ConnectServer();
  EXPECT_TRUE(ftp_.IsConnected());
  EXPECT_EQ(" UNIX Type: L8", ftp_.SystemDescription());
  EXPECT_EQ("connected", events_.Events()[2]);  // after the two status steps
  ftp_.CloseConnection();
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
}

TEST_F(FtpTest, AnonymousLoginCanFetch) {
  WriteFile(RootPath("pub.txt"), "public\n");
  ftp_.SetUser("anonymous");
  ftp_.SetPassword("guest@example.org");
  ftp_.ConnectServer();
  ftp_.FetchFile("pub.txt", LocalPath("pub.txt"));
  EXPECT_EQ("public\n", ReadFile(LocalPath("pub.txt")));
}

// A refused login is reported as the 530 reply itself: the code, and the reply line as the
// message. The client is also left disconnected, with exactly one disconnected event.
TEST_F(FtpTest, RefusedLoginClosesTheConnection) {
  ftp_.SetPassword("wrong");
  try {
    ftp_.ConnectServer();
    FAIL() << "no exception";
  } catch (const EIdProtocolReplyError& e) {
    EXPECT_EQ(530, e.ReplyCode());
    EXPECT_STREQ("530 Authentication failed.", e.what());
  }
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
}

// A second ConnectServer on an open connection throws, and it also closes the connection that was
// open. The count of 1 shows that the close happens only once.
TEST_F(FtpTest, ConnectingTwiceClosesTheOpenConnection) {
  ftp_.ConnectServer();
  EXPECT_THROW(ftp_.ConnectServer(), EIdAlreadyConnected);
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
}

// Closing the listener right away frees the port, so the connect is refused. This fixture sets no
// owner, so every event is logged without a prefix. The disconnected event fires once even though
// connected never fired.
TEST(FtpConnectTest, RefusedConnect) {
  int port = 0;
  ::close(testing::ListenLoopback(&port));  // nobody listens there now
  TIdFTP ftp;
  EventLog events;
  events.AttachAll(ftp);
  ftp.SetHost("127.0.0.1");
  ftp.SetPort(port);
  const SocketFailure failure = SocketFailureOf([&] { ftp.ConnectServer(); });
  EXPECT_EQ(10061, failure.code);
  EXPECT_EQ("Socket Error # 10061\r\nConnection refused.", failure.text);
  EXPECT_EQ(1, events.Count("disconnected"));
  EXPECT_EQ(0, events.Count("connected"));
}

// A missing file gives -1, which keeps it apart from an empty file's 0. Neither result drops the
// control connection.
TEST_F(FtpTest, RemoteFileSize) {
  WriteFile(RootPath("sized.bin"), PatternBytes(12345));
  WriteFile(RootPath("empty.bin"), "");
  ftp_.ConnectServer();
  EXPECT_EQ(12345, ftp_.RemoteFileSize("sized.bin"));
  EXPECT_EQ(0, ftp_.RemoteFileSize("empty.bin"));
  EXPECT_EQ(-1, ftp_.RemoteFileSize("missing.bin"));
  EXPECT_TRUE(ftp_.IsConnected());
}

// A reply code of 200 right after SetTransferType shows that the type command went out at once,
// because the client is connected.
TEST_F(FtpTest, ChangingTheTypeWhileConnectedSendsIt) {
  WriteFile(RootPath("sized.bin"), "abc");
  ftp_.ConnectServer();
  ftp_.SetTransferType(ftASCII);
  EXPECT_EQ(200, ftp_.ReplyCode());
  EXPECT_EQ(-1, ftp_.RemoteFileSize("sized.bin"));  // this server gives no size in ASCII mode
  ftp_.SetTransferType(ftBinary);
  EXPECT_EQ(3, ftp_.RemoteFileSize("sized.bin"));
}

// The remote name is 22 bytes long: 8 for "keep.txt", 1 for the NUL and 13 for "DELE keep.txt".
// Its length is passed explicitly, because a plain C string would stop at the NUL.
TEST_F(FtpTest, ArgumentsWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  WriteFile(RootPath("keep.txt"), "keep");
  WriteFile(LocalPath("up.txt"), "up");
  ftp_.ConnectServer();
  EXPECT_THROW(ftp_.StoreFile(LocalPath("up.txt"), "x\r\nDELE keep.txt"), EIdException);
  EXPECT_THROW(ftp_.FetchFile("x\nDELE keep.txt", LocalPath("down.txt")), EIdException);
  EXPECT_THROW(ftp_.RemoteFileSize(std::string("keep.txt\0DELE keep.txt", 22)), EIdException);
  EXPECT_FALSE(std::filesystem::exists(LocalPath("down.txt")));
  // A size of 4 shows that none of the refused calls deleted or changed keep.txt, and that the
  // control connection still answers.
  EXPECT_EQ(4, ftp_.RemoteFileSize("keep.txt"));
  ftp_.CloseConnection();

  ftp_.SetUser("tester\r\nDELE keep.txt");
  // The user name is checked before any socket is opened. So the connected count stays at the one
  // from the first connect.
  EXPECT_THROW(ftp_.ConnectServer(), EIdException);
  EXPECT_EQ(1, events_.Count("connected"));  // only the first connect
  EXPECT_EQ("keep", ReadFile(RootPath("keep.txt")));
}

// Failures to open or create a local file raise file errors with the path in the message, and the
// control connection is left open.
TEST_F(FtpTest, LocalFilesThatCannotBeOpenedOrCreated) {
  ftp_.ConnectServer();
  try {
    ftp_.StoreFile(LocalPath("missing.txt"), "x");
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ("Cannot open file " + LocalPath("missing.txt"), e.what());
  }
  WriteFile(RootPath("x"), "x");
  try {
    ftp_.FetchFile("x", LocalPath("no/such/folder"));
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ("Cannot create file " + LocalPath("no/such/folder"), e.what());
  }
  EXPECT_TRUE(ftp_.IsConnected());
}

// Without the overwrite flag, the existing file is refused before anything else happens. With the
// flag, the file is first truncated, and the call then fails because there is no connection.
TEST(FtpFetchTest, AnExistingFileIsKeptUnlessItMayBeOverwritten) {
  testing::TempDir dir;
  std::string local = dir.Path() + "/there.txt";
  WriteFile(local, "mine");
  TIdFTP ftp;  // not connected: the refusal comes before any command
  EXPECT_THROW(ftp.FetchFile("a", local), EIdFTPFileAlreadyExists);
  EXPECT_EQ("mine", ReadFile(local));
  EXPECT_THROW(ftp.FetchFile("a", local, true), EIdConnClosedGracefully);
  EXPECT_EQ("", ReadFile(local));  // created before the first command
}

// Active and passive data connections.
class FtpTransferTest : public FtpTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter selects passive (true) or active (false) mode before connecting. Clearing the
  // log afterwards leaves only each test's own events, without the login's status and connected
  // entries.
  void SetUp() override {
    FtpTest::SetUp();
    ftp_.SetPassive(GetParam());
    ftp_.ConnectServer();
    events_.Clear();
  }
};

// As the log records them, mode 1 marks the store and mode 0 the fetch. A store begins with its
// full size of 300000, while a fetch begins with 0. The last work event before end carries the
// running total of 300000.
TEST_P(FtpTransferTest, StoreAndFetchAreByteIdentical) {
  const std::string data = PatternBytes(300000, 7);
  WriteFile(LocalPath("up.bin"), data);
  ftp_.StoreFile(LocalPath("up.bin"), "stored.bin");
  EXPECT_EQ(nullptr, ftp_.DataConnection());
  EXPECT_EQ(data, ReadFile(RootPath("stored.bin")));
  std::vector<std::string> work = events_.Work();
  ASSERT_GE(work.size(), 3u);
  // The data connection raises the work events.
  EXPECT_EQ("other: begin 1 300000", work.front());
  EXPECT_EQ("other: work 1 300000", work[work.size() - 2]);
  EXPECT_EQ("other: end 1", work.back());

  events_.Clear();
  ftp_.FetchFile("stored.bin", LocalPath("down.bin"));
  EXPECT_EQ(data, ReadFile(LocalPath("down.bin")));
  work = events_.Work();
  ASSERT_GE(work.size(), 3u);
  EXPECT_EQ("other: begin 0 0", work.front());
  EXPECT_EQ("other: work 0 300000", work[work.size() - 2]);
  EXPECT_EQ("other: end 0", work.back());
  EXPECT_TRUE(ftp_.IsConnected());
  EXPECT_EQ(0, events_.Count("disconnected"));
}

// A fetch of an empty file still logs one work event with 0, while a store of an empty file goes
// straight from begin to end.
TEST_P(FtpTransferTest, EmptyFilesBothWays) {
  WriteFile(RootPath("empty.bin"), "");
  ftp_.FetchFile("empty.bin", LocalPath("empty.bin"));
  EXPECT_TRUE(std::filesystem::exists(LocalPath("empty.bin")));
  EXPECT_EQ(0u, std::filesystem::file_size(LocalPath("empty.bin")));
  EXPECT_THAT(events_.Work(), ElementsAre("other: begin 0 0", "other: work 0 0", "other: end 0"));

  events_.Clear();
  ftp_.StoreFile(LocalPath("empty.bin"), "stored-empty.bin");
  EXPECT_TRUE(std::filesystem::exists(RootPath("stored-empty.bin")));
  EXPECT_EQ(0u, std::filesystem::file_size(RootPath("stored-empty.bin")));
  EXPECT_THAT(events_.Work(), ElementsAre("other: begin 1 0", "other: end 1"));
}

// The overwrite flag lets the local file be truncated before the 550 reply arrives. That is why
// old.txt exists afterwards but holds 0 bytes.
TEST_P(FtpTransferTest, AMissingRemoteFileLeavesAnEmptyLocalFileAndAnOpenConnection) {
  WriteFile(LocalPath("old.txt"), "old contents");
  try {
    ftp_.FetchFile("missing.bin", LocalPath("old.txt"), true);
    FAIL() << "no exception";
  } catch (const EIdProtocolReplyError& e) {
    EXPECT_EQ(550, e.ReplyCode());
  }
  EXPECT_TRUE(std::filesystem::exists(LocalPath("old.txt")));
  EXPECT_EQ(0u, std::filesystem::file_size(LocalPath("old.txt")));
  EXPECT_EQ(nullptr, ftp_.DataConnection());
  EXPECT_TRUE(ftp_.IsConnected());
  WriteFile(RootPath("there.txt"), "x");
  EXPECT_EQ(1, ftp_.RemoteFileSize("there.txt"));  // the control connection still works
}

// Appending the 4-byte file to itself gives "partpart". Removing joined.txt then leaves the root
// holding only the unique store's file, so the listing must find exactly one entry, whatever name
// the server chose.
TEST_P(FtpTransferTest, AppendAndUniqueStore) {
  WriteFile(LocalPath("part.txt"), "part");
  ftp_.StoreFile(LocalPath("part.txt"), "joined.txt");
  ftp_.StoreFile(LocalPath("part.txt"), "joined.txt", true);
  EXPECT_EQ("partpart", ReadFile(RootPath("joined.txt")));

  std::filesystem::remove(RootPath("joined.txt"));
  ftp_.StoreFile(LocalPath("part.txt"), "");  // the server picks the name
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(RootPath(""))) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ("part", ReadFile(RootPath(names[0])));
}

// The name generator turns each bool parameter into a readable suffix, Active or Passive, for the
// instantiated tests.
INSTANTIATE_TEST_SUITE_P(Modes, FtpTransferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Passive" : "Active";
                         });

}  // namespace
}  // namespace duduved
