#pragma once
// The program's pictures, drawn at run time so the sources hold no bitmaps.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace kv::ui {

// The 141 x 61 logo of Picture1 and imgLogo.
QPixmap Logo();
// The 16 x 16 icon shared by the three windows.
QIcon WindowIcon();
// The 32 x 32 pointing hand over the "localise" labels.
QCursor LocaliseCursor();

}  // namespace kv::ui
