// Each setting the form changes, stored under its key and read back by the part of the program
// that uses it.
#include "settings_world.h"

#include "connection/xray_manager.h"
#include "platform/fakes/recording_user_notifier.h"
#include "platform/settings_keys.h"
#include "support/scoped_theme.h"
#include "ui/account/dns_section.h"
#include "ui/account/settings_form.h"
#include "ui/account/split_tunnel_section.h"
#include "ui/account/vpn_section.h"
#include "ui/common/theme.h"
#include "ui/shell/connection_notices.h"
#include "ui/shell/content_view.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// One row of the table: a label for the failure trace, the settings key, the form action, the JSON
// value expected under the key, and a check run on a component built after the change.
struct Consumer {
    const char* setting;
    QString key;
    // What the user does in the form.
    std::function<void(SettingsView&)> change;
    // Compared with equality against the store once the change has settled, so both the type and
    // the value must match.
    QJsonValue stored;
    // Whether the component that reads the setting acts on the new value.
    std::function<bool(SettingsWorld&)> readBack;
};

// Finds a VPN-section switch by the settings key it writes; the rows whose change is a single
// click use it.
QCheckBox* toggle(SettingsView& view, const QString& key) { return view.vpnSection()->toggle(key); }

// The main window root over the world's state; it applies the look to `theme` and decides the lock.
std::unique_ptr<ContentView> makeContent(SettingsWorld& world, Theme& theme)
{
    // Every tab, sign-in and compact screen is an empty QWidget and announcements give no dialog,
    // so only the root's own reading of the store (look and lock) is exercised; no session watcher
    // is given.
    return std::make_unique<ContentView>(ContentView::Services{
        .appState = world.appState,
        .settings = world.settings,
        .theme = theme,
        .biometric = world.biometric,
        .hub = world.notifier,
        .sessionWatcher = nullptr,
        .makeTabScreen = [](MainTab, QWidget* parent) { return new QWidget(parent); },
        .makeSignIn = [](QWidget* parent) { return new QWidget(parent); },
        .makeCompact = [](QWidget* parent) { return new QWidget(parent); },
        .makeAnnouncements = [](const QList<Announcement>&, QWidget*) -> QDialog* { return nullptr; }});
}

// Whether the look the main window root applies passes `check`; the default look afterwards.
bool themeShows(SettingsWorld& world, const std::function<bool(const Theme&)>& check)
{
    // The theme the root is given comes from this scope, so the check reads exactly what the root
    // applied to it.
    ScopedTheme look;
    auto content = makeContent(world, look.theme());
    // Shown and settled before the check so the root has applied the stored look.
    content->show();
    settle();
    const bool shown = check(look.theme());
    // The result is taken before these writes, so the check reflects the value the form stored;
    // afterwards the store holds the light appearance and blue accent again.
    world.settings.setValue(SettingsKeys::appearanceOverride, QStringLiteral("light"));
    world.settings.setValue(SettingsKeys::accentColor, QStringLiteral("blue"));
    return shown;
}

// Connects the world's engine to the test node and only then evaluates `seen`; observers such as
// signal spies must exist before this call to see what the connect emits.
bool connectsWith(SettingsWorld& world, const std::function<bool()>& seen)
{
    world.connectEngine(testNode());
    return seen();
}

// Each row runs in a fresh world: the form makes the change, the stored JSON value is compared
// exactly (a bool true is not the string "true"), and then the row's component is built over that
// store and must act on the value.
TEST(SettingsConsumers, EverySettingIsReadBackByItsComponent)
{
    const Consumer consumers[] = {
        {"auto connect", SettingsKeys::autoConnect,
         [](SettingsView& v) { toggle(v, SettingsKeys::autoConnect)->click(); }, true,
         [](SettingsWorld& w) {
             // The start-up work connects to the best online node when the setting is on.
             FakeVpnConnection requested;
             // A single local node gives the start-up work an online node to pick.
             w.appState.setNodes({w.localNode()});
             // A one-millisecond delay keeps the automatic connect well inside the three-second
             // wait below.
             StartupRules rules({.api = *w.appStateWorld.api,
                                 .appState = w.appState,
                                 .vpnManager = *w.engine,
                                 .settings = w.settings,
                                 .connection = requested},
                                StartupTimings{.autoConnectDelay = std::chrono::milliseconds(1)});
             // This call starts the start-up work; the row passes once the fake records at least
             // one connect request.
             rules.windowDidFirstAppear();
             return QTest::qWaitFor([&] { return !requested.connects.isEmpty(); }, 3000);
         }},
        {"fastest node", SettingsKeys::autoFastestNode,
         [](SettingsView& v) { toggle(v, SettingsKeys::autoFastestNode)->click(); }, true,
         [](SettingsWorld& w) { return w.appState.autoFastestNode(); }},
        {"reconnect", SettingsKeys::autoReconnectEnabled,
         [](SettingsView& v) { toggle(v, SettingsKeys::autoReconnectEnabled)->click(); }, false,
         [](SettingsWorld& w) { return !w.nextLaunchEngine()->autoReconnectEnabled(); }},
        {"window on connect", SettingsKeys::openOnConnect,
         [](SettingsView& v) { toggle(v, SettingsKeys::openOnConnect)->click(); }, true,
         [](SettingsWorld& w) {
             // The spy is made before connecting; a count of one covers an emission during the
             // connect itself, and the two-second wait covers a later one.
             QSignalSpy opened(w.engine.get(), &VpnConnection::openMainWindowRequested);
             return connectsWith(w, [&] { return opened.count() == 1 || opened.wait(2000); });
         }},
        {"notices off", SettingsKeys::connectionNotifications,
         [](SettingsView& v) { toggle(v, SettingsKeys::connectionNotifications)->click(); }, false,
         [](SettingsWorld& w) {
             RecordingUserNotifier notifier;
             // Notices are attached to the engine with the setting off, so the row passes only if
             // the connect posts nothing.
             ConnectionNotices notices(*w.engine, w.settings, notifier);
             return connectsWith(w, [&] { return notifier.notices.isEmpty(); });
         }},
        {"kill switch", SettingsKeys::killSwitchEnabled,
         [](SettingsView& v) { toggle(v, SettingsKeys::killSwitchEnabled)->click(); }, true,
         [](SettingsWorld& w) { return connectsWith(w, [&] { return w.engine->killSwitchEnabled(); }); }},
        {"proxy mode", SettingsKeys::proxyMode,
         [](SettingsView& v) { v.vpnSection()->proxyModePicker()->choose(QStringLiteral("tun")); },
         QStringLiteral("tun"),
         [](SettingsWorld& w) { return w.nextLaunchEngine()->proxyMode() == VpnConnection::ProxyMode::tun; }},
        {"routing", SettingsKeys::mihomoMode,
         [](SettingsView& v) { v.vpnSection()->routingPicker()->choose(QStringLiteral("global")); },
         QStringLiteral("global"),
         [](SettingsWorld& w) {
             // The config comes from a core made after the change, parsed as JSON; with global
             // routing its rules array is expected to be empty.
             const auto config = QJsonDocument::fromJson(w.core.make()->buildConfig(testNode(), std::nullopt).toUtf8());
             return config[QStringLiteral("routing")][QStringLiteral("rules")].toArray().isEmpty();
         }},
        {"dns", SettingsKeys::customDNS,
         [](SettingsView& v) { v.dnsSection()->field()->setText(QStringLiteral("9.9.9.9")); },
         QStringLiteral("9.9.9.9"),
         [](SettingsWorld& w) {
             // The address is looked for quoted, as a JSON string in the built config text.
             return w.xray->buildConfig(testNode(), std::nullopt).contains(QLatin1String("\"9.9.9.9\""));
         }},
        {"applications", SettingsKeys::splitTunnelApps,
         [](SettingsView& v) {
             // On failure the assertion ends only this lambda; the store comparison in the loop
             // then fails the row.
             auto* picker = openedPicker(*v.splitTunnelSection());
             ASSERT_TRUE(picker);
             // Picks the first row of the picker and adds it; the wait covers the section listing
             // the name after the add.
             picker->list()->setCurrentRow(0);
             picker->addButton()->click();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !v.splitTunnelSection()->shownNames().isEmpty(); }, 5000));
         },
         QJsonArray{QStringLiteral("@program")},
         [](SettingsWorld& w) {
             // An engine made as at the next launch reads the list only after loadSplitTunnelApps,
             // so that call must come before splitTunnelApps is read.
             const auto later = w.nextLaunchEngine();
             later->loadSplitTunnelApps();
             return later->splitTunnelApps().size() == 1
                 && later->splitTunnelApps()[0].endsWith(QLatin1String("/shell"));
         }},
        {"touch id", SettingsKeys::touchIdEnabled, [](SettingsView& v) { v.touchIdToggle()->click(); }, true,
         [](SettingsWorld& w) {
             // The biometric check fails, so a root that honours the setting stays on its lock
             // face.
             w.biometric.succeed = false;
             ScopedTheme look;
             auto content = makeContent(w, look.theme());
             content->show();
             settle();
             return content->face() == ContentView::Face::lock;
         }},
        {"login item", SettingsKeys::launchOnLogin, [](SettingsView& v) { v.launchOnLoginToggle()->click(); }, true,
         [](SettingsWorld& w) { return w.loginItem.isEnabled(); }},
        {"appearance", SettingsKeys::appearanceOverride,
         [](SettingsView& v) { v.themePicker()->choose(QStringLiteral("dark")); }, QStringLiteral("dark"),
         [](SettingsWorld& w) { return themeShows(w, [](const Theme& theme) { return theme.isDark(); }); }},
        {"accent", SettingsKeys::accentColor,
         [](SettingsView& v) { v.accentPicker()->choose(QStringLiteral("green")); }, QStringLiteral("green"),
         [](SettingsWorld& w) {
             return themeShows(w, [](const Theme& theme) { return theme.accentName() == QLatin1String("green"); });
         }},
        {"language", SettingsKeys::appLanguage,
         [](SettingsView& v) { v.languagePicker()->choose(QStringLiteral("ja")); }, QStringLiteral("ja"),
         [](SettingsWorld& w) { return LanguageManager(w.settings).currentLanguage() == AppLanguage::ja; }},
    };
    // A new SettingsWorld for each row keeps one row's store and engine state out of the next.
    for (const auto& c : consumers) {
        SCOPED_TRACE(c.setting);
        SettingsWorld world;
        // The form over the engine, which keeps the connection's settings itself.
        world.formConnection = world.engine.get();
        // Added before the form is made so the split-tunnel picker can list it; the returned value
        // is what the form stores for the applications row.
        const auto program = world.addApplication(QStringLiteral("Shell"));
        auto& view = world.makeView();
        // The change is followed by a settle so writes that land later are in the store before it
        // is read.
        c.change(view);
        settle();
        // Only the applications row's expectation is rebuilt: its stored value becomes a
        // one-element array holding the value addApplication returned, and every other row's value
        // is used as written.
        const auto expected
            = c.stored == QJsonArray{QStringLiteral("@program")} ? QJsonValue(QJsonArray{program}) : c.stored;
        EXPECT_EQ(world.settings.value(c.key), expected);
        EXPECT_TRUE(c.readBack(world));
    }
}

// The form shows notices as on while the key is absent, and the notices are indeed posted.
TEST(SettingsConsumers, ConnectionNoticesHaveOneDefault)
{
    SettingsWorld world;
    auto& view = world.makeView();
    // Ensures the switch's checked state below comes from the form's default and not from a stored
    // value.
    ASSERT_FALSE(world.settings.contains(SettingsKeys::connectionNotifications));
    EXPECT_TRUE(toggle(view, SettingsKeys::connectionNotifications)->isChecked());
    RecordingUserNotifier notifier;
    // Built over the fake connection, with the key still absent from the store.
    ConnectionNotices notices(world.vpn, world.settings, notifier);
    world.connect(testNode());
    // Exactly one notice for one connect; its text is the translated connected message formatted
    // with the node's name.
    ASSERT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(notifier.notices[0].second, i18n::format(i18n::tr(QStringLiteral("已连接到 %@")), testNode().name));
}

} // namespace
