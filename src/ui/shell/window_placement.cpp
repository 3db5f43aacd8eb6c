#include "window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QString onceFramedName = QStringLiteral("keepOnScreenOnceFramed");

// Keeps the window on screen once more at its first move or resize after the desktop has put its
// frame around it, which the desktop does some time after the window is shown.
class KeepOnScreenOnceFramed : public QObject {
public:
    explicit KeepOnScreenOnceFramed(QWidget& window)
        : QObject(&window)
    {
        setObjectName(onceFramedName);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize)
            return false;
        auto& window = *static_cast<QWidget*>(watched);
        if (WindowPlacement::decoration(window).isNull())
            return false;
        window.removeEventFilter(this);
        setObjectName({});
        deleteLater();
        WindowPlacement::keepOnScreen(window);
        return false;
    }
};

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
    const QMargins decoration = WindowPlacement::decoration(window);
    const QRect available = availableRoom(window);
    const QRect frame = window.geometry();
    if (available.isValid()) {
        const QRect fit = fitted(frame, window.minimumSize(), available, decoration);
        if (fit != frame)
            window.setGeometry(fit);
    }
    if (decoration.isNull() && !window.findChild<QObject*>(onceFramedName, Qt::FindDirectChildrenOnly))
        new KeepOnScreenOnceFramed(window);
}

QRect availableRoom(const QWidget& window)
{
    auto* screen = QGuiApplication::screenAt(window.frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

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
