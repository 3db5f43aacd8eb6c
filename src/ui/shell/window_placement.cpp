/*
 * Computes window geometry that keeps a window, together with the desktop's frame around it,
 * inside a screen's available area. fitted does the arithmetic on plain rectangles. keepOnScreen
 * and place gather the window's frame margins and the room of the screen under it, then apply the
 * result.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available, const QMargins& decoration)
{
    const QSize room = available.size().shrunkBy(decoration);
    const QSize size = frame.size().boundedTo(room).expandedTo(minimum);
    const QSize outside = size.grownBy(decoration);
    const auto inside = [](int start, int length, int roomStart, int roomLength) {
        // Pulls the start back so that the span ends inside the room, then forward to the room's
        // start; for a span longer than the room the second step wins. Example: room 0,0
        // 1920x1080, margins 1,30,1,1, frame at 1800,100 sized 400x300 gives an outside of 402x331
        // and left = min(1799, 1518) = 1518, so the window's inside lands at 1519,100.
        return std::max(roomStart, std::min(start, roomStart + roomLength - length));
    };
    const int left = inside(frame.left() - decoration.left(), outside.width(), available.left(), available.width());
    const int top = inside(frame.top() - decoration.top(), outside.height(), available.top(), available.height());
    return {QPoint(left + decoration.left(), top + decoration.top()), size};
}

void keepOnScreen(QWidget& window)
{
    const QMargins decoration = WindowPlacement::decoration(window);
    const QRect available = availableRoom(window);
    const QRect frame = window.geometry();
    // Without any screen the rectangle is invalid, and the window stays where it is.
    if (!available.isValid())
        return;
    const QRect fit = fitted(frame, window.minimumSize(), available, decoration);
    // Set only on a real change, so a window already in place gets no geometry change.
    if (fit != frame)
        window.setGeometry(fit);
}

QRect availableRoomAt(QPoint point)
{
    auto* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // screenAt returns null for a point outside every screen, hence the fallback to the primary
    // screen.
    return screen ? screen->availableGeometry() : QRect();
}

QRect availableRoom(const QWidget& window) { return availableRoomAt(window.frameGeometry().center()); }

QMargins decoration(const QWidget& window)
{
    const QRect inside = window.geometry();
    const QRect outside = window.frameGeometry();
    return {inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
            outside.bottom() - inside.bottom()};
}

void place(QWidget& window, const QRect& frame)
{
    window.setGeometry(frame);
    keepOnScreen(window);
}

} // namespace WindowPlacement
