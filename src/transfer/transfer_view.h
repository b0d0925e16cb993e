// The transfer window as the transfer operations and the FTP client's events see it. The desktop
// program's window implements it with Qt; duduved-cli and the tests bring their own. A
// TransferSession hands the client's events to the handlers below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/work_mode.h"

namespace duduved {

// Panel 1 texts of the transfer window's status bar.
inline constexpr char kPanelReady[] = "Klar";
inline constexpr char kPanelConnected[] = "Tilkoblet";
inline constexpr char kPanelDisconnected[] = "Frakoblet";
inline constexpr char kPanelDownloading[] = "Laster ned data";
inline constexpr char kPanelUploading[] = "Laster opp data";

class TransferView {
 public:
  static constexpr int kCountPanel = 0;   // bytes moved so far
  static constexpr int kStatusPanel = 1;  // connection state and direction

  virtual ~TransferView() = default;

  // Shows the window (not modal); going from hidden to shown runs its FormShow.
  virtual void ShowView() = 0;
  virtual void HideView() = 0;
  // The window caption, which FormShow takes from the host of FtpSettings; a view without one
  // ignores it.
  virtual void SetCaption(const std::string& /*text*/) {}
  // The file label (`ftpfil`), repainted at once.
  virtual void SetFileLabel(const std::string& text) = 0;
  // The progress range runs from 0; a maximum below 0 or beyond 32 bits is refused (false).
  virtual bool SetProgressMax(int64_t maximum) = 0;
  // A position outside the range is refused (false) and the bar keeps its position.
  virtual bool SetProgressPosition(int64_t position) = 0;
  virtual void RepaintProgress() = 0;
  virtual void SetPanelText(int panel, const std::string& text) = 0;
  virtual void RepaintStatusBar() = 0;
  // The whole window, at once.
  virtual void RepaintNow() = 0;

  // The FTP client's events; each ends by repainting the status bar at once.
  void IdFTP1Connected();
  void IdFTP1Disconnected();
  // Another direction than read or write leaves the panel as it is. The expected total is not
  // used: the operations set the progress maximum themselves.
  void IdFTP1WorkBegin(TWorkMode AWorkMode, int64_t AWorkCountMax);
  // The direction is not used.
  void IdFTP1Work(TWorkMode AWorkMode, int64_t AWorkCount);
};

}  // namespace duduved
