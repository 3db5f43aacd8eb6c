#pragma once

#include <QApplication>
#include <QWidget>

// The first window of type `W` on screen now, or none.
template <typename W>
W* topLevelOnScreen()
{
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<W*>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}
