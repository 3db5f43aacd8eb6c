#include "window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Calls its function once, at the first event of the window it watches after which the desktop's
// frame around the window is known, and goes. The desktop frames a window as it maps it, and tells
// nothing then but that the window is exposed; a move or resize of ours may come first.
class FramingWatch : public QObject {
public:
    FramingWatch(QWidget& window, std::function<void()> framed)
        : QObject(&window)
        , m_window(window)
        , m_framed(std::move(framed))
    {
        window.installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == &m_window && type == QEvent::Show)
            watchHandle();
        const bool mayBeFramed
            = watched == &m_window ? type == QEvent::Move || type == QEvent::Resize : type == QEvent::Expose;
        if (!mayBeFramed || WindowPlacement::decoration(m_window).isNull())
            return false;
        m_window.removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
        deleteLater();
        m_framed();
        return false;
    }

private:
    // The window system's window exists once the window is about to be shown.
    void watchHandle()
    {
        auto* handle = m_window.windowHandle();
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        handle->installEventFilter(this);
    }

    QWidget& m_window;
    QPointer<QWindow> m_handle;
    std::function<void()> m_framed;
};

// `window` with the desktop's frame around it.
QRect frameOf(const QWidget& window) { return window.geometry().marginsAdded(WindowPlacement::decoration(window)); }

} // namespace

namespace WindowPlacement {

QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available, const QMargins& decoration)
{
    const QSize room = available.size().shrunkBy(decoration);
    const QSize size = frame.size().boundedTo(room).expandedTo(minimum);
    const QSize outside = size.grownBy(decoration);
    const auto inside = [](int start, int length, int roomStart, int roomLength) {
        return std::max(roomStart, std::min(start, roomStart + roomLength - length));
    };
    const int left = inside(frame.left() - decoration.left(), outside.width(), available.left(), available.width());
    const int top = inside(frame.top() - decoration.top(), outside.height(), available.top(), available.height());
    return {QPoint(left + decoration.left(), top + decoration.top()), size};
}

void keepOnScreen(QWidget& window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QMargins decoration = WindowPlacement::decoration(window);
    const QRect available = availableRoom(window);
    const QRect frame = window.geometry();
    if (!available.isValid())
        return;
    const QRect fit = fitted(frame, window.minimumSize(), available, decoration);
    if (fit != frame)
        window.setGeometry(fit);
}

void place(QWidget& window, const QRect& frame)
{
    window.setGeometry(frame);
    keepOnScreen(window);
}

void whenFramed(QWidget& window, std::function<void()> framed)
{
    if (decoration(window).isNull())
        new FramingWatch(window, std::move(framed));
    else
        framed();
}

QRect availableRoomAt(QPoint point)
{
    auto* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect availableRoom(const QWidget& window) { return availableRoomAt(frameOf(window).center()); }

QMargins decoration(const QWidget& window)
{
    // As the window system says now: the widget learns of it only at its next move or resize.
    const auto* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace WindowPlacement
