// The server settings dialog: layout, and the show and close round trip through the settings
// store.
#include "ui/serveroppsett.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "tests/ui/ui_test_env.h"
#include "ui_serveroppsett.h"

namespace duduved {
namespace {

using uitest::Child;

// The layout is checked as the dialog is built, with no settings loaded, so every edit still shows
// its designed text.
TEST(ServerOppsettLayoutTest, ControlsAndTabOrder) {
  TServerOppsettForm form;
  EXPECT_EQ(QSize(449, 371), form.size());  // grown below the designed controls for TLS
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ("Oppsett på server", form.windowTitle());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  const struct {
    const char* name;
    QPoint place;
    int width;  // 0: a label sized to its text
    const char* text;
  } controls[] = {
      {"Label4", {56, 32}, 0, "Navn:"},        {"navn", {56, 48}, 329, "navn"},
      {"Label1", {56, 88}, 0, "Server:"},      {"server", {56, 104}, 329, "server"},
      {"Label6", {56, 144}, 0, "Mappe:"},      {"mappe", {56, 160}, 329, "mappe"},
      {"Label2", {56, 200}, 0, "Brukernavn:"}, {"brukernavn", {56, 216}, 113, "brukernavn"},
      {"Label3", {184, 200}, 0, "Passord:"},   {"passord", {184, 216}, 121, "passord"},
      {"Label5", {320, 200}, 0, "Port:"},      {"port", {320, 216}, 65, "port"},
      {"Label7", {56, 288}, 0, "CA-fil:"},     {"cafil", {56, 304}, 329, "cafil"},
  };
  // A row with a width is a line edit, whose designed width and text are checked. A row with width
  // 0 is a label, which must be exactly as wide as its text.
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Child<QWidget>(&form, c.name);
    // Child has already recorded a failure for a missing name. The ASSERT ends the test before the
    // null pointer would be cast and read.
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(c.place, w->pos());
    if (c.width > 0) {
      EXPECT_EQ(c.width, w->width());
      EXPECT_EQ(c.text, qobject_cast<QLineEdit*>(w)->text());
    } else {
      EXPECT_EQ(c.text, qobject_cast<QLabel*>(w)->text());
      EXPECT_EQ(w->sizeHint().width(), w->width());
    }
  }
  Ui::TServerOppsettForm* ui = form.Form();
  EXPECT_EQ(QLineEdit::Password, ui->passord->echoMode());
  // The mask character is asked of the edit's own style through SH_LineEdit_PasswordCharacter, the
  // style hint QLineEdit reads when it draws in Password mode.
  EXPECT_EQ('*', ui->passord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                 ui->passord));
  EXPECT_EQ("Dobbelklikk for å skjule/vise passord i klartekst", ui->passord->toolTip());
  EXPECT_EQ(QPoint(56, 256), ui->krypter->pos());
  EXPECT_EQ("Krypter (TLS)", ui->krypter->text());
  // Every control lies inside the dialog.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    // findChildren searches the whole widget tree, so every control counts, including the check
    // box placed below the designed rows. Any control that reaches past the 449x371 dialog fails
    // under its own object name.
    EXPECT_TRUE(form.rect().contains(w->geometry())) << w->objectName().toStdString();
  }
  // krypter comes between port and cafil in the Tab order, just as it lies between them on the
  // dialog, at y 256 against 216 and 304.
  EXPECT_EQ((std::vector<std::string>{"navn", "server", "mappe", "brukernavn", "passord", "port",
                                      "krypter", "cafil"}),
            uitest::TabChain(ui->navn));
}

// form_ is built after the UiTest base, so the settings store is already open when the dialog is
// built.
class ServerOppsettTest : public uitest::UiTest {
 protected:
  Ui::TServerOppsettForm* ui() { return form_.Form(); }
  static std::string Read(const std::string& section, const std::string& key) {
    return SettingsStore->Read(section, key, "<none>");
  }

  TServerOppsettForm form_;
};

TEST_F(ServerOppsettTest, ShowLoadsTheFieldsAndCloseStoresThem) {
  // 29 one-byte letters and the three-byte UTF-8 euro sign make a 32-byte password.
  const std::string password = std::string(29, 'a') + "€";  // its stored form holds a NUL
  SelectSection("SERVER-SETTING-Test");
  WriteSetting("name", "Testserver");
  WriteSetting("server", "ftp.example.no");
  WriteSetting("folder", "pub");
  WriteSetting("username", "ola");
  // The password is written in its stored form, so the dialog must unscramble it to show the
  // original text.
  WriteSetting("password", PasswordSettingValue(ScramblePassword(password)));
  WriteSetting("port", "2121");
  SelectSection("OTHER");

  QStringList shown;
  QString title;
  bool focus_in_navn = false;
  // The action records the title, the focus and all six fields as loaded, changes three of them,
  // then leaves through close(), which still stores them.
  uitest::ModalPoller poller([&](QWidget* dialog) {
    title = dialog->windowTitle();
    focus_in_navn = dialog->focusWidget() == ui()->navn;
    for (QLineEdit* e :
         {ui()->navn, ui()->server, ui()->mappe, ui()->brukernavn, ui()->passord, ui()->port}) {
      shown << e->text();
    }
    ui()->server->setText("ftp.example.com");
    ui()->port->setText("not a number");
    ui()->passord->setText("nytt ø");
    dialog->close();
  });
  // The call returns only after the poller has closed the dialog. Its second argument "Test" picks
  // the section SERVER-SETTING-Test, as SettingsName shows afterwards.
  form_.ShowServerSettings("Oppsett testserver", "Test");

  // Handled() being 1 shows that the poller ran its action once, so every value it recorded comes
  // from the shown dialog.
  EXPECT_EQ(1, poller.Handled());
  EXPECT_EQ("Oppsett testserver", title);
  EXPECT_TRUE(focus_in_navn);
  EXPECT_EQ((QStringList{"Testserver", "ftp.example.no", "pub", "ola",
                         QString::fromStdString(password), "2121"}),
            shown);
  EXPECT_EQ("STANDARD", CurrentSection);
  EXPECT_EQ("Test", form_.SettingsName());
  EXPECT_EQ("ftp.example.com", Read("SERVER-SETTING-Test", "server"));
  EXPECT_EQ("not a number", Read("SERVER-SETTING-Test", "port"));  // stored unchecked
  EXPECT_EQ(ScramblePassword("nytt ø"), Read("SERVER-SETTING-Test", "password"));
  // The name the poller left alone still reads back as it was loaded.
  EXPECT_EQ("Testserver", Read("SERVER-SETTING-Test", "name"));
}

// "Ny server" has no section yet, so every field starts empty and closing must create all six
// keys.
TEST_F(ServerOppsettTest, NewNameShowsEmptyFieldsAndEveryCloseCreatesTheSection) {
  QStringList shown;
  uitest::ModalPoller poller([&](QWidget* dialog) {
    for (QLineEdit* e :
         {ui()->navn, ui()->server, ui()->mappe, ui()->brukernavn, ui()->passord, ui()->port}) {
      shown << e->text();
    }
    QTest::keyClick(dialog, Qt::Key_Escape);  // leaving by Escape stores too
  });
  form_.ShowServerSettings("Ny", "Ny server");
  EXPECT_EQ(1, poller.Handled());
  // Six empty strings: nothing from another section or from the designed texts is left in the
  // fields.
  EXPECT_EQ(QStringList(6, QString()), shown);
  const char* keys[] = {"name", "server", "folder", "username", "password", "port"};
  for (const char* key : keys) {
    // Empty fields are stored as "", but the password key holds "z2", the stored form this code
    // gives an empty password.
    EXPECT_EQ(std::string(key) == "password" ? "z2" : "", Read("SERVER-SETTING-Ny server", key))
        << key;
  }
}

TEST_F(ServerOppsettTest, PasswordWithLineBreakingBytesComesBackAfterASaveAndALoad) {
  const std::string password = std::string(29, 'a') + "€";
  form_.SetSettingsName("FTP");
  form_.FormShow();
  ui()->passord->setText(QString::fromStdString(password));
  form_.FormClose();
  // The file is written, the state in memory is dropped and the file is read again, so what
  // FormShow puts in passord must have come through the file.
  SaveSettings();
  ResetSettingsState();
  OpenSettings(home_ / "SKELVARO.INI");
  // Clearing the edit first makes sure that the text checked afterwards was put there by FormShow.
  ui()->passord->clear();
  form_.FormShow();
  EXPECT_EQ(QString::fromStdString(password), ui()->passord->text());
}

TEST_F(ServerOppsettTest, TlsCheckBoxAndCaFileGoToTheirKeys) {
  const struct {
    const char* stored_tls;  // nullptr: no key, as in files written before
    bool checked;            // what the check box shows
    const char* stored_after;
  } cases[] = {
      {nullptr, false, "0"},
      {"0", false, "0"},
      {"1", true, "1"},
      {"ja", true, "1"},  // a mistyped value keeps TLS on rather than dropping it
  };
  // One section serves every case. Each FormClose leaves a tls key behind, so the case with no key
  // must come first, while the key is still absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored_tls == nullptr ? "absent" : c.stored_tls);
    SettingsStore->Write("SERVER-SETTING-Tls", "cafile", "/etc/ca.pem");
    if (c.stored_tls != nullptr) SettingsStore->Write("SERVER-SETTING-Tls", "tls", c.stored_tls);
    form_.SetSettingsName("Tls");
    form_.FormShow();
    EXPECT_EQ(c.checked, ui()->krypter->isChecked());
    EXPECT_EQ("/etc/ca.pem", ui()->cafil->text());
    form_.FormClose();
    // Whatever was stored before, closing writes the check box back as "1" or "0".
    EXPECT_EQ(c.stored_after, Read("SERVER-SETTING-Tls", "tls"));
  }
  // FormClose without a FormShow first stores the check box and the CA file edit as they stand.
  ui()->krypter->setChecked(true);
  ui()->cafil->setText("/srv/ca.pem");
  form_.FormClose();
  EXPECT_EQ("1", Read("SERVER-SETTING-Tls", "tls"));
  EXPECT_EQ("/srv/ca.pem", Read("SERVER-SETTING-Tls", "cafile"));
}

TEST_F(ServerOppsettTest, FieldsAreCutAt255Bytes) {
  form_.SetSettingsName("Lang");
  // A 300-byte name of 'n's is stored as its first 255 bytes.
  ui()->navn->setText(QString(300, 'n'));
  form_.FormClose();
  EXPECT_EQ(std::string(255, 'n'), Read("SERVER-SETTING-Lang", "name"));
}

// A password the settings file would cut is refused where it is typed, and one set past the
// edit's check is not stored at all. 126 times "ø" and one "a" are 253 bytes of UTF-8.
TEST_F(ServerOppsettTest, PasswordsThatWouldBeCutAreRefused) {
  // The cases lie at the 253-byte limit. 253 and 254 ASCII letters give the plain case. 127 times
  // "ø" is 254 bytes, one over the limit.
  const struct {
    QString password;
    bool fits;
  } cases[] = {
      {QString(253, 'p'), true},
      {QString(254, 'p'), false},
      {QString(126, QChar(0xF8)) + "a", true},
      {QString(127, QChar(0xF8)), false},
  };
  form_.SetSettingsName("FTP");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password.size());
    // Each case starts with "gammelt" stored and the section reset, so a refused password must
    // leave exactly that behind.
    SelectSection("SERVER-SETTING-FTP");
    WriteSetting("password", ScramblePassword("gammelt"));
    ResetSection();
    // Only the boxes of this case are counted.
    env_.message_boxes.clear();

    // Typed: the edit takes the text only when it fits.
    ui()->passord->clear();
    // insert() goes through the edit's input check, as typing does. setText() at the next step
    // goes past it, so one text tests both the typing path and the storing path.
    ui()->passord->insert(c.password);
    EXPECT_EQ(c.fits ? c.password : QString(), ui()->passord->text());
    // Set past the check: stored whole or not at all, with a box saying so.
    ui()->passord->setText(c.password);
    form_.FormClose();
    const std::string stored = Read("SERVER-SETTING-FTP", "password");
    EXPECT_EQ(c.fits ? c.password.toStdString() : "gammelt",
              UnscramblePassword(StoredPasswordOfSetting(stored)));
    EXPECT_EQ(c.fits ? 0u : 1u, env_.message_boxes.size());
    if (!c.fits && !env_.message_boxes.empty()) {
      EXPECT_EQ("FEIL", env_.message_boxes[0].title);
      EXPECT_EQ(
          "Passordet er for langt (høyst 253 byte) og er ikke lagret; det lagrede passordet "
          "er uendret.",
          env_.message_boxes[0].text);
    }
  }
}

// The dialog is shown so that the double-click reaches the edit. Two double-clicks turn the mask
// off and back on.
TEST_F(ServerOppsettTest, DoubleClickTogglesThePasswordMask) {
  form_.show();
  QTest::mouseDClick(ui()->passord, Qt::LeftButton);
  EXPECT_EQ(QLineEdit::Normal, ui()->passord->echoMode());
  QTest::mouseDClick(ui()->passord, Qt::LeftButton);
  EXPECT_EQ(QLineEdit::Password, ui()->passord->echoMode());
  form_.hide();
}

}  // namespace
}  // namespace duduved
