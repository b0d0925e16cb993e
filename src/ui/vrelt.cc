/*
 * The main window routes every button and menu item through RunHandler to its click handler.
 * START, Sorter and the transfers go through StartRun, which locks the controls and hands the work
 * to run_. The engines' callbacks emit signals on the worker, and these reach the status bar
 * queued on the window's thread. When the work ends, the completion steps refresh the window and
 * unlock the controls. A close during a run is postponed through close_after_run_ until run_
 * reports Ended. The file choosers are replaceable function objects that default to Qt file
 * dialogs.
 */
#include "ui/vrelt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "frame/fileutil.h"
#include "frame/folders.h"
#include "platform/file.h"
#include "platform/message_sink.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "ui/file_info.h"
#include "ui/forms.h"
#include "ui/ftpunit.h"
#include "ui/handler_guard.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/status_panels.h"
#include "ui/window_style.h"
#include "ui_vrelt.h"
#include "wordlist/convert.h"
#include "wordlist/record.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

// Indexes into the three panels created at construction. Panel 1 is not written in this window.
constexpr int kPhasePanel = 0;
constexpr int kLongestWordPanel = 2;

// First-panel texts of the runs that the engines do not name themselves.
constexpr char kPhaseConverting[] = "Konverterer ...";
constexpr char kPhaseSending[] = "Sender ...";
constexpr char kPhaseFetching[] = "Henter ...";
// Shown in the first panel when an error ended the work or a conversion did not begin.
constexpr char kRunEndedByError[] = "Avbrutt.";

QString Number(int64_t value) { return QString::number(value); }

// A label sized to its text keeps its left edge, as the designed right-aligned name label does.
void FitToText(QLabel* label) { label->resize(label->sizeHint().width(), label->height()); }

}  // namespace

TVreltform::TVreltform(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TVreltform>()),
      choose_file_(ChooseFileWithDialog),
      choose_transfer_file_(ChooseTransferFileWithDialog) {
  ui_->setupUi(this);
  setWindowFlags(kMinimizeOnlyWindow);
  setFont(DesignFont());

  // The menu bar lies above the designed client area, which keeps its size; the window is as
  // large as both and cannot be resized.
  main_menu_ = new QMenuBar(this);
  // The object names let the menu and its items be found with findChild.
  main_menu_->setObjectName(QStringLiteral("MainMenu"));
  // A native menu bar can be moved out of the window on some platforms. Keeping it in the window
  // lets the layout reserve its height.
  main_menu_->setNativeMenuBar(false);
  transfer_menu_ = main_menu_->addMenu(QStringLiteral("&Overføring"));
  transfer_menu_->setObjectName(QStringLiteral("OverforingMenu"));
  send_item_ = transfer_menu_->addAction(QStringLiteral("&Send fil ..."));
  send_item_->setObjectName(QStringLiteral("SendFilItem"));
  fetch_item_ = transfer_menu_->addAction(QStringLiteral("&Hent fil ..."));
  fetch_item_->setObjectName(QStringLiteral("HentFilItem"));
  settings_item_ = transfer_menu_->addAction(QStringLiteral("Server&oppsett ..."));
  settings_item_->setObjectName(QStringLiteral("ServeroppsettItem"));
  ui_->ClientArea->setFixedSize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(main_menu_);
  layout->addWidget(ui_->ClientArea);
  // The window takes its layout's size and cannot be resized. That is 527 pixels wide and the menu
  // bar's height plus 437 high.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  move(350, 202);

  ui_->SpeedButton2->setIcon(ButtonPicture(":/pictures/open.png"));
  ui_->OppdaterKnapp->setIcon(ButtonPicture(":/pictures/refresh.png"));
  ui_->SpeedButton1->setIcon(ButtonPicture(":/pictures/start.png"));
  ui_->SpeedButton2->setIconSize(QSize(16, 16));
  ui_->OppdaterKnapp->setIconSize(QSize(16, 16));
  ui_->SpeedButton1->setIconSize(QSize(8, 8));
  ui_->SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label7, ui_->Label3, ui_->Label4,
                        ui_->Label9, ui_->fillabel3}) {
    FitToText(label);
  }

  // These are placed at x = 0, 150 and 300 (see StatusPanels::PlacePanels).
  ui_->StatusBar1->SetPanelWidths({150, 150, 50});

  // Each connection runs its handler inside RunHandler, so an exception from a handler goes to
  // RunHandler's guard and does not escape into Qt's event loop.
  connect(ui_->SpeedButton1, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton1Click(); }); });
  connect(ui_->SpeedButton2, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton2Click(); }); });
  connect(ui_->OppdaterKnapp, &QToolButton::clicked, this,
          [this] { RunHandler([this] { OppdaterKnappClick(); }); });
  connect(ui_->SpeedButton3, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton3Click(); }); });
  connect(send_item_, &QAction::triggered, this,
          [this] { RunHandler([this] { SendFilClick(); }); });
  connect(fetch_item_, &QAction::triggered, this,
          [this] { RunHandler([this] { HentFilClick(); }); });
  connect(settings_item_, &QAction::triggered, this,
          [this] { RunHandler([this] { ServeroppsettClick(); }); });

  // What the engines report from the worker.
  connect(
      this, &TVreltform::LongestWordFound, this,
      [this](const QString& word) { ui_->StatusBar1->SetPanelText(kLongestWordPanel, word); },
      Qt::QueuedConnection);
  // These are queued even though the sender and the receiver are the same object. The signals are
  // emitted on the worker, and queuing makes the slots run later on the window's thread, where
  // widgets may be touched.
  connect(this, &TVreltform::SortPhaseReached, this, &TVreltform::OnSortPhase,
          Qt::QueuedConnection);
  connect(this, &TVreltform::ProgressMade, this, &TVreltform::ShowProgress, Qt::QueuedConnection);
  // A close that came during a run is carried out once here. The flag is cleared first, and
  // close() passes through closeEvent again, which checks run_.Running() anew.
  connect(&run_, &BackgroundRun::Ended, this, [this] {
    if (close_after_run_) {
      close_after_run_ = false;
      close();
    }
  });
}

// The work lambdas capture this and emit its signals, so the window must not be destroyed while
// the worker still runs them.
TVreltform::~TVreltform() { run_.WaitForEnd(); }

// Returning the previous chooser lets a test put it back afterwards.
TVreltform::FileChooser TVreltform::SetFileChooser(FileChooser chooser) {
  FileChooser old = std::move(choose_file_);
  choose_file_ = std::move(chooser);
  return old;
}

TVreltform::TransferFileChooser TVreltform::SetTransferFileChooser(TransferFileChooser chooser) {
  TransferFileChooser old = std::move(choose_transfer_file_);
  choose_transfer_file_ = std::move(chooser);
  return old;
}

StatusPanels* TVreltform::StatusBar() const { return ui_->StatusBar1; }

// Nothing happens without a word-list name. All three names are read here, on the window's thread,
// because the work on the worker must not read widgets.
void TVreltform::SpeedButton1Click() {
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  if (word_list.empty()) return;
  const std::string corrected = ToProgramText(ui_->KorrigertFilNavn->text());
  const std::string records = ToProgramText(ui_->RecordFilNavn->text());
  // The wait cursor is restored in the last step, which runs whether or not the work failed, so
  // every set is paired with one restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShowPhase(QString::fromUtf8(kPhaseConverting));
  // Shared between the work, which fills it on the worker, and the completion step, which reads it
  // on this thread after the work has ended.
  auto result = std::make_shared<ConversionResult>();
  StartRun(
      [this, result, word_list, corrected, records] {
        *result = ConvertWordList(
            word_list, corrected, records,
            [this](const std::string& word) { emit LongestWordFound(FromWordListText(word)); },
            [this](int64_t done, int64_t total) { emit ProgressMade(done, total); });
      },
      [this, result] {
        // If the conversion did not begin, the record-count label keeps its old value and the
        // phase shows kRunEndedByError.
        if (result->began) ui_->LinjeLabel3->setText(Number(result->stats.RecordCount));
        OppdaterKnappClick();
        ShowPhase(QString::fromUtf8(result->began ? kPhaseDone : kRunEndedByError));
      },
      [] { QApplication::restoreOverrideCursor(); });
}

// The chooser starts in the folder GetFolder("tmp") returns. A cancel leaves the word-list edit
// unchanged, but the two output names are still derived again from whatever it holds.
void TVreltform::SpeedButton2Click() {
  const std::string folder = GetFolder("tmp");
  if (const std::optional<std::string> picked = choose_file_(this, folder)) {
    ui_->OrdlisteFilEdit->setText(FromProgramText(*picked));
  }
  // Also after a cancel: the output names always follow the word list name.
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  ui_->KorrigertFilNavn->setText(FromProgramText(ReplaceExtension(word_list, "txt")));
  ui_->RecordFilNavn->setText(FromProgramText(ReplaceExtension(word_list, "rdb")));
  OppdaterKnappClick();
}

// The record count comes from the record file only when that file exists. Otherwise the label
// keeps its previous value, such as the count set after START. The line and length figures come
// from the shared ConversionStats.
void TVreltform::OppdaterKnappClick() {
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  const std::string corrected = ToProgramText(ui_->KorrigertFilNavn->text());
  const std::string records = ToProgramText(ui_->RecordFilNavn->text());

  if (FileExists(records)) ui_->LinjeLabel3->setText(Number(CountRecords(records)));

  ui_->LinjeLabel->setText(Number(ConversionStats.NonEmptyLines));
  ui_->LinjeLabel2->setText(Number(ConversionStats.WrittenWords));
  ui_->LengdeLabel->setText(Number(ConversionStats.LongestLine));
  ui_->LengdeLabel2->setText(Number(ConversionStats.LongestWord));
  ui_->LengdeLabel3->setText(Number(kWordCapacity));

  ui_->fillabel1->setText(FromProgramText(FileNamePart(word_list)));
  ui_->fillabel2->setText(FromProgramText(FileNamePart(corrected)));
  ui_->fillabel3->setText(FromProgramText(FileNamePart(records)));
  // Refitted each time because the record file name can change length.
  FitToText(ui_->fillabel3);

  ui_->SizeLabel->setText(FromProgramText(SizeInKbText(word_list)));
  ui_->SizeLabel2->setText(FromProgramText(SizeInKbText(corrected)));
  ui_->SizeLabel3->setText(FromProgramText(SizeInKbText(records)));
}

// Unlike START, Sorter sets no wait cursor and has no last step. Its completion refreshes the file
// information.
void TVreltform::SpeedButton3Click() {
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  const std::string corrected = ToProgramText(ui_->KorrigertFilNavn->text());
  // Without both names there is nothing to read or nowhere to write.
  if (word_list.empty() || corrected.empty()) return;
  StartRun(
      [this, word_list, corrected] {
        SortWordList(
            word_list, corrected,
            [this](const std::string& text) { emit SortPhaseReached(FromProgramText(text)); },
            [this](int64_t done, int64_t total) { emit ProgressMade(done, total); });
      },
      [this] { OppdaterKnappClick(); }, [] {});
}

// A cancelled chooser starts no transfer.
void TVreltform::SendFilClick() {
  const std::string folder = GetFolder("tmp");
  if (const std::optional<std::string> path =
          choose_transfer_file_(this, TransferKind::kSend, folder)) {
    StartTransfer(TransferKind::kSend, *path);
  }
}

void TVreltform::HentFilClick() {
  const std::string folder = GetFolder("tmp");
  if (const std::optional<std::string> path =
          choose_transfer_file_(this, TransferKind::kFetch, folder)) {
    StartTransfer(TransferKind::kFetch, *path);
  }
}

// The settings are reloaded only after ShowServerSettings returns.
void TVreltform::ServeroppsettClick() {
  ShowServerSettings(kFtpSettingsCaption, kFtpSettingsName);
  LoadFtpSettings();
}

// Ignoring the event keeps the window open. The Ended connection in the constructor closes it
// after the run.
void TVreltform::closeEvent(QCloseEvent* event) {
  if (run_.Running()) {
    // Nothing of the run is lost: the window closes once its last steps are done.
    close_after_run_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// The controls are locked before the work starts, so no second handler can begin a run while this
// one is going.
void TVreltform::StartRun(std::function<void()> work, std::function<void()> then,
                          std::function<void()> last) {
  LockForRun(true);
  run_.Start(std::move(work),
             [this, then = std::move(then), last = std::move(last)](std::exception_ptr error) {
               // The error that ended the work is shown by the same guard as a handler's own.
               const bool done = RunHandler([&] {
                 // The error from the worker is rethrown inside RunHandler, so then() is skipped
                 // and the guard shows the error. RunHandler's result tells whether the block
                 // completed.
                 if (error) std::rethrow_exception(error);
                 then();
               });
               // This overwrites whatever phase the run showed last.
               if (!done) ShowPhase(QString::fromUtf8(kRunEndedByError));
               last();
               // The controls are unlocked only after then() and last() have finished, so no new
               // run starts while the completion is still updating the window.
               LockForRun(false);
             });
}

// The buttons and the transfer menu are disabled, and the three name edits become read-only, for
// the length of a run.
void TVreltform::LockForRun(bool locked) {
  // One handler at a time, as when the work blocked the window: no button or menu item starts
  // another, and the names the run uses stay as they are until its refresh.
  for (QToolButton* button :
       {ui_->SpeedButton1, ui_->SpeedButton2, ui_->OppdaterKnapp, ui_->SpeedButton3}) {
    button->setEnabled(!locked);
  }
  transfer_menu_->setEnabled(!locked);
  for (QLineEdit* edit : {ui_->OrdlisteFilEdit, ui_->KorrigertFilNavn, ui_->RecordFilNavn}) {
    edit->setReadOnly(locked);
  }
}

// phase_ keeps the bare phase text so ShowProgress can append a percentage. The tooltip from an
// earlier transfer outcome is cleared.
void TVreltform::ShowPhase(const QString& text) {
  phase_ = text;
  ui_->StatusBar1->SetPanelText(kPhasePanel, text);
  ui_->StatusBar1->Panel(kPhasePanel)->setToolTip(QString());
}

// A total of zero or less shows nothing, which avoids a division by zero. For example, done = 37
// and total = 200 give 3700 / 200 = 18, shown as the phase followed by " 18 %". Any done at or
// above total shows 100.
void TVreltform::ShowProgress(qint64 done, qint64 total) {
  if (total <= 0) return;
  const qint64 per_cent = done >= total ? 100 : done * 100 / total;
  ui_->StatusBar1->SetPanelText(kPhasePanel, phase_ + QStringLiteral(" %1 %").arg(per_cent));
}

void TVreltform::OnSortPhase(const QString& text) {
  ShowPhase(text);
  // repaint() paints the status bar at once instead of scheduling an update. The final kPhaseDone
  // text is left to the normal update.
  if (text != QString::fromUtf8(kPhaseDone)) ui_->StatusBar1->repaint();
}

// The transfer window is the shared FTPform. If it is missing, the logic_error goes to the
// caller's RunHandler before any run starts or any control is locked.
void TVreltform::StartTransfer(TransferKind kind, const std::string& path) {
  TFTPform* window = FTPform;
  if (window == nullptr) throw std::logic_error("Overføringsvinduet finnes ikke");
  const bool send = kind == TransferKind::kSend;
  ShowPhase(QString::fromUtf8(send ? kPhaseSending : kPhaseFetching));
  // The worker writes the outcome and the completion step reads it on this thread once the work
  // has ended.
  auto succeeded = std::make_shared<bool>(false);
  StartRun([window, send, path,
            succeeded] { *succeeded = send ? window->SendFil(path) : window->HentFil(path); },
           [this, window, send, path, succeeded] {
             // The outcome text is built from the result, LastFtpError and the session's last
             // failure cause.
             const std::string outcome = TransferOutcomeText(send, path, *succeeded, LastFtpError,
                                                             window->Session().LastFailureCause());
             ShowPhase(FromProgramText(outcome));
             // The tooltip holds the whole outcome, since the 148-pixel panel can cut it off.
             ui_->StatusBar1->Panel(kPhasePanel)->setToolTip(FromProgramText(outcome));
             // Only a failed transfer also opens the error box.
             if (!*succeeded) ShowErrorBox(outcome);
           },
           [] {});
}

std::optional<std::string> ChooseFileWithDialog(QWidget* parent, const std::string& folder) {
  // Qt's own dialog, so that it speaks the program's language.
  const QString name =
      QFileDialog::getOpenFileName(parent, QString(), FromProgramText(folder), QString(), nullptr,
                                   QFileDialog::DontUseNativeDialog);
  // An empty name means the user cancelled.
  if (name.isEmpty()) return std::nullopt;
  return ToProgramText(QFileInfo(name).absoluteFilePath());
}

std::optional<std::string> ChooseTransferFileWithDialog(QWidget* parent,
                                                        TVreltform::TransferKind kind,
                                                        const std::string& folder) {
  const bool send = kind == TVreltform::TransferKind::kSend;
  QFileDialog dialog(parent, send ? QStringLiteral("Send fil") : QStringLiteral("Hent fil"),
                     FromProgramText(folder));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (send) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Send"));
  } else {
    // A fetch keeps the file it replaces under its previous name, so no question is asked.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Hent"));
  }
  // A rejected dialog, or one that returns no file, counts as a cancel. Otherwise the first
  // selected file's absolute path is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToProgramText(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

}  // namespace duduved
