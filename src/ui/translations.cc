/*
 * Holds two translators for Qt's own texts and installs them in the application for the lifetime
 * of the object.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace duduved {

NorwegianTranslations::NorwegianTranslations() {
  // The translator installed last is asked first.
  nynorsk_loaded_ = nynorsk_.load(QString::fromLatin1(kNynorskTranslation),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Nynorsk comes from Qt's translations folder and is installed first, so it is searched after
  // Bokmål.
  if (nynorsk_loaded_) QCoreApplication::installTranslator(&nynorsk_);
  bokmal_loaded_ = bokmal_.load(QString::fromLatin1(kBokmalTranslation));
  // Bokmål comes from the compiled-in resource. Installed last, it is asked first.
  if (bokmal_loaded_) QCoreApplication::installTranslator(&bokmal_);
}

// Only translators that were installed are removed, in reverse order.
NorwegianTranslations::~NorwegianTranslations() {
  if (bokmal_loaded_) QCoreApplication::removeTranslator(&bokmal_);
  if (nynorsk_loaded_) QCoreApplication::removeTranslator(&nynorsk_);
}

}  // namespace duduved
