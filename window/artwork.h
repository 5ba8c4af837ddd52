#pragma once
// The window's pictures, drawn in code so that the program carries no image files:
// the 16 x 16 icon, the 140 x 46 logo of the footer and the 313 x 18 progress picture.
// The logo and the progress picture are drawn for a device-pixel ratio: at 2 (a screen at
// 200 %) the picture has twice the pixels each way and shows at the same size, as sharp as
// the text beside it.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <array>

namespace WindowParts {

// The sizes at which the icon is drawn and installed in the icon theme.
inline constexpr std::array<int, 6> kIconSizes{16, 32, 48, 64, 128, 256};

// The icon drawn at `size` x `size` pixels.
QImage MakeIconImage(int size);
QPixmap MakeIconPicture();
QPixmap MakeLogoPicture(qreal devicePixelRatio = 1.0);
QPixmap MakeProgressPicture(qreal devicePixelRatio = 1.0);
// The icon theme's "zorlarip" where the theme has it; otherwise the drawn icon at every size
// of kIconSizes, so a task bar or a window switcher takes a picture made for its size.
QIcon MakeWindowIcon();

}  // namespace WindowParts
