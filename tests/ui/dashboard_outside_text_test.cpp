/*
 * Checks that texts sent from outside, such as node names, regions, plans, invite codes, expiries,
 * log lines and public addresses, reach the dashboard and the compact window as plain text on one
 * line, cut where needed, without changing the window's size or pushing any card out of the view.
 * DashboardOutsideText signs in with one node built from hostileText, marks it favourite and
 * recent, and fills the profile with hostile fields. Its tests then connect to that node and check
 * every label with the outside_text helpers. DashboardLongTexts passes both kinds of longTexts
 * through four connection states, with a maximize-and-restore check for each state.
 */
#include "dashboard_fixture.h"
#include "long_texts.h"
#include "outside_text.h"
#include "support/event_waits.h"
#include "support/screenshot.h"
#include "ui/dashboard/connection_card.h"
#include "ui/dashboard/connection_log_card.h"
#include "ui/dashboard/node_cards.h"
#include "ui/dashboard/public_ip_card.h"
#include "ui/dashboard/subscription_card.h"
#include "ui/dashboard/traffic_cards.h"
#include "ui/shell/compact_dashboard.h"

#include <QLayout>

// The dashboard and the compact window over a service whose node and plan names are hostile:
// markup, direction overrides, line breaks and 10,000 characters.
class DashboardOutsideText : public DashboardFixture {
protected:
    // Node 1 is made favourite and recent so that its name also shows in those cards' rows and in
    // the node list. This is why the first test counts five labels showing it.
    void SetUp() override
    {
        // The region, passed as the fifth argument, is hostile as well, so the place shown next to
        // the node is tested too.
        Node hostile = node(1, name, QStringLiteral("online"), 42, hostileText(QStringLiteral("region")));
        appState.toggleFavorite(1);
        signIn({hostile, node(2, QStringLiteral("香港 02"))});
        appState.addRecent(1);
        auto profile = sampleProfile();
        profile.plan = hostileText(QStringLiteral("plan"));
        profile.inviteCode = hostileText(QStringLiteral("code"));
        profile.expire = hostileText(QStringLiteral("expire"));
        appState.setProfile(profile);
        // The node is only stored here. The tests connect to it after they measure the window's
        // resting size.
        connected = hostile;
    }

    // Member initializers run before SetUp's body, so name is ready when the node is built.
    const QString name = hostileText(QStringLiteral("node"));
    Node connected;
};

TEST_F(DashboardOutsideText, NamesAreDrawnAsWrittenOnOneLineAndTheWindowKeepsItsSize)
{
    auto& dashboard = showView();
    // The public address lookup and the posted events must settle first, so that the size recorded
    // below is the window's resting size.
    waitUntil([&] { return !dashboard.isFetchingIP(); });
    deliverPostedEvents();
    const QSize size = dashboard.size();

    connectTo(connected);
    // The log entry carries a hostile message and the node name as its badge, which is the fifth
    // label counted below.
    vpn.addLog(ConnectionLogEntry::LogType::connected, hostileText(QStringLiteral("message")), name);
    // The log is unfolded so that its entry is laid out and its labels are checked too.
    dashboard.logCard()->setExpanded(true);
    deliverPostedEvents();

    // The hostile texts must not grow the window, whatever their length or line breaks.
    EXPECT_EQ(dashboard.size(), size);
    expectContentFitsItsWindow(dashboard);
    expectOnlyHostileTextCut(dashboard);
    expectEveryLabelPlain(dashboard);
    // The connection card, the favourite, recent and listed rows and the log's node badge.
    const auto labels = labelsShowing(dashboard, name);
    // A card that dropped the name, or showed it twice, would change this count.
    EXPECT_EQ(labels.size(), 5);
    for (const auto* label : labels) {
        // The trace names the label's parent class, so a failure says which card broke.
        SCOPED_TRACE(label->parentWidget()->metaObject()->className());
        expectOnOneLine(*label, name);
    }
    // The plan and the expiry in the subscription card, the invite code and the expiry in the
    // invite card.
    const auto& profile = *appState.profile();
    // The optional fields are dereferenced without a check because SetUp set all three.
    for (const auto& field : {*profile.plan, *profile.inviteCode, *profile.expire}) {
        // Only the first six characters go into the trace, since a field can be 10,000 characters
        // long.
        SCOPED_TRACE(field.left(6).toStdString());
        const auto shown = labelsShowing(dashboard, field);
        EXPECT_FALSE(shown.isEmpty());
        for (const auto* label : shown)
            expectOnOneLine(*label, field);
    }
    auto* content = dashboard.findChild<QWidget*>(QStringLiteral("dashboardContent"));
    // The width is kept and the height is set to the content's size hint plus 4 px, so the
    // screenshot shows every card without scrolling.
    dashboard.resize(size.width(), content->sizeHint().height() + 4);
    EXPECT_FALSE(saveScreenshot(dashboard, QStringLiteral("dashboard-hostile-names")).isEmpty());
}

TEST_F(DashboardOutsideText, TheCompactWindowShowsTheNodeOnOneLineAtItsSize)
{
    // The compact window is built over the same engine, app state and settings store as the full
    // dashboard.
    CompactDashboard compact({vpn, appState, *settings.store});
    compact.show();
    deliverPostedEvents();
    const QSize size = compact.size();

    connectTo(connected);
    deliverPostedEvents();

    EXPECT_EQ(compact.size(), size);
    expectContentFitsItsWindow(compact);
    expectEveryLabelPlain(compact);
    const auto labels = labelsShowing(compact, name);
    // ASSERT rather than EXPECT, so that labels.first() is never called on an empty list.
    ASSERT_EQ(labels.size(), 1);
    expectOnOneLine(*labels.first(), name);
    EXPECT_FALSE(saveScreenshot(compact, QStringLiteral("compact-hostile-name")).isEmpty());
}

// There is no extra setup. Each test signs in and fills the texts itself, so one test can run
// several passes.
class DashboardLongTexts : public DashboardFixture {};

// The longest texts the service and the address lookup may send, in every card at once: the node's
// name, place, host and protocol, the plan, the expiry, the invitation code, a log line and the
// public address with its place. Each card shown stays within the view, as wide as with short
// texts, connected or not, whether or not any card holds text that wraps (the system proxy's hint,
// the unfolded log), at the window's size and after the window was wider (maximized, then
// restored); the long texts are cut with "…".
TEST_F(DashboardLongTexts, EveryCardStaysWithinTheViewsWidthWhateverTheLengthOfItsTexts)
{
    // This is one combination of connection, system proxy and log fold. The name is used as the
    // trace.
    struct State {
        const char* name;
        bool connected;
        bool systemProxy;
        bool logUnfolded;
    };
    const State states[] = {
        {"connected, the system proxy on, the log folded: no text wraps", true, true, false},
        {"connected, the system proxy off, its hint wrapping", true, false, false},
        {"connected, the log unfolded", true, true, true},
        {"disconnected, the log folded", false, false, false},
    };
    // The value 0 selects the hostile variant of each longTexts entry and 1 selects the variant
    // made of over-wide words. Both passes reuse the same fixture state.
    for (const int kind : {0, 1}) {
        const auto longText = [kind](const char* tag) { return longTexts(QString::fromLatin1(tag)).at(kind); };
        SCOPED_TRACE(kind == 0 ? "hostile texts" : "words wider than any window");
        Node listed = node(1, longText("node"), QStringLiteral("online"), 42, longText("place"));
        listed.server = longText("host");
        listed.method = longText("protocol");
        // toggleFavorite flips the mark. Without this check, the second pass would unmark node 1
        // and its favourite row would vanish.
        if (!appState.isFavorite(1))
            appState.toggleFavorite(1);
        signIn({listed, node(2, QStringLiteral("香港 02"))});
        appState.addRecent(1);
        auto profile = sampleProfile();
        profile.plan = longText("plan");
        profile.expire = longText("expire");
        profile.inviteCode = longText("code");
        appState.setProfile(profile);
        const QString address = longText("address");
        ipEndpoint.addresses = {address};
        ipEndpoint.city = longText("city");
        // The log is emptied first, so the second pass shows one entry and not two.
        vpn.setConnectionLog({});
        vpn.addLog(ConnectionLogEntry::LogType::connected, longText("message"), listed.name);

        for (const auto& state : states) {
            SCOPED_TRACE(state.name);
            if (state.connected) {
                connectTo(listed);
            } else {
                // On disconnect the node is cleared as well, since the previous state may have
                // left it connected.
                vpn.setState(ConnectionState::disconnected);
                vpn.setConnectedNode(std::nullopt);
            }
            vpn.setSystemProxyEnabled(state.systemProxy);
            // A fresh view is made for each state, because view.reset() at the end of each state
            // destroys the old one.
            auto& dashboard = showView();
            // The test waits for the lookup to return, so the public address card holds the long
            // address and city before measuring.
            waitUntil([&] { return dashboard.publicIP().has_value(); });
            dashboard.logCard()->setExpanded(state.logUnfolded);
            deliverPostedEvents();
            const auto* content = dashboard.findChild<QWidget*>(QStringLiteral("dashboardContent"));
            ASSERT_TRUE(content);
            // The content's parent is the area that the content is laid out in, so every card's
            // width is judged against it.
            const QWidget* viewport = content->parentWidget();
            const QList<const QWidget*> cards{dashboard.connectionCard(),   dashboard.detailsCard(),
                                              dashboard.trafficCard(),      dashboard.publicIPCard(),
                                              dashboard.subscriptionCard(), dashboard.favoritesCard(),
                                              dashboard.recentCard(),       dashboard.inviteCard(),
                                              dashboard.nodeCard(),         dashboard.logCard()};
            // Each shown card's right edge, mapped into the viewport, must sit on the content's
            // right margin. For example, with a 460 px viewport and a 16 px margin, every card
            // ends at x = 444.
            const auto expectEveryCardWithinTheView = [&] {
                deliverPostedEvents();
                EXPECT_EQ(content->width(), viewport->width());
                const int rightEdge = viewport->width() - content->layout()->contentsMargins().right();
                for (const auto* card : cards) {
                    SCOPED_TRACE(card->metaObject()->className());
                    // The details card shows only while connected. Every other card listed must
                    // show in every state.
                    const bool shown = state.connected || card != dashboard.detailsCard();
                    EXPECT_EQ(card->isVisibleTo(&dashboard), shown);
                    if (shown) {
                        EXPECT_EQ(card->mapTo(viewport, QPoint(card->width(), 0)).x(), rightEdge);
                    }
                }
                expectContentFitsItsWindow(dashboard);
            };
            expectEveryCardWithinTheView();
            const QSize size = dashboard.size();
            // The window is widened to 1400 px and then restored, so that cards laid out wider
            // must shrink back to the view.
            dashboard.resize(1400, size.height());
            deliverPostedEvents();
            dashboard.resize(size);
            expectEveryCardWithinTheView();

            // These texts must end in "…". The protocol, the region line and the host with ":443"
            // show only while connected.
            QStringList cut{listed.name, *profile.plan, *profile.expire, *profile.inviteCode,
                            dashboard.publicIP()->locationText()};
            if (state.connected)
                cut << listed.method.toUpper() << listed.regionEmoji() + QLatin1Char(' ') + *listed.location
                    << listed.server + QStringLiteral(":443");
            expectOnlyTheseCut(dashboard, cut, {address});
            if (state.logUnfolded) {
                // Only the unfolded-log state is saved, giving one screenshot per kind of text.
                EXPECT_FALSE(saveScreenshot(dashboard, QStringLiteral("dashboard-long-texts-%1").arg(kind)).isEmpty());
            }
            view.reset();
        }
    }
}
