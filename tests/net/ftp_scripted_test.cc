// The FTP client against a scripted peer: exact command lines, and replies that real servers
// do not give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "event_log.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "net/stream.h"
#include "support/scripted_peer.h"
#include "support/socket_failure.h"

namespace duduved {
namespace {

using testing::AcceptOne;
using testing::ConnectLoopback;
using ::testing::ElementsAre;
using testing::EventLog;
using testing::ListenLoopback;
using ::testing::MatchesRegex;
using testing::PeerSession;
using testing::PeerSocket;
using testing::ScriptedPeer;
using testing::SocketFailureOf;

using DataScript = std::function<void(PeerSocket&)>;

// Greeting, "user " answered with 331, "pass ", the type command and "syst".
void Login(PeerSession& s) {
  s.Reply("220 ready");
  s.Command();
  s.Reply("331 password please");
  s.Command();
  s.Reply("230 logged in");
  s.Command();
  s.Reply("200 type set");
  s.Command();
  s.Reply("215 UNIX Type: L8");
}

int PortOfPortLine(const std::string& line) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(R"((\d+),(\d+)$)"))) return 0;
  return std::stoi(m[1]) * 256 + std::stoi(m[2]);
}

// Answers "PORT " with 200 and the transfer command with `reply`, connects to the client's port
// and runs `data` on that connection. A stranger from another loopback address may come first.
void ServeActive(PeerSession& s, const std::string& reply, const DataScript& data,
                 bool* stranger_closed = nullptr) {
  int port = PortOfPortLine(s.Command());
  s.Reply("200 PORT command successful");
  s.Command();
  s.Reply(reply);
  if (stranger_closed != nullptr) {
    PeerSocket stranger = ConnectLoopback(port, "127.0.0.2");
    *stranger_closed = stranger.IsOpen() && stranger.WaitClosed();
  }
  PeerSocket connection = ConnectLoopback(port);
  data(connection);
}

// Answers "PASV" with `reply_227`, where "%p" stands for the listening port's two numbers,
// accepts the client's data connection, answers the transfer command with `reply` and runs
// `data`.
void ServePassive(PeerSession& s, std::string reply_227, const std::string& reply,
                  const DataScript& data) {
  s.Command();
  int port = 0;
  int listen_fd = ListenLoopback(&port);
  reply_227.replace(reply_227.find("%p"), 2,
                    std::to_string(port / 256) + "," + std::to_string(port % 256));
  s.Reply(reply_227);
  s.Command();
  PeerSocket connection = AcceptOne(listen_fd);
  ::close(listen_fd);
  s.Reply(reply);
  data(connection);
}

DataScript SendAndClose(const std::string& bytes) {
  return [bytes](PeerSocket& d) {
    d.Send(bytes);
    d.Close();
  };
}

DataScript ReceiveAll(std::string* into) {
  return [into](PeerSocket& d) { *into = d.ReadAll(); };
}

// The peer outlives the client, so a peer waiting for the client's close sees it at the end.
class FtpScriptedTest : public ::testing::Test {
 protected:
  ScriptedPeer& Start(std::function<void(PeerSession&)> script) {
    peer_ = std::make_unique<ScriptedPeer>(std::move(script));
    ftp_.SetHost("127.0.0.1");
    ftp_.SetPort(peer_->Port());
    ftp_.SetUser("u");
    ftp_.SetPassword("p");
    ftp_.SetReadTimeout(5000);
    events_.SetOwner(&ftp_);
    events_.AttachAll(ftp_);
    return *peer_;
  }
  // The commands the peer read, once the client has closed.
  std::vector<std::string> Commands() {
    ftp_.CloseConnection();
    peer_->Join();
    return peer_->Commands();
  }

  std::unique_ptr<ScriptedPeer> peer_;
  TIdFTP ftp_;
  EventLog events_;
};

TEST_F(FtpScriptedTest, CommandLinesOfLoginSizeAndActiveTransfers) {
  std::string stored;
  std::string appended;
  Start([&](PeerSession& s) {
    Login(s);
    s.Command();
    s.Reply("213 5");
    ServeActive(s, "150 sending", SendAndClose("hello"));
    s.Reply("226 done");
    ServeActive(s, "150 ready", ReceiveAll(&stored));
    s.Reply("226 stored");
    ServeActive(s, "125 ready", ReceiveAll(&appended));
    s.Reply("250 appended");
    ServeActive(s, "150 FILE: unique.1", ReceiveAll(&appended));
    s.Reply("226 stored");
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  EXPECT_EQ(5, ftp_.RemoteFileSize("dir/a b.txt"));
  MemoryStream fetched;
  ftp_.FetchFile("dir/a b.txt", fetched);
  EXPECT_EQ("hello", fetched.Data());
  MemoryStream source("stored data");
  source.SetPosition(6);  // an active store starts at the beginning
  ftp_.StoreFile(source, "dir/s.txt");
  ftp_.StoreFile(source, "dir/s.txt", true);
  ftp_.StoreFile(source, "");
  EXPECT_EQ("stored data", stored);
  const std::string port_line = "PORT 127,0,0,1,[0-9]+,[0-9]+";
  EXPECT_THAT(
      Commands(),
      ElementsAre("user u", "pass p", "type I", "syst", "SIZE dir/a b.txt", MatchesRegex(port_line),
                  "retr dir/a b.txt", MatchesRegex(port_line), "STOR dir/s.txt",
                  MatchesRegex(port_line), "APPE dir/s.txt", MatchesRegex(port_line), "STOU "));
}

TEST_F(FtpScriptedTest, MultiLineGreetingNoPasswordAndUnknownSystem) {
  Start([](PeerSession& s) {
    s.SendRaw("220-Welcome\r\n220-to the test\r\n220 ready\r\n");
    s.Command();
    s.Reply("230 no password needed");
    s.Command();
    s.Reply("200 type set");
    s.Command();
    s.Reply("500 syst not understood");
    s.WaitClosed();
  });
  ftp_.SetTransferType(ftASCII);  // not connected: only kept
  ftp_.ConnectServer();
  EXPECT_EQ("Unknown", ftp_.SystemDescription());
  EXPECT_THAT(Commands(), ElementsAre("user u", "type A", "syst"));
}

TEST_F(FtpScriptedTest, SizeRepliesThatGiveNoSize) {
  Start([](PeerSession& s) {
    Login(s);
    for (const char* reply : {"550 not found", "213 2147483648", "213 12x", "213"}) {
      s.Command();
      s.Reply(reply);
    }
    s.Command();
    s.Reply("213 0");
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(-1, ftp_.RemoteFileSize("f")) << i;
  EXPECT_EQ(0, ftp_.RemoteFileSize("f"));
  EXPECT_TRUE(ftp_.IsConnected());
}

TEST_F(FtpScriptedTest, EndOfTransferReplies) {
  static const struct {
    std::vector<std::string> replies;
    int16_t error_code;  // 0: success
  } cases[] = {
      {{"226 done"}, 0},
      {{"225 data connection open"}, 0},
      {{"250 ok"}, 0},
      {{"426 aborted", "226 closed"}, 0},
      {{"426 aborted", "451 local error"}, 451},
      {{"550 no"}, 550},
  };
  Start([](PeerSession& s) {
    Login(s);
    for (const auto& c : cases) {
      ServeActive(s, "150 sending", SendAndClose("x"));
      for (const auto& reply : c.replies) s.Reply(reply);
    }
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  for (const auto& c : cases) {
    MemoryStream stream;
    try {
      ftp_.FetchFile("f", stream);
      EXPECT_EQ(0, c.error_code) << c.replies.back();
    } catch (const EIdProtocolReplyError& e) {
      EXPECT_EQ(c.error_code, e.ReplyCode()) << c.replies.back();
      EXPECT_EQ(c.replies.back(), e.what());
    }
    EXPECT_EQ("x", stream.Data());
    EXPECT_TRUE(ftp_.IsConnected());
  }
}

TEST_F(FtpScriptedTest, PassiveRepliesWithAndWithoutParentheses) {
  std::string stored;
  Start([&stored](PeerSession& s) {
    Login(s);
    ServePassive(s, "227 Entering Passive Mode 127,0,0,1,%p", "150 sending", SendAndClose("one"));
    s.Reply("226 done");
    // The address is not followed: the data still go to the control connection's peer.
    ServePassive(s, "227 Entering Passive Mode (10,9,8,7,%p).", "150 sending", SendAndClose("two"));
    s.Reply("226 done");
    ServePassive(s, "227 =(127,0,0,1,%p)", "110 restart marker", ReceiveAll(&stored));
    s.Reply("226 done");
    s.WaitClosed();
  });
  ftp_.SetPassive(true);
  ftp_.ConnectServer();
  MemoryStream one;
  ftp_.FetchFile("a", one);
  EXPECT_EQ("one", one.Data());
  MemoryStream two;
  ftp_.FetchFile("b", two);
  EXPECT_EQ("two", two.Data());
  MemoryStream source("0123456789");
  source.SetPosition(4);  // a passive store starts at the position
  ftp_.StoreFile(source, "c");
  EXPECT_EQ("456789", stored);
  EXPECT_THAT(Commands(), ElementsAre("user u", "pass p", "type I", "syst", "PASV", "retr a",
                                      "PASV", "retr b", "PASV", "STOR c"));
}

TEST_F(FtpScriptedTest, AMalformedPassiveReplyRaisesAConversionError) {
  // A port byte that is no integer, is missing, or lies outside 0..255 (a large one would
  // overflow the port, a negative one would give a port the reply does not name).
  static const struct {
    const char* reply;
    const char* message;
  } kCases[] = {
      {"227 Entering Passive Mode (127,0,0,1,x,9)", "'x' is not a valid integer value"},
      {"227 Entering Passive Mode (127,0,0,1)", "'' is not a valid integer value"},
      {"227 Entering Passive Mode (1,2,3,4,99999999,0)", "'99999999' is not a valid integer value"},
      {"227 Entering Passive Mode (127,0,0,1,-1,277)", "'-1' is not a valid integer value"},
      {"227 Entering Passive Mode (127,0,0,1,4,256)", "'256' is not a valid integer value"},
  };
  Start([](PeerSession& s) {
    Login(s);
    for (const auto& c : kCases) {
      s.Command();
      s.Reply(c.reply);
    }
    s.WaitClosed();
  });
  ftp_.SetPassive(true);
  ftp_.ConnectServer();
  MemoryStream stream;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reply);
    try {
      ftp_.FetchFile("a", stream);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
  EXPECT_TRUE(ftp_.IsConnected());
  EXPECT_EQ(nullptr, ftp_.DataConnection());
}

TEST_F(FtpScriptedTest, AReplyLineThatNeverEndsIsRefused) {
  Start([](PeerSession& s) {
    Login(s);
    s.Command();
    s.SendRaw("213 " + std::string(200000, '9'));
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  EXPECT_THROW(ftp_.RemoteFileSize("f"), EIdProtocolReplyError);
}

TEST_F(FtpScriptedTest, AServerThatGoesSilentIsLeftAfterTheReplyBound) {
  Start([](PeerSession& s) {
    s.Reply("220 ready");
    s.Command();
    s.WaitClosed();  // no reply to the user command
  });
  ftp_.SetReadTimeout(100);
  EXPECT_EQ(10060, SocketFailureOf([&] { ftp_.ConnectServer(); }).code);
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
}

TEST_F(FtpScriptedTest, AStrangerAtTheActivePortIsTurnedAway) {
  bool stranger_closed = false;
  Start([&stranger_closed](PeerSession& s) {
    Login(s);
    ServeActive(s, "150 sending", SendAndClose("for the client"), &stranger_closed);
    s.Reply("226 done");
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  MemoryStream stream;
  ftp_.FetchFile("f", stream);
  EXPECT_EQ("for the client", stream.Data());
  Commands();
  EXPECT_TRUE(stranger_closed);
}

TEST_F(FtpScriptedTest, DataConnectionWaitsHaveBounds) {
  Start([](PeerSession& s) {
    Login(s);
    s.Command();  // PORT
    s.Reply("200 ok");
    s.Command();
    s.Reply("150 but no connection comes");
    // Then a data connection that carries nothing.
    int port = PortOfPortLine(s.Command());
    s.Reply("200 ok");
    s.Command();
    s.Reply("150 sending");
    PeerSocket silent = ConnectLoopback(port);
    s.WaitClosed();
  });
  ftp_.SetAcceptTimeout(100);
  ftp_.SetDataTimeout(100);
  ftp_.ConnectServer();
  for (int i = 0; i < 2; ++i) {
    MemoryStream stream;
    EXPECT_EQ(10060, SocketFailureOf([&] { ftp_.FetchFile("f", stream); }).code);
    EXPECT_EQ(nullptr, ftp_.DataConnection());
    EXPECT_TRUE(ftp_.IsConnected());
  }
}

TEST_F(FtpScriptedTest, AbortTransferSendsAborAndEndsTheTransfer) {
  Start([](PeerSession& s) {
    Login(s);
    ServeActive(s, "150 sending", [&s](PeerSocket& d) {
      d.Send(std::string(100000, 'x'));
      s.Command();  // ABOR
      d.WaitClosed();
      s.Reply("426 transfer aborted");
      s.Reply("226 abort successful");
    });
    s.WaitClosed();
  });
  ftp_.ConnectServer();
  bool aborted = false;
  ftp_.OnWork = [this, &aborted](TIdComponent*, TWorkMode, int64_t) {
    if (!aborted) ftp_.AbortTransfer();
    aborted = true;
  };
  MemoryStream stream;
  ftp_.FetchFile("big", stream);
  EXPECT_TRUE(aborted);
  EXPECT_LT(stream.Size(), 100000);
  std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("ABOR", commands.back());
}

// A server that talks without end is cut off: more than it may send goes out only while the
// client still reads, so the peer sees the client close long before it runs out of lines.
constexpr int kFloodBlocks = 1024;  // of 64 KiB: 64 MiB, far past any bound

// "220-line N" lines, 64 KiB of them.
std::string MultiLineBlock() {
  std::string block;
  for (int i = 0; block.size() < 65536; ++i) block += "220-line " + std::to_string(i) + "\r\n";
  return block;
}

TEST_F(FtpScriptedTest, AReplyPastItsSizeBoundIsRefusedAndTheConnectionClosed) {
  int blocks_sent = 0;
  Start([&blocks_sent](PeerSession& s) {
    blocks_sent = s.Socket().SendRepeatedly(MultiLineBlock(), kFloodBlocks);
  });
  EXPECT_EQ(262144u, ftp_.MaxReplySize());
  try {
    ftp_.ConnectServer();
    FAIL() << "no exception";
  } catch (const EIdProtocolReplyError& e) {
    EXPECT_STREQ("Reply longer than 262144 bytes.", e.what());
  }
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
  // What the client kept of the reply stays within the bound.
  size_t kept = 0;
  for (const std::string& line : ftp_.ReplyLines()) kept += line.size() + 2;
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, ftp_.MaxReplySize());
  peer_->Join();
  EXPECT_LT(blocks_sent, kFloodBlocks);
}

TEST_F(FtpScriptedTest, AFloodOfEmptyLinesEndsTheTransferAtTheReplySizeBound) {
  int blocks_sent = 0;
  Start([&blocks_sent](PeerSession& s) {
    Login(s);
    ServeActive(s, "150 sending", SendAndClose("data"));
    std::string empty_lines;
    for (int i = 0; i < 32768; ++i) empty_lines += "\r\n";
    blocks_sent = s.Socket().SendRepeatedly(empty_lines, kFloodBlocks);
  });
  ftp_.ConnectServer();
  MemoryStream stream;
  EXPECT_THROW(ftp_.FetchFile("f", stream), EIdProtocolReplyError);
  EXPECT_EQ("data", stream.Data());
  EXPECT_TRUE(ftp_.ReplyLines().empty());
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(nullptr, ftp_.DataConnection());
  peer_->Join();
  EXPECT_LT(blocks_sent, kFloodBlocks);
}

// A line now and then keeps every single wait short, but the reply as a whole has its time.
TEST_F(FtpScriptedTest, AReplyThatTricklesPastItsTimeBoundIsLeft) {
  constexpr int kMostLines = 50;  // 10 s of lines
  int lines_sent = 0;
  Start([&lines_sent](PeerSession& s) {
    Login(s);
    s.Command();
    lines_sent = s.Socket().SendRepeatedly("213-still counting\r\n", kMostLines, 200);
  });
  EXPECT_EQ(60000, ftp_.ReplyTimeout());
  ftp_.SetReplyTimeout(700);  // each wait (ReadTimeout) may last 5 s
  ftp_.ConnectServer();
  EXPECT_EQ(10060, SocketFailureOf([&] { ftp_.RemoteFileSize("f"); }).code);
  EXPECT_FALSE(ftp_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
  peer_->Join();
  EXPECT_LT(lines_sent, kMostLines);
}

// A byte now and then keeps each wait for data short; too few bytes in a window end the
// transfer, in both modes, while the control connection stays.
TEST_F(FtpScriptedTest, ADataConnectionThatDripsIsEndedAsStalled) {
  constexpr int kMostBytes = 200;  // 10 s of bytes
  const DataScript drip = [](PeerSocket& d) { d.SendRepeatedly("x", kMostBytes, 50); };
  Start([&drip](PeerSession& s) {
    Login(s);
    ServeActive(s, "150 sending", drip);
    ServePassive(s, "227 Entering Passive Mode (127,0,0,1,%p)", "150 sending", drip);
    s.WaitClosed();
  });
  EXPECT_EQ(1024, ftp_.StallBytes());
  EXPECT_EQ(60000, ftp_.StallWindow());
  ftp_.SetStallBound(1024, 1000);
  ftp_.SetDataTimeout(5000);  // each single wait is far shorter
  ftp_.ConnectServer();
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    ftp_.SetPassive(passive);
    MemoryStream stream;
    EXPECT_EQ(10060, SocketFailureOf([&] { ftp_.FetchFile("f", stream); }).code);
    EXPECT_GT(stream.Size(), 0);
    EXPECT_LT(stream.Size(), kMostBytes);
    EXPECT_EQ(nullptr, ftp_.DataConnection());
    EXPECT_TRUE(ftp_.IsConnected());
  }
}

TEST_F(FtpScriptedTest, ASlowButMovingTransferIsNotCut) {
  const std::string piece(256, 's');
  constexpr int kPieces = 40;  // 5 times the least rate, for 2 s
  Start([&piece](PeerSession& s) {
    Login(s);
    ServeActive(s, "150 sending", [&piece](PeerSocket& d) {
      d.SendRepeatedly(piece, kPieces, 50);
      d.Close();
    });
    s.Reply("226 done");
    s.WaitClosed();
  });
  ftp_.SetStallBound(1024, 1000);
  ftp_.ConnectServer();
  MemoryStream fetched;
  ftp_.FetchFile("f", fetched);
  std::string expected;
  for (int i = 0; i < kPieces; ++i) expected += piece;
  EXPECT_EQ(expected, fetched.Data());
}

// AbortTransfer from another thread (here the server's) ends a transfer that waits: for the
// server's data connection, or for data on it.
TEST_F(FtpScriptedTest, AnotherThreadCanAbortATransferThatWaits) {
  for (const bool connects : {false, true}) {
    SCOPED_TRACE(connects ? "silent data connection" : "no data connection");
    Start([this, connects](PeerSession& s) {
      Login(s);
      const int port = PortOfPortLine(s.Command());
      s.Reply("200 ok");
      s.Command();
      s.Reply("150 sending");
      PeerSocket data = connects ? ConnectLoopback(port) : PeerSocket();
      ftp_.AbortTransfer();
      s.Command();  // ABOR
      if (connects) data.WaitClosed();
      s.Reply("426 transfer aborted");
      s.Reply("226 abort successful");
      s.WaitClosed();
    });
    // Only the abort can end the waits within the test's time.
    ftp_.SetAcceptTimeout(20000);
    ftp_.SetDataTimeout(20000);
    ftp_.ConnectServer();
    MemoryStream stream;
    ftp_.FetchFile("f", stream);
    EXPECT_EQ(0, stream.Size());
    EXPECT_EQ(226, ftp_.ReplyCode());
    EXPECT_EQ(nullptr, ftp_.DataConnection());
    std::vector<std::string> commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ("ABOR", commands.back());
  }
}

}  // namespace
}  // namespace duduved
