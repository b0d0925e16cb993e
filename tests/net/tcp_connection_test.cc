/*
 * These tests exercise the TCP connection layer against scripted peers on the loopback: reading
 * lines and replies, sending commands, receiving and sending streams with their work events, the
 * stall bound, nested work brackets, client connects and the one-connection simple server.
 * ConnectionTest starts a ScriptedPeer, connects the client and then clears the event log, so each
 * test sees only the events of its own calls. SocketWrapper subclasses living for a test's scope
 * change single calls, such as making every connect time out or every socket creation fail.
 * Failures carry the socket layer's numbers, such as 10060 for a time-out and 10061 for a refusal.
 */
#include "net/tcp_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "event_log.h"
#include "net/exceptions.h"
#include "net/simple_server.h"
#include "net/stream.h"
#include "net/tcp_client.h"
#include "socket_wrapper.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"
#include "support/socket_failure.h"

namespace duduved {
namespace {

using testing::ConnectLoopback;
using ::testing::ElementsAre;
using testing::EventLog;
using testing::ListenLoopback;
using testing::PatternBytes;
using testing::PeerSession;
using testing::PeerSocket;
using testing::ScriptedPeer;
using testing::SocketFailure;
using testing::SocketFailureOf;

// A client connected to a scripted peer, with its events recorded.
// The peer outlives the client, so a peer waiting for the client's close sees it at the end.
class ConnectionTest : public ::testing::Test {
 protected:
  // Meant to be called once per test. Events are attached before connecting and cleared after, so
  // the connect's own status events never show in a test's log.
  ScriptedPeer& Connect(std::function<void(PeerSession&)> script) {
    peer_ = std::make_unique<ScriptedPeer>(std::move(script));
    client_.SetHost("127.0.0.1");
    client_.SetPort(peer_->Port());
    events_.AttachAll(client_);
    client_.Connect();
    events_.Clear();
    return *peer_;
  }

  std::unique_ptr<ScriptedPeer> peer_;
  TIdTCPClient client_;
  EventLog events_;
};

// The first piece arrives alone 30 ms early, so ReadLine must join reads. "a\r\r\n" ends at CR LF
// and keeps one CR, and the terminator ";" splits "x;y;" into "x" and "y".
TEST_F(ConnectionTest, ReadLineJoinsPiecesAndEndsAtLfOrCrLf) {
  Connect([](PeerSession& s) {
    s.SendRaw("hel");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.SendRaw("lo\r\nworld\na\r\r\nx;y;");
    s.WaitClosed();
  });
  EXPECT_EQ("hello", client_.ReadLine());
  EXPECT_EQ("world", client_.ReadLine());
  EXPECT_EQ("a\r", client_.ReadLine());  // only one CR goes with the LF
  EXPECT_EQ("x", client_.ReadLine(";"));
  EXPECT_EQ("y", client_.ReadLine(";"));
  EXPECT_FALSE(client_.LineTimedOut());
  EXPECT_TRUE(client_.InputBuffer().empty());
}

TEST_F(ConnectionTest, ReadLineWaitsNoLongerThanItsBound) {
  Connect([](PeerSession& s) {
    s.SendRaw("no end");
    s.WaitClosed();
  });
  // With a 20 ms time-out and no line end, ReadLine returns empty, flags the time-out, and leaves
  // the partial bytes buffered for a later read.
  EXPECT_EQ("", client_.ReadLine("", 20));
  EXPECT_TRUE(client_.LineTimedOut());
  EXPECT_EQ("no end", client_.InputBuffer());

  client_.SetReadTimeout(50);
  // Without a time-out of its own, and with a negative one, the connection's bound holds.
  for (const int timeout : {TIdTCPConnection::kBoundedWait, -1}) {
    SCOPED_TRACE(timeout);
    const SocketFailure failure = SocketFailureOf([&] { client_.ReadLine("", timeout); });
    // With the 50 ms read time-out, a missing line end raises 10060 instead of returning empty,
    // and the connection stays open.
    EXPECT_EQ(10060, failure.code);
    EXPECT_EQ("Socket Error # 10060\r\nConnection timed out.", failure.text);
  }
  EXPECT_TRUE(client_.IsConnected());
}

TEST_F(ConnectionTest, ALineThatNeverEndsIsRefused) {
  Connect([](PeerSession& s) {
    s.SendRaw(std::string(200000, 'a'));
    s.WaitClosed();
  });
  // 200000 bytes without an end are refused with a protocol error. The buffer stays below the
  // maximum line length plus one receive block, so reading stopped soon after the limit.
  EXPECT_THROW(client_.ReadLine(), EIdProtocolReplyError);
  EXPECT_LT(client_.InputBuffer().size(),
            TIdTCPConnection::kMaxLineLength + static_cast<size_t>(client_.RecvBufferSize()));
}

TEST_F(ConnectionTest, ReadReplyCases) {
  static const struct {
    const char* bytes;
    int16_t code;
    std::vector<std::string> lines;
  } cases[] = {
      {"220 Service ready\r\n", 220, {"220 Service ready"}},
      {"\r\n  \r\n220-first\r\n\r\n second \r\n220 last\r\n",
       220,
       {"220-first", "second", "220 last"}},
      {"211-status\n211 END\n", 211, {"211-status", "211 END"}},
      {"230-a\r\nxy\r\n", 0, {"230-a", "xy"}},  // a short line ends a reply, whatever it says
      {"250-a\r\n250-b\r\n250 c\r\n", 250, {"250-a", "250-b", "250 c"}},
      {"+ok ready\r\n", 1, {"+ok ready"}},
      {"-ERR no\r\n", 0, {"-ERR no"}},
      {"abc def\r\n", 0, {"abc def"}},
  };
  // All cases go out in one stream and are read in order, so each reply must end exactly where the
  // next begins. Blank lines before a reply are skipped, and " second " is trimmed. "+ok" gives
  // code 1, while "-ERR" and a line without a code give 0.
  std::string all;
  for (const auto& c : cases) all += c.bytes;
  Connect([all](PeerSession& s) {
    s.SendRaw(all);
    s.WaitClosed();
  });
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, client_.ReadReply({})) << c.bytes;
    EXPECT_EQ(c.code, client_.ReplyCode()) << c.bytes;
    EXPECT_EQ(c.lines, client_.ReplyLines()) << c.bytes;
  }
  EXPECT_TRUE(events_.Work().empty());  // reply traffic is no work
}

// 550 is not among 125 and 150, so the exception carries the code and the last line with its
// trailing spaces removed. The next command on the same connection still works.
TEST_F(ConnectionTest, ACodeOutsideTheAllowedListRaisesWithTheLastLine) {
  ScriptedPeer& peer = Connect([](PeerSession& s) {
    s.Command();
    s.Reply("550-Not here.");
    s.Reply("550 No such file.  ");
    s.Command();
    s.Reply("150 ok");
    s.WaitClosed();
  });
  try {
    client_.SendCommand("retr x", ReplyCodes{125, 150});
    FAIL() << "no exception";
  } catch (const EIdProtocolReplyError& e) {
    EXPECT_EQ(550, e.ReplyCode());
    EXPECT_STREQ("550 No such file.", e.what());
  }
  EXPECT_EQ(150, client_.SendCommand("retr y", 150));
  client_.CloseConnection();
  peer.Join();
  EXPECT_THAT(peer.Commands(), ElementsAre("retr x", "retr y"));
}

// Each refused command sends nothing, so the peer's only read ends at the close and is logged as
// "<closed>".
TEST_F(ConnectionTest, CommandsWithLineBreaksOrNulAreRefusedBeforeSending) {
  ScriptedPeer& peer = Connect([](PeerSession& s) {
    s.Reply("220 hi");
    s.Command();  // whatever came before the close
  });
  EXPECT_THROW(client_.SendCommand("STOR a\r\nDELE b", -1), EIdException);
  EXPECT_THROW(client_.SendCommand("STOR a\nb", -1), EIdException);
  EXPECT_THROW(client_.SendCommand(std::string("STOR a\0b", 8), -1), EIdException);
  // The single NUL sends nothing and only reads the reply.
  EXPECT_EQ(220, client_.SendCommand(std::string(1, '\0'), 220));
  client_.CloseConnection();
  peer.Join();
  EXPECT_THAT(peer.Commands(), ElementsAre("<closed>"));
}

// The peer sends a line without an end and closes. The read raises, keeps "220 partial" buffered,
// and the client disconnects with the usual status events.
TEST_F(ConnectionTest, PeerCloseInsideALineEndsTheReadAndKeepsTheBytes) {
  Connect([](PeerSession& s) { s.SendRaw("220 partial"); });
  EXPECT_THROW(client_.ReadReply({}), EIdConnClosedGracefully);
  EXPECT_EQ("220 partial", client_.InputBuffer());
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_EQ(1, events_.Count("disconnected"));
  EXPECT_THAT(events_.Events(), ElementsAre("status 3 Disconnecting from 127.0.0.1.",
                                            "status 4 Not connected.", "disconnected"));
}

// IsConnected stays true after the peer has closed until a receive meets the end of the stream;
// PeerClosed then tells why it ended.
TEST_F(ConnectionTest, PeerCloseIsNoticedOnlyByAReceive) {
  ScriptedPeer& peer = Connect([](PeerSession& s) { s.Close(); });
  peer.Join();
  EXPECT_TRUE(client_.IsConnected());
  EXPECT_THROW(client_.ReadLine(), EIdConnClosedGracefully);
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_TRUE(client_.PeerClosed());
}

// The binding is reset after the close: no socket (-1) and no peer address.
TEST_F(ConnectionTest, WritingAfterCloseRaisesAndCloseFiresOnce) {
  Connect([](PeerSession& s) { s.WaitClosed(); });
  client_.CloseConnection();
  client_.CloseConnection();  // nothing left to close: no events
  EXPECT_EQ(1, events_.Count("disconnected"));
  EXPECT_THROW(client_.WriteLine("NOOP"), EIdConnClosedGracefully);
  EXPECT_EQ(-1, client_.Binding().socket);
  EXPECT_EQ("", client_.Binding().peer_ip);
}

// With an immediate close the stream stays empty, yet the read bracket still reports begin, one
// zero-byte work event and end, followed by a disconnect. In these texts the first number is the
// mode: 0 for read, 1 for write.
TEST_F(ConnectionTest, ReceiveUntilAnImmediateClose) {
  Connect([](PeerSession& s) { s.Close(); });
  MemoryStream stream;
  client_.ReceiveStream(stream);  // until the peer closes
  EXPECT_EQ(0, stream.Size());
  EXPECT_THAT(events_.Work(), ElementsAre("begin 0 0", "work 0 0", "end 0"));
  EXPECT_EQ(1, events_.Count("disconnected"));
}

TEST_F(ConnectionTest, ReceiveUntilCloseCountsARunningTotal) {
  const std::string data = PatternBytes(300000);
  Connect([&data](PeerSession& s) { s.SendRaw(data); });
  // 300000 / 4096 is 73 in integer division, so at least 76 entries are expected: begin, at least
  // 73 work events, the zero-byte one for the close, and end.
  client_.SetRecvBufferSize(4096);
  MemoryStream stream;
  client_.ReceiveStream(stream, TIdTCPConnection::kUntilPeerCloses);
  EXPECT_EQ(data, stream.Data());
  std::vector<std::string> work = events_.Work();
  ASSERT_GE(work.size(), 300000u / 4096 + 3);
  EXPECT_EQ("begin 0 0", work.front());
  EXPECT_EQ("work 0 300000", work[work.size() - 2]);  // the close is counted with 0 bytes
  EXPECT_EQ("end 0", work.back());
}

TEST_F(ConnectionTest, ReceiveByCountTakesWaitingBytesFirst) {
  Connect([](PeerSession& s) {
    s.SendRaw("rest\n" + std::string("0123456789") + "abc");
    s.WaitClosed();
  });
  // The line read pulled the whole segment into the buffer. The counted receive must take its 10
  // bytes from there and leave "abc" behind.
  EXPECT_EQ("rest", client_.ReadLine());
  MemoryStream counted;
  client_.ReceiveStream(counted, 10);
  EXPECT_EQ("0123456789", counted.Data());
  EXPECT_EQ("ab", client_.ReadLine("c"));  // nothing beyond the count was taken
}

TEST_F(ConnectionTest, ReceiveByCountRaisesWhenThePeerClosesEarly) {
  ScriptedPeer& peer = Connect([](PeerSession& s) { s.SendRaw("abc"); });
  peer.Join();
  MemoryStream stream;
  // The peer sent 3 of the 10 bytes and closed. The count is not met, so the call raises, yet it
  // still ends the work bracket and disconnects.
  EXPECT_THROW(client_.ReceiveStream(stream, 10), EIdConnClosedGracefully);
  EXPECT_EQ("end 0", events_.Work().back());
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(ConnectionTest, SendStreamSendsEverythingInBlocks) {
  const std::string data = PatternBytes(70000);
  std::string received;
  ScriptedPeer& peer = Connect([&received](PeerSession& s) { received = s.Socket().ReadAll(); });
  MemoryStream stream(data);
  stream.SetPosition(500);
  // With the default argument, SendStream starts from position 0 whatever position was set; with
  // false it starts from the current one, here the last 10 of 70000 bytes. Each call has its own
  // begin, work and end, sized by the bytes it sends.
  client_.SendStream(stream);  // from the start
  stream.SetPosition(69990);
  client_.SendStream(stream, false);  // the last 10 bytes
  client_.CloseConnection();
  peer.Join();
  EXPECT_EQ(data + data.substr(69990), received);
  std::vector<std::string> work = events_.Work();
  ASSERT_GE(work.size(), 6u);
  EXPECT_EQ("begin 1 70000", work[0]);
  EXPECT_EQ("work 1 70000", work[work.size() - 5]);
  EXPECT_THAT(std::vector<std::string>(work.end() - 4, work.end()),
              ElementsAre("end 1", "begin 1 10", "work 1 10", "end 1"));
}

TEST_F(ConnectionTest, SendingAnEmptyStreamSendsNothing) {
  std::string received = "unset";
  ScriptedPeer& peer = Connect([&received](PeerSession& s) { received = s.Socket().ReadAll(); });
  MemoryStream stream;
  client_.SendStream(stream);
  client_.CloseConnection();
  peer.Join();
  EXPECT_EQ("", received);
  // An empty stream still opens and closes a write bracket, with no work event in between.
  EXPECT_THAT(events_.Work(), ElementsAre("begin 1 0", "end 1"));
}

TEST_F(ConnectionTest, ASendThatFindsNoRoomEndsAtItsBound) {
  std::promise<void> done;
  Connect([&done](PeerSession&) {  // reads nothing
    done.get_future().wait_for(std::chrono::seconds(10));
  });
  client_.SetWriteTimeout(100);
  // 64 MiB against a peer that never reads fills the socket buffers, so the send waits. With a 100
  // ms write time-out it fails with 10060, and the promise then lets the peer finish.
  const std::string block(64 << 20, 'x');
  EXPECT_EQ(10060, SocketFailureOf([&] {
                     client_.WriteBytes(block.data(), static_cast<int64_t>(block.size()));
                   }).code);
  done.set_value();
}

// The stall bound with moments given: a connection is stalled from the first moment at which
// fewer than the least amount moved within the last window.
TEST(StallBoundTest, TheDeadlineFollowsTheLatestMovesThatReachTheLeastAmount) {
  using Clock = StallBound::Clock;
  const Clock::time_point t0 = Clock::now();
  const auto at = [t0](int seconds) { return t0 + std::chrono::seconds(seconds); };
  static const struct {
    int moment;        // seconds after the first look
    int64_t bytes;     // moved at that moment
    int stalled_from;  // seconds after the first look
  } moves[] = {
      {10, 1000, 60},   // not the least amount yet: the window from the first look holds
      {20, 24, 70},     // 1024 since 10 s
      {30, 1024, 90},   // enough on its own: the older moves no longer count
      {31, 1, 90},      // a byte more changes nothing
      {80, 1023, 91},   // with the byte of 31 s it reaches 1024
      {85, 5000, 145},  // one large block
  };
  // Set(1024, 60000) asks for at least 1024 bytes in any 60 s window. At 20 s the moves since 10 s
  // total 1024, so the deadline is 10 + 60 = 70. At 30 s, 1024 bytes arrive at once, giving 90. At
  // 80 s, 1023 bytes plus the byte at 31 s reach 1024, giving 31 + 60 = 91.
  StallBound bound;
  EXPECT_EQ(Clock::time_point::max(), bound.Deadline(at(0)));  // no bound set
  bound.Set(1024, 60000);
  EXPECT_EQ(at(60), bound.Deadline(at(0)));
  for (const auto& move : moves) {
    bound.Count(move.bytes, at(move.moment));
    EXPECT_EQ(at(move.stalled_from), bound.Deadline(at(move.moment))) << move.moment;
  }
  // A byte a second never reaches the least amount: stalled a window after the restart.
  bound.Restart();
  // After the restart at 40 s, the 59 single bytes never add up to 1024, so the deadline stays at
  // 40 + 60 = 100.
  EXPECT_EQ(at(100), bound.Deadline(at(40)));
  for (int second = 41; second < 100; ++second) bound.Count(1, at(second));
  EXPECT_EQ(at(100), bound.Deadline(at(99)));
}

TEST(WorkBracketTest, NestedBracketsFireOnceForTheOutermost) {
  TIdTCPClient component;
  EventLog events;
  events.AttachWork(component);
  component.DoWork(TWorkMode::kRead, 5);  // outside a bracket: nothing
  // Only the outermost bracket reports begin and end, with its size 100. DoWork calls add to one
  // running position, so 10 and then 20 report "work 0 10" and "work 0 30".
  component.BeginWork(TWorkMode::kRead, 100);
  component.BeginWork(TWorkMode::kRead, 7);
  component.DoWork(TWorkMode::kRead, 10);
  component.DoWork(TWorkMode::kWrite, 3);  // the other mode has no bracket
  component.EndWork(TWorkMode::kRead);
  component.DoWork(TWorkMode::kRead, 20);
  component.EndWork(TWorkMode::kRead);
  EXPECT_THAT(events.Events(), ElementsAre("begin 0 100", "work 0 10", "work 0 30", "end 0"));
  // After the outer end the level is back at 0, while the position keeps its total of 30.
  EXPECT_EQ(0, component.GetWorkState(TWorkMode::kRead).level);
  EXPECT_EQ(30, component.GetWorkState(TWorkMode::kRead).position);
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
  // The port is free when found by listening and is closed at once, so a connect to it is refused.
  int port = 0;
  int fd = ListenLoopback(&port);
  ::close(fd);
  return port;
}

TEST(ClientConnectTest, ConnectByNameReportsEachStep) {
  int port = 0;
  int fd = ListenLoopback(&port);
  TIdTCPClient client;
  EventLog events;
  events.AttachAll(client);
  client.SetHost("localhost");
  client.SetPort(port);
  client.SetUseNagle(false);
  client.Connect();
  EXPECT_THAT(events.Events(),
              ElementsAre("status 0 Resolving hostname localhost.",
                          "status 1 Connecting to 127.0.0.1.", "status 2 Connected.", "connected"));
  EXPECT_EQ("127.0.0.1", client.Binding().peer_ip);
  EXPECT_EQ(port, client.Binding().peer_port);
  EXPECT_EQ("127.0.0.1", client.Binding().local_ip);
  EXPECT_GT(client.Binding().local_port, 0);
  // A second Connect on an open client throws without touching the connection; after a close, the
  // same client may connect again.
  EXPECT_THROW(client.Connect(), EIdAlreadyConnected);
  EXPECT_TRUE(client.IsConnected());  // the open connection stays as it was

  client.CloseConnection();
  client.Connect();  // a closed client may connect again
  EXPECT_TRUE(client.IsConnected());
  ::close(fd);
}

TEST(ClientConnectTest, RefusedConnectClosesTheSocketItMade) {
  TIdTCPClient client;
  EventLog events;
  events.AttachAll(client);
  client.SetHost("127.0.0.1");
  client.SetPort(ClosedPort());
  // A refused connect still reports disconnect events, since the socket made for it is closed.
  const SocketFailure failure = SocketFailureOf([&] { client.Connect(); });
  EXPECT_EQ(10061, failure.code);
  EXPECT_EQ("Socket Error # 10061\r\nConnection refused.", failure.text);
  EXPECT_THAT(events.Events(), ElementsAre("status 1 Connecting to 127.0.0.1.",
                                           "status 3 Disconnecting from 127.0.0.1.",
                                           "status 4 Not connected.", "disconnected"));
  EXPECT_FALSE(client.IsConnected());
}

TEST(ClientConnectTest, SocksSettingsAreRefusedBeforeConnecting) {
  TIdTCPClient client;
  EventLog events;
  events.AttachAll(client);
  client.SetHost("127.0.0.1");
  client.SetPort(ClosedPort());
  TSocksInfo socks;
  socks.Version = svSocks5;
  client.SetSocksInfo(socks);
  try {
    client.Connect();
    FAIL() << "no exception";
  } catch (const EIdException& e) {
    EXPECT_STREQ("SOCKS proxies are not supported.", e.what());
  }
  // SOCKS settings are refused before any socket or status event, so the log stays empty.
  EXPECT_TRUE(events.Events().empty());
}

// Connects never get through: the platform reports the time-out, as it does when the bound
// given to it runs out.
class ConnectTimesOut : public testing::SocketWrapper {
 public:
  // Records the bound passed down and fails with the time-out number, as a platform whose wait ran
  // out would.
  int Connect(int, const IpAddress&, uint16_t, int timeout_ms) override {
    bound = timeout_ms;
    return Fail(10060);
  }
  int bound = 0;
};

TEST(ClientConnectTest, TheConnectWaitHasABound) {
  ConnectTimesOut sockets;
  TIdTCPClient client;
  // The default connect bound is 30000 ms.
  EXPECT_EQ(30000, client.ConnectTimeout());
  client.SetConnectTimeout(250);
  client.SetHost("127.0.0.1");
  client.SetPort(21);
  EXPECT_EQ(10060, SocketFailureOf([&] { client.Connect(); }).code);
  EXPECT_EQ(250, sockets.bound);
  EXPECT_FALSE(client.IsConnected());
}

class NoSockets : public testing::SocketWrapper {
 public:
  // Every socket creation fails, so both the client's connect and the server's listen raise
  // EIdInvalidSocket.
  int Socket(IpAddress::Family) override { return Fail(10024); }
};

TEST(ClientConnectTest, NoSocketRaisesInvalidSocket) {
  NoSockets sockets;
  TIdTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(21);
  EXPECT_THROW(client.Connect(), EIdInvalidSocket);
  TIdSimpleServer server;
  EXPECT_THROW(server.StartListening(), EIdInvalidSocket);
}

TEST(SimpleServerTest, AcceptsOneConnectionAndTalksOverIt) {
  TIdSimpleServer server;
  server.SetBoundIP("127.0.0.1");
  server.StartListening();
  EXPECT_TRUE(server.Listening());
  // No port was set, so the system picks one, and it is read back from the binding.
  int port = server.Binding().local_port;
  ASSERT_GT(port, 0);
  std::string reply;
  std::thread peer([port, &reply] {
    PeerSocket s = ConnectLoopback(port);
    s.Send("hello\r\n");
    s.ReadLine(&reply);
  });
  EXPECT_TRUE(server.AcceptConnection());
  // After one accepted connection the listen socket is closed, so the server serves exactly one
  // peer.
  EXPECT_EQ(-1, server.ListenSocket());
  EXPECT_EQ("127.0.0.1", server.Binding().peer_ip);
  EXPECT_EQ("hello", server.ReadLine());
  server.WriteLine("bye");
  peer.join();
  EXPECT_EQ("bye", reply);
}

TEST(SimpleServerTest, AConnectionFromAnotherAddressIsClosedAndTheWaitGoesOn) {
  TIdSimpleServer server;
  server.SetBoundIP("127.0.0.1");
  server.SetAcceptFrom("127.0.0.1");
  server.StartListening();
  int port = server.Binding().local_port;
  bool stranger_closed = false;
  std::thread peers([port, &stranger_closed] {
    PeerSocket stranger = ConnectLoopback(port, "127.0.0.2");
    stranger_closed = stranger.IsOpen() && stranger.WaitClosed();
    PeerSocket friendly = ConnectLoopback(port, "127.0.0.1");
    friendly.Send("ok\n");
    friendly.WaitClosed();
  });
  EXPECT_TRUE(server.AcceptConnection());
  EXPECT_EQ("ok", server.ReadLine());
  server.CloseConnection();
  peers.join();
  EXPECT_TRUE(stranger_closed);
}

TEST(SimpleServerTest, TheWaitForAConnectionHasABound) {
  TIdSimpleServer server;
  EXPECT_EQ(30000, server.AcceptTimeout());
  server.SetBoundIP("127.0.0.1");
  server.SetAcceptTimeout(50);
  // listens first
  EXPECT_EQ(10060, SocketFailureOf([&] { server.AcceptConnection(); }).code);
  EXPECT_EQ(-1, server.ListenSocket());
}

TEST(SimpleServerTest, AnAbortEndsTheWait) {
  TIdSimpleServer server;
  server.SetBoundIP("127.0.0.1");
  server.StartListening();
  server.Abort();
  // An abort requested before the accept makes it return false and close the listener.
  EXPECT_FALSE(server.AcceptConnection());
  EXPECT_EQ(-1, server.ListenSocket());
  server.StartListening();  // a new start clears the request
  EXPECT_FALSE(server.AbortRequested());
}

TEST(SimpleServerTest, APortInUseCannotBeBound) {
  int port = 0;
  int fd = ListenLoopback(&port);
  TIdSimpleServer server;
  server.SetBoundIP("127.0.0.1");
  server.SetBoundPort(port);
  // The port is already held by another listener, so binding fails and no listen socket is left
  // open.
  EXPECT_THROW(server.StartListening(), EIdCouldNotBindSocket);
  EXPECT_EQ(-1, server.ListenSocket());
  ::close(fd);
}

}  // namespace
}  // namespace duduved
