/*
 * Tests the user name, the logon user name, the local address and the login log line, all read
 * through a registry view that is built from a text file. The fixture writes that text into a file
 * under a fake home folder and points `kRegistryFileVariable` at it. The log goes to a file in the
 * same folder, and the clock is fixed, so `LoggedLine` can strip the stamp. Each test walks a
 * table of cases. `CountingView` wraps the file view to record which keys a lookup asks about.
 */
#include "frame/identity.h"

#include <stdlib.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "frame/textfil.h"
#include "frame_test_env.h"
#include "platform/registry.h"

namespace duduved {
namespace {

using frametest::FakeHome;
using frametest::Lines;
using frametest::ReadFile;
using frametest::WriteFile;

// A computer-name section, added where a test needs the node part of the login line.
constexpr char kMachine[] =
    "[System\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
    "ComputerName=maskin\n";

class IdentityTest : public ::testing::Test {
 protected:
  // `FakeHome` saves and restores `USER` but does not clear it, so the real account's `USER` would
  // otherwise leak into the user name fallbacks.
  void SetUp() override {
    ::unsetenv("USER");
    // Sends the log into the fake home so that `LoggedLine` reads only this test's output.
    LogFileName = home_ / "test.log";
    // With a fixed clock every log line starts with the same stamp, which `LoggedLine` cuts off.
    env_.clock = frametest::TestTime;
  }

  // Selects a file view holding `text`.
  void Registry(const std::string& text) {
    // Each call overwrites the same file, so a later call changes what the view sees without
    // changing the variable.
    WriteFile(home_ / "registry.txt", text);
    ::setenv(kRegistryFileVariable, (home_ / "registry.txt").c_str(), 1);
  }
  // Expects exactly one line. It returns "<no line>" instead of calling `substr` when the log is
  // empty or the last line lacks the stamp, so a mismatch shows up as a readable value.
  std::string LoggedLine() {
    const std::vector<std::string> lines = Lines(ReadFile(LogFileName));
    EXPECT_EQ(1u, lines.size());
    const std::string stamp = "12.12.2026 15:04:05 ";
    if (lines.empty() || lines.back().rfind(stamp, 0) != 0) return "<no line>";
    return lines.back().substr(stamp.size());
  }

  FakeHome home_;
  testing::TestEnv env_;
};

// Order of sources, traced row by row. An override beats the registry and is upper-cased too,
// non-ASCII letters included. A logon section without a plain Username, or with only a list, gives
// "BRUKER" even when `USERNAME` is set. With no registry text, `USERNAME` beats `USER`, and
// "BRUKER" is used when neither is set.
TEST_F(IdentityTest, UserNameSources) {
  const struct {
    const char* registry;
    const char* override_name;
    const char* username_variable;
    const char* user_variable;
    const char* expected;
  } cases[] = {
      {"[Network\\Logon]\nUsername=kari\n", "", nullptr, nullptr, "KARI"},
      {"[Network\\Logon]\nUsername=kari\n", "kåre", nullptr, nullptr, "KÅRE"},
      {"[Network\\Logon]\n", "", "ola", nullptr, "BRUKER"},
      {"[Network\\Logon]\nUsername[]=a\n", "", "ola", nullptr, "BRUKER"},
      {"", "", "ola", "per", "OLA"},
      {"", "", nullptr, "per", "PER"},
      {"", "", nullptr, nullptr, "BRUKER"},
  };
  for (const auto& c : cases) {
    // `UserName` keeps its first value of a run, so each row needs fresh state.
    ResetIdentityState();
    Registry(c.registry);
    // An empty override counts as none, as the first row shows.
    UserOverride = c.override_name;
    if (c.username_variable) {
      ::setenv("USERNAME", c.username_variable, 1);
    } else {
      ::unsetenv("USERNAME");
    }
    if (c.user_variable) {
      ::setenv("USER", c.user_variable, 1);
    } else {
      ::unsetenv("USER");
    }
    EXPECT_EQ(c.expected, UserName()) << "registry: " << c.registry;
  }
}

// The first call fixes `UserName` for the run, so neither the new registry text nor the override
// changes it. `LogonUserName` still reads the registry each time and keeps its letter case.
TEST_F(IdentityTest, UserNameKeepsTheFirstValueOfTheRun) {
  Registry("[Network\\Logon]\nUsername=kari\n");
  EXPECT_EQ("KARI", UserName());
  Registry("[Network\\Logon]\nUsername=ola\n");
  UserOverride = "per";
  EXPECT_EQ("KARI", UserName());
  EXPECT_EQ("ola", LogonUserName());
}

// A 300-byte logon name is cut to 255 bytes, and the upper-cased user name is cut to 63.
TEST_F(IdentityTest, LongValuesAreCut) {
  Registry("[Network\\Logon]\nUsername=" + std::string(300, 'u') + "\n" + kMachine);
  EXPECT_EQ(255u, LogonUserName().size());
  EXPECT_EQ(std::string(63, 'U'), UserName());
}

TEST_F(IdentityTest, AddressLookup) {
  const std::string tcpip = "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\n";
  const std::string interfaces =
      "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces";
  const struct {
    std::string registry;
    const char* ip_override;
    const char* expected;
  } cases[] = {
      // No domain: no address is looked up.
      {tcpip + interfaces + "\\a]\nIPAddress=10.0.0.1\n", "", ""},
      {tcpip + "Domain=firma.no\n" + interfaces + "\\a]\nIPAddress=10.0.0.1\n", "", "10.0.0.1"},
      {tcpip + "DhcpDomain=dhcp.no\n" + interfaces + "\\a]\nIPAddress=10.0.0.1\n", "", "10.0.0.1"},
      // A list of texts is no candidate; the next interface's plain DhcpIPAddress is.
      {tcpip + "Domain=firma.no\n" + interfaces +
           "\\a]\nDhcpIPAddress=0.0.0.0\nIPAddress[]=10.0.0.1\nIPAddress[]=10.0.0.2\n" +
           interfaces + "\\b]\nDhcpIPAddress=10.0.0.9\nIPAddress=10.0.0.8\n",
       "", "10.0.0.9"},
      {tcpip + "Domain=firma.no\n" + interfaces + "\\a]\nDhcpIPAddress#=1\nIPAddress=10.0.0.3\n",
       "", "10.0.0.3"},
      {tcpip + "Domain=firma.no\n" + interfaces + "\\a]\nDhcpIPAddress=\nIPAddress=0.0.0.0\n" +
           interfaces + "\\b]\n",
       "", "0.0.0.0"},
      {tcpip + "Domain=firma.no\n" + interfaces + "]\n", "", "0.0.0.0"},
      {tcpip + "Domain=firma.no\n", "", "0.0.0.0"},
      {tcpip + interfaces + "\\a]\nIPAddress=10.0.0.1\n", "192.168.100.200", "192.168.100.200"},
  };
  // No identity reset between rows: each row gets its own address, so unlike the user name the
  // address is not kept.
  for (const auto& c : cases) {
    Registry(c.registry);
    IPOverride = c.ip_override;
    EXPECT_EQ(c.expected, LocalIPAddress()) << c.registry;
  }
}

// Counts the keys asked about, around the file view.
class CountingView : public RegistryView {
 public:
  // Wraps the same file view the variable would select, so that answers are unchanged and only the
  // keys asked about are recorded.
  explicit CountingView(const std::string& file) : inner_(MakeFileRegistryView(file)) {}
  bool KeyExists(const std::string& key) const override {
    // The view methods are const, hence the `mutable` list.
    keys.push_back(key);
    return inner_->KeyExists(key);
  }
  std::optional<RegistryValue> Value(const std::string& key,
                                     const std::string& name) const override {
    // Value reads are not recorded, so the check below covers key checks and subkey listings only.
    return inner_->Value(key, name);
  }
  std::vector<std::string> SubkeyNames(const std::string& key) const override {
    keys.push_back(key);
    return inner_->SubkeyNames(key);
  }
  mutable std::vector<std::string> keys;

 private:
  std::unique_ptr<RegistryView> inner_;
};

// With an address override, the login line must not list or probe any Interfaces key.
TEST_F(IdentityTest, OverriddenAddressReadsNoInterfaceKey) {
  Registry(std::string(kMachine) +
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\nDomain=firma.no\n"
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces\\a]\n"
           "IPAddress=10.0.0.1\n");
  // `env_.registry` takes a shared pointer, and the test keeps its own pointer to read `keys`
  // afterwards.
  auto view = std::make_shared<CountingView>(home_ / "registry.txt");
  env_.registry = view;
  ::setenv("USERNAME", "ola", 1);
  // The registry has no logon section here, so the name in the expected line comes from
  // `USERNAME`.
  IPOverride = "10.9.9.9";
  LogLogin();
  EXPECT_EQ("LOGIN: ola  node: maskin.firma.no IP:10.9.9.9", LoggedLine());
  for (const std::string& key : view->keys) {
    EXPECT_EQ(std::string::npos, key.find("Interfaces")) << key;
  }
}

// The format is "LOGIN: <logon name>  node: <computer>.<domain> IP:<address>". The name keeps the
// registry's case and ignores `UserOverride`, which every row sets. In the last row, only
// DhcpDomain is of the plain kind, which gives ".d.no", and with no interfaces the address is
// 0.0.0.0.
TEST_F(IdentityTest, LoginLine) {
  const struct {
    std::string registry;
    const char* expected;
  } cases[] = {
      {"[Network\\Logon]\nUsername=kari\n" + std::string(kMachine) +
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\nDomain=firma.no\n"
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces\\eth0]\n"
           "IPAddress=10.0.0.7\n",
       "LOGIN: kari  node: maskin.firma.no IP:10.0.0.7"},
      // No domain, no DHCP domain: both the domain and the address are empty.
      {"[Network\\Logon]\nUsername=kari\n" + std::string(kMachine) +
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\n"
           "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces\\eth0]\n"
           "IPAddress=10.0.0.7\n",
       "LOGIN: kari  node: maskin. IP:"},
      // Values of another kind read as empty.
      {"[Network\\Logon]\nUsername#=5\n"
       "[System\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\nComputerName[]=m\n"
       "[System\\CurrentControlSet\\Services\\TCPIP\\Parameters]\nDomain#=1\nDhcpDomain=d.no\n",
       "LOGIN:   node: .d.no IP:0.0.0.0"},
  };
  for (const auto& c : cases) {
    // Clears log state so each row starts with a fresh log.
    ResetLogState();
    LogFileName = home_ / "test.log";
    // Removes the previous row's log so `LoggedLine` finds exactly one line.
    std::remove(LogFileName.c_str());
    Registry(c.registry);
    UserOverride = "override";
    LogLogin();
    EXPECT_EQ(c.expected, LoggedLine());
  }
}

}  // namespace
}  // namespace duduved
