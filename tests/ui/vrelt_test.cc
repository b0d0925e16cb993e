// The main window: controls at start, and what each of the four handlers shows.
#include "ui/vrelt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "frame/folders.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "tests/ui/ui_test_env.h"
#include "ui/status_panels.h"
#include "ui_vrelt.h"
#include "wordlist/convert.h"

namespace duduved {
namespace {

using uitest::Child;

// Holds every file write until the test lets them go, so that a run is surely still going while
// the window is looked at. After 30 s it lets them go by itself: a window that waited for the run
// would otherwise hang the test instead of failing it.
class WriteGate : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  // The wait checks open_ first, so a write after Open() goes through at once. Otherwise it sleeps
  // until Open() or until 30 seconds have passed, and then writes anyway.
  int64_t Write(int fd, const char* data, size_t size, int64_t offset) override {
    {
      std::unique_lock lock(mutex_);
      opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    return EnvWrapper::Write(fd, data, size, offset);
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      // open_ is set under the lock, so a writer between its check and its wait cannot miss the
      // wake-up.
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The window is shown and its events handled, so the menu bar has its real height before the
// geometry is checked.
TEST(VreltformLayoutTest, WindowWithTheMenuBarAboveTheClientArea) {
  TVreltform form;
  form.show();
  QApplication::processEvents();
  EXPECT_EQ("Vreltform", form.windowTitle());
  const int menu_height = form.MainMenu()->height();
  EXPECT_GT(menu_height, 0);
  // The client area starts right under the menu bar. The window is 437 plus the menu's height
  // tall, with the same minimum and maximum, so it cannot be resized.
  EXPECT_EQ(QRect(0, 0, 527, menu_height), form.MainMenu()->geometry());
  EXPECT_EQ(QRect(0, menu_height, 527, 437), Child<QWidget>(&form, "ClientArea")->geometry());
  EXPECT_EQ(QSize(527, 437 + menu_height), form.size());
  EXPECT_EQ(form.size(), form.minimumSize());
  EXPECT_EQ(form.size(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  form.hide();
}

TEST(VreltformLayoutTest, DesignedPosition) {
  TVreltform form;
  // The place is read before the window is shown.
  EXPECT_EQ(QPoint(350, 202), form.pos());
}

TEST(VreltformLayoutTest, TransferMenuAndTooltips) {
  TVreltform form;
  // The menu bar holds one menu, and its three items are reached through the named accessors in
  // the order they appear.
  ASSERT_EQ(1, form.MainMenu()->actions().size());
  EXPECT_EQ(form.TransferMenu()->menuAction(), form.MainMenu()->actions()[0]);
  EXPECT_EQ(QString::fromUtf8("&Overføring"), form.TransferMenu()->title());
  QStringList items;
  for (const QAction* action : form.TransferMenu()->actions()) items << action->text();
  EXPECT_EQ(QStringList({"&Send fil ...", "&Hent fil ...", "Server&oppsett ..."}), items);
  EXPECT_EQ(form.SendFilItem(), form.TransferMenu()->actions()[0]);
  EXPECT_EQ(form.HentFilItem(), form.TransferMenu()->actions()[1]);
  EXPECT_EQ(form.ServeroppsettItem(), form.TransferMenu()->actions()[2]);

  const struct {
    const char* button;
    const char* tip;
  } tips[] = {{"SpeedButton2", "Åpne ordliste"},
              {"OppdaterKnapp", "Oppdater filinformasjonen"},
              {"SpeedButton1", "Konverter ordlisten til korrigert fil og recordfil"},
              {"SpeedButton3", "Skriv ordlisten sortert til korrigert fil"}};
  // Each tip is read from the tool button found by its object name.
  for (const auto& t : tips) {
    EXPECT_EQ(QString::fromUtf8(t.tip), Child<QToolButton>(&form, t.button)->toolTip()) << t.button;
  }
}

TEST(VreltformLayoutTest, ControlsAtStart) {
  TVreltform form;
  const struct {
    const char* name;
    const char* kind;
    QRect geometry;
    const char* text;
    bool fixed_size;  // false: sized to the text, only the place counts
  } controls[] = {
      {"SpeedButton2", "QToolButton", {8, 16, 23, 22}, "", true},
      {"OppdaterKnapp", "QToolButton", {32, 16, 23, 22}, "", true},
      {"SpeedButton1", "QToolButton", {64, 16, 73, 22}, "START", true},
      {"SpeedButton3", "QToolButton", {144, 16, 57, 22}, "Sorter", true},
      {"Label1", "QLabel", {32, 56, 45, 13}, "Ordlistefil:", false},
      {"OrdlisteFilEdit", "QLineEdit", {32, 72, 457, 21}, "", true},
      {"Label2", "QLabel", {32, 104, 52, 13}, "Korrigert fil:", false},
      {"KorrigertFilNavn", "QLineEdit", {32, 120, 457, 21}, "", true},
      {"Label7", "QLabel", {32, 152, 45, 13}, "Recordfil:", false},
      {"RecordFilNavn", "QLineEdit", {32, 168, 457, 21}, "", true},
      {"GroupBox1", "QGroupBox", {48, 224, 425, 153}, "FIlinformasjon", true},
      {"StatusBar1", "duduved::StatusPanels", {0, 418, 527, 19}, "", true},
      // Inside the group box.
      {"fillabel1", "QLabel", {112, 16, 91, 13}, "fillabel1", true},
      {"fillabel2", "QLabel", {208, 16, 75, 13}, "fillabel2", true},
      {"fillabel3", "QLabel", {326, 16, 45, 13}, "fillabel3", false},
      {"Label3", "QLabel", {24, 40, 53, 13}, "Antall  linjer", false},
      {"LinjeLabel", "QLabel", {128, 40, 73, 13}, "0", true},
      {"LinjeLabel2", "QLabel", {208, 40, 73, 13}, "0", true},
      {"LinjeLabel3", "QLabel", {296, 40, 73, 13}, "0", true},
      {"Label4", "QLabel", {24, 80, 38, 13}, "Lengste", false},
      {"LengdeLabel", "QLabel", {128, 80, 73, 13}, "0", true},
      {"LengdeLabel2", "QLabel", {208, 80, 73, 13}, "0", true},
      {"LengdeLabel3", "QLabel", {296, 80, 73, 13}, "0", true},
      {"Label9", "QLabel", {24, 120, 49, 13}, "Filstørrelse", false},
      {"SizeLabel", "QLabel", {112, 120, 89, 13}, "0", true},
      {"SizeLabel2", "QLabel", {208, 120, 73, 13}, "0", true},
      {"SizeLabel3", "QLabel", {296, 120, 73, 13}, "0", true},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Child<QWidget>(&form, c.name);
    ASSERT_NE(nullptr, w);
    // The class name is compared exactly, so a subclass would fail. StatusBar1 must be a
    // duduved::StatusPanels.
    EXPECT_STREQ(c.kind, w->metaObject()->className());
    if (c.fixed_size) {
      EXPECT_EQ(c.geometry, w->geometry());
    } else {
      EXPECT_EQ(c.geometry.topLeft(), w->geometry().topLeft());
      // A control sized to its text keeps only its place from the design and must be at least as
      // wide as its text needs.
      EXPECT_GE(w->width(), w->sizeHint().width());  // the whole text shows
    }
    QString text;
    // Only the cast that matches the control's type succeeds, so text ends up with that control's
    // label text, edit text, button text or box title.
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    if (auto* button = qobject_cast<QToolButton*>(w)) text = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(w)) text = box->title();
    EXPECT_EQ(QString::fromUtf8(c.text), text);
  }
}

TEST(VreltformLayoutTest, LabelStylesButtonsAndTabOrder) {
  TVreltform form;
  Ui::TVreltform* ui = form.Form();
  for (QLabel* label : {ui->fillabel1, ui->fillabel2, ui->fillabel3}) {
    EXPECT_TRUE(label->font().bold()) << label->objectName().toStdString();
  }
  for (QLabel* label : {ui->fillabel1, ui->fillabel2, ui->fillabel3, ui->LinjeLabel,
                        ui->LinjeLabel2, ui->LinjeLabel3, ui->LengdeLabel, ui->LengdeLabel2,
                        ui->LengdeLabel3, ui->SizeLabel, ui->SizeLabel2, ui->SizeLabel3}) {
    EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->objectName().toStdString();
  }
  for (QToolButton* flat : {ui->SpeedButton2, ui->OppdaterKnapp, ui->SpeedButton1}) {
    EXPECT_TRUE(flat->autoRaise());
    EXPECT_FALSE(flat->icon().isNull());
  }
  EXPECT_EQ(QSize(16, 16), ui->SpeedButton2->iconSize());
  EXPECT_EQ(QSize(8, 8), ui->SpeedButton1->iconSize());
  EXPECT_FALSE(ui->SpeedButton3->autoRaise());
  EXPECT_TRUE(ui->SpeedButton3->icon().isNull());
  // The picture's light-grey background is transparent.
  const QImage open = ui->SpeedButton2->icon().pixmap(16, 16).toImage();
  // The bottom-left corner pixel, (0,15), is fully transparent and an inner one, (5,12), fully
  // opaque.
  EXPECT_EQ(0, qAlpha(open.pixel(0, 15)));
  EXPECT_EQ(255, qAlpha(open.pixel(5, 12)));

  // Only the three name edits are on the Tab chain. No button or label is.
  EXPECT_EQ((std::vector<std::string>{"OrdlisteFilEdit", "KorrigertFilNavn", "RecordFilNavn"}),
            uitest::TabChain(ui->OrdlisteFilEdit));

  ASSERT_EQ(3, form.StatusBar()->PanelCount());
  // The three panels start 150 pixels apart. Panel 0 is 148 wide, so it ends 2 pixels before panel
  // 1 starts.
  const int lefts[] = {0, 150, 300};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lefts[i], form.StatusBar()->Panel(i)->x());
    EXPECT_EQ("", form.StatusBar()->PanelText(i));
  }
  EXPECT_EQ(148, form.StatusBar()->Panel(0)->width());
  EXPECT_EQ(48, form.StatusBar()->Panel(2)->width());
}

class VreltformTest : public uitest::UiTest {
 protected:
  VreltformTest() {
    // The chooser records the folder it was asked to start in and returns picked_. The default,
    // nullopt, acts as a cancelled dialog.
    form_.SetFileChooser([this](QWidget*, const std::string& folder) {
      chooser_folders_.push_back(folder);
      return picked_;
    });
  }

  Ui::TVreltform* ui() { return form_.Form(); }
  // A click, and the run it started (if any) to its end.
  void Click(QToolButton* button) {
    button->click();
    form_.WaitForRun();
  }
  std::string Text(const QLabel* label) { return label->text().toStdString(); }
  std::string Panel(int i) { return form_.StatusBar()->PanelText(i).toStdString(); }
  // The texts given to the first panel while `action` runs.
  QStringList PanelTextsDuring(const std::function<void()>& action) {
    QStringList texts;
    const QMetaObject::Connection connection = QObject::connect(
        form_.StatusBar(), &StatusPanels::PanelTextSet, [&](int panel, const QString& text) {
          // Only texts set on panel 0 are recorded.
          if (panel == 0) texts << text;
        });
    action();
    QObject::disconnect(connection);
    return texts;
  }
  void SetNames(const std::string& list, const std::string& corrected, const std::string& records) {
    ui()->OrdlisteFilEdit->setText(QString::fromStdString(list));
    ui()->KorrigertFilNavn->setText(QString::fromStdString(corrected));
    ui()->RecordFilNavn->setText(QString::fromStdString(records));
  }

  TVreltform form_;
  std::optional<std::string> picked_;
  std::vector<std::string> chooser_folders_;
};

TEST_F(VreltformTest, OpenFillsTheNamesAndRefreshes) {
  const std::string list = home_ / "nb.dic";
  uitest::WriteFile(list, std::string(2048, 'a'));
  picked_ = list;
  ui()->SpeedButton2->click();
  EXPECT_TRUE(env_.error_boxes.empty());
  ASSERT_EQ(1u, chooser_folders_.size());
  // The chooser opens in tmp/ under the temporary root, and that folder exists by the time it is
  // asked.
  EXPECT_EQ(home_.Root() + "tmp/", chooser_folders_[0]);
  EXPECT_TRUE(std::filesystem::is_directory(chooser_folders_[0]));
  EXPECT_EQ(list, ui()->OrdlisteFilEdit->text().toStdString());
  // Both other names come from the list name, with .txt and .rdb in place of .dic.
  EXPECT_EQ(home_ / "nb.txt", ui()->KorrigertFilNavn->text().toStdString());
  EXPECT_EQ(home_ / "nb.rdb", ui()->RecordFilNavn->text().toStdString());
  EXPECT_EQ("nb.dic", Text(ui()->fillabel1));
  EXPECT_EQ("nb.txt", Text(ui()->fillabel2));
  EXPECT_EQ("nb.rdb", Text(ui()->fillabel3));
  EXPECT_EQ("2 KB", Text(ui()->SizeLabel));
  EXPECT_EQ("0 KB", Text(ui()->SizeLabel2));
  EXPECT_EQ("39", Text(ui()->LengdeLabel3));
  // The lookup saved the settings file.
  EXPECT_NE(std::string::npos, uitest::ReadFile(home_ / "SKELVARO.INI").find("tmp_folder="));
}

// No file is picked, yet the names are still derived from the typed list name. The hand-typed
// corrected name is replaced and the empty record name filled in.
TEST_F(VreltformTest, CancelledOpenStillDerivesTheNames) {
  SetNames("/ord/liste.dic", "/ord/typed-by-hand.txt", "");
  picked_ = std::nullopt;
  ui()->SpeedButton2->click();
  EXPECT_EQ("/ord/liste.dic", ui()->OrdlisteFilEdit->text().toStdString());
  EXPECT_EQ("/ord/liste.txt", ui()->KorrigertFilNavn->text().toStdString());
  EXPECT_EQ("/ord/liste.rdb", ui()->RecordFilNavn->text().toStdString());
  EXPECT_EQ("liste.dic", Text(ui()->fillabel1));
}

TEST_F(VreltformTest, OpenEndsInTheErrorBoxWhenTheSettingsCannotBeSaved) {
  // The settings are reopened on a path whose folder does not exist, so saving them must fail.
  ResetSettingsState();
  OpenSettings(home_ / "no-such-folder/SKELVARO.INI");
  ui()->SpeedButton2->click();
  // The failure comes before the chooser is asked.
  EXPECT_TRUE(chooser_folders_.empty());  // ended before the dialog
  ASSERT_EQ(1u, env_.error_boxes.size());
  EXPECT_EQ("Duduved: Cannot create file " + (home_ / "no-such-folder/SKELVARO.INI") + ".",
            env_.ErrorLines()[0]);
  // The labels keep their designed texts, so no refresh took place.
  EXPECT_EQ("fillabel1", Text(ui()->fillabel1));
}

TEST_F(VreltformTest, StartWithoutAWordListNameDoesNothing) {
  SetNames("", home_ / "out.txt", home_ / "out.rdb");
  // With no list name, START writes no file, refreshes nothing and shows no box.
  Click(ui()->SpeedButton1);
  EXPECT_FALSE(std::filesystem::exists(home_ / "out.txt"));
  EXPECT_EQ("fillabel1", Text(ui()->fillabel1));
  EXPECT_TRUE(env_.message_boxes.empty());
}

TEST_F(VreltformTest, StartConvertsAndShowsTheCounters) {
  const std::string long_word(50, 'q');
  // The list has six lines, one of them empty. "Bil" and "2tall" are dropped from the corrected
  // file, and the long word carries "/X".
  uitest::WriteFile(home_ / "ord.dic",
                    "bil/AB\r\nBil\r\n\r\n2tall\r\nhus\r\n" + long_word + "/X\r\n");
  SetNames(home_ / "ord.dic", home_ / "ord.txt", home_ / "ord.rdb");
  Click(ui()->SpeedButton1);
  EXPECT_TRUE(env_.error_boxes.empty());
  // The hourglass set for the run is removed once it has ended.
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  EXPECT_EQ("5", Text(ui()->LinjeLabel));    // non-empty lines
  EXPECT_EQ("3", Text(ui()->LinjeLabel2));   // bil, hus and the long word
  EXPECT_EQ("3", Text(ui()->LinjeLabel3));   // records
  EXPECT_EQ("52", Text(ui()->LengdeLabel));  // the long line with "/X"
  EXPECT_EQ("50", Text(ui()->LengdeLabel2));
  EXPECT_EQ("39", Text(ui()->LengdeLabel3));
  // Panel 2 shows the longest corrected word, the 50 'q's.
  EXPECT_EQ(long_word, Panel(2));
  EXPECT_EQ("ord.rdb", Text(ui()->fillabel3));
  // Three records of 44 bytes make 132 bytes, and 132 / 1024 rounds down to 0.
  EXPECT_EQ("0 KB", Text(ui()->SizeLabel3));  // 132 bytes
  // fillabel3 is resized to its new text "ord.rdb".
  EXPECT_EQ(ui()->fillabel3->sizeHint().width(), ui()->fillabel3->width());
}

TEST_F(VreltformTest, StartWithAMissingWordListShowsTheBoxAndStillRefreshes) {
  SetNames(home_ / "missing.dic", home_ / "m.txt", home_ / "m.rdb");
  ui()->LinjeLabel3->setText("7");
  // The box comes while the run is on, under the hourglass, on the window's thread.
  class CursorAtBox : public EnvWrapper {
   public:
    using EnvWrapper::EnvWrapper;
    // The wrapper notes the cursor and the thread at the moment the box is asked for, then passes
    // the box on, so env_ still records it.
    void MessageBox(const std::string& title, const std::string& text) override {
      if (const QCursor* cursor = QApplication::overrideCursor()) shape = cursor->shape();
      on_ui_thread = QThread::currentThread() == qApp->thread();
      EnvWrapper::MessageBox(title, text);
    }
    std::optional<Qt::CursorShape> shape;
    bool on_ui_thread = false;
  } cursor_at_box(&env_);
  {
    // The wrapping env is installed only for the click and is taken out again when the block ends.
    UiThreadEnv ui_thread(&cursor_at_box);
    const testing::ScopedEnv installed(&ui_thread);
    Click(ui()->SpeedButton1);
  }
  ASSERT_EQ(1u, env_.message_boxes.size());
  EXPECT_EQ("FEIL", env_.message_boxes[0].title);
  EXPECT_TRUE(env_.error_boxes.empty());
  EXPECT_EQ(Qt::WaitCursor, cursor_at_box.shape);
  EXPECT_TRUE(cursor_at_box.on_ui_thread);
  EXPECT_EQ("7", Text(ui()->LinjeLabel3));  // the run did not begin, no record file
  EXPECT_EQ("missing.dic", Text(ui()->fillabel1));
  EXPECT_EQ("Avbrutt.", Panel(0));
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  // START is enabled again after the refused run.
  EXPECT_TRUE(ui()->SpeedButton1->isEnabled());
}

TEST_F(VreltformTest, FileErrorDuringStartShowsTheErrorBoxAndRestoresTheCursor) {
  uitest::WriteFile(home_ / "ord.dic", "bil\r\n");
  // The record file's folder does not exist, so the run fails when it writes there.
  SetNames(home_ / "ord.dic", home_ / "ord.txt", home_ / "no-such-folder/ord.rdb");
  Click(ui()->SpeedButton1);
  ASSERT_EQ(1u, env_.error_boxes.size());
  EXPECT_EQ("Duduved", env_.error_boxes[0].title);
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  EXPECT_EQ("fillabel1", Text(ui()->fillabel1));  // no refresh after the error
  EXPECT_EQ("Avbrutt.", Panel(0));
  EXPECT_TRUE(ui()->SpeedButton1->isEnabled());
}

// Picking a list named .txt makes the corrected file's name the list's own: START and Sorter
// refuse to run in the error box and leave every file as it was.
TEST_F(VreltformTest, StartAndSorterRefuseToWriteOverTheWordList) {
  // Opening "liste.txt" gives the corrected file the list's own name.
  const std::string list = home_ / "liste.txt";
  uitest::WriteFile(list, "Hus\r\nbil\r\n");
  picked_ = list;
  ui()->SpeedButton2->click();
  // ASSERT stops the test if the names did not come out equal, because the cases below depend on
  // it.
  ASSERT_EQ(list, ui()->KorrigertFilNavn->text().toStdString());
  const struct {
    QToolButton* button;
    std::string pair;
    QStringList panel_texts;  // the first panel, from the click on
  } cases[] = {{ui()->SpeedButton1, "Ordlisten og korrigert fil", {"Konverterer ...", "Avbrutt."}},
               {ui()->SpeedButton3, "Ordlisten og den sorterte filen", {"Avbrutt."}}};
  for (const auto& c : cases) {
    env_.error_boxes.clear();
    const QStringList texts = PanelTextsDuring([&] { Click(c.button); });
    EXPECT_EQ((std::vector<std::string>{"Duduved: " + c.pair + " er samme fil: " + list + " og " +
                                        list + "."}),
              env_.ErrorLines());
    // The word list still holds its original bytes, and no record file was made.
    EXPECT_EQ("Hus\r\nbil\r\n", uitest::ReadFile(list));
    EXPECT_FALSE(std::filesystem::exists(home_ / "liste.rdb"));
    EXPECT_EQ(c.panel_texts, texts);  // refused before the first phase
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
  EXPECT_TRUE(env_.message_boxes.empty());
}

TEST_F(VreltformTest, SorterShowsItsPhasesAndRefreshesOnlyTheSizes) {
  // 200 words of 4 bytes, last first: 1200 bytes sorted.
  std::string list;
  std::string sorted;
  for (int i = 0; i < 200; ++i) {
    // i from 0 to 199 gives w399 down to w200 in the list and w200 up to w399 in the sorted text.
    // Each line is 4 bytes plus CRLF, 6 in all, and 200 of them make 1200 bytes.
    list += "w" + std::to_string(399 - i) + "\r\n";
    sorted += "w" + std::to_string(200 + i) + "\r\n";
  }
  uitest::WriteFile(home_ / "ord.dic", list);
  SetNames(home_ / "ord.dic", home_ / "ord.txt", home_ / "ord.rdb");
  // These values can only come from ConversionStats: the sorted file has 200 lines. Seeing 11 and
  // 22 afterwards shows that Sorter's refresh takes the counters from there.
  ConversionStats.NonEmptyLines = 11;
  ConversionStats.LongestWord = 22;

  // Every phase but "Ferdig." is painted at once, the moment it is reached.
  form_.show();
  QApplication::processEvents();
  struct PaintRecorder : QObject {
    QStringList painted;
    // The filter notes the label's text at each paint and returns false, so the paint still
    // happens.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted << static_cast<QLabel*>(watched)->text();
      return false;
    }
  } recorder;
  // The filter is installed on panel 0 only and taken off again after the run.
  form_.StatusBar()->Panel(0)->installEventFilter(&recorder);
  const QStringList texts = PanelTextsDuring([&] {
    form_.SpeedButton3Click();
    form_.WaitForRun();
  });
  form_.StatusBar()->Panel(0)->removeEventFilter(&recorder);
  form_.hide();

  const QStringList phases = {"Leser inn fil ...", "Sorterer ...", "Skriver til fil ..."};
  QStringList painted_phases;
  for (const QString& text : recorder.painted) {
    if (phases.contains(text)) painted_phases << text;
  }
  // The painted phases come in order, so each phase was drawn when it was reached, not only set
  // and then overwritten before a paint.
  EXPECT_EQ(phases, painted_phases);
  // A share of the list follows its own phase; the last text is the end.
  EXPECT_EQ("Leser inn fil ...", texts.value(0));
  EXPECT_EQ("Ferdig.", texts.value(texts.size() - 1));
  QString phase;
  for (const QString& text : texts) {
    if (phases.contains(text)) {
      phase = text;
    } else if (text != "Ferdig.") {
      // Every text that is not a phase and not "Ferdig." is a share, "<current phase> N %", so a
      // share always follows the phase it belongs to.
      EXPECT_TRUE(text.startsWith(phase + " ") && text.endsWith(" %")) << text.toStdString();
    }
  }
  EXPECT_EQ("Ferdig.", Panel(0));
  EXPECT_EQ("11", Text(ui()->LinjeLabel));
  EXPECT_EQ("22", Text(ui()->LengdeLabel2));
  // 1200 bytes / 1024 gives 1 KB.
  EXPECT_EQ("1 KB", Text(ui()->SizeLabel2));
  EXPECT_EQ(sorted, uitest::ReadFile(home_ / "ord.txt"));
}

TEST_F(VreltformTest, SorterWithAnEmptyNameDoesNothing) {
  uitest::WriteFile(home_ / "ord.dic", "b\r\na\r\n");
  // Each pair leaves one of the two names empty, and in both cases Sorter sets no panel text,
  // refreshes nothing and writes no file.
  for (const auto& [list, corrected] :
       {std::pair<std::string, std::string>{"", home_ / "ord.txt"}, {home_ / "ord.dic", ""}}) {
    SetNames(list, corrected, "");
    Click(ui()->SpeedButton3);
    EXPECT_EQ("", Panel(0));
    EXPECT_EQ("fillabel1", Text(ui()->fillabel1));
    EXPECT_TRUE(env_.error_boxes.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "ord.txt"));
}

TEST_F(VreltformTest, RefreshShowsSizesInWholeKilobytes) {
  const struct {
    const char* name;
    int64_t size;  // -1: no such file
    const char* shown;
  } cases[] = {{"missing", -1, "0 KB"},
               {"empty", 0, "0 KB"},
               {"short", 1023, "0 KB"},
               {"one", 1024, "1 KB"},
               {"more", 5 * 1024 + 1023, "5 KB"}};
  for (const auto& c : cases) {
    const std::string path = home_ / c.name;
    // The "missing" case writes no file, and a missing file is shown as 0 KB.
    if (c.size >= 0) uitest::WriteFile(path, std::string(static_cast<size_t>(c.size), 'x'));
    SetNames(path, path, path);
    ui()->OppdaterKnapp->click();
    EXPECT_EQ(c.shown, Text(ui()->SizeLabel)) << c.name;
    EXPECT_EQ(c.shown, Text(ui()->SizeLabel2)) << c.name;
    // fillabel1 shows only the file name, without its folder.
    EXPECT_EQ(c.name, Text(ui()->fillabel1));
  }
}

TEST_F(VreltformTest, RefreshCountsWholeRecordsAndLeavesTheCountWithoutAFile) {
  ui()->LinjeLabel3->setText("17");
  // With no record file, the count of 17 is left as it was.
  SetNames("", "", home_ / "none.rdb");
  ui()->OppdaterKnapp->click();
  EXPECT_EQ("17", Text(ui()->LinjeLabel3));

  // A folder is no record file either.
  SetNames("", "", home_.Home());
  ui()->OppdaterKnapp->click();
  EXPECT_EQ("17", Text(ui()->LinjeLabel3));

  // Read-only: counted without asking for write access.
  const std::string records = home_ / "ord.rdb";
  // 98 bytes, 2·44+10, hold two whole records of 44 bytes. The 10 bytes left over are not counted.
  uitest::WriteFile(records, std::string(2 * 44 + 10, '\0'));
  ::chmod(records.c_str(), 0444);
  SetNames("", "", records);
  ui()->OppdaterKnapp->click();
  EXPECT_TRUE(env_.error_boxes.empty());
  EXPECT_EQ("2", Text(ui()->LinjeLabel3));
  EXPECT_EQ("ord.rdb", Text(ui()->fillabel3));
  // An empty list name leaves fillabel1 empty.
  EXPECT_EQ("", Text(ui()->fillabel1));
}

// A word list of `count` distinct words of 10 bytes with flags, and its corrected file.
struct BigList {
  explicit BigList(int count) {
    for (int i = 0; i < count; ++i) {
      // Each word is "ord" and seven digits, 10 bytes. A list line adds "/AB\r\n" for 15 bytes, a
      // corrected line adds CRLF for 12.
      const std::string word = "ord" + std::to_string(1000000 + i);
      list += word + "/AB\r\n";
      corrected += word + "\r\n";
    }
  }
  std::string list;
  std::string corrected;
};

TEST_F(VreltformTest, StartRunsOnAWorkerWhileTheWindowStaysLive) {
  // Enough lines for the engine to tell its progress three times on the way.
  constexpr int kWords = 200000;
  const BigList big(kWords);
  uitest::WriteFile(home_ / "ord.dic", big.list);
  SetNames(home_ / "ord.dic", home_ / "ord.txt", home_ / "ord.rdb");
  // The gate wraps the env that is installed, so every file write of the run waits until the timer
  // has looked at the window.
  WriteGate gate(&ui_thread_env_);
  const testing::ScopedEnv gated(&gate);
  form_.show();

  // What a timer sees while the run is held at its writes.
  struct {
    int ticks = 0;
    bool controls_enabled = true;
    bool names_read_only = false;
    std::optional<Qt::CursorShape> cursor;
  } seen;
  QTimer timer;
  // A timer every 1 ms: the first tick during the run records the window's state. Every tick opens
  // the gate, and opening it again does nothing.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Ticks before the run starts or after it ends are ignored.
    if (!form_.RunInProgress()) return;
    if (++seen.ticks == 1) {
      seen.controls_enabled = ui()->SpeedButton1->isEnabled() || ui()->SpeedButton2->isEnabled() ||
                              ui()->OppdaterKnapp->isEnabled() || ui()->SpeedButton3->isEnabled() ||
                              form_.TransferMenu()->isEnabled();
      seen.names_read_only = ui()->OrdlisteFilEdit->isReadOnly() &&
                             ui()->KorrigertFilNavn->isReadOnly() &&
                             ui()->RecordFilNavn->isReadOnly();
      if (const QCursor* cursor = QApplication::overrideCursor()) seen.cursor = cursor->shape();
    }
    gate.Open();
  });
  timer.start(1);
  // Click waits for the end of the run, so the timer's ticks happen inside that wait.
  const QStringList texts = PanelTextsDuring([&] { Click(ui()->SpeedButton1); });
  timer.stop();
  form_.hide();

  EXPECT_GE(seen.ticks, 1);
  EXPECT_FALSE(seen.controls_enabled);
  EXPECT_TRUE(seen.names_read_only);
  EXPECT_EQ(Qt::WaitCursor, seen.cursor);
  // The phase, then the share of the list read as it grows, then the end.
  ASSERT_GE(texts.size(), 3);
  EXPECT_EQ("Konverterer ...", texts.first());
  EXPECT_EQ("Konverterer ... 100 %", texts[texts.size() - 2]);
  EXPECT_EQ("Ferdig.", texts.last());
  int last_share = -1;
  // Each text between the first and the last must be "Konverterer ... N %", with N never going
  // down.
  for (qsizetype i = 1; i + 1 < texts.size(); ++i) {
    const QString share = texts[i].section(' ', 2, 2);
    ASSERT_EQ("Konverterer ... " + share + " %", texts[i]);
    EXPECT_GE(share.toInt(), last_share);
    last_share = share.toInt();
  }
  // The first share is below 100, so at least one share was reported part-way through.
  EXPECT_LT(texts[1].section(' ', 2, 2).toInt(), 100);  // a share on the way

  // The same results and refresh as a run that blocks the window.
  const std::string words = std::to_string(kWords);
  EXPECT_EQ(words, Text(ui()->LinjeLabel));
  EXPECT_EQ(words, Text(ui()->LinjeLabel2));
  EXPECT_EQ(words, Text(ui()->LinjeLabel3));
  // The longest line is 13 bytes, the 10-byte word plus "/AB", and the longest word is 10.
  EXPECT_EQ("13", Text(ui()->LengdeLabel));
  EXPECT_EQ("10", Text(ui()->LengdeLabel2));
  EXPECT_EQ("ord1000000", Panel(2));
  // 200000 lines of 15 bytes are 3000000 bytes, which gives 2929 KB. 200000 corrected lines of 12
  // bytes give 2343 KB.
  EXPECT_EQ(std::to_string(big.list.size() / 1024) + " KB", Text(ui()->SizeLabel));
  EXPECT_EQ(std::to_string(big.corrected.size() / 1024) + " KB", Text(ui()->SizeLabel2));
  // 200000 records of 44 bytes are 8800000 bytes, which gives 8593 KB.
  EXPECT_EQ(std::to_string(kWords * 44 / 1024) + " KB", Text(ui()->SizeLabel3));
  EXPECT_EQ(big.corrected, uitest::ReadFile(home_ / "ord.txt"));
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  EXPECT_TRUE(ui()->SpeedButton1->isEnabled());
  EXPECT_TRUE(form_.TransferMenu()->isEnabled());
  EXPECT_FALSE(ui()->OrdlisteFilEdit->isReadOnly());
  EXPECT_TRUE(env_.message_boxes.empty());
  EXPECT_TRUE(env_.error_boxes.empty());
}

TEST_F(VreltformTest, ClosingDuringARunClosesWhenTheRunHasEnded) {
  const BigList big(1000);
  uitest::WriteFile(home_ / "ord.dic", big.list);
  SetNames(home_ / "ord.dic", home_ / "ord.txt", home_ / "ord.rdb");
  form_.show();
  ui()->SpeedButton1->click();
  // Without WaitForRun, the run is still going right after the click.
  ASSERT_TRUE(form_.RunInProgress());
  // close() is refused while the run goes on and the window stays shown. Once WaitForRun returns,
  // the window has closed by itself.
  EXPECT_FALSE(form_.close());
  EXPECT_TRUE(form_.isVisible());
  form_.WaitForRun();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(big.corrected, uitest::ReadFile(home_ / "ord.txt"));
  // The run still finished all 1000 records after the close was asked for.
  EXPECT_EQ("1000", Text(ui()->LinjeLabel3));
  EXPECT_EQ("Ferdig.", Panel(0));
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

}  // namespace
}  // namespace duduved
