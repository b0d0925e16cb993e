// The main window: the three file names, the open, refresh, START and Sorter buttons, the table
// of file information and the status bar, with the transfer menu above them. Closing it ends the
// program. START, Sorter and the transfers run on a worker thread while the window stays live.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/background_run.h"

class QAction;
class QMenu;
class QMenuBar;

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

  enum class TransferKind { kSend, kFetch };
  // Asks for the local file of a transfer, starting in `folder`: an existing file to send, or
  // the name a fetched file is to have. nullopt when the user cancels.
  using TransferFileChooser = std::function<std::optional<std::string>(
      QWidget* parent, TransferKind kind, const std::string& folder)>;

  // The client area below the menu bar.
  static constexpr int kClientWidth = 527;
  static constexpr int kClientHeight = 437;

  explicit TVreltform(QWidget* parent = nullptr);
  // Waits for a run still going.
  ~TVreltform() override;

  // Replace the file dialogs (tests); each returns the chooser it replaces.
  FileChooser SetFileChooser(FileChooser chooser);
  TransferFileChooser SetTransferFileChooser(TransferFileChooser chooser);

  // The four click handlers. Errors pass to the caller; the buttons run them through RunHandler.
  // START and Sorter start their engine on the worker and return; the steps after the engine
  // run when it has ended, and an error that ends it goes to the error box then.
  void SpeedButton1Click();   // START
  void SpeedButton2Click();   // open
  void OppdaterKnappClick();  // refresh
  void SpeedButton3Click();   // Sorter

  // The menu "Overføring": send a file, fetch a file (each on the worker, through the transfer
  // window FTPform), and edit the FTP server settings.
  void SendFilClick();
  void HentFilClick();
  void ServeroppsettClick();

  // Whether a START, Sorter or transfer run is going.
  bool RunInProgress() const { return run_.Running(); }
  // Runs the event loop until the run in progress and its last steps are over.
  void WaitForRun() { run_.WaitForEnd(); }

  Ui::TVreltform* Form() const { return ui_.get(); }
  StatusPanels* StatusBar() const;
  QMenuBar* MainMenu() const { return main_menu_; }
  QMenu* TransferMenu() const { return transfer_menu_; }
  QAction* SendFilItem() const { return send_item_; }
  QAction* HentFilItem() const { return fetch_item_; }
  QAction* ServeroppsettItem() const { return settings_item_; }

 signals:
  // Emitted on the worker by the engines' callbacks; the window receives them queued.
  void LongestWordFound(const QString& word);
  void SortPhaseReached(const QString& text);
  void ProgressMade(qint64 done, qint64 total);

 protected:
  // A close during a run waits for its end.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Locks the controls and runs `work` on the worker. At its end, on this thread: `then` when no
  // error ended it (an error goes to the error box instead), then `last` in any case, and the
  // controls are free again.
  void StartRun(std::function<void()> work, std::function<void()> then, std::function<void()> last);
  void LockForRun(bool locked);
  // The first panel: a phase of the run, and the share of the input done.
  void ShowPhase(const QString& text);
  void ShowProgress(qint64 done, qint64 total);
  void OnSortPhase(const QString& text);
  void StartTransfer(TransferKind kind, const std::string& path);

  std::unique_ptr<Ui::TVreltform> ui_;
  FileChooser choose_file_;
  TransferFileChooser choose_transfer_file_;
  QMenuBar* main_menu_ = nullptr;
  QMenu* transfer_menu_ = nullptr;
  QAction* send_item_ = nullptr;
  QAction* fetch_item_ = nullptr;
  QAction* settings_item_ = nullptr;
  BackgroundRun run_;
  QString phase_;
  bool close_after_run_ = false;
};

// The open dialog: no file-type filter, no title of its own.
std::optional<std::string> ChooseFileWithDialog(QWidget* parent, const std::string& folder);
// The file dialog of a transfer: "Send fil" picks an existing file; "Hent fil" takes any name.
std::optional<std::string> ChooseTransferFileWithDialog(QWidget* parent,
                                                        TVreltform::TransferKind kind,
                                                        const std::string& folder);

}  // namespace duduved
