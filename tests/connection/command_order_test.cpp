// The connection's system commands run off the window's thread, in the order they were asked
// for, and quitting waits for the tear-down: held commands show what the window's thread does
// meanwhile.
#include "connection/packet_filter_scripts.h"
#include "engine_fixture.h"
#include "platform/settings_keys.h"
#include "support/listed_program_files.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>

#include <atomic>

namespace {

// Runs a task to its end, whatever it gives.
template <typename T>
QCoro::Task<> ignoringResult(QCoro::Task<T> task)
{
    // Drops the value so tasks with a result fit the Task<> shape used in the case tables.
    co_await std::move(task);
}

// The program must match exactly; the argument may sit anywhere among the arguments.
bool isCommand(const ProcessRequest& request, const QString& program, const QString& argument)
{
    return request.program == program && request.arguments.contains(argument);
}

bool isSudo(const ProcessRequest& request, const QString& argument)
{
    return isCommand(request, QStringLiteral("/usr/bin/sudo"), argument);
}

class CommandOrderTest : public EngineTest {
protected:
    // Administrator scripts wait in their thread until let go.
    // Only while no script runs: the handler is not replaced under a running script.
    void holdScripts()
    {
        // The flag is raised before the handler is installed, and the handler checks it on every
        // call, so releaseScripts stops holding any script that comes later.
        holding = true;
        admin.handler = [this](const QString&) {
            if (holding) {
                ++scriptsWaiting;
                scriptGate.acquire();
                --scriptsWaiting;
            }
            return AdminScriptResult{true, {}, {}};
        };
    }
    void releaseScripts()
    {
        // The flag is cleared before the gate is opened, and exactly as many permits are released
        // as scripts wait, so no permit is left over for a later hold.
        holding = false;
        scriptGate.release(scriptsWaiting);
    }

    // The event loop of the window's thread still runs.
    static void expectTheEventLoopRuns()
    {
        // A zero-delay timer fires only if the loop handles events. qWaitFor runs the loop for up
        // to 2 s while waiting for it.
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
    }

    QSemaphore scriptGate;
    std::atomic<bool> holding{false};
    std::atomic<int> scriptsWaiting{0};
};

TEST_F(CommandOrderTest, TheWindowsThreadGoesOnWhileACommandRuns)
{
    struct Case {
        const char* operation;
        std::function<bool(const ProcessRequest&)> holds;
        std::function<QCoro::Task<>(VpnManager&)> start;
    };
    // Each case holds a single system command, matched by one argument, that its operation issues.
    const Case cases[] = {
        {"disconnect", [](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setwebproxystate")); },
         [](VpnManager& m) { return m.disconnect(); }},
        {"system proxy", [](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setsocksfirewallproxy")); },
         [](VpnManager& m) { return m.setSystemProxy(true); }},
        {"clean-up", [](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setsocksfirewallproxystate")); },
         [](VpnManager& m) { return ignoringResult(m.cleanupSystemConfig(false)); }},
        {"proxy read-back",
         [](const ProcessRequest& r) { return r.arguments.value(0) == QLatin1String("-getsocksfirewallproxy"); },
         [](VpnManager& m) { return ignoringResult(inside(m).checkProxyState(QStringLiteral("Wi-Fi"), 1080)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // A fresh manager per case, connected before the command is held.
        manager = makeManager(timings());
        ASSERT_FALSE(connectTo(testNode()));
        processes.hold(c.holds);
        auto task = c.start(*manager);
        // Exactly one command is held, so the task cannot have finished.
        waitFor([&] { return processes.waiting() == 1; });
        expectTheEventLoopRuns();
        EXPECT_FALSE(task.isReady()) << "awaits the command";
        processes.release();
        QCoro::waitFor(std::move(task));
        xray->stop();
    }

    // The administrator scripts, whose prompt may wait for the user: the kill switch's and the
    // programs let out past it.
    struct ScriptCase {
        const char* operation;
        std::function<QCoro::Task<>(VpnManager&)> start;
        bool killSwitchAfter;
    };
    // Run in order on one manager: on, then app rules leave it on, then off, checked through
    // `killSwitchAfter`.
    const ScriptCase scriptCases[] = {
        {"kill switch on", [](VpnManager& m) { return m.enableKillSwitch(); }, true},
        {"application rules",
         [](VpnManager& m) { return m.addSplitTunnelApp(ListedProgramFiles::installed(QStringLiteral("Mail.app"))); }, true},
        {"kill switch off", [](VpnManager& m) { return m.disableKillSwitch(); }, false},
    };
    manager = makeManager(timings());
    ASSERT_FALSE(connectTo(testNode()));
    for (const auto& c : scriptCases) {
        SCOPED_TRACE(c.operation);
        holdScripts();
        auto task = c.start(*manager);
        waitFor([&] { return scriptsWaiting == 1; });
        expectTheEventLoopRuns();
        EXPECT_FALSE(task.isReady());
        releaseScripts();
        QCoro::waitFor(std::move(task));
        EXPECT_EQ(manager->killSwitchEnabled(), c.killSwitchAfter);
    }
}

TEST_F(CommandOrderTest, ADisconnectIsPendingUntilItsCommandsHaveRun)
{
    ASSERT_FALSE(connectTo(testNode()));
    // Holds the command that turns off the SOCKS proxy during tear-down.
    processes.hold([](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setsocksfirewallproxystate")); });
    auto disconnecting = manager->disconnect();
    waitFor([&] { return processes.waiting() == 1; });
    // Still disconnecting while a command runs, though the core has already stopped and the
    // disconnect is not yet logged.
    EXPECT_EQ(manager->state(), ConnectionState::disconnecting);
    EXPECT_FALSE(xray->isRunning()) << "the core stops at once";
    EXPECT_FALSE(messages().contains(QStringLiteral("从 Test node 断开")));
    processes.release();
    QCoro::waitFor(std::move(disconnecting));
    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_EQ(log().last(),
              (Line{Type::disconnected, QStringLiteral("从 Test node 断开"), QStringLiteral("Test node")}));
}

TEST_F(CommandOrderTest, AKillSwitchLoadedWhileTheUserDisconnectsIsReleasedAfterIt)
{
    // With the kill switch chosen, the connect loads the block, and holdScripts catches that
    // script.
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    holdScripts();
    auto connecting = manager->connectTo(testNode());
    waitFor([&] { return scriptsWaiting == 1; });
    ASSERT_EQ(manager->state(), ConnectionState::connected) << "the kill switch follows the connection";

    // The disconnect is asked for while the connect's block script is still held.
    auto disconnecting = manager->disconnect();
    releaseScripts();
    QCoro::waitFor(std::move(disconnecting));
    EXPECT_FALSE(failureOf<VpnError>(std::move(connecting)));

    // Exactly start then stop: the disconnect's stop waits for the held start, so the switch ends
    // released.
    EXPECT_EQ(admin.scripts,
              (QStringList{PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.7")}),
                           PacketFilterScripts::splitAndKillSwitchStop()}));
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_TRUE(messages().contains(QStringLiteral("🔓 网络锁已关闭")));
}

TEST_F(CommandOrderTest, AConnectAskedForDuringADisconnectFollowsIt)
{
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
    // Clears earlier records, so networksetupCalls begins with this disconnect's commands.
    processes.clear();
    processes.hold([](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setwebproxystate")); });
    auto disconnecting = manager->disconnect();
    waitFor([&] { return processes.waiting() == 1; });
    auto connecting = manager->connectTo(node(2, QStringLiteral("Seoul")));
    EXPECT_EQ(manager->state(), ConnectionState::disconnecting) << "the connect waits for the disconnect";
    // One core only: the new connect has not started while the disconnect runs.
    EXPECT_EQ(cores().size(), 1);
    processes.release();
    QCoro::waitFor(std::move(disconnecting));
    EXPECT_FALSE(failureOf<VpnError>(std::move(connecting)));

    EXPECT_EQ(manager->state(), ConnectionState::connected);
    EXPECT_EQ(manager->connectedNode()->id, 2);
    EXPECT_TRUE(manager->systemProxyEnabled());
    const auto lines = messages();
    EXPECT_LT(lines.indexOf(QStringLiteral("从 Tokyo 断开")), lines.indexOf(QStringLiteral("已连接到 Seoul")));
    // The connect comes after a full disconnect, so it is logged as a new connection, not a
    // switch.
    EXPECT_FALSE(lines.contains(QStringLiteral("切换节点: Tokyo → Seoul"))) << "nothing left to switch from";
    const auto calls = networksetupCalls();
    EXPECT_EQ(calls.first(), QStringLiteral("-setwebproxystate Wi-Fi off"));
    EXPECT_EQ(calls.last(), QStringLiteral("-setsocksfirewallproxystate Wi-Fi on")) << "the proxies end on";
    EXPECT_EQ(activeTimers().size(), 3);
}

TEST_F(CommandOrderTest, ADisconnectOvertakesAConnectWaitingForAnEarlierOne)
{
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
    processes.clear();
    processes.hold([](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setwebproxystate")); });
    auto first = manager->disconnect();
    waitFor([&] { return processes.waiting() == 1; });
    auto connecting = manager->connectTo(node(2, QStringLiteral("Seoul")));
    // A second disconnect asked for after the waiting connect overtakes it; the connect starts no
    // core.
    auto second = manager->disconnect();
    processes.release();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_FALSE(failureOf<VpnError>(std::move(connecting)));

    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_EQ(cores().size(), 1) << "the user's last word was a disconnect";
    EXPECT_FALSE(messages().contains(QStringLiteral("已连接到 Seoul")));
    // No command turned any proxy back on.
    EXPECT_TRUE(networksetupCalls().filter(QStringLiteral(" on")).isEmpty());
    EXPECT_FALSE(manager->systemProxyEnabled());
}

TEST_F(CommandOrderTest, QuittingTheApplicationWaitsForTheTearDown)
{
    ASSERT_FALSE(connectTo(testNode()));
    processes.hold([](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setsocksfirewallproxystate")); });
    // The command ends only once the application's event loop has been told to end.
    bool quitting = false;
    bool releasedWhileQuitting = false;
    // The zero-delay timer asks the loop to quit first. At 100 ms the second timer releases the
    // held command and records whether quitting had already begun.
    QTimer::singleShot(0, manager.get(), [&] {
        quitting = true;
        QCoreApplication::quit();
    });
    QTimer::singleShot(100, manager.get(), [&] {
        releasedWhileQuitting = quitting;
        processes.release();
    });
    // Returns only after the quit. The checks below show the held tear-down had finished by then.
    QCoreApplication::exec();

    EXPECT_TRUE(releasedWhileQuitting);
    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_EQ(networksetupCalls().last(), QStringLiteral("-setsocksfirewallproxystate Wi-Fi off"));
    EXPECT_EQ(log().last(),
              (Line{Type::disconnected, QStringLiteral("从 Test node 断开"), QStringLiteral("Test node")}));
    EXPECT_TRUE(activeTimers().isEmpty());
}

TEST_F(CommandOrderTest, QuittingWaitsNoLongerThanItsLimit)
{
    // A 200 ms limit, so prepareForQuit gives up long before the held command ends.
    useTimings([](VpnTimings& t) { t.quitTearDownLimit = std::chrono::milliseconds(200); });
    ASSERT_FALSE(connectTo(testNode()));
    processes.hold([](const ProcessRequest& r) { return isSudo(r, QStringLiteral("-setwebproxystate")); });
    QElapsedTimer elapsed;
    elapsed.start();
    inside(*manager).prepareForQuit();
    // 180, not 200, leaves room for timer slack; the upper bound shows it did not wait for the
    // command.
    EXPECT_GE(elapsed.elapsed(), 180);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_EQ(manager->state(), ConnectionState::disconnecting) << "the command still runs";
    EXPECT_TRUE(activeTimers().isEmpty());
    // Released and awaited so the held command ends before the test does.
    processes.release();
    waitFor([&] { return manager->state() == ConnectionState::disconnected; });
}

} // namespace
