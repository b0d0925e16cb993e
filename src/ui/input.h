// A small modal text prompt: a label, one edit, OK and cancel. A caller sets the label and the
// edit, shows it with exec() and reads the edit when the result is Accepted.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TInputForm;
}

namespace duduved {

class TInputForm : public QDialog {
  Q_OBJECT

 public:
  explicit TInputForm(QWidget* parent = nullptr);
  ~TInputForm() override;

  void FormShow();  // the keyboard focus goes into the edit

  Ui::TInputForm* Form() const { return ui_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TInputForm> ui_;
};

}  // namespace duduved
