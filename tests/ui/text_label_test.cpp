/*
 * Tests for the labels built by makeLabel, makeWrappedLabel and makeOneLineLabel, for oneLine's
 * flattening of breaks and direction controls, and for plainToolTip. Compile-time checks show
 * TextLabel offers no setter that would read markup or open links, and the runtime tests check
 * that text is drawn exactly as written. Wrapping is judged against a bare QLabel or a freshly
 * made TextLabel, and cutting against labels in a shown window. Long text from outside comes from
 * hostileText, and deliverPostedEvents lets queued layout work finish before anything is measured.
 */
#include "outside_text.h"
#include "support/event_waits.h"
#include "support/screenshot.h"
#include "ui/common/one_line_text.h"
#include "ui/common/plain_tool_tip.h"
#include "ui/common/text_label.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

// What would let markup in is not there to call (as it is on a bare label).
template <typename Label>
concept CanReadMarkup = requires(Label& label)
{
    // The requires-expression only has to compile and never runs, so nothing here really sets a
    // format.
    label.setTextFormat(Qt::RichText);
};
template <typename Label>
concept CanOpenLinks = requires(Label& label)
{
    label.setOpenExternalLinks(true);
};
// QLabel passing each concept shows the concepts are written right, so TextLabel failing them
// means those calls are not available on it.
static_assert(CanReadMarkup<QLabel> && !CanReadMarkup<TextLabel>);
static_assert(CanOpenLinks<QLabel> && !CanOpenLinks<TextLabel>);

namespace {

// A name on one line, alone in a shown window of the given size.
struct ShownOneLineLabel {
    // The label is parented to the window before the resize and show, and the posted events are
    // delivered last, so its shown text already reflects the window's width when a test reads it.
    explicit ShownOneLineLabel(QSize size)
    {
        auto* column = new QVBoxLayout(&window);
        label = makeOneLineLabel(QStringLiteral("东京 01"), TextStyle::Body, TextColor::Primary, &window);
        column->addWidget(label);
        window.resize(size);
        window.show();
        deliverPostedEvents();
    }

    QWidget window;
    // The window owns the label through its parent, so this pointer owns nothing and lives as long
    // as the window.
    TextLabel* label = nullptr;
};

} // namespace

TEST(TextLabel, MarkupIsDrawnAsWrittenByEveryKindOfLabel)
{
    struct Case {
        const char* name;
        std::function<TextLabel*(const QString&)> make;
    };
    const Case cases[] = {
        {"plain", [](const QString& text) { return makeLabel(text, TextStyle::Body); }},
        {"weighted", [](const QString& text) { return makeLabel(text, TextStyle::Body, QFont::Bold); }},
        {"wrapped", [](const QString& text) { return makeWrappedLabel(text, TextStyle::Body); }},
        {"one line", [](const QString& text) { return makeOneLineLabel(text, TextStyle::Body); }},
    };
    // Without a blank, so that no kind wraps it.
    const QString markup = QStringLiteral("<b>x</b><i>y</i><u>z</u>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The label is made without a parent, so the unique_ptr is its only owner.
        std::unique_ptr<TextLabel> label(c.make(markup));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), markup);
        // Drawn with its tags: room for the whole text, on however many lines, where read as markup
        // it would be three letters.
        const QSize room = label->sizeHint();
        const QFontMetrics metrics = label->fontMetrics();
        // The tags run to 24 characters against 3 letters, so an area smaller than the whole
        // string's advance times one line means the tags were not drawn.
        EXPECT_GE(room.width() * room.height(), metrics.horizontalAdvance(markup) * metrics.height());
    }
}

TEST(OneLineText, BreaksBecomeASpaceAndDirectionControlsGo)
{
    struct Case {
        const char* name;
        QString text;
        QString line;
    };
    const Case cases[] = {
        {"plain text stays", QStringLiteral("东京 01 <b>"), QStringLiteral("东京 01 <b>")},
        {"line feed", QStringLiteral("a\nb"), QStringLiteral("a b")},
        {"carriage return and line feed are one break", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"vertical tab, form feed, next line", QStringLiteral("a\vb\fc\u0085d"), QStringLiteral("a b c d")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        {"embeddings and overrides", QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee"), QStringLiteral("abcde")},
        {"isolates", QStringLiteral("\u2066a\u2067b\u2068c\u2069"), QStringLiteral("abc")},
        {"marks that only set a direction stay", QStringLiteral("a\u200Fb\u200E"), QStringLiteral("a\u200Fb\u200E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Line breaks turn into one space, a CR LF pair counting as one break, while embeddings,
        // overrides and isolates are dropped; the marks U+200E and U+200F are kept.
        EXPECT_EQ(oneLine(c.text), c.line);
    }
}

TEST(TextLabel, ALongNameOnOneLineIsCutToTheRoomAndLeavesTheWindowItsSize)
{
    ShownOneLineLabel shown(QSize(300, 80));
    auto& window = shown.window;
    auto* label = shown.label;
    // At 300 pixels the short name fits, so nothing is cut yet.
    EXPECT_EQ(label->shownText(), QStringLiteral("东京 01"));
    const QSize before = window.size();

    const QString name = hostileText(QStringLiteral("node"));
    label->setText(name);
    deliverPostedEvents();
    // The layout keeps the window's size and its minimum stays narrower, so the long name is cut
    // to the room instead of widening the window.
    EXPECT_EQ(window.size(), before);
    EXPECT_LT(window.minimumSizeHint().width(), before.width());
    expectOnOneLine(*label, name);
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("one-line-label-hostile")).isEmpty());
}

TEST(TextLabel, AOneLineLabelAtTheSizeItAsksForShowsItsTextWhole)
{
    // Ordinary texts of the three languages, whose widths fall between whole pixels.
    const QString texts[] = {
        QStringLiteral("流量: 37.5/200 GB"),         QStringLiteral("Traffic: 37.5/200 GB"),
        QStringLiteral("トラフィック: 37.5/200 GB"), QStringLiteral("东京 01 · 高级线路"),
        QStringLiteral("Tokyo Premium 02"),          QStringLiteral("東京 プレミアム 02"),
    };
    for (const auto style : {TextStyle::Caption2, TextStyle::Caption, TextStyle::Callout, TextStyle::Body}) {
        for (const auto& text : texts) {
            // The style goes into the trace as its int value, because TextStyle has no string form
            // here.
            SCOPED_TRACE(text.toStdString() + " in style " + std::to_string(int(style)));
            std::unique_ptr<TextLabel> label(makeOneLineLabel(text, style));
            // Widths fall between whole pixels, so a size hint that dropped the fraction would
            // leave the label a little too narrow and cut the last character.
            label->resize(label->sizeHint());
            EXPECT_EQ(label->shownText(), text);
        }
    }
}

TEST(TextLabel, AWrappingLabelBreaksAWordLongerThanItsRoomAndLeavesTheWindowItsWidth)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = makeWrappedLabel(QStringLiteral("东京 01"), TextStyle::Body, TextColor::Primary, &window);
    column->addWidget(label);
    // The stretch takes the spare height, so the label grows only by the lines it needs.
    column->addStretch();
    window.resize(300, 400);
    window.show();
    deliverPostedEvents();
    const QSize before = window.size();
    const int lineHeight = label->fontMetrics().height();

    label->setText(hostileText(QStringLiteral("message")));
    deliverPostedEvents();
    // Taller, as it has to be, but not wider.
    EXPECT_EQ(window.width(), before.width());
    EXPECT_LE(label->width(), before.width());
    // 10,000 characters on lines of at most 300 pixels: many lines, however few blanks they have.
    EXPECT_GT(label->heightForWidth(label->width()), 20 * lineHeight);
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("wrapped-label-hostile")).isEmpty());
}

TEST(PlainToolTip, ATextFromOutsideReadsAsWritten)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"markup", QStringLiteral("/opt/<b>x</b>/<img src=\"file:///etc/hostname\">app")},
        {"entities", QStringLiteral("/opt/a &amp; b &lt;c&gt;")},
        {"runs of blanks", QStringLiteral("/opt/two  blanks")},
        {"plain", QStringLiteral("/usr/bin/firefox")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tip = plainToolTip(c.text);
        // A tool tip that looks like markup is drawn as a document of it.
        EXPECT_TRUE(Qt::mightBeRichText(tip));
        QTextDocument drawn;
        drawn.setHtml(tip);
        EXPECT_EQ(drawn.toPlainText(), c.text);
    }
}

TEST(TextLabel, OrdinaryTextWrapsAtWordsAsABareLabelWrapsIt)
{
    const QString texts[] = {
        QStringLiteral("本周六 02:00–04:00 将对香港线路进行维护，期间可能短暂断线。给您带来不便，敬请谅解。"),
        QStringLiteral("Maintenance of the Hong Kong line on Saturday, with short interruptions."),
    };
    for (const auto& text : texts) {
        std::unique_ptr<TextLabel> label(makeWrappedLabel(text, TextStyle::Body));
        QLabel bare(text);
        bare.setFont(label->font());
        bare.setTextFormat(Qt::PlainText);
        bare.setWordWrap(true);
        // There are 101 widths per text (100, 103, … up to 400), so any width where the two wrap
        // at different words shows up.
        for (int width = 100; width <= 400; width += 3) {
            SCOPED_TRACE(text.left(8).toStdString() + " at " + std::to_string(width));
            // As many lines (the two measure a line's height a pixel apart).
            EXPECT_NEAR(label->heightForWidth(width), bare.heightForWidth(width),
                        label->fontMetrics().lineSpacing() / 2);
        }
    }
}

TEST(TextLabel, AWrappingLabelStartsANewLineAtEveryKindOfBreakAsAtALineFeed)
{
    // As a text the user may select is laid out, and as the alerts show it.
    const QStringList lines{QStringLiteral("东京 01"), QStringLiteral("Maintenance on Saturday"),
                            QStringLiteral("香港")};
    // The reference text uses line feeds, and every other break kind must match it in size, height
    // and pixels.
    const std::unique_ptr<TextLabel> split(makeWrappedLabel(lines.join(u'\n'), TextStyle::Body));
    for (const QString& lineBreak :
         {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2028"), QStringLiteral("\u2029")}) {
        // The trace names the break by its last code unit in hex, for example "a" for CR LF and
        // "2028" for the line separator.
        SCOPED_TRACE(QString::number(lineBreak.back().unicode(), 16).toStdString());
        const std::unique_ptr<TextLabel> label(makeWrappedLabel(lines.join(lineBreak), TextStyle::Body));
        EXPECT_EQ(label->sizeHint(), split->sizeHint());
        EXPECT_EQ(label->heightForWidth(300), split->heightForWidth(300));
        // Both labels get the same size before grabbing, so any difference between the images
        // comes from the layout.
        label->resize(split->sizeHint());
        split->resize(split->sizeHint());
        EXPECT_EQ(label->grab().toImage(), split->grab().toImage());
    }
}

TEST(TextLabel, ACutNameShowsMoreOfItselfAsItsToolTipAndAWholeOneNone)
{
    ShownOneLineLabel shown(QSize(160, 60));
    auto* label = shown.label;
    // Hiding first keeps a tip left over from an earlier hover from being read, and an empty
    // string means no tip was shown.
    const auto hover = [label] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(label, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(hover().isEmpty()) << "a name shown whole needs no tooltip";

    // The name mixes markup, a line feed and a right-to-left override, so the tip must be both
    // flattened and escaped.
    const QString name = QStringLiteral("<b>Tokyo</b>\nPremium \u202Eline 02 with a long name");
    label->setText(name);
    deliverPostedEvents();
    // If the name were not cut, the tip check below would prove nothing, so the test stops here.
    ASSERT_NE(label->shownText(), oneLine(name));
    const QString tip = hover();
    QTextDocument drawn;
    drawn.setHtml(tip);
    // The tip decoded as HTML gives back exactly oneLine(name), with no tag or entity read as
    // markup.
    EXPECT_EQ(drawn.toPlainText(), oneLine(name)) << "on one line, as written";

    label->setText(hostileText(QStringLiteral("node")));
    deliverPostedEvents();
    drawn.setHtml(hover());
    // The tip of a very long name is held to about 80 average characters wide.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(drawn.toPlainText()), label->fontMetrics().averageCharWidth() * 80)
        << "a name of thousands does not cover the screen";
    // Hiding the tip here keeps it from showing up in a later test.
    QToolTip::hideText();
}

TEST(TextLabel, AWrappedLabelAnswersAndDrawsAsANewOneAfterItsWidthTextOrFontChanges)
{
    // One label asked and drawn after each change, against a label made anew for what it then holds.
    const QString shortText = QStringLiteral("东京 01 · 高级线路");
    const QString longText = QStringLiteral("Maintenance of the Hong Kong line on Saturday, 维护期间可能短暂断线。").repeated(12);
    std::unique_ptr<TextLabel> label(makeWrappedLabel(shortText, TextStyle::Body));
    // The steps change the same label one after another, so each step starts from the state the
    // steps before it left behind.
    const struct {
        const char* name;
        std::function<void(TextLabel&)> change;
        int width;
    } steps[] = {
        {"narrow", [](TextLabel&) {}, 120},
        {"wide", [](TextLabel&) {}, 300},
        {"narrow again", [](TextLabel&) {}, 120},
        {"a longer text", [&](TextLabel& shown) { shown.setText(longText); }, 120},
        {"the longer text wide", [](TextLabel&) {}, 300},
        {"a larger font", [](TextLabel& shown) { shown.setFont(Theme::of(&shown).font(TextStyle::Title)); }, 300},
        {"the short text again", [&](TextLabel& shown) { shown.setText(shortText); }, 300},
        {"right to left", [](TextLabel& shown) { shown.setLayoutDirection(Qt::RightToLeft); }, 300},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*label);
        // The fresh label copies the current text, font and direction, so it stands for what the
        // changed label should now be.
        std::unique_ptr<TextLabel> fresh(makeWrappedLabel(label->text(), TextStyle::Body));
        fresh->setFont(label->font());
        fresh->setLayoutDirection(label->layoutDirection());
        EXPECT_EQ(label->heightForWidth(step.width), fresh->heightForWidth(step.width));
        EXPECT_EQ(label->sizeHint(), fresh->sizeHint());
        EXPECT_EQ(label->minimumSizeHint(), fresh->minimumSizeHint());
        // Both labels are sized from the fresh label's answer, so the image comparison does not
        // rely on the changed label's own, possibly stale, answer.
        const QSize size(step.width, fresh->heightForWidth(step.width));
        label->resize(size);
        fresh->resize(size);
        EXPECT_EQ(label->grab().toImage(), fresh->grab().toImage());
    }
    const std::unique_ptr<TextLabel> longer(makeWrappedLabel(longText, TextStyle::Body));
    // If both texts laid out alike, the text changes above would have been tested on nothing.
    EXPECT_GT(longer->heightForWidth(120), label->heightForWidth(120)) << "the texts tried lay out differently";
}
