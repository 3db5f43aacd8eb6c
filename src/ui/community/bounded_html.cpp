#include "bounded_html.h"

#include "html_tag_reader.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <vector>

namespace BoundedHtml {
namespace {

// Elements the document's parser never puts anything into. Every other start tag it reads opens
// an element, whatever its name, "<input>" and "<@>" included.
bool isVoid(const QString& name)
{
    static const QStringList names{
        QStringLiteral("br"),
        QStringLiteral("hr"),
        QStringLiteral("img"),
        QStringLiteral("meta"),
    };
    return names.contains(name);
}

// Elements the document shows nothing of, nor of what they hold, markup and all: the parser's
// elements that display nothing ("link" too, which it does not take as empty).
bool hidesText(const QString& name)
{
    static const QStringList names{
        QStringLiteral("style"), QStringLiteral("script"), QStringLiteral("title"),
        QStringLiteral("head"),  QStringLiteral("link"),
    };
    return names.contains(name);
}

// Elements the parser lays out as blocks: a new paragraph ends the one it is in only through
// elements that are not.
bool isBlock(const QString& name)
{
    static const QStringList names{
        QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("caption"), QStringLiteral("center"),
        QStringLiteral("dd"),         QStringLiteral("div"),  QStringLiteral("dl"),      QStringLiteral("dt"),
        QStringLiteral("h1"),         QStringLiteral("h2"),   QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),   QStringLiteral("li"),      QStringLiteral("ol"),
        QStringLiteral("p"),          QStringLiteral("pre"),  QStringLiteral("qt"),      QStringLiteral("td"),
        QStringLiteral("th"),         QStringLiteral("ul"),
    };
    return names.contains(name);
}

// Whether the parser puts an element `name` into an open `parent` element: the parts of lists
// of definitions and of tables only into what holds them, and the body anywhere but in the head
// ("qt" is the body to it). It ends the elements in between, or all of them where none may hold it.
bool goesInto(const QString& name, const QString& parent)
{
    static const QStringList tableParts{QStringLiteral("table"), QStringLiteral("thead"), QStringLiteral("tbody"),
                                        QStringLiteral("tfoot")};
    static const QStringList sections{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
                                      QStringLiteral("caption")};
    if (name == u"dd" || name == u"dt")
        return parent == u"dl";
    if (name == u"tr")
        return tableParts.contains(parent);
    if (name == u"td" || name == u"th")
        return parent == u"tr";
    if (sections.contains(name))
        return parent == u"table";
    if (name == u"body" || name == u"qt")
        return parent != u"head";
    return true;
}

// The open elements as the document's parser nests them, end tags left out or not: each kept or
// left out, and whether what it holds is shown; how many of each name are open, so that an end
// tag finds its element without a search down the whole stack. A start tag ends the elements the
// parser ends for it: a paragraph the paragraph it is in (with the inline elements in between), a
// list item the item it is directly in, a part of a table or of a list of definitions what lies
// between it and what holds it, the body an open head.
class OpenElements {
public:
    // Whether the start tag is kept. A self-closed one ends what it ends, and holds nothing.
    bool open(const QString& name, bool selfClosing)
    {
        // A cell outside any row, or a row outside any table: the parser makes the table and the
        // row around it, which count as elements it opens and show what they hold, whatever holds
        // them.
        const bool impliesRow = name == u"td" && m_openByName.value(QStringLiteral("tr")) == 0;
        const bool impliesTable = impliesRow || (name == u"tr" && m_openByName.value(QStringLiteral("table")) == 0);
        if (!impliesTable)
            endElementsBefore(name);
        const int implied = impliesRow ? 2 : impliesTable ? 1 : 0;
        const bool kept = m_keptDepth + implied < maxNesting;
        if (kept && impliesTable) {
            push({QStringLiteral("table"), true, false});
            if (impliesRow)
                push({QStringLiteral("tr"), true, false});
        }
        if (!selfClosing) {
            const bool parentHides = !m_elements.empty() && m_elements.back().hiding;
            push({name, kept, parentHides || (kept && hidesText(name))});
        }
        return kept;
    }

    // Whether the end tag is kept: an end tag of no open element is (the parser ignores it), one
    // of an element left out is not. Elements opened after its own end with it.
    bool close(const QString& name)
    {
        if (m_openByName.value(name) == 0)
            return true;
        for (;;) {
            const auto element = m_elements.back();
            pop();
            if (element.name == name)
                return element.kept;
        }
    }

    // Whether text here is shown: no element it lies in hides it.
    bool showText() const { return m_elements.empty() || !m_elements.back().hiding; }

private:
    struct Element {
        QString name;
        bool kept;
        // What it holds is not shown: it hides it, or lies in one that does.
        bool hiding;
        // Where a paragraph opened in it would end the one it is in: the paragraph reached from
        // it through elements that are not blocks (itself, when it is one), or -1.
        qsizetype paragraph = -1;
    };

    void endElementsBefore(const QString& name)
    {
        if (name == u"p" && !m_elements.empty() && m_elements.back().paragraph >= 0) {
            popDownTo(m_elements.back().paragraph);
        } else if ((name == u"p" || name == u"li") && !m_elements.empty() && m_elements.back().name == name) {
            pop();
        }
        while (!m_elements.empty() && !goesInto(name, m_elements.back().name))
            pop();
    }

    void push(Element element)
    {
        const auto index = qsizetype(m_elements.size());
        // A hidden element is no block to the parser.
        if (isBlock(element.name) && !element.hiding)
            element.paragraph = element.name == u"p" ? index : -1;
        else
            element.paragraph = m_elements.empty() ? -1 : m_elements.back().paragraph;
        ++m_openByName[element.name];
        if (element.kept)
            ++m_keptDepth;
        m_elements.push_back(std::move(element));
    }

    void pop()
    {
        const auto& element = m_elements.back();
        --m_openByName[element.name];
        if (element.kept)
            --m_keptDepth;
        m_elements.pop_back();
    }

    // Ends the element at `index` and all opened after it.
    void popDownTo(qsizetype index)
    {
        while (qsizetype(m_elements.size()) > index)
            pop();
    }

    std::vector<Element> m_elements;
    QHash<QString, qsizetype> m_openByName;
    int m_keptDepth = 0;
};

// The HTML's text runs and tags in order, with the open elements followed as the document's parser
// follows them: `onText(start, end, shown)` for a run of text, `onTag(start, end, kept)` for a tag,
// either returning false to stop the walk.
template <typename OnText, typename OnTag>
void walk(const QString& html, OnText onText, OnTag onTag)
{
    OpenElements elements;
    qsizetype i = 0;
    while (i < html.size()) {
        const auto lt = html.indexOf(u'<', i);
        const auto textEnd = lt < 0 ? html.size() : lt;
        if (textEnd > i && !onText(i, textEnd, elements.showText()))
            return;
        if (lt < 0)
            return;
        const auto tag = readHtmlTag(html, lt);
        bool kept = true;
        if (tag.kind == HtmlTag::Kind::End)
            kept = elements.close(tag.name);
        else if (tag.kind == HtmlTag::Kind::Start && !tag.name.isEmpty() && !isVoid(tag.name))
            kept = elements.open(tag.name, tag.selfClosing);
        if (!onTag(lt, tag.end, kept))
            return;
        i = tag.end;
    }
}

// The longest name of a character reference the parser reads: "&#0000160;" is one, "&#00000160;"
// is text.
constexpr qsizetype maxReferenceName = 8;

bool isReferenceNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
}

// The length of the character reference ("&amp;", "&#160;") that `text` starts with, 0 when it
// starts with none.
qsizetype referenceLength(QStringView text)
{
    if (!text.startsWith(u'&'))
        return 0;
    for (qsizetype i = 1; i < text.size() && i <= maxReferenceName + 1; ++i) {
        if (text[i] == u';')
            return i > 1 ? i + 1 : 0;
        if (!isReferenceNameCharacter(text[i]))
            return 0;
    }
    return 0;
}

// Whether the character reference ("&nbsp;", "&#160;") stands for white space, which the text
// shown drops at its end. Numbers from 128 to 159 stand for what they are in Windows-1252.
bool isWhiteSpaceReference(QStringView reference)
{
    const auto name = reference.mid(1, reference.size() - 2);
    static const QStringList spaces{
        QStringLiteral("nbsp"),
        QStringLiteral("ensp"),
        QStringLiteral("emsp"),
        QStringLiteral("thinsp"),
    };
    if (!name.startsWith(u'#'))
        return spaces.contains(name);
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    bool ok = false;
    const auto code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    return ok && (code < 128 || code > 159) && QChar::isSpace(char32_t(code));
}

// Whether a run of text shows anything: a character that is not white space, or a character
// reference that does not stand for white space.
bool showsSomething(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto c = text[i];
        if (c.isSpace() || c == QChar::ObjectReplacementCharacter) {
            ++i;
            continue;
        }
        const auto reference = referenceLength(text.mid(i));
        if (reference == 0 || !isWhiteSpaceReference(text.mid(i, reference)))
            return true;
        i += reference;
    }
    return false;
}

// Where a cut at `at` falls instead: before a character reference it would split.
qsizetype beforeSplitReference(const QString& html, qsizetype at)
{
    const auto from = qMax(qsizetype(0), at - maxReferenceName - 1);
    const auto ampersand = QStringView(html).mid(from, at - from).lastIndexOf(u'&');
    if (ampersand < 0)
        return at;
    const auto start = from + ampersand;
    return start + referenceLength(QStringView(html).mid(start)) > at ? start : at;
}

// Up to `maxLength`, not inside a character.
qsizetype lengthKept(const QString& html)
{
    if (html.size() <= maxLength)
        return html.size();
    // Whether a character ends at the bound is told by what comes before it and the one after.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, QStringView(html).left(maxLength + 1));
    characters.setPosition(maxLength);
    return beforeSplitReference(html, characters.isAtBoundary() ? maxLength : characters.toPreviousBoundary());
}

} // namespace

bool cutsText(const QString& html)
{
    const auto cut = lengthKept(html);
    if (cut == html.size())
        return false;
    const auto looked = html.left(cut + lookAhead);
    bool shown = false;
    walk(
        looked,
        [&](qsizetype start, qsizetype end, bool showText) {
            if (end > cut && showText)
                shown = showsSomething(QStringView(looked).mid(qMax(start, cut), end - qMax(start, cut)));
            return !shown;
        },
        [](qsizetype, qsizetype, bool) { return true; });
    return shown || looked.size() < html.size();
}

QString bounded(const QString& whole)
{
    const auto html = whole.left(lengthKept(whole));
    QString result;
    result.reserve(html.size());
    walk(
        html,
        [&](qsizetype start, qsizetype end, bool) {
            result += QStringView(html).mid(start, end - start);
            return true;
        },
        [&](qsizetype start, qsizetype end, bool kept) {
            if (kept)
                result += QStringView(html).mid(start, end - start);
            return true;
        });
    return result;
}

} // namespace BoundedHtml
