// Password scrambling and the form a stored password takes in the settings file.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "frame_test_env.h"

namespace duduved {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int v : values) text += static_cast<char>(v);
  return text;
}

TEST(ScramblePasswordTest, Table) {
  const struct {
    std::string password;
    std::string stored;
  } cases[] = {
      {"", "z2"},
      {"a", "zb2"},
      {"abc", "zbdf2"},
      {"visitorpw", "zwkvmyuy" + Bytes({'p' + 8, 'w' + 9}) + "2"},
      {Bytes({255}), "z" + Bytes({0}) + "2"},  // 255 + 1 wraps to 0
      // Windows-1252 "ø" as the eighth character becomes a NUL byte.
      {"abcdefg" + Bytes({0xF8}), "zbdfhjln" + Bytes({0}) + "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stored, ScramblePassword(c.password)) << "password: " << c.password;
    EXPECT_EQ(c.password, UnscramblePassword(c.stored)) << "stored: " << c.stored;
  }
}

TEST(UnscramblePasswordTest, DropsWrapperBytesUnexamined) {
  const struct {
    std::string stored;
    std::string password;
  } cases[] = {
      {"", ""},
      {"z", ""},
      {"z2", ""},
      {"Q2", ""},
      {"abcde", "aaa"},  // typed in plain: "bcd" shifted down by 1, 2, 3
      {"x" + Bytes({0}) + "y", Bytes({255})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.password, UnscramblePassword(c.stored)) << c.stored;
}

TEST(ScramblePasswordTest, EveryPasswordUpTo253BytesComesBack) {
  std::mt19937 random(7);
  for (size_t length = 0; length <= 253; ++length) {
    std::string password(length, '\0');
    for (char& c : password) c = static_cast<char>(random() & 0xFF);
    const std::string stored = ScramblePassword(password);
    ASSERT_EQ(length + 2, stored.size());
    ASSERT_EQ(password, UnscramblePassword(stored)) << "length " << length;
  }
}

TEST(ScramblePasswordTest, LongerPasswordsAreCutTo253Bytes) {
  for (const size_t length : {254u, 255u, 300u}) {
    const std::string password(length, 'q');
    const std::string stored = ScramblePassword(password);
    EXPECT_EQ(255u, stored.size());
    EXPECT_EQ(password.substr(0, 253), UnscramblePassword(stored));
  }
}

// Passwords whose every scrambled byte is the same line-breaking value, the hardest to keep.
std::string PasswordScramblingTo(int byte, size_t length) {
  std::string password(length, '\0');
  for (size_t i = 0; i < length; ++i) password[i] = static_cast<char>((byte - (i + 1)) & 0xFF);
  return password;
}

class PasswordSettingTest : public ::testing::Test {
 protected:
  // The password as it comes back from a settings file written and loaded again.
  std::string ThroughSettingsFile(const std::string& password) {
    const std::string path = home_ / "SKELVARO.INI";
    {
      TSettingsStore store(path);
      store.Write("SERVER-SETTING-FTP", "password",
                  PasswordSettingValue(ScramblePassword(password)));
      store.Save();
    }
    const auto loaded = TSettingsStore::Load(path);
    return UnscramblePassword(
        StoredPasswordOfSetting(loaded->Read("SERVER-SETTING-FTP", "password", "")));
  }

  frametest::FakeHome home_;
};

TEST_F(PasswordSettingTest, FormWithoutLineBreakingBytesIsWrittenAsItIs) {
  for (const std::string password : {"", "visitorpw", "hemmelig passord", "\x01\x02\x7f"}) {
    const std::string stored = ScramblePassword(password);
    EXPECT_EQ(stored, PasswordSettingValue(stored));
    EXPECT_EQ(stored, StoredPasswordOfSetting(stored));
    EXPECT_EQ(password, ThroughSettingsFile(password));
  }
}

TEST_F(PasswordSettingTest, EncodedFormIsShortAndFreeOfLineBreaks) {
  for (const int byte : {0, int{'\n'}, int{'\r'}}) {
    for (const size_t length : {1u, 2u, 100u, 253u}) {
      const std::string value =
          PasswordSettingValue(ScramblePassword(PasswordScramblingTo(byte, length)));
      EXPECT_EQ('~', value[0]);
      EXPECT_LE(value.size(), 255u);
      EXPECT_EQ(std::string::npos, value.find_first_of(std::string("\0\n\r", 3))) << length;
      EXPECT_GT(static_cast<unsigned char>(value.back()), 0x20);  // not trimmed when loaded
    }
  }
}

TEST_F(PasswordSettingTest, EveryPasswordUpTo253BytesSurvivesTheSettingsFile) {
  std::vector<std::string> passwords = {
      "abcdefg\xF8",                          // Windows-1252 "ø" eighth: a NUL
      std::string(29, 'a') + "\xE2\x82\xAC",  // UTF-8 "€" at 30: a NUL
      PasswordScramblingTo(0, 253),
      PasswordScramblingTo('\n', 253),
      PasswordScramblingTo('\r', 253),
      PasswordScramblingTo(0, 1),
      std::string(253, '\xFF'),
  };
  std::mt19937 random(11);
  for (size_t length = 1; length <= 253; length += 3) {
    // Mostly line-breaking bytes, so that most of them need the encoding.
    std::string password(length, '\0');
    for (size_t i = 0; i < length; ++i) {
      const int pick[] = {0, '\n', '\r', static_cast<int>(random() & 0xFF)};
      password[i] = static_cast<char>((pick[random() % 4] - (i + 1)) & 0xFF);
    }
    passwords.push_back(password);
  }
  for (const std::string& password : passwords) {
    ASSERT_EQ(password, ThroughSettingsFile(password)) << "length " << password.size();
  }
}

// The check agrees with the settings file, for passwords in either shape of the value: one
// passes exactly when it comes back whole.
TEST_F(PasswordSettingTest, TheLengthCheckAgreesWithWhatTheSettingsFileKeeps) {
  const struct {
    size_t length;
    bool fits;
  } cases[] = {{0, true}, {1, true}, {253, true}, {254, false}, {255, false}, {256, false}};
  for (const auto& c : cases) {
    for (const std::string& password :
         {std::string(c.length, 'q'), PasswordScramblingTo(0, c.length)}) {
      SCOPED_TRACE(password.size());
      EXPECT_EQ(c.fits, PasswordFitsStoredForm(password));
      EXPECT_EQ(c.fits, ThroughSettingsFile(password) == password);
    }
  }
}

TEST_F(PasswordSettingTest, LongerPasswordsKeepTheirFirst253BytesThroughTheSettingsFile) {
  // The form is cut at 255 bytes and ends in a scrambled byte instead of "2"; a blank there
  // would be trimmed at loading and take the bytes before it along.
  for (const int byte : {int{' '}, int{'\t'}, 0, int{'a'}}) {
    const std::string password = PasswordScramblingTo(byte, 300);
    EXPECT_EQ(password.substr(0, 253), ThroughSettingsFile(password)) << "scrambled to " << byte;
  }
}

TEST(StoredPasswordOfSettingTest, ValueThatIsNotAnEncodedNumberIsTakenAsItIs) {
  for (const std::string value : {"~", "~a", "~\xFF\xFF\xFF", "~abc ", "plain", "z2"}) {
    EXPECT_EQ(value, StoredPasswordOfSetting(value)) << value;
  }
}

TEST(PasswordSettingValueTest, FormBeginningWithTheMarkerIsEncodedToo) {
  // Otherwise it could read back as an encoded number.
  const std::string stored = "~!2";
  const std::string value = PasswordSettingValue(stored);
  EXPECT_NE(stored, value);
  EXPECT_EQ(UnscramblePassword(stored), UnscramblePassword(StoredPasswordOfSetting(value)));
}

}  // namespace
}  // namespace duduved
