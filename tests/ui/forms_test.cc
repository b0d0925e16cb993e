// The program's windows: creation order, ownership and what is shown; the error box of a handler.
#include "ui/forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

#include "platform/inout_error.h"
#include "tests/ui/ui_test_env.h"
#include "transfer/ftp_settings.h"
#include "ui/ftpunit.h"
#include "ui/handler_guard.h"
#include "ui/input.h"
#include "ui/serveroppsett.h"
#include "ui/vrelt.h"

namespace duduved {
namespace {

class FormsTest : public uitest::UiTest {};

TEST_F(FormsTest, MainWindowFirstOthersHiddenAndOwned) {
  {
    ApplicationForms forms;
    ASSERT_TRUE(Vreltform && FTPform && InputForm && ServerOppsettForm);
    EXPECT_FALSE(Vreltform->isVisible());  // the program shows it
    EXPECT_FALSE(FTPform->isVisible());
    EXPECT_FALSE(InputForm->isVisible());
    EXPECT_FALSE(ServerOppsettForm->isVisible());
    EXPECT_EQ(Vreltform.data(), InputForm->parentWidget());
    EXPECT_EQ(Vreltform.data(), ServerOppsettForm->parentWidget());
    EXPECT_EQ(nullptr, FTPform->parentWidget());
    // Closing the main window ends the program; the others do not keep it alive.
    EXPECT_TRUE(Vreltform->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(FTPform->testAttribute(Qt::WA_QuitOnClose));
    // The transfer module reaches the dialog through the environment.
    int shown = 0;
    uitest::ModalPoller poller([&](QWidget* modal) {
      shown += modal == ServerOppsettForm.data();
      modal->close();
    });
    ShowServerSettings("Oppsett FTP-server", "FTP");
    EXPECT_EQ(1, shown);
  }
  EXPECT_TRUE(!Vreltform && !FTPform && !InputForm && !ServerOppsettForm);
  ShowServerSettings("Oppsett FTP-server", "FTP");  // no dialog left: nothing happens
}

TEST_F(FormsTest, HandlerErrorsGoToTheErrorBoxAndTheProgramGoesOn) {
  EXPECT_TRUE(RunHandler([] {}));
  EXPECT_FALSE(RunHandler([] { throw EInOutError(5); }));
  EXPECT_FALSE(RunHandler([] { throw std::runtime_error("Cannot create file /x/SKELVARO.INI"); }));
  EXPECT_EQ((std::vector<std::string>{"Duduved: File access denied.",
                                      "Duduved: Cannot create file /x/SKELVARO.INI."}),
            env_.ErrorLines());
}

}  // namespace
}  // namespace duduved
