/*
 * A fixed-size modal prompt whose OK and cancel buttons end exec() with Accepted or Rejected. Each
 * showing started by the program refits the label to its current text and puts the focus in the
 * edit, so a caller can change the label between showings.
 */
#include "ui/input.h"

#include <QShowEvent>
#include <QStyle>

#include "ui/window_style.h"
#include "ui_input.h"

namespace duduved {

TInputForm::TInputForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TInputForm>()) {
  ui_->setupUi(this);
  // A dialog border without caption-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(396, 113);
  setFont(DesignFont());
  // Closing this dialog does not count toward Qt quitting the application when its last window
  // closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Widens or narrows the label to its text's width and keeps the designed height.
  ui_->Label1->resize(ui_->Label1->sizeHint().width(), ui_->Label1->height());
  ui_->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui_->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TInputForm::~TInputForm() = default;

void TInputForm::FormShow() {
  // The caller may have set a label text of any length.
  ui_->Label1->resize(ui_->Label1->sizeHint().width(), ui_->Label1->height());
  ui_->Edit1->setFocus();
}

void TInputForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system re-showing the dialog, so only a show() or
  // exec() by the program refits the label and moves the focus.
  if (!event->spontaneous()) FormShow();
}

}  // namespace duduved
