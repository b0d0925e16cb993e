#include "ui/serveroppsett.h"

#include <QEvent>
#include <QLabel>
#include <QShowEvent>
#include <QValidator>

#include "frame/fileutil.h"
#include "frame/short_string.h"
#include "platform/message_sink.h"
#include "transfer/server_settings.h"
#include "ui/handler_guard.h"
#include "ui/qt_text.h"
#include "ui/window_style.h"
#include "ui_serveroppsett.h"

namespace duduved {
namespace {

std::string EditText(const QLineEdit* edit) { return CutShort(ToProgramText(edit->text())); }

// Refuses typed or pasted text that would make a password the settings file cannot keep whole.
class PasswordValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    return PasswordFitsStoredForm(ToProgramText(input)) ? Acceptable : Invalid;
  }
};

}  // namespace

TServerOppsettForm::TServerOppsettForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TServerOppsettForm>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(449, 371);  // the designed 449 x 283, and the TLS check box and CA file below
  setFont(DesignFont());
  setAttribute(Qt::WA_QuitOnClose, false);
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5,
                        ui_->Label6, ui_->Label7}) {
    label->resize(label->sizeHint().width(), label->height());
  }
  // The mask character is "*", whatever the style would draw.
  ui_->passord->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  ui_->passord->installEventFilter(this);
  ui_->passord->setValidator(new PasswordValidator(ui_->passord));
}

TServerOppsettForm::~TServerOppsettForm() = default;

void TServerOppsettForm::ShowServerSettings(const std::string& caption,
                                            const std::string& settings_name) {
  setWindowTitle(FromProgramText(caption));
  settings_name_ = settings_name;
  exec();
}

void TServerOppsettForm::FormShow() {
  const StoredServerSettings stored = ReadServerSettings(settings_name_);
  ui_->navn->setText(FromProgramText(*stored.name));
  ui_->server->setText(FromProgramText(*stored.server));
  ui_->mappe->setText(FromProgramText(*stored.folder));
  ui_->brukernavn->setText(FromProgramText(*stored.user_name));
  ui_->passord->setText(FromProgramText(*stored.password));
  ui_->port->setText(FromProgramText(*stored.port));
  ui_->krypter->setChecked(*stored.tls);
  ui_->cafil->setText(FromProgramText(*stored.ca_file));
}

void TServerOppsettForm::FormClose() {
  // Every field but the passive mode, which the dialog does not show.
  StoredServerSettings fields;
  fields.name = EditText(ui_->navn);
  fields.server = EditText(ui_->server);
  fields.folder = EditText(ui_->mappe);
  fields.user_name = EditText(ui_->brukernavn);
  // Text set without the validator: a password that would be cut is not stored at all.
  const std::string password = ToProgramText(ui_->passord->text());
  if (PasswordFitsStoredForm(password)) {
    fields.password = password;
  } else {
    ShowMessageBox("FEIL", "Passordet er for langt (høyst " + std::to_string(kMaxPasswordBytes) +
                               " byte) og er ikke lagret; det lagrede passordet er uendret.");
  }
  fields.port = EditText(ui_->port);
  fields.tls = ui_->krypter->isChecked();
  fields.ca_file = EditText(ui_->cafil);
  WriteServerSettings(settings_name_, fields);
}

void TServerOppsettForm::passordDblClick() {
  ui_->passord->setEchoMode(ui_->passord->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TServerOppsettForm::done(int result) {
  RunHandler([this] { FormClose(); });
  QDialog::done(result);
}

void TServerOppsettForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system re-showing it, not a new showing
  RunHandler([this] { FormShow(); });
  ui_->navn->setFocus();
}

bool TServerOppsettForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->passord && event->type() == QEvent::MouseButtonDblClick) {
    RunHandler([this] { passordDblClick(); });
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace duduved
