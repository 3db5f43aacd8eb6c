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

// Lowers `window`'s least size to `room` where it asks for more, and its largest size with it
// where the two were one (a window of a fixed size).
void shrinkLeastSizeTo(QWidget& window, const QSize& room)
{
    if (window.minimumHeight() > room.height()) {
        const bool fixed = window.maximumHeight() == window.minimumHeight();
        window.setMinimumHeight(room.height());
        if (fixed)
            window.setMaximumHeight(room.height());
    }
    if (window.minimumWidth() > room.width()) {
        const bool fixed = window.maximumWidth() == window.minimumWidth();
        window.setMinimumWidth(room.width());
        if (fixed)
            window.setMaximumWidth(room.width());
    }
}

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

QRect sheetFrame(const QSize& size, const QRect& over, const QRect& available, const QMargins& decoration)
{
    const QSize inside = size.boundedTo(available.size().shrunkBy(decoration));
    QRect outside(QPoint(), inside.grownBy(decoration));
    outside.moveCenter(over.center());
    const QRect centred = outside.marginsRemoved(decoration);
    return fitted(centred, inside, available, decoration);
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

void placeSheet(QWidget& sheet)
{
    const QWidget* owner = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible())
        owner = nullptr;
    // Without a window on screen to open over, it opens in the middle of the screen.
    const QRect available = owner ? availableRoomAt(frameOf(*owner).center()) : availableRoom(sheet);
    if (!available.isValid())
        return;
    const QRect over = owner ? frameOf(*owner) : available;
    // The desktop frames a sheet as it framed the window it belongs to: until it has framed the
    // sheet, the window's frame stands for the sheet's.
    QMargins around = decoration(sheet);
    if (around.isNull() && owner)
        around = decoration(*owner);
    // A sheet that gave itself no size gets the one the toolkit would give it as it shows it.
    if (!sheet.testAttribute(Qt::WA_Resized))
        sheet.adjustSize();
    shrinkLeastSizeTo(sheet, available.size().shrunkBy(around));
    sheet.setGeometry(sheetFrame(sheet.size(), over, available, around));
    // The desktop's own frame around the sheet may be thicker than its window's (a maximized
    // window has no borders).
    whenFramed(sheet, [&sheet] {
        shrinkLeastSizeTo(sheet, availableRoom(sheet).size().shrunkBy(decoration(sheet)));
        keepOnScreen(sheet);
    });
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
