// The program's four windows, created in this order: the main window (the application's main
// window), then the transfer window, the input dialog and the server settings dialog, all three
// hidden. The two dialogs belong to the main window, are centred on it and go with it.
#pragma once

#include <QPointer>
#include <memory>

namespace duduved {

class TVreltform;
class TFTPform;
class TInputForm;
class TServerOppsettForm;

// Each is null before the windows are created and after they are gone.
extern QPointer<TVreltform> Vreltform;
extern QPointer<TFTPform> FTPform;
extern QPointer<TInputForm> InputForm;
extern QPointer<TServerOppsettForm> ServerOppsettForm;

class ApplicationForms {
 public:
  ApplicationForms();  // needs the QApplication
  ~ApplicationForms();
  ApplicationForms(const ApplicationForms&) = delete;
  ApplicationForms& operator=(const ApplicationForms&) = delete;

 private:
  // The two windows without a parent; the main window owns the dialogs as its children.
  std::unique_ptr<TVreltform> vreltform_;
  std::unique_ptr<TFTPform> ftpform_;
};

}  // namespace duduved
