// The small button pictures, shipped as resources so that no icon theme is needed.
#pragma once

#include <QIcon>
#include <QString>

namespace duduved {

// The picture at a resource path (":/pictures/open.png"), with the colour of its bottom-left
// pixel made transparent.
QIcon ButtonPicture(const QString& resource_path);

}  // namespace duduved
