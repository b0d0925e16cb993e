/*
 * These tests check the socket layer's text-to-address helpers, error numbers and texts, integer
 * parsing, and its count of live components. Table tests loop over cases and name the failing
 * input. The unknown-host test installs a wrapper whose resolver always fails, so no name server
 * is asked. Resolver results and errno values are mapped onto the numbers the socket texts use,
 * and each text is the number, CR LF, then a message or nothing.
 */
#include "net/socket_layer.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "net/exceptions.h"
#include "net/tcp_client.h"
#include "platform/errors.h"
#include "socket_wrapper.h"
#include "support/socket_failure.h"

namespace duduved {
namespace {

using testing::SocketFailure;
using testing::SocketFailureOf;

TEST(IsDottedQuadTest, Cases) {
  static const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"127.0.0.1", true},  {"0.0.0.0", true},    {"255.255.255.255", true}, {"10.0.0.07", true},
      {"1.2.3", false},     {"1.2.3.4.5", false}, {"1..3.4", false},         {"1.2.3.", false},
      {"256.1.1.1", false}, {"1.2.3.-4", false},  {" 1.2.3.4", false},       {"a.b.c.d", false},
      {"", false},          {"localhost", false}, {"1.2.3.1000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, IsDottedQuad(c.text)) << c.text;
  }
}

TEST(ResolveHostTest, LocalhostInAnyCaseAndDottedQuadsNeedNoResolver) {
  EXPECT_EQ("127.0.0.1", ResolveHost("localhost"));
  EXPECT_EQ("127.0.0.1", ResolveHost("LocalHost"));
  EXPECT_EQ("10.1.2.3", ResolveHost("10.1.2.3"));
}

// Resolving a name that is not there would ask the name server; the resolver's answer is
// replaced instead.
class NoSuchHost : public testing::SocketWrapper {
 public:
  // Records the asked name and fails with kSocketHostNotFound, which ResolveHost then raises as
  // 11001.
  int Resolve(const std::string& host, std::vector<IpAddress>*) override {
    asked = host;
    return Fail(kSocketHostNotFound);
  }
  std::string asked;
};

TEST(ResolveHostTest, UnknownNameRaisesSocketErrorWithoutText) {
  NoSuchHost resolver;
  const SocketFailure failure = SocketFailureOf([&] { ResolveHost("no-such-host"); });
  // 11001 has no message text, only the number and CR LF.
  EXPECT_EQ(11001, failure.code);
  EXPECT_EQ("Socket Error # 11001\r\n", failure.text);
  EXPECT_EQ("no-such-host", resolver.asked);
}

TEST(ResolveHostTest, ResolverResultsBecomeSocketNumbers) {
  // EAI_SYSTEM takes the errno given as the second argument, so ECONNREFUSED maps to 10061, as
  // SocketErrorFromErrno does.
  EXPECT_EQ(11001, SocketErrorFromResolver(EAI_NONAME, 0));
  EXPECT_EQ(11001, SocketErrorFromResolver(EAI_NODATA, 0));
  EXPECT_EQ(11002, SocketErrorFromResolver(EAI_AGAIN, 0));
  EXPECT_EQ(11003, SocketErrorFromResolver(EAI_FAIL, 0));
  EXPECT_EQ(10061, SocketErrorFromResolver(EAI_SYSTEM, ECONNREFUSED));
}

TEST(SocketErrorTextTest, Texts) {
  static const struct {
    int code;
    const char* text;
  } cases[] = {
      {10004, "Socket Error # 10004\r\nInterrupted system call."},
      {10035, "Socket Error # 10035\r\nOperation would block. "},
      {10048, "Socket Error # 10048\r\nAddress already in use."},
      {10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
      {10060, "Socket Error # 10060\r\nConnection timed out."},
      {10061, "Socket Error # 10061\r\nConnection refused."},
      {10066, "Socket Error # 10066\r\nDirectory not empty"},
      {10067, "Socket Error # 10067\r\n"},
      {11001, "Socket Error # 11001\r\n"},
  };
  // Each text is checked both from SocketErrorText and from the exception's what(), so the two
  // must agree character for character, trailing space included.
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, SocketErrorText(c.code)) << c.code;
    EXPECT_STREQ(c.text, EIdSocketError(c.code).what());
  }
}

TEST(SocketErrorTextTest, SystemErrorsMapToTheNumbersOfTheTexts) {
  EXPECT_EQ(10061, SocketErrorFromErrno(ECONNREFUSED));
  EXPECT_EQ(10060, SocketErrorFromErrno(ETIMEDOUT));
  EXPECT_EQ(10058, SocketErrorFromErrno(EPIPE));
  EXPECT_EQ(10054, SocketErrorFromErrno(ECONNRESET));
  EXPECT_EQ(10048, SocketErrorFromErrno(EADDRINUSE));
}

TEST(StrToIntTest, Cases) {
  EXPECT_EQ(1025, StrToInt("1025"));
  EXPECT_EQ(-7, StrToInt("-7"));
  EXPECT_EQ(4, StrToInt(" 4"));
  EXPECT_EQ(2147483647, StrToInt("2147483647"));
  // -2147483648 is written as -2147483647 - 1 because the literal 2147483648 alone does not fit in
  // an int.
  EXPECT_EQ(-2147483647 - 1, StrToInt("-2147483648"));
  EXPECT_EQ(42, StrToInt("000000000000042"));  // leading zeros do not count against the range
  // Empty text, a trailing space, one past either limit, an exponent, too many digits and a bare
  // minus all throw EConvertError whose text quotes the input.
  for (const char* bad : {"", "x", "4 ", "2147483648", "-2147483649", "1e3", "12345678901",
                          "99999999999999999999999", "-"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << "no exception for '" << bad << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string("'") + bad + "' is not a valid integer value", e.what());
    }
  }
}

TEST(SocketLayerTest, CountsTheLiveComponents) {
  // Counted relative to the start, since other components may be alive. Leaving the block destroys
  // both clients, and the count drops back.
  int before = SocketLayer::LiveComponents();
  {
    TIdTCPClient a;
    TIdTCPClient b;
    EXPECT_EQ(before + 2, SocketLayer::LiveComponents());
    EXPECT_TRUE(SocketLayer::Exists());
  }
  EXPECT_EQ(before, SocketLayer::LiveComponents());
}

}  // namespace
}  // namespace duduved
