/*
 * Loads a resource picture as an icon, masking out the colour of its bottom-left pixel.
 */
#include "ui/pictures.h"

#include <QBitmap>
#include <QPixmap>

namespace duduved {

QIcon ButtonPicture(const QString& resource_path) {
  QPixmap pixmap(resource_path);
  // A resource that cannot be loaded gives an empty icon.
  if (pixmap.isNull()) return QIcon();
  const QImage image = pixmap.toImage();
  const QColor transparent = image.pixelColor(0, image.height() - 1);
  pixmap.setMask(pixmap.createMaskFromColor(transparent, Qt::MaskInColor));
  return QIcon(pixmap);
}

}  // namespace duduved
