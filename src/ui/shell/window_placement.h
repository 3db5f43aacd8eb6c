#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window may stand: inside the available room of a screen, the frame the desktop puts
// around it included, so that its title bar and every edge of it are within reach.
namespace WindowPlacement {

// `frame` (a window's inside) moved and, where it must, shrunk so that the window with `decoration`
// around it lies inside `available`. It never shrinks below `minimum`: a window larger than
// `available` even so keeps its top left corner, where its title bar is, inside it.
QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available, const QMargins& decoration);

// Moves and shrinks `window` as far as `fitted` says, in the available room of the screen at the
// centre of its frame, else of the primary screen. Before the desktop has framed the window, its
// frame counts as none: the window's owner keeps it on screen again once the desktop has.
void keepOnScreen(QWidget& window);

// Gives `window` the frame `frame` and keeps it on screen.
void place(QWidget& window, const QRect& frame);

// The available room of the screen at `point`, else of the primary screen; none without a screen.
QRect availableRoomAt(QPoint point);
// The available room of the screen at the centre of `window`'s frame, as availableRoomAt.
QRect availableRoom(const QWidget& window);
// What the desktop puts around `window`: none before it has framed it.
QMargins decoration(const QWidget& window);

} // namespace WindowPlacement
