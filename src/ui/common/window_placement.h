#pragma once

#include <QMargins>
#include <QRect>

#include <functional>

class QWidget;

// Where a window of ours may stand: inside the available room of a screen, the frame the desktop
// puts around it included, so that its title bar and every edge of it are within reach. That holds
// where the program places a window: as it opens (a sheet over its window, a restored frame), once
// the desktop has framed it, and as its content asks for more room. A frame that the window manager
// or the user gives it afterwards (a move, a maximize and its restore) is theirs and stays as they
// made it.
namespace WindowPlacement {

// `frame` (a window's inside) moved and, where it must, shrunk so that the window with `decoration`
// around it lies inside `available`. It never shrinks below `minimum`: a window larger than
// `available` even so keeps its top left corner, where its title bar is, inside it.
QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available, const QMargins& decoration);

// The inside of a sheet of `size` with `decoration` around it, centred over `over` (the frame of the
// window it belongs to) and fitted into `available`: where the sheet is taller or wider than the
// room, it is as tall or as wide as the room.
QRect sheetFrame(const QSize& size, const QRect& over, const QRect& available, const QMargins& decoration);

// Moves and shrinks `window` as far as `fitted` says, in the available room of the screen at the
// centre of its frame, else of the primary screen. A window maximized, full screen or minimized is
// left as the window manager keeps it. Before the desktop has framed the window, its frame counts
// as none: see `whenFramed`.
void keepOnScreen(QWidget& window);

// Gives `window` the frame `frame` and keeps it on screen.
void place(QWidget& window, const QRect& frame);

// Places `sheet` as it opens, centred over the window it belongs to (its parent's window) and inside
// the available room of that window's screen, and keeps it there once the desktop has framed it.
// Where it is taller or wider than that room, its least and largest size shrink to the room, and its
// content makes do with that.
void placeSheet(QWidget& sheet);

// Calls `framed` once the desktop has put its frame around `window`, which it does some time after
// the window is shown: at once where it has, else as soon as the window is exposed, moved or resized
// with its frame known. Later changes of the frame (a maximize drops its borders, a restore gives
// them back) call nothing.
void whenFramed(QWidget& window, std::function<void()> framed);

// The available room of the screen at `point`, else of the primary screen; none without a screen.
QRect availableRoomAt(QPoint point);
// The available room of the screen at the centre of `window`'s frame, as availableRoomAt.
QRect availableRoom(const QWidget& window);
// What the desktop puts around `window`: none before it has framed it.
QMargins decoration(const QWidget& window);

} // namespace WindowPlacement
