/*
 * Builds the service bundles that the window, delegate, menu bar, tab screens and sheets are
 * constructed from, drawing each shared object from the AppContext. Each call assembles a fresh
 * bundle. The factory lambdas inside capture this, so when invoked they call back into the other
 * builders, and the ShellContext must outlive every object holding one. The context itself holds
 * the theme, the session lock watcher, the updater and the updater's dialogs, and hands out
 * references or pointers to them.
 */
#include "shell_context.h"

#include "app/app_context.h"
#include "app/url_opener.h"
#include "connection/vpn_manager.h"
#include "ui/account/full_page_login_view.h"
#include "ui/account/login_view.h"
#include "ui/commerce/commerce_sheets.h"
#include "ui/common/theme.h"
#include "ui/community/announcements_view.h"
#include "ui/community/community_sheets.h"
#include "ui/nodes/menu_bar_view.h"
#include "ui/shell/compact_dashboard.h"

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>

// The updater keeps a pointer to m_updateDialogs as its prompts, so those dialogs must stay alive
// as long as the updater does. The main web address is the domain pool's first entry.
ShellContext::ShellContext(AppContext& app)
    : m_app(app)
    , m_updateDialogs(app.notifier())
    , m_updater({.api = app.api(),
                 .adminScripts = app.adminScripts(),
                 .urlOpener = app.urlOpener(),
                 .notifier = app.notifier(),
                 .quit = [] { QCoreApplication::quit(); },
                 .installMode = AutoUpdater::nativeInstallMode(),
                 .mainWebAddress = app.domainPool().value(0),
                 .workDirParent = QDir::tempPath(),
                 // The download address comes from the service: trusted as the service is.
                 .sslConfiguration = app.api().sslConfiguration(),
                 .prompts = &m_updateDialogs})
{
}

// Each delegate factory call builds a new AppDelegate. The update check exposed here passes false
// to check, whereas the settings screen passes true.
VelmorandApp::Services ShellContext::appServices()
{
    return {.connection = m_app.vpnManager(),
            .appState = m_app.appState(),
            .languageManager = m_app.languageManager(),
            .theme = m_theme,
            .settings = m_app.settings(),
            .hub = m_app.notifier(),
            .notifier = m_app.userNotifier(),
            .startup = m_app.startup(),
            .contentServices = [this] { return contentServices(); },
            .makeDelegate = [this] { return std::make_unique<AppDelegate>(delegateServices()); },
            .checkForUpdate = [this] { m_updater.check(false); },
            .discoverEndpoint = [this] { m_app.api().discoverBestEndpoint(); }};
}

AppDelegate::Services ShellContext::delegateServices()
{
    return {.settings = m_app.settings(),
            .connection = m_app.vpnManager(),
            .hub = m_app.notifier(),
            .notifier = m_app.userNotifier(),
            .startup = m_app.startup(),
            .makeMenuBarManager = [this] { return std::make_unique<MenuBarManager>(menuBarServices()); },
            .quit = &QApplication::quit};
}

// The tray availability is read when the lambda is called, not when the bundle is built. Each
// popover is a new MenuBarView with freshly built services.
MenuBarManager::Services ShellContext::menuBarServices()
{
    return {.settings = m_app.settings(),
            .connection = m_app.vpnManager(),
            .statusAreaAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
            .makePopoverContent = [this]() -> QWidget* { return new MenuBarView(popoverServices()); },
            .theme = m_theme};
}

// The tab screen services are computed once, when this bundle is built, and copied into the
// lambda, so every tab made from one bundle shares that snapshot. The sign-in and compact
// factories build their services at call time.
ContentView::Services ShellContext::contentServices()
{
    return {.appState = m_app.appState(),
            .settings = m_app.settings(),
            .theme = m_theme,
            .biometric = m_app.biometric(),
            .hub = m_app.notifier(),
            .sessionWatcher = &m_sessionWatcher,
            .makeTabScreen = [screens = tabScreenServices()](
                                 MainTab tab, QWidget* parent) { return makeTabScreen(screens, tab, parent); },
            .makeSignIn = [this](QWidget* parent) -> QWidget* {
                // The register page is derived from the API's base URL as it stands when the page
                // is made.
                return new FullPageLoginView(loginServices(), m_app.urlOpener(),
                                             FullPageLoginView::registerPageOf(m_app.api().baseURL()), parent);
            },
            .makeCompact
            = [this](QWidget* parent) -> QWidget* { return new CompactDashboard(connectionControls(), parent); },
            .makeAnnouncements = [](const QList<Announcement>& announcements, QWidget* parent) -> QDialog* {
                return new AnnouncementsView(announcements, parent);
            }};
}

TabScreenServices ShellContext::tabScreenServices()
{
    return {.dashboard = {.connection = m_app.vpnManager(),
                          .appState = m_app.appState(),
                          .ipService = m_app.ipInfo(),
                          .startup = m_app.startup()},
            .nodes = nodesServices(),
            .settings = settingsServices(),
            .serverDashboard = {.api = m_app.api()},
            .profile = profileServices()};
}

ConnectionControlServices ShellContext::connectionControls()
{
    return {.connection = m_app.vpnManager(), .appState = m_app.appState(), .settings = m_app.settings()};
}

LoginForm::Services ShellContext::loginServices()
{
    return {.appState = m_app.appState(),
            .keychain = m_app.keychain(),
            .settings = m_app.settings(),
            .openForgotPassword = [this](QWidget* screen) -> QWidget* {
                // The sheet is parented to the screen that asked for it, opened at once, and
                // returned so the caller can keep hold of it.
                auto* sheet = new ForgotPasswordView(resetServices(), screen);
                sheet->open();
                return sheet;
            }};
}

ForgotPasswordView::Services ShellContext::resetServices()
{
    // The sheet's own client: a fresh session and cookie jar over the same settings.
    return {.appState = m_app.appState(), .settings = m_app.settings(), .makeApi = [this] {
                // Each call makes a new ApiService, owned by the caller through the unique_ptr. It
                // is built from the same settings, domain pool and API options as the app's own
                // client.
                return std::make_unique<ApiService>(m_app.settings(), m_app.domainPool(), m_app.apiOptions());
            }};
}

NodesListView::Services ShellContext::nodesServices()
{
    return {.appState = m_app.appState(),
            .connection = m_app.vpnManager(),
            .probe = [&ping = m_app.ping()](QString host, qint64 port, double timeout) {
                // The probe captures the ping object by reference rather than this, so it relies
                // only on the AppContext's ping outliving it.
                return ping.ping(std::move(host), port, timeout);
            }};
}

SettingsView::Services ShellContext::settingsServices()
{
    return {.appState = m_app.appState(),
            .languageManager = m_app.languageManager(),
            .connection = m_app.vpnManager(),
            .settings = m_app.settings(),
            .notifier = m_app.notifier(),
            .loginItem = m_app.loginItem(),
            .biometric = m_app.biometric(),
            .ping = m_app.ping(),
            .urlOpener = m_app.urlOpener(),
            .webSite = m_app.api().baseURL(),
            .checkForUpdates = [this] { m_updater.check(true); },
            .openSignIn = [this](QWidget* parent) { openSignIn(parent); }};
}

ProfileView::Services ShellContext::profileServices()
{
    // The openers that need only the API capture this reference. The purchase, subscription and
    // converter openers capture this and rebuild the commerce services on each opening.
    auto& api = m_app.api();
    return {.appState = m_app.appState(),
            .notifier = m_app.notifier(),
            .openSignIn = [this](QWidget* parent) { openSignIn(parent); },
            .openPurchase = [this](QWidget* parent) { openPurchaseSheet(commerceServices(), parent); },
            .openSubscription = [this](QWidget* parent) { openSubscriptionSheet(commerceServices(), parent); },
            .openTrafficLog = [&api](QWidget* parent) { openTrafficLogSheet({.api = api}, parent); },
            .openInvite = [&api](QWidget* parent) { openInviteSheet({.api = api}, parent); },
            .openWithdraw = [&api](QWidget* parent) { openWithdrawSheet({.api = api}, parent); },
            .openConverter = [this](QWidget* parent) { openConverterSheet(commerceServices(), parent); },
            .openSupport = [&api](QWidget* parent) { openSupportSheet({.api = api}, parent); }};
}

MenuBarView::Services ShellContext::popoverServices()
{
    return {.connection = m_app.vpnManager(),
            .appState = m_app.appState(),
            .languageManager = m_app.languageManager(),
            .settings = m_app.settings(),
            .loginItem = m_app.loginItem(),
            .quit = &QApplication::quit};
}

CommerceServices ShellContext::commerceServices()
{
    return {.api = m_app.api(),
            .theme = m_theme,
            .notifier = m_app.notifier(),
            .serviceAddress = m_app.domainPool().value(0)};
}

// Every call makes and opens a new LoginView with fresh login services; both the settings and
// profile screens reach it through their openSignIn.
void ShellContext::openSignIn(QWidget* parent) { (new LoginView(loginServices(), parent))->open(); }
