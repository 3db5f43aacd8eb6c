#pragma once

#include "platform/line_breaks.h"

#include <QString>
#include <QStringView>

// What a program said last, from its output: its last line that holds more than blanks, trimmed.
// A program that fails says why at the end (a script stops at the step that failed), after
// whatever the steps before it printed. Empty where it said nothing.
inline QString lastLineSaid(QStringView output)
{
    const auto lines = LineBreaks::lines(output);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (const auto said = line->trimmed(); !said.isEmpty())
            return said.toString();
    return {};
}
