// The main window: the three file names, the open, refresh, START and Sorter buttons, the table
// of file information and the status bar. Closing it ends the program.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TVreltform;
}

namespace duduved {

class StatusPanels;

class TVreltform : public QWidget {
  Q_OBJECT

 public:
  // Asks the user for a word list, starting in `folder`; nullopt when the user cancels.
  using FileChooser =
      std::function<std::optional<std::string>(QWidget* parent, const std::string& folder)>;

  static constexpr int kClientWidth = 527;
  static constexpr int kClientHeight = 437;

  explicit TVreltform(QWidget* parent = nullptr);
  ~TVreltform() override;

  // Replaces the open dialog (tests); returns the chooser it replaces.
  FileChooser SetFileChooser(FileChooser chooser);

  // The four click handlers. Errors pass to the caller; the buttons run them through RunHandler.
  void SpeedButton1Click();   // START
  void SpeedButton2Click();   // open
  void OppdaterKnappClick();  // refresh
  void SpeedButton3Click();   // Sorter

  Ui::TVreltform* Form() const { return ui_.get(); }
  StatusPanels* StatusBar() const;

 private:
  std::unique_ptr<Ui::TVreltform> ui_;
  FileChooser choose_file_;
};

// The open dialog: no file-type filter, no title of its own.
std::optional<std::string> ChooseFileWithDialog(QWidget* parent, const std::string& folder);

}  // namespace duduved
