// Renders the main window and the server settings dialog to PNG files in the build folder
// (ui-pictures/) and checks that each picture is the window's size and shows something.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSet>

#include "tests/ui/ui_test_env.h"
#include "ui/serveroppsett.h"
#include "ui/vrelt.h"
#include "ui_serveroppsett.h"
#include "ui_vrelt.h"

namespace duduved {
namespace {

class RenderTest : public uitest::UiTest {
 protected:
  // Grabs the window, saves it and checks it; returns the picture.
  static QImage Render(QWidget* window, const QString& file_name) {
    window->show();
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    window->hide();
    const QString folder = QStringLiteral(DUDUVED_BINARY_DIR "/ui-pictures");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/" + file_name)) << file_name.toStdString();
    EXPECT_EQ(window->size(), image.size() / image.devicePixelRatio());
    // A blank picture has one colour; a window with text, frames and pictures has many.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 10) << file_name.toStdString();
    return image;
  }
};

TEST_F(RenderTest, MainWindowAtStartAndAfterAStartRun) {
  TVreltform form;
  form.SetFileChooser([](QWidget*, const std::string&) { return std::nullopt; });
  const QImage at_start = Render(&form, "main-window-start.png");

  // The current folder is the temporary home, so short names keep the picture tidy.
  std::string list;
  for (int i = 0; i < 300; ++i) list += "ord" + std::to_string(i) + "/AB\r\n";
  uitest::WriteFile(home_ / "nb.dic", list + "sykkelreparasjon/X\r\nvei\r\n");
  form.Form()->OrdlisteFilEdit->setText("nb.dic");
  form.SpeedButton2Click();
  form.SpeedButton1Click();
  form.WaitForRun();
  const QImage after = Render(&form, "main-window.png");
  EXPECT_NE(at_start, after);
}

TEST_F(RenderTest, ServerSettingsDialog) {
  TServerOppsettForm dialog;
  dialog.setWindowTitle("Oppsett FTP-server");
  dialog.SetSettingsName("FTP");
  Render(&dialog, "server-settings.png");
}

}  // namespace
}  // namespace duduved
