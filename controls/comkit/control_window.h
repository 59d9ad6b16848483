// What the controls show: a white rectangle with an ellipse in it, drawn
// for a container (IViewObject::Draw) or in the control's own window when
// it is active in place.
#pragma once

#include <windows.h>

namespace comkit {

// Fills r with the white stock brush, then draws the ellipse bounded by r
// with the device context's current pen and brush.
void paintPlaceholder(HDC dc, const RECT& r);

// The control's child window in the container's window, at pos, visible.
HWND createControlWindow(HWND parent, const RECT& pos);

}  // namespace comkit
