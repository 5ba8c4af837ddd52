#pragma once
// The window's pictures, drawn in code so that the program carries no image files:
// the 16 x 16 icon, the 140 x 46 logo of the footer and the 313 x 18 progress picture.
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace WindowParts {

// The icon drawn at `size` x `size` pixels (the desktop's icon theme takes it at several sizes).
QImage MakeIconImage(int size);
QPixmap MakeIconPicture();
QPixmap MakeLogoPicture();
QPixmap MakeProgressPicture();
QIcon MakeWindowIcon();

}  // namespace WindowParts
