// IPv6: address texts, a name's addresses tried in the resolver's order within one connect
// time-out, and FTP round trips over ::1 (extended passive and port commands) with TLS.
#include <gtest/gtest.h>

#include <vector>

#include "event_log.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "net/socket_layer.h"
#include "net/stream.h"
#include "net/tcp_client.h"
#include "socket_wrapper.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"

namespace duduved {
namespace {

using testing::EventLog;
using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::WriteFile;

// Only valid texts are checked for family and for the text formatted back. That text is lower case
// with the zero run shortened, so "2001:DB8:0:0:0:0:0:1" comes back as "2001:db8::1". A bracketed
// literal, a name and three parts are not addresses.
TEST(IpAddressTest, TextsOfBothFamilies) {
  const struct {
    const char* text;
    bool valid;
    IpAddress::Family family;
    const char* shown;  // the text of the parsed address
  } cases[] = {
      {"10.0.0.7", true, IpAddress::kIPv4, "10.0.0.7"},
      {"::1", true, IpAddress::kIPv6, "::1"},
      {"2001:DB8:0:0:0:0:0:1", true, IpAddress::kIPv6, "2001:db8::1"},
      {"[::1]", false, IpAddress::kIPv4, ""},
      {"ftp.example.org", false, IpAddress::kIPv4, ""},
      {"1.2.3", false, IpAddress::kIPv4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress address;
    // ASSERT stops the case on a validity mismatch, so an invalid text is never formatted.
    ASSERT_EQ(c.valid, ParseIpAddress(c.text, &address));
    if (!c.valid) continue;
    EXPECT_EQ(c.family, address.family);
    EXPECT_EQ(c.shown, IpAddressText(address));
  }
  // FromV4 and V4 round-trip a host-order number; the text check shows that 0x0A000007 is
  // 10.0.0.7.
  EXPECT_EQ(0x0A000007u, IpAddress::FromV4(0x0A000007).V4());
  EXPECT_EQ("10.0.0.7", IpAddressText(IpAddress::FromV4(0x0A000007)));
}

// ResolveHost takes an IPv6 literal with or without brackets, although ParseIpAddress refuses the
// bracketed form. The localhost name in any case still gives the IPv4 loopback.
TEST(IpAddressTest, IPv6LiteralsNeedNoResolver) {
  EXPECT_EQ("::1", ResolveHost("::1"));
  EXPECT_EQ("::1", ResolveHost("[::1]"));
  EXPECT_EQ("127.0.0.1", ResolveHost("LOCALHOST"));  // still IPv4, as before
  EXPECT_TRUE(IsIPv6Literal("[::1]"));
  EXPECT_FALSE(IsIPv6Literal("127.0.0.1"));
}

// A name with an IPv6 address where nobody listens, then the IPv4 address of a peer.
class TwoAddresses : public testing::SocketWrapper {
 public:
  int Resolve(const std::string&, std::vector<IpAddress>* addrs) override {
    IpAddress v6;
    ParseIpAddress("::1", &v6);
    *addrs = {v6, IpAddress::FromV4(0x7F000001)};
    return 0;
  }
  // Records each attempt's time-out before passing the call on, so the test can see what the
  // second attempt was given.
  int Connect(int s, const IpAddress& a, uint16_t p, int ms) override {
    waits.push_back(ms);
    return sys().Connect(s, a, p, ms);
  }
  std::vector<int> waits;
};

TEST(ResolverOrderTest, AddressesAreTriedInOrderWithinOneConnectTimeOut) {
  testing::ScriptedPeer peer([](testing::PeerSession& s) { s.Reply("220 ready"); });
  TwoAddresses sockets;
  TIdTCPClient client;
  EventLog events;
  events.AttachAll(client);
  client.SetHost("dual.example.org");
  client.SetPort(peer.Port());  // ::1 at this port refuses (or ::1 does not exist at all)
  client.SetConnectTimeout(5000);
  client.Connect();
  EXPECT_EQ("220 ready", client.ReadNonEmptyLine());
  EXPECT_EQ("127.0.0.1", client.Binding().peer_ip);
  // One Resolving status for the name, then one Connecting status per address in resolver order,
  // and Connected only after the second.
  EXPECT_EQ((std::vector<std::string>{
                "status 0 Resolving hostname dual.example.org.", "status 1 Connecting to ::1.",
                "status 1 Connecting to 127.0.0.1.", "status 2 Connected.", "connected"}),
            events.Events());
  // Exactly two attempts: the first gets the full 5000 ms, the second what remains. For example,
  // if the ::1 attempt took 3 ms, the second gets at most 4997.
  ASSERT_EQ(2u, sockets.waits.size());
  EXPECT_EQ(5000, sockets.waits[0]);
  EXPECT_LE(sockets.waits[1], 5000);  // what the first attempt left
  client.CloseConnection();
}

// Both data modes over ::1 with TLS: "EPSV" and "EPRT" instead of "PASV" and "PORT", and the
// certificate checked against the address.
class FtpIPv6Test : public testing::FtpServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Skipped when the machine lacks ::1. Otherwise the server listens on ::1 with a certificate and
  // a command log, and the parameter picks passive mode.
  void SetUp() override {
    if (!testing::HasIPv6Loopback()) {
      GTEST_SKIP() << "skipped: this machine has no IPv6 loopback address ::1";
    }
    ASSERT_EQ("", testing::MakeTestCertificates(TempPath("")));
    server_options_.host = "::1";
    server_options_.certfile = TempPath("server.pem");
    server_options_.commands_file = TempPath("commands.txt");
    FtpServerTest::SetUp();
  }

  // The command lines the server received.
  std::vector<std::string> ReadLines() const {
    // Only LF-terminated lines are kept; a trailing piece without LF is dropped.
    std::vector<std::string> lines;
    std::string text = ReadFile(TempPath("commands.txt"));
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
      lines.push_back(text.substr(start, lf - start));
    }
    return lines;
  }
};

TEST_P(FtpIPv6Test, RoundTripOverTheIPv6Loopback) {
  TIdFTP ftp;
  ftp.SetHost("::1");
  ftp.SetPort(ServerPort());
  ftp.SetUser(FtpTestServer::kUser);
  ftp.SetPassword(FtpTestServer::kPassword);
  ftp.SetUseTLS(true);
  ftp.SetCAFile(TempPath("ca.pem"));
  ftp.SetPassive(GetParam());
  const std::string data = PatternBytes(200000, 11);
  WriteFile(LocalPath("up.bin"), data);
  ftp.ConnectServer();
  // Connecting by the literal keeps the peer address in IPv6 form, and the TLS check has to accept
  // it.
  EXPECT_EQ("::1", ftp.Binding().peer_ip);
  ftp.StoreFile(LocalPath("up.bin"), "v6.bin");
  ftp.FetchFile("v6.bin", LocalPath("down.bin"));
  EXPECT_EQ(data, ReadFile(RootPath("v6.bin")));
  EXPECT_EQ(data, ReadFile(LocalPath("down.bin")));
  EXPECT_TRUE(ftp.Encrypted());
  ftp.CloseConnection();

  // Every command line is checked: no PASV or PORT at all, and one extended command per transfer.
  // That is EPSV in passive mode, or EPRT with family 2 and address ::1 in active mode.
  int extended = 0;
  for (const std::string& line : ReadLines()) {
    // rfind at position 0 differs from 0 exactly when the line does not start with the text.
    EXPECT_NE(0u, line.rfind("PASV", 0));
    EXPECT_NE(0u, line.rfind("PORT", 0));
    if (line == "EPSV" || line.rfind("EPRT |2|::1|", 0) == 0) ++extended;
  }
  EXPECT_EQ(2, extended);  // one for each transfer
}

// Greeting, "user " (331), "pass ", the type command and "syst".
void Login(testing::PeerSession& s) {
  // After Login's four commands, the first command a test scripts itself is the client's fifth,
  // index 4 in Commands.
  s.Reply("220 ready");
  for (const char* reply :
       {"331 password please", "230 logged in", "200 type set", "215 UNIX Type: L8"}) {
    s.Command();
    s.Reply(reply);
  }
}

// The extended passive reply against a scripted peer on ::1: where the port is, and what is
// refused.
TEST(FtpIPv6ScriptedTest, ExtendedPassiveReplies) {
  if (!testing::HasIPv6Loopback()) {
    GTEST_SKIP() << "skipped: this machine has no IPv6 loopback address ::1";
  }
  const struct {
    const char* reply;  // "%p" stands for the data port
    bool valid;
  } cases[] = {
      {"229 Entering Extended Passive Mode (|||%p|)", true},
      {"229 Entering Extended Passive Mode (!!!%p!)", true},  // any delimiter
      {"229 Entering Extended Passive Mode (|||x|)", false},
      {"229 Entering Extended Passive Mode (|||0|)", false},
      {"229 Entering Extended Passive Mode", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The second argument makes the peer listen on ::1, the address the client connects to.
    testing::ScriptedPeer peer(
        [&c](testing::PeerSession& s) {
          Login(s);
          s.Command();  // EPSV
          int port = 0;
          // A listener on a free ::1 port. Its number replaces %p in the reply, so a port of 40123
          // turns "(|||%p|)" into "(|||40123|)".
          int listen_fd = testing::ListenLoopback(&port, "::1");
          std::string reply = c.reply;
          // Cases without %p are sent unchanged.
          if (size_t at = reply.find("%p"); at != std::string::npos) {
            reply.replace(at, 2, std::to_string(port));
          }
          s.Reply(reply);
          // Only a valid reply leads to a retr. For the others the client must throw before
          // sending it, so the peer just closes its listener and waits.
          if (c.valid) {
            s.Command();  // retr
            // The data connection is accepted before the 150, so the client is already connected
            // when the data goes out.
            testing::PeerSocket data = testing::AcceptOne(listen_fd);
            s.Reply("150 here it comes");
            data.Send("sechs");
            data.Close();
            s.Reply("226 done");
          }
          ::close(listen_fd);
          s.WaitClosed();
        },
        "::1");
    TIdFTP ftp;
    ftp.SetHost("::1");
    ftp.SetPort(peer.Port());
    ftp.SetPassive(true);
    ftp.ConnectServer();
    MemoryStream received;
    if (c.valid) {
      ftp.FetchFile("v6.txt", received);
      EXPECT_EQ("sechs", received.Data());
    } else {
      // A missing, non-numeric or zero port in the reply surfaces as EConvertError.
      EXPECT_THROW(ftp.FetchFile("v6.txt", received), EConvertError);
    }
    ftp.CloseConnection();
    peer.Join();
    // Index 4 is the first command after Login's four, and it must be EPSV in every case.
    ASSERT_GE(peer.Commands().size(), 5u);
    EXPECT_EQ("EPSV", peer.Commands()[4]);
  }
}

// The extended port command carries the IPv6 address and port the client listens on.
TEST(FtpIPv6ScriptedTest, ExtendedPortCommand) {
  if (!testing::HasIPv6Loopback()) {
    GTEST_SKIP() << "skipped: this machine has no IPv6 loopback address ::1";
  }
  // Filled by the peer thread and read only after Join.
  std::string port_line;
  testing::ScriptedPeer peer(
      [&port_line](testing::PeerSession& s) {
        Login(s);
        port_line = s.Command();
        s.Reply("200 EPRT command successful");
        s.Command();
        s.Reply("150 here it comes");
        // The port is the last field. For "EPRT |2|::1|40123|", end is the final "|" and start is
        // one past the "|" before it, giving 40123.
        const size_t end = port_line.rfind('|');
        const size_t start = port_line.rfind('|', end - 1) + 1;
        const int port = std::stoi(port_line.substr(start, end - start));
        // The peer connects to the client's port itself, as a server does in active mode. If that
        // connect fails, it only closes the socket, and the test fails on the received data.
        int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_addr = in6addr_loopback;
        to.sin6_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
          testing::PeerSocket data(fd);
          data.Send("aktiv");
        } else {
          ::close(fd);
        }
        s.Reply("226 done");
        s.WaitClosed();
      },
      "::1");
  TIdFTP ftp;
  ftp.SetHost("::1");
  ftp.SetPort(peer.Port());
  ftp.ConnectServer();
  MemoryStream received;
  ftp.FetchFile("v6.txt", received);
  ftp.CloseConnection();
  peer.Join();
  EXPECT_EQ("aktiv", received.Data());
  // A prefix test: the line starts with family 2 and the address ::1.
  EXPECT_EQ(0u, port_line.rfind("EPRT |2|::1|", 0)) << port_line;
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpIPv6Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Passive" : "Active";
                         });

}  // namespace
}  // namespace duduved
