#pragma once
// The program's pictures, drawn at run time so the sources hold no bitmaps.

#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace kv::ui {

// The 141 x 61 logo of Picture1 and imgLogo.
QPixmap Logo();
// Shows the logo on label. Its lettering takes faces no other control uses,
// which take a while to load, and a window may not show the label at first
// (the main window's narrow view does not): until the label is first
// painted it holds a plain picture of the logo's size, and the logo is
// drawn then.
void ShowLogo(QLabel* label);
// The 16 x 16 icon shared by the three windows.
QIcon WindowIcon();
// The 32 x 32 pointing hand over the "localise" labels.
QCursor LocaliseCursor();

}  // namespace kv::ui
