#include "ui/forms.h"

#include "ui/ftpunit.h"
#include "ui/input.h"
#include "ui/serveroppsett.h"
#include "ui/vrelt.h"

namespace duduved {

QPointer<TVreltform> Vreltform;
QPointer<TFTPform> FTPform;
QPointer<TInputForm> InputForm;
QPointer<TServerOppsettForm> ServerOppsettForm;

ApplicationForms::ApplicationForms()
    : vreltform_(std::make_unique<TVreltform>()), ftpform_(std::make_unique<TFTPform>()) {
  Vreltform = vreltform_.get();
  FTPform = ftpform_.get();
  // Children of the main window, which deletes them.
  InputForm = new TInputForm(vreltform_.get());
  ServerOppsettForm = new TServerOppsettForm(vreltform_.get());
}

// The server settings dialog is reached through ServerOppsettForm, which is null once it is gone.
// A run of the main window may use the transfer window: it ends before either window goes.
ApplicationForms::~ApplicationForms() { vreltform_->WaitForRun(); }

}  // namespace duduved
