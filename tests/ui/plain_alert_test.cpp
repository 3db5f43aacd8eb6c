// Alerts that show a text from outside: the service's answer to a withdrawal, an update's notes.
#include "support/qt_printers.h"
#include "support/scoped_theme.h"
#include "support/screenshot.h"
#include "ui/common/plain_alert.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The alert's label that shows text starting as `text` does.
QLabel* labelShowing(const QMessageBox& alert, const QString& text)
{
    // A label matches on its text's first four characters. The cut text still starts with them, so
    // 20,000 W's find the label showing 1000 W's and "…". Empty text never matches, and no match
    // gives nullptr.
    for (auto* label : alert.findChildren<QLabel*>())
        if (!text.isEmpty() && label->text().startsWith(text.left(4)))
            return label;
    return nullptr;
}

} // namespace

// Each case runs twice, once as the main text and once as the informative text under "main". Text
// is cut to 1000 letters or 24 lines, each time with "…" added.
TEST(PlainAlert, ATextFromOutsideShowsWholeUpToItsBoundAndTheAlertStaysOnTheScreen)
{
    const ScopedTheme theme;
    QWidget window;
    window.resize(980, 680);
    window.show();
    const QString ordinary = QStringLiteral("余额不足，无法提现");
    // One letter, 'e', followed by 40 combining acute marks: 41 UTF-16 units. 1001 of them must be
    // cut after the 1000th whole letter, at 41000 units, never inside a letter's marks.
    const QString marked = QStringLiteral("e") + QString(40, QChar(0x0301));
    // `count` short lines ended by `lineBreak`, the last without it.
    const auto lines = [](int count, const QString& lineBreak) -> QString {
        // lines(2, "\r\n") gives "line\r\nline\r\nline" chopped… that is, "line\r\nline\r\n" with
        // its last break chopped, giving "line\r\nline".
        return QString(QStringLiteral("line") + lineBreak).repeated(count).chopped(lineBreak.size());
    };
    struct Case {
        std::string name;
        QString text;
        QString shown;
    };
    std::vector<Case> cases = {
        {"ordinary", ordinary, ordinary},
        {"a word of 20,000 letters", QString(20000, QLatin1Char('W')),
         QString(1000, QLatin1Char('W')) + QStringLiteral("…")},
        {"a letter with its marks is not cut apart", marked.repeated(1001),
         marked.repeated(1000) + QStringLiteral("…")},
    };
    // Every break the label starts a new line at counts as one, a CR LF pair included.
    const struct {
        const char* name;
        QString lineBreak;
    } breaks[] = {
        {"LF", QStringLiteral("\n")},       {"CR LF", QStringLiteral("\r\n")},  {"CR", QStringLiteral("\r")},
        {"U+2028", QString(QChar(0x2028))}, {"U+2029", QString(QChar(0x2029))},
    };
    for (const auto& b : breaks) {
        const auto name = std::string(b.name);
        cases.push_back({"24 lines split by " + name, lines(24, b.lineBreak), lines(24, b.lineBreak)});
        // Because lines(24, …) ends without a break, the expected "…" follows the 24th "line"
        // directly.
        cases.push_back(
            {"25 lines split by " + name, lines(25, b.lineBreak), lines(24, b.lineBreak) + QStringLiteral("…")});
        cases.push_back(
            {"400 lines split by " + name, lines(400, b.lineBreak), lines(24, b.lineBreak) + QStringLiteral("…")});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool informative : {false, true}) {
            auto* alert = makePlainAlert(QMessageBox::NoIcon, QStringLiteral("title"), QString(), &window);
            setPlainTexts(alert, informative ? QStringLiteral("main") : c.text, informative ? c.text : QString());
            // open() shows the alert modally without blocking, and processEvents lets it lay out
            // before its label and height are read.
            alert->open();
            QCoreApplication::processEvents();
            const auto* label = labelShowing(*alert, c.text);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), c.shown);
            EXPECT_LT(alert->height(), 1000) << "taller than a screen";
            // Only one case is saved as a picture, the 400 CR LF lines given as main text.
            if (c.name == "400 lines split by CR LF" && !informative)
                EXPECT_FALSE(saveScreenshot(*alert, QStringLiteral("plain-alert-cr-lf-lines")).isEmpty());
            alert->close();
        }
    }
}
