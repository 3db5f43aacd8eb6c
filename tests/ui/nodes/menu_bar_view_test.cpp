// The status item's popover against a screen-only connection that records what is asked of it and
// a login item that can refuse.
#include "nodes_fixture.h"
#include "popover_in_view.h"
#include "support/event_waits.h"
#include "ui/outside_text.h"

#include "platform/fakes/fake_login_item.h"
#include "platform/language_manager.h"
#include "support/api_requests.h"
#include "support/qt_printers.h"
#include "support/scoped_theme.h"
#include "support/screenshot.h"
#include "support/wrapped_text.h"
#include "ui/common/button.h"
#include "ui/common/icon_button.h"
#include "ui/common/row_button.h"
#include "ui/common/search_field.h"
#include "ui/common/segmented_picker.h"
#include "ui/common/toggle_switch.h"
#include "ui/dashboard/block_notice.h"
#include "ui/nodes/menu_bar_view.h"
#include "ui/nodes/node_picker.h"
#include "ui/nodes/popover_controls.h"
#include "ui/nodes/popover_status.h"
#include "ui/shell/menu_bar_manager.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <memory>

class MenuBarViewTest : public NodesFixture {
protected:
    // The popover's services over this world, with the given login item and quit.
    MenuBarView::Services services(
        LoginItem& login, std::function<void()> quit = [] {})
    {
        return {.connection = vpn,
                .appState = appState,
                .languageManager = lookups.manager,
                .settings = *settings.store,
                .loginItem = login,
                .quit = std::move(quit)};
    }

    MenuBarView& showView()
    {
        view = std::make_unique<MenuBarView>(services(loginItem, [this] { ++quits; }));
        view->setFixedSize(340, 520);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    void addRecent(std::initializer_list<qint64> ids)
    {
        for (auto id = std::rbegin(ids); id != std::rend(ids); ++id)
            appState.addRecent(*id);
        QCoreApplication::processEvents();
    }

    // The status item over this world, hosting its popover, on a screen of the test's own when
    // `screenArea` is given.
    std::unique_ptr<MenuBarManager> hostingManager(const Theme& theme, std::function<QRect(QPoint)> screenArea = {})
    {
        return std::make_unique<MenuBarManager>(MenuBarManager::Services{
            .settings = *settings.store,
            .connection = vpn,
            .statusAreaAvailable = [] { return true; },
            .makePopoverContent = [this]() -> QWidget* { return new MenuBarView(services(loginItem)); },
            .theme = theme,
            .screenArea = std::move(screenArea)});
    }

    FakeLoginItem loginItem;
    int quits = 0;
    std::unique_ptr<MenuBarView> view;
};

TEST_F(MenuBarViewTest, QuickConnectPicksARecentOnlineNodeElseTheFirstOnline)
{
    const Node a = makeNode(1, QStringLiteral("A"));
    const Node b = makeNode(2, QStringLiteral("B"), QStringLiteral("offline"));
    const Node c = makeNode(3, QStringLiteral("C"));
    signIn({a, b, c});
    addRecent({2, 3});
    auto& popover = showView();
    EXPECT_EQ(popover.quickConnect()->title(), t("快速连接"));
    EXPECT_EQ(popover.quickConnect()->stateText(), t("未连接"));
    popover.quickConnect()->click();
    waitUntil([&] { return vpn.connects.size() == 1; });
    EXPECT_EQ(vpn.connects.first().id, 3);

    connectTo(c);
    EXPECT_EQ(popover.quickConnect()->title(), t("断开连接"));
    popover.quickConnect()->click();
    EXPECT_EQ(vpn.disconnects, 1);
    EXPECT_EQ(vpn.connects.size(), 1);
}

TEST_F(MenuBarViewTest, SignedOutQuickConnectOpensTheMainWindowAndRowsDoNothing)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmorand"));
    appState.setNodes({makeNode(1, QStringLiteral("A"))});
    auto& popover = showView();
    ASSERT_FALSE(window.isVisible());
    popover.quickConnect()->click();
    EXPECT_TRUE(window.isVisible());
    popover.toggleConnection(makeNode(1, QStringLiteral("A")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vpn.connects.isEmpty());
    EXPECT_EQ(vpn.disconnects, 0);
}

TEST_F(MenuBarViewTest, OpenPanelBringsTheMainWindowNotAWindowTitledLikeIt)
{
    struct Case {
        const char* name;
        int windowsTitledAlike; // the sign-in sheet, the update alert…
        bool minimised;
    };
    const Case cases[] = {
        {"closed to the status item, beside the sign-in sheet", 1, false},
        {"closed, beside the sign-in sheet and the update alert", 2, false},
        {"closed, beside four windows of its title", 4, false},
        {"minimised, beside the sign-in sheet", 1, true},
    };
    auto& popover = showView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Velmorand"));
        std::vector<std::unique_ptr<QDialog>> alike;
        for (int i = 0; i < c.windowsTitledAlike; ++i) {
            alike.push_back(std::make_unique<QDialog>());
            alike.back()->setWindowTitle(QStringLiteral("Velmorand"));
            alike.back()->show();
        }
        if (c.minimised) {
            window.show();
            window.setWindowState(Qt::WindowMinimized);
        }
        popover.quickSettings()->openButton()->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
    }
}

TEST_F(MenuBarViewTest, RowsConnectSwitchAndDisconnectTheActiveNode)
{
    const Node a = makeNode(1, QStringLiteral("A"));
    const Node d = makeNode(4, QStringLiteral("D"));
    signIn({a, d});
    auto& popover = showView();
    connectTo(a);
    popover.toggleConnection(a);
    EXPECT_EQ(vpn.disconnects, 1);
    popover.toggleConnection(d);
    waitUntil([&] { return vpn.connects.size() == 1; });
    EXPECT_EQ(vpn.connects.first().id, 4);

    // A reload changed the address of D: the tap connects with the new one.
    Node moved = d;
    moved.server = QStringLiteral("198.51.100.4");
    moved.port = 9443;
    appState.setNodes({a, moved});
    popover.toggleConnection(d);
    waitUntil([&] { return vpn.connects.size() == 2; });
    EXPECT_EQ(vpn.connects.last().server, QStringLiteral("198.51.100.4"));
    EXPECT_EQ(vpn.connects.last().port, 9443);
}

TEST_F(MenuBarViewTest, RecentSectionListsThreeOnlineNodesWithTheActiveMarked)
{
    QList<Node> nodes;
    for (qint64 id = 1; id <= 6; ++id)
        nodes.append(makeNode(id, QStringLiteral("N%1").arg(id),
                              id == 2 ? QStringLiteral("offline") : QStringLiteral("online")));
    signIn(nodes);
    auto& popover = showView();
    EXPECT_FALSE(popover.recentSection()->isVisible());
    addRecent({1, 2, 3, 4, 5});
    waitUntil([&] { return popover.recentRows().size() == 3; });
    EXPECT_TRUE(popover.recentSection()->isVisible());
    QStringList names;
    for (auto* row : popover.recentRows())
        names << row->findChild<QLabel*>()->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("N1"), QStringLiteral("N3"), QStringLiteral("N4")}));
    popover.recentRows().at(1)->click();
    waitUntil([&] { return vpn.connects.size() == 1; });
    EXPECT_EQ(vpn.connects.first().id, 3);
}

TEST_F(MenuBarViewTest, NodePickerScrollsSoEveryOnlineNodeIsReachable)
{
    QList<Node> nodes;
    for (qint64 id = 1; id <= 1000; ++id)
        nodes.append(makeNode(id, QStringLiteral("Node %1").arg(id), QStringLiteral("online"), id,
                              id % 2 ? QStringLiteral("JP") : QStringLiteral("US")));
    signIn(nodes);
    auto& popover = showView();
    auto* picker = popover.nodePicker();
    auto* list = picker->list();
    // Every node and both headings are lines of the picker, inside a fixed-size popover.
    ASSERT_EQ(picker->model()->rowCount(), 1002);
    EXPECT_EQ(popover.size(), QSize(340, 520));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    const auto last = picker->model()->index(picker->model()->rowCount() - 1);
    list->scrollTo(last);
    QCoreApplication::processEvents();
    const QRect rect = list->visualRect(last);
    ASSERT_TRUE(list->viewport()->rect().contains(rect.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    waitUntil([&] { return vpn.connects.size() == 1; });
    EXPECT_EQ(vpn.connects.first().id, 1000);
}

TEST_F(MenuBarViewTest, PickerSearchAndEmptyList)
{
    auto& popover = showView();
    auto* picker = popover.nodePicker();
    EXPECT_TRUE(picker->emptyLabel()->isVisible());
    signIn({makeNode(1, QStringLiteral("JP Tokyo 01"), QStringLiteral("online"), 85, QStringLiteral("JP")),
            makeNode(2, QStringLiteral("Osaka"), QStringLiteral("online"), std::nullopt, QStringLiteral("Tokyo")),
            makeNode(3, QStringLiteral("Dallas"), QStringLiteral("online"), std::nullopt, QStringLiteral("US"))});
    waitUntil([&] { return picker->model()->rowCount() == 6; });
    EXPECT_FALSE(picker->emptyLabel()->isVisible());
    picker->searchField()->setText(QStringLiteral("tokyo"));
    EXPECT_EQ(picker->model()->rowCount(), 4);
    picker->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(picker->model()->rowCount(), 0);
    EXPECT_FALSE(picker->emptyLabel()->isVisible());
}

TEST_F(MenuBarViewTest, StatusCardFollowsTheConnection)
{
    signIn({makeNode(1, QStringLiteral("Tokyo"))});
    auto& popover = showView();
    auto* card = popover.statusCard();
    EXPECT_EQ(card->stateLabel()->text(), t("未连接"));
    EXPECT_FALSE(card->speedRow()->isVisible());
    EXPECT_FALSE(card->totalsRow()->isVisible());
    EXPECT_TRUE(popover.quickConnect()->durationText().isEmpty());

    vpn.setState(ConnectionState::connecting);
    EXPECT_EQ(card->stateLabel()->text(), t("连接中..."));
    EXPECT_EQ(popover.quickConnect()->title(), t("快速连接"));

    connectTo(makeNode(1, QStringLiteral("Tokyo")));
    vpn.setConnectionDuration(3725);
    vpn.setTrafficSpeedDown(1536);
    vpn.setTrafficDown(1073741824);
    EXPECT_EQ(card->nodeLabel()->text(), QStringLiteral("Tokyo"));
    EXPECT_EQ(card->durationLabel()->text(), QStringLiteral("1:02:05"));
    EXPECT_EQ(popover.quickConnect()->durationText(), QStringLiteral("1:02:05"));
    EXPECT_TRUE(card->speedRow()->isVisible());
    EXPECT_EQ(card->downSpeed()->text(), QStringLiteral("1.5 KB/s"));
    EXPECT_EQ(card->downTotal()->text(), QStringLiteral("1.00 GB"));
}

TEST_F(MenuBarViewTest, ThePopoverSaysWhenTheChosenKillSwitchIsNotInForce)
{
    signIn({makeNode(1, QStringLiteral("Tokyo"))});
    auto& popover = showView();
    auto* notice = popover.findChild<BlockNotice*>(QStringLiteral("blockNotice"));
    ASSERT_TRUE(notice);
    connectTo(makeNode(1, QStringLiteral("Tokyo")));
    EXPECT_FALSE(notice->isVisibleTo(&popover));

    vpn.setKillSwitchNotInForce(QStringLiteral("规则加载失败"));
    EXPECT_TRUE(notice->isVisibleTo(&popover));
    EXPECT_EQ(notice->text(), t("网络锁未生效：") + t("规则加载失败"));
    EXPECT_FALSE(saveScreenshot(popover, QStringLiteral("popover-kill-switch-not-in-force")).isEmpty());

    vpn.setKillSwitchLoaded(true);
    EXPECT_EQ(notice->text(), t("网络锁生效中，非 VPN 流量已被阻止"));
    // The longest reason, in a language that takes more room, wraps inside the popover's width.
    vpn.setKillSwitchLoaded(false);
    vpn.setKillSwitchNotInForce(
        QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）"));
    lookups.manager.setLanguage(AppLanguage::en);
    auto& english = showView();
    notice = english.findChild<BlockNotice*>(QStringLiteral("blockNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->textLabel()->text().startsWith(QStringLiteral("Kill switch not in force: ")));
    const auto* label = notice->textLabel();
    EXPECT_LE(label->mapTo(&english, QPoint(label->width(), 0)).x(), english.width());
    EXPECT_LE(wrappedTextRect(*label).height(), label->height()) << "every line of it shown";
    EXPECT_FALSE(saveScreenshot(english, QStringLiteral("popover-kill-switch-not-in-force-en")).isEmpty());
}

// The login item counts its changes.
struct CountingLoginItem final : LoginItem {
    bool isEnabled() const override { return inner.isEnabled(); }
    bool setEnabled(bool enabled) override
    {
        ++calls;
        return inner.setEnabled(enabled);
    }
    FakeLoginItem inner;
    int calls = 0;
};

TEST_F(MenuBarViewTest, RefusedLaunchAtLoginSpringsBackOnceWithoutCallingAgain)
{
    CountingLoginItem counting;
    MenuBarView popover(services(counting));
    popover.show();
    auto* toggle = popover.quickSettings()->launchOnLogin();
    EXPECT_FALSE(toggle->isChecked());

    struct Case {
        const char* what;
        bool refuse;
        bool shownAfter;
    };
    const Case cases[] = {
        {"on, refused: stays off", true, false},
        {"on, accepted", false, true},
        {"off, refused: stays on", true, true},
        {"off, accepted", false, false},
    };
    int calls = 0;
    for (const auto& c : cases) {
        counting.inner.refuse = c.refuse;
        toggle->click();
        QCoreApplication::processEvents();
        ++calls;
        EXPECT_EQ(counting.calls, calls) << c.what;
        EXPECT_EQ(toggle->isChecked(), c.shownAfter) << c.what;
        EXPECT_EQ(settings.store->boolValue(SettingsKeys::launchOnLogin), std::optional(c.shownAfter)) << c.what;
    }
    // Another popover shows the stored value.
    showView();
    EXPECT_FALSE(view->quickSettings()->launchOnLogin()->isChecked());
}

TEST_F(MenuBarViewTest, SystemProxySwitchOnlyWhileConnectedAndFailedChangeSpringsBack)
{
    auto& popover = showView();
    auto* toggle = popover.quickSettings()->systemProxy();
    EXPECT_FALSE(toggle->isEnabled());
    connectTo(makeNode(1, QStringLiteral("A")));
    EXPECT_TRUE(toggle->isEnabled());

    // A change the connection does not make springs back; putting the switch back asks nothing.
    toggle->click();
    waitUntil([&] { return !toggle->isChecked(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(vpn.systemProxyRequests, QList<bool>{true});

    vpn.systemProxySwitches = true;
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(vpn.systemProxyRequests, (QList<bool>{true, true}));
    EXPECT_TRUE(toggle->isChecked());
}

// The pickers ask the connection and show what it publishes, whoever changed it.
TEST_F(MenuBarViewTest, ModePickersAskTheConnectionAndShowItsModes)
{
    auto& popover = showView();
    auto* proxy = popover.modeRow()->proxyMode();
    auto* routing = popover.modeRow()->routingMode();
    EXPECT_EQ(proxy->currentIndex(), 0);
    EXPECT_EQ(routing->currentIndex(), 0);
    QTest::mouseClick(proxy, Qt::LeftButton, {}, proxy->segmentRect(1).center());
    EXPECT_EQ(vpn.proxyMode(), VpnConnection::ProxyMode::tun);
    QTest::mouseClick(routing, Qt::LeftButton, {}, routing->segmentRect(1).center());
    EXPECT_EQ(vpn.routingModeRequests, QStringList{QStringLiteral("global")});

    // The settings form changes them back.
    vpn.setProxyMode(VpnConnection::ProxyMode::socks);
    vpn.publishRoutingMode(QStringLiteral("rule"));
    EXPECT_EQ(proxy->currentIndex(), 0);
    EXPECT_EQ(routing->currentIndex(), 0);
}

TEST_F(MenuBarViewTest, QuitAsksFirstAndDisconnectsALiveConnection)
{
    auto& popover = showView();
    popover.quickSettings()->quitButton()->click();
    auto* box = popover.quitConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), t("退出将断开 VPN 连接"));
    // Cancel changes nothing.
    for (auto* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::RejectRole)
            button->click();
    }
    EXPECT_EQ(quits, 0);

    connectTo(makeNode(1, QStringLiteral("A")));
    popover.quickSettings()->quitButton()->click();
    waitUntil([&] { return popover.quitConfirmation() != nullptr; });
    box = popover.quitConfirmation();
    for (auto* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_EQ(vpn.disconnects, 1);
    EXPECT_EQ(quits, 1);
    // The connection's timers stop at once, not only once the disconnect has run.
    EXPECT_EQ(vpn.timerStops, 1);
}

TEST_F(MenuBarViewTest, TheRefreshButtonLoadsTheNodeListAgain)
{
    signIn({makeNode(1, QStringLiteral("Tokyo"))});
    auto& popover = showView();
    auto* refresh = popover.findChild<IconButton*>(QStringLiteral("refreshNodes"));
    ASSERT_TRUE(refresh);
    waitUntil([&] { return openRequests(*world.api) == 0; });
    RequestedPaths requests(*world.api);

    refresh->click();

    waitUntil([&] { return requests.paths.contains(QStringLiteral("/api/nodes")); });
}

TEST_F(MenuBarViewTest, ALanguageChangeRewritesTheTextsAndKeepsTheSearch)
{
    signIn({makeNode(1, QStringLiteral("Tokyo"), QStringLiteral("online"), std::nullopt, QStringLiteral("JP"))});
    auto& popover = showView();
    popover.nodePicker()->searchField()->setText(QStringLiteral("tok"));
    lookups.manager.setLanguage(AppLanguage::en);
    waitUntil([&] { return popover.quickSettings()->quitButton()->text() == QStringLiteral("Quit"); });
    EXPECT_EQ(popover.nodePicker()->searchField()->text(), QStringLiteral("tok"));
    EXPECT_EQ(popover.nodePicker()->model()->rowCount(), 2);
    EXPECT_EQ(popover.statusCard()->stateLabel()->text(), QStringLiteral("Disconnected"));
    lookups.manager.setLanguage(AppLanguage::zh);
    waitUntil([&] { return popover.quickSettings()->quitButton()->text() == t("退出"); });
}

TEST_F(MenuBarViewTest, TheStatusItemHostsItInAPopupThatClosesOnAClickElsewhere)
{
    signIn({makeNode(1, QStringLiteral("Tokyo"), QStringLiteral("online"), 42, QStringLiteral("JP"))});
    MenuBarManager manager({*settings.store, vpn, [] { return true; },
                            [this]() -> QWidget* { return new MenuBarView(services(loginItem)); }, appliedTheme()});
    ASSERT_TRUE(manager.popover());
    manager.togglePopover();
    auto* popup = manager.popover();
    ASSERT_TRUE(popup->isVisible());
    // One node and nothing above the picker but what is always there: the usual size.
    EXPECT_EQ(popup->size(), QSize(340, 520));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    auto* content = popup->findChild<MenuBarView*>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->nodePicker()->model()->rowCount(), 2);
    EXPECT_FALSE(saveScreenshot(*popup, QStringLiteral("popover-hosted")).isEmpty());
    // A popup closes when the user clicks outside it.
    QWidget elsewhere;
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    waitUntil([&] { return !popup->isVisible(); });
    // Opened again, it shows the same content, search included.
    content->nodePicker()->searchField()->setText(QStringLiteral("tok"));
    manager.togglePopover();
    EXPECT_EQ(popup->findChild<MenuBarView*>(), content);
    EXPECT_EQ(content->nodePicker()->searchField()->text(), QStringLiteral("tok"));
}

namespace {

// Twelve online nodes: each in a location of its own (a heading above every row), or all in one.
QList<Node> twelveNodes(bool locationEach = true)
{
    QList<Node> nodes;
    for (qint64 id = 1; id <= 12; ++id)
        nodes.append(
            makeNode(id, QStringLiteral("Node %1").arg(id), QStringLiteral("online"), 40 + id,
                     locationEach ? QStringLiteral("L%1").arg(id, 2, 10, QLatin1Char('0')) : QStringLiteral("JP")));
    return nodes;
}

// What stands above the picker stays within reach: the quick-connect button in view as the popover
// opens, the kill switch's notice and every recent node once scrolled to (where it leaves it).
void expectTheSectionsAboveWithinReach(MenuBarView& content)
{
    EXPECT_TRUE(wholeInView(*content.quickConnect()));
    auto* above = content.findChild<QScrollArea*>(QStringLiteral("sectionsAbovePicker"));
    ASSERT_TRUE(above);
    QList<QWidget*> below{content.findChild<BlockNotice*>(QStringLiteral("blockNotice"))};
    for (auto* row : content.recentRows())
        below.append(row);
    for (auto* widget : below) {
        if (!widget->isVisibleTo(&content))
            continue;
        above->ensureWidgetVisible(widget, 0, 0);
        EXPECT_TRUE(wholeInView(*widget)) << widget->metaObject()->className();
    }
}

// Screens with a panel at the top or the bottom.
const PanelScreen panelScreens[] = {
    {"full HD, a panel at the top", QRect(0, 32, 1920, 1048), QPoint(1880, 16)},
    {"1024 × 600, a 24 px panel at the top", QRect(0, 24, 1024, 576), QPoint(990, 12)},
    {"1024 × 600, a 48 px panel at the bottom", QRect(0, 0, 1024, 548), QPoint(990, 576)},
    {"1366 × 768, a 32 px panel at the bottom", QRect(0, 0, 1366, 736), QPoint(1330, 752)},
    {"1366 × 768, a 32 px panel at the top", QRect(0, 32, 1366, 736), QPoint(1330, 16)},
};

// A screen whose room below its item is short of the least the popover can do with: it leaves its
// panel in the room, with the item at the top right.
const PanelScreen shortScreen{"1024 × 460, the panel in the room", QRect(0, 0, 1024, 460), QPoint(1000, 12)};

} // namespace

// Whatever shows above it, in every language and on every screen at least 600 px high, the picker
// shows four nodes whole without scrolling, and the kill switch's notice is in view: the popover
// keeps its width and sections, grows as far as that takes within the room beside its item, and
// where that room is short, what stands above the picker gives up its room and scrolls, the recent
// nodes first. On a screen whose room beside the item is short of the least the popover can do with
// (about 450 px), it takes that least over the item, and still shows four nodes.
TEST_F(MenuBarViewTest, ThePickerShowsFourNodesInEveryStateLanguageAndScreen)
{
    struct State {
        const char* name;
        bool recent;
        bool connected;
        std::function<void(FakeVpnConnection&)> killSwitch;
        QString search;
    };
    const auto none = [](FakeVpnConnection&) {};
    const auto notInForce = [](FakeVpnConnection& vpn) {
        vpn.setKillSwitchNotInForce(QStringLiteral(
            "当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）"));
    };
    const State states[] = {
        {"disconnected", false, false, none, {}},
        {"three recent nodes", true, false, none, {}},
        {"connected, three recent nodes", true, true, none, {}},
        {"connected, three recent nodes, the kill switch not in force", true, true, notInForce, {}},
        {"connected, three recent nodes, the kill switch in force",
         true,
         true,
         [](FakeVpnConnection& vpn) { vpn.setKillSwitchLoaded(true); },
         {}},
        {"disconnected, three recent nodes, rules left loaded after turning it off",
         true,
         false,
         [](FakeVpnConnection& vpn) {
             vpn.setKillSwitchWanted(false);
             vpn.setKillSwitchLoaded(true);
         },
         {}},
        {"connected, three recent nodes, the kill switch not in force, a search", true, true, notInForce,
         QStringLiteral("node 1")},
    };
    QList<PanelScreen> screens(std::begin(panelScreens), std::end(panelScreens));
    screens.append(shortScreen);
    ScopedTheme look;
    for (const auto language : {AppLanguage::zh, AppLanguage::en, AppLanguage::ja}) {
        lookups.manager.setLanguage(language);
        look.theme().setLanguage(rawValue(language));
        look.theme().apply();
        for (const auto& screen : screens) {
            const bool shortOfTheLeast = screen.area == shortScreen.area;
            for (const bool locationEach : {true, false}) {
                for (const auto& state : states) {
                    SCOPED_TRACE(rawValue(language).toStdString() + ", " + screen.name + ", "
                                 + (locationEach ? "a location per node" : "one location") + ", " + state.name);
                    settings.store->remove(SettingsKeys::recentNodeIds);
                    vpn.setState(ConnectionState::disconnected);
                    vpn.setConnectedNode(std::nullopt);
                    vpn.setKillSwitchLoaded(false);
                    vpn.setKillSwitchWanted(true);
                    const auto nodes = twelveNodes(locationEach);
                    signIn(nodes);
                    if (state.recent)
                        addRecent({3, 2, 1});
                    if (state.connected)
                        connectTo(nodes.first());
                    state.killSwitch(vpn);
                    const auto manager = hostingManager(look.theme(), [&screen](QPoint) { return screen.area; });
                    // The pointer stands in for the item, which the offscreen tray does not place.
                    QCursor::setPos(screen.item);
                    auto* popup = manager->popover();
                    auto* content = popup->findChild<MenuBarView*>();
                    ASSERT_TRUE(content);
                    content->nodePicker()->searchField()->setText(state.search);
                    manager->togglePopover();
                    ASSERT_TRUE(popup->isVisible());
                    deliverPostedEvents();
                    deliverPostedEvents();
                    EXPECT_EQ(popup->width(), 340);
                    if (shortOfTheLeast) {
                        EXPECT_TRUE(screen.area.contains(popup->geometry())) << rectText(popup->geometry());
                    } else {
                        expectNextToTheItem(*popup, screen);
                        expectTheNoticeInView(*content);
                    }
                    // Where the screen has the room, all of it shows: the popover opened at the size
                    // its content keeps once shown.
                    if (screen.area.height() > 1000) {
                        EXPECT_EQ(content->findChild<QScrollArea*>(QStringLiteral("sectionsAbovePicker"))
                                      ->verticalScrollBar()
                                      ->maximum(),
                                  0);
                    }
                    EXPECT_EQ(content->nodePicker()->list()->verticalScrollBar()->value(), 0);
                    EXPECT_GE(wholeNodeRowsInView(*content->nodePicker()), 4) << "popover " << popup->height();
                    expectTheSectionsAboveWithinReach(*content);
                    expectContentFitsItsWindow(*popup);
                }
            }
        }
    }
    lookups.manager.setLanguage(AppLanguage::zh);
}

// Opened while the popover shows less, a section that comes while it is open (a connection, the
// kill switch's notice) scrolls in the room the sections above the picker opened with, within reach:
// the picker keeps four nodes in view, the popover its side of the item, clear of it, and its place
// on the screen. The next opening fits what there is.
TEST_F(MenuBarViewTest, WhatComesWhileOpenScrollsAboveThePickerAndTheNextOpeningFitsIt)
{
    const auto nodes = twelveNodes();
    signIn(nodes);
    addRecent({3, 2, 1});
    for (const auto& screen : panelScreens) {
        SCOPED_TRACE(screen.name);
        vpn.setState(ConnectionState::disconnected);
        vpn.setConnectedNode(std::nullopt);
        vpn.setKillSwitchNotInForce({});
        const auto manager = hostingManager(appliedTheme(), [&screen](QPoint) { return screen.area; });
        // The pointer stands in for the item, which the offscreen tray does not place.
        QCursor::setPos(screen.item);
        manager->togglePopover();
        auto* popup = manager->popover();
        auto* content = popup->findChild<MenuBarView*>();
        deliverPostedEvents();
        const bool itemAtTheTop = screen.item.y() < screen.area.top();
        const int closedSide = itemAtTheTop ? popup->geometry().top() : popup->geometry().bottom();
        connectTo(nodes.first());
        vpn.setKillSwitchNotInForce(QStringLiteral(
            "当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）"));
        deliverPostedEvents();
        deliverPostedEvents();
        expectNextToTheItem(*popup, screen);
        EXPECT_EQ(itemAtTheTop ? popup->geometry().top() : popup->geometry().bottom(), closedSide)
            << "the side by the item stays";
        EXPECT_GE(wholeNodeRowsInView(*content->nodePicker()), 4) << "popover " << popup->height();
        expectTheSectionsAboveWithinReach(*content);
        expectContentFitsItsWindow(*popup);
        // What leaves again leaves the popover as it is while open; it fits anew when opened again,
        // showing its top.
        const int grown = popup->height();
        vpn.setState(ConnectionState::disconnected);
        vpn.setConnectedNode(std::nullopt);
        vpn.setKillSwitchNotInForce({});
        deliverPostedEvents();
        deliverPostedEvents();
        EXPECT_EQ(popup->height(), grown);
        manager->togglePopover();
        manager->togglePopover();
        deliverPostedEvents();
        deliverPostedEvents();
        const auto fresh = hostingManager(appliedTheme(), [&screen](QPoint) { return screen.area; });
        fresh->togglePopover();
        deliverPostedEvents();
        deliverPostedEvents();
        EXPECT_EQ(popup->geometry(), fresh->popover()->geometry());
        expectNextToTheItem(*popup, screen);
        EXPECT_TRUE(wholeInView(*content->quickConnect())) << "opened again at the top";
    }
}

namespace {

// Where the picker shows node `id` on the screen; none while it does not list it.
QRect nodeLineOnScreen(const NodePicker& picker, qint64 id)
{
    for (int row = 0; row < picker.model()->rowCount(); ++row) {
        const auto& line = picker.model()->line(row);
        if (!line.heading && line.node.id == id) {
            const QRect rect = picker.list()->visualRect(picker.model()->index(row));
            return {picker.list()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
        }
    }
    return {};
}

QRect onScreen(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

} // namespace

// A click on a node row of the picker connects. While the popover stays open, the sections above
// the picker grow and shrink as the connection goes on (its state and traffic, the recent nodes,
// the kill switch's notice, a disconnect): the clicked row stays under the pointer, so that a
// second click reaches the same node, on every screen, with the panel at the top, where the popover
// hangs down, and at the bottom, where it would grow upward.
TEST_F(MenuBarViewTest, TheClickedRowStaysUnderThePointerWhileTheSectionsAboveChange)
{
    const QString notInForce = QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）");
    for (const auto& screen : panelScreens) {
        for (const int count : {8, 12}) {
            SCOPED_TRACE(std::string(screen.name) + ", " + std::to_string(count) + " nodes");
            settings.store->remove(SettingsKeys::recentNodeIds);
            vpn.setState(ConnectionState::disconnected);
            vpn.setConnectedNode(std::nullopt);
            vpn.setKillSwitchNotInForce({});
            vpn.connects.clear();
            vpn.disconnects = 0;
            const auto nodes = twelveNodes().mid(0, count);
            signIn(nodes);
            const auto manager = hostingManager(appliedTheme(), [&screen](QPoint) { return screen.area; });
            // The pointer stands in for the item, which the offscreen tray does not place.
            QCursor::setPos(screen.item);
            manager->togglePopover();
            deliverPostedEvents();
            deliverPostedEvents();
            auto* popup = manager->popover();
            auto* picker = popup->findChild<MenuBarView*>()->nodePicker();
            const Node& target = nodes.at(2);
            const QRect clicked = nodeLineOnScreen(*picker, target.id);
            ASSERT_TRUE(onScreen(*picker->list()->viewport()).contains(clicked)) << rectText(clicked);
            const QPoint pointer = clicked.center();
            QCursor::setPos(pointer);
            const auto click = [&] {
                QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                                  picker->list()->viewport()->mapFromGlobal(pointer));
            };
            click();
            ASSERT_EQ(vpn.connects.size(), 1);
            EXPECT_EQ(vpn.connects.first().id, target.id);

            const Step steps[] = {
                {"connecting",
                 [&] {
                     vpn.setState(ConnectionState::connecting);
                     vpn.setConnectedNode(target);
                 }},
                {"connected", [&] { vpn.setState(ConnectionState::connected); }},
                {"traffic",
                 [&] {
                     vpn.setConnectionDuration(754);
                     vpn.setTrafficSpeedDown(1536000);
                     vpn.setTrafficSpeedUp(20480);
                     vpn.setTrafficDown(318767104);
                     vpn.setTrafficUp(12582912);
                 }},
                {"recent nodes",
                 [&] {
                     addRecent({target.id, nodes.at(0).id});
                 }},
                {"the kill switch's notice", [&] { vpn.setKillSwitchNotInForce(notInForce); }},
                {"the notice gone", [&] { vpn.setKillSwitchNotInForce({}); }},
            };
            for (const auto& step : steps) {
                SCOPED_TRACE(step.name);
                step.run();
                deliverPostedEvents();
                deliverPostedEvents();
                EXPECT_EQ(nodeLineOnScreen(*picker, target.id), clicked) << rectText(popup->geometry());
            }
            // The second click disconnects the node it connected, and the sections shrink back.
            click();
            EXPECT_EQ(vpn.disconnects, 1);
            vpn.setState(ConnectionState::disconnected);
            vpn.setConnectedNode(std::nullopt);
            deliverPostedEvents();
            deliverPostedEvents();
            EXPECT_EQ(nodeLineOnScreen(*picker, target.id), clicked) << rectText(popup->geometry());
            EXPECT_TRUE(wholeInView(*popup->findChild<MenuBarView*>()->quickConnect()));
        }
    }
}

// The user types in the search field while the matches shrink, then deletes the search: the field
// and the list under it stay where they are, also where the sections above the picker scroll in
// the room the list hands over.
TEST_F(MenuBarViewTest, TheSearchFieldStaysWhereItIsWhileTheUserTypes)
{
    const auto nodes = twelveNodes();
    signIn(nodes);
    addRecent({3, 2, 1});
    connectTo(nodes.first());
    vpn.setKillSwitchNotInForce(QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）"));
    for (const auto& screen : panelScreens) {
        SCOPED_TRACE(screen.name);
        const auto manager = hostingManager(appliedTheme(), [&screen](QPoint) { return screen.area; });
        QCursor::setPos(screen.item);
        auto* popup = manager->popover();
        auto* picker = popup->findChild<MenuBarView*>()->nodePicker();
        picker->searchField()->setText({});
        manager->togglePopover();
        deliverPostedEvents();
        deliverPostedEvents();
        auto* edit = picker->searchField()->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        const QRect field = onScreen(*picker->searchField());
        const QRect list = onScreen(*picker->list());
        QCursor::setPos(field.center());
        QTest::mouseClick(edit, Qt::LeftButton);
        const auto expectInPlace = [&] {
            deliverPostedEvents();
            deliverPostedEvents();
            EXPECT_EQ(onScreen(*picker->searchField()), field);
            EXPECT_EQ(onScreen(*picker->list()).topLeft(), list.topLeft());
        };
        for (const QChar typed : QStringLiteral("node 12")) {
            SCOPED_TRACE(edit->text().toStdString() + typed.toLatin1());
            QTest::keyClick(edit, typed.toLatin1());
            expectInPlace();
        }
        EXPECT_EQ(picker->model()->rowCount(), 2) << "one match under its heading";
        while (!edit->text().isEmpty()) {
            SCOPED_TRACE(edit->text().toStdString());
            QTest::keyClick(edit, Qt::Key_Backspace);
            expectInPlace();
        }
        manager->togglePopover();
    }
}

// The popover's place for an item anywhere: on the item's side with the more room, as high as asked
// up to the room between the item and the screen's far edge, never over the item, always on the
// screen; only a screen too short for the least the content can do with has it cover the item.
TEST(MenuBarPopoverGeometry, NextToTheItemWithinTheRoomOnItsSide)
{
    const QRect topPanel(0, 32, 1366, 736);
    const QRect bottomPanel(0, 0, 1366, 736);
    const QRect smallTopPanel(0, 24, 1024, 576);
    const QRect smallBottomPanel(0, 0, 1024, 570);
    struct Case {
        const char* name;
        QRect area;
        QRect item;
        int wanted;
        QRect expected;
    };
    const Case cases[] = {
        {"top panel, room below", topPanel, QRect(1000, 4, 24, 24), 520, QRect(842, 32, 340, 520)},
        {"bottom panel, room above", bottomPanel, QRect(1000, 740, 24, 24), 520, QRect(842, 216, 340, 520)},
        {"by the right edge", topPanel, QRect(1340, 4, 24, 24), 520, QRect(1026, 32, 340, 520)},
        {"by the left edge", bottomPanel, QRect(0, 740, 24, 24), 520, QRect(0, 216, 340, 520)},
        {"taller than the room, panel at the top", topPanel, QRect(1000, 4, 24, 24), 900, QRect(842, 32, 340, 736)},
        {"taller than the room, panel at the bottom", bottomPanel, QRect(1000, 740, 24, 24), 900,
         QRect(842, 0, 340, 736)},
        {"1024 × 600, a 24 px panel at the top", smallTopPanel, QRect(990, 0, 24, 24), 700, QRect(684, 28, 340, 572)},
        {"1024 × 600, a 30 px panel at the bottom", smallBottomPanel, QRect(990, 573, 24, 24), 700,
         QRect(684, 0, 340, 569)},
        {"a desktop that leaves its panel in the room", QRect(0, 0, 1024, 600), QRect(990, 0, 24, 24), 700,
         QRect(684, 28, 340, 572)},
        {"an item low on a screen without panel", QRect(0, 0, 1920, 1080), QRect(900, 700, 24, 24), 520,
         QRect(742, 176, 340, 520)},
        {"a side panel, the item half-way down", bottomPanel, QRect(1370, 300, 24, 24), 700, QRect(1026, 36, 340, 700)},
        {"no screen", QRect(), QRect(1000, 4, 24, 24), 520, QRect(842, 32, 340, 520)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect geometry = MenuBarManager::popoverGeometry(c.item, c.wanted, 420, c.area);
        EXPECT_EQ(geometry, c.expected);
        EXPECT_FALSE(geometry.intersects(c.item));
        if (c.area.isValid()) {
            EXPECT_TRUE(c.area.contains(geometry));
        }
    }
    // Short of the least the content can do with, it covers the item and stays on the screen.
    const QRect shortScreen(0, 24, 1024, 376);
    EXPECT_EQ(MenuBarManager::popoverGeometry(QRect(990, 0, 24, 24), 700, 420, shortScreen), QRect(684, 24, 340, 376));
    EXPECT_EQ(MenuBarManager::popoverGeometry(QRect(990, 0, 24, 24), 700, 360, shortScreen), QRect(684, 28, 340, 372));
}

// Without a screen of the test's own, the popover opens inside the available room of the screen
// it opens on, above an item at the screen's foot, and shows the picker's four nodes there.
TEST_F(MenuBarViewTest, ThePopoverFitsTheScreenItOpensOn)
{
    const auto nodes = twelveNodes();
    signIn(nodes);
    addRecent({3, 2, 1});
    connectTo(nodes.first());
    vpn.setKillSwitchNotInForce(
        QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）"));
    const auto manager = hostingManager(appliedTheme());
    auto* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QCursor::setPos(area.center().x(), area.bottom());
    manager->togglePopover();
    auto* popup = manager->popover();
    deliverPostedEvents();
    EXPECT_GT(popup->height(), 520);
    EXPECT_LE(popup->height(), area.height());
    EXPECT_TRUE(area.contains(popup->geometry())) << rectText(popup->geometry()) << " in " << rectText(area);
    EXPECT_LT(popup->geometry().bottom(), area.bottom()) << "above the item";
    EXPECT_GE(wholeNodeRowsInView(*popup->findChild<MenuBarView*>()->nodePicker()), 4);
    expectContentFitsItsWindow(*popup);
}

TEST_F(MenuBarViewTest, HostileNamesShowAsWrittenOnOneLineInsideThePopover)
{
    // Ids 251 and 252 have the hosts of 1 and 2: another list, drawn alike.
    const auto showWith = [this](qint64 firstId, const std::function<QString(QString)>& shown) -> MenuBarView& {
        view.reset();
        const Node hostile = makeNode(firstId, shown(hostileText(QStringLiteral("node"))), QStringLiteral("online"), 42,
                                      shown(hostileText(QStringLiteral("region"))));
        signIn(
            {hostile,
             makeNode(firstId + 1, QStringLiteral("香港 02"), QStringLiteral("online"), 80, QStringLiteral("香港"))});
        addRecent({firstId});
        connectTo(hostile);
        auto& popover = showView();
        deliverPostedEvents();
        return popover;
    };
    const QString name = hostileText(QStringLiteral("node"));
    auto& popover = showWith(1, [](QString text) { return text; });

    expectEveryLabelPlain(popover);
    expectContentFitsItsWindow(popover);
    // The status card and the recent row.
    const auto labels = labelsShowing(popover, name);
    EXPECT_EQ(labels.size(), 2);
    for (const auto* label : labels) {
        expectOnOneLine(*label, name);
        EXPECT_LE(label->mapTo(&popover, QPoint(label->width(), 0)).x(), popover.width());
    }
    EXPECT_FALSE(saveScreenshot(popover, QStringLiteral("popover-hostile-names")).isEmpty());
    // Drawn exactly as the same names with their breaks and direction controls taken out.
    const QImage drawn = popover.grab().toImage();
    EXPECT_TRUE(showWith(251, [](QString text) { return oneLine(text); }).grab().toImage() == drawn);
}
