#pragma once

#include "support/qt_printers.h"

#include <QColor>
#include <QImage>

#include <ostream>

// How failing expectations show colours and pictures, which GoogleTest would show as their bytes;
// apart from qt_printers.h because suites without widgets do not link the GUI module.

// Alpha first where the colour is not opaque ("#80ff0000").
inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
}

// Pictures that differ in size say so; equal sizes leave the difference to the screenshot the
// test saves.
inline void PrintTo(const QImage& image, std::ostream* out)
{
    *out << "picture of " << image.width() << " x " << image.height();
}
