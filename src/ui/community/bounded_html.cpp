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

// Elements whose text the document keeps out of what it shows, markup and all inside them.
bool hidesText(const QString& name)
{
    static const QStringList names{
        QStringLiteral("style"),
        QStringLiteral("script"),
        QStringLiteral("title"),
        QStringLiteral("head"),
    };
    return names.contains(name);
}

// Whether a start tag `name` ends an open `open` element first, as a new paragraph, list item or
// table cell ends the one before it. Only where the parser ends it too: a definition nests in its
// term there, and an option in an option.
bool endsOpenElement(const QString& name, const QString& open)
{
    static const QHash<QString, QStringList> ends{
        {QStringLiteral("p"), {QStringLiteral("p")}},
        {QStringLiteral("li"), {QStringLiteral("li")}},
        {QStringLiteral("dt"), {QStringLiteral("dt"), QStringLiteral("dd")}},
        {QStringLiteral("dd"), {QStringLiteral("dd")}},
        {QStringLiteral("tr"), {QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th")}},
        {QStringLiteral("td"), {QStringLiteral("td"), QStringLiteral("th")}},
        {QStringLiteral("th"), {QStringLiteral("td"), QStringLiteral("th")}},
    };
    return ends.value(name).contains(open);
}

// The open elements: each kept or left out, and how many of each name are open, so that an end
// tag finds its element without a search down the whole stack; and how many kept ones hide text.
class OpenElements {
public:
    // Whether the start tag is kept.
    bool open(const QString& name)
    {
        while (!m_elements.empty() && endsOpenElement(name, m_elements.back().name))
            pop();
        const bool kept = m_keptDepth < maxNesting;
        const bool hiding = kept && hidesText(name);
        m_elements.push_back({name, kept, hiding});
        ++m_openByName[name];
        if (kept)
            ++m_keptDepth;
        if (hiding)
            ++m_hiding;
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

    // Whether text here is shown: no element kept around it hides it.
    bool showText() const { return m_hiding == 0; }

private:
    struct Element {
        QString name;
        bool kept;
        bool hiding;
    };

    void pop()
    {
        const auto& element = m_elements.back();
        --m_openByName[element.name];
        if (element.kept)
            --m_keptDepth;
        if (element.hiding)
            --m_hiding;
        m_elements.pop_back();
    }

    std::vector<Element> m_elements;
    QHash<QString, qsizetype> m_openByName;
    int m_keptDepth = 0;
    int m_hiding = 0;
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
        else if (tag.kind == HtmlTag::Kind::Start && !tag.name.isEmpty() && !tag.selfClosing && !isVoid(tag.name))
            kept = elements.open(tag.name);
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
