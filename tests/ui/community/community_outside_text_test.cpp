// The community sheets over a service whose texts are hostile (markup, direction overrides, line
// breaks, 10,000 characters) or hold one word longer than the sheet is wide.
#include "community_world.h"
#include "outside_text.h"
#include "support/screenshot.h"
#include "ui/community/invite_view.h"
#include "ui/community/message_bubble.h"
#include "ui/community/support_view.h"
#include "ui/community/ticket_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

namespace {

// Every field in `fields` shows under `sheet` on one line, and the sheet holds its content.
void expectShownOnOneLineWithin(const QWidget& sheet, const QStringList& fields)
{
    // The three sheet-wide checks run first and hold whatever fields are passed; the loop then
    // finds each field by its full text and checks every label showing it.
    expectEveryLabelPlain(sheet);
    expectContentFitsItsWindow(sheet);
    expectOnlyHostileTextCut(sheet);
    for (const auto& field : fields) {
        // Only the first eight characters name the field in a failure, so a 10,000-character value
        // does not flood the output.
        SCOPED_TRACE(field.left(8).toStdString());
        const auto labels = labelsShowing(sheet, field);
        // Fails when no label shows the field at all; without it the inner loop would pass by
        // checking nothing.
        EXPECT_FALSE(labels.isEmpty());
        for (const auto* label : labels)
            expectOnOneLine(*label, field);
    }
}

} // namespace

TEST(CommunityOutsideText, TheInvitationsCodeUsersAndPlansStayOnOneLineWithinTheSheet)
{
    CommunityWorld world;
    // The service's state is changed in place before the sheet opens, so the sheet shows these
    // values once loaded.
    auto& state = world.service.state();
    state.account.inviteCode = hostileText(QStringLiteral("code"));
    const QString email = hostileText(QStringLiteral("mail"));
    const QString joined = hostileText(QStringLiteral("joined"));
    const QString plan = hostileText(QStringLiteral("plan"));
    state.invitedUsers = {QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("created_at"), joined}}};
    // Copies the first seeded commission, so the list must not be empty; the copy gets the hostile
    // plan name and then replaces the whole list, keeping the record's other fields as seeded.
    auto record = state.commissions.first().toObject();
    record[QStringLiteral("plan_name")] = plan;
    state.commissions = {record};
    auto* sheet = openLoaded<InviteView>(world.window, {.api = *world.api});

    // The code is read back from the state, the same string the service holds.
    expectShownOnOneLineWithin(*sheet, {state.account.inviteCode, email, joined, plan});
    EXPECT_FALSE(saveScreenshot(*sheet, QStringLiteral("invite-hostile-fields")).isEmpty());
}

TEST(CommunityOutsideText, ATicketsSubjectStaysOnOneLineWithinTheList)
{
    CommunityWorld world;
    // A reference into the service's state, so the new subject is what the sheet loads; the ticket
    // list must hold at least one ticket.
    auto& ticket = world.service.state().tickets.first();
    ticket.subject = hostileText(QStringLiteral("subject"));
    auto* sheet = openLoaded<SupportView>(world.window, {.api = *world.api, .makeTimer = world.manualTimers()});

    expectShownOnOneLineWithin(*sheet, {ticket.subject});
    EXPECT_FALSE(saveScreenshot(*sheet, QStringLiteral("support-hostile-subject")).isEmpty());
}

TEST(CommunityOutsideText, AWordWiderThanTheBubbleBreaksInsideItAndTheUsersOwnBubbleStaysInView)
{
    CommunityWorld world;
    auto& ticket = world.service.state().tickets.first();
    // After its prefix the word holds 400 letters with nowhere to break, far wider than any
    // bubble, so it stays inside only if broken mid-word.
    const QString word = QStringLiteral("https://203.0.113.9/") + QString(400, QLatin1Char('W'));
    // The ticket's second message; it is checked below as the second bubble, so bubbles are taken
    // to come in message order.
    ticket.messages[1].content = QStringLiteral("请看 ") + word;
    ticket.messages[1].senderName = hostileText(QStringLiteral("sender"));
    auto* sheet = openLoaded<SupportView>(world.window, {.api = *world.api, .makeTimer = world.manualTimers()});
    // Clicking the row whose id matches opens that ticket's conversation; the wait then holds
    // until it is selected and no longer loading, and settle lets the layout finish before sizes
    // are read.
    for (auto* row : sheet->findChildren<TicketRow*>()) {
        if (row->ticketId() == ticket.id)
            row->click();
    }
    CommunityWorld::waitUntil([sheet] { return sheet->selectedTicketId() && !sheet->isConversationLoading(); });
    settle();

    expectEveryLabelPlain(*sheet);
    expectContentFitsItsWindow(*sheet);
    const auto bubbles = sheet->findChildren<MessageBubble*>();
    // Three bubbles: the seeded ticket holds three messages.
    ASSERT_EQ(bubbles.size(), 3);
    for (const auto* bubble : bubbles) {
        const auto* text = bubble->findChild<TextLabel*>(QStringLiteral("bubble"));
        SCOPED_TRACE(text->text().left(20).toStdString());
        // The text label's rectangle in the sheet's coordinates; both its edges must lie within
        // the sheet.
        const QRect shown(text->mapTo(sheet, QPoint(0, 0)), text->size());
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), sheet->width());
        // The whole text fits the bubble's height at its width, the long word broken.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
    const auto* reply = bubbles[1]->findChild<TextLabel*>(QStringLiteral("bubble"));
    // At least four font lines tall: a single line could not hold the 400 letters at the bubble's
    // width.
    EXPECT_GE(reply->height(), 4 * reply->fontMetrics().height()) << "the word is broken over lines";
    const auto* sender = bubbles[1]->findChild<TextLabel*>(QStringLiteral("sender"));
    ASSERT_TRUE(sender);
    // Calling hostileText again with the same tag must give the same string that was stored.
    expectOnOneLine(*sender, hostileText(QStringLiteral("sender")));
    EXPECT_FALSE(saveScreenshot(*sheet, QStringLiteral("support-chat-long-word")).isEmpty());
}

TEST(CommunityOutsideText, MarksStackedOnALetterStayOnItsLineInsideTheBubble)
{
    // A hundred marks under a letter of the first line and over one of the last: the middle line
    // and the bubble's padding are drawn as they are without them.
    const QString marked = QStringLiteral("a") + QString(100, QChar(0x0316)) + QStringLiteral("\nx\ne")
        + QString(100, QChar(0x0301));
    // The same three letters without marks: the image each marked one is compared with.
    const QString plain = QStringLiteral("a\nx\ne");
    // Both kinds of bubble: is_admin 0 for the user's own, 1 for the staff's.
    for (const bool mine : {false, true}) {
        SCOPED_TRACE(mine ? "the user's own" : "the staff's");
        struct Drawn {
            QImage image;
            QRect text; // the room the lines are drawn in
            // QFontMetrics has no default constructor, so the field starts from a default font and
            // is replaced by the bubble's.
            QFontMetrics metrics{QFont()};
        };
        // Each call builds and destroys its own 360 by 300 window with the bubble above a stretch,
        // so both texts are laid out alike; image, rectangle and metrics are copied out before the
        // window goes.
        const auto draw = [mine](const QString& text) {
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->addWidget(new MessageBubble({.content = text, .is_admin = mine ? 0 : 1}, &window));
            column->addStretch();
            window.resize(360, 300);
            window.show();
            settle();
            auto* bubble = window.findChild<TextLabel*>(QStringLiteral("bubble"));
            saveScreenshot(window, QStringLiteral("support-bubble-stacked-marks"));
            return Drawn{bubble->grab().toImage(), bubble->contentsRect(), bubble->fontMetrics()};
        };
        const Drawn without = draw(plain);
        const Drawn withMarks = draw(marked);
        // Equal sizes mean the marks did not grow the bubble, so the pixel rows below can be
        // compared one for one.
        ASSERT_EQ(withMarks.image.size(), without.image.size());
        // Three lines of the same height fill the room; the middle one lies a line below its top.
        const int line = withMarks.text.height() / 3;
        ASSERT_GE(line, withMarks.metrics.height());
        const auto rowsAlike = [&](int from, int to) {
            for (int y = from; y < to; ++y) {
                for (int x = 0; x < without.image.width(); ++x) {
                    if (withMarks.image.pixel(x, y) != without.image.pixel(x, y))
                        return testing::AssertionFailure() << "differs at " << x << "," << y;
                }
            }
            return testing::AssertionSuccess();
        };
        const int top = withMarks.text.top();
        EXPECT_TRUE(rowsAlike(0, top)) << "above the text";
        // One row is left out at each end of the middle band, so the edges it shares with the
        // marked first and last lines are not compared.
        EXPECT_TRUE(rowsAlike(top + line + 1, top + 2 * line - 1)) << "the middle line";
        EXPECT_TRUE(rowsAlike(withMarks.text.bottom() + 1, without.image.height())) << "below the text";
    }
}

TEST(CommunityOutsideText, AMessageEndsItsLinesAtEveryKindOfBreakAsAtALineFeed)
{
    // A bubble as narrow as its longest line and as tall as its lines, however they end.
    const auto bubbleSize = [](const QString& text) {
        // The same window and layout as the marked-text test, with a staff bubble; the label's
        // whole size is returned.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new MessageBubble({.content = text, .is_admin = 1}, &window));
        column->addStretch();
        window.resize(360, 300);
        window.show();
        settle();
        return window.findChild<TextLabel*>(QStringLiteral("bubble"))->size();
    };
    const QStringList lines{QStringLiteral("好的"), QStringLiteral("谢谢您的耐心等待"), QStringLiteral("稍后回复")};
    // The size with line feeds is the reference each other break must match in both width and
    // height.
    const QSize split = bubbleSize(lines.join(u'\n'));
    for (const QString& lineBreak :
         {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2028"), QStringLiteral("\u2029")}) {
        // The trace names the break by its last character in hex: d for both CR LF and CR, 2028
        // and 2029 for the Unicode line and paragraph separators.
        SCOPED_TRACE(QString::number(lineBreak.back().unicode(), 16).toStdString());
        EXPECT_EQ(bubbleSize(lines.join(lineBreak)), split);
    }
}
