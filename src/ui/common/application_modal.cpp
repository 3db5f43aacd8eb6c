#include "application_modal.h"

#include "bring_to_front.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

QWidget* applicationModalWindow()
{
    // The toolkit stacks its modal windows; the top one takes input while those below it wait.
    const auto* top = QGuiApplication::modalWindow();
    QWidget* anyShown = nullptr;
    for (auto* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowModality() != Qt::ApplicationModal)
            continue;
        if (window->windowHandle() == top)
            return window;
        anyShown = window;
    }
    return anyShown;
}

ApplicationModalAlert::ApplicationModalAlert() { setWindowModality(Qt::ApplicationModal); }

ApplicationModalAlert::ApplicationModalAlert(Icon icon, const QString& title, const QString& text)
    : QMessageBox(icon, title, text)
{
    setWindowModality(Qt::ApplicationModal);
}

void ApplicationModalAlert::showModal() { bringToFront(this); }

void ApplicationModalAlert::changeEvent(QEvent* event)
{
    QMessageBox::changeEvent(event);
    // Brought back once the window manager has done with minimizing it.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(
            this, [this] { bringToFront(this); }, Qt::QueuedConnection);
}
