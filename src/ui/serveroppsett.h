// The server settings dialog: edits one named server settings set (display name, host, folder,
// user name, password, port, TLS required, CA file) in its section of the settings store. Every
// close stores the fields.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TServerOppsettForm;
}

namespace duduved {

class TServerOppsettForm : public QDialog {
  Q_OBJECT

 public:
  explicit TServerOppsettForm(QWidget* parent = nullptr);
  ~TServerOppsettForm() override;

  // Sets the caption and the settings name, then shows the dialog modally until it closes.
  void ShowServerSettings(const std::string& caption, const std::string& settings_name);

  void FormShow();         // loads the fields from the settings set
  void FormClose();        // stores the fields into the settings set
  void passordDblClick();  // shows or hides the password

  const std::string& SettingsName() const { return settings_name_; }
  void SetSettingsName(const std::string& name) { settings_name_ = name; }
  Ui::TServerOppsettForm* Form() const { return ui_.get(); }

  // Closing by any means (close control, Escape, accept) ends here.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::TServerOppsettForm> ui_;
  std::string settings_name_;
};

}  // namespace duduved
