// The FTP client with explicit TLS against the real test server: round trips in both data modes,
// what travels in clear, and every refusal before the user name is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "net/exceptions.h"
#include "net/ftp.h"
#include "net/tls.h"
#include "socket_wrapper.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"
#include "support/socket_failure.h"

namespace duduved {
namespace {

using testing::FtpServerOptions;
using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::SocketFailureOf;
using testing::WriteFile;

// The lines of a file, or none when it does not exist.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(path)) return lines;
  std::string text = ReadFile(path);
  size_t start = 0;
  // Each pass takes the text from start up to the next LF, so "a\nbc\n" gives "a" and "bc", while
  // "a\nb" gives only "a": a last piece without its LF is dropped. A file that does not exist
  // yields an empty list.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  return lines;
}

bool HasUserLine(const std::vector<std::string>& commands) {
  for (const std::string& line : commands) {
    // rfind with position 0 only tests for a prefix. Both the upper-case spelling and the
    // lower-case one the client sends ("user tester" in the round trip) count as a user line.
    if (line.rfind("USER", 0) == 0 || line.rfind("user", 0) == 0) return true;
  }
  return false;
}

// Records every byte the client sends through the socket calls.
class SendRecorder : public testing::SocketWrapper {
 public:
  // Passes the call on and keeps only the bytes the system reports as sent. A partial send records
  // just its accepted prefix, and a failed (negative) one records nothing. Through the
  // SocketWrapper base the recorder is the socket interface for as long as it lives.
  int64_t Send(int s, const char* d, size_t n) override {
    int64_t sent = sys().Send(s, d, n);
    if (sent > 0) bytes_.append(d, static_cast<size_t>(sent));
    return sent;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The bool parameter picks passive (true) or active data connections. SetUp makes test
// certificates in the temporary folder, gives the server server.pem and a command log, and sets up
// a TLS client that trusts ca.pem.
class FtpTlsTest : public testing::FtpServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // An empty result means the certificates were made; any other text stops the test before a
    // server starts.
    ASSERT_EQ("", testing::MakeTestCertificates(TempPath("")));
    server_options_.certfile = TempPath("server.pem");
    server_options_.commands_file = TempPath("commands.txt");
    // All server options are set before FtpServerTest::SetUp runs. The cut subclass sets
    // cut_data_tls_ in its constructor, so it is already true here.
    server_options_.cut_data_tls = cut_data_tls_;
    FtpServerTest::SetUp();
    ftp_.SetHost("127.0.0.1");
    ftp_.SetPort(ServerPort());
    ftp_.SetUser(FtpTestServer::kUser);
    ftp_.SetPassword(FtpTestServer::kPassword);
    ftp_.SetUseTLS(true);
    ftp_.SetCAFile(TempPath("ca.pem"));
    ftp_.SetPassive(GetParam());
    // How the data connection of a fetch ended: whether without close_notify.
    ftp_.OnWorkEnd = [this](TIdComponent* sender, TWorkMode mode) {
      if (mode == TWorkMode::kRead) {
        fetch_cut_short_.push_back(static_cast<TIdTCPConnection*>(sender)->TlsCutShort());
      }
    };
  }

  bool cut_data_tls_ = false;
  // One entry per finished fetch, in order. Tests compare the whole vector, so an extra or missing
  // fetch also fails.
  std::vector<bool> fetch_cut_short_;
  TIdFTP ftp_;
};

TEST_P(FtpTlsTest, RoundTripIsEncryptedAndNothingSecretTravelsInClear) {
  // Created before ConnectServer, so every byte of the control and data connections passes through
  // it.
  SendRecorder recorder;
  const std::string data = PatternBytes(300000, 3);
  WriteFile(LocalPath("up.bin"), data);
  ftp_.ConnectServer();
  EXPECT_TRUE(ftp_.Encrypted());
  ftp_.StoreFile(LocalPath("up.bin"), "stored.bin");
  EXPECT_EQ(data, ReadFile(RootPath("stored.bin")));
  ftp_.FetchFile("stored.bin", LocalPath("down.bin"));
  EXPECT_EQ(data, ReadFile(LocalPath("down.bin")));
  EXPECT_TRUE(ftp_.IsConnected());
  ftp_.CloseConnection();
  EXPECT_TRUE(ftp_.Encrypted());  // still tells how the last connection ran

  const std::vector<std::string> commands = Lines(TempPath("commands.txt"));
  // The first four logged commands must be the TLS negotiation in this order: AUTH, PBSZ 0, PROT
  // P, and only then the user name.
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ("AUTH TLS", commands[0]);
  EXPECT_EQ("PBSZ 0", commands[1]);
  EXPECT_EQ("PROT P", commands[2]);
  EXPECT_EQ("user tester", commands[3]);
  // Through the socket calls went the AUTH command in clear and nothing else readable.
  const std::string& sent = recorder.Bytes();
  // A result of 0 proves AUTH TLS was the very first thing the client wrote.
  EXPECT_EQ(0u, sent.find("AUTH TLS\r\n"));
  // "tester" is the user name the server logged. None of these texts may appear in the raw bytes,
  // so they travelled only inside TLS.
  for (const char* secret : {"tester", "secret", "stored.bin", "PROT"}) {
    EXPECT_EQ(std::string::npos, sent.find(secret)) << secret;
  }
  // A 64-byte slice from inside the file stands for the payload; finding it would mean file data
  // crossed in clear.
  EXPECT_EQ(std::string::npos, sent.find(data.substr(1000, 64)));
  EXPECT_EQ(std::vector<bool>{false}, fetch_cut_short_);  // the server's close_notify came
}

// A server that ends the data connection without close_notify after a complete transfer.
class FtpTlsCutTest : public FtpTlsTest {
 protected:
  // Set in the constructor, so the flag is in place before SetUp hands the options to the server.
  FtpTlsCutTest() { cut_data_tls_ = true; }
};

// The fetch still delivers every byte and is recorded as cut short. The 226 that follows confirms
// the transfer, and the control connection stays open.
TEST_P(FtpTlsCutTest, AMissingCloseNotifyIsNoErrorWhenTheServerConfirmsTheTransfer) {
  const std::string data = PatternBytes(100000, 4);
  WriteFile(RootPath("cut.bin"), data);
  ftp_.ConnectServer();
  ftp_.FetchFile("cut.bin", LocalPath("cut.bin"));
  EXPECT_EQ(data, ReadFile(LocalPath("cut.bin")));
  EXPECT_EQ(std::vector<bool>{true}, fetch_cut_short_);
  EXPECT_EQ(226, ftp_.ReplyCode());
  EXPECT_TRUE(ftp_.IsConnected());
}

// Each fixture needs its own instantiation; the generator names the two runs Active and Passive.
INSTANTIATE_TEST_SUITE_P(Modes, FtpTlsCutTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Passive" : "Active";
                         });

// With TLS turned off against the same TLS-capable server, no AUTH is sent, so the first logged
// command is the user name.
TEST_P(FtpTlsTest, PlainSettingSpeaksPlainFtpToTheSameServer) {
  ftp_.SetUseTLS(false);
  WriteFile(RootPath("a.txt"), "plain");
  ftp_.ConnectServer();
  EXPECT_FALSE(ftp_.Encrypted());
  ftp_.FetchFile("a.txt", LocalPath("a.txt"));
  EXPECT_EQ("plain", ReadFile(LocalPath("a.txt")));
  // at(0) throws if the server logged nothing, so an empty log fails the test instead of reading
  // past the end.
  EXPECT_EQ("user tester", Lines(TempPath("commands.txt")).at(0));
}

// A failure of the socket calls under TLS is the same socket error as without it.
class ResetAfterSomeData : public testing::SocketWrapper {
 public:
  int64_t Recv(int s, char* b, size_t n) override {
    // Once more than 100000 bytes have arrived, every further receive fails with 10054, the number
    // ECONNRESET maps to. Before that, ClearError lets LastError report the system's own error
    // again.
    if (received_ > 100000) return Fail(10054);
    ClearError();
    int64_t got = sys().Recv(s, b, n);
    if (got > 0) received_ += got;
    return got;
  }

 private:
  int64_t received_ = 0;
};

TEST_P(FtpTlsTest, ASocketFailureUnderTlsIsTheSocketError) {
  WriteFile(RootPath("big.bin"), PatternBytes(400000, 5));
  ftp_.ConnectServer();
  // Installed only after ConnectServer, so the login traffic does not count towards the 100000
  // bytes.
  ResetAfterSomeData sockets;
  // The failure surfaces as the plain socket code, not as a TLS error, and afterwards the client
  // holds no data connection.
  EXPECT_EQ(10054, SocketFailureOf([&] { ftp_.FetchFile("big.bin", LocalPath("big.bin")); }).code);
  EXPECT_EQ(nullptr, ftp_.DataConnection());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpTlsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Passive" : "Active";
                         });

// Each refusal ends the connection before the user name reaches the server, with its cause.
TEST(FtpTlsRefusalTest, RefusalsNameTheirCauseAndSendNoUserName) {
  testing::TempDir dir;
  ASSERT_EQ("", testing::MakeTestCertificates(dir.Path()));
  std::filesystem::create_directory(dir / "root");
  const struct {
    const char* name;
    const char* server_cert;  // empty: a server without TLS
    const char* ca_file;      // in the folder; empty: none
    const char* host;
    const char* message;  // a final "*" stands for any rest
    bool refuse_prot = false;
  } cases[] = {
      {"self-signed", "selfsigned.pem", "ca.pem", "127.0.0.1",
       "certificate not trusted: self-signed certificate"},
      {"unknown CA", "server.pem", "", "127.0.0.1",
       "certificate not trusted: self-signed certificate in certificate chain"},
      {"wrong host", "wronghost.pem", "ca.pem", "127.0.0.1",
       "certificate is for ftp.example.org, not 127.0.0.1"},
      {"wrong name", "server.pem", "ca.pem", "LOCALHOST", ""},  // the name matches: no refusal
      {"no TLS", "", "ca.pem", "127.0.0.1", "server does not offer TLS"},
      {"missing CA file", "server.pem", "missing.pem", "127.0.0.1", "cannot read the CA file *"},
      {"PROT refused", "server.pem", "ca.pem", "127.0.0.1",
       "server does not encrypt data connections: 534 Request denied for policy reasons.", true},
  };
  // Each case gets its own server and command log, so a user line from one case cannot show up in
  // another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string commands = dir / (std::string(c.name) + ".txt");
    FtpServerOptions options;
    options.commands_file = commands;
    if (*c.server_cert != '\0') options.certfile = dir / c.server_cert;
    options.refuse_prot = c.refuse_prot;
    FtpTestServer server;
    ASSERT_EQ("", server.Start(dir / "root", dir / "server.log", options));
    TIdFTP ftp;
    int disconnected = 0;
    ftp.OnDisconnected = [&disconnected](TIdComponent*) { ++disconnected; };
    ftp.SetHost(c.host);
    ftp.SetPort(server.Port());
    ftp.SetUser(FtpTestServer::kUser);
    ftp.SetPassword(FtpTestServer::kPassword);
    ftp.SetUseTLS(true);
    if (*c.ca_file != '\0') ftp.SetCAFile(dir / c.ca_file);
    // An empty message marks a case that must succeed: LOCALHOST is accepted as matching the
    // certificate's name, so the connection is encrypted and then closed normally.
    if (*c.message == '\0') {
      ftp.ConnectServer();
      EXPECT_TRUE(ftp.Encrypted());
      ftp.CloseConnection();
      continue;
    }
    try {
      ftp.ConnectServer();
      ADD_FAILURE() << "no exception";
    } catch (const EIdTlsError& e) {
      std::string expected = c.message;
      std::string got = e.what();
      // A trailing "*" compares only the prefix. For example, "cannot read the CA file *" becomes
      // "cannot read the CA file " and the message is cut to those 24 characters before comparing.
      if (expected.back() == '*') {
        expected.pop_back();
        got = got.substr(0, expected.size());
      }
      EXPECT_EQ(expected, got);
    }
    // Whatever the cause, the client ends disconnected and not encrypted, with exactly one
    // disconnect event.
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_FALSE(ftp.Encrypted());
    EXPECT_EQ(1, disconnected);
    // The server is stopped first, then its log is checked: no line may start with USER or user.
    server.Stop();
    EXPECT_FALSE(HasUserLine(Lines(commands)));
  }
}

// Lines that follow the 234 in clear are refused, not read later as replies under TLS.
TEST(FtpTlsScriptedTest, ClearTextAfterTheTlsAcceptIsRefused) {
  testing::ScriptedPeer peer([](testing::PeerSession& s) {
    s.Reply("220 ready");
    s.Command();
    // All four replies go out in one write, so they can reach the client together with the 234 and
    // sit in its input buffer when TLS starts.
    s.SendRaw("234 go ahead\r\n200 PBSZ=0\r\n200 PROT P\r\n230 logged in\r\n");
    s.WaitClosed();
  });
  TIdFTP ftp;
  ftp.SetHost("127.0.0.1");
  ftp.SetPort(peer.Port());
  ftp.SetUser("ola");
  ftp.SetPassword("hemmelig");
  ftp.SetUseTLS(true);
  try {
    ftp.ConnectServer();
    FAIL() << "no exception";
  } catch (const EIdTlsError& e) {
    EXPECT_STREQ("server sent more in clear after accepting TLS", e.what());
  }
  peer.Join();
  // The peer received only AUTH TLS, so neither PBSZ nor the user name "ola" left the client.
  EXPECT_EQ((std::vector<std::string>{"AUTH TLS"}), peer.Commands());
  EXPECT_FALSE(ftp.IsConnected());
}

}  // namespace
}  // namespace duduved
