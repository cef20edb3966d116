#pragma once
// Windows open inside the screen. A window shown for the first time with no
// saved position is made no larger than the available area of its screen,
// its frame included, and moved into that area: at a high scale a window's
// opening size can exceed the whole screen, and a title bar or status bar
// out of reach cannot be dragged back.
#include <QMargins>
#include <QRect>

class QWidget;

// The frame rectangle Frame moved, and shrunk where it must be, so that it
// lies inside Area; the top left corner wins where the size cannot fit.
QRect FitFrameInto(const QRect &Frame, const QRect &Area);

// The window frame's margins: the real ones of a window on screen, else those
// of another visible window, else a title bar and thin borders.
QMargins WindowFrameMargins(const QWidget *Window);

// Fits Window's frame into the available area of the screen it stands on.
void FitOnScreen(QWidget *Window);

// Fits every window at its first showing, saved positions excepted; for the
// application's lifetime.
void InstallScreenFit();
