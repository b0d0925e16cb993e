// What the windows share in look: the designed 8-point sans-serif font (11 pixels high).
#pragma once

#include <QFont>

namespace duduved {

QFont DesignFont();

}  // namespace duduved
