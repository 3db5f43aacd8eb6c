// The node list in each language and appearance, and the popover, rendered for a person to look
// at.
#include "nodes_fixture.h"
#include "popover_in_view.h"

#include "platform/fakes/fake_login_item.h"
#include "platform/language_manager.h"
#include "support/event_waits.h"
#include "support/scoped_theme.h"
#include "support/screenshot.h"
#include "ui/common/row_button.h"
#include "ui/common/search_field.h"
#include "ui/common/theme.h"
#include "ui/dashboard/block_notice.h"
#include "ui/nodes/menu_bar_view.h"
#include "ui/nodes/node_list_model.h"
#include "ui/nodes/nodes_list_view.h"
#include "ui/nodes/popover_status.h"
#include "ui/shell/menu_bar_manager.h"

#include <QCursor>
#include <QListView>

// Eight signed-in nodes with favourites and recents, set before each test, back these pictures.
// use() switches the language and the look together, and connectWithTraffic() puts the fixture's
// vpn into a connected state with fixed figures, so every picture of a connected state shows the
// same numbers.
class NodesScreenshots : public NodesFixture {
protected:
    void SetUp() override
    {
        // The list mixes Chinese and Latin names, regions given as Chinese names or as short
        // codes, one node with no region (7), one offline node (4) and two with no value in the
        // fourth argument.
        QList<Node> nodes{
            makeNode(1, QStringLiteral("东京 01"), QStringLiteral("online"), 42, QStringLiteral("日本")),
            makeNode(2, QStringLiteral("香港 02"), QStringLiteral("online"), 118, QStringLiteral("香港")),
            makeNode(3, QStringLiteral("Singapore 03"), QStringLiteral("online"), 231, QStringLiteral("sg")),
            makeNode(4, QStringLiteral("Los Angeles 04"), QStringLiteral("offline"), std::nullopt,
                     QStringLiteral("us")),
            makeNode(5, QStringLiteral("东京 05"), QStringLiteral("online"), 640, QStringLiteral("日本")),
            makeNode(6, QStringLiteral("Seoul 06"), QStringLiteral("online"), std::nullopt, QStringLiteral("kr")),
            makeNode(7, QStringLiteral("Frankfurt 07"), QStringLiteral("online"), 95),
            makeNode(8, QStringLiteral("香港 08"), QStringLiteral("online"), 71, QStringLiteral("香港"))};
        // Counted from zero, these are Singapore 03 and Seoul 06, which get a method the other six
        // lack.
        nodes[2].method = QStringLiteral("reality");
        nodes[5].method = QStringLiteral("reality");
        // Favourites and recents go by node id: 香港 02 and the offline Los Angeles 04 become
        // favourites.
        appState.toggleFavorite(2);
        appState.toggleFavorite(4);
        signIn(nodes);
        // Two recent nodes here; the hosted-popover test adds id 2 and then expects three recent
        // rows.
        appState.addRecent(1);
        appState.addRecent(8);
    }

    // use() leaves the shared language manager on the last case's language; setting it back to zh
    // means the next test does not start from that language.
    void TearDown() override { lookups.manager.setLanguage(AppLanguage::zh); }

    // Connected to one node for a while, with traffic going both ways.
    void connectWithTraffic()
    {
        // The same node 8 that is in the list, so the list and the picker can mark it connected.
        connectTo(makeNode(8, QStringLiteral("香港 08"), QStringLiteral("online"), 71, QStringLiteral("香港")));
        vpn.setConnectionDuration(754);
        // 1536000 is 1500 × 1024 and 318767104 is 304 × 1024², so every figure here is a whole
        // multiple of 1024.
        vpn.setTrafficSpeedDown(1536000);
        vpn.setTrafficSpeedUp(20480);
        vpn.setTrafficDown(318767104);
        vpn.setTrafficUp(12582912);
    }

    // The language goes both to the manager and to the theme, and apply() runs only after the
    // appearance is set, so the theme is applied once with both.
    void use(AppLanguage language, const QString& appearance)
    {
        lookups.manager.setLanguage(language);
        look.theme().setLanguage(rawValue(language));
        look.theme().setAppearance(appearance);
        look.theme().apply();
    }

    ScriptedProbes probes;
    ScopedTheme look;
};

// Six pictures, three languages by two appearances, each named nodes-<language>-<appearance>, and
// one more of a search that finds nothing.
TEST_F(NodesScreenshots, NodeListInEveryLanguageAndAppearance)
{
    // Every online node answers but Singapore 03, whose probe fails.
    const std::pair<int, qint64> answers[] = {{2, 38}, {3, 96}, {6, 512}, {7, 23}, {8, 240}, {9, 64}};
    for (const auto& [host, ms] : answers)
        probes.answers[QStringLiteral("127.0.0.%1").arg(host)] = {std::chrono::milliseconds(0), ms};
    for (const auto language : {AppLanguage::zh, AppLanguage::en, AppLanguage::ja}) {
        for (const auto& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            use(language, appearance);
            // Connecting before the list is built means each new list starts out with node 1
            // connected.
            connectTo(makeNode(1, QStringLiteral("东京 01"), QStringLiteral("online"), 42, QStringLiteral("日本")));
            // The list is built anew in each pass, after use(), so its texts are in that pass's
            // language.
            NodesListView list({.appState = appState, .connection = vpn, .probe = probes.probe()});
            list.resize(680, 720);
            list.show();
            list.startPingAll();
            // Without this wait the picture could be taken before the ping answers arrive.
            waitUntil([&] { return !list.isPinging(); });
            // Selecting node 8 brings up the bottom bar for a node other than the connected one;
            // rowOf is dereferenced on the assumption that node 8 is in the list.
            list.list()->setCurrentIndex(list.model()->index(*list.model()->rowOf(8)));
            EXPECT_FALSE(
                saveScreenshot(list, QStringLiteral("nodes-%1-%2").arg(rawValue(language), appearance)).isEmpty());
        }
    }
    use(AppLanguage::en, QStringLiteral("light"));
    NodesListView list({.appState = appState, .connection = vpn, .probe = probes.probe()});
    list.resize(680, 420);
    list.show();
    // No node's name contains "Paris", so the picture shows the list's empty result.
    list.searchField()->setText(QStringLiteral("Paris"));
    EXPECT_FALSE(saveScreenshot(list, QStringLiteral("nodes-en-not-found")).isEmpty());
}

// Twelve pictures: two languages by two appearances, each one disconnected, connected, and
// connected with the kill switch loaded.
TEST_F(NodesScreenshots, PopoverDisconnectedAndConnected)
{
    FakeLoginItem loginItem;
    for (const auto language : {AppLanguage::zh, AppLanguage::en}) {
        for (const auto& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            use(language, appearance);
            // The previous pass left the vpn connected, so each pass first puts it back to
            // disconnected with no node.
            vpn.setState(ConnectionState::disconnected);
            vpn.setConnectedNode(std::nullopt);
            MenuBarView popover({.connection = vpn,
                                 .appState = appState,
                                 .languageManager = lookups.manager,
                                 .settings = *settings.store,
                                 .loginItem = loginItem,
                                 .quit = [] {}});
            popover.setFixedSize(340, 520);
            popover.show();
            EXPECT_FALSE(saveScreenshot(
                             popover, QStringLiteral("popover-%1-%2-disconnected").arg(rawValue(language), appearance))
                             .isEmpty());
            // The popover is already showing, so this picture shows it updated in place by the
            // connection's change, not built while connected.
            connectWithTraffic();
            EXPECT_FALSE(
                saveScreenshot(popover, QStringLiteral("popover-%1-%2-connected").arg(rawValue(language), appearance))
                    .isEmpty());
            vpn.setKillSwitchLoaded(true);
            EXPECT_FALSE(
                saveScreenshot(popover,
                               QStringLiteral("popover-%1-%2-connected-blocked").arg(rawValue(language), appearance))
                    .isEmpty());
            // Turned off again so the next pass's disconnected picture starts without it.
            vpn.setKillSwitchLoaded(false);
        }
    }
}

// The popover as the status item opens it, in its tallest state: connected, three recent nodes and
// the kill switch's notice, in each language, on a full-HD screen with a panel at its top, where
// all of it shows, and on a 1024 × 600 one, where the sections above the picker scroll. What the
// picture must show: the popover by its item, the button that disconnects over the state, the
// notice with its reason, four whole nodes with the connected one marked, and, where the screen has
// the room, the status card and the recent nodes.
TEST_F(NodesScreenshots, HostedPopoverConnectedWithRecentNodesAndTheNotice)
{
    FakeLoginItem loginItem;
    // With 1 and 8 from SetUp this makes the three recent rows checked below.
    appState.addRecent(2);
    const QString reason = QStringLiteral(
        "当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）");
    // Both panels are at the top: the item's y (16, 12) lies above the area's top (32, 24), and
    // each area's height is the screen's height less its panel (1080 − 32, 600 − 24). The name is
    // appended to the trace and to the picture's name.
    const PanelScreen screens[]
        = {{"", QRect(0, 32, 1920, 1048), QPoint(1880, 16)}, {"-1024x600", QRect(0, 24, 1024, 576), QPoint(990, 12)}};
    for (const auto& screen : screens) {
        for (const auto language : {AppLanguage::zh, AppLanguage::en, AppLanguage::ja}) {
            SCOPED_TRACE(rawValue(language).toStdString() + screen.name);
            use(language, QStringLiteral("light"));
            connectWithTraffic();
            vpn.setKillSwitchNotInForce(reason);
            // A new manager per pass builds a fresh MenuBarView through makePopoverContent, in the
            // language use() just set. screenArea ignores its point and returns the test's area,
            // so placement follows the PanelScreen and not the real screen.
            MenuBarManager manager({.settings = *settings.store,
                                    .connection = vpn,
                                    .statusAreaAvailable = [] { return true; },
                                    .makePopoverContent = [&]() -> QWidget* {
                                        return new MenuBarView({.connection = vpn,
                                                                .appState = appState,
                                                                .languageManager = lookups.manager,
                                                                .settings = *settings.store,
                                                                .loginItem = loginItem,
                                                                .quit = [] {}});
                                    },
                                    .theme = look.theme(),
                                    .screenArea = [&screen](QPoint) { return screen.area; }});
            // The pointer is put on the item's point, the same point expectNextToTheItem measures
            // the popover against.
            QCursor::setPos(screen.item);
            manager.togglePopover();
            // Events handled in the first pass can post more, and the second pass delivers those
            // before the picture is taken.
            deliverPostedEvents();
            deliverPostedEvents();
            auto* popup = manager.popover();
            EXPECT_FALSE(saveScreenshot(*popup,
                                        QStringLiteral("popover-%1-hosted-connected-recent-notice%2")
                                            .arg(rawValue(language), QLatin1String(screen.name)))
                             .isEmpty());

            // Since the item lies above the area, this checks that the popover's top is below the
            // item and that the popover lies within the area.
            expectNextToTheItem(*popup, screen);
            const auto* content = popup->findChild<MenuBarView*>();
            ASSERT_TRUE(content);
            EXPECT_TRUE(wholeInView(*content->quickConnect()));
            EXPECT_EQ(content->quickConnect()->title(), i18n::tr(QStringLiteral("断开连接")));
            EXPECT_EQ(content->quickConnect()->stateText(), i18n::tr(QStringLiteral("已连接")));
            expectTheNoticeInView(*content);
            const auto* notice = content->findChild<BlockNotice*>(QStringLiteral("blockNotice"));
            EXPECT_TRUE(notice->isVisibleTo(popup));
            EXPECT_EQ(notice->text(), i18n::tr(QStringLiteral("网络锁未生效：")) + i18n::tr(reason));
            EXPECT_EQ(content->statusCard()->stateLabel()->text(), i18n::tr(QStringLiteral("已连接")));
            EXPECT_GE(wholeNodeRowsInView(*content->nodePicker()), 4) << "popover " << popup->height();
            // 8 is the node connectWithTraffic connects to.
            EXPECT_EQ(content->nodePicker()->model()->activeId(), 8);
            EXPECT_EQ(content->recentRows().size(), 3);
            // On the short screen the state shows in the quick-connect row; the status card below
            // the notice scrolls with the recent nodes.
            if (screen.area.height() > 1000) {
                EXPECT_TRUE(wholeInView(*content->statusCard()->stateLabel()));
                for (const auto* row : content->recentRows())
                    EXPECT_TRUE(wholeInView(*row)) << "a recent node out of view";
            }
            // Back to disconnected with no node, so the next pass's connectWithTraffic connects
            // afresh.
            vpn.setState(ConnectionState::disconnected);
            vpn.setConnectedNode(std::nullopt);
        }
    }
}
