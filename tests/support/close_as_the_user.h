#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// The window manager's close button (or Alt+F4): a spontaneous close request. Tells whether the
// window let itself be closed.
inline bool requestCloseAsTheUserDoes(QWidget& window)
{
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    // As QTest delivers its key events: sendEvent would mark the request as the program's own.
    QApplication::instance()->notify(&window, &request);
    return request.isAccepted();
}
