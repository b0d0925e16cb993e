#include "ui/vrelt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "frame/fileutil.h"
#include "frame/folders.h"
#include "platform/file.h"
#include "ui/file_info.h"
#include "ui/handler_guard.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/window_style.h"
#include "ui_vrelt.h"
#include "wordlist/convert.h"
#include "wordlist/record.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

constexpr int kPhasePanel = 0;
constexpr int kLongestWordPanel = 2;

// The hourglass over all of the program's windows while it lives, also when an error ends the
// work early.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

QString Number(int64_t value) { return QString::number(value); }

// A label sized to its text keeps its left edge, as the designed right-aligned name label does.
void FitToText(QLabel* label) { label->resize(label->sizeHint().width(), label->height()); }

}  // namespace

TVreltform::TVreltform(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TVreltform>()), choose_file_(ChooseFileWithDialog) {
  ui_->setupUi(this);
  setWindowFlags(kMinimizeOnlyWindow);
  setFixedSize(kClientWidth, kClientHeight);
  move(350, 202);
  setFont(DesignFont());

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

  ui_->StatusBar1->SetPanelWidths({150, 150, 50});

  connect(ui_->SpeedButton1, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton1Click(); }); });
  connect(ui_->SpeedButton2, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton2Click(); }); });
  connect(ui_->OppdaterKnapp, &QToolButton::clicked, this,
          [this] { RunHandler([this] { OppdaterKnappClick(); }); });
  connect(ui_->SpeedButton3, &QToolButton::clicked, this,
          [this] { RunHandler([this] { SpeedButton3Click(); }); });
}

TVreltform::~TVreltform() = default;

TVreltform::FileChooser TVreltform::SetFileChooser(FileChooser chooser) {
  FileChooser old = std::move(choose_file_);
  choose_file_ = std::move(chooser);
  return old;
}

StatusPanels* TVreltform::StatusBar() const { return ui_->StatusBar1; }

void TVreltform::SpeedButton1Click() {
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  if (word_list.empty()) return;
  WaitCursor wait;
  const ConversionResult result =
      ConvertWordList(word_list, ToProgramText(ui_->KorrigertFilNavn->text()),
                      ToProgramText(ui_->RecordFilNavn->text()), [this](const std::string& word) {
                        ui_->StatusBar1->SetPanelText(kLongestWordPanel, FromWordListText(word));
                      });
  if (result.began) ui_->LinjeLabel3->setText(Number(result.stats.RecordCount));
  OppdaterKnappClick();
}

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
  FitToText(ui_->fillabel3);

  ui_->SizeLabel->setText(FromProgramText(SizeInKbText(word_list)));
  ui_->SizeLabel2->setText(FromProgramText(SizeInKbText(corrected)));
  ui_->SizeLabel3->setText(FromProgramText(SizeInKbText(records)));
}

void TVreltform::SpeedButton3Click() {
  const std::string word_list = ToProgramText(ui_->OrdlisteFilEdit->text());
  const std::string corrected = ToProgramText(ui_->KorrigertFilNavn->text());
  // Without both names there is nothing to read or nowhere to write.
  if (word_list.empty() || corrected.empty()) return;
  SortWordList(word_list, corrected, [this](const std::string& text) {
    ui_->StatusBar1->SetPanelText(kPhasePanel, FromProgramText(text));
    // The event loop does not run during the sort, so the phase is painted at once.
    if (text != kPhaseDone) ui_->StatusBar1->repaint();
  });
  OppdaterKnappClick();
}

std::optional<std::string> ChooseFileWithDialog(QWidget* parent, const std::string& folder) {
  const QString name = QFileDialog::getOpenFileName(parent, QString(), FromProgramText(folder));
  if (name.isEmpty()) return std::nullopt;
  return ToProgramText(QFileInfo(name).absoluteFilePath());
}

}  // namespace duduved
