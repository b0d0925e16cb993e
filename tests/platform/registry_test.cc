// The registry view: the file view that tests set up, and the system view of the live machine.
#include "platform/registry.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace duduved {
namespace {

TEST(RegistryFileViewTest, KeysValuesAndSubkeys) {
  testing::TempDir dir;
  testing::WriteFile(
      dir / "r.txt",
      "; comment\n\n[A\\B\\C]\n x = 1 \nlist[]=p\nlist[]=q\nn#=3\n[a\\b\\d]\n[A\\E]\n"
      "[A\\B\\C]\nX=2\n");
  const std::unique_ptr<RegistryView> view = MakeFileRegistryView(dir / "r.txt");
  EXPECT_TRUE(view->KeyExists("A"));
  EXPECT_TRUE(view->KeyExists("a\\b"));
  EXPECT_FALSE(view->KeyExists("A\\B\\C\\D"));
  EXPECT_FALSE(view->KeyExists("A\\"));
  EXPECT_EQ((std::vector<std::string>{"B", "E"}), view->SubkeyNames("A"));
  EXPECT_EQ((std::vector<std::string>{"C", "d"}), view->SubkeyNames("A\\B"));
  EXPECT_EQ("2", view->Value("a\\b\\c", "x")->text);
  EXPECT_EQ((std::vector<std::string>{"p", "q"}), view->Value("A\\B\\C", "list")->list);
  EXPECT_EQ(RegistryValue::Kind::kOther, view->Value("A\\B\\C", "n")->kind);
  EXPECT_FALSE(view->Value("A\\B\\C", "missing"));
  EXPECT_FALSE(MakeFileRegistryView(dir / "none.txt")->KeyExists("A"));
}

// Without a file named, the keys are the system view's, read from the machine.
TEST(RegistrySystemViewTest, AnswersFromTheMachine) {
  ::unsetenv(kRegistryFileVariable);
  struct passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(entry->pw_name, RegistryKey(kLogonKey).ReadText("Username"));
  char host[256] = {};
  ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
  EXPECT_EQ(host, RegistryKey(kComputerNameKey).ReadText("ComputerName"));
  // Each interface key the view lists opens and has an address.
  RegistryKey interfaces(kInterfacesKey);
  ASSERT_TRUE(interfaces.IsOpen());
  for (const std::string& name : interfaces.SubkeyNames()) {
    RegistryKey key(std::string(kInterfacesKey) + "\\" + name);
    EXPECT_TRUE(key.IsOpen()) << name;
    EXPECT_NE("", key.ReadText("IPAddress")) << name;
  }
  EXPECT_FALSE(RegistryKey("Software\\Nothing").IsOpen());
}

}  // namespace
}  // namespace duduved
