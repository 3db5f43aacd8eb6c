#include "platform/line_breaks.h"
#include "support/qt_printers.h"
#include "support/table_row.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(LineBreaks, EveryBreakALabelStartsANewLineAtEndsALine)
{
    const auto a = QStringLiteral("a");
    const auto b = QStringLiteral("b");
    const QString none;
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {none}},
        {QStringLiteral("a b"), {QStringLiteral("a b")}},
        {QStringLiteral("a\nb"), {a, b}},
        // A carriage return and a line feed: one break.
        {QStringLiteral("a\r\nb"), {a, b}},
        {QStringLiteral("a\rb"), {a, b}},
        {QStringLiteral("a\u2028b"), {a, b}},
        {QStringLiteral("a\u2029b"), {a, b}},
        // A line feed and a carriage return after it: two.
        {QStringLiteral("a\n\rb"), {a, none, b}},
        {QStringLiteral("a\r\r\nb"), {a, none, b}},
        {QStringLiteral("\ra\n"), {none, a, none}},
        // Vertical tab, form feed and next line: a label draws them on the same line.
        {QStringLiteral("a\vb\fc\u0085d"), {QStringLiteral("a\vb\fc\u0085d")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        QStringList lines;
        for (const auto line : LineBreaks::lines(c.text))
            lines.append(line.toString());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(LineBreaks::firstLine(c.text).toString(), c.lines.first());
    }
}
