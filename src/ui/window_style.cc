#include "ui/window_style.h"

#include <QStringList>

namespace duduved {

QFont DesignFont() {
  QFont font;
  // The designed face first; fontconfig falls back to the shipped DejaVu Sans.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

}  // namespace duduved
