/*
 * Tests the application shell against a UiWorld of fakes: window frame text and placement
 * arithmetic, the delegate's launch and quit behaviour, the status item, menu commands, connection
 * notices, and the whole application while modal alerts stand. AppShellTest builds delegate and
 * menu-bar services from the world, with a tray-availability flag the manager asks each time and a
 * popover factory a test sets before launch; VelmorandAppTest adds application services and
 * counters. The free helpers try every way a user reaches the application through the window
 * system and report which ones took effect, so an alert can be shown to block all of them until it
 * is answered.
 */
#include "support/captured_log.h"
#include "support/close_as_the_user.h"
#include "support/event_waits.h"
#include "support/qt_printers.h"
#include "support/screenshot.h"
#include "support/top_level_on_screen.h"
#include "ui/common/button.h"
#include "ui/common/window_placement.h"
#include "ui/nodes/menu_bar_view.h"
#include "ui/nodes/popover_controls.h"
#include "ui/nodes/popover_status.h"
#include "ui/shell/app_delegate.h"
#include "ui/shell/connection_notices.h"
#include "ui/shell/download_progress_view.h"
#include "ui/shell/main_window.h"
#include "ui/shell/menu_bar_manager.h"
#include "ui/shell/menu_commands.h"
#include "ui/shell/sidebar_view.h"
#include "ui/shell/update_dialogs.h"
#include "ui/shell/velmorand_app.h"
#include "ui/shell/window_frame.h"
#include "ui_world.h"

#include "app/app_events.h"
#include "platform/fakes/fake_login_item.h"
#include "platform/settings_keys.h"
#include "platform/text_table.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace {

class AppShellTest : public ::testing::Test {
protected:
    MenuBarManager::Services menuBarServices()
    {
        // trayAvailable is read through the lambda at every ask, so flipping the flag reaches a
        // manager that already exists; the status-area tests rely on that.
        return {*world.settings.store, world.vpn, [this] { return trayAvailable; }, popoverContent,
                world.look.theme()};
    }
    AppDelegate::Services delegateServices()
    {
        // The delegate's menu bar manager checks traffic and the status area every 20 ms, so a
        // test that waits past 20 ms sees at least one check; quitting only counts in `quits`.
        return {.settings = *world.settings.store,
                .connection = world.vpn,
                .hub = world.hub,
                .notifier = world.notifier,
                .startup = *world.startup,
                .makeMenuBarManager =
                    [this] {
                        return std::make_unique<MenuBarManager>(
                            menuBarServices(),
                            MenuBarManagerTimings{.trafficInterval = std::chrono::milliseconds(20),
                                                  .statusAreaCheckInterval = std::chrono::milliseconds(20)});
                    },
                .quit = [this] { ++quits; }};
    }
    std::unique_ptr<AppDelegate> launchedDelegate(QWidget& window)
    {
        // applicationDidFinishLaunching is the step the tests below observe restoring the saved
        // frame, asking for notice permission and making the menu bar manager.
        auto delegate = std::make_unique<AppDelegate>(delegateServices());
        delegate->applicationDidFinishLaunching(&window);
        return delegate;
    }
    SettingsStore& settings() { return *world.settings.store; }

    UiWorld world;
    int quits = 0;
    // Whether the desktop has a status area (a system tray) at the moment it is asked.
    bool trayAvailable = true;
    // A fresh plain widget for each popover; showThePopoversView swaps in the real view.
    std::function<QWidget*()> popoverContent = []() -> QWidget* { return new QWidget; };
};

TEST(WindowFrame, TextFormRoundTripsAndReadsLeniently)
{
    EXPECT_EQ(WindowFrame::toString(QRect(10, 20, 800, 600)), QStringLiteral("{{10, 20}, {800, 600}}"));
    struct Case {
        QString text;
        QRect frame;
    };
    // Fractions round to nearest (-5.6 to -6, 640.4 to 640), 1e3 reads as 1000, a missing size
    // gives 0 × 0, and unreadable or empty text gives an all-zero rectangle.
    for (const auto& c : {Case{QStringLiteral("{{10, 20}, {800, 600}}"), QRect(10, 20, 800, 600)},
                          Case{QStringLiteral("{{-5.6, 0}, {1e3, 640.4}}"), QRect(-6, 0, 1000, 640)},
                          Case{QStringLiteral("{{1, 2}}"), QRect(1, 2, 0, 0)},
                          Case{QStringLiteral("garbage"), QRect(0, 0, 0, 0)}, Case{QString(), QRect(0, 0, 0, 0)}})
        EXPECT_EQ(WindowFrame::fromString(c.text), c.frame) << c.text.toStdString();
}

TEST_F(AppShellTest, LaunchRestoresTheFrameAndAsksForNoticePermission)
{
    settings().setValue(SettingsKeys::windowFrame, QStringLiteral("{{40, 50}, {720, 560}}"));
    QWidget window;
    window.show();
    auto delegate = launchedDelegate(window);
    // Counted straight after launch, before any settle.
    EXPECT_EQ(world.notifier.permissionRequests, 1);
    settle();
    // geometry() is the client area, so the saved text describes the window without its
    // decoration.
    EXPECT_EQ(window.geometry(), QRect(40, 50, 720, 560));

    // Every move or resize saves the frame.
    window.resize(800, 600);
    // The position 40, 50 stays; only the size part of the saved text changes.
    settle();
    EXPECT_EQ(settings().stringValue(SettingsKeys::windowFrame), QStringLiteral("{{40, 50}, {800, 600}}"));
    window.setGeometry(70, 80, 800, 600);
    settle();
    EXPECT_EQ(settings().stringValue(SettingsKeys::windowFrame), QStringLiteral("{{70, 80}, {800, 600}}"));
}

// A frame moves onto the room a screen leaves for windows, its decoration included, and shrinks
// where it is larger, never below the window's minimum.
TEST(WindowPlacement, AFrameMovesAndShrinksOntoTheAvailableRoom)
{
    // 1024 × 600 with a 24 px panel at the top; a title bar of 22 px and 1 px borders.
    const QRect small(0, 24, 1024, 576);
    // Left 1, top 22 (title bar), right 1, bottom 1: a frame takes 2 px more width and 23 px more
    // height than the window.
    const QMargins decoration(1, 22, 1, 1);
    const QSize minimum(700, 500);
    struct Case {
        const char* name;
        QRect available;
        QRect frame;
        QRect expected;
    };
    // Worked case "the usual size, centred": 680 + 23 exceeds the 576 of room, so the height
    // becomes 576 - 23 = 553 and the top 24 + 22 = 46; x 22 stays, as 21 + 982 + 1 fits in 1024.
    // "To the right": x becomes 1024 - 1 - 800 = 223 and y 99, so the bottom border ends at 600.
    const Case cases[] = {
        {"inside already", small, QRect(100, 60, 800, 500), QRect(100, 60, 800, 500)},
        {"the usual size, centred", small, QRect(22, -28, 980, 680), QRect(22, 46, 980, 553)},
        {"saved on a larger screen", small, QRect(300, 200, 1800, 1000), QRect(1, 46, 1022, 553)},
        {"saved on a screen to the right, no longer there", small, QRect(1500, 100, 800, 500),
         QRect(223, 99, 800, 500)},
        {"its title bar under the panel", small, QRect(100, 30, 800, 500), QRect(100, 46, 800, 500)},
        {"smaller than the minimum", small, QRect(100, 60, 600, 400), QRect(100, 60, 700, 500)},
        {"a screen smaller than the minimum: the title bar stays on it", QRect(0, 0, 640, 480),
         QRect(200, 100, 980, 680), QRect(1, 22, 700, 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = WindowPlacement::fitted(c.frame, minimum, c.available, decoration);
        EXPECT_EQ(fitted, c.expected);
        // Containment is only checked where the room can hold the minimum plus decoration; on the
        // 640 × 480 screen the minimum wins and only the title bar is kept on screen.
        if (c.available.width() >= minimum.width() + 2 && c.available.height() >= minimum.height() + 23) {
            EXPECT_TRUE(c.available.contains(fitted.marginsAdded(decoration)));
        }
    }
}

// A sheet opens centred over its window's frame and inside the room with its title bar: one taller
// than the room is as tall as the room; on a screen with room it keeps its size.
TEST(WindowPlacement, ASheetOpensCentredOverItsWindowInsideTheRoom)
{
    // 1024 × 600 with a 24 px panel at the top, and the main window filling the room; 1366 × 768
    // with a 40 px panel at the bottom. A title bar of 22 px and thin borders.
    const QRect small(0, 24, 1024, 576);
    const QRect smallWindow(21, 24, 982, 576);
    const QRect wide(0, 0, 1366, 728);
    const QMargins decoration(1, 22, 1, 5);
    struct Case {
        const char* name;
        QSize size;
        QRect available;
        QRect over;
        QRect expected;
    };
    // Centring counts the decoration. "Shorter": outer 502 × 547 over the window at 21, 24, 982 ×
    // 576 gives outer 261, 38, so the client sits at 262, 60. "Low on the screen": centred it
    // would end at 834, past 728, so the outer top moves to 728 - 547 = 181, client 203.
    const Case cases[] = {
        {"taller than the room", QSize(500, 600), small, smallWindow, QRect(262, 46, 500, 549)},
        {"as tall as the room with its frame", QSize(500, 549), small, smallWindow, QRect(262, 46, 500, 549)},
        {"shorter: centred, its title bar below the panel", QSize(500, 520), small, smallWindow,
         QRect(262, 60, 500, 520)},
        {"wider than the room", QSize(1100, 400), small, smallWindow, QRect(1, 120, 1022, 400)},
        {"on a screen with room", QSize(500, 600), wide, QRect(193, 24, 982, 680), QRect(434, 72, 500, 600)},
        {"over a window low on the screen", QSize(520, 520), wide, QRect(800, 400, 560, 320),
         QRect(820, 203, 520, 520)},
        {"over a window high on the screen", QSize(460, 520), small, QRect(100, 0, 700, 200), QRect(220, 46, 460, 520)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = WindowPlacement::sheetFrame(c.size, c.over, c.available, decoration);
        EXPECT_EQ(frame, c.expected);
        // Unlike fitted(), every sheet case fits the room with its decoration.
        EXPECT_TRUE(c.available.contains(frame.marginsAdded(decoration)));
    }
}

// Saved on a larger screen, or on one no longer there, a frame comes back inside the room of this
// screen, with the window's decoration; one that fits comes back as it was.
TEST_F(AppShellTest, ARestoredFrameComesBackInsideTheScreen)
{
    // Uses the real primary screen, so the cases are built from its room rather than fixed
    // numbers.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect saved;
        bool keepsItsSize;
    };
    const Case cases[] = {
        {"inside already", QRect(available.topLeft() + QPoint(40, 50), QSize(720, 560)), true},
        {"saved on a larger screen", QRect(available.topLeft() + QPoint(300, 200), available.size() * 2), false},
        {"saved on a screen to the right", QRect(available.topRight() + QPoint(200, 100), QSize(720, 560)), true},
        {"saved on a screen above", QRect(available.topLeft() - QPoint(-100, 900), QSize(720, 560)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings().setValue(SettingsKeys::windowFrame, WindowFrame::toString(c.saved));
        QWidget window;
        // The minimum matters for the "larger screen" case, which shrinks to the room but not
        // below 700 × 500.
        window.setMinimumSize(700, 500);
        window.show();
        auto delegate = launchedDelegate(window);
        settle();
        EXPECT_TRUE(available.contains(window.frameGeometry()))
            << WindowFrame::toString(window.frameGeometry()).toStdString();
        if (c.keepsItsSize) {
            EXPECT_EQ(window.size(), c.saved.size());
        } else {
            // Too large a saved frame fills the room exactly, decoration included.
            EXPECT_EQ(window.frameGeometry().size(), available.size());
        }
        // Only the first case is compared exactly; the others are only moved inside.
        if (c.saved.topLeft() == available.topLeft() + QPoint(40, 50)) {
            EXPECT_EQ(window.geometry(), c.saved) << "it fits as it is";
        }
    }
}

// Maximized or in full screen by the window manager (also minimized from there), the window's
// geometry is the screen's room; what moving, resizing and quitting save is the frame it has of its
// own, where the window manager restores it, and the next launch opens it there, not maximized.
TEST_F(AppShellTest, AWindowQuitMaximizedOrInFullScreenComesBackAtItsOwnFrame)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect own(available.topLeft() + QPoint(40, 50), QSize(720, 560));
    struct Case {
        const char* name;
        QList<Qt::WindowStates> states;
    };
    const Case cases[] = {
        {"maximized", {Qt::WindowMaximized}},
        {"in full screen", {Qt::WindowFullScreen}},
        {"in full screen from maximized", {Qt::WindowMaximized, Qt::WindowFullScreen}},
        {"minimized while maximized", {Qt::WindowMaximized, Qt::WindowMinimized}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings().setValue(SettingsKeys::windowFrame, WindowFrame::toString(own));
        {
            QWidget window;
            window.setMinimumSize(700, 500);
            window.show();
            auto delegate = launchedDelegate(window);
            settle();
            // Checked before any state change, so a later difference comes from the window
            // manager.
            ASSERT_EQ(window.geometry(), own);
            // As the window manager does it: through the window system, not the widget.
            for (const auto state : c.states) {
                // Through the window handle, so the window system changes the state as it would
                // for the user; each step waits until the handle reports it.
                window.windowHandle()->setWindowStates(state);
                ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle()->windowStates() == state; }, 5000));
                settle();
            }
            EXPECT_NE(window.geometry(), own) << "the window manager gave it the screen's room";
            // State changes must not overwrite the saved frame with the screen-sized geometry.
            EXPECT_EQ(settings().stringValue(SettingsKeys::windowFrame), WindowFrame::toString(own));
            delegate->applicationWillTerminate();
            EXPECT_EQ(settings().stringValue(SettingsKeys::windowFrame), WindowFrame::toString(own));
        }
        // A second window over the same settings stands for the next launch.
        QWidget window;
        window.setMinimumSize(700, 500);
        window.show();
        auto delegate = launchedDelegate(window);
        settle();
        EXPECT_EQ(window.geometry(), own) << "the next launch";
        // The saved text holds a rectangle only, and the next launch opens a plain window.
        EXPECT_FALSE(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    }
}

TEST_F(AppShellTest, AnUnreadableFrameLeavesTheWindowAsItIs)
{
    // "nonsense" reads as an all-zero rectangle, as WindowFrame's test shows; both texts must
    // leave the window's own size, not shrink it to nothing.
    for (const auto* stored : {"nonsense", "{{0, 0}, {0, 0}}"}) {
        settings().setValue(SettingsKeys::windowFrame, QLatin1String(stored));
        QWidget window;
        window.setGeometry(100, 100, 500, 400);
        auto delegate = launchedDelegate(window);
        settle();
        EXPECT_EQ(window.size(), QSize(500, 400)) << stored;
    }
}

TEST_F(AppShellTest, AutomaticLaunchConnectionUsesTheLastNodeOnlyWhenOnline)
{
    // The first online and first offline node ids from the seeded list; zero stands for not found
    // yet, which the ASSERTs then check.
    const auto nodes = world.service.state().nodes;
    qint64 firstOnline = 0;
    qint64 offline = 0;
    for (const auto& value : nodes) {
        const auto object = value.toObject();
        const bool online = object.value(QStringLiteral("status")).toString() == QLatin1String("online");
        if (online && !firstOnline)
            firstOnline = object.value(QStringLiteral("id")).toInteger();
        if (!online && !offline)
            offline = object.value(QStringLiteral("id")).toInteger();
    }
    ASSERT_TRUE(firstOnline);
    ASSERT_TRUE(offline) << "the seeded list has an offline node";
    world.signIn();
    settings().setValue(SettingsKeys::autoConnect, true);
    struct Case {
        std::optional<qint64> lastNode;
        std::optional<qint64> connected;
    };
    // No saved node connects to the first online node; a saved offline node, or an id absent from
    // the list, connects nothing.
    for (const auto& c :
         {Case{std::nullopt, firstOnline}, Case{offline, std::nullopt}, Case{qint64(987654), std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << "last node " << c.lastNode.value_or(0));
        world.vpn.connects.clear();
        if (c.lastNode)
            settings().setValue(SettingsKeys::lastConnectedNodeId, *c.lastNode);
        else
            settings().remove(SettingsKeys::lastConnectedNodeId);
        QWidget window;
        auto delegate = launchedDelegate(window);
        // Waits for the node list request and its handling; clearRequests lets the next case's
        // wait see only its own request instead of passing at once.
        UiWorld::waitUntil([&] { return !world.service.requestsTo(QStringLiteral("/api/nodes")).isEmpty(); });
        world.waitUntilAnswersHandled();
        world.service.clearRequests();
        ASSERT_EQ(world.vpn.connects.size(), c.connected ? 1 : 0);
        if (c.connected) {
            EXPECT_EQ(world.vpn.connects.first().id, *c.connected);
        }
    }
}

TEST_F(AppShellTest, QuittingDisconnectsOnlyALiveConnection)
{
    QWidget window;
    window.setGeometry(10, 10, 640, 480);
    auto delegate = launchedDelegate(window);
    // A fresh delegate per state, never launched, quitting in each non-connected state: none of
    // them may disconnect.
    for (auto state : {ConnectionState::connecting, ConnectionState::disconnected, ConnectionState::disconnecting}) {
        world.vpn.setState(state);
        AppDelegate again(delegateServices());
        again.applicationWillTerminate();
    }
    EXPECT_EQ(world.vpn.disconnects, 0);
    world.vpn.setState(ConnectionState::connected);
    delegate->applicationWillTerminate();
    // The same delegate quitting twice disconnects once.
    delegate->applicationWillTerminate();
    EXPECT_EQ(world.vpn.disconnects, 1) << "once per process";
    // The window was never shown, yet quitting saves the geometry it was given.
    EXPECT_EQ(settings().stringValue(SettingsKeys::windowFrame), QStringLiteral("{{10, 10}, {640, 480}}"));
}

TEST_F(AppShellTest, TheStatusItemFollowsTheConnection)
{
    QWidget window;
    auto delegate = launchedDelegate(window);
    auto* manager = delegate->menuBarManager();
    ASSERT_TRUE(manager && manager->statusItem());
    EXPECT_EQ(manager->symbol(), QStringLiteral("shield.fill"));
    EXPECT_FALSE(manager->tint()) << "the plain symbol until the first change";
    EXPECT_EQ(manager->accessibilityText(), QStringLiteral("Velmorand"));

    struct Step {
        ConnectionState state;
        QString symbol;
        TextColor tint;
        QString text;
        bool title;
    };
    // 1536 bytes per second shows as "2K" and 0 as "0B", as CompactSpeeds checks.
    world.vpn.setTrafficSpeedDown(1536);
    world.vpn.setTrafficSpeedUp(0);
    for (const auto& s : {Step{ConnectionState::disconnected, QStringLiteral("shield"), TextColor::Gray,
                               QStringLiteral("Disconnected"), false},
                          Step{ConnectionState::connecting, QStringLiteral("shield.lefthalf.fill"), TextColor::Yellow,
                               QStringLiteral("Connecting"), false},
                          Step{ConnectionState::connected, QStringLiteral("shield.fill"), TextColor::Green,
                               QStringLiteral("Connected"), true},
                          Step{ConnectionState::disconnecting, QStringLiteral("shield.lefthalf.fill"),
                               TextColor::Yellow, QStringLiteral("Connecting"), false},
                          Step{ConnectionState::disconnected, QStringLiteral("shield"), TextColor::Gray,
                               QStringLiteral("Disconnected"), false}}) {
        // Disconnecting shows the same symbol, tint and text as connecting; only connected runs
        // the speed title.
        world.vpn.setState(s.state);
        settle();
        EXPECT_EQ(manager->symbol(), s.symbol);
        EXPECT_EQ(manager->tint(), s.tint);
        EXPECT_EQ(manager->accessibilityText(), s.text);
        EXPECT_EQ(manager->isTrafficDisplayRunning(), s.title);
        EXPECT_EQ(manager->title(), s.title ? QStringLiteral("▼ 2K ▲ 0B") : QString());
        // The tooltip is the speed title while connected, else the accessibility text.
        EXPECT_EQ(manager->statusItem()->toolTip(), s.title ? manager->title() : s.text);
    }
}

TEST_F(AppShellTest, TheStatusItemSaysWhatTheKillSwitchHoldsAndWhenTheChosenOneIsNotInForce)
{
    QWidget window;
    auto delegate = launchedDelegate(window);
    auto* manager = delegate->menuBarManager();
    ASSERT_TRUE(manager && manager->statusItem());
    const auto blocked = i18n::tr(QStringLiteral("网络锁生效中，非 VPN 流量已被阻止"));
    const QString notInForce
        = i18n::tr(QStringLiteral("网络锁未生效：")) + i18n::tr(QStringLiteral("未检测到网络服务"));
    struct Step {
        const char* name;
        ConnectionState state;
        bool rulesLoaded;
        const char* notInForceReason;
        QString notice; // empty: none
    };
    for (const auto& s :
         {Step{"a lost connection's rules held", ConnectionState::disconnected, true, "", blocked},
          Step{"connected behind them", ConnectionState::connected, true, "", blocked},
          Step{"connected without", ConnectionState::connected, false, "", {}},
          Step{"connected, chosen but not in force", ConnectionState::connected, false, "未检测到网络服务", notInForce},
          Step{"disconnected without", ConnectionState::disconnected, false, "", {}}}) {
        SCOPED_TRACE(s.name);
        world.vpn.setState(s.state);
        world.vpn.setKillSwitchLoaded(s.rulesLoaded);
        world.vpn.setKillSwitchNotInForce(QString::fromUtf8(s.notInForceReason));
        settle();
        // The tooltip's first line is the speed title when connected, else the state text; a
        // kill-switch notice follows after a newline, or nothing.
        const auto first = s.state == ConnectionState::connected ? manager->title() : manager->accessibilityText();
        EXPECT_EQ(manager->statusItem()->toolTip(), s.notice.isEmpty() ? first : first + QLatin1Char('\n') + s.notice);
    }

    // The line follows the reason itself, not only the next change of the item.
    world.vpn.setState(ConnectionState::connected);
    settle();
    // Only the reason changes here, with no state change, and no settle: the tooltip must update
    // at once.
    world.vpn.setKillSwitchNotInForce(QStringLiteral("未检测到网络服务"));
    EXPECT_TRUE(manager->statusItem()->toolTip().endsWith(QLatin1Char('\n') + notInForce));
}

TEST_F(AppShellTest, TheSpeedTitleRefreshesOnItsOwnPace)
{
    QWidget window;
    auto delegate = launchedDelegate(window);
    auto* manager = delegate->menuBarManager();
    world.vpn.setState(ConnectionState::connected);
    settle();
    EXPECT_EQ(manager->title(), QStringLiteral("▼ 0B ▲ 0B"));
    world.vpn.setTrafficSpeedDown(1572864);
    world.vpn.setTrafficSpeedUp(2048);
    // Waits, because the title refreshes on the manager's traffic interval, not on the setters;
    // 1572864 is 1.5 × 1048576 and 2048 is 2 × 1024.
    UiWorld::waitUntil([&] { return manager->title() == QStringLiteral("▼ 1.5M ▲ 2K"); });
}

TEST_F(AppShellTest, TheStatusItemHidesAndShowsOnRequest)
{
    settings().setValue(SettingsKeys::showMenuBar, false);
    QWidget window;
    auto delegate = launchedDelegate(window);
    auto* manager = delegate->menuBarManager();
    // With the setting off, launch makes no item.
    EXPECT_FALSE(manager->statusItem());
    // The hub's visibility signal makes both the item and the popover.
    emit world.hub.menuBarVisibilityChanged(true);
    ASSERT_TRUE(manager->statusItem());
    EXPECT_TRUE(manager->popover());
    world.vpn.setState(ConnectionState::connected);
    settle();
    // Hiding drops the item and popover and stops the traffic refresh.
    emit world.hub.menuBarVisibilityChanged(false);
    EXPECT_FALSE(manager->statusItem());
    EXPECT_FALSE(manager->popover());
    EXPECT_FALSE(manager->isTrafficDisplayRunning());
    // Shown again while connected: the item shows the connection as it is, with its speed.
    emit world.hub.menuBarVisibilityChanged(true);
    EXPECT_EQ(manager->symbol(), QStringLiteral("shield.fill"));
    EXPECT_EQ(manager->tint(), TextColor::Green);
    EXPECT_EQ(manager->accessibilityText(), QStringLiteral("Connected"));
    EXPECT_TRUE(manager->isTrafficDisplayRunning());
    UiWorld::waitUntil([&] { return manager->statusItem()->toolTip() == QStringLiteral("▼ 0B ▲ 0B"); });
    // A second setup changes nothing.
    auto* item = manager->statusItem();
    // setupMenuBar on a manager that already has an item keeps the same object.
    manager->setupMenuBar();
    EXPECT_EQ(manager->statusItem(), item);
}

TEST_F(AppShellTest, EitherButtonTogglesThePopover)
{
    // Built directly, without a delegate.
    MenuBarManager manager(menuBarServices());
    ASSERT_TRUE(manager.statusItem());
    emit manager.statusItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(manager.popover()->isVisible());
    EXPECT_EQ(manager.popover()->size(), QSize(340, 520));
    // Either activation reason toggles, so a second activation closes it.
    emit manager.statusItem()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(manager.popover()->isVisible());

    // Without a status area the popover is built but cannot be opened.
    trayAvailable = false;
    MenuBarManager failed(menuBarServices());
    EXPECT_FALSE(failed.statusItem());
    EXPECT_TRUE(failed.popover());
    failed.togglePopover();
    EXPECT_FALSE(failed.popover()->isVisible());
    failed.updateMenuIcon(ConnectionState::connected);
    EXPECT_FALSE(failed.isTrafficDisplayRunning());
}

TEST_F(AppShellTest, AStatusAreaThatAppearsAfterLaunchGetsTheItemShowingTheConnectionAsItIs)
{
    // World state carries over between the two runs, so each starts by clearing the tray flag and
    // disconnecting.
    for (const bool connectedFirst : {true, false}) {
        SCOPED_TRACE(connectedFirst ? "connected before the tray appears" : "no state change before");
        trayAvailable = false;
        world.vpn.setState(ConnectionState::disconnected);
        // Collects log lines for this run only.
        const CapturedLog log;
        QWidget window;
        auto delegate = launchedDelegate(window);
        auto* manager = delegate->menuBarManager();
        EXPECT_TRUE(log.contains(QStringLiteral("[MenuBar] setupMenuBar: statusItem=FAILED")));
        ASSERT_FALSE(manager->statusItem());
        if (connectedFirst)
            world.vpn.setState(ConnectionState::connected);
        // Asked again and again: while there is no tray, nothing changes.
        waitPastTimers(std::chrono::milliseconds(20));
        EXPECT_FALSE(manager->statusItem());

        // The next periodic check reads the flag through the services lambda and makes the item.
        trayAvailable = true;
        UiWorld::waitUntil([&] { return manager->statusItem() != nullptr; });
        ASSERT_TRUE(manager->statusItem());
        EXPECT_TRUE(log.contains(QStringLiteral("[MenuBar] status area appeared: statusItem=created")));
        EXPECT_TRUE(manager->statusItem()->isVisible());
        if (connectedFirst) {
            EXPECT_EQ(manager->tint(), TextColor::Green);
            EXPECT_EQ(manager->accessibilityText(), QStringLiteral("Connected"));
            UiWorld::waitUntil([&] { return manager->statusItem()->toolTip() == QStringLiteral("▼ 0B ▲ 0B"); });
        } else {
            EXPECT_FALSE(manager->tint()) << "the plain symbol until the first change";
            EXPECT_EQ(manager->statusItem()->toolTip(), QStringLiteral("Velmorand"));
        }
        // shield.fill in both runs: the connected symbol, or the plain one before any change.
        EXPECT_EQ(manager->symbol(), QStringLiteral("shield.fill"));
        emit manager->statusItem()->activated(QSystemTrayIcon::Context);
        EXPECT_TRUE(manager->popover()->isVisible());
        manager->togglePopover();
        // Made once: a later check finds it there.
        auto* item = manager->statusItem();
        // Later checks must not make a second item; the log line count confirms a single creation.
        waitPastTimers(std::chrono::milliseconds(20));
        EXPECT_EQ(manager->statusItem(), item);
        EXPECT_EQ(log.lines().count(QStringLiteral("[MenuBar] status area appeared: statusItem=created")), 1);

        // The state goes on reaching the item.
        world.vpn.setState(ConnectionState::disconnected);
        settle();
        EXPECT_EQ(manager->accessibilityText(), QStringLiteral("Disconnected"));
    }
}

TEST_F(AppShellTest, WithoutAStatusAreaTheItemIsNotAskedForOnceHidden)
{
    trayAvailable = false;
    QWidget window;
    auto delegate = launchedDelegate(window);
    auto* manager = delegate->menuBarManager();
    // Hidden in the settings before the status area appears.
    emit world.hub.menuBarVisibilityChanged(false);
    trayAvailable = true;
    waitPastTimers(std::chrono::milliseconds(20));
    EXPECT_FALSE(manager->statusItem()) << "switched off in the settings";
    // Shown again with a status area present, the item is made at once.
    emit world.hub.menuBarVisibilityChanged(true);
    EXPECT_TRUE(manager->statusItem());
}

TEST(MenuBarManager, CompactSpeeds)
{
    struct Case {
        qint64 speed;
        QString text;
    };
    // Negative speeds show 0B; under 1024 bytes whole bytes; kilobytes round to whole numbers
    // (1536 shows 2K, and 2560 also 2K) up to 1048575, which shows 1024K; from 1048576 megabytes
    // with one decimal.
    for (const auto& c :
         {Case{-5, QStringLiteral("0B")}, Case{0, QStringLiteral("0B")}, Case{1023, QStringLiteral("1023B")},
          Case{1024, QStringLiteral("1K")}, Case{1536, QStringLiteral("2K")}, Case{2560, QStringLiteral("2K")},
          Case{1048064, QStringLiteral("1024K")}, Case{1048575, QStringLiteral("1024K")},
          Case{1048576, QStringLiteral("1.0M")}, Case{1572864, QStringLiteral("1.5M")},
          Case{1073741824, QStringLiteral("1024.0M")}})
        EXPECT_EQ(MenuBarManager::speedCompact(c.speed), c.text) << c.speed;
    EXPECT_EQ(MenuBarManager::trafficTitle(1536, 0), QStringLiteral("▼ 2K ▲ 0B"));
}

TEST_F(AppShellTest, ClosingTheLastWindowQuitsOnlyWithoutAStatusItem)
{
    // Never quit on the last window closing by itself; the delegate decides that through its own
    // quit.
    EXPECT_FALSE(AppDelegate(delegateServices()).applicationShouldTerminateAfterLastWindowClosed());
    for (const bool itemShown : {true, false}) {
        settings().setValue(SettingsKeys::showMenuBar, itemShown);
        QWidget window;
        window.show();
        auto delegate = launchedDelegate(window);
        // Reset per run so each setting is counted alone.
        quits = 0;
        delegate->windowWillClose();
        window.hide();
        settle();
        EXPECT_EQ(quits, itemShown ? 0 : 1) << "status item shown: " << itemShown;
        // Closing while another window stays on screen: nothing to quit.
        QWidget other;
        other.show();
        window.show();
        delegate->windowWillClose();
        window.hide();
        settle();
        EXPECT_EQ(quits, itemShown ? 0 : 1);
    }
}

TEST_F(AppShellTest, ReopeningBringsHiddenWindowsBack)
{
    QWidget window;
    auto delegate = launchedDelegate(window);
    // false says no window is on screen, so the hidden window is shown.
    delegate->applicationShouldHandleReopen(false);
    EXPECT_TRUE(window.isVisible());
    window.hide();
    // true says windows are on screen, so nothing is brought back.
    delegate->applicationShouldHandleReopen(true);
    EXPECT_FALSE(window.isVisible()) << "windows on screen: nothing to bring back";
    EXPECT_FALSE(delegate->isAccessory());
}

TEST_F(AppShellTest, AConnectThatAsksForTheWindowBringsItBack)
{
    QWidget window;
    auto delegate = launchedDelegate(window);
    // Launch alone does not show the window.
    ASSERT_FALSE(window.isVisible());
    emit world.vpn.openMainWindowRequested();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AppShellTest, AConnectThatAsksForTheWindowBringsTheMainOneBackFromTheTaskbar)
{
    // An alert titled like the main window comes first in the toolkit's list of windows.
    QWidget alert;
    // Shown before the main window, so a search by title would find it first; the delegate must
    // restore the window it was launched with.
    alert.setWindowTitle(QStringLiteral("Velmorand"));
    alert.show();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmorand"));
    auto delegate = launchedDelegate(window);
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    emit world.vpn.openMainWindowRequested();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AppShellTest, MenuCommandsFollowTheStateAndLanguage)
{
    QMenuBar bar;
    MenuCommands commands({world.vpn, *world.appState, settings()}, world.hub, &bar);
    EXPECT_EQ(commands.navigationMenu()->title(), QStringLiteral("导航"));
    EXPECT_EQ(commands.vpnMenu()->title(), QStringLiteral("VPN"));
    const QStringList shortcuts{QStringLiteral("Ctrl+1"), QStringLiteral("Ctrl+2"), QStringLiteral("Ctrl+3"),
                                QStringLiteral("Ctrl+4")};
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_EQ(commands.navigationActions()[tab]->shortcut().toString(), shortcuts[tab]);
    EXPECT_EQ(commands.vpnAction()->shortcut().toString(), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(commands.compactAction()->shortcut().toString(), QStringLiteral("Ctrl+Shift+T"));

    // Disabled while there are no nodes.
    EXPECT_FALSE(commands.vpnAction()->isEnabled()) << "no nodes";
    // "Online" with a capital is not the exact status, so the command connects nothing.
    world.appState->setNodes({world.node(1, QStringLiteral("offline")), world.node(2, QStringLiteral("Online"))});
    EXPECT_TRUE(commands.vpnAction()->isEnabled());
    commands.vpnAction()->trigger();
    EXPECT_TRUE(world.vpn.connects.isEmpty()) << "no node is exactly online";

    // Node 1 is offline and nodes 2 and 3 carry the world's default status; the command connects
    // to node 2.
    world.appState->setNodes({world.node(1, QStringLiteral("offline")), world.node(2), world.node(3)});
    world.vpn.setState(ConnectionState::connecting);
    commands.vpnAction()->trigger();
    ASSERT_EQ(world.vpn.connects.size(), 1);
    EXPECT_EQ(world.vpn.connects.first().id, 2);

    // While connecting, the command is still labelled as a connect.
    EXPECT_EQ(commands.vpnAction()->text(), QStringLiteral("连接 VPN"));
    world.vpn.setState(ConnectionState::connected);
    EXPECT_EQ(commands.vpnAction()->text(), QStringLiteral("断开连接"));
    commands.vpnAction()->trigger();
    EXPECT_EQ(world.vpn.disconnects, 1);

    EXPECT_EQ(commands.compactAction()->text(), QStringLiteral("紧凑模式"));
    // Toggles the compact setting and the label follows.
    commands.compactAction()->trigger();
    EXPECT_EQ(settings().boolValue(SettingsKeys::windowIsCompact), true);
    EXPECT_EQ(commands.compactAction()->text(), QStringLiteral("展开窗口"));

    LanguageScope english(world.language, AppLanguage::en);
    // retranslate is called by hand after the language changes.
    commands.retranslate();
    EXPECT_EQ(commands.navigationMenu()->title(), QStringLiteral("Navigation"));
    EXPECT_EQ(commands.navigationActions()[1]->text(), QStringLiteral("Nodes"));
    EXPECT_EQ(commands.vpnAction()->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(commands.vpnMenu()->title(), QStringLiteral("VPN"));
}

TEST_F(AppShellTest, ConnectionNoticesOnlyOnRealChanges)
{
    ConnectionNotices notices(world.vpn, settings(), world.notifier);
    // With the setting off, a real change gives no notice.
    settings().setValue(SettingsKeys::connectionNotifications, false);
    world.vpn.setState(ConnectionState::connected);
    EXPECT_TRUE(world.notifier.notices.isEmpty()) << "the setting is off";

    settings().setValue(SettingsKeys::connectionNotifications, true);
    // Already connected, so setting connected again is not a change.
    world.vpn.setConnectedNode(world.node(4));
    world.vpn.setState(ConnectionState::connected);
    EXPECT_TRUE(world.notifier.notices.isEmpty()) << "the same state again";
    world.vpn.setState(ConnectionState::disconnecting);
    world.vpn.setState(ConnectionState::disconnected);
    // Disconnecting and connecting give nothing, nor the second disconnected: only the changes
    // into disconnected and into connected give a notice, two in all.
    world.vpn.setState(ConnectionState::disconnected);
    world.vpn.setState(ConnectionState::connecting);
    world.vpn.setState(ConnectionState::connected);
    ASSERT_EQ(world.notifier.notices.size(), 2);
    EXPECT_EQ(world.notifier.notices[0], qMakePair(QStringLiteral("Velmorand"), QStringLiteral("VPN 已断开")));
    EXPECT_EQ(world.notifier.notices[1], qMakePair(QStringLiteral("Velmorand"), QStringLiteral("已连接到 Node 4")));
}

TEST_F(AppShellTest, TheConnectionNoticeNamesTheNodeOnOneLine)
{
    ConnectionNotices notices(world.vpn, settings(), world.notifier);
    settings().setValue(SettingsKeys::connectionNotifications, true);
    Node node = world.node(4);
    // Bidirectional override and isolate marks, line feeds and a carriage return around markup.
    node.name = QStringLiteral("\u202Eevil\u202C Tokyo\n<b>fake</b>\r\n\u2066line\u2069");
    world.vpn.setConnectedNode(node);
    world.vpn.setState(ConnectionState::connected);
    ASSERT_EQ(world.notifier.notices.size(), 1);
    // Markup is the desktop notifier's to escape; what reaches it is one line in reading order.
    EXPECT_EQ(world.notifier.notices[0].second, QStringLiteral("已连接到 evil Tokyo <b>fake</b> line"));
}

class VelmorandAppTest : public AppShellTest {
protected:
    VelmorandApp::Services appServices()
    {
        // The delegate comes from delegateServices, so the application's menu bar manager uses the
        // fast timings and the popover factory set at the time.
        return {.connection = world.vpn,
                .appState = *world.appState,
                .languageManager = world.language,
                .theme = world.look.theme(),
                .settings = settings(),
                .hub = world.hub,
                .notifier = world.notifier,
                .startup = *world.startup,
                .contentServices = [this] { return world.contentServices(); },
                .makeDelegate = [this] { return std::make_unique<AppDelegate>(delegateServices()); },
                .checkForUpdate = [this] { ++updateChecks; },
                .discoverEndpoint = [this] { ++discoveries; }};
    }

    // The status item's popover shows its real view, whose 退出 counts in `popoverQuits` once
    // confirmed.
    void showThePopoversView()
    {
        // Tests that need it set this before making the application, so the popover built at
        // launch holds the real view.
        popoverContent = [this]() -> QWidget* {
            return new MenuBarView({.connection = world.vpn,
                                    .appState = *world.appState,
                                    .languageManager = world.language,
                                    .settings = settings(),
                                    .loginItem = loginItem,
                                    .quit = [this] { ++popoverQuits; }});
        };
    }

    // Launches `app`, signs in and activates its main window; its status item, or none.
    MenuBarManager* launchSignedIn(VelmorandApp& app)
    {
        app.launch();
        world.signIn();
        settle();
        EXPECT_EQ(app.window()->content()->face(), ContentView::Face::full);
        app.window()->activateWindow();
        auto* tray = app.delegate()->menuBarManager();
        // Null when there is no status item; callers assert on it.
        return tray && tray->statusItem() ? tray : nullptr;
    }

    int updateChecks = 0;
    int discoveries = 0;
    FakeLoginItem loginItem;
    int popoverQuits = 0;
};

TEST_F(VelmorandAppTest, ALanguageChangeRebuildsTheContentWithoutRunningStartUpAgain)
{
    settings().setValue(SettingsKeys::connectionNotifications, true);
    VelmorandApp app(appServices());
    // Launched twice: the update check and endpoint discovery still run once.
    app.launch();
    app.launch();
    UiWorld::waitUntil([&] { return !world.appState->isLoading(); });
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(app.window()->windowTitle(), QStringLiteral("Velmorand"));
    EXPECT_EQ(app.window()->objectName(), QStringLiteral("main"));
    // The state the process starts in gives no notice.
    EXPECT_TRUE(world.notifier.notices.isEmpty()) << "no notice for the state the process starts in";

    world.signIn();
    settle();
    QPointer<ContentView> first = app.window()->content();
    ASSERT_EQ(first->face(), ContentView::Face::full);
    // The settings tab is picked so a fresh content shows itself by opening on the dashboard.
    first->setSelectedTab(MainTab::settings);
    // Counted before the change, to show the rebuild loads no profile.
    const int profileLoads = world.service.requestsTo(QStringLiteral("/api/user/profile")).size();

    {
        LanguageScope english(world.language, AppLanguage::en);
        settle();
        // QPointer turns null once the old content is deleted.
        EXPECT_TRUE(first.isNull()) << "the old content is gone";
        auto* second = app.window()->content();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->face(), ContentView::Face::full) << "no loading face again";
        EXPECT_EQ(second->selectedTab(), MainTab::dashboard) << "a fresh content";
        EXPECT_EQ(app.commands()->navigationMenu()->title(), QStringLiteral("Navigation"));
        saveScreenshot(*app.window(), QStringLiteral("window-full-en"));
    }
    settle();
    EXPECT_EQ(world.service.requestsTo(QStringLiteral("/api/user/profile")).size(), profileLoads);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(discoveries, 1);
    EXPECT_TRUE(world.notifier.notices.isEmpty());

    // Two deliveries rebuild twice.
    QPointer<ContentView> before = app.window()->content();
    // Each delivery of the signal makes its own rebuild.
    emit world.hub.languageChanged();
    settle();
    QPointer<ContentView> middle = app.window()->content();
    EXPECT_TRUE(before.isNull());
    emit world.hub.languageChanged();
    settle();
    EXPECT_TRUE(middle.isNull());
}

TEST_F(VelmorandAppTest, TheStatusItemSaysTheKillSwitchNoticeInANewLanguageAtOnce)
{
    VelmorandApp app(appServices());
    app.launch();
    auto* manager = app.delegate()->menuBarManager();
    ASSERT_TRUE(manager && manager->statusItem());
    // A lost connection's rules held: no speed refreshes the tooltip meanwhile.
    world.vpn.setState(ConnectionState::disconnected);
    world.vpn.setKillSwitchLoaded(true);
    settle();
    const auto notice = QStringLiteral("网络锁生效中，非 VPN 流量已被阻止");
    for (const auto language : {AppLanguage::en, AppLanguage::ja}) {
        LanguageScope scoped(world.language, language);
        settle();
        const auto said = i18n::tr(notice, language);
        // Guards the check below: with an untranslated notice it would pass without any
        // retranslation.
        ASSERT_NE(said, notice);
        EXPECT_TRUE(manager->statusItem()->toolTip().endsWith(QLatin1Char('\n') + said))
            << qPrintable(manager->statusItem()->toolTip());
    }
}

TEST_F(VelmorandAppTest, AWindowOpenedAgainLocksAgainWithoutStartUpWork)
{
    // Enabled but unavailable: sign-in shows the lock face, which the test skips.
    settings().setValue(SettingsKeys::touchIdEnabled, true);
    world.biometric.available = false;
    VelmorandApp app(appServices());
    app.launch();
    world.signIn();
    settle();
    auto* content = app.window()->content();
    ASSERT_EQ(content->face(), ContentView::Face::lock);
    content->lockView()->skipRequested();
    settle();
    ASSERT_EQ(app.window()->content()->face(), ContentView::Face::full);
    const int profileLoads = world.service.requestsTo(QStringLiteral("/api/user/profile")).size();

    // Closing keeps the full face; showing again locks, with no profile reload or update check.
    app.window()->close();
    settle();
    EXPECT_EQ(app.window()->content()->face(), ContentView::Face::full) << "closing keeps the content";
    app.window()->show();
    settle();
    EXPECT_EQ(app.window()->content()->face(), ContentView::Face::lock);
    EXPECT_EQ(world.service.requestsTo(QStringLiteral("/api/user/profile")).size(), profileLoads);
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(VelmorandAppTest, ControlDigitFromTheCompactWindowLandsOnTheTab)
{
    VelmorandApp app(appServices());
    app.launch();
    world.signIn();
    settings().setValue(SettingsKeys::windowIsCompact, true);
    settle();
    ASSERT_EQ(app.window()->content()->face(), ContentView::Face::compact);
    EXPECT_LE(app.window()->width(), 420) << "the window shrinks to the compact face";
    // The fourth navigation action leaves the compact face for the full one on serverDashboard and
    // widens the window.
    app.commands()->navigationActions()[3]->trigger();
    settle();
    EXPECT_EQ(app.window()->content()->face(), ContentView::Face::full);
    EXPECT_EQ(app.window()->content()->selectedTab(), MainTab::serverDashboard);
    EXPECT_GE(app.window()->width(), 700);
}

TEST_F(VelmorandAppTest, ANewcomerSignsInAndSeesTheMainWindow)
{
    VelmorandApp app(appServices());
    app.launch();
    // Sign-in fields are found by object name and typed into like a user.
    UiWorld::waitUntil([&] { return app.window()->content()->face() == ContentView::Face::signIn; });
    const auto& account = world.service.state().account;
    auto* window = app.window();
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("emailField")), account.email);
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("passwordField")), account.password);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    UiWorld::waitUntil([&] { return app.window()->content()->face() == ContentView::Face::full; });
    EXPECT_FALSE(world.appState->nodes().isEmpty());
    saveScreenshot(*window, QStringLiteral("window-signed-in-zh"));
}

// On a screen with less room than its usual 980 × 680, the window opens inside the screen, as large
// as the room allows; at its least size the sidebar shows every entry and the account row whole; a
// face that needs more room than the window has moves it, and it stays inside the screen.
TEST_F(VelmorandAppTest, TheWindowOpensInsideTheScreenAndStaysThereAsItsFaceChanges)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Needs a screen narrower than 980 plus 2 px of borders; the test's screen must provide it.
    ASSERT_LT(available.width(), 980 + 2) << "a screen narrower than the usual window";
    {
        MainWindow bare;
        bare.show();
        settle();
        EXPECT_TRUE(available.contains(bare.frameGeometry()))
            << WindowFrame::toString(bare.frameGeometry()).toStdString();
        // Within 1 px of the room's vertical centre, allowing for odd halves.
        EXPECT_LE(std::abs(bare.frameGeometry().center().y() - available.center().y()), 1) << "in the middle";
    }
    VelmorandApp app(appServices());
    app.launch();
    auto* window = app.window();
    settle();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << WindowFrame::toString(window->frameGeometry()).toStdString();
    // As wide as the room, decoration included, while the height keeps 680.
    EXPECT_EQ(window->frameGeometry().width(), available.width());
    EXPECT_EQ(window->height(), 680);

    world.signIn();
    UiWorld::waitUntil([&] { return window->content()->face() == ContentView::Face::full; });
    window->resize(window->minimumSize());
    settle();
    // At its minimum, the content is 700 × 500.
    ASSERT_EQ(window->content()->size(), QSize(700, 500));
    auto* sidebar = window->findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    auto* accountRow = sidebar->findChild<QWidget*>(QStringLiteral("accountRow"));
    ASSERT_TRUE(accountRow);
    // Every visible tab entry and the account row must lie wholly inside the window at this size.
    for (const auto* part : sidebar->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(window) || !(part == accountRow || part->objectName().startsWith(QLatin1String("tab"))))
            continue;
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(window->rect().contains(QRect(part->mapTo(window, QPoint(0, 0)), part->size())));
    }
    QTest::mouseClick(accountRow, Qt::LeftButton);
    settle();
    EXPECT_EQ(window->content()->selectedTab(), MainTab::account);

    // Low on the screen, the window grows for the sign-in face: it moves up to stay inside.
    window->move(window->x(), available.bottom() - window->frameGeometry().height());
    settle();
    world.appState->logout();
    UiWorld::waitUntil([&] { return window->content()->face() == ContentView::Face::signIn; });
    settle();
    EXPECT_GE(window->height(), 600);
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << WindowFrame::toString(window->frameGeometry()).toStdString();
}

// A frame that the window manager gives the window, and the one it gives back, are the window
// manager's: full screen and back, which takes the desktop's frame away and gives it back as a
// maximize does under some window managers, the window stands exactly where it stood, also where
// the user left it partly past the screen's edge, as a plain window does.
TEST_F(VelmorandAppTest, TheWindowManagersFramesStayAsItMadeThem)
{
    VelmorandApp app(appServices());
    app.launch();
    world.signIn();
    auto* window = app.window();
    UiWorld::waitUntil([&] { return window->content()->face() == ContentView::Face::full; });
    settle();
    auto* handle = window->windowHandle();
    ASSERT_TRUE(handle);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(available.topLeft() + QPoint(20, 30), window->size());
    struct Case {
        const char* name;
        QRect frame;
    };
    for (const auto& c :
         {Case{"inside the room", inside}, Case{"partly past its right edge", inside.translated(300, 0)},
          Case{"partly past its bottom edge", inside.translated(0, 200)}}) {
        SCOPED_TRACE(c.name);
        // Moved by the user, through the window system.
        handle->setGeometry(c.frame);
        UiWorld::waitUntil([&] { return window->geometry() == c.frame; });
        window->showFullScreen();
        UiWorld::waitUntil([&] { return window->isFullScreen(); });
        settle();
        // Full screen covers the whole screen, panels included.
        EXPECT_EQ(window->geometry(), QGuiApplication::primaryScreen()->geometry());
        window->showNormal();
        UiWorld::waitUntil([&] { return !window->isFullScreen(); });
        settle();
        // Back exactly, even partly off screen: placement does not pull a restored frame inside.
        EXPECT_EQ(window->geometry(), c.frame);
    }
}

TEST_F(VelmorandAppTest, CopyInATextFieldIsNotTheVpnCommand)
{
    VelmorandApp app(appServices());
    app.launch();
    UiWorld::waitUntil([&] { return app.window()->content()->face() == ContentView::Face::signIn; });
    // With a node, the VPN command would be enabled, so only the field's focus keeps Ctrl+C from
    // it.
    world.appState->setNodes({world.node(1)});
    app.window()->activateWindow();
    auto* field = app.window()->findChild<QLineEdit*>(QStringLiteral("emailField"));
    ASSERT_TRUE(field);
    field->setFocus();
    field->setText(QStringLiteral("me@example.com"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(world.vpn.connects.isEmpty());
}

// A click as the user gives it: through the window system, which holds it back from a window
// that an alert blocks.
void clickAsTheUser(QWidget& target, QPoint at = {})
{
    auto* window = target.window();
    ASSERT_TRUE(window->windowHandle());
    // Sent to the top-level window handle at the target's point mapped into it; a null point,
    // which is also an explicit 0, 0, means the centre.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      target.mapTo(window, at.isNull() ? target.rect().center() : at));
    settle();
}

// Keys as the user types them: at the active window.
void typeAsTheUser(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the active window, not to a chosen widget, so focus decides where they land.
    auto* focused = QApplication::activeWindow();
    ASSERT_TRUE(focused && focused->windowHandle()) << "a window has the keyboard focus";
    QTest::keyClick(focused->windowHandle(), key, modifiers);
    settle();
}

// A button in another window of ours, and how often it was pressed.
struct OtherWindow {
    QPointer<QWidget> button;
    int presses = 0;
};

// Counts the times the window system minimized a window.
class Minimizations : public QObject {
public:
    explicit Minimizations(QWidget& window) { window.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts each state change after which the window is minimized; false lets the event go
        // on.
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
            ++count;
        return false;
    }
};

// The user's ways into the application beside an alert, tried one after another: the status item
// by either button and its popover's quick connect, the window's sidebar and menu bar, the tab key
// and the VPN command's key, a button of another window. Names those that took effect; each is
// undone before the next.
QStringList waysThatTookEffect(VelmorandApp& app, MenuBarManager& tray, FakeVpnConnection& vpn, OtherWindow& other)
{
    QStringList took;
    auto* popover = tray.popover();
    // The quick connect is tried only when the popover opened.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
        // As a status area that reports clicks over D-Bus does, past the toolkit's modality.
        emit tray.statusItem()->activated(reason);
        settle();
        if (!popover->isVisible())
            continue;
        took.append(reason == QSystemTrayIcon::Trigger ? QStringLiteral("tray click") : QStringLiteral("tray menu"));
        const auto connects = vpn.connects.size();
        clickAsTheUser(*popover->findChild<QuickConnectButton*>());
        if (vpn.connects.size() > connects)
            took.append(QStringLiteral("quick connect"));
        // Closed before the next reason, so each activation starts from a closed popover.
        popover->close();
        settle();
    }
    auto* content = app.window()->content();
    // Reset to the dashboard before each navigation attempt; any other tab afterwards counts as
    // taking effect.
    content->setSelectedTab(MainTab::dashboard);
    clickAsTheUser(*app.window()->findChild<QWidget*>(QStringLiteral("tabEntry1")));
    if (content->selectedTab() != MainTab::dashboard)
        took.append(QStringLiteral("sidebar"));
    content->setSelectedTab(MainTab::dashboard);
    typeAsTheUser(Qt::Key_2, Qt::ControlModifier);
    if (content->selectedTab() != MainTab::dashboard)
        took.append(QStringLiteral("tab key"));
    content->setSelectedTab(MainTab::dashboard);

    auto* vpnMenu = app.commands()->vpnMenu();
    auto* bar = app.window()->menuBar();
    // A click on the VPN menu's title in the window's menu bar, as the user opens it.
    clickAsTheUser(*bar, bar->actionGeometry(vpnMenu->menuAction()).center());
    if (vpnMenu->isVisible())
        took.append(QStringLiteral("menu"));
    vpnMenu->close();
    settle();
    const auto connects = vpn.connects.size();
    // Ctrl+C at the active window, counted by new connects.
    typeAsTheUser(Qt::Key_C, Qt::ControlModifier);
    if (vpn.connects.size() > connects)
        took.append(QStringLiteral("VPN key"));
    const auto presses = other.presses;
    clickAsTheUser(*other.button);
    if (other.presses > presses)
        took.append(QStringLiteral("other window"));
    return took;
}

// The alert's button of `role`, or none.
QAbstractButton* buttonOfRole(QMessageBox& box, QMessageBox::ButtonRole role)
{
    for (auto* button : box.buttons()) {
        if (box.buttonRole(button) == role)
            return button;
    }
    return nullptr;
}

// Every one of those ways.
QStringList everyWay()
{
    // In the order waysThatTookEffect appends them; quick connect appears once for each popover
    // opening.
    return {QStringLiteral("tray click"), QStringLiteral("quick connect"), QStringLiteral("tray menu"),
            QStringLiteral("quick connect"), QStringLiteral("sidebar"), QStringLiteral("tab key"),
            QStringLiteral("menu"), QStringLiteral("VPN key"), QStringLiteral("other window")};
}

// Minimized by the user through the window manager, the alert comes straight back: nothing else of
// the application would take input, a status item that is a window of ours neither. A status item
// whose clicks reach the application brings it to the front, from behind the main window too, and
// opens nothing.
void expectNeverLeftOutOfReach(QMessageBox& box, VelmorandApp& app, MenuBarManager& tray)
{
    Minimizations minimizations(box);
    // Minimized through the window system; the filter waits until the window actually reported it.
    box.windowHandle()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&minimizations] { return minimizations.count > 0; }, 5000));
    settle();
    EXPECT_FALSE(box.isMinimized());
    EXPECT_TRUE(box.isVisible());
    // The main window in front first, so the status item must bring the alert from behind it.
    app.window()->activateWindow();
    emit tray.statusItem()->activated(QSystemTrayIcon::Trigger);
    settle();
    EXPECT_FALSE(tray.popover()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &box) << "the status item brings it to the front";
}

// Once the alert is answered, every way into the application takes effect again.
void expectTheApplicationWorksAgain(VelmorandApp& app, MenuBarManager& tray, FakeVpnConnection& vpn,
                                    OtherWindow& other)
{
    // The main window gets the keyboard so the key ways reach it.
    app.window()->activateWindow();
    settle();
    EXPECT_EQ(waysThatTookEffect(app, tray, vpn, other), everyWay()) << "the application works again";
    // Drops the connects these ways made, so later counts start clean.
    vpn.connects.clear();
}

// Opens the popover from the status item and clicks its 退出 as the user does; the confirmation
// that opened, or none.
QMessageBox* askToQuitFromThePopover(MenuBarManager& tray)
{
    emit tray.statusItem()->activated(QSystemTrayIcon::Trigger);
    settle();
    // Null when the popover did not open or holds no MenuBarView, which only showThePopoversView
    // gives it.
    auto* view = tray.popover()->isVisible() ? tray.popover()->findChild<MenuBarView*>() : nullptr;
    if (!view)
        return nullptr;
    clickAsTheUser(*view->quickSettings()->quitButton());
    return view->quitConfirmation();
}

// An update alert, mandatory or not, holds the whole application until it is answered: the status
// item opens no popover (it brings the alert to the front instead), so its quick connect cannot
// connect; the window, its menus and keys, and the other windows do nothing. An open popover
// closes as the alert comes. Once it is answered, everything works again.
TEST_F(VelmorandAppTest, AnUpdateAlertTakesAllInputUntilAnswered)
{
    showThePopoversView();
    VelmorandApp app(appServices());
    auto* tray = launchSignedIn(app);
    ASSERT_TRUE(tray);
    UpdateDialogs dialogs(world.hub);
    // An earlier download's window, still open.
    OtherWindow download;
    // Its cancel button counts presses and stands as another window of ours.
    dialogs.openDownloadWindow(QStringLiteral("9.9.8"), [&download] { ++download.presses; }, [] {});
    download.button = topLevelOnScreen<DownloadProgressView>()->findChild<QWidget*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(download.button);
    // Refused dismissal is the mandatory alert, with 退出 instead of 稍后.
    for (const auto dismissal : {UpdatePrompts::Dismissal::refused, UpdatePrompts::Dismissal::allowed}) {
        SCOPED_TRACE(dismissal == UpdatePrompts::Dismissal::refused ? "mandatory" : "normal");
        // Opened first, so the test can see the alert close it.
        emit tray->statusItem()->activated(QSystemTrayIcon::Trigger);
        settle();
        ASSERT_TRUE(tray->popover()->isVisible());
        const auto buttons = dismissal == UpdatePrompts::Dismissal::refused
                                 ? QStringList{QStringLiteral("下载更新"), QStringLiteral("退出")}
                                 : QStringList{QStringLiteral("下载更新"), QStringLiteral("稍后")};
        auto answer = dialogs.alert(QStringLiteral("发现新版本 v9.9.9"), QString(), buttons, dismissal);
        settle();
        QPointer<QMessageBox> box = topLevelOnScreen<QMessageBox>();
        ASSERT_TRUE(box);
        EXPECT_FALSE(tray->popover()->isVisible()) << "the open popover closes";

        // No way into the application takes effect while the alert stands.
        EXPECT_EQ(waysThatTookEffect(app, *tray, world.vpn, download), QStringList());
        expectNeverLeftOutOfReach(*box, app, *tray);

        // The last button, whose answer is index 1.
        clickAsTheUser(*box->buttons().last());
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.isReady(); }, 5000)) << "the click answers the alert";
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), 1);
        expectTheApplicationWorksAgain(app, *tray, world.vpn, download);
    }
}

// The popover's 退出 asks first, and its confirmation holds the whole application as an update
// alert does: nothing else of the application takes input (a click on the main window would
// otherwise bring that up over it, and the application would seem to ignore 退出); the status item
// brings it to the front, minimized it comes straight back. 取消, Escape and the close button
// leave the application running and working; 退出 quits.
TEST_F(VelmorandAppTest, TheConfirmationToQuitTakesAllInputUntilAnswered)
{
    showThePopoversView();
    VelmorandApp app(appServices());
    auto* tray = launchSignedIn(app);
    ASSERT_TRUE(tray);
    // A plain window of ours with a counted button.
    QPushButton otherButton(QStringLiteral("other"));
    OtherWindow other{&otherButton};
    QObject::connect(&otherButton, &QPushButton::clicked, [&other] { ++other.presses; });
    otherButton.show();

    struct Answer {
        const char* name;
        std::function<void(QMessageBox&)> give;
        int quits;
    };
    // Only the destructive 退出 quits; the other three leave the application running.
    const Answer answers[] = {
        {"取消", [](QMessageBox& box) { clickAsTheUser(*buttonOfRole(box, QMessageBox::RejectRole)); }, 0},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Escape); }, 0},
        {"the close button", [](QMessageBox& box) { requestCloseAsTheUserDoes(box); }, 0},
        {"退出", [](QMessageBox& box) { clickAsTheUser(*buttonOfRole(box, QMessageBox::DestructiveRole)); }, 1},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        QPointer<QMessageBox> box = askToQuitFromThePopover(*tray);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("确认退出"));
        EXPECT_EQ(box->text(), QStringLiteral("退出将断开 VPN 连接"));
        ASSERT_EQ(box->buttons().size(), 2);
        ASSERT_EQ(buttonOfRole(*box, QMessageBox::DestructiveRole)->text(), QStringLiteral("退出"));
        ASSERT_EQ(buttonOfRole(*box, QMessageBox::RejectRole)->text(), QStringLiteral("取消"));
        EXPECT_FALSE(tray->popover()->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), box.data()) << "in front, with the keyboard";

        EXPECT_EQ(waysThatTookEffect(app, *tray, world.vpn, other), QStringList());
        EXPECT_EQ(popoverQuits, 0);
        expectNeverLeftOutOfReach(*box, app, *tray);

        a.give(*box);
        // The answered box is deleted, which nulls the QPointer.
        ASSERT_TRUE(QTest::qWaitFor([&box] { return box.isNull(); }, 5000)) << "the answer closes it";
        EXPECT_EQ(popoverQuits, a.quits);
        if (!a.quits)
            expectTheApplicationWorksAgain(app, *tray, world.vpn, other);
    }
}

// An update alert that comes while the confirmation to quit stands (the launch's check answered
// late) takes the input until it is answered: the status item brings that one to the front, not
// the confirmation waiting under it. Once it is answered, the confirmation takes the input again.
TEST_F(VelmorandAppTest, AnUpdateAlertOverTheConfirmationToQuitIsTheOneBroughtToTheFront)
{
    showThePopoversView();
    VelmorandApp app(appServices());
    auto* tray = launchSignedIn(app);
    ASSERT_TRUE(tray);
    QPointer<QMessageBox> confirmation = askToQuitFromThePopover(*tray);
    ASSERT_TRUE(confirmation);

    UpdateDialogs dialogs(world.hub);
    auto answer = dialogs.alert(QStringLiteral("发现新版本 v9.9.9"), QString(),
                                {QStringLiteral("下载更新"), QStringLiteral("稍后")}, UpdatePrompts::Dismissal::allowed);
    settle();
    QPointer<QMessageBox> update;
    // The visible message box that is not the confirmation.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box != confirmation && box->isVisible())
            update = box;
    }
    ASSERT_TRUE(update);
    // The confirmation in front, so the status item has to choose the alert above it.
    confirmation->activateWindow();
    emit tray->statusItem()->activated(QSystemTrayIcon::Trigger);
    settle();
    EXPECT_EQ(QApplication::activeWindow(), update.data()) << "the alert that takes the input";
    // The confirmation's 退出 does nothing while the update alert stands.
    clickAsTheUser(*buttonOfRole(*confirmation, QMessageBox::DestructiveRole));
    EXPECT_EQ(popoverQuits, 0) << "the confirmation waits under the update alert";

    clickAsTheUser(*update->buttons().last());
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.isReady(); }, 5000)) << "the click answers the alert";
    // Once the update alert is answered, the confirmation holds the input again.
    expectNeverLeftOutOfReach(*confirmation, app, *tray);
    clickAsTheUser(*buttonOfRole(*confirmation, QMessageBox::RejectRole));
    EXPECT_TRUE(QTest::qWaitFor([&confirmation] { return confirmation.isNull(); }, 5000));
    EXPECT_EQ(popoverQuits, 0);
}

} // namespace

TEST_F(VelmorandAppTest, LaunchLoadsTheApplicationsThatBypassTheTunnel)
{
    VelmorandApp app(appServices());
    // Nothing is loaded before launch.
    EXPECT_EQ(world.vpn.splitTunnelLoads, 0);
    app.launch();
    EXPECT_EQ(world.vpn.splitTunnelLoads, 1);
}
