/*
 * Pins the pure rules behind the community screens with tables of cases, each run through one
 * static function and compared with the expected value. Announcement HTML becomes plain text
 * within a length bound and a nesting bound, with an ellipsis only where shown text was cut.
 * Several tests take QTextDocument's own plain text as the reference, so the bounds follow what
 * the document shows. Text is cut by user-perceived characters for dates and ticket previews, and
 * status words map case-sensitively to labels and colours. Byte counts, money, port order, status
 * tiles, grid columns, chart bars, traffic summaries and the withdrawal gate each get their
 * figures checked.
 */
#include "support/qt_printers.h"
#include "support/table_row.h"
#include "ui/common/number_formats.h"
#include "ui/community/bounded_html.h"
#include "ui/community/chart_bars.h"
#include "ui/community/community_text.h"
#include "ui/community/inbound_row.h"
#include "ui/community/server_card.h"
#include "ui/community/server_dashboard_view.h"
#include "ui/community/status_grid.h"
#include "ui/community/status_looks.h"
#include "ui/community/traffic_log_view.h"
#include "ui/community/withdraw_view.h"

#include "community_world.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

// Test data: "é" as a letter and a combining acute accent, and a family emoji made of four
// people joined by zero-width joiners: one character each, several UTF-16 units.
const QString combinedE = QStringLiteral("e\u0301");
const QString family = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");

// Levels "<div>1<div>2…" deep, each level's number its text.
QString nestedDivisions(int levels)
{
    // For example, three levels give "<div>1<div>2<div>3</div></div></div>": every start tag comes
    // before any end tag, so nesting reaches the full depth.
    QString html;
    for (int level = 1; level <= levels; ++level)
        html += QStringLiteral("<div>") + QString::number(level);
    return html + QStringLiteral("</div>").repeated(levels);
}

QStringList numbersUpTo(int last)
{
    // numbersUpTo(3) gives "1", "2", "3"; joined with line feeds it is the text nestedDivisions(3)
    // should turn into.
    QStringList numbers;
    for (int n = 1; n <= last; ++n)
        numbers.append(QString::number(n));
    return numbers;
}

// What the conversion costs the thread that runs it, waiting for nothing else.
std::chrono::nanoseconds threadTime()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread, so time spent in
    // other threads or waiting off the processor does not count against the conversion.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds made one duration, so two readings subtract to the time between
    // them.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

TEST(CommunityText, HtmlBecomesPlainTextAsHtmlLaysItOut)
{
    struct Case {
        const char* name;
        QString html;
        QString expected;
    };
    const Case cases[] = {
        {"paragraphs on their own lines, no blank lines around", QStringLiteral("<p>Hello</p><p>World</p>"),
         QStringLiteral("Hello\nWorld")},
        {"entity decoded", QStringLiteral("<p>Tom &amp; Jerry &lt;3</p>"), QStringLiteral("Tom & Jerry <3")},
        {"line-break element", QStringLiteral("x<br>y"), QStringLiteral("x\ny")},
        {"source line breaks and spaces collapse", QStringLiteral("one\n\ntwo   three"),
         QStringLiteral("one two three")},
        {"trimmed at both ends", QStringLiteral("  \n<div> inner </div>\n "), QStringLiteral("inner")},
        {"tags dropped, text kept", QStringLiteral("<b>bold</b> and <a href=\"https://203.0.113.9/x\">link</a>"),
         QStringLiteral("bold and link")},
        {"images and other objects leave nothing", QStringLiteral("a<img src=\"file:///etc/passwd\">b"),
         QStringLiteral("ab")},
        {"script text is not content", QStringLiteral("<p>shown</p><script>alert(1)</script>"),
         QStringLiteral("shown")},
        {"plain text stays", QStringLiteral("德国节点已上线"), QStringLiteral("德国节点已上线")},
        {"empty", QString(), QString()},
    };
    // The case name is streamed with each failure, since several expected strings span lines and
    // are hard to tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(CommunityText::htmlToText(c.html), c.expected) << c.name;
}

TEST(CommunityText, HtmlIsConvertedUpToItsBoundsInLengthAndNesting)
{
    // The bounds as figures: another bound is another behaviour, for a test to catch.
    constexpr int depth = 64;
    // The cut in UTF-16 code units, as QString sizes count them.
    constexpr qsizetype length = 8192;
    struct Case {
        const char* name;
        QString html;
        QString expected;
    };
    // Traces: 65 levels give the numbers 1 to 63 on their own lines and then 6465, since the 65th
    // start tag is left out and its text joins level 64's line. The family emoji starts at unit
    // 8191 and crosses 8192, so it is dropped whole for the ellipsis. In the tag case "<p>" and
    // 8186 letters take 8189 units, so the cut falls three units into "</p>" and the shown "next"
    // after it brings the ellipsis.
    const Case cases[] = {
        {"every level to the deepest taken on its own line", nestedDivisions(depth), numbersUpTo(depth).join(u'\n')},
        {"one level deeper joins the line above, its text kept", nestedDivisions(depth + 1),
         numbersUpTo(depth - 1).join(u'\n') + u'\n' + QString::number(depth) + QString::number(depth + 1)},
        {"the longest text taken whole", QString(length - 1, u'x') + u'y', QString(length - 1, u'x') + u'y'},
        {"one character more is cut and ends in an ellipsis", QString(length, u'x') + u'y',
         QString(length, u'x') + u'…'},
        {"a character across the bound is left out whole", QString(length - 1, u'x') + family,
         QString(length - 1, u'x') + u'…'},
        {"a cut inside a tag", QStringLiteral("<p>") + QString(length - 6, u'x') + QStringLiteral("</p><p>next</p>"),
         QString(length - 6, u'x') + u'…'},
        {"end tags of left-out levels leave the levels above as they were",
         nestedDivisions(depth + 3) + QStringLiteral("<p>after</p>"),
         numbersUpTo(depth - 1).join(u'\n') + u'\n' + numbersUpTo(depth + 3).mid(depth - 1).join(QString())
             + QStringLiteral("\nafter")},
    };
    for (const auto& c : cases) {
        // Names the case, as the expected strings run to thousands of characters.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommunityText::htmlToText(c.html), c.expected);
    }
}

TEST(CommunityText, AnEllipsisEndsTheTextOnlyWhenShownTextWasCut)
{
    // The bounds as figures: the cut, and how far past it text is looked for.
    constexpr qsizetype length = 8192;
    constexpr qsizetype lookAhead = 8192;
    // A run of count letters.
    const auto x = [](qsizetype count) { return QString(count, u'x'); };
    // The text filled up to the cut, then what follows it.
    const auto afterText = [&](const QString& tail) -> QString { return x(length) + tail; };
    // With "<p>" before it the paragraph takes 8185 units, so the cut falls seven units into the
    // tail.
    const auto paragraph = x(length - 10);
    const auto inParagraph = [&](const QString& tail) -> QString { return QStringLiteral("<p>") + paragraph + tail; };
    // As deep as the nesting bound goes: a start tag after these is left out.
    const auto deepest = QStringLiteral("<b>").repeated(64);
    // Traces for the nesting cases: the 192 units of tags and 7990 letters end at 8182 and
    // "<style>" at 8189, so the cut leaves "p {", which shows because that start tag lies past the
    // bound. With 63 tags the style sheet is the 64th level and its "<i>" lies past the bound; the
    // cut falls inside the kept sheet, which hides everything, so no ellipsis.
    struct Case {
        const char* name;
        QString html;
        QString expected;
    };
    // Traces: 8189 letters then "&nbsp;" put the reference across the cut, but it stands only for
    // white space, so nothing shown is lost. "&amp;" after 8187 letters ends at 8192 exactly and
    // is kept. 1170 copies of "<b></b>" and two blanks fill the 8192-unit look exactly: with
    // nothing after, no ellipsis; a "y" just past the look, or markup running past it, gets one,
    // so anything beyond the look counts as shown.
    const Case cases[] = {
        // Nothing shown is lost: the text comes whole, without an ellipsis.
        {"end tags cut", inParagraph(QStringLiteral("</p></div></body></html>")), paragraph},
        {"a trailing style sheet cut", inParagraph(QStringLiteral("</p><style>p > b { color: red }</style>")),
         paragraph},
        {"a trailing script cut", inParagraph(QStringLiteral("</p><script>show(\"x\")</script>\n")), paragraph},
        {"a trailing title, head and comment cut",
         inParagraph(QStringLiteral("<head><title>t</title></head><!-- the end -->")), paragraph},
        {"trailing white space, blank paragraphs and a picture cut",
         inParagraph(QStringLiteral("</p>\n\t<p>&nbsp;</p><p>&#160;&#xA0;&#32;\u3000</p><br><img src=x>")), paragraph},
        {"a white space reference across the cut", x(length - 3) + QStringLiteral("&nbsp;"), x(length - 3)},
        // Shown text is lost: an ellipsis says so.
        {"a text reference after the cut", afterText(QStringLiteral("&amp;")), x(length) + u'…'},
        {"a number reference to a letter after the cut", afterText(QStringLiteral("&#65;")), x(length) + u'…'},
        {"a Windows-1252 number reference after the cut", afterText(QStringLiteral("&#133;")), x(length) + u'…'},
        {"an unknown reference after the cut", afterText(QStringLiteral("&nbspx;")), x(length) + u'…'},
        {"an ampersand after the cut", afterText(QStringLiteral("& ")), x(length) + u'…'},
        {"a reference across the cut, left out whole", x(length - 3) + QStringLiteral("&amp;"),
         x(length - 3) + u'…'},
        // A reference that ends exactly at the cut is whole: kept, and nothing shown is lost.
        {"a text reference ending at the cut, kept whole", x(length - 5) + QStringLiteral("&amp;</p>"),
         x(length - 5) + u'&'},
        {"a number reference ending at the cut, kept whole", x(length - 6) + QStringLiteral("&#x41;\n</div>"),
         x(length - 6) + u'A'},
        {"text after a trailing style sheet", inParagraph(QStringLiteral("</p><style>p {}</style><p>more</p>")),
         paragraph + u'…'},
        {"text after a cut inside a style sheet",
         x(length - 20) + QStringLiteral("<style>") + QString(40, u' ') + QStringLiteral("</style>more"),
         x(length - 20) + u'…'},
        // Past the nesting bound a style sheet's start and end tags are left out and its text
        // shows in place: a cut in it takes shown text. One kept at the bound hides what it holds,
        // tags left out past the bound and all.
        {"a cut inside a style sheet left out past the nesting bound",
         deepest + x(length - deepest.size() - 10) + QStringLiteral("<style>p { color: red }</style>"),
         x(length - deepest.size() - 10) + QStringLiteral("p {…")},
        {"a cut inside a style sheet at the nesting bound, holding tags past it",
         deepest.left(deepest.size() - 3) + x(length - deepest.size() - 14)
             + QStringLiteral("<style><i>p { color: red }</i></style>"),
         x(length - deepest.size() - 14)},
        {"text after a cut inside a comment", x(length - 10) + QStringLiteral("<!--") + x(20) + QStringLiteral("-->y"),
         x(length - 10) + u'…'},
        {"text after a cut inside a tag",
         inParagraph(QStringLiteral("<span style=\"color: red\">more</span>")), paragraph + u'…'},
        {"text after markup that ends where the look ends",
         afterText(QStringLiteral("<b></b>").repeated(lookAhead / 7) + QString(lookAhead % 7, u' ') + u'y'),
         x(length) + u'…'},
        {"markup that ends where the look ends",
         afterText(QStringLiteral("<b></b>").repeated(lookAhead / 7) + QString(lookAhead % 7, u' ')), x(length)},
        {"markup going on past the look", afterText(QStringLiteral("<b></b>").repeated(lookAhead / 7 + 1)),
         x(length) + u'…'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommunityText::htmlToText(c.html), c.expected);
    }
}

// HTML may leave out the end tags of the head, the body, paragraphs, list items, table parts and
// options, and even the head's start. The ellipsis follows what the document shows of the
// announcement, whatever the markup leaves out: the text is what it shows of the first 8,192
// characters, and "…" follows it where what comes after would have shown.
TEST(CommunityText, TheCutIsJudgedByWhatTheDocumentShowsWhateverEndTagsTheMarkupLeavesOut)
{
    // The same cut of 8192 units as the other tests.
    constexpr qsizetype length = 8192;
    const auto x = [](qsizetype count) { return QString(count, u'x'); };
    // Text going on well past the cut, and text going on past it within the look ahead.
    const auto fill = x(9000);
    // 1000 letters: past the cut but close behind it.
    const auto rest = x(1000);
    // The text a document shows of the HTML, as the announcement's text is taken from it.
    const auto shownOf = [](const QString& html) {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed();
    };
    // "<p>", 8182 letters and "</p>" take 8189 units, so whatever follows is cut three units in.
    const QString paragraph = QStringLiteral("<p>") + x(length - 10) + QStringLiteral("</p>");
    struct Case {
        const char* name;
        QString html;
        // Whether text that would show lies past the cut.
        bool cut;
    };
    const Case cases[] = {
        {"no </head>, then the body: the page a 9,000-character body came in",
         QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>公告</title>\n<body>\n<p>")
             + fill,
         true},
        {"no </head> and a head of a style sheet, then the body",
         QStringLiteral("<html><head><style>p { margin: 0 }</style><body>") + fill, true},
        {"no head at all, its title and metadata in front",
         QStringLiteral("<meta charset=\"utf-8\"><title>公告</title><p>") + fill, true},
        {"no </body> and no </html>", QStringLiteral("<html><body><p>") + fill, true},
        {"no </p>", QStringLiteral("<p>first<p>") + fill, true},
        {"no </li>", QStringLiteral("<ul><li>first<li>") + fill, true},
        {"no </dt>", QStringLiteral("<dl><dt>term<dd>") + fill, true},
        {"no </dd>", QStringLiteral("<dl><dd>meaning<dt>") + fill, true},
        {"no </td>", QStringLiteral("<table><tr><td>first<td>") + fill, true},
        {"no </th>", QStringLiteral("<table><tr><th>first<th>") + fill, true},
        {"no </tr>", QStringLiteral("<table><tr><td>first<tr><td>") + fill, true},
        {"no </thead>", QStringLiteral("<table><thead><tr><td>head<tbody><tr><td>") + fill, true},
        {"no </tbody>", QStringLiteral("<table><tbody><tr><td>first<tfoot><tr><td>") + fill, true},
        {"no </tfoot>", QStringLiteral("<table><tfoot><tr><td>foot<tbody><tr><td>") + fill, true},
        {"no </caption>", QStringLiteral("<table><caption>caption<tr><td>") + fill, true},
        {"no </colgroup>", QStringLiteral("<table><colgroup><col><tr><td>") + fill, true},
        {"no </option>", QStringLiteral("<select><option>first<option>") + fill, true},
        {"no </optgroup>", QStringLiteral("<select><optgroup label=a><option>first<optgroup label=b><option>") + fill,
         true},
        {"no </rt> and no </rp>", QStringLiteral("<ruby>字<rp>(<rt>zi<rp>)</ruby>") + fill, true},
        // What an element left open holds is as hidden as the document keeps it.
        {"a head left open after the text, holding the rest",
         paragraph + QStringLiteral("<head><title>t</title><p>") + rest, false},
        {"a head left open after the text, ended by the body",
         paragraph + QStringLiteral("<head><title>t</title><body>") + rest, true},
        {"a link left open after the text, holding the rest",
         paragraph + QStringLiteral("<link rel=stylesheet href=a.css><p>") + rest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is what the document shows of the first 8192 units, so the test need
        // not say where each left-out end tag falls; the ellipsis is added only where the case
        // says shown text lies past the cut.
        const auto text = shownOf(c.html.left(length));
        EXPECT_EQ(CommunityText::htmlToText(c.html), c.cut ? text + u'…' : text);
    }
}

TEST(CommunityText, EveryStartTagTheDocumentNestsCountsTowardsTheNestingBound)
{
    // Each shape repeated past the bound: the ones the document's parser opens an element for keep
    // only as many as the bound allows; the others come back whole.
    constexpr int depth = 64;
    const struct {
        const char* name;
        QString tag;
        bool nests;
    } cases[] = {
        {"a name of letters", QStringLiteral("<b>"), true},
        {"a name of a sign", QStringLiteral("<@>"), true},
        {"a name starting with an underscore", QStringLiteral("<_>"), true},
        {"a name of digits", QStringLiteral("<1>"), true},
        {"a blank before the name", QStringLiteral("< b>"), true},
        {"a line break before the name", QStringLiteral("<\nb>"), true},
        {"a quoted name", QStringLiteral("<\"b c\">"), true},
        {"a slash inside the name", QStringLiteral("<b/x>"), true},
        {"an element void in HTML but not to the document", QStringLiteral("<input>"), true},
        {"an option in an option", QStringLiteral("<option>"), true},
        {"a stray quote hiding nothing after it", QStringLiteral("<a x\">"), true},
        {"a quoted \">\" in an attribute", QStringLiteral("<a title=\">\">"), true},
        {"a line break", QStringLiteral("<br>"), false},
        {"an image", QStringLiteral("<img src=x>"), false},
        {"a self-closed element", QStringLiteral("<b/>"), false},
        {"a self-closed element after a blank", QStringLiteral("<b />"), false},
        {"no name", QStringLiteral("<>"), false},
        {"an empty quoted name", QStringLiteral("<\"\">"), false},
        {"a declaration", QStringLiteral("<!x>"), false},
        {"a comment holding a tag", QStringLiteral("<!--<b>-->"), false},
        {"an end tag", QStringLiteral("</b>"), false},
        {"list items, each ending the one before", QStringLiteral("<li>x"), false},
        {"paragraphs, each ending the one before", QStringLiteral("<p>x"), false},
        {"definitions, each ending the one before", QStringLiteral("<dd>x"), false},
        {"table cells, each ending the one before", QStringLiteral("<td>x"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example "<b>" 72 times comes back as "<b>" 64 times. A tag that never opens an
        // element, or ends the one before it, leaves the nesting flat, so the whole string comes
        // back.
        const auto html = c.tag.repeated(depth + 8);
        EXPECT_EQ(BoundedHtml::bounded(html), c.nests ? c.tag.repeated(depth) : html);
    }
}

// At the nesting bound a start tag is kept only when all the elements the document's parser opens
// for it fit: a cell outside any table comes with the table and the row the parser makes around
// it, a row with the table. A paragraph ends the one it is in through inline elements, and takes
// its place; through a block it nests in it.
TEST(CommunityText, AtTheNestingBoundAStartTagIsKeptOnlyWhenAllTheParserOpensForItFits)
{
    // The bound is read from BoundedHtml itself, so these cases follow it wherever it is set.
    constexpr int depth = BoundedHtml::maxNesting;
    // Each "<b>" leaves one inline level open.
    const auto levels = [](int count) { return QStringLiteral("<b>").repeated(count); };
    // Traces: levels(depth - 3) and a cell's implied table, row and cell reach depth exactly and
    // fit; one level more goes past it. A row needs only its table and itself, so it fits after
    // depth - 2 levels. After depth - 2 levels, "<p><i>" fills the bound; a new "<p>" ends both
    // and takes the old paragraph's place, but inside "<div>" it would open one level past.
    const struct {
        const char* name;
        // The markup before the tag, leaving elements open.
        QString before;
        QString tag;
        bool kept;
    } cases[] = {
        {"a cell outside a table, its table and row filling the bound", levels(depth - 3), QStringLiteral("<td>"),
         true},
        {"a cell outside a table, its table and row one past the bound", levels(depth - 2), QStringLiteral("<td>"),
         false},
        {"a row outside a table, its table filling the bound", levels(depth - 2), QStringLiteral("<tr>"), true},
        {"a row outside a table, its table one past the bound", levels(depth - 1), QStringLiteral("<tr>"), false},
        {"a paragraph ending the one it is in through an inline element at the bound",
         levels(depth - 2) + QStringLiteral("<p><i>x"), QStringLiteral("<p>"), true},
        {"a paragraph in the one it is in through a block, past the bound",
         levels(depth - 2) + QStringLiteral("<p><div>x"), QStringLiteral("<p>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the tag is dropped: its text "y" and the markup before it stay, as when the tag
        // does not fit.
        const QString html = c.before + c.tag + u'y';
        const QString leftOut = c.before + u'y';
        EXPECT_EQ(BoundedHtml::bounded(html), c.kept ? html : leftOut);
    }
}

TEST(CommunityText, NoAnnouncementKeepsTheWindowWaiting)
{
    // As long as the service may make it, in the shapes that cost the parser the most.
    const auto filled = [](const QString& piece) { return piece.repeated(BoundedHtml::maxLength / piece.size() + 1); };
    // 16,777,216 UTF-16 units.
    constexpr qsizetype largestAnswer = 16 * 1024 * 1024;
    const auto tail = [](const QString& piece) -> QString {
        // All the bulk lies past the cut, so these two cases test only the cost of looking past it
        // for shown text.
        return QString(BoundedHtml::maxLength, u'x') + piece.repeated(largestAnswer / piece.size());
    };
    const struct {
        const char* name;
        QString html;
    } cases[] = {
        {"nested divisions", filled(QStringLiteral("<div>"))},
        {"nested tables", filled(QStringLiteral("<table><tr><td>"))},
        {"nested lists", filled(QStringLiteral("<ul><li>"))},
        {"nested quotes with text", filled(QStringLiteral("<blockquote>x "))},
        {"end tags across levels", filled(QStringLiteral("<b><div>x</b>"))},
        {"unclosed inline elements", filled(QStringLiteral("<span style=\"color:red\">x"))},
        {"paragraphs", filled(QStringLiteral("<p>Tom &amp; Jerry "))},
        {"paragraphs without end tags", filled(QStringLiteral("<p>x"))},
        {"divisions one after another", filled(QStringLiteral("<div>x</div>"))},
        {"entities", filled(QStringLiteral("&amp;&lt;&#x1F600;"))},
        {"nested elements of any name", filled(QStringLiteral("<@>"))},
        {"nested start tags after a blank", filled(QStringLiteral("< b>"))},
        // Past the cut, markup and white space as long as the largest answer the service may send.
        {"markup past the cut", tail(QStringLiteral("<b>"))},
        {"white space past the cut", tail(QStringLiteral(" &nbsp; "))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Thread CPU time only, so a loaded machine does not fail the test; each case must convert
        // in under 100 milliseconds.
        const auto start = threadTime();
        CommunityText::htmlToText(c.html);
        EXPECT_LT(threadTime() - start, std::chrono::milliseconds(100));
    }
}

TEST(CommunityText, CutsByUserPerceivedCharacters)
{
    struct Case {
        QString text;
        int count;
        QString expected;
    };
    // Counts are in grapheme clusters: CR LF is one cluster under Unicode's rules, so two
    // characters of "a\r\nb" end after the line feed. The combined e and the family emoji each
    // count as one, and a count beyond the text returns it whole.
    const Case cases[] = {
        {QStringLiteral("2024-05-01 12:00:00"), 10, QStringLiteral("2024-05-01")},
        {QStringLiteral("abc"), 10, QStringLiteral("abc")},
        {combinedE + QStringLiteral("x"), 1, combinedE},
        {family + QStringLiteral("!"), 1, family},
        {QStringLiteral("a\r\nb"), 2, QStringLiteral("a\r\n")},
        {QString(), 3, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommunityText::leadingCharacters(c.text, c.count), c.expected) << qPrintable(c.text);
    // One emoji and one combined e: two characters, though many more code units.
    EXPECT_EQ(CommunityText::characterCount(family + combinedE), 2);
}

TEST(CommunityText, AnnouncementDateIsTheFirstTenCharacters)
{
    struct Case {
        QString createdAt;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("2024-05-01T08:30:00Z"), QStringLiteral("2024-05-01")},
        {QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("2024-05-01")},
        {QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01")},
        {QStringLiteral("today"), QStringLiteral("today")},
        // Ten characters of a date written with combining marks are more than ten code units.
        {QStringLiteral("2024") + combinedE + QStringLiteral("05-01 12:00"),
         QStringLiteral("2024") + combinedE + QStringLiteral("05-01")},
    };
    // "today" is shorter than ten characters and comes back whole; longer inputs keep their first
    // ten characters, whatever separator follows.
    for (const auto& c : cases)
        EXPECT_EQ(CommunityText::announcementDate(c.createdAt), c.expected) << qPrintable(c.createdAt);
}

TEST(CommunityText, TicketPreviewIsTheFirstLineCutAtEightyCharacters)
{
    const QString eighty(80, QLatin1Char('a'));
    // 81 emoji, one character each, so the cut falls after the 80th and the ellipsis follows.
    const QString emojis = QString(family).repeated(81);
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Traces: "abcd\r\n" is five characters, CR LF counting as one, so 20 copies make 100 and are
    // cut at 80; CR LF is not taken as a line end, so the preview runs across it. Text of line
    // feeds only has no non-empty line and comes back as it is.
    const Case cases[] = {
        {"first non-empty line", QStringLiteral("\n\nfirst\nsecond"), QStringLiteral("first")},
        {"only line feeds stay as they are", QStringLiteral("\n\n"), QStringLiteral("\n\n")},
        {"empty", QString(), QString()},
        {"exactly 80 shown whole", eighty, eighty},
        {"81 cut to 80 and an ellipsis", eighty + QStringLiteral("b"), eighty + QChar(0x2026)},
        {"emoji count as one each", emojis, QString(family).repeated(80) + QChar(0x2026)},
        {"CR LF does not end a line", QStringLiteral("one\r\ntwo"), QStringLiteral("one\r\ntwo")},
        {"CR LF lines are cut only by length", QString(QStringLiteral("abcd\r\n")).repeated(20),
         CommunityText::leadingCharacters(QString(QStringLiteral("abcd\r\n")).repeated(20), 80) + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommunityText::ticketPreview(c.text), c.expected) << c.name;
}

TEST(CommunityText, ShortDatesAndTimesOfTheService)
{
    struct Case {
        QString text;
        QString shortDate;
        QString time;
    };
    // "2025-03-07 14:05:33" gives "03-07 14:05" and "14:05"; a one-digit hour is taken as written
    // and a run of blanks counts as one. A T separator or a trailing zone leaves the text whole
    // for both, while slashes give the date part as written for the short date and still give the
    // time.
    const Case cases[] = {
        {QStringLiteral("2025-03-07 14:05:33"), QStringLiteral("03-07 14:05"), QStringLiteral("14:05")},
        {QStringLiteral("2025-03-07 9:05"), QStringLiteral("03-07 9:05"), QStringLiteral("9:05")},
        {QStringLiteral("2025-03-07T14:05:33"), QStringLiteral("2025-03-07T14:05:33"),
         QStringLiteral("2025-03-07T14:05:33")},
        {QStringLiteral("2025/03/07 14:05:33"), QStringLiteral("2025/03/07"), QStringLiteral("14:05")},
        {QStringLiteral("2025-03-07  14:05"), QStringLiteral("03-07 14:05"), QStringLiteral("14:05")},
        {QStringLiteral("2025-03-07 14:05 UTC"), QStringLiteral("2025-03-07 14:05 UTC"),
         QStringLiteral("2025-03-07 14:05 UTC")},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommunityText::ticketShortDate(c.text), c.shortDate) << qPrintable(c.text);
        EXPECT_EQ(CommunityText::messageTime(c.text), c.time) << qPrintable(c.text);
    }
}

TEST(StatusLooks, MatchStatusWordsExactly)
{
    using S = std::optional<QString>;
    struct Case {
        S status;
        StatusLook ticket;
        bool open;
        StatusLook commission;
        StatusLook withdrawal;
    };
    // Matching is exact and case-sensitive, so "Closed", "PAID" and "Pending" are unknown words.
    // Only "closed" and "resolved" close a ticket; an unknown ticket status gets the default label
    // in orange and counts as open. Commissions and withdrawals echo an unknown word in orange,
    // and an absent status as an empty label. "paid" is known only to commissions, "approved" and
    // "rejected" only to withdrawals, and "pending" to both with different labels.
    const Case cases[] = {
        {QStringLiteral("waiting"),
         {QStringLiteral("已回复"), TextColor::Blue},
         true,
         {QStringLiteral("waiting"), TextColor::Orange},
         {QStringLiteral("waiting"), TextColor::Orange}},
        {QStringLiteral("closed"),
         {QStringLiteral("已关闭"), TextColor::Gray},
         false,
         {QStringLiteral("closed"), TextColor::Orange},
         {QStringLiteral("closed"), TextColor::Orange}},
        {QStringLiteral("resolved"),
         {QStringLiteral("已解决"), TextColor::Green},
         false,
         {QStringLiteral("resolved"), TextColor::Orange},
         {QStringLiteral("resolved"), TextColor::Orange}},
        {QStringLiteral("Closed"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("Closed"), TextColor::Orange},
         {QStringLiteral("Closed"), TextColor::Orange}},
        {QStringLiteral("paid"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("已结算"), TextColor::Green},
         {QStringLiteral("paid"), TextColor::Orange}},
        {QStringLiteral("PAID"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("PAID"), TextColor::Orange},
         {QStringLiteral("PAID"), TextColor::Orange}},
        {QStringLiteral("pending"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("待结算"), TextColor::Orange},
         {QStringLiteral("待审核"), TextColor::Orange}},
        {QStringLiteral("Pending"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("Pending"), TextColor::Orange},
         {QStringLiteral("Pending"), TextColor::Orange}},
        {QStringLiteral("approved"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("approved"), TextColor::Orange},
         {QStringLiteral("已通过"), TextColor::Green}},
        {QStringLiteral("rejected"),
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QStringLiteral("rejected"), TextColor::Orange},
         {QStringLiteral("已驳回"), TextColor::Red}},
        {std::nullopt,
         {QStringLiteral("待回复"), TextColor::Orange},
         true,
         {QString(), TextColor::Orange},
         {QString(), TextColor::Orange}},
    };
    for (const auto& c : cases) {
        const auto name = c.status.value_or(QStringLiteral("(absent)"));
        // The ticket functions take a plain string, so an absent status is passed as an empty one;
        // commissions and withdrawals take the optional itself.
        EXPECT_EQ(StatusLooks::ticket(c.status.value_or(QString())), c.ticket) << qPrintable(name);
        EXPECT_EQ(StatusLooks::ticketIsOpen(c.status.value_or(QString())), c.open) << qPrintable(name);
        EXPECT_EQ(StatusLooks::commission(c.status), c.commission) << qPrintable(name);
        EXPECT_EQ(StatusLooks::withdrawal(c.status), c.withdrawal) << qPrintable(name);
    }
}

TEST(InboundRow, ByteCountsStepBy1024WithPrintfRounding)
{
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // Steps of 1024: below 1024 bytes, negatives included, the count shows as it is; KB and MB
    // take one decimal and GB two. The unit is chosen before rounding, so 1,048,575 bytes,
    // 1023.999 KB, print as "1024.0 KB" rather than moving up. GB is the largest unit, so 1 TiB
    // shows as "1024.00 GB".
    const Case cases[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {1'073'741'823, "1024.0 MB"},
        {1'073'741'824, "1.00 GB"},
        {1'099'511'627'776, "1024.00 GB"},
    };
    for (const auto& c : cases) {
        // Names the failing row of the table.
        SCOPED_TRACE(tableRow(cases, c));
        EXPECT_EQ(NumberFormat::byteCount(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
        // The row texts show the same count behind a down or an up arrow.
        EXPECT_EQ(InboundRow::downloadText(c.bytes), QStringLiteral("▼ ") + QString::fromUtf8(c.expected));
        EXPECT_EQ(InboundRow::uploadText(c.bytes), QStringLiteral("▲ ") + QString::fromUtf8(c.expected));
    }
}

TEST(ServerDashboard, PortRowsSortAsTextWithoutTheTotal)
{
    struct Case {
        QMap<QString, qint64> connections;
        QStringList order;
    };
    // Keys sort as text, so "10086" comes before "443" and "8443". Only the exact key "total" is
    // dropped: "Total" stays as a port row, after "80".
    const Case cases[] = {
        {{{QStringLiteral("443"), 5},
          {QStringLiteral("8443"), 2},
          {QStringLiteral("10086"), 1},
          {QStringLiteral("total"), 8}},
         {QStringLiteral("10086"), QStringLiteral("443"), QStringLiteral("8443")}},
        {{{QStringLiteral("total"), 3}}, {}},
        {{}, {}},
        {{{QStringLiteral("80"), 1}, {QStringLiteral("8"), 1}, {QStringLiteral("Total"), 1}},
         {QStringLiteral("8"), QStringLiteral("80"), QStringLiteral("Total")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        QStringList order;
        for (const auto& [port, count] : ServerDashboardView::portRows(c.connections)) {
            order << port;
            // Each row keeps its count from the map.
            EXPECT_EQ(count, c.connections.value(port));
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(ServerDashboard, StatusTilesFromTheServerRecord)
{
    ServerStatusData data;
    data.xray_running = true;
    data.xray_uptime = QStringLiteral("6天 3小时");
    data.xray_cpu = 12;
    data.xray_mem = 34;
    data.panel_running = false;
    data.server_uptime = QStringLiteral("41天");
    data.load_avg = QStringLiteral("0.42, 0.37, 0.31");

    // Four tiles in order: the two services, then server uptime and load average.
    const auto tiles = ServerCard::statusTiles(data);
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0],
              (ServerCard::Content{QStringLiteral("bolt.shield"),
                                   TextColor::Green,
                                   QStringLiteral("Xray"),
                                   QStringLiteral("运行中"),
                                   {{QStringLiteral("CPU: 12%"), QStringLiteral("Mem: 34%")},
                                    {QStringLiteral("运行时间"), QStringLiteral("6天 3小时")}}}));
    // The CPU row sorts before the running time: its key is the row's label.
    EXPECT_EQ(tiles[0].details.firstKey(), QStringLiteral("CPU: 12%"));
    EXPECT_EQ(
        tiles[1],
        (ServerCard::Content{
            QStringLiteral("rectangle.3.group"), TextColor::Red, QStringLiteral("3X-UI"), QStringLiteral("离线"), {}}));
    EXPECT_EQ(tiles[2].subtitle, QStringLiteral("41天"));
    EXPECT_EQ(tiles[3].subtitle, QStringLiteral("0.42, 0.37, 0.31"));

    // With no record the two service tiles show offline in red with no details, and the other two
    // show a dash.
    const auto offline = ServerCard::statusTiles(std::nullopt);
    ASSERT_EQ(offline.size(), 4);
    for (int i : {0, 1}) {
        EXPECT_EQ(offline[i].iconColor, TextColor::Red);
        EXPECT_EQ(offline[i].subtitle, QStringLiteral("离线"));
        EXPECT_TRUE(offline[i].details.isEmpty());
    }
    EXPECT_EQ(offline[2].subtitle, QStringLiteral("-"));
    EXPECT_EQ(offline[3].subtitle, QStringLiteral("-"));
}

TEST(ServerDashboard, GridHoldsAsManyColumnsOfAtLeast160AsFit)
{
    struct Case {
        int width;
        int columns;
    };
    // n columns fit when n × 160 plus (n − 1) gaps of 16 fit the width, with at least one: 336 = 2
    // × 160 + 16 takes two and 335 one; 700 takes four (688) but not five (864); 1000 takes five
    // but not six (1040).
    const Case cases[] = {{0, 1}, {159, 1}, {335, 1}, {336, 2}, {700, 4}, {1000, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(StatusGrid::columnsFor(c.width, 160, 16), c.columns) << c.width;
}

TEST(ChartBars, BarsShareTheWidthAndScaleToTheHighestDay)
{
    auto entries = [](std::initializer_list<double> used) {
        QList<TrafficLogEntry> list;
        int day = 1;
        // Dates 2025-03-01, 2025-03-02 and on, one for each value, in order.
        for (double u : used)
            list.append({QStringLiteral("2025-03-%1").arg(day++, 2, 10, QLatin1Char('0')), u});
        return list;
    };
    // 302 wide, so three bars of 99.333 with two gaps of 2 fill it: (302 − 2 × 2) / 3.
    const QRectF area(0, 0, 302, 120);
    struct Case {
        const char* name;
        QList<TrafficLogEntry> entries;
        double maxDay;
        QList<ChartBars::Bar> bars;
    };
    // A bar's height is 100 × value / maxDay, capped at 100 and at least 2, standing on the area's
    // bottom at 120; opacity is 0.25 + 0.75 × the same ratio. A day of 2 out of 4 is 50 high from
    // 70 with opacity 0.625; a day of 0 is a 2-pixel stub at 118 with 0.25; a maximum under 0.001
    // becomes 0.001, so 0.0005 reads as half.
    const Case cases[] = {
        {"highest full, empty day a stub",
         entries({4.0, 0.0, 2.0}),
         4.0,
         {{QRectF(0, 20, 99.333333, 100), 1.0},
          {QRectF(101.333333, 118, 99.333333, 2), 0.25},
          {QRectF(202.666667, 70, 99.333333, 50), 0.625}}},
        {"one entry spans the width", entries({1.5}), 1.5, {{QRectF(0, 20, 302, 100), 1.0}}},
        {"values above the maximum are full bars", entries({9.0}), 3.0, {{QRectF(0, 20, 302, 100), 1.0}}},
        {"a maximum below 0.001 divides by 0.001", entries({0.0005}), 0.0005, {{QRectF(0, 70, 302, 50), 0.625}}},
        {"no entries, no bars", {}, 0.0, {}},
    };
    for (const auto& c : cases) {
        const auto bars = ChartBars::layout(c.entries, c.maxDay, area);
        ASSERT_EQ(bars.size(), c.bars.size()) << c.name;
        for (qsizetype i = 0; i < bars.size(); ++i) {
            // Within 1e-4, since widths such as 99.333333 are rounded in the table.
            EXPECT_NEAR(bars[i].rect.x(), c.bars[i].rect.x(), 1e-4) << c.name << " bar " << i;
            EXPECT_NEAR(bars[i].rect.y(), c.bars[i].rect.y(), 1e-4) << c.name << " bar " << i;
            EXPECT_NEAR(bars[i].rect.width(), c.bars[i].rect.width(), 1e-4) << c.name << " bar " << i;
            EXPECT_NEAR(bars[i].rect.height(), c.bars[i].rect.height(), 1e-4) << c.name << " bar " << i;
            EXPECT_NEAR(bars[i].opacity, c.bars[i].opacity, 1e-9) << c.name << " bar " << i;
        }
    }
}

TEST(TrafficLog, SummaryCountsEveryEntryInListOrder)
{
    struct Case {
        QList<TrafficLogEntry> entries;
        double total;
        double maxDay;
        qsizetype days;
    };
    // Repeated dates each count: "d" twice gives three days from three entries, a total of 1.25 +
    // 3.5 + 0.25 = 5.0, and a highest entry of 3.5 rather than the date's sum of 4.75.
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}}, 0, 0, 2},
        {{{QStringLiteral("d"), 1.25}, {QStringLiteral("d"), 3.5}, {QStringLiteral("e"), 0.25}}, 5.0, 3.5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        const auto summary = TrafficLogView::summarize(c.entries);
        EXPECT_DOUBLE_EQ(summary.total, c.total);
        EXPECT_DOUBLE_EQ(summary.maxDay, c.maxDay);
        EXPECT_EQ(summary.days, c.days);
    }
}

TEST(Withdrawal, RequestNeedsTenOnTheUnroundedAmountAndNoRequestOnTheWay)
{
    struct Case {
        double pending;
        bool submitting;
        bool allowed;
        const char* shown;
    };
    // The gate reads the amount as given: 9.996 shows as ¥10.00 yet is below ten and not allowed;
    // exactly 10.0 is allowed only while no request is being submitted.
    const Case cases[] = {
        {9.99, false, false, "¥9.99"}, {10.0, false, true, "¥10.00"},   {9.996, false, false, "¥10.00"},
        {0, false, false, "¥0.00"},    {250.5, false, true, "¥250.50"}, {10.0, true, false, "¥10.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        EXPECT_EQ(WithdrawView::canSubmit(c.pending, c.submitting), c.allowed) << c.pending << " " << c.submitting;
        EXPECT_EQ(NumberFormat::yuan(c.pending), QString::fromUtf8(c.shown));
    }
}
