#pragma once

#include <QList>
#include <QStringView>

// Where a plain text starts a new line, as the toolkit's labels and text layouts break it: at a
// line feed, a carriage return (one break with a line feed right after it), the line separator
// U+2028 and the paragraph separator U+2029. A text from outside may hold any of them, so a bound
// on its lines counts them all.
namespace LineBreaks {

// Whether a break starts at `c`.
inline bool startsBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// How many characters the break starting at `at` takes: 2 for a carriage return before a line
// feed, 1 for another break, 0 where none starts (or `at` is outside the text).
inline qsizetype lengthAt(QStringView text, qsizetype at)
{
    if (at < 0 || at >= text.size() || !startsBreak(text[at]))
        return 0;
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

// The lines of `text`, without their breaks: one more than it has breaks.
inline QList<QStringView> lines(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        if (const auto length = lengthAt(text, at)) {
            result.append(text.mid(start, at - start));
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    result.append(text.mid(start));
    return result;
}

// The text up to its first break.
inline QStringView firstLine(QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (startsBreak(text[at]))
            return text.left(at);
    }
    return text;
}

} // namespace LineBreaks
