#include "application_modal.h"

#include <QApplication>
#include <QWidget>

QWidget* applicationModalWindow()
{
    for (auto* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowModality() == Qt::ApplicationModal)
            return window;
    }
    return nullptr;
}
