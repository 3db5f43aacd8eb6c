/*
 * Unminimizes, shows, raises and activates the window, in that order.
 */
#include "bring_to_front.h"

#include <QWidget>

void bringToFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
