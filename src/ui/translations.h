// The texts of Qt's own dialogs (the file dialog, the message box buttons) in Norwegian: the
// program's Bokmål translation, compiled in, with Qt's Nynorsk file from the system for what
// it lacks.
#pragma once

#include <QTranslator>

namespace duduved {

// The resource that holds the Bokmål texts, and Qt's Nynorsk file in its translations folder.
inline constexpr char kBokmalTranslation[] = ":/translations/qtbase_nb.qm";
inline constexpr char kNynorskTranslation[] = "qtbase_nn";

class NorwegianTranslations {
 public:
  // Installs both in the QApplication: Bokmål first in the search, Nynorsk behind it. A file
  // that cannot be loaded is left out (Qt then shows its English text).
  NorwegianTranslations();
  // Removes them again.
  ~NorwegianTranslations();
  NorwegianTranslations(const NorwegianTranslations&) = delete;
  NorwegianTranslations& operator=(const NorwegianTranslations&) = delete;

  bool BokmalLoaded() const { return bokmal_loaded_; }
  bool NynorskLoaded() const { return nynorsk_loaded_; }

 private:
  QTranslator bokmal_;
  QTranslator nynorsk_;
  bool bokmal_loaded_ = false;
  bool nynorsk_loaded_ = false;
};

}  // namespace duduved
