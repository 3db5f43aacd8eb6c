/*
 * Builds the settings form's test world and the helpers its tests call. The constructor wires one
 * settings store into a proxy-core manager and a connection engine (gated fake processes, a
 * recording admin runner, short timings), the application state and the language manager, then
 * installs the core and scripts process answers. services() bundles all of it for a SettingsView
 * through formConnection, so a test that points that at the engine before makeView() drives the
 * real engine. Other helpers connect the fake or real connection, make a second engine as a next
 * launch would, and write entries and executables into a temporary applications directory.
 */
#include "settings_world.h"

#include "support/vpn_manager_test_access.h"
#include "ui/account/split_tunnel_section.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Each engine this world makes gets these 10 ms waits, so a test that goes through a retry, a
// reconnect or a proxy read-back does not sit out the normal delays.
VpnTimings quickTimings()
{
    VpnTimings timings;
    timings.retryWaitUnit = std::chrono::milliseconds(10);
    timings.reconnectPause = std::chrono::milliseconds(10);
    timings.proxyReadBackDelay = std::chrono::milliseconds(10);
    return timings;
}

} // namespace

// Initialisers run in the header's member order: core before settings (which reads
// core.settings.store), xray before engine (which dereferences it), appStateWorld before appState;
// reordering those members would read unbuilt ones.
SettingsWorld::SettingsWorld()
    : settings(*core.settings.store)
    , xray(core.make())
    , engine(std::make_unique<VpnManager>(settings, processes, *xray, admin, quickTimings()))
    , appStateWorld(settings)
    , appState(appStateWorld.appState)
    , languages(settings)
{
    core.installCore();
    // The list of network services answers with one service, Wi-Fi, after the header line; every
    // other command gets the same result with empty output.
    processes.setHandler([](const ProcessRequest& request) -> ProcessResult {
        if (request.arguments == QStringList{QStringLiteral("-listallnetworkservices")})
            return {true, false, 0, "An asterisk (*) denotes that a network service is disabled.\nWi-Fi\n"};
        return {true, false, 0, {}};
    });
}

SettingsWorld::~SettingsWorld()
{
    // The view goes first because it refers to the connection, settings and other members; the
    // engine is then told to prepare for quit while all members still exist.
    view.reset();
    inside(*engine).prepareForQuit();
}

SettingsView::Services SettingsWorld::services()
{
    // Update checks and sign-in requests only count; the web site is the local server's port, and
    // the only applications directory is the temporary one, so the picker lists just what a test
    // wrote.
    return {.appState = appState,
            .languageManager = languages,
            .connection = *formConnection,
            .settings = settings,
            .notifier = notifier,
            .loginItem = loginItem,
            .biometric = biometric,
            .ping = ping,
            .urlOpener = urlOpener,
            .webSite = QStringLiteral("http://127.0.0.1:%1").arg(web.port()),
            .checkForUpdates = [this] { ++updateChecks; },
            .openSignIn = [this](QWidget*) { ++signInRequests; },
            .speedTestProxy = std::nullopt,
            // Long enough that a loaded machine's slow answer is not taken for a silent server.
            .speedTestIdleTimeout = std::chrono::milliseconds(1500),
            .applicationDirectories = {applications.path()}};
}

SettingsView& SettingsWorld::makeView()
{
    // Replaces any earlier view.
    view = std::make_unique<SettingsView>(services());
    view->resize(560, 900);
    view->show();
    settle();
    return *view;
}

Node SettingsWorld::localNode() const
{
    // The port becomes the local server's so a latency probe reaches something that answers.
    auto node = testNode(QStringLiteral("127.0.0.1"));
    node.port = web.port();
    return node;
}

void SettingsWorld::connect(const Node& node)
{
    // Node before state, so whatever reacts to "connected" already sees the node.
    vpn.setConnectedNode(node);
    vpn.setState(ConnectionState::connected);
    settle();
}

void SettingsWorld::connectEngine(const Node& node)
{
    // Runs the event loop until connectTo's task ends; a failed ASSERT returns from this helper
    // only, not from the calling test.
    QCoro::waitFor(engine->connectTo(node));
    ASSERT_EQ(engine->state(), ConnectionState::connected);
    settle();
}

std::unique_ptr<VpnManager> SettingsWorld::nextLaunchEngine()
{
    // Same arguments and timings as `engine`, so it starts from whatever the first engine left in
    // the settings.
    return std::make_unique<VpnManager>(settings, processes, *xray, admin, quickTimings());
}

void SettingsWorld::addDesktopEntry(const QString& fileName, const QString& text) const
{
    QFile file(QDir(applications.path()).filePath(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString SettingsWorld::addApplication(const QString& name) const
{
    // Example: "Editor" gives a program named "editor" and an entry "editor.desktop" whose Name
    // keeps "Editor".
    const auto program = QDir(applications.path()).filePath(name.toLower());
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    // A program of its own: a script would be refused, as it runs as its interpreter.
    file.write("\x7f" "ELF");
    // Owner execute permission, so the entry points at something that can run.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    file.close();
    addDesktopEntry(name.toLower() + QStringLiteral(".desktop"),
                    QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %U\n").arg(name, program));
    return program;
}

AppPickerDialog* openedPicker(SplitTunnelSection& section)
{
    section.openPicker();
    // Waits up to 5 s for the picker; an EXPECT lets the test go on and get a null picker back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.picker() != nullptr; }, 5000));
    // Shown and given the focus, as the user first sees it, whether the entries were read before
    // the click or only after it.
    settle();
    return section.picker();
}
