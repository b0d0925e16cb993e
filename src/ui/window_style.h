// What the windows share in look: the designed 8-point sans-serif font (11 pixels high) and the
// title bar with a system menu and minimising only.
#pragma once

#include <QFont>
#include <Qt>

namespace duduved {

QFont DesignFont();

// A window whose title bar has the system menu, minimise and close, but no maximise.
inline constexpr Qt::WindowFlags kMinimizeOnlyWindow =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

}  // namespace duduved
